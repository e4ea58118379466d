#pragma once

// Log tables the log file tests share.

#include "measurements/logtable.h"

#include <QStringList>

namespace talvent::test
{

// The log as the sampler leaves it after two samples: header, two rows, the empty row.
inline LogTable twoSamples()
{
    LogTable table;
    const QStringList rows[] = {{QStringLiteral("09.12.2021"), QStringLiteral("14:05:00"),
                                 QStringLiteral("23,5"), QStringLiteral("45")},
                                {QStringLiteral("09.12.2021"), QStringLiteral("14:06:00"),
                                 QStringLiteral("23,6"), QStringLiteral("46")}};
    int r = 1;
    for (const QStringList &row : rows) {
        for (int c = 0; c < 4; ++c)
            table.setCell(c, r, row[c]);
        table.appendRow();
        ++r;
    }
    return table;
}

} // namespace talvent::test
