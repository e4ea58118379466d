/*
 * Keeps one process-wide turn for store writes with a mutex, a busy flag and a count of waiting
 * store writes. lockAfterOthers also waits for that count to reach zero, so every queued lock()
 * gets the turn before a background writer takes it again.
 */
#include "writeturn.h"

namespace talvent
{

WriteTurn &WriteTurn::instance()
{
    static WriteTurn turn;
    return turn;
}

void WriteTurn::lock()
{
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    m_free.wait(lock, [this] { return !m_busy; });
    --m_waiting;
    m_busy = true;
}

void WriteTurn::unlock()
{
    {
        const std::lock_guard lock(m_mutex);
        m_busy = false;
    }
    m_free.notify_all();
}

void WriteTurn::lockAfterOthers()
{
    std::unique_lock lock(m_mutex);
    m_free.wait(lock, [this] { return !m_busy && m_waiting == 0; });
    m_busy = true;
}

int WriteTurn::waitingWrites()
{
    const std::lock_guard lock(m_mutex);
    return m_waiting;
}

} // namespace talvent
