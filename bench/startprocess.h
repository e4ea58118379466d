#pragma once

// Timing a program's start: from process start to its exit right after its window is shown.

#include "benchstats.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace talvent::bench
{

// Milliseconds from start to exit of program --quit-after-show on the offscreen platform, its
// settings and data in home (a new folder each time when empty); negative when it failed.
inline double startOnce(const QString &program, const QString &home = QString())
{
    QTemporaryDir fresh;
    QTemporaryDir runtime;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The logs' store lives beside the settings: a usual start finds one, a first start none.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.isEmpty() ? fresh.path() : home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.isEmpty() ? fresh.path() : home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, {QStringLiteral("--quit-after-show")});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace talvent::bench
