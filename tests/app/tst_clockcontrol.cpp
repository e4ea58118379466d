/*
 * Exercises the clock-control window TForm10 against two loopback peers, each listening on its own
 * local address, whose ports open() sets on the form's two station sockets. init() builds fresh
 * fakes for every test function: a recorder of message boxes, a clock fixed at one moment, and the
 * two peers. cleanup() resets the form before the peers, clock and recorder. Each test seeds
 * settings and opens the form, connects a station through its button when it needs traffic, then
 * drives widgets. It then compares the bytes each peer received, the settings written and the
 * notices shown.
 */
#include "../support/testsupport.h"
#include "app/clock.h"
#include "app/clockstation.h"
#include "ui_clock.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QRadioButton>
#include <QTest>

using namespace talvent;

class TestClockControl : public QObject
{
    Q_OBJECT
private:
    // Holds the configuration for the whole test case; it lives as long as the test object, so
    // every test function shares the same redirected settings location.
    QTemporaryDir m_config;
    // Records message boxes instead of showing them; tests read its messages and errors lists and
    // clear them between steps.
    std::unique_ptr<test::RecordingNotices> m_boxes;
    // Stays at the moment given in init(), so the time in every sent line is the same and can be
    // compared byte for byte.
    std::unique_ptr<test::SteppedClock> m_clock;
    // Fake clock reached by station 1, created per test in init().
    std::unique_ptr<test::LoopbackClock> m_peer1;
    // Fake clock reached by station 2, on a second local address.
    std::unique_ptr<test::LoopbackClock> m_peer2;
    std::unique_ptr<TForm10> m_form;

    void open()
    {
        // Settings are seeded before the form is built, so it starts from known stored values,
        // such as the interval of 10 that intervalField expects.
        test::seedSettings();
        m_form = std::make_unique<TForm10>();
        // Points each station's socket at its peer's port; the peers already exist from init(),
        // and this must happen before any connect button is pressed.
        m_form->station(1)->socket()->setPort(m_peer1->port());
        m_form->station(2)->socket()->setPort(m_peer2->port());
    }

    // Connects a station and forgets the brightness it sends on connecting.
    void connectStation(int index)
    {
        // Index 1 uses VrShadowButton1; any other index uses VrShadowButton8 and peer 2.
        QPushButton *button =
            index == 1 ? m_form->ui()->VrShadowButton1 : m_form->ui()->VrShadowButton8;
        test::LoopbackClock &peer = index == 1 ? *m_peer1 : *m_peer2;
        button->click();
        QTRY_COMPARE(button->text(), QStringLiteral("Connected"));
        // Waits for at least 26 bytes, the burst sent on connecting, and then clears it, so later
        // checks see only the bytes of the action under test.
        QTRY_VERIFY(peer.received.size() >= 26);
        peer.received.clear();
    }

    // What the clock received so far (see LoopbackClock::arrivedFrom).
    QByteArray arrived(int index)
    {
        test::LoopbackClock &peer = index == 1 ? *m_peer1 : *m_peer2;
        // Passes the station's own socket, so the peer reports only what came from that
        // connection.
        return peer.arrivedFrom(m_form->station(index)->socket());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // If the temporary directory could not be created, the whole case stops here rather than
        // writing settings elsewhere.
        QVERIFY(m_config.isValid());
        test::useTemporaryConfig(m_config);
    }
    void init()
    {
        m_boxes = std::make_unique<test::RecordingNotices>();
        // A fixed date and time, so the time fields in the expected bytes can be written as
        // constants.
        m_clock =
            std::make_unique<test::SteppedClock>(QDateTime(QDate(2021, 1, 9), QTime(14, 5, 9)));
        m_peer1 = std::make_unique<test::LoopbackClock>(QStringLiteral("127.0.0.1"));
        m_peer2 = std::make_unique<test::LoopbackClock>(QStringLiteral("127.0.0.2"));
    }
    void cleanup()
    {
        // The form goes first, while the peers, clock and recorder it may still use are alive.
        m_form.reset();
        m_peer1.reset();
        m_peer2.reset();
        m_clock.reset();
        m_boxes.reset();
    }

