/*
 * Checks the main window TForm10 as it starts, looks and closes. Each case begins with the program
 * settings cleared inside a temporary config folder, builds the window, and reads back its widgets
 * and the settings it wrote. A test::RecordingNotices in scope supplies the errors and messages
 * the window raised, so a case can check exactly which boxes came. The start-up cases treat the
 * load as one ordered run of steps: the first-run marker decides between writing defaults and
 * reading stored values, and a failing conversion or serial settings load ends the run where it
 * stands, leaving the rest at design values. The remaining cases pin the design's fonts, colours,
 * geometry and hints, the pairing of the two stations' widgets, and what is stored at close.
 */
#include "../support/testsupport.h"
#include "app/clock.h"
#include "app/clockstation.h"
#include "measurements/logwindow.h"
#include "ui_clock.h"
#include "widgets/advpanel.h"
#include "widgets/messageline.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

using namespace talvent;

namespace
{

// A program setting as text; a key that is not there reads as an empty string.
QString setting(const QString &name)
{
    return test::programSettings().value(name).toString();
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private:
    // Holds the user-scope settings for the whole run; the serial settings file also lands under
    // it, and the blocked-key case puts the path back to it.
    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        test::useTemporaryConfig(m_config);
    }

    // Every case starts as a first start, with no marker and no stored values; only the program's
    // settings are cleared here, not the serial store.
    void init() { test::programSettings().clear(); }

    void firstStartLeavesTheDefaults()
    {
        test::RecordingNotices boxes;
        TForm10 form;
        auto s = test::programSettings();
        const QStringList keys = s.allKeys();
        // On a first start, constructing the window alone writes exactly these nine keys and shows
        // no box; "Dravik IP" belongs to clock 1 and "Dravik IP1" to clock 2.
        QCOMPARE(keys.size(), 9);
        QCOMPARE(setting(QStringLiteral("First time1")), QStringLiteral("First time ok"));
        QCOMPARE(setting(QStringLiteral("Luminosity slider 1")), QStringLiteral("49"));
        QCOMPARE(setting(QStringLiteral("Luminosity slider 2")), QStringLiteral("0"));
        QCOMPARE(setting(QStringLiteral("Date time checked 1")), QStringLiteral("no"));
        QCOMPARE(setting(QStringLiteral("Date time checked")), QStringLiteral("no"));
        QCOMPARE(setting(QStringLiteral("Seconds 1")), QStringLiteral("10"));
        QCOMPARE(setting(QStringLiteral("Seconds 2")), QStringLiteral("10"));
        QCOMPARE(setting(QStringLiteral("Dravik IP")), QStringLiteral("0.0.0.0"));
        QCOMPARE(setting(QStringLiteral("Dravik IP1")), QStringLiteral("0.0.0.0"));

        QCOMPARE(form.ui()->LabeledEdit4->text(), QStringLiteral("0.0.0.0"));
        QCOMPARE(form.ui()->LabeledEdit8->text(), QStringLiteral("0.0.0.0"));
        QCOMPARE(form.station(1)->socket()->host(), QStringLiteral("0.0.0.0"));
        QCOMPARE(form.ui()->Edit15->text(), QStringLiteral("10"));
        QCOMPARE(form.ui()->Edit16->text(), QStringLiteral("10"));
        QCOMPARE(form.ui()->VrSlider1->position(), 49);
        // Slider 2's stored "0" still shows as 49 on the slider.
        QCOMPARE(form.ui()->VrSlider2->position(), 49);
        QVERIFY(boxes.errors.isEmpty());
        QVERIFY(boxes.messages.isEmpty());
    }

