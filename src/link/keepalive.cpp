/*
 * Turns on TCP keepalive for a connected socket descriptor using the platform's own calls. On
 * Windows it first sets the flag, idle time, interval and probe count one option at a time when
 * the headers define all three TCP options. It falls back to the SIO_KEEPALIVE_VALS control, which
 * takes only the two times in milliseconds, when those options are absent or any of those calls
 * fails. On Unix it tries each option the headers define, keeps going after a failure, and reports
 * false if any one failed; other platforms report false.
 */
#include "keepalive.h"

#if defined(Q_OS_WIN)
#include <mstcpip.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#elif defined(Q_OS_UNIX)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace talvent
{

namespace
{

#if defined(Q_OS_UNIX)
// Passes the value by address as the int-sized option the Unix calls take; true only when the
// system accepted it.
bool setOption(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}
#endif

} // namespace

bool enableKeepAlive(qintptr descriptor, const KeepAlive &k)
{
    // A negative descriptor, such as -1 from a socket without one, is refused before any system
    // call.
    if (descriptor < 0)
        return false;
#if defined(Q_OS_WIN)
    const auto s = static_cast<SOCKET>(descriptor);
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
    // Windows 10 1709 and later take the three settings one by one, the probe count included.
    const DWORD on = 1;
    const DWORD idle = DWORD(k.idleSeconds);
    const DWORD interval = DWORD(k.intervalSeconds);
    const DWORD count = DWORD(k.probes);
    const auto set = [s](int level, int name, const DWORD &value) {
        return ::setsockopt(s, level, name, reinterpret_cast<const char *>(&value),
                            int(sizeof value)) == 0;
    };
    // The && chain stops at the first refused setting and falls through to the older control
    // below, which sets the two times again.
    if (set(SOL_SOCKET, SO_KEEPALIVE, on) && set(IPPROTO_TCP, TCP_KEEPIDLE, idle) &&
        set(IPPROTO_TCP, TCP_KEEPINTVL, interval) && set(IPPROTO_TCP, TCP_KEEPCNT, count))
        return true;
#endif
    // Older systems: times only, in milliseconds; the system sends its own number of probes.
    tcp_keepalive values{};
    values.onoff = 1;
    // Seconds become milliseconds: the default 10 s idle gives 10000, the default 5 s interval
    // 5000.
    values.keepalivetime = ULONG(k.idleSeconds) * 1000;
    values.keepaliveinterval = ULONG(k.intervalSeconds) * 1000;
    DWORD returned = 0;
    return ::WSAIoctl(s, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr,
                      nullptr) == 0;
#elif defined(Q_OS_UNIX)
    const int fd = static_cast<int>(descriptor);
    bool ok = setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
#if defined(TCP_KEEPIDLE)
    // Each call sits before "&& ok" so it still runs after an earlier failure; ok only gathers
    // whether all succeeded.
    ok = setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, k.idleSeconds) && ok;
#elif defined(TCP_KEEPALIVE)
    // Without TCP_KEEPIDLE, the idle time goes through TCP_KEEPALIVE where the headers define that
    // one instead.
    ok = setOption(fd, IPPROTO_TCP, TCP_KEEPALIVE, k.idleSeconds) && ok;
#endif
#if defined(TCP_KEEPINTVL)
    ok = setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, k.intervalSeconds) && ok;
#endif
#if defined(TCP_KEEPCNT)
    ok = setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, k.probes) && ok;
#endif
#if defined(TCP_USER_TIMEOUT)
    // Probes are not sent while a command waits unacknowledged; this bounds that case too.
    ok = setOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, k.deadAfterSeconds() * 1000) && ok;
#endif
    return ok;
#else
    // No keepalive support here: the settings go unused and false tells the caller.
    Q_UNUSED(k)
    return false;
#endif
}

} // namespace talvent