    void timeSet()
    {
        open();
        // Setting the time while no station is connected raises no notice.
        m_form->ui()->TimeSet->click();
        QVERIFY(m_boxes->messages.isEmpty());
        connectStation(1);
        m_form->ui()->TimeSet->click();
        // Once connected, the set-time line reaches station 1 only; peer 2 stays empty.
        QCOMPARE(arrived(1), QByteArray("714:05:09|714:05:09|"));
        QCOMPARE(m_peer2->received, QByteArray());
    }

    void clockAndDate_data()
    {
        QTest::addColumn<bool>("hourly");
        QTest::addColumn<bool>("ticked"); // the box's state before the event
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("notices");
        QTest::addColumn<bool>("finallyTicked");
        QTest::addColumn<QByteArray>("bytes");
        // Expected lines for starting and stopping, each sent twice; they carry the seeded
        // interval of 10 and the fixed time.
        const QByteArray start = "714:05:09010090121**|714:05:09010090121**|";
        const QByteArray stop = "714:05:09000090120**|714:05:09000090120**|";
        // Connected rows end with the box in the new state and no notice; unconnected rows end
        // unticked, with two notices for a tick and one for an untick.
        QTest::newRow("user ticks, connected") << false << false << true << 0 << true << start;
        QTest::newRow("user unticks, connected") << false << true << true << 0 << false << stop;
        QTest::newRow("user ticks, not connected")
            << false << false << false << 2 << false << QByteArray();
        QTest::newRow("user unticks, not connected")
            << false << true << false << 1 << false << QByteArray();
        // Hourly rows call the handler on the state the box already has, instead of toggling it.
        QTest::newRow("hourly, ticked, connected") << true << true << true << 0 << true << start;
        QTest::newRow("hourly, unticked, connected") << true << false << true << 0 << false << stop;
        QTest::newRow("hourly, ticked, not connected")
            << true << true << false << 2 << false << QByteArray();
        QTest::newRow("hourly, unticked, not connected")
            << true << false << false << 1 << false << QByteArray();
    }
    void clockAndDate()
    {
        QFETCH(bool, hourly);
        QFETCH(bool, ticked);
        QFETCH(bool, connected);
        QFETCH(int, notices);
        QFETCH(bool, finallyTicked);
        QFETCH(QByteArray, bytes);
        open();
        QCheckBox *box = m_form->ui()->CheckBox1;
        if (connected) {
            connectStation(1);
        } else {
            // The peer is there; only the station is not connected to it.
            QVERIFY(m_peer1->listening());
        }
        {
            // The blocker sets the starting state without running the box's handler, so only the
            // event under test can send bytes or show notices.
            const QSignalBlocker blocker(box);
            box->setChecked(ticked);
        }
        // The hourly case calls CheckBox1Click directly; the user case clicks at x 8, half way
        // down, where the indicator is, which toggles the box and runs the handler.
        if (hourly)
            m_form->CheckBox1Click();
        else
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        // QStringList(n, s) holds n copies of s; for connected rows n is zero.
        QCOMPARE(m_boxes->messages, QStringList(notices, QStringLiteral("Not connected")));
        QCOMPARE(box->isChecked(), finallyTicked);
        if (connected)
            QCOMPARE(arrived(1), bytes);
        else
            QCOMPARE(m_peer1->received, QByteArray());
        // Box 1 never sends anything to station 2.
        QCOMPARE(m_peer2->received, QByteArray());
    }

