#pragma once

#include <QtGlobal>
#include <exception>
#include <functional>

namespace talvent
{

// How far a long piece of work got, and whether it may go on. The work calls go() every so
// often, from whatever thread it runs on; the one who started it answers false to stop it.
struct WorkProgress {
    std::function<bool(qint64 done, qint64 total)> report;

    bool go(qint64 done, qint64 total) const { return !report || report(done, total); }
};

// Thrown by work that stopped because its progress said so; whatever it was writing is left
// as it was before.
class WorkCancelled : public std::exception
{
public:
    const char *what() const noexcept override { return "cancelled"; }
};

} // namespace talvent
