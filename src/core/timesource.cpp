/*
 * Holds the process-wide clock, the system time unless a replacement is installed; setTimeSource
 * reports the system clock as null, so passing its result back restores it.
 */
#include "timesource.h"

namespace talvent
{

namespace
{

class SystemTime final : public TimeSource
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

const SystemTime g_systemTime;
const TimeSource *g_source = &g_systemTime;

} // namespace

const TimeSource &timeSource()
{
    return *g_source;
}

const TimeSource *setTimeSource(const TimeSource *source)
{
    const TimeSource *previous = g_source == &g_systemTime ? nullptr : g_source;
    g_source = source ? source : &g_systemTime;
    return previous;
}

} // namespace talvent
