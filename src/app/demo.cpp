/*
 * Sets up and tears down the demo: two simulated clock processes and a temporary folder holding
 * their settings. prepareSettings runs first: it fixes the clocks' arguments from the environment
 * and redirects the settings and data locations. startClocks then launches one process per
 * argument list, and stopClocks or the destructor ends them. On Unix, quitOnTerminationSignals
 * turns SIGINT, SIGTERM and SIGHUP into a byte on a pipe, which the event loop reads before
 * quitting, so the normal teardown still runs.
 */
#include "demo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <utility>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace talvent
{

namespace
{

const QString FirstClock = QStringLiteral("127.0.0.1");
const QString SecondClock = QStringLiteral("127.0.0.2");

// Seconds from an environment variable as milliseconds; 0 when unset.
bool milliseconds(const QProcessEnvironment &environment, const QString &name, qint64 *ms,
                  QString *failure)
{
    *ms = 0;
    // An unset or empty variable is not an error: the value stays 0 and the call succeeds.
    if (!environment.contains(name) || environment.value(name).isEmpty())
        return true;
    bool isNumber = false;
    const qint64 seconds = environment.value(name).toLongLong(&isNumber);
    // Accepts 0 up to one year of seconds, which keeps the product below small. "90" gives 90000;
    // "-5" or "1.5" is refused, with the variable named in the message.
    if (!isNumber || seconds < 0 || seconds > 86400 * 365) {
        *failure = QStringLiteral("%1 must be a number of seconds, not \"%2\"")
                       .arg(name, environment.value(name));
        return false;
    }
    *ms = seconds * 1000;
    return true;
}

} // namespace

Demo::Demo() = default;

Demo::~Demo()
{
    // Stopping here means a Demo going out of scope ends its clocks before m_folder removes the
    // temporary folder.
    stopClocks();
}

QByteArray Demo::settingsText()
{
    // The keys are written percent-encoded, as the settings store writes them. The second clock
    // gets reconnection and a high temperature alarm for its ramp to cross.
    return QByteArrayLiteral("[General]\n"
                             "First%20time1=First time ok\n"
                             "Luminosity%20slider%201=70\n"
                             "Luminosity%20slider%202=60\n"
                             "Seconds%201=10\n"
                             "Seconds%202=10\n"
                             "Dravik%20IP=127.0.0.1\n"
                             "Dravik%20IP1=127.0.0.2\n"
                             "Reconnect%202=yes\n"
                             "Alarm%202%20temperature%20high=\"30,0\"\n"
                             "Alarm%202%20temperature%20high%20on=yes\n");
}

bool Demo::prepareSettings(QString *failure)
{
    // The environment is checked before the folder is made, so a bad variable leaves nothing
    // behind.
    m_arguments = clockArguments(QProcessEnvironment::systemEnvironment(), failure);
    if (m_arguments.isEmpty())
        return false;
    // The XXXXXX template gives a fresh name on each run, and the folder is deleted when m_folder
    // is destroyed.
    m_folder =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/talvent-demo-XXXXXX"));
    if (!m_folder->isValid()) {
        *failure = QStringLiteral("cannot make the demo's settings folder: %1")
                       .arg(m_folder->errorString());
        return false;
    }
    QFile settings(m_folder->filePath(QStringLiteral("Dravik.conf")));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(settingsText()) < 0 ||
        !settings.flush()) {
        *failure =
            QStringLiteral("cannot write %1: %2").arg(settings.fileName(), settings.errorString());
        return false;
    }
    // Settings and data lookups that follow the XDG variables now land in the throw-away folder,
    // so this has to happen before anything reads a setting.
    const QByteArray path = QFile::encodeName(m_folder->path());
    qputenv("XDG_CONFIG_HOME", path);
    qputenv("XDG_DATA_HOME", path);
    return true;
}

QString Demo::clocksim() const
{
    return m_program;
}

QString Demo::folder() const
{
    return m_folder ? m_folder->path() : QString();
}

QString Demo::clocksimProgram()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    // The search order is: next to this program, then the libexec path relative to it, then the
    // build-time path. The last is returned unchecked; if it is missing, startClocks fails on it.
    const QString beside = programDir.filePath(QStringLiteral("talvent-clocksim"));
    if (QFileInfo(beside).isExecutable())
        return beside;
    const QString installed = QDir::cleanPath(
        programDir.filePath(QStringLiteral(TALVENT_LIBEXEC_FROM_BIN "/talvent-clocksim")));
    if (QFileInfo(installed).isExecutable())
        return installed;
    return QStringLiteral(TALVENT_CLOCKSIM_BUILD);
}

