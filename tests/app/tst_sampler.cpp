/*
 * Drives a clock window (TForm10) through its per-minute sampling, using a stepped clock and a
 * loopback clock on station 1, and checks log-table rows, chart points, the sample index and the
 * notices raised. Each case starts connected at 14:00:30 with the reading "23.5 48". tick() sets
 * the clock, hands station 1 the current reading while it is fed and connected, then fires that
 * station's timer slot, so each case controls time and readings tick by tick. A sample is counted
 * when a tick falls in a later minute than the tick before it, and the first tick after connecting
 * only sets the minute to compare against. Table cells are read as cell(column, row): row 0 is the
 * header, rows from 1 hold samples, and one empty row sits at the row cursor.
 */
#include "../support/testsupport.h"
#include "app/clock.h"
#include "app/clockstation.h"
#include "measurements/logtablemodel.h"
#include "measurements/logwindow.h"
#include "measurements/trendchart.h"
#include "store/logstore.h"
#include "ui_clock.h"
#include "widgets/messageline.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace talvent;

using Times = QList<QDateTime>;

namespace
{

// Every case uses the same day, so only the time of day differs between ticks.
QDateTime at(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2021, 1, 9), QTime(h, m, s, ms));
}

} // namespace

class TestSampler : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;
    // Records the notice boxes the window raises and can run a callback when one opens; it is
    // rebuilt per case, so each case sees only its own notices.
    std::unique_ptr<test::RecordingNotices> m_boxes;
    std::unique_ptr<test::SteppedClock> m_clock;
    std::unique_ptr<TForm10> m_form;
    // Created on the first goLive() of a case and reset in cleanup, so the next goLive() points
    // the socket at a fresh port.
    std::unique_ptr<test::LoopbackClock> m_peer;
    // What station 1's clock sends before each tick; nothing while m_feed is off.
    QString m_text;
    bool m_feed = true;

    // Builds a window on freshly seeded settings; logsComeBackAfterARestart calls it a second time
    // to stand for a restart.
    void open()
    {
        test::seedSettings();
        m_form = std::make_unique<TForm10>();
        m_form->createLogWindows();
    }

    ClockStation *one() const { return m_form->station(1); }

    // Station 1 connected to a loopback clock; only then are its minutes logged.
    bool goLive()
    {
        // Only a new peer needs the port set; a later call in the same case reuses the peer and
        // its port.
        if (!m_peer) {
            m_peer = std::make_unique<test::LoopbackClock>();
            one()->socket()->setPort(m_peer->port());
        }
        // The button toggles the link, so calling this while connected would disconnect instead.
        m_form->ui()->VrShadowButton1->click();
        // Waits up to five seconds; a false result lets the caller fail through QVERIFY.
        return QTest::qWaitFor([this] { return one()->isConnected(); }, 5000);
    }

    void tick(const QDateTime &t, int station = 1)
    {
        // The clock is set before the reading is applied so the reading carries this tick's time,
        // and the reading goes in before the timer fires so the timer's minute check sees it.
        m_clock->set(t);
        if (station == 1 && m_feed && one()->isConnected())
            one()->applyText(m_text);
        if (station == 1)
            m_form->Timer1Timer();
        else
            m_form->Timer2Timer();
    }

    // Ticks once a second from the given time for the given number of seconds.
    void run(const QDateTime &from, int seconds, int station = 1)
    {
        // Whole seconds from the start: run(at(9, 4, 58), 4) ticks 9:04:58, 9:04:59, 9:05:00 and
        // 9:05:01.
        for (int i = 0; i < seconds; ++i)
            tick(from.addSecs(i), station);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        test::useTemporaryConfig(m_config);
    }
    void init()
    {
        // Every case starts in en_GB; cases that need another locale set it after the window is
        // already built.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        m_boxes = std::make_unique<test::RecordingNotices>();
        m_clock = std::make_unique<test::SteppedClock>(at(14, 0, 30));
        m_text = QStringLiteral("23.5 48");
        m_feed = true;
        open();
        // No tick has run yet, so the first tick of every case only sets the comparison minute.
        QVERIFY(goLive());
    }
    void cleanup()
    {
        m_form.reset();
        m_peer.reset();
        m_clock.reset();
        m_boxes.reset();
        // Restores the C locale so a locale chosen by a case does not reach code run after it.
        QLocale::setDefault(QLocale::c());
    }

    void samplesPerCrossedMinute_data()
    {
        QTest::addColumn<Times>("ticks");
        QTest::addColumn<int>("samples");
        // A lone tick has nothing earlier to compare with, so there is no sample even on second
        // 00.
        QTest::newRow("first tick takes none") << Times{at(14, 6, 0)} << 0;
        // Crossing into 14:06 is enough; the tick need not land on second 00.
        QTest::newRow("second 00 skipped") << Times{at(14, 5, 59), at(14, 6, 1)} << 1;
        // The last tick is in the same minute as the one before it, so 14:06 is counted once.
        QTest::newRow("two ticks in second 00")
            << Times{at(14, 5, 59), at(14, 6, 0, 50), at(14, 6, 0, 990)} << 1;
        QTest::newRow("inside one minute")
            << Times{at(14, 6, 1), at(14, 6, 30), at(14, 6, 59)} << 0;
        // Only 14:07:02 crosses a minute; 14:07:03 stays inside it.
        QTest::newRow("a late tick") << Times{at(14, 6, 58), at(14, 7, 2), at(14, 7, 3)} << 1;
        // Each of the three later ticks enters a new minute: three samples from four ticks.
        QTest::newRow("three minutes")
            << Times{at(14, 6, 30), at(14, 7, 30), at(14, 8, 30), at(14, 9, 30)} << 3;
    }
    void samplesPerCrossedMinute()
    {
        QFETCH(Times, ticks);
        QFETCH(int, samples);
        for (const QDateTime &t : ticks)
            tick(t);
        // For one sample: index 1, cursor at row 2, and three rows in the table (header, the
        // sample, and the empty row at the cursor).
        QCOMPARE(one()->hours(), samples);
        QCOMPARE(one()->rowCursor(), samples + 1);
        QCOMPARE(one()->table().rowCount(), samples + 2);
        QVERIFY(m_boxes->errors.isEmpty());
    }

    void oneDigitHourLocaleSamplesEveryMinute()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Of the four ticks, only 9:05:00 crosses a minute, and the row logs the whole minute
        // rather than the tick's second.
        run(at(9, 4, 58), 4);
        QCOMPARE(one()->hours(), 1);
        QString time = m_form->ui()->Edit1->text();
        // Locale data may put a narrow no-break space before AM/PM, so it is made a plain space
        // before comparing.
        time.replace(u'\u202F', u' ');
        QCOMPARE(time, QStringLiteral("9:05:01 AM"));
        // The field shows the locale's short date, but the table keeps its own dotted date and a
        // comma decimal even in en_US.
        QCOMPARE(m_form->ui()->Edit3->text(), QStringLiteral("1/9/21"));
        QCOMPARE(one()->table().cell(0, 1), QStringLiteral("1.9.21"));
        QString logged = one()->table().cell(1, 1);
        logged.replace(u'\u202F', u' ');
        QCOMPARE(logged, QStringLiteral("9:05:00 AM"));
        QCOMPARE(one()->table().cell(2, 1), QStringLiteral("23,5"));
        QCOMPARE(one()->table().cell(3, 1), QStringLiteral("48"));
    }

    // The time field is narrower than a 12-hour time: after every update it shows the start
    // of the text, the hour, not its end.
    void timeFieldShowsTheHour()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QLineEdit *field = m_form->ui()->Edit1;
        // Two updates in a row, so the check also holds when new text replaces text the field
        // already shows.
        for (const QDateTime &t : {at(14, 40, 23), at(14, 40, 24)}) {
            tick(t);
            const QString text = field->text();
            QVERIFY(text.startsWith(u'2'));
            // The check needs text wider than the field; in a font where it fits there is nothing
            // to scroll.
            if (field->fontMetrics().horizontalAdvance(text) <= field->contentsRect().width())
                QSKIP("the time text fits the field in this font");
            const QImage shown = field->grab().toImage();
            // A reference field with the same font, palette and size, holding only the first four
            // characters, draws them unscrolled.
            QLineEdit start;
            start.setFont(field->font());
            start.setPalette(field->palette());
            start.resize(field->size());
            start.setText(text.left(4));
            const QImage expected = start.grab().toImage();
            // The first characters are drawn where a field holding only them draws them.
            const QRect hour(0, 0, field->fontMetrics().horizontalAdvance(text.left(3)) + 4,
                             shown.height());
            // Only the width of the first three characters plus a few pixels is compared, with
            // both images in one pixel format.
            QCOMPARE(shown.copy(hour).convertToFormat(QImage::Format_RGB32),
                     expected.copy(hour).convertToFormat(QImage::Format_RGB32));
        }
    }

    void rowsAndPoints()
    {
        auto &u = *m_form->ui();
        // This reading goes with the first tick, which takes no sample, so it never reaches the
        // table.
        m_text = QStringLiteral("21.5 40");
        tick(at(14, 0, 59));
        for (int i = 1; i <= 3; ++i) {
            // Minute i reads "2i.5 4i": for i = 2, "22.5 42" is logged as 22,5 and 42 in row 2 and
            // plotted at x = 2.
            m_text = QStringLiteral("2%1.5 %2").arg(i).arg(40 + i);
            tick(at(14, i, 0));
        }
        const LogTable &t = one()->table();
        QCOMPARE(t.rowCount(), 5);
        QCOMPARE(t.cell(0, 0), QStringLiteral("Date"));
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(t.cell(0, r), QStringLiteral("09.01.2021"));
            QCOMPARE(t.cell(1, r), QStringLiteral("14:0%1:00").arg(r));
            QCOMPARE(t.cell(2, r), QStringLiteral("2%1,5").arg(r));
            QCOMPARE(t.cell(3, r), QString::number(40 + r));
            // The x value is the sample index, not a time; Chart1 plots temperature and Chart2
            // humidity.
            QCOMPARE(u.Chart1->pointAt(r - 1), QPointF(r, 20 + r + 0.5));
            QCOMPARE(u.Chart2->pointAt(r - 1), QPointF(r, 40 + r));
        }
        QCOMPARE(t.cell(0, 4), QString());
        QCOMPARE(u.Chart1->pointCount(), 3);
        // Holds the last humidity logged, 43 from minute 3.
        QCOMPARE(one()->humY(), 43);
        // The grid shows the rows as they come.
        QCOMPARE(m_form->logWindow(1)->model()->rowCount(), 4);
        // Station 2 took nothing.
        QCOMPARE(m_form->station(2)->hours(), 0);
        QCOMPARE(u.Chart3->pointCount(), 0);
    }

    void decimalPointLocaleLogsTheSameRows_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("comma") << "de_DE";
        QTest::newRow("point") << "en_GB";
    }
    void decimalPointLocaleLogsTheSameRows()
    {
        QFETCH(QString, locale);
        // Both locales must read the point in "23.5" and log the same comma text and chart value.
        QLocale::setDefault(QLocale(locale));
        run(at(14, 5, 58), 3);
        QCOMPARE(one()->hours(), 1);
        QCOMPARE(one()->table().cell(2, 1), QStringLiteral("23,5"));
        QCOMPARE(m_form->ui()->Chart1->pointAt(0), QPointF(1, 23.5));
        QVERIFY(m_boxes->errors.isEmpty());
    }

    // A minute is logged only from a live reading: a refused one, a silent clock or a dropped
    // link log nothing for that minute, the chart's index still counts it and the line breaks.
    void minutesWithoutALiveReading_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("readings refused") << "refused";
        QTest::newRow("clock silent") << "silent";
        QTest::newRow("clock closes the link") << "closed";
    }
    void minutesWithoutALiveReading()
    {
        QFETCH(QString, fault);
        auto &u = *m_form->ui();
        // The first tick sets the comparison minute; minutes 1 to 3 then fill rows 1 to 3, leaving
        // the cursor at 4.
        tick(at(14, 0, 30));
        for (int m = 1; m <= 3; ++m)
            tick(at(14, m, 0));
        QCOMPARE(one()->rowCursor(), 4);

        QSignalSpy rejected(one(), &ClockStation::readingRejected);
        if (fault == u"refused") {
            // The station refuses this reading and emits readingRejected with a non-empty reason.
            m_text = QStringLiteral("459.8 459.8 4");
        } else if (fault == u"silent") {
            // The link stays up, but tick() applies no text.
            m_feed = false;
        } else {
            m_peer->closePeer();
            // Waits until the station has seen the link close before further minutes pass.
            QTRY_VERIFY(!one()->isConnected());
        }
        for (int m = 4; m <= 6; ++m)
            tick(at(14, m, 0));
        // The index counts all six minutes, while the cursor and the table stay where the last
        // live minute left them.
        QCOMPARE(one()->hours(), 6);
        QCOMPARE(one()->rowCursor(), 4);
        QCOMPARE(one()->table().rowCount(), 5);
        QCOMPARE(u.Chart1->pointCount(), 3);
        QCOMPARE(u.Chart2->pointCount(), 3);
        // The missing minutes 4 to 6 leave at least one break in the line.
        QVERIFY(u.Chart1->gapCount() >= 1);
        QCOMPARE(!rejected.isEmpty() && !rejected.last().at(0).toString().isEmpty(),
                 fault == u"refused");

        // The clock comes back: rows resume at the next minute, points at their true minute.
        m_text = QStringLiteral("24.5 50");
        m_feed = true;
        if (fault == u"closed") {
            // After reconnecting, the first tick only sets the comparison minute, so 14:06:30 is
            // spent on that and 14:07:00 still counts.
            QVERIFY(goLive());
            tick(at(14, 6, 30));
        }
        tick(at(14, 7, 0));
        // Row 4, the one left empty, takes 14:07, and the point sits at x = 7 because the index
        // kept counting through the gap.
        QCOMPARE(one()->rowCursor(), 5);
        QCOMPARE(one()->table().cell(1, 4), QStringLiteral("14:07:00"));
        QCOMPARE(one()->table().cell(2, 4), QStringLiteral("24,5"));
        QCOMPARE(u.Chart1->pointCount(), 4);
        QCOMPARE(u.Chart1->pointAt(3), QPointF(7, 24.5));
        // A clock that goes away may reset the link, which is reported as such.
        if (fault != u"closed")
            QVERIFY2(m_boxes->errors.isEmpty(), qPrintable(m_boxes->errors.join(u'|')));
    }

    void wrapAtTheSpan()
    {
        auto &u = *m_form->ui();
        tick(at(14, 0, 30));
        // Fifty-nine minutes bring the index to 59, one below the span at which it wraps.
        for (int m = 1; m <= 59; ++m)
            tick(at(14, m, 0));
        QCOMPARE(u.Chart1->pointCount(), 59);
        QCOMPARE(one()->hours(), 59);
        // Reaching 60 resets the index and both charts, while the table keeps all 60 rows plus the
        // header and the empty row: 62.
        tick(at(15, 0, 0));
        // The sample that makes the index 60 is added and wrapped away in the same tick.
        QCOMPARE(one()->hours(), 0);
        QCOMPARE(u.Chart1->pointCount(), 0);
        QCOMPARE(u.Chart2->pointCount(), 0);
        QCOMPARE(one()->table().rowCount(), 62);
        tick(at(15, 1, 0));
        // After the wrap the index restarts, so the next sample is plotted at x = 1.
        QCOMPARE(u.Chart1->pointAt(0).x(), 1.0);
    }

    void spanMovedBelowTheIndexStopsTheWrap()
    {
        auto &u = *m_form->ui();
        const QDateTime start = at(10, 0, 0);
        u.Chart1->zoomBar()->setValue(120);
        // Only the temperature chart's span counts.
        u.Chart2->zoomBar()->setValue(60);
        QCOMPARE(u.Chart2->span(), 60.0);
        // The tick at 9:59:30 sets the minute, and each tick from 10:00 takes a sample: 100 in
        // all, under the span of 120.
        tick(start.addSecs(-30));
        for (int m = 0; m < 100; ++m)
            tick(start.addSecs(60 * m));
        QCOMPARE(one()->hours(), 100);
        // Lowering the span below the current index does not wrap on its own, and samples go on to
        // 150.
        u.Chart1->zoomBar()->setValue(60);
        for (int m = 100; m < 150; ++m)
            tick(start.addSecs(60 * m));
        QCOMPARE(one()->hours(), 150);
        QCOMPARE(u.Chart1->pointCount(), 150);
        // A span equal to the index wraps at the next tick, also between samples.
        u.Chart1->zoomBar()->setValue(150);
        QCOMPARE(one()->hours(), 150);
        // 12:29:30 is in the minute already sampled, so no sample is taken, yet the tick still
        // wraps the index of 150 at span 150.
        tick(start.addSecs(60 * 149 + 30));
        QCOMPARE(one()->hours(), 0);
        QCOMPARE(u.Chart1->pointCount(), 0);
        QCOMPARE(u.Chart2->pointCount(), 0);
    }

    void clearingKeepsTheIndex()
    {
        auto &u = *m_form->ui();
        tick(at(14, 0, 30));
        for (int m = 1; m <= 3; ++m)
            tick(at(14, m, 0));
        // Only this chart's points go; the humidity chart and the index are untouched.
        u.Chart1->clearButton()->click();
        QCOMPARE(u.Chart1->pointCount(), 0);
        QCOMPARE(u.Chart2->pointCount(), 3);
        tick(at(14, 4, 0));
        // The next sample is plotted at its index, 4, not at 1.
        QCOMPARE(u.Chart1->pointAt(0).x(), 4.0);

        // "Clear log " restarts the log at row 1 without touching charts or the index.
        m_form->logWindow(1)->VrShadowButton1Click();
        // Cursor 1 and two rows: the header and the empty row to be filled next.
        QCOMPARE(one()->rowCursor(), 1);
        QCOMPARE(one()->table().rowCount(), 2);
        tick(at(14, 5, 0));
        QCOMPARE(one()->table().cell(1, 1), QStringLiteral("14:05:00"));
        QCOMPARE(one()->hours(), 5);
        QCOMPARE(u.Chart2->pointCount(), 5);
    }

    void disconnectAndReconnectContinue()
    {
        auto &u = *m_form->ui();
        tick(at(14, 0, 31));
        tick(at(14, 1, 0));
        tick(at(14, 2, 0));
        QCOMPARE(one()->hours(), 2);
        // This click drops the link and empties the chart's points; the next click reconnects.
        u.VrShadowButton1->click();
        QCOMPARE(u.Chart1->pointCount(), 0);
        u.VrShadowButton1->click();
        QTRY_COMPARE(u.VrShadowButton1->text(), QStringLiteral("Connected"));
        // The first tick after connecting compares with nothing.
        tick(at(14, 3, 0));
        // 14:03 crosses a minute, but as the first tick after reconnecting it only sets the
        // comparison minute.
        QCOMPARE(one()->hours(), 2);
        tick(at(14, 4, 0));
        QCOMPARE(one()->hours(), 3);
        QCOMPARE(u.Chart1->pointAt(0).x(), 3.0);
        // Rows continue after the two logged before the disconnect, so 14:04 lands in row 3.
        QCOMPARE(one()->table().cell(1, 3), QStringLiteral("14:04:00"));
    }

    // The window keeps its logs in the store: after any end the rows are back in the log window
    // and the station says how many minutes came back.
    void logsComeBackAfterARestart()
    {
        QTemporaryDir data;
        const QString store = data.filePath(QStringLiteral("talvent.db"));
        // The window from init is dropped along with its peer, so goLive() below creates a new
        // peer and sets the new window's port.
        m_form.reset();
        m_peer.reset();
        open();
        // Storage is attached before any sample, so all three minutes are kept.
        m_form->keepLogs(store);
        QVERIFY(goLive());
        tick(at(14, 0, 30));
        for (int m = 1; m <= 3; ++m)
            tick(at(14, m, 0));
        const LogTable logged = one()->table();
        QCOMPARE(one()->rowCursor(), 4);
        // The store must finish writing before the window goes, since the second window reads what
        // the store holds.
        m_form->store()->waitForSync();
        m_form.reset();

        open();
        // The spy exists before keepLogs so the restore message sent during loading is caught.
        QSignalSpy said(one(), &ClockStation::stationMessage);
        m_form->keepLogs(store);
        QCOMPARE(one()->table(), logged);
        QCOMPARE(one()->rowCursor(), 4);
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().at(0).toString(), QStringLiteral("3 logged minutes restored"));
        // The line prefixes the message with the current clock time and two spaces, and the clock
        // still stands at 14:03:00.
        QCOMPARE(m_form->messageLine(1)->message(),
                 QStringLiteral("14:03:00  3 logged minutes restored"));
        QCOMPARE(m_form->messageLine(2)->message(), QString());
        // The log window shows the restored rows.
        QCOMPARE(m_form->logWindow(1)->model()->rowCount(), 4);
        QCOMPARE(m_form->logWindow(1)->model()->data(m_form->logWindow(1)->model()->index(2, 1)),
                 QVariant(QStringLiteral("14:03:00")));
        QCOMPARE(m_form->station(2)->table(), LogTable());
    }

    void hourlySync_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("en_GB, unticked")
            << "en_GB" << false
            << QByteArray("715:00:00|715:00:00|715:00:00000090120**|715:00:00000090120**|");
        QTest::newRow("en_US, ticked")
            << "en_US" << true
            << QByteArray("715:00:00|715:00:00|715:00:00010090121**|715:00:00010090121**|");
        QTest::newRow("de_DE, ticked")
            << "de_DE" << true
            << QByteArray("715:00:00|715:00:00|715:00:00010090121**|715:00:00010090121**|");
    }
    void hourlySync()
    {
        QFETCH(QString, locale);
        QFETCH(bool, ticked);
        QFETCH(QByteArray, bytes);
        QLocale::setDefault(QLocale(locale));
        test::LoopbackClock &peer = *m_peer;
        auto &u = *m_form->ui();
        // The 26 bytes sent on connecting must arrive first so that clearing removes them before
        // the hour is crossed.
        QTRY_COMPARE(peer.received.size(), 26);
        if (ticked) {
            u.CheckBox1->setChecked(true);
            // Ticking the box sends another 42 bytes, which are also cleared before the hour.
            QTRY_COMPARE(peer.received.size(), 26 + 42);
        }
        peer.received.clear();
        tick(at(14, 59, 59));
        tick(at(15, 0, 0));
        tick(at(15, 0, 1));
        // A marker sent after the hourly bytes on the same stream: once it arrives, everything
        // before it has arrived too.
        one()->socket()->sendText("#");
        QTRY_VERIFY(peer.received.endsWith('#'));
        peer.received.chop(1);
        // The en_US and de_DE rows expect the same bytes, so the locale does not change what is
        // sent.
        QCOMPARE(peer.received, bytes);
    }

    void hourWhileNotConnected()
    {
        m_form->ui()->VrShadowButton1->click();
        tick(at(14, 59, 59));
        tick(at(15, 0, 0));
        QCOMPARE(m_boxes->messages, QStringList{QStringLiteral("Not connected")});
        m_boxes->clear();
        // Signals are blocked so the box's own handler does not run, and only the hourly tick
        // reacts to the ticked box.
        m_form->ui()->CheckBox1->blockSignals(true);
        m_form->ui()->CheckBox1->setChecked(true);
        m_form->ui()->CheckBox1->blockSignals(false);
        tick(at(16, 0, 0));
        // With the box ticked, the hour raises the notice twice and leaves the box unticked.
        QCOMPARE(m_boxes->messages, QStringList(2, QStringLiteral("Not connected")));
        QVERIFY(!m_form->ui()->CheckBox1->isChecked());
    }

    void ticksGoOnWhileANoticeIsOpen()
    {
        // While the hourly "Not connected" box is open, later ticks run; with the link down none
        // of their minutes is logged, but each counts on the chart's index.
        m_form->ui()->VrShadowButton1->click();
        bool nested = false;
        // Runs later ticks from inside the notice, as if the timer fired while the box was open;
        // the flag keeps the nested ticks from starting another round.
        m_boxes->onBox = [&](const QString &) {
            if (nested)
                return;
            nested = true;
            tick(at(15, 0, 30));
            tick(at(15, 1, 0));
        };
        tick(at(14, 59, 59));
        tick(at(15, 0, 0));
        QVERIFY(nested);
        // 15:00 and 15:01 both count on the index, but with the link down the table holds only the
        // header and the empty row.
        QCOMPARE(one()->hours(), 2);
        QCOMPARE(one()->table().rowCount(), 2);
        QCOMPARE(m_form->ui()->Chart1->pointCount(), 0);
    }

    void aDayOfSamplesStaysFast()
    {
        auto &u = *m_form->ui();
        // Spans of 1440 keep a full day of samples from wrapping.
        u.Chart1->zoomBar()->setValue(1440);
        u.Chart2->zoomBar()->setValue(1440);
        m_text = QStringLiteral("22.5 48");
        tick(at(0, 0, 30));
        QElapsedTimer timer;
        timer.start();
        const QDateTime start = at(0, 0, 0);
        for (int m = 1; m < 1440; ++m)
            tick(start.addSecs(60 * m));
        // Average milliseconds per tick over the 1439 sampled minutes.
        const double perSample = double(timer.nsecsElapsed()) / 1439 / 1e6;
        qInfo("one tick with a sample, 1440 points: %.3f ms", perSample);
        QCOMPARE(one()->hours(), 1439);
        QCOMPARE(u.Chart1->pointCount(), 1439);
        QVERIFY2(perSample < 5.0, qPrintable(QString::number(perSample)));
    }
};

QTEST_MAIN(TestSampler)
#include "tst_sampler.moc"
