/*
 * Runs work either on a worker thread (runOnWorker) or on the calling thread (here), both
 * reporting through WorkProgress into atomic counters. update, run from a timer or from reports,
 * makes the progress dialog once showAfterMs has passed and copies the counters into it. Cancel
 * sets the atomic flag, and each later report returns false. m_dialog's QPointer tells update
 * whether the dialog exists yet.
 */
#include "longwork.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <exception>
#include <limits>
#include <memory>

namespace talvent
{

int LongWork::showAfterMs = 500;
const char *const LongWork::DialogName = "LongWorkDialog";

namespace
{
// How often the dialog is brought up to date, and work on this thread lets events through.
constexpr int UpdateMs = 50;
} // namespace

LongWork::LongWork(QWidget *parent, QString what, QString unit)
    : m_parent(parent), m_what(std::move(what)), m_unit(std::move(unit))
{
    m_started.start();
    m_lastEvents.start();
}

LongWork::~LongWork()
{
    // Reads null if the parent already destroyed the dialog.
    delete m_dialog.data();
}

bool LongWork::report(qint64 done, qint64 total)
{
    // Atomics, so the worker's reports and this thread's update read and write without a lock.
    m_done.store(done);
    m_total.store(total);
    return !m_cancelled.load();
}

void LongWork::update()
{
    if (!m_dialog) {
        // Before the delay has passed, nothing is shown.
        if (m_started.elapsed() < showAfterMs)
            return;
        m_dialog = new QProgressDialog(m_parent);
        m_dialog->setObjectName(QString::fromLatin1(DialogName));
        m_dialog->setWindowTitle(QCoreApplication::applicationName());
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        m_dialog->setMinimumWidth(360);
        QObject::connect(m_dialog, &QProgressDialog::canceled, m_dialog,
                         [this] { m_cancelled.store(true); });
        m_dialog->show();
    }
    if (m_dialog->wasCanceled())
        m_cancelled.store(true);
    // A negative total counts as 0, and done is clamped into 0 to total.
    const qint64 total = std::max<qint64>(m_total.load(), 0);
    const qint64 done = std::clamp<qint64>(m_done.load(), 0, total);
    // The bar counts in int: a count beyond it is shown in proportion.
    const qint64 scale = total / std::numeric_limits<int>::max() + 1;
    const QLocale locale;
    // Until the work tells its size, only what it does.
    m_dialog->setLabelText(
        total == 0 ? m_what
                   : QStringLiteral("%1\n%2 of %3 %4")
                         .arg(m_what, locale.toString(done), locale.toString(total), m_unit));
    m_dialog->setMaximum(int(total / scale));
    m_dialog->setValue(int(done / scale));
}

void LongWork::runOnWorker(const std::function<void(const WorkProgress &)> &work)
{
    std::exception_ptr failure;
    const WorkProgress progress{[this](qint64 done, qint64 total) { return report(done, total); }};
    // The locals captured by reference outlive the thread, because wait below runs before they go.
    std::unique_ptr<QThread> worker(QThread::create([&work, &progress, &failure] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer updates;
    updates.setInterval(UpdateMs);
    QObject::connect(&updates, &QTimer::timeout, [this] { update(); });
    updates.start();
    // The first update comes right at the delay, not at the next 50 ms tick. Tied to updates, so
    // it never fires after this function returns.
    QTimer::singleShot(showAfterMs, &updates, [this] { update(); });
    worker->start();
    loop.exec();
    // The loop also ends when the program quits: the work still ends whole.
    worker->wait();
    if (failure)
        std::rethrow_exception(failure);
}

WorkProgress LongWork::here()
{
    return WorkProgress{[this](qint64 done, qint64 total) {
        report(done, total);
        // Once the delay has passed and no dialog exists yet, the dialog is made at this report
        // rather than up to 50 ms later.
        const bool due = !m_dialog && m_started.elapsed() >= showAfterMs;
        if (due || m_lastEvents.elapsed() >= UpdateMs) {
            m_lastEvents.restart();
            // Lets ticks, repaints and a press of Cancel run in the middle of work on this thread.
            QCoreApplication::processEvents();
            update();
        }
        return !m_cancelled.load();
    }};
}

} // namespace talvent
