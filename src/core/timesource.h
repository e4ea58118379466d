#pragma once

#include <QDateTime>

namespace talvent
{

// Where the program reads the PC's local time; tests step it instead of sleeping.
class TimeSource
{
public:
    virtual ~TimeSource() = default;
    virtual QDateTime now() const = 0;
};

const TimeSource &timeSource();
// Installs a time source (nullptr restores the system clock); returns the previous one.
const TimeSource *setTimeSource(const TimeSource *source);

} // namespace talvent
