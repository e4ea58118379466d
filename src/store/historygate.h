#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace talvent
{

// Keeps this process's history queries and trims of the history apart. A query holds the gate
// shared while it reads; a trim takes it whole for one short transaction at a time, and only
// when no query holds it: a query waits at most for one such transaction, and no minute is
// removed while a query of this process reads. Other processes (the command line's CSV export)
// read in a WAL snapshot of their own, which a trim's commits do not change under them.
class HistoryGate
{
public:
    static HistoryGate &instance();

    // Blocks while a trim's transaction runs, never for a whole trim.
    void lockShared();
    void unlockShared();

    // Takes the gate whole when no query holds it or waits for it; never waits.
    bool tryLock();
    void unlock();
    // Returns once no query holds the gate or waits for it, or once stop() is true at a wake().
    void waitForNoQueries(const std::function<bool()> &stop);
    // Has waitForNoQueries() look at its stop again.
    void wake();

    // Whether a query holds the gate now (tests).
    bool queryRunning();

    // A query's hold, for the length of a scope.
    class Shared
    {
    public:
        Shared() { instance().lockShared(); }
        ~Shared() { instance().unlockShared(); }
        Shared(const Shared &) = delete;
        Shared &operator=(const Shared &) = delete;
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_queries = 0;
    // Queries waiting for a trim's transaction to end: they go before its next one.
    int m_waiting = 0;
    bool m_trimming = false;
};

} // namespace talvent