QList<QStringList> Demo::clockArguments(const QProcessEnvironment &environment, QString *failure)
{
    qint64 silentMs = 0;
    qint64 vanishMs = 0;
    if (!milliseconds(environment, QStringLiteral("TALVENT_DEMO_SILENT"), &silentMs, failure) ||
        !milliseconds(environment, QStringLiteral("TALVENT_DEMO_VANISH"), &vanishMs, failure))
        return {};
    // Both clocks use port 2000 and differ only in their loopback address.
    const QStringList first{QStringLiteral("--address"), FirstClock, QStringLiteral("--port"),
                            QStringLiteral("2000")};
    QStringList second{QStringLiteral("--address"), SecondClock, QStringLiteral("--port"),
                       QStringLiteral("2000")};
    // A vanishing clock wins over a silent one; either replaces the ramp and the restart.
    if (!environment.value(QStringLiteral("TALVENT_DEMO_VANISH")).isEmpty())
        second << QStringLiteral("--vanish-after-ms") << QString::number(vanishMs);
    else if (!environment.value(QStringLiteral("TALVENT_DEMO_SILENT")).isEmpty())
        second << QStringLiteral("--silent-after-ms") << QString::number(silentMs);
    else
        second << QStringLiteral("--ramp") << QStringLiteral("27,32,0.1")
               << QStringLiteral("--restart-after-ms") << QStringLiteral("240000")
               << QStringLiteral("--down-ms") << QStringLiteral("10000");
    return {first, second};
}

bool Demo::startClocks(QString *failure)
{
    m_program = clocksimProgram();
    const QString &program = m_program;
    // m_arguments is empty unless prepareSettings succeeded, in which case it holds two lists and
    // two processes are started.
    for (const QStringList &clockArguments : std::as_const(m_arguments)) {
        auto clock = std::make_unique<QProcess>();
        // What the clocks receive and say goes to the terminal, as the demo has always shown.
        clock->setProcessChannelMode(QProcess::ForwardedChannels);
#ifdef Q_OS_LINUX
        // A clock ends with the program however the program ends, even when it is killed.
        clock->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
        clock->start(program, clockArguments);
        // A clock that has not started within 5 s fails the whole call. Clocks already started
        // stay in m_clocks, so stopClocks still ends them.
        if (!clock->waitForStarted(5000)) {
            *failure = QStringLiteral("cannot start the simulated clock %1: %2")
                           .arg(program, clock->errorString());
            return false;
        }
        m_clocks.push_back(std::move(clock));
    }
    return true;
}

void Demo::stopClocks()
{
    for (const std::unique_ptr<QProcess> &clock : m_clocks) {
        if (clock->state() == QProcess::NotRunning)
            continue;
        // Clocks that already ended are skipped. The others are asked to terminate and are killed
        // if they have not finished within 3 s, with up to 3 s more to wait.
        clock->terminate();
        if (!clock->waitForFinished(3000)) {
            clock->kill();
            clock->waitForFinished(3000);
        }
    }
    m_clocks.clear();
}

QList<qint64> Demo::clockProcessIds() const
{
    QList<qint64> ids;
    for (const std::unique_ptr<QProcess> &clock : m_clocks)
        ids.append(clock->processId());
    return ids;
}

#ifdef Q_OS_UNIX
namespace
{

// The self-pipe: element 0 is the read end and element 1 the write end; -1 means it is not set up
// yet.
int signalPipe[2] = {-1, -1};

// The pipe is non-blocking, so if it is full the write fails at once. A byte is then already
// waiting, so the quit still happens.
void onTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the event loop reads the pipe and quits.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void quitOnTerminationSignals()
{
    // A second call does nothing, and if the pipe cannot be made the signals keep their default
    // action. O_CLOEXEC keeps the pipe out of the clock processes, and O_NONBLOCK keeps the
    // handler's write and the drain loop below from blocking.
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The notifier is parented to the application object, which therefore has to exist before this
    // is called.
    auto *notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        // Every pending byte is drained, so several signals lead to a single quit and the notifier
        // does not fire again for them.
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupted instead of letting them fail with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
#else
void quitOnTerminationSignals() {}
#endif

} // namespace talvent