    // The fields' pixel fonts and the captions' maroon reach the widgets as drawn.
    void designFontsAndColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("maroon");
        QTest::newRow("temperature field") << "Edit5" << 27 << false;
        QTest::newRow("time field") << "Edit1" << 17 << false;
        QTest::newRow("button") << "VrShadowButton1" << 16 << false;
        QTest::newRow("caption, clock 1") << "LabeledEdit1Label" << 11 << true;
        QTest::newRow("caption, clock 2") << "LabeledEdit8Label" << 11 << true;
    }
    void designFontsAndColours()
    {
        QFETCH(QString, name);
        QFETCH(int, pixels);
        QFETCH(bool, maroon);
        test::RecordingNotices boxes;
        TForm10 form;
        auto *widget = form.findChild<QWidget *>(name);
        QVERIFY(widget);
        QCOMPARE(widget->font().pixelSize(), pixels);
        QCOMPARE(widget->font().family(), QStringLiteral("Tahoma"));
        if (!maroon)
            return;
        // Only the caption rows reach the pixel check: the grabbed caption must have more than ten
        // pixels with red above 90 and green and blue below 40.
        const QImage image = widget->grab().toImage();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                dark += c.red() > 90 && c.green() < 40 && c.blue() < 40 ? 1 : 0;
            }
        QVERIFY2(dark > 10, qPrintable(QString::number(dark)));
    }

    void markerInOtherCaseRewritesDefaults()
    {
        auto s = test::programSettings();
        // The marker is matched with its case, so this lower-case one counts as missing: the
        // stored address and interval are overwritten by the defaults and the marker is rewritten
        // as "First time ok".
        s.setValue(QStringLiteral("First time1"), QStringLiteral("first time ok"));
        s.setValue(QStringLiteral("Dravik IP"), QStringLiteral("10.1.1.1"));
        s.setValue(QStringLiteral("Seconds 1"), QStringLiteral("30"));
        s.sync();
        test::RecordingNotices boxes;
        TForm10 form;
        QCOMPARE(form.ui()->LabeledEdit4->text(), QStringLiteral("0.0.0.0"));
        QCOMPARE(form.ui()->Edit15->text(), QStringLiteral("10"));
        QCOMPARE(setting(QStringLiteral("First time1")), QStringLiteral("First time ok"));
    }

    void storedValuesAreRestored()
    {
        auto s = test::programSettings();
        s.setValue(QStringLiteral("First time1"), QStringLiteral("First time ok"));
        // Kept as "06", not turned into a number, both in the field and in the store.
        s.setValue(QStringLiteral("Seconds 1"), QStringLiteral("06"));
        s.setValue(QStringLiteral("Seconds 2"), QStringLiteral("3"));
        // 150 lies above the slider's top of 99: the position is clamped and, unlike the second
        // interval, the clamped value is written back.
        s.setValue(QStringLiteral("Luminosity slider 1"), QStringLiteral("150"));
        s.setValue(QStringLiteral("Luminosity slider 2"), QStringLiteral("70"));
        s.setValue(QStringLiteral("Dravik IP1"), QStringLiteral("clock2.example"));
        s.sync();
        test::RecordingNotices boxes;
        TForm10 form;
        QCOMPARE(form.ui()->Edit15->text(), QStringLiteral("06"));
        QCOMPARE(setting(QStringLiteral("Seconds 1")), QStringLiteral("06"));
        // 5 or less turns into "5" without being stored.
        QCOMPARE(form.ui()->Edit16->text(), QStringLiteral("5"));
        QCOMPARE(setting(QStringLiteral("Seconds 2")), QStringLiteral("3"));
        QCOMPARE(form.ui()->VrSlider1->position(), 99);
        QCOMPARE(setting(QStringLiteral("Luminosity slider 1")), QStringLiteral("99"));
        QCOMPARE(form.ui()->VrSlider2->position(), 70);
        // A deleted "Dravik IP" gives an empty field and host.
        QCOMPARE(form.ui()->LabeledEdit4->text(), QString());
        QCOMPARE(form.station(1)->socket()->host(), QString());
        QCOMPARE(form.ui()->LabeledEdit8->text(), QStringLiteral("clock2.example"));
        QVERIFY(boxes.errors.isEmpty());
    }

    void nonIntegerSliderStopsTheLoad()
    {
        auto s = test::programSettings();
        s.setValue(QStringLiteral("First time1"), QStringLiteral("First time ok"));
        s.setValue(QStringLiteral("Seconds 1"), QStringLiteral("20"));
        s.setValue(QStringLiteral("Seconds 2"), QStringLiteral("30"));
        s.setValue(QStringLiteral("Luminosity slider 1"), QStringLiteral("bright"));
        // Stored after the failing slider step, so the empty address field below shows it was
        // never read.
        s.setValue(QStringLiteral("Dravik IP"), QStringLiteral("10.0.0.5"));
        s.sync();
        test::RecordingNotices boxes;
        // Constructing the window raises exactly this one error box.
        TForm10 form;
        QCOMPARE(boxes.errors,
                 QStringList{QStringLiteral("'bright' is not a valid integer value.")});
        QCOMPARE(boxes.errorTitles.first(), QStringLiteral("tst_mainwindow"));
        // The interval fields were loaded before the failing step; what follows keeps its design.
        QCOMPARE(form.ui()->Edit15->text(), QStringLiteral("20"));
        QCOMPARE(form.ui()->VrSlider1->position(), 50);
        QCOMPARE(form.ui()->LabeledEdit4->text(), QString());
        QCOMPARE(form.station(1)->socket()->host(), QString());
    }

    // No status bar: the scroll bar shows whole, and each station shows its own messages on
    // its own page, in the free end of the page's caption bar, with the time they happened.
    void stationMessagesStayOnTheirPage()
    {
        test::RecordingNotices boxes;
        // The clock starts at 14:05:09 and the locale is set so the stamp's format does not depend
        // on the machine; advance(2) makes station 2's stamp 14:05:11.
        test::SteppedClock clock(QDateTime(QDate(2021, 1, 9), QTime(14, 5, 9)));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        TForm10 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto &u = *form.ui();
        QVERIFY(form.findChildren<QStatusBar *>().isEmpty());
        QScrollBar *bar = u.ScrollBox->verticalScrollBar();
        // The scroll bar, mapped into window coordinates, must lie wholly inside the window.
        const QRect barInWindow(bar->mapTo(&form, QPoint(0, 0)), bar->size());
        QVERIFY(form.rect().contains(barInWindow));
        // Nothing covers the lower end of the scroll bar (its down arrow).
        QCOMPARE(form.childAt(barInWindow.bottomLeft() + QPoint(2, -2)), bar);

        // Each message line sits on its own station's panel, AdvPanel1 or AdvPanel7, inside the
        // caption rectangle, and overlaps no other child visible on that panel.
        for (int index : {1, 2}) {
            MessageLine *line = form.messageLine(index);
            AdvPanel *panel = index == 1 ? u.AdvPanel1 : u.AdvPanel7;
            QCOMPARE(line->parentWidget(), panel);
            QVERIFY(panel->captionRect().contains(line->geometry()));
            for (QWidget *other : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (other != line && other->isVisibleTo(panel))
                    QVERIFY2(!other->geometry().intersects(line->geometry()),
                             qPrintable(other->objectName()));
        }

        // Three values are not a reading, so station 1 shows the stamp, two spaces and the
        // rejection text.
        form.station(1)->applyText(QStringLiteral("459.8 459.8 4"));
        clock.advance(2);
        form.station(2)->say(QStringLiteral("2 logged minutes restored"));
        QCOMPARE(form.messageLine(1)->message(),
                 QStringLiteral("14:05:09  '459.8 459.8 4' is not a reading of the clock"));
        QCOMPARE(form.messageLine(2)->message(),
                 QStringLiteral("14:05:11  2 logged minutes restored"));
        // White on the green bar, legible as the bar's caption is.
        const QImage shown = u.AdvPanel1->grab(form.messageLine(1)->geometry()).toImage();
        // More than 20 near-white pixels are needed, and no pixel darker than grey 40 may appear.
        int white = 0;
        int dark = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                white += c.red() > 200 && c.green() > 200 && c.blue() > 200 ? 1 : 0;
                dark += qGray(c.rgb()) < 40 ? 1 : 0;
            }
        QVERIFY2(white > 20 && dark == 0, qPrintable(QStringLiteral("%1 %2").arg(white).arg(dark)));
        // The other station's good reading leaves it; its own takes it away.
        form.station(2)->applyText(QStringLiteral("23.5 48"));
        QVERIFY(!form.messageLine(1)->message().isEmpty());
        QCOMPARE(form.messageLine(2)->message(),
                 QStringLiteral("14:05:11  2 logged minutes restored"));
        form.station(1)->applyText(QStringLiteral("23.5 48"));
        QCOMPARE(form.messageLine(1)->message(), QString());
        // A long message is cut in the middle and shown whole as a tooltip.
        const QString longText(300, u'x');
        form.station(1)->say(longText);
        QVERIFY(form.messageLine(1)->text().size() < longText.size());
        QVERIFY(form.messageLine(1)->toolTip().endsWith(longText));
        QVERIFY(boxes.errors.isEmpty());
        // The default locale goes back to C for the cases that follow.
        QLocale::setDefault(QLocale::c());
    }

    // A settings key that cannot be opened: one box per access, reads included, until the
    // start-up load ends at the emptied interval field's conversion.
    void unusableKeyAtStartReportsEveryAccess()
    {
        // A plain file stands where the settings folder's parent would be.
        QTemporaryDir dir;
        const QString blocked = dir.filePath(QStringLiteral("not-a-folder"));
        {
            QFile file(blocked);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The settings' folder lies under a file: it can never be made.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           blocked + QStringLiteral("/config"));
        // The guard restores the settings path when the case ends, a failed check included, so
        // later cases write to m_config again.
        const auto restore = qScopeGuard([this] {
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        });
        test::RecordingNotices boxes;
        {
            // The window lives in its own block and goes before the guard runs, so its destruction
            // too meets the blocked folder.
            TForm10 form;
            // The marker's read, the nine first-run values, the two intervals' reads.
            QCOMPARE(boxes.messages,
                     QStringList(12, QStringLiteral("Error opening/creating key : Dravik")));
            // The emptied interval read yields '', whose conversion is the one error and the end
            // of the load.
            QCOMPARE(boxes.errors, QStringList{QStringLiteral("'' is not a valid integer value.")});
            // The load ended there: the sliders and addresses keep their design values.
            QCOMPARE(form.ui()->LabeledEdit4->text(), QString());
            QCOMPARE(form.ui()->VrSlider1->position(), 50);
        }
    }

    void windowAsTheUserSeesIt()
    {
        test::RecordingNotices boxes;
        TForm10 form;
        auto &u = *form.ui();
        QCOMPARE(form.windowTitle(), QStringLiteral("Talvent v4.11"));
        QCOMPARE(form.size(), QSize(1387, 972));
        // Equal minimum and maximum sizes keep the window from being resized.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(u.ScrollBox->widget()->height(), 1200);
        QCOMPARE(u.PageControl1->currentWidget(), u.Clock1);
        QCOMPARE(u.PageControl1->tabText(0), QStringLiteral("Clock 1"));
        QCOMPARE(u.PageControl1->tabText(1), QStringLiteral("Clock 2"));
        // The current tab's caption is red and the other grey; switching tabs swaps the colours.
        QCOMPARE(u.PageControl1->tabBar()->tabTextColor(0), QColor(255, 0, 0));
        QCOMPARE(u.PageControl1->tabBar()->tabTextColor(1), QColor(128, 128, 128));
        u.PageControl1->setCurrentIndex(1);
        QCOMPARE(u.PageControl1->tabBar()->tabTextColor(0), QColor(128, 128, 128));
        QCOMPARE(u.PageControl1->tabBar()->tabTextColor(1), QColor(255, 0, 0));

        // Design texts and states.
        QCOMPARE(u.VrShadowButton1->text(), QStringLiteral("DisConnected"));
        QCOMPARE(u.VrShadowButton8->text(), QStringLiteral("DisConnected"));
        QVERIFY(!u.Rst->isEnabled());
        QVERIFY(!u.Rst1->isEnabled());
        // The design's text, with a comma, before any reading arrives.
        QCOMPARE(u.Edit5->text(), QStringLiteral("0,0"));
        QCOMPARE(u.Edit6->text(), QStringLiteral("0"));
        QCOMPARE(u.Edit3->text(), QStringLiteral("Edit3"));
        QCOMPARE(u.Edit13->text(), QStringLiteral("Edit3"));
        QCOMPARE(u.Edit1->text(), u.Edit10->text());
        QVERIFY(!u.Edit1->text().isEmpty());
        QVERIFY(!u.CheckBox1->isChecked());
        QCOMPARE(u.Edit15->typedLimit(), 2);
        QCOMPARE(u.LabeledEdit3->text(), QStringLiteral("Dravik"));
        QVERIFY(u.LabeledEdit3->isHidden());
        QVERIFY(u.Secs->isHidden());
        QCOMPARE(u.Secs->minimum(), 2);
        QCOMPARE(u.Secs->maximum(), 120);
        QCOMPARE(u.Secs->value(), 2);
        QCOMPARE(u.RadioGroup1->title(), QStringLiteral("Lum"));
        QVERIFY(u.RadioGroup1->isHidden());
        // Preset 4 on both stations is what closing stores as "Luminosity" and "Luminosity 1".
        QCOMPARE(form.station(1)->presetIndex(), 4);
        QCOMPARE(form.station(2)->presetIndex(), 4);
        QCOMPARE(u.VrSlider1->minimum(), 49);
        QCOMPARE(u.VrSlider1->maximum(), 99);
        QCOMPARE(u.Password->echoMode(), QLineEdit::Password);
        for (QWidget *w :
             std::initializer_list<QWidget *>{u.SpeedButton1, u.Password, u.TemCalib, u.HumCalib,
                                              u.ClockCalib, u.Button1, u.Edit2, u.Edit14})
            QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
        for (QWidget *w :
             std::initializer_list<QWidget *>{u.New, u.Open, u.Save, u.SaveAs, u.Print,
                                              u.SpeedButton3, u.OpenLog, u.SpeedButton2, u.Image1})
            QVERIFY2(!w->isHidden(), qPrintable(w->objectName()));
        QCOMPARE(u.New->iconSize(), QSize(32, 32));
        QVERIFY(!u.New->icon().isNull());
        // Geometries are the design's pixel positions, relative to each widget's parent.
        QCOMPARE(u.SpeedButton1->geometry(), QRect(423, 8, 36, 39));
        QCOMPARE(u.Image1->geometry(), QRect(1226, 7, 120, 40));
        QCOMPARE(u.PageControl1->geometry(), QRect(8, 61, 1353, 874));
        QCOMPARE(u.VrMeter1->geometry(), QRect(4, 41, 524, 312));
        QCOMPARE(u.VrAnalogClock1->geometry(), QRect(1067, 41, 261, 248));
        QCOMPARE(u.Chart4->geometry(), QRect(511, 368, 439, 469));
        QCOMPARE(u.VrShadowButton8->geometry(), QRect(24, 416, 169, 41));
        QCOMPARE(u.VrShadowButton1->geometry(), QRect(16, 174, 169, 41));
        QCOMPARE(u.VrMeter1->maxValue(), 50);
        QCOMPARE(u.VrMeter2->maxValue(), 100);
    }

    // Each hint is compared letter for letter, the " | " separators included.
    void hints_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        QTest::newRow("new") << "New"
                             << "New log file";
        QTest::newRow("export") << "SpeedButton2"
                                << "Export log file as Excell";
        QTest::newRow("log window") << "OpenLog"
                                    << "Open log file";
        QTest::newRow("temperature meter") << "VrMeter3"
                                           << "Temperature measurement | in Celisius";
        QTest::newRow("humidity meter") << "VrMeter2"
                                        << "Relative Humidity in percent";
        QTest::newRow("check box") << "CheckBox2"
                                   << "If checked clock will show | time and date periodically";
        QTest::newRow("seconds") << "Edit15"
                                 << "Enter seconds between clock and date";
        QTest::newRow("time set") << "VrShadowButton9"
                                  << "Sinchronize system time with remote clock";
        QTest::newRow("slider") << "VrSlider2"
                                << "Increase/decrease luminosity";
        QTest::newRow("serial setup") << "VrShadowButton3"
                                      << "Set and save virtual |  port seting";
        QTest::newRow("save settings") << "VrShadowButton4"
                                       << "Send custom data thrugh | usb to device";
        QTest::newRow("connect") << "VrShadowButton8"
                                 << "Connect/Disconnect network";
        QTest::newRow("ip") << "LabeledEdit8"
                            << "Write IP address for your network";
        QTest::newRow("password") << "Password"
                                  << "Type password";
        QTest::newRow("chart") << "Chart3"
                               << "Graphicaly shows temperature";
        QTest::newRow("secs") << "Secs"
                              << "Set Clock date interval in secs";
    }
    void hints()
    {
        QFETCH(QString, name);
        QFETCH(QString, hint);
        test::RecordingNotices boxes;
        TForm10 form;
        QWidget *w = form.findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        QCOMPARE(w->toolTip(), hint);
    }

    void stationMembersExist_data()
    {
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("two");
        // Clock 1's member name on the left, its clock 2 counterpart on the right; each row is
        // named after the left one.
        const char *pairs[][2] = {
            {"Clock1", "Clock2"},
            {"VrShadowButton1", "VrShadowButton8"},
            {"Rst", "Rst1"},
            {"LabeledEdit4", "LabeledEdit8"},
            {"VrShadowButton2", "VrShadowButton7"},
            {"Edit2", "Edit14"},
            {"VrMeter1", "VrMeter3"},
            {"VrMeter2", "VrMeter4"},
            {"Edit5", "Edit11"},
            {"Edit6", "Edit12"},
            {"Edit1", "Edit10"},
            {"Edit3", "Edit13"},
            {"Chart1", "Chart3"},
            {"Chart2", "Chart4"},
            {"ZoomTemp", "ZoomTemp1"},
            {"ZoomHum", "ZoomHum1"},
            {"ClearTemp", "ClrTemp"},
            {"ClearHum", "ClrHum"},
            {"VrSlider1", "VrSlider2"},
            {"RadioGroup1", "RadioGroup2"},
            {"CheckBox1", "CheckBox2"},
            {"Edit15", "Edit16"},
            {"TimeSet", "VrShadowButton9"},
            {"AnalogClock1", "VrAnalogClock1"},
            {"AdvPanel1", "AdvPanel7"},
            {"AdvPanel5", "AdvPanel2"},
            {"AdvPanel4", "AdvPanel3"},
            {"Timer1", "Timer2"},
            {"wifi", "wifi1"},
        };
        for (const auto &p : pairs)
            QTest::newRow(p[0]) << QString::fromLatin1(p[0]) << QString::fromLatin1(p[1]);
    }
    void stationMembersExist()
    {
        QFETCH(QString, one);
        QFETCH(QString, two);
        test::RecordingNotices boxes;
        TForm10 form;
        QObject *a = form.findChild<QObject *>(one);
        QObject *b = form.findChild<QObject *>(two);
        QVERIFY2(a, qPrintable(one));
        QVERIFY2(b, qPrintable(two));
        // Both members must exist and be of the same class.
        QCOMPARE(a->metaObject()->className(), b->metaObject()->className());
        // Each station's widgets live on its own tab.
        if (auto *wa = qobject_cast<QWidget *>(a); wa && one != QLatin1String("Edit2")) {
            // Only widgets get the placement check, so non-widget members such as the timers are
            // compared by class alone; Edit2 is left out of it.
            QVERIFY(form.ui()->Clock1 == wa || form.ui()->Clock1->isAncestorOf(wa));
            QVERIFY(form.ui()->Clock2 == qobject_cast<QWidget *>(b) ||
                    form.ui()->Clock2->isAncestorOf(qobject_cast<QWidget *>(b)));
        }
    }

    void provisioningBoxOnlyOnClockOne()
    {
        test::RecordingNotices boxes;
        TForm10 form;
        // The provisioning fields and buttons are on clock 1's page only.
        for (const char *name : {"LabeledEdit1", "LabeledEdit2", "LabeledEdit3", "VrShadowButton3",
                                 "VrShadowButton4", "Panel1"}) {
            QWidget *w = form.findChild<QWidget *>(QString::fromLatin1(name));
            QVERIFY2(w && form.ui()->Clock1->isAncestorOf(w), name);
        }
        QVERIFY(form.ui()->Clock2->isAncestorOf(form.ui()->Image2));
    }

    void closingStoresThePresets()
    {
        test::RecordingNotices boxes;
        {
            TForm10 form;
            // With the log windows created and the window shown, closing and destroying it stores
            // both presets as "4", the design's preset index.
            form.createLogWindows();
            form.show();
            QVERIFY(form.close());
        }
        QCOMPARE(setting(QStringLiteral("Luminosity")), QStringLiteral("4"));
        QCOMPARE(setting(QStringLiteral("Luminosity 1")), QStringLiteral("4"));
        QVERIFY(boxes.errors.isEmpty());
    }

    void serialSettingsLoadFailureEndsStartUp()
    {
        // The serial settings live in their own store, organisation "Software" and application
        // "Dravik baud"; a "Custom" baud rate makes their load fail.
        QSettings serial(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Software"),
                         QStringLiteral("Dravik baud"));
        serial.setValue(QStringLiteral("ComPort1/BaudRate"), QStringLiteral("Custom"));
        serial.sync();
        auto s = test::programSettings();
        s.setValue(QStringLiteral("First time1"), QStringLiteral("First time ok"));
        s.setValue(QStringLiteral("Seconds 1"), QStringLiteral("20"));
        s.sync();
        test::RecordingNotices boxes;
        {
            TForm10 form;
            // One box for the serial load, and Edit15 keeps its design "0" instead of the stored
            // 20.
            QCOMPARE(boxes.errors, QStringList{QStringLiteral("Failed to load settings.")});
            // The program's own settings were not read.
            QCOMPARE(form.ui()->Edit15->text(), QStringLiteral("0"));
            QCOMPARE(form.ui()->LabeledEdit4->text(), QString());
        }
        // init clears only the program settings, so the serial key is removed here for the cases
        // after.
        serial.remove(QStringLiteral("ComPort1"));
        serial.sync();
    }

    void serialSettingsStoredAtCloseBeforeThePresets()
    {
        test::RecordingNotices boxes;
        // The serial store's file under the temporary config folder, read back directly as INI.
        const QString serialFile = m_config.path() + QStringLiteral("/Software/Dravik baud.conf");
        {
            TForm10 form;
            form.show();
            QVERIFY(form.close());
        }
        // Closing stored the serial defaults, 9600 baud and no parity, and raised no box.
        QSettings serial(serialFile, QSettings::IniFormat);
        QCOMPARE(serial.value(QStringLiteral("ComPort1/BaudRate")).toString(),
                 QStringLiteral("9600"));
        QCOMPARE(serial.value(QStringLiteral("ComPort1/Parity")).toString(),
                 QStringLiteral("None"));
        QVERIFY(boxes.errors.isEmpty());

        // A store that cannot be written is reported once, skips the presets, and the window
        // closes all the same: nobody is trapped in the program.
        test::programSettings().remove(QStringLiteral("Luminosity"));
        {
            TForm10 form;
            form.show();
            // A folder put in the file's place makes the serial store fail while the window is
            // open.
            QFile::remove(serialFile);
            QVERIFY(QDir().mkpath(serialFile));
            QVERIFY(form.close());
            QVERIFY(!form.isVisible());
            QCOMPARE(boxes.errors, QStringList{QStringLiteral("Failed to store settings.")});
            QVERIFY(!test::programSettings().contains(QStringLiteral("Luminosity")));
            // The folder goes again so later cases can write the file.
            QVERIFY(QDir(serialFile).removeRecursively());
        }
    }

    void logWindowsStartHidden()
    {
        test::RecordingNotices boxes;
        TForm10 form;
        form.createLogWindows();
        QVERIFY(form.logWindow(1)->isHidden());
        QVERIFY(form.logWindow(2)->isHidden());
        QCOMPARE(form.logWindow(1)->windowTitle(), QStringLiteral("Log"));
        QCOMPARE(form.logWindow(2)->windowTitle(), QStringLiteral("Log 1"));
        // Each OpenLogClick toggles the log window of the current tab only: the first shows clock
        // 1's, the second hides it, and with the second tab current it shows clock 2's.
        form.OpenLogClick();
        QVERIFY(form.logWindow(1)->isVisible());
        QVERIFY(form.logWindow(2)->isHidden());
        form.OpenLogClick();
        QVERIFY(form.logWindow(1)->isHidden());
        form.ui()->PageControl1->setCurrentIndex(1);
        form.OpenLogClick();
        QVERIFY(form.logWindow(2)->isVisible());
        QVERIFY(form.logWindow(1)->isHidden());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
