#pragma once

// What the window-level suites set up around each case: a settings folder of their own, every
// box recorded instead of shown, a stepped clock, and a main window on given addresses.

#include "app/clock.h"
#include "testsupport.h"

#include <QObject>
#include <QTest>
#include <memory>

namespace talvent::test
{

class WindowCase : public QObject
{
protected:
    QTemporaryDir m_config;
    std::unique_ptr<RecordingNotices> m_boxes;
    std::unique_ptr<SteppedClock> m_clock;

    // From initTestCase: the settings of the whole suite go to the temporary folder.
    void useOwnSettings()
    {
        QVERIFY(m_config.isValid());
        useTemporaryConfig(m_config);
    }
    // From init and cleanup.
    void beginCase(const QDateTime &now = QDateTime(QDate(2021, 1, 9), QTime(14, 5, 9)))
    {
        m_boxes = std::make_unique<RecordingNotices>();
        m_clock = std::make_unique<SteppedClock>(now);
    }
    // Every box shown during the case, joined; empty when none was.
    QString boxesShown() const
    {
        return (m_boxes->messages + m_boxes->informations + m_boxes->errors).join(u'|');
    }
    void endCase()
    {
        m_clock.reset();
        m_boxes.reset();
    }
    // A window whose stations point at the given addresses.
    static std::unique_ptr<TForm10> makeWindow(const QString &ip1, const QString &ip2)
    {
        seedSettings(ip1, ip2, QStringLiteral("0"), QStringLiteral("50"));
        return std::make_unique<TForm10>();
    }
};

} // namespace talvent::test
