/*
 * Implements the gate with one mutex and one condition variable over two counters and a flag:
 * queries holding the gate, queries waiting for it, and whether a trim holds it. Every change is
 * made under the mutex and followed by notify_all outside it, which wakes both blocked queries and
 * a trim in waitForNoQueries.
 */
#include "historygate.h"

namespace talvent
{

HistoryGate &HistoryGate::instance()
{
    static HistoryGate gate;
    return gate;
}

void HistoryGate::lockShared()
{
    std::unique_lock lock(m_mutex);
    // Counted as waiting before blocking, so tryLock refuses the trim's next transaction while
    // this query waits.
    ++m_waiting;
    m_changed.wait(lock, [this] { return !m_trimming; });
    --m_waiting;
    ++m_queries;
}

void HistoryGate::unlockShared()
{
    {
        const std::lock_guard lock(m_mutex);
        --m_queries;
    }
    m_changed.notify_all();
}

bool HistoryGate::tryLock()
{
    const std::lock_guard lock(m_mutex);
    // A single waiting query is enough to refuse the trim; this is how waiting queries get in
    // ahead of its next transaction.
    if (m_queries > 0 || m_waiting > 0 || m_trimming)
        return false;
    m_trimming = true;
    return true;
}

void HistoryGate::unlock()
{
    {
        const std::lock_guard lock(m_mutex);
        m_trimming = false;
    }
    m_changed.notify_all();
}

void HistoryGate::waitForNoQueries(const std::function<bool()> &stop)
{
    std::unique_lock lock(m_mutex);
    // stop may be empty; it is then never called.
    m_changed.wait(lock, [&] { return (m_queries == 0 && m_waiting == 0) || (stop && stop()); });
}

void HistoryGate::wake()
{
    {
        // Taken so that a waiter between its look at stop and its wait cannot miss the call.
        const std::lock_guard lock(m_mutex);
    }
    m_changed.notify_all();
}

bool HistoryGate::queryRunning()
{
    const std::lock_guard lock(m_mutex);
    return m_queries > 0 || m_waiting > 0;
}

} // namespace talvent
