#pragma once

#include <condition_variable>
#include <mutex>

namespace talvent
{

// Takes turns among this process's write transactions on the store, so that the GUI thread's
// writes never queue behind a background trim. SQLite's busy wait polls at growing intervals
// and a trim that commits and begins again at once could keep a waiting minute write out for
// many of its transactions; here a write waits at most for the one under way, and a trim
// begins its next only when no write waits.
class WriteTurn
{
public:
    static WriteTurn &instance();

    // The store's own writes: wait for the transaction under way only.
    void lock();
    void unlock();
    // A trim's transaction: lets every waiting write go first.
    void lockAfterOthers();

    // Writes waiting for their turn (tests).
    int waitingWrites();

    // A store write's turn, for the length of a scope.
    class Scoped
    {
    public:
        Scoped() { instance().lock(); }
        ~Scoped() { instance().unlock(); }
        Scoped(const Scoped &) = delete;
        Scoped &operator=(const Scoped &) = delete;
    };

    // A background writer's turn (a trim, an import), for the length of a scope; it may step
    // aside and queue again behind every waiting write.
    class Background
    {
    public:
        Background() { instance().lockAfterOthers(); }
        ~Background()
        {
            if (m_held)
                instance().unlock();
        }
        Background(const Background &) = delete;
        Background &operator=(const Background &) = delete;
        void stepAside()
        {
            instance().unlock();
            m_held = false;
            instance().lockAfterOthers();
            m_held = true;
        }

    private:
        bool m_held = true;
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    bool m_busy = false;
    int m_waiting = 0;
};

} // namespace talvent