    void intervalField()
    {
        open();
        DigitEdit *field = m_form->ui()->Edit15;
        // Rereads "Seconds 1" on every call, so each check sees what the field wrote last.
        auto stored = [] {
            return test::programSettings().value(QStringLiteral("Seconds 1")).toString();
        };
        // Typing 3 into the emptied field: the conversion message for the emptied field first.
        field->selectAll();
        // Emptying the field reports the conversion error at once and leaves the stored value at
        // 10.
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(m_boxes->errors, QStringList{QStringLiteral("'' is not a valid integer value.")});
        QCOMPARE(stored(), QStringLiteral("10"));
        QTest::keyClicks(field, QStringLiteral("3"));
        // A typed 3 shows as 5 but is not stored; the setting still says 10.
        QCOMPARE(field->text(), QStringLiteral("5"));
        QCOMPARE(stored(), QStringLiteral("10"));
        // Letters cannot be typed; the first digit already turns into "5".
        field->clear();
        m_boxes->clear();
        // The 1 shows as 5, the letter is refused and the 2 is appended, giving "52", which is
        // stored.
        QTest::keyClicks(field, QStringLiteral("1a2"));
        QCOMPARE(field->text(), QStringLiteral("52"));
        QCOMPARE(stored(), QStringLiteral("52"));
        // A third typed digit is refused.
        QTest::keyClicks(field, QStringLiteral("9"));
        QCOMPARE(field->text(), QStringLiteral("52"));
        // Pasted text is stored exactly as it stands.
        field->setText(QStringLiteral("06"));
        QCOMPARE(stored(), QStringLiteral("06"));

        connectStation(1);
        // With the station connected, a 4 set by setText shows as 5.
        field->setText(QStringLiteral("4"));
        QCOMPARE(field->text(), QStringLiteral("5"));
        m_form->ui()->CheckBox1->setChecked(true);
        // The start line now carries the interval 5 where the seeded lines carried 10.
        QCOMPARE(arrived(1), QByteArray("714:05:09005090121**|714:05:09005090121**|"));
        m_boxes->clear();
        field->clear();
        // Clearing the field raises the conversion error again.
        QCOMPARE(m_boxes->errors, QStringList{QStringLiteral("'' is not a valid integer value.")});
        m_form->CheckBox1Click();
        // With the field empty, the interval part is simply missing from both halves of the line.
        QCOMPARE(arrived(1), QByteArray("714:05:09090121**|714:05:09090121**|"));
    }

