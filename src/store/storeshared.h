#pragma once

#include <QString>

namespace talvent
{

// The statement that adds minutes to their hours' summaries in sample_hours: source names the
// alias whose columns station, minute, t10 and humidity are the minutes, rest is the remainder
// of a SELECT (its FROM and a WHERE, "WHERE true" at least). The extremes keep the earliest
// minute that reached them, so a summary does not depend on the order minutes arrive in. The
// live minute write and the import of a log file both use it, so their summaries agree.
QString addToHours(const QString &source, const QString &rest);

} // namespace talvent
