/*
 * Unit tests for the program's own widgets, one group per widget. The groups cover meter clamping
 * and repainting, field colours, the slider's position rule and dragging, DigitEdit's key
 * filtering, the ZoomBar drag hint, BalloonHint's splitting, targeting and timing, the analog
 * clock's time source, and paint checks. Each case builds its widgets on the stack and drives them
 * with synthetic events. BalloonHint is installed once for the whole run and then shared through
 * instance(), so a case that changes its delays or leaves a balloon up must undo that before it
 * ends. The clock case swaps the global TimeSource in and back out.
 */
#include "core/timesource.h"
#include "widgets/advpanel.h"
#include "widgets/balloonhint.h"
#include "widgets/digitedit.h"
#include "widgets/fieldlook.h"
#include "widgets/vranalogclock.h"
#include "widgets/vrmeter.h"
#include "widgets/vrshadowbutton.h"
#include "widgets/vrslider.h"
#include "widgets/zoombar.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

namespace
{

// A time source that returns whatever `at` holds, so the test moves time by assigning to it; it
// must be uninstalled before it goes out of scope.
class FixedTime : public talvent::TimeSource
{
public:
    QDateTime at;
    QDateTime now() const override { return at; }
};

// Counts Paint events reaching the watched widget; returning false lets every paint still happen,
// so counting does not change what is drawn.
class PaintCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Collects the first argument of each recorded emission, in order, so that a whole sequence of
// signals can be checked with one QCOMPARE.
QList<int> intArgs(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &args : spy)
        values << args.at(0).toInt();
    return values;
}

// Builds the same style option a scroll bar paints with, copying the bar's range, position and
// steps, so the style reports where the handle currently is; a press at its centre grabs the thumb
// rather than paging.
QPoint zoomThumbCentre(const ZoomBar &bar)
{
    QStyleOptionSlider opt;
    opt.initFrom(&bar);
    opt.orientation = bar.orientation();
    opt.minimum = bar.minimum();
    opt.maximum = bar.maximum();
    opt.sliderPosition = bar.sliderPosition();
    opt.sliderValue = bar.value();
    opt.singleStep = bar.singleStep();
    opt.pageStep = bar.pageStep();
    opt.subControls = QStyle::SC_All;
    return bar.style()
        ->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, &bar)
        .center();
}

} // namespace

class TestWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Installed once for the run; later cases reach the same object through instance(), and a
    // second install returns it again, as balloonShowsAfterRestAndHides checks.
    void initTestCase() { BalloonHint::install(qApp); }

    // --- VrMeter ---------------------------------------------------------------------------

    void meterClampsIntoRange_data()
    {
        QTest::addColumn<int>("minValue");
        QTest::addColumn<int>("maxValue");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("shown");
        QTest::newRow("inside") << 0 << 50 << 23 << 23;
        QTest::newRow("above shows top") << 0 << 50 << 55 << 50;
        QTest::newRow("below shows bottom") << 0 << 50 << -3 << 0;
        QTest::newRow("top itself") << 0 << 100 << 100 << 100;
        // With min 100 and max 0 the value 130 lies beyond both ends and is shown as 100, the
        // larger bound, so clamping does not depend on the order the bounds were given in.
        QTest::newRow("reversed range") << 100 << 0 << 130 << 100;
    }
    // A digital field is grey while its reading is old, red while its alarm is crossed, else in
    // its own colour, whatever order the two states come and go in.
    void fieldLookFollowsItsStates_data()
    {
        QTest::addColumn<QString>("steps"); // s/S: stale off/on, a/A: alarm off/on
        QTest::addColumn<QString>("colour");
        // Each step sets or clears one state. The colour depends only on which states are set at
        // the end, with stale taking precedence over alarm. For example, "ASs" leaves only the
        // alarm set, so the field is red.
        QTest::newRow("nothing") << ""
                                 << "#00ff00";
        QTest::newRow("stale") << "S"
                               << "#808080";
        QTest::newRow("alarm") << "A"
                               << "#ff0000";
        QTest::newRow("alarm, then stale") << "AS"
                                           << "#808080";
        QTest::newRow("alarm, stale, fresh again") << "ASs"
                                                   << "#ff0000";
        QTest::newRow("alarm, stale, alarm gone, fresh") << "ASas"
                                                         << "#00ff00";
        QTest::newRow("stale, alarm gone first") << "ASsa"
                                                 << "#00ff00";
        // States are on/off flags, not counts: two sets are undone by a single clear.
        QTest::newRow("set twice, cleared once") << "AAa"
                                                 << "#00ff00";
    }
    void fieldLookFollowsItsStates()
    {
        QFETCH(QString, steps);
        QFETCH(QString, colour);
        QLineEdit field;
        QPalette own = field.palette();
        // The field's own colour, green, is given before any state is applied, so "nothing" and
        // every row that ends with both states cleared must come back to it.
        own.setColor(QPalette::Text, QColor(0, 255, 0));
        field.setPalette(own);
        // The letter picks the state (s stale, otherwise alarm) and its case picks set (upper) or
        // clear (lower).
        for (QChar step : steps)
            talvent::setFieldState(&field,
                                   step.toLower() == u's' ? talvent::FieldState::Stale
                                                          : talvent::FieldState::Alarm,
                                   step.isUpper());
        // Both the Active and Inactive colour groups are checked, so the look holds whether or not
        // the window has focus.
        QCOMPARE(field.palette().color(QPalette::Active, QPalette::Text).name(), colour);
        QCOMPARE(field.palette().color(QPalette::Inactive, QPalette::Text).name(), colour);
    }

    void meterClampsIntoRange()
    {
        QFETCH(int, minValue);
        QFETCH(int, maxValue);
        QFETCH(int, value);
        QFETCH(int, shown);
        VrMeter meter;
        meter.setRange(minValue, maxValue);
        meter.setPosition(value);
        QCOMPARE(meter.position(), shown);
    }

    void meterNarrowedRangePullsPositionIn()
    {
        VrMeter meter;
        meter.setRange(0, 100);
        meter.setPosition(80);
        // Narrowing the range clamps the stored position again: 80 becomes 50 with no new
        // setPosition call.
        meter.setRange(0, 50);
        QCOMPARE(meter.position(), 50);
    }

    void meterRepaintsOnlyOnChange()
    {
        VrMeter meter;
        meter.resize(200, 120);
        meter.setRange(0, 50);
        meter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&meter));
        // The filter goes in after the window is exposed, so the first show's paints are not
        // counted.
        PaintCounter paints;
        meter.installEventFilter(&paints);
        meter.setPosition(20);
        // QTRY because the repaint is only scheduled by setPosition and arrives through the event
        // loop.
        QTRY_COMPARE(paints.count, 1);
        // Repeating 20 must not repaint; 70 is clamped to 50, which changes what is shown, so that
        // is the second paint.
        meter.setPosition(20);
        meter.setPosition(70);
        QTRY_COMPARE(paints.count, 2);
        meter.setPosition(50); // 70 was shown as 50 already
        meter.setPosition(99);
        // Gives any queued repaint a chance to run, so a count still at 2 proves that 50 and 99
        // (shown as 50) scheduled none.
        QCoreApplication::processEvents();
        QCOMPARE(paints.count, 2);
    }

    void meterDesignLooks_data()
    {
        QTest::addColumn<bool>("temperature");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("maxValue");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("firstBand");
        QTest::newRow("temperature") << true << QStringLiteral("Temperature °C") << 50 << 100 << 40;
        QTest::newRow("humidity") << false << QStringLiteral("Realtive Humidity %") << 100 << 61
                                  << 35;
    }
    void meterDesignLooks()
    {
        QFETCH(bool, temperature);
        QFETCH(QString, caption);
        QFETCH(int, maxValue);
        QFETCH(int, ticks);
        QFETCH(int, firstBand);
        VrMeter meter;
        // The position is set before configuring, so the check below shows that configuring keeps
        // it, clamped into the new range: 99 stays 99 on humidity (max 100) and becomes 50 on
        // temperature (max 50).
        meter.setPosition(99);
        temperature ? VrMeter::configureTemperature(&meter) : VrMeter::configureHumidity(&meter);
        QCOMPARE(meter.caption(), caption);
        QCOMPARE(meter.minValue(), 0);
        QCOMPARE(meter.maxValue(), maxValue);
        QCOMPARE(meter.position(), qMin(99, maxValue));
        QCOMPARE(meter.tickCount(), ticks);
        // value(0) yields 0 rather than failing when the list is empty, so a missing band shows up
        // as a plain mismatch.
        QCOMPARE(meter.bandPercents().value(0), firstBand);
        QCOMPARE(meter.font().pixelSize(), 21);
    }

    // --- VrSlider --------------------------------------------------------------------------

    void sliderPositionRule_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QList<int>>("signalled");
        QTest::newRow("below minimum raised to 49") << 50 << 0 << 49 << QList<int>{49};
        QTest::newRow("same value is silent") << 50 << 50 << 50 << QList<int>{};
        QTest::newRow("above maximum lowered to 99") << 50 << 150 << 99 << QList<int>{99};
        QTest::newRow("clamped onto current is silent") << 99 << 150 << 99 << QList<int>{};
        QTest::newRow("inside") << 49 << 75 << 75 << QList<int>{75};
    }
    void sliderPositionRule()
    {
        QFETCH(int, start);
        QFETCH(int, value);
        QFETCH(int, shown);
        QFETCH(QList<int>, signalled);
        VrSlider slider;
        // The slider's range is fixed at 49..99; setPosition clamps into it and signals only when
        // the shown position actually changes, so a value clamped onto the current position is
        // silent.
        QCOMPARE(slider.minimum(), 49);
        QCOMPARE(slider.maximum(), 99);
        slider.setPosition(start);
        // The spy is created after the start position is set, so only the second setPosition is
        // counted.
        QSignalSpy spy(&slider, &VrSlider::positionChanged);
        slider.setPosition(value);
        QCOMPARE(slider.position(), shown);
        QCOMPARE(intArgs(spy), signalled);
    }

    void sliderDragSignalsEveryPositionTaken()
    {
        // A line edit holds the focus throughout, so the end of the case can show that dragging
        // the slider never takes it.
        QWidget window;
        window.resize(200, 480);
        auto *edit = new QLineEdit(&window);
        edit->setGeometry(150, 10, 40, 20);
        auto *slider = new VrSlider(&window);
        slider->setGeometry(10, 10, 130, 425);
        slider->setPosition(60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());

        QSignalSpy spy(slider, &VrSlider::positionChanged);
        QPoint at = slider->thumbRect().center();
        QTest::mousePress(slider, Qt::LeftButton, {}, at);
        // Pressing on the thumb must not move it, or the drag would start with a jump.
        QCOMPARE(spy.count(), 0); // grabbing the thumb does not move it
        QList<int> taken;
        // up, a little further within the same step, down, a long way up
        for (int dy : {-24, -2, 9, -80, 17}) {
            at.ry() += dy;
            QTest::mouseMove(slider, at);
            // Records each new position reached, compared with the last one recorded, or with 60
            // before any. The signal list must equal these exactly: one emission per change, none
            // for moves that stay within one step.
            if (taken.isEmpty() ? slider->position() != 60 : slider->position() != taken.last())
                taken << slider->position();
        }
        QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
        // Five moves of -24, -2, 9, -80 and 17 pixels; the -2 move may stay within the same step,
        // so only four distinct positions are required.
        QVERIFY(taken.size() >= 4);
        QCOMPARE(intArgs(spy), taken);
        // The moves add up to 80 pixels upwards, and moving up raises the position.
        QVERIFY(slider->position() > 60);

        // after the release a move carries the thumb no more
        const int after = slider->position();
        QTest::mouseMove(slider, at + QPoint(0, 60));
        QCOMPARE(slider->position(), after);
        QCOMPARE(slider->focusPolicy(), Qt::NoFocus);
        QVERIFY(edit->hasFocus());
    }

    // Starting at 98, two large upward moves both pass the top; the position stops at 99 and only
    // one signal is sent, because the second move changes nothing.
    void sliderDragStopsAtEnds()
    {
        VrSlider slider;
        slider.resize(130, 425);
        slider.setPosition(98);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        QSignalSpy spy(&slider, &VrSlider::positionChanged);
        const QPoint at = slider.thumbRect().center();
        QTest::mousePress(&slider, Qt::LeftButton, {}, at);
        QTest::mouseMove(&slider, at - QPoint(0, 300));
        QTest::mouseMove(&slider, at - QPoint(0, 600));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, at - QPoint(0, 600));
        QCOMPARE(slider.position(), 99);
        QCOMPARE(intArgs(spy), QList<int>{99});
    }

    void sliderLeavesWheelToThePage()
    {
        VrSlider slider;
        slider.resize(130, 425);
        slider.setPosition(60);
        QSignalSpy spy(&slider, &VrSlider::positionChanged);
        const QPointF at = slider.thumbRect().center();
        QWheelEvent wheel(at, slider.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&slider, &wheel);
        // Leaving the wheel event unaccepted lets it propagate to the parent, so wheeling over the
        // slider scrolls the page instead of moving the thumb.
        QVERIFY(!wheel.isAccepted());
        QCOMPARE(slider.position(), 60);
        QCOMPARE(spy.count(), 0);
    }

    // --- DigitEdit -------------------------------------------------------------------------

    void digitEditTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("text");
        QTest::newRow("letters between digits") << "1a2" << 32767 << "12";
        QTest::newRow("letters only") << "abc" << 32767 << "";
        // Only ASCII digits are kept: the sign, the decimal point and the blank are all swallowed.
        QTest::newRow("sign, point and blank") << "-1.5 " << 32767 << "15";
        QTest::newRow("length limit") << "1234" << 2 << "12";
        // The length limit applies only to accepted characters: the letters are dropped before the
        // limit is reached, so "x9y8z7" with a limit of 2 gives "98".
        QTest::newRow("swallowed keys do not count") << "x9y8z7" << 2 << "98";
    }
    void digitEditTyping()
    {
        QFETCH(QString, typed);
        QFETCH(int, maxLength);
        QFETCH(QString, text);
        DigitEdit edit;
        edit.setMaxLength(maxLength);
        QTest::keyClicks(&edit, typed);
        QCOMPARE(edit.text(), text);
    }

    void digitEditKeys_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("keyText");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        const int none = Qt::NoModifier;
        QTest::newRow("digit") << "1" << int(Qt::Key_5) << "5" << none << "15";
        QTest::newRow("keypad digit")
            << "1" << int(Qt::Key_7) << "7" << int(Qt::KeypadModifier) << "17";
        QTest::newRow("shifted letter")
            << "1" << int(Qt::Key_A) << "A" << int(Qt::ShiftModifier) << "1";
        QTest::newRow("AltGr character")
            << "1" << int(Qt::Key_At) << "@" << int(Qt::ControlModifier | Qt::AltModifier) << "1";
        QTest::newRow("non-ASCII digit")
            << "1" << int(Qt::Key_unknown) << QString(QChar(0x0663)) << none << "1";
        QTest::newRow("backspace edits") << "12" << int(Qt::Key_Backspace) << "\b" << none << "1";
        QTest::newRow("ctrl shortcut passes")
            << "12" << int(Qt::Key_Backspace) << "" << int(Qt::ControlModifier) << "";
    }
    void digitEditKeys()
    {
        QFETCH(QString, start);
        QFETCH(int, key);
        QFETCH(QString, keyText);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        DigitEdit edit;
        edit.setText(start);
        // A raw key event carries its own text. The filter looks at that text and the modifiers: a
        // letter with Shift, a character made with Ctrl+Alt, and a non-ASCII digit are all
        // dropped, while backspace edits as usual.
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), keyText);
        QApplication::sendEvent(&edit, &press);
        QCOMPARE(edit.text(), text);
    }

    // Only typing is filtered: text set by code, inserted with insert() or pasted from the
    // clipboard keeps its letters. Each of the two changes emits textChanged.
    void digitEditPasteUnfiltered()
    {
        DigitEdit edit;
        edit.setMaxLength(2);
        QSignalSpy changed(&edit, &QLineEdit::textChanged);
        edit.setText(QStringLiteral("a"));
        edit.insert(QStringLiteral("b"));
        QCOMPARE(edit.text(), QStringLiteral("ab"));
        QCOMPARE(changed.count(), 2);

        edit.clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("x7"));
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit.text(), QStringLiteral("x7"));
    }

    void digitEditInputMethod_data()
    {
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QString>("text");
        QTest::newRow("digits pass") << "42"
                                     << "42";
        // A committed string is taken whole or not at all: a single non-digit drops the entire
        // commit, not just the letter.
        QTest::newRow("mixed dropped") << "4a"
                                       << "";
    }
    void digitEditInputMethod()
    {
        QFETCH(QString, commit);
        QFETCH(QString, text);
        DigitEdit edit;
        QInputMethodEvent event;
        event.setCommitString(commit);
        QApplication::sendEvent(&edit, &event);
        QCOMPARE(edit.text(), text);
    }

    // --- ZoomBar ---------------------------------------------------------------------------

    void zoomBarDragShowsHint()
    {
        QWidget window;
        window.resize(300, 60);
        auto *bar = new ZoomBar(&window);
        bar->setGeometry(14, 20, 160, 17);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The bar's defaults: horizontal, from 60 to 1440, single and page step of 1, and no hint
        // until a drag begins.
        QCOMPARE(bar->orientation(), Qt::Horizontal);
        QCOMPARE(bar->minimum(), 60);
        QCOMPARE(bar->maximum(), 1440);
        QCOMPARE(bar->value(), 60);
        QCOMPARE(bar->singleStep(), 1);
        QCOMPARE(bar->pageStep(), 1);
        QVERIFY(!bar->dragHint());

        QSignalSpy changed(bar, &QAbstractSlider::valueChanged);
        QPoint at = zoomThumbCentre(*bar);
        QTest::mousePress(bar, Qt::LeftButton, {}, at);
        auto *hint = qobject_cast<QLabel *>(bar->dragHint());
        QVERIFY(hint);
        QVERIFY(hint->isVisible());
        // The hint label shows the value behind one leading space, here " 60" right after grabbing
        // the thumb.
        QCOMPARE(hint->text(), QStringLiteral(" 60"));

        // Each 25-pixel move must raise the value and reuse the same label, updated in place,
        // instead of creating a new one.
        for (int step = 0; step < 3; ++step) {
            at.rx() += 25;
            QTest::mouseMove(bar, at);
            QVERIFY(bar->value() > 60);
            QCOMPARE(bar->dragHint(), hint);
            QCOMPARE(hint->text(), u' ' + QString::number(bar->value()));
            // beside the pointer
            const QPoint pointer = bar->mapToGlobal(at);
            // The hint's position is compared with the pointer in global coordinates and must stay
            // within 60 pixels of it, so the hint follows the pointer during the drag.
            QVERIFY2((hint->geometry().topLeft() - pointer).manhattanLength() < 60,
                     qPrintable(QStringLiteral("hint at %1,%2, pointer at %3,%4")
                                    .arg(hint->x())
                                    .arg(hint->y())
                                    .arg(pointer.x())
                                    .arg(pointer.y())));
        }
        // Three moves, three valueChanged emissions, the last one carrying the final value.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.last().at(0).toInt(), bar->value());

        QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
        // Releasing the button removes the hint, so dragHint() is null again.
        QVERIFY(!bar->dragHint());
    }

    void zoomBarArrowShowsNoHint()
    {
        ZoomBar bar;
        bar.resize(160, 17);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy changed(&bar, &QAbstractSlider::valueChanged);
        // the right end is the add-line arrow
        QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(bar.width() - 3, bar.height() / 2));
        QVERIFY(!bar.dragHint());
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(bar.width() - 3, bar.height() / 2));
        QCOMPARE(bar.value(), 61);
        QCOMPARE(intArgs(changed).value(0), 61);
    }

    // --- BalloonHint -----------------------------------------------------------------------

    void splitHint_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("title and text, blanks kept") << "Temperature measurement | in Celisius"
                                                     << "Temperature measurement "
                                                     << " in Celisius";
        QTest::newRow("no bar: title only") << "Analog clock"
                                            << "Analog clock"
                                            << "";
        QTest::newRow("first bar splits") << "a|b|c"
                                          << "a"
                                          << "b|c";
        QTest::newRow("leading bar") << "|text"
                                     << ""
                                     << "text";
        QTest::newRow("trailing bar") << "title|"
                                      << "title"
                                      << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void splitHint()
    {
        QFETCH(QString, hint);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The hint is split at the first bar only and blanks on both sides are kept. With no bar
        // the whole string is the title and the text is empty.
        const auto [gotTitle, gotText] = BalloonHint::splitHint(hint);
        QCOMPARE(gotTitle, title);
        QCOMPARE(gotText, text);
    }

    void balloonTarget_data()
    {
        QTest::addColumn<QString>("under");
        QTest::addColumn<QString>("target");
        QTest::newRow("own hint") << "button"
                                  << "button";
        QTest::newRow("plain tooltip keeps Qt's") << "password"
                                                  << "";
        QTest::newRow("child shows its parent's") << "inner"
                                                  << "chart";
        QTest::newRow("no hint anywhere") << "bare"
                                          << "";
    }
    void balloonTarget()
    {
        QFETCH(QString, under);
        QFETCH(QString, target);
        QWidget window;
        auto *button = new QPushButton(&window);
        button->setObjectName(QStringLiteral("button"));
        button->setToolTip(QStringLiteral("Reset module"));
        auto *password = new QLineEdit(&window);
        password->setObjectName(QStringLiteral("password"));
        password->setToolTip(QStringLiteral("Type password"));
        password->setProperty("plainTooltip", true);
        auto *chart = new QFrame(&window);
        chart->setObjectName(QStringLiteral("chart"));
        chart->setToolTip(QStringLiteral("Graphicaly shows temperature"));
        auto *inner = new QPushButton(chart);
        inner->setObjectName(QStringLiteral("inner"));
        auto *bare = new QLabel(&window);
        bare->setObjectName(QStringLiteral("bare"));

        // hintTarget picks the widget whose hint a balloon shows. A widget with its own tooltip is
        // its own target. One marked plainTooltip gives null, leaving it to Qt's tooltip. A child
        // without a tooltip uses its parent's. If no widget in the chain has one, the result is
        // null.
        QWidget *found = BalloonHint::hintTarget(window.findChild<QWidget *>(under));
        QCOMPARE(found ? found->objectName() : QString(), target);
    }

    void balloonShowsAfterRestAndHides()
    {
        BalloonHint *hints = BalloonHint::instance();
        QVERIFY(hints);
        QCOMPARE(BalloonHint::install(qApp), hints);
        // Default delays: the balloon appears after 300 ms of rest and hides 2000 ms after it
        // appears.
        QCOMPARE(hints->showDelay(), 300);
        QCOMPARE(hints->hideDelay(), 2000);

        QWidget window;
        window.resize(300, 200);
        auto *button = new VrShadowButton(QStringLiteral("Serial setup"), &window);
        button->setGeometry(20, 20, 169, 33);
        button->setToolTip(QStringLiteral("Set and save virtual |  port seting"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Resting first on an empty part of the window leaves nothing pending, so the move onto
        // the button below starts a fresh wait.
        QTest::mouseMove(&window, QPoint(250, 150));
        QVERIFY(!hints->pendingTarget());

        QElapsedTimer clock;
        clock.start();
        QTest::mouseMove(button, QPoint(30, 15));
        QCOMPARE(hints->pendingTarget(), button);
        QVERIFY(!hints->balloon());
        QTRY_VERIFY_WITH_TIMEOUT(hints->balloon(), 3000);
        const qint64 shownAfter = clock.elapsed();
        // The balloon must not appear before the 300 ms show delay has passed since the pointer
        // came to rest.
        QVERIFY2(shownAfter >= 300, qPrintable(QString::number(shownAfter)));
        QVERIFY(hints->balloon()->isVisible());
        QCOMPARE(hints->shownTarget(), button);
        QCOMPARE(hints->shownTitle(), QStringLiteral("Set and save virtual "));
        // The text after the first bar keeps its blanks, so two leading spaces remain.
        QCOMPARE(hints->shownText(), QStringLiteral("  port seting"));

        // Qt's own tip stays away from a balloon widget
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, QPoint(30, 15), button->mapToGlobal(QPoint(30, 15)));
        QApplication::sendEvent(button, &help);
        QVERIFY(!QToolTip::isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(!hints->balloon(), 4000);
        const qint64 hiddenAfter = clock.elapsed();
        // The balloon hides at the earliest 300 + 2000 = 2300 ms after the pointer came to rest.
        QVERIFY2(hiddenAfter >= 2300, qPrintable(QString::number(hiddenAfter)));
        // the pointer still rests there: no second balloon until it goes elsewhere
        QVERIFY(!hints->pendingTarget());
        QTest::mouseMove(button, QPoint(40, 15));
        QVERIFY(!hints->pendingTarget());
        QTest::mouseMove(&window, QPoint(250, 150));
        QTest::mouseMove(button, QPoint(30, 15));
        QCOMPARE(hints->pendingTarget(), button);
        // Cancels the pending balloon so the next case starts with none.
        hints->hideBalloon();
    }

    void balloonEndsOnClickAndOnLeaving()
    {
        BalloonHint *hints = BalloonHint::instance();
        // A short show delay and a long hide delay, so any balloon that disappears here was ended
        // by the click or by leaving, not by timing out.
        hints->setDelays(10, 60000);
        // The guard restores the default delays even when a check fails and returns early, because
        // the hint object is shared by the later cases.
        auto restore = qScopeGuard([hints] { hints->setDelays(300, 2000); });

        QWidget window;
        window.resize(300, 200);
        auto *button = new QPushButton(QStringLiteral("Time set"), &window);
        button->setGeometry(20, 20, 100, 30);
        button->setToolTip(QStringLiteral("Sinchronize system time with remote clock"));
        auto *bare = new QLabel(QStringLiteral("Seconds"), &window);
        bare->setGeometry(20, 100, 100, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mouseMove(button, QPoint(10, 10));
        QTRY_VERIFY(hints->balloon());
        QCOMPARE(hints->shownTitle(), QStringLiteral("Sinchronize system time with remote clock"));
        // A hint without a bar is all title, so the text is empty.
        QCOMPARE(hints->shownText(), QString());
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
        // A click ends the balloon at once and cancels any pending one.
        QVERIFY(!hints->balloon());
        QVERIFY(!hints->pendingTarget());

        // Passing over the label first counts as leaving the button, so resting on the button
        // again arms a new balloon.
        QTest::mouseMove(bare, QPoint(10, 10));
        QTest::mouseMove(button, QPoint(12, 10));
        QTRY_VERIFY(hints->balloon());
        QTest::mouseMove(bare, QPoint(10, 10));
        // Moving onto a widget without a hint hides the balloon at once instead of waiting for the
        // hide delay.
        QVERIFY(!hints->balloon());
        QVERIFY(!hints->pendingTarget());
    }

    void plainTooltipWidgetGetsQtTip()
    {
        BalloonHint *hints = BalloonHint::instance();
        QWidget window;
        window.resize(300, 100);
        auto *password = new QLineEdit(&window);
        password->setGeometry(20, 20, 121, 21);
        password->setToolTip(QStringLiteral("Type password"));
        password->setProperty("plainTooltip", true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mouseMove(password, QPoint(10, 10));
        // A plainTooltip widget is never made pending, so no balloon starts for it.
        QVERIFY(!hints->pendingTarget());
        const QPoint global = password->mapToGlobal(QPoint(10, 10));
        QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), global);
        QApplication::sendEvent(password, &help);
        // Qt's own tip shows the whole tooltip text unsplit.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Type password"));
        // Hides the tip so the next case sees none.
        QToolTip::hideText();
    }

    // --- VrAnalogClock ---------------------------------------------------------------------

    void analogClockShowsTimeSource()
    {
        FixedTime fixed;
        fixed.at = QDateTime(QDate(2021, 1, 9), QTime(14, 5, 9));
        talvent::setTimeSource(&fixed);
        // Puts the default time source back even if a check fails, because `fixed` is destroyed
        // when this case returns.
        auto restore = qScopeGuard([] { talvent::setTimeSource(nullptr); });

        VrAnalogClock clock;
        clock.resize(246, 248);
        // Grabbing forces a paint, and the time shown comes from the installed source, not from
        // the system clock.
        QVERIFY(!clock.grab().isNull());
        QCOMPARE(clock.shownTime(), QTime(14, 5, 9));
        // it runs by itself
        fixed.at = fixed.at.addSecs(1);
        QTRY_COMPARE_WITH_TIMEOUT(clock.shownTime(), QTime(14, 5, 10), 3000);
    }

    // --- painting --------------------------------------------------------------------------

    void widgetsPaint()
    {
        VrMeter meter;
        VrMeter::configureTemperature(&meter);
        meter.resize(524, 312);
        meter.setPosition(23);
        const QImage face = meter.grab().toImage();
        // The temperature face is black at its corner.
        QCOMPARE(face.pixelColor(20, 20), QColor(Qt::black));

        VrMeter tiny;
        tiny.resize(3, 3);
        // A meter far too small for its design must still paint without failing.
        QVERIFY(!tiny.grab().isNull());

        AdvPanel panel;
        panel.setCaption(QStringLiteral(" Network Settings"));
        panel.setCaptionHeight(28);
        panel.setRoundedCaption(true);
        panel.resize(219, 468);
        const QImage panelImage = panel.grab().toImage();
        // With a caption 28 pixels high, a point at y 20 falls in the caption band, which is
        // green, while a point at y 100 lies in the body and must differ from it.
        QCOMPARE(panelImage.pixelColor(210, 20), QColor(0, 128, 0));
        QVERIFY(panelImage.pixelColor(210, 100) != QColor(0, 128, 0));

        VrSlider slider;
        slider.resize(130, 425);
        const QImage sliderImage = slider.grab().toImage();
        // A 4-pixel-wide column down the middle of the slider is the track; its colour is sampled
        // just below the thumb's height at the top and just above it at the bottom.
        const QRect track(slider.width() / 2 - 2, 0, 4, slider.height());
        const QColor nearTop =
            sliderImage.pixelColor(track.center().x(), 3 + slider.thumbRect().height() / 2);
        const QColor nearBottom = sliderImage.pixelColor(
            track.center().x(), slider.height() - 1 - slider.thumbRect().height());
        // The top of the track must be reddish (red above blue, green below 60) and the bottom
        // cyan-like (green and blue both above 200).
        QVERIFY2(nearTop.red() > nearTop.blue() && nearTop.green() < 60,
                 qPrintable(nearTop.name()));
        QVERIFY2(nearBottom.green() > 200 && nearBottom.blue() > 200,
                 qPrintable(nearBottom.name()));

        VrShadowButton button(QStringLiteral("DisConnected"));
        button.resize(169, 41);
        const QImage enabled = button.grab().toImage();
        button.setEnabled(false);
        const QImage disabled = button.grab().toImage();
        // The disabled button must look different from the enabled one.
        QVERIFY(enabled != disabled);

        VrAnalogClock clock;
        clock.resize(261, 248);
        // The remaining widgets only have to produce a non-null grab at their usual sizes.
        QVERIFY(!clock.grab().isNull());
        ZoomBar bar;
        bar.resize(169, 17);
        QVERIFY(!bar.grab().isNull());
        DigitEdit edit;
        QVERIFY(!edit.grab().isNull());
    }
};

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