    // The two-character limit is for typing: a stored interval of three characters is kept,
    // written back unchanged and sent as it stands.
    void storedIntervalOfThreeCharactersIsKept()
    {
        test::seedSettings();
        // The three-character value is stored before the form is built, so the form loads it.
        test::programSettings().setValue(QStringLiteral("Seconds 1"), QStringLiteral("120"));
        m_form = std::make_unique<TForm10>();
        m_form->station(1)->socket()->setPort(m_peer1->port());
        DigitEdit *field = m_form->ui()->Edit15;
        QCOMPARE(field->text(), QStringLiteral("120"));
        // Loading it does not rewrite the setting.
        QCOMPARE(test::programSettings().value(QStringLiteral("Seconds 1")).toString(),
                 QStringLiteral("120"));
        connectStation(1);
        m_form->ui()->CheckBox1->setChecked(true);
        // The start line carries all three characters.
        QCOMPARE(arrived(1), QByteArray("714:05:09120090121**|714:05:09120090121**|"));
        // Typing cannot lengthen it; deleting a character still works, and then typing
        // stops at two characters.
        field->setFocus();
        // Puts the cursor at the end without selecting, so the typed 7 would be appended.
        field->end(false);
        QTest::keyClicks(field, QStringLiteral("7"));
        QCOMPARE(field->text(), QStringLiteral("120"));
        QTest::keyClick(field, Qt::Key_Backspace);
        // Backspace still shortens the text to two characters.
        QCOMPARE(field->text(), QStringLiteral("12"));
        QTest::keyClicks(field, QStringLiteral("7"));
        QCOMPARE(field->text(), QStringLiteral("12"));
        // Pasting over the whole text keeps to the limit too.
        field->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("345"));
        // Pasting "345" over the whole selection keeps only the first two characters.
        QTest::keySequence(field, QKeySequence::Paste);
        QCOMPARE(field->text(), QStringLiteral("34"));
    }

    void hiddenIntervalBarStoresItsPosition()
    {
        open();
        // The bar is hidden, but setting its value still stores the position as "Time date secs".
        m_form->ui()->Secs->setValue(17);
        QCOMPARE(test::programSettings().value(QStringLiteral("Time date secs")).toString(),
                 QStringLiteral("17"));
    }

    void slider_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QByteArray>("bytes");
        // 120 is outside the range; it sends the same line as 99.
        QTest::newRow("49") << 49 << QByteArray("5**********|");
        QTest::newRow("51") << 51 << QByteArray("699********|");
        QTest::newRow("99") << 99 << QByteArray("651********|");
        QTest::newRow("clamped 120") << 120 << QByteArray("651********|");
    }
    void slider()
    {
        QFETCH(int, position);
        QFETCH(QByteArray, bytes);
        open();
        connectStation(1);
        m_form->ui()->VrSlider1->setPosition(position);
        QCOMPARE(arrived(1), bytes);
        // The stored value is the position bounded to 49 through 99, so 120 is stored as 99.
        QCOMPARE(test::programSettings().value(QStringLiteral("Luminosity slider 1")).toString(),
                 QString::number(qBound(49, position, 99)));
        // The same position again changes nothing and sends nothing.
        m_form->ui()->VrSlider1->setPosition(position);
        // Moving to the same position sends nothing.
        QCOMPARE(arrived(1), QByteArray());
    }

    void sliderBackAtFiftyAndWhileDisconnected()
    {
        open();
        // While disconnected, a move is still stored.
        m_form->ui()->VrSlider1->setPosition(60);
        QCOMPARE(test::programSettings().value(QStringLiteral("Luminosity slider 1")).toString(),
                 QStringLiteral("60"));
        // The move back to 50 reaches no peer, since station 1 is not yet connected.
        m_form->ui()->VrSlider1->setPosition(50);
        connectStation(1);
        m_form->ui()->VrSlider1->setPosition(49);
        m_form->ui()->VrSlider1->setPosition(50);
        // After connecting, 49 and then 50 each send one line; the line for 50 differs from every
        // slider row above.
        QCOMPARE(arrived(1), QByteArray("5**********|6100********|"));
    }

    void presets_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QByteArray>("bytes");
        // Five rows; item i expects the digit i + 1, ten stars and a bar.
        for (int i = 0; i < 5; ++i)
            QTest::addRow("item %d", i) << i << QByteArray::number(i + 1) + "**********|";
    }
    void presets()
    {
        QFETCH(int, item);
        QFETCH(QByteArray, bytes);
        open();
        // Presets go to station 2, so only that station is connected.
        connectStation(2);
        // Relies on findChildren returning the buttons in item order.
        auto items = m_form->ui()->RadioGroup2->findChildren<QRadioButton *>();
        items.at(item)->setChecked(true);
        // Checking a button alone is not the event under test; the group's handler is called
        // directly afterwards.
        m_form->RadioGroup2Click();
        QCOMPARE(arrived(2), bytes);
    }

    void calibrationPanel()
    {
        open();
        auto &u = *m_form->ui();
        m_form->show();
        QApplication::setActiveWindow(m_form.get());
        // The window must be active so that key presses go through normal focus handling.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));

        // F2 while a field has the focus does nothing.
        u.LabeledEdit4->setFocus();
        QTRY_VERIFY(u.LabeledEdit4->hasFocus());
        // F2 is sent to whichever widget holds the focus, here the field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QVERIFY(u.SpeedButton1->isHidden());
        // On the window itself, with or without modifiers, it flips the button.
        u.LabeledEdit4->clearFocus();
        // Sent to the form itself, F2 shows SpeedButton1 even with Shift held.
        QTest::keyClick(m_form.get(), Qt::Key_F2, Qt::ShiftModifier);
        QVERIFY(!u.SpeedButton1->isHidden());
        // A double-click on the logo always works.
        u.LabeledEdit4->setFocus();
        // The double-click toggles the button even while the field has the focus.
        QTest::mouseDClick(u.Image1, Qt::LeftButton);
        QVERIFY(u.SpeedButton1->isHidden());
        QTest::mouseDClick(u.Image1, Qt::LeftButton);
        QVERIFY(!u.SpeedButton1->isHidden());

        u.SpeedButton1->click();
        QVERIFY(!u.Password->isHidden());
        QCOMPARE(u.Password->property("plainTooltip").toBool(), true);

        // Wrong password, other letter case, empty field.
        for (const QString &wrong : {QStringLiteral("VUQA"), QString(), QStringLiteral("vuq")}) {
            u.Password->setText(wrong);
            QTest::keyClick(u.Password, Qt::Key_Return);
            QCOMPARE(u.Password->text(), QString());
        }
        QCOMPARE(m_boxes->messages, QStringList(3, QStringLiteral("Invalid password")));
        // Typed characters show as "*".
        u.Password->setFocus();
        QTest::keyClicks(u.Password, QStringLiteral("vuq"));
        // Typed characters are masked while the field keeps its real text.
        QCOMPARE(u.Password->displayText(), QStringLiteral("***"));
        u.Password->clear();
        // Only Enter acts.
        u.Password->setText(QStringLiteral("vuqa"));
        // Tab leaves the field without accepting the right password.
        QTest::keyClick(u.Password, Qt::Key_Tab);
        QVERIFY(u.TemCalib->isHidden());
        u.Password->setFocus();
        QTest::keyClick(u.Password, Qt::Key_Return);
        QCOMPARE(u.Password->text(), QString());
        // The right password shows both offset fields, the clock field and the send button, and
        // leaves the password field visible.
        for (QWidget *w : std::initializer_list<QWidget *>{u.TemCalib, u.HumCalib, u.ClockCalib,
                                                           u.Button1, u.Password})
            QVERIFY2(!w->isHidden(), qPrintable(w->objectName()));

        // A fourth digit empties the field.
        QTest::keyClicks(u.TemCalib, QStringLiteral("1234"));
        QCOMPARE(u.TemCalib->text(), QString());
        QTest::keyClicks(u.TemCalib, QStringLiteral("12"));
        // The letter is refused, leaving "45".
        QTest::keyClicks(u.HumCalib, QStringLiteral("4x5"));
        QTest::keyClicks(u.ClockCalib, QStringLiteral("3"));
        QCOMPARE(u.HumCalib->text(), QStringLiteral("45"));

        connectStation(1);
        connectStation(2);
        // Page 1 makes the send go to station 2 only; the line holds the three typed values, each
        // followed by a star, twice.
        u.PageControl1->setCurrentIndex(1);
        u.Button1->click();
        QCOMPARE(arrived(2), QByteArray("912*45*3*|912*45*3*|"));
        QCOMPARE(arrived(1), QByteArray());

        // The right password again hides the offsets; hiding the focused password field
        // leaves the focus with the window, where F2 works again.
        u.Password->setFocus();
        u.Password->setText(QStringLiteral("vuqa"));
        // The right password a second time hides the offsets and the send button.
        QTest::keyClick(u.Password, Qt::Key_Return);
        QVERIFY(u.TemCalib->isHidden());
        QVERIFY(u.Button1->isHidden());
        u.SpeedButton1->click();
        QVERIFY(u.Password->isHidden());
        // F2 through the window handle reaches the window once the focused field is hidden.
        QTest::keyClick(m_form->windowHandle(), Qt::Key_F2);
        QVERIFY(u.SpeedButton1->isHidden());
    }

    // F2 through the window, as a person presses it: in a field it does nothing; after a click
    // on empty space of the page, or with the focus on the scroll area around the page, it works.
    void f2ReachesTheWindow()
    {
        open();
        auto &u = *m_form->ui();
        m_form->show();
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QVERIFY(u.SpeedButton1->isHidden());
        u.LabeledEdit4->setFocus();
        QTRY_VERIFY(u.LabeledEdit4->hasFocus());
        // Sent through the QWindow, as a real key press is, so the focused field gets it first and
        // nothing happens.
        QTest::keyClick(m_form->windowHandle(), Qt::Key_F2);
        QVERIFY(u.SpeedButton1->isHidden());
        // A click near the bottom-left corner of Clock1 takes the focus away from the field.
        QTest::mouseClick(u.Clock1, Qt::LeftButton, {}, QPoint(5, u.Clock1->height() - 4));
        QVERIFY(!u.LabeledEdit4->hasFocus());
        QTest::keyClick(m_form->windowHandle(), Qt::Key_F2);
        // On failure, the message names the widget that holds the focus.
        QVERIFY2(!u.SpeedButton1->isHidden(),
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                        : QStringLiteral("no focus")));
        // With the focus on the scroll area, F2 toggles the button back.
        u.ScrollBox->setFocus();
        QTest::keyClick(m_form->windowHandle(), Qt::Key_F2);
        QVERIFY(u.SpeedButton1->isHidden());
        // The toolbar's picture buttons never take the focus from the window.
        QCOMPARE(u.New->focusPolicy(), Qt::NoFocus);
    }

    void sendCalibWithEmptyFieldsWhileNotConnected()
    {
        open();
        connectStation(1);
        // With empty fields and page 0, station 1 receives only the stars and bars.
        m_form->ui()->Button1->click();
        QCOMPARE(arrived(1), QByteArray("9***|9***|"));
        m_form->ui()->PageControl1->setCurrentIndex(1);
        // On page 1, station 2 is not connected: nothing is sent and, unlike the check box, no
        // notice is shown.
        m_form->ui()->Button1->click();
        QCOMPARE(m_peer2->received, QByteArray());
        QVERIFY(m_boxes->messages.isEmpty());
    }
};

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TestClockControl)
#include "tst_clockcontrol.moc"
