#pragma once

#include <QtGlobal>

namespace talvent
{

// How a connected clock socket probes a clock that has gone quiet: a clock that vanishes
// without closing (power cut, cable pulled) would otherwise leave the link open for hours.
struct KeepAlive {
    int idleSeconds = 10;    // silence before the first probe
    int intervalSeconds = 5; // between unanswered probes
    int probes = 3;          // unanswered probes that end the connection
    // The longest a dead link stays open: idle time plus every probe's wait.
    int deadAfterSeconds() const { return idleSeconds + intervalSeconds * probes; }
};

// Turns keepalive probing on for a connected TCP socket descriptor; false when the system
// refused any of the settings (the connection itself is unaffected).
bool enableKeepAlive(qintptr descriptor, const KeepAlive &keepAlive = KeepAlive());

} // namespace talvent
