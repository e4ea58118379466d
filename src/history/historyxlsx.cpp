#include "historyxlsx.h"

#include "logfiles/workbookwriter.h"
#include "store/historygate.h"

#include <QSaveFile>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace talvent
{

namespace
{

// Rows between progress reports: well under a millisecond of work.
constexpr qint64 ReportRows = 4096;
// 1 January 1970 as a spreadsheet counts days.
constexpr qint64 EpochSerial = 25569;

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// A minute's local time as logged, in days since 30.12.1899.
double serialOf(const HistoryQuery::Minute &m)
{
    const qint64 local = floorDiv(m.utcMs, 60000) + m.offsetSeconds / 60;
    const qint64 days = floorDiv(local, 1440);
    return double(days + EpochSerial) + double(local - days * 1440) / 1440.0;
}

// The cell bodies of the values a clock sends, made once each.
class NumberCells
{
public:
    NumberCells(int lowest, int highest, WorkbookWriter::Style style, double scale)
        : m_lowest(lowest), m_style(style), m_scale(scale), m_bodies(size_t(highest - lowest + 1))
    {
    }
    const std::string &body(int value)
    {
        if (value < m_lowest || value >= m_lowest + int(m_bodies.size())) {
            m_other = WorkbookWriter::numberCell(value / m_scale, m_style);
            return m_other;
        }
        std::string &body = m_bodies[size_t(value - m_lowest)];
        if (body.empty())
            body = WorkbookWriter::numberCell(value / m_scale, m_style);
        return body;
    }

private:
    int m_lowest;
    WorkbookWriter::Style m_style;
    double m_scale;
    std::vector<std::string> m_bodies;
    std::string m_other;
};

QString cannotCreate(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
}

bool failed(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool writeHistoryXlsx(HistoryQuery &query, int station, qint64 fromMs, qint64 toMs,
                      const QString &path, const WorkProgress &progress, QString *error)
{
    return writeHistoryXlsx(query, station, fromMs, toMs, path, progress, error,
                            WorkbookWriter::MaxRows - 1);
}

bool writeHistoryXlsx(HistoryQuery &query, int station, qint64 fromMs, qint64 toMs,
                      const QString &path, const WorkProgress &progress, QString *error,
                      int rowsPerSheet)
{
    rowsPerSheet = std::clamp(rowsPerSheet, 1, WorkbookWriter::MaxRows - 1);
    if (path.isEmpty())
        return failed(error, cannotCreate(path, QStringLiteral("No such file or directory")));
    // Counted and streamed under one hold, so no trim of this process comes in between.
    const HistoryGate::Shared gate;
    const auto summary = query.summary(station, fromMs, toMs);
    if (!summary)
        return failed(error, query.lastError());
    const qint64 total = summary->count;
    if (!progress.go(0, total))
        return failed(error, QString());
    const qint64 sheets = std::max<qint64>(1, (total + rowsPerSheet - 1) / rowsPerSheet);
    if (sheets > 4096)
        return failed(error, cannotCreate(path, QStringLiteral("The range is too long.")));

    // Written beside the target, which it replaces only on commit: on any way out before that
    // the old file stays as it was. Unbuffered, a failing write is the disk's own and carries
    // its reason.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(error, cannotCreate(path, file.errorString()));

    const std::vector<int> widths{130, 90, 70};
    const std::array<std::string, 3> header{
        WorkbookWriter::textCell(u"time", WorkbookWriter::Bold),
        WorkbookWriter::textCell(u"temperature", WorkbookWriter::Bold),
        WorkbookWriter::textCell(u"humidity", WorkbookWriter::Bold)};
    NumberCells temperatures(-1000, 1500, WorkbookWriter::OneDecimal, 10.0);
    NumberCells humidities(0, 100, WorkbookWriter::General, 1.0);
    bool cancelled = false;
    try {
        WorkbookWriter book(file, int(sheets));
        qint64 begun = 0;
        qint64 inSheet = 0;
        qint64 done = 0;
        const auto beginSheet = [&] {
            book.beginSheet(widths);
            ++begun;
            inSheet = 0;
            book.nextRow();
            for (int c = 0; c < 3; ++c)
                book.cell(c, header[size_t(c)]);
        };
        beginSheet();
        const bool read = query.forEach(station, fromMs, toMs, [&](const HistoryQuery::Minute &m) {
            if (inSheet == rowsPerSheet) {
                // Minutes logged into the range since it was counted wait for another export.
                if (begun == sheets)
                    return false;
                book.endSheet();
                beginSheet();
            }
            if (done % ReportRows == 0 && done > 0 && !progress.go(std::min(done, total), total)) {
                cancelled = true;
                return false;
            }
            book.nextRow();
            book.cell(0, WorkbookWriter::numberCell(serialOf(m), WorkbookWriter::DateTime));
            book.cell(1, temperatures.body(m.tenths));
            book.cell(2, humidities.body(m.humidity));
            ++inSheet;
            ++done;
            return true;
        });
        if (!read)
            return failed(error, query.lastError());
        if (cancelled)
            return failed(error, QString());
        book.endSheet();
        // Fewer minutes than counted would leave sheets of their header only.
        while (begun < sheets) {
            beginSheet();
            book.endSheet();
        }
        book.finish();
        if (!progress.go(total, total))
            return failed(error, QString());
    } catch (const ZipError &e) {
        return failed(error, cannotCreate(path, e.reason()));
    }
    if (!file.commit())
        return failed(error, cannotCreate(path, file.errorString()));
    if (error)
        error->clear();
    return true;
}

} // namespace talvent
