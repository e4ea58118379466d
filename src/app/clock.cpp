/*
 * Builds the program's main window and ties its generated form to two clock stations, a
 * calibration panel, serial provisioning, log-file commands, alarms and publishing. The
 * constructor runs in a fixed order: stations, then decoration, which creates the message lines,
 * then connections, which use both, then alarms and publishing, and FormCreate last to restore
 * stored settings. Most slots are one-line forwards wrapped in runHandler, so errors from stations
 * and helpers end in one place. keepLogs sets up the log store, journals and history retention
 * once, and the first expose of the window starts publishing.
 */
#include "clock.h"
#include "ui_clock.h"

#include "clockstation.h"
#include "control/calibrationpanel.h"
#include "core/apperror.h"
#include "core/handler.h"
#include "core/regional.h"
#include "core/timesource.h"
#include "history/historywindow.h"
#include "homeautomationlink.h"
#include "icons.h"
#include "linkwatch.h"
#include "logfiles/logfilecommands.h"
#include "measurements/logwindow.h"
#include "measurements/trendchart.h"
#include "provisioning/serialprovisioning.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "stationalarms.h"
#include "store/historyretention.h"
#include "store/logjournal.h"
#include "widgets/messageline.h"
#include "widgets/zoombar.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

namespace talvent
{

namespace
{

// The password field shows a star per character, whatever the platform's own mark is.
class StarPasswordStyle final : public QProxyStyle
{
public:
    // The field becomes the style's parent, so the style is destroyed with it; setStyle alone does
    // not take ownership.
    explicit StarPasswordStyle(QObject *owner) { setParent(owner); }
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        // Only the password character changes. Every other hint goes to the base style.
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// Sets a field's text from the program; its change handler runs only for a real change, here
// directly, so that an error in it ends the caller as well.
template <typename Handler> void setTextRunning(QLineEdit *field, const QString &text, Handler h)
{
    // An unchanged text returns at once, so the handler runs only for a real change.
    if (field->text() == text)
        return;
    {
        // Blocking textChanged keeps the connected slot, with its own runHandler, from running.
        // The handler is then called directly, inside the caller's handler.
        const QSignalBlocker blocker(field);
        field->setText(text);
    }
    h();
}

template <typename Handler> void setPositionRunning(VrSlider *slider, int position, Handler h)
{
    const int before = slider->position();
    {
        const QSignalBlocker blocker(slider);
        slider->setPosition(position);
    }
    // The handler runs only if the slider's position actually moved.
    if (slider->position() != before)
        h();
}

} // namespace

TForm10::TForm10(QWidget *parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::TForm10>())
{
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Talvent v4.11"));
    setWindowIcon(programIcon());
    setFixedSize(1387, 972);
    // A click on empty window space gives the window the focus, so F2 reaches it.
    setFocusPolicy(Qt::ClickFocus);
    // The fixed-size window is centred on the primary screen's free area. With no screen it keeps
    // its default place.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    buildStations();
    decorate();
    connectHandlers();
    // Alarms need the stations from buildStations, and the publishing helper needs both alarm
    // watches, so this order is required.
    for (size_t i = 0; i < m_stations.size(); ++i)
        m_alarms[i] = new StationAlarms(m_stations[i], m_ui->PageControl1, this);
    m_publishing =
        new StationPublishing(m_stations, {m_alarms[0]->watch(), m_alarms[1]->watch()}, this);
    // This runs last, so every control, station and connection exists before stored settings reach
    // them.
    FormCreate();
}

TForm10::~TForm10() = default;

void TForm10::buildStations()
{
    auto &u = *m_ui;
    // Each control by the member it fills: a pair in the wrong place reads wrong at once.
    const StationControls one{
        .page = u.Clock1,
        .connectButton = u.VrShadowButton1,
        .resetButton = u.Rst,
        .ipField = u.LabeledEdit4,
        .saveIpButton = u.VrShadowButton2,
        .rawField = u.Edit2,
        .temperatureMeter = u.VrMeter1,
        .humidityMeter = u.VrMeter2,
        .temperatureText = u.Edit5,
        .humidityText = u.Edit6,
        .timeField = u.Edit1,
        .dateField = u.Edit3,
        .temperatureChart = u.Chart1,
        .humidityChart = u.Chart2,
        .slider = u.VrSlider1,
        .presets = u.RadioGroup1,
        .clockAndDate = u.CheckBox1,
        .secondsField = u.Edit15,
        .timeSetButton = u.TimeSet,
    };
    const StationControls two{
        .page = u.Clock2,
        .connectButton = u.VrShadowButton8,
        .resetButton = u.Rst1,
        .ipField = u.LabeledEdit8,
        .saveIpButton = u.VrShadowButton7,
        .rawField = u.Edit14,
        .temperatureMeter = u.VrMeter3,
        .humidityMeter = u.VrMeter4,
        .temperatureText = u.Edit11,
        .humidityText = u.Edit12,
        .timeField = u.Edit10,
        .dateField = u.Edit13,
        .temperatureChart = u.Chart3,
        .humidityChart = u.Chart4,
        .slider = u.VrSlider2,
        .presets = u.RadioGroup2,
        .clockAndDate = u.CheckBox2,
        .secondsField = u.Edit16,
        .timeSetButton = u.VrShadowButton9,
    };
    // Stations carry the numbers 1 and 2 in slots 0 and 1. station(), messageLine(), logWindow()
    // and historyWindow() all take the 1-based number.
    m_stations[0] = new ClockStation(1, one, this);
    m_stations[1] = new ClockStation(2, two, this);

    // Each chart gets its kind and the object names of its zoom bar, clear button and series. The
    // last argument is true only for station 1's charts.
    u.Chart1->setup(TrendChart::Kind::Temperature, QStringLiteral("ZoomTemp"),
                    QStringLiteral("ClearTemp"), QStringLiteral("Series1"), true);
    u.Chart2->setup(TrendChart::Kind::Humidity, QStringLiteral("ZoomHum"),
                    QStringLiteral("ClearHum"), QStringLiteral("LineSeries1"), true);
    u.Chart3->setup(TrendChart::Kind::Temperature, QStringLiteral("ZoomTemp1"),
                    QStringLiteral("ClrTemp"), QStringLiteral("LineSeries2"), false);
    u.Chart4->setup(TrendChart::Kind::Humidity, QStringLiteral("ZoomHum1"),
                    QStringLiteral("ClrHum"), QStringLiteral("LineSeries3"), false);
    u.Chart4->clearButton()->move(u.Chart4->clearButton()->x(), 17);

    m_calibration = new CalibrationPanel(
        {this, u.SpeedButton1, u.Password, u.TemCalib, u.HumCalib, u.ClockCalib, u.Button1}, this);
    m_provisioning =
        new SerialProvisioning(this, u.LabeledEdit1, u.LabeledEdit3, u.LabeledEdit2, this);
    m_logFiles = new LogFileCommands(this, m_stations[0]->log(), m_stations[1]->log());
    // The log commands ask which station is current each time they need one, so they follow the
    // open page.
    m_logFiles->activeStation = [this] { return activeStation()->index(); };
}

MessageLine *TForm10::messageLine(int index) const
{
    // index is 1-based: station 1 maps to slot 0.
    return m_messageLines.at(size_t(index - 1));
}

void TForm10::decorate()
{
    auto &u = *m_ui;
    for (AdvPanel *panel : {u.AdvPanel1, u.AdvPanel7}) {
        // AdvPanel1 holds station 1's message line, and AdvPanel7 holds station 2's.
        const int index = panel == u.AdvPanel1 ? 1 : 2;
        auto *line = new MessageLine(panel);
        line->setObjectName(QStringLiteral("StationMessage%1").arg(index));
        // The free right-hand part of the page's top caption bar: it covers nothing.
        const QRect bar = panel->captionRect();
        // The line runs from x 420 to the bar's right edge less 8 pixels, and from the bar's top,
        // at least 3, to its bottom.
        line->setGeometry(
            QRect(QPoint(420, std::max(bar.top(), 3)), bar.bottomRight()).adjusted(0, 0, -8, 0));
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(13);
        line->setFont(font);
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        line->setPalette(palette);
        m_messageLines[size_t(index - 1)] = line;
    }
    // Icons and buttons pair up by position. Both lists hold ten entries and must keep the same
    // order.
    const QIcon icons[] = {
        toolbarIcon(ToolbarIcon::New),         toolbarIcon(ToolbarIcon::Open),
        toolbarIcon(ToolbarIcon::Save),        toolbarIcon(ToolbarIcon::SaveAs),
        toolbarIcon(ToolbarIcon::Print),       toolbarIcon(ToolbarIcon::PrintSetup),
        toolbarIcon(ToolbarIcon::LogWindow),   toolbarIcon(ToolbarIcon::Export),
        toolbarIcon(ToolbarIcon::Calibration), toolbarIcon(ToolbarIcon::History)};
    QToolButton *buttons[] = {u.New,          u.Open,    u.Save,         u.SaveAs,       u.Print,
                              u.SpeedButton3, u.OpenLog, u.SpeedButton2, u.SpeedButton1, u.History};
    for (size_t i = 0; i < std::size(buttons); ++i) {
        buttons[i]->setIcon(icons[i]);
        // Picture buttons, as on the toolbar of old: a click leaves the focus where it was.
        buttons[i]->setFocusPolicy(Qt::NoFocus);
    }
    u.Image1->setPixmap(logoPixmap());
    u.Image2->setPixmap(wirelessPixmap());
    // Image1 is watched for double clicks and Password for key presses; eventFilter routes both.
    u.Image1->installEventFilter(this);
    u.Password->installEventFilter(this);
    u.Password->setStyle(new StarPasswordStyle(u.Password));

    VrMeter::configureTemperature(u.VrMeter1);
    VrMeter::configureHumidity(u.VrMeter2);
    VrMeter::configureTemperature(u.VrMeter3);
    VrMeter::configureHumidity(u.VrMeter4);

    // The .ui marks the fields and captions drawn in a pixel size or colour of their own: a .ui
    // font holds no pixel size, and style sheets would cost every start-up their polish.
    for (QWidget *widget : findChildren<QWidget *>()) {
        // A pixelFont property gives the widget Tahoma at that pixel size. A textColor property
        // sets that colour in the widget's foreground role.
        if (const QVariant pixels = widget->property("pixelFont"); pixels.isValid()) {
            QFont font(QStringLiteral("Tahoma"));
            font.setPixelSize(pixels.toInt());
            widget->setFont(font);
        }
        if (const QVariant color = widget->property("textColor"); color.isValid()) {
            QPalette palette = widget->palette();
            // A caption on a panel draws in the panel's button text colour, not WindowText.
            palette.setColor(widget->foregroundRole(), QColor::fromString(color.toString()));
            widget->setPalette(palette);
        }
    }
    // The window's own font passes down to every widget without one of its own.
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    QFont sixteen(QStringLiteral("Tahoma"));
    // The tabs get 16-pixel text of their own, above the window's 11-pixel default.
    sixteen.setPixelSize(16);
    u.PageControl1->setFont(sixteen);
    u.PageControl1->tabBar()->setFont(sixteen);
}

void TForm10::connectHandlers()
{
    auto &u = *m_ui;
    connect(u.VrShadowButton1, &QPushButton::clicked, this, &TForm10::VrShadowButton1Click);
    connect(u.VrShadowButton8, &QPushButton::clicked, this, &TForm10::VrShadowButton8Click);
    connect(u.Rst, &QPushButton::clicked, this, &TForm10::RstClick);
    connect(u.Rst1, &QPushButton::clicked, this, &TForm10::Rst1Click);
    connect(u.VrShadowButton2, &QPushButton::clicked, this, &TForm10::VrShadowButton2Click);
    connect(u.VrShadowButton7, &QPushButton::clicked, this, &TForm10::VrShadowButton7Click);
    connect(u.Reconnect1, &QCheckBox::toggled, this, &TForm10::Reconnect1Click);
    connect(u.Reconnect2, &QCheckBox::toggled, this, &TForm10::Reconnect2Click);
    // Each station's tick timer runs through a window slot, so tick errors reach runHandler like
    // clicks do.
    connect(station(1)->tickTimer(), &QTimer::timeout, this, &TForm10::Timer1Timer);
    connect(station(2)->tickTimer(), &QTimer::timeout, this, &TForm10::Timer2Timer);
    connect(u.TimeSet, &QPushButton::clicked, this, &TForm10::TimeSetClick);
    connect(u.VrShadowButton9, &QPushButton::clicked, this, &TForm10::VrShadowButton9Click);
    connect(u.CheckBox1, &QCheckBox::toggled, this, &TForm10::CheckBox1Click);
    connect(u.CheckBox2, &QCheckBox::toggled, this, &TForm10::CheckBox2Click);
    connect(u.Edit15, &QLineEdit::textChanged, this, &TForm10::Edit15Change);
    connect(u.Edit16, &QLineEdit::textChanged, this, &TForm10::Edit16Change);
    connect(u.VrSlider1, &VrSlider::positionChanged, this, &TForm10::VrSlider1Change);
    connect(u.VrSlider2, &VrSlider::positionChanged, this, &TForm10::VrSlider2Change);
    // Every radio button in a preset group is connected, so a click on any one runs the group's
    // handler.
    for (QRadioButton *item : u.RadioGroup1->findChildren<QRadioButton *>())
        connect(item, &QRadioButton::clicked, this, &TForm10::RadioGroup1Click);
    for (QRadioButton *item : u.RadioGroup2->findChildren<QRadioButton *>())
        connect(item, &QRadioButton::clicked, this, &TForm10::RadioGroup2Click);
    connect(u.Chart1->zoomBar(), &QScrollBar::valueChanged, this, &TForm10::ZoomTempChange);
    connect(u.Chart2->zoomBar(), &QScrollBar::valueChanged, this, &TForm10::ZoomHumChange);
    connect(u.Chart3->zoomBar(), &QScrollBar::valueChanged, this, &TForm10::ZoomTemp1Change);
    connect(u.Chart4->zoomBar(), &QScrollBar::valueChanged, this, &TForm10::ZoomHum1Change);
    connect(u.Chart1->clearButton(), &QPushButton::clicked, this, &TForm10::ClearTempClick);
    connect(u.Chart2->clearButton(), &QPushButton::clicked, this, &TForm10::ClearHumClick);
    connect(u.Chart3->clearButton(), &QPushButton::clicked, this, &TForm10::ClrTempClick);
    connect(u.Chart4->clearButton(), &QPushButton::clicked, this, &TForm10::ClrHumClick);
    connect(u.Secs, &QScrollBar::valueChanged, this, &TForm10::SecsChange);

    connect(u.New, &QToolButton::clicked, this, &TForm10::NewClick);
    connect(u.Open, &QToolButton::clicked, this, &TForm10::OpenClick);
    connect(u.Save, &QToolButton::clicked, this, &TForm10::SaveClick);
    connect(u.SaveAs, &QToolButton::clicked, this, &TForm10::SaveAsClick);
    connect(u.Print, &QToolButton::clicked, this, &TForm10::PrintClick);
    connect(u.SpeedButton3, &QToolButton::clicked, this, &TForm10::SpeedButton3Click);
    connect(u.OpenLog, &QToolButton::clicked, this, &TForm10::OpenLogClick);
    connect(u.SpeedButton2, &QToolButton::clicked, this, &TForm10::SpeedButton2Click);
    connect(u.History, &QToolButton::clicked, this, &TForm10::HistoryClick);
    // Right clicks on the toolbar panel become a request that ToolbarPanelContextPopup answers.
    u.ToolbarPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(u.ToolbarPanel, &QWidget::customContextMenuRequested, this,
            &TForm10::ToolbarPanelContextPopup);

    connect(u.SpeedButton1, &QToolButton::clicked, this, &TForm10::SpeedButton1Click);
    connect(u.TemCalib, &QLineEdit::textChanged, this, &TForm10::TemCalibChange);
    connect(u.HumCalib, &QLineEdit::textChanged, this, &TForm10::HumCalibChange);
    connect(u.Button1, &QPushButton::clicked, this, &TForm10::Button1Click);

    connect(u.VrShadowButton3, &QPushButton::clicked, this, &TForm10::VrShadowButton3Click);
    connect(u.VrShadowButton4, &QPushButton::clicked, this, &TForm10::VrShadowButton4Click);

    // The tab colours are repainted on every page change.
    connect(u.PageControl1, &QTabWidget::currentChanged, this, &TForm10::paintTabs);
    for (ClockStation *s : m_stations) {
        MessageLine *line = messageLine(s->index());
        // The time shown with a message is taken when it is shown, in the long time format.
        const auto now = [] { return longTimeText(timeSource().now().time()); };
        connect(s, &ClockStation::stationMessage, line,
                [line, now](const QString &message) { line->showMessage(now(), message); });
        // showStaleMessages gets the station's link watch and its message line.
        showStaleMessages(s->linkWatch(), line);
        // A good reading takes away only its own station's complaint, no other message.
        connect(s, &ClockStation::readingRejected, line, [line, now](const QString &message) {
            // An empty rejection means a good reading, so only the complaint is cleared. Any other
            // rejection is shown with the flag set to true.
            if (message.isEmpty())
                line->clearComplaint();
            else
                line->showMessage(now(), message, true);
        });
    }
}

QColor TForm10::PageControl1DrawTab(int tabIndex, bool active)
{
    // Red marks the current tab and grey the others. The index does not affect the colour.
    Q_UNUSED(tabIndex)
    return active ? QColor(255, 0, 0) : QColor(128, 128, 128);
}

void TForm10::paintTabs()
{
    QTabBar *bar = m_ui->PageControl1->tabBar();
    for (int i = 0; i < bar->count(); ++i)
        bar->setTabTextColor(i, PageControl1DrawTab(i, i == bar->currentIndex()));
}

ClockStation *TForm10::activeStation() const
{
    // Any page other than Clock2 counts as station 1's.
    return m_ui->PageControl1->currentWidget() == m_ui->Clock2 ? m_stations[1] : m_stations[0];
}

void TForm10::FormCreate()
{
    // The whole restore runs in one runHandler, so an error in any step ends the remaining steps.
    // This includes the change handlers that setTextRunning runs.
    runHandler([this] {
        auto &u = *m_ui;
        u.PageControl1->setCurrentIndex(0);
        paintTabs();
        InitTrendCharts(u.Chart1, u.Chart2, u.Chart3, u.Chart4);
        station(1)->setRowCursor(1);
        station(2)->setRowCursor(1);
        m_provisioning->loadSettings();

        const QDateTime now = timeSource().now();
        showTimeText(u.Edit1, longTimeText(now.time()));
        showTimeText(u.Edit10, longTimeText(now.time()));
        station(1)->setTimeReading(now);
        station(2)->setTimeReading(now);

        // Defaults are written before any setting below is read, so a first run finds values to
        // read.
        WriteFirstRunDefaultsIfNeeded();

        QString seconds1, seconds2;
        ReadSetting(SettingsKey, station(1)->secondsSetting(), seconds1);
        ReadSetting(SettingsKey, station(2)->secondsSetting(), seconds2);
        // The seconds handler runs only when the stored text differs from the field's current
        // text.
        setTextRunning(u.Edit15, seconds1, [this] { station(1)->secondsChange(); });
        setTextRunning(u.Edit16, seconds2, [this] { station(2)->secondsChange(); });

        for (ClockStation *s : m_stations) {
            QString stored;
            ReadSetting(SettingsKey, s->sliderSetting(), stored);
            // The stored text goes through toInteger, and the slider handler runs only if the
            // position moves.
            setPositionRunning(s->controls().slider, toInteger(stored), [s] { s->sliderChange(); });
        }
        for (ClockStation *s : m_stations) {
            QString address;
            ReadSetting(SettingsKey, s->ipSetting(), address);
            s->restoreIpAddress(address);
        }
        // Reconnect is restored last, after both IP addresses are in place.
        for (ClockStation *s : m_stations)
            s->restoreReconnect();
    });
}

bool TForm10::FormClose()
{
    return runHandler([this] {
        // The provisioning fields are stored first, then each station's preset index under its own
        // setting name, in one WriteSettings call.
        m_provisioning->storeSettings();
        QList<std::pair<QString, QString>> presets;
        for (ClockStation *s : m_stations)
            presets.append({s->presetSetting(), QString::number(s->presetIndex())});
        WriteSettings(SettingsKey, presets);
    });
}

void TForm10::closeEvent(QCloseEvent *event)
{
    // A failed close step has shown its box; the window closes all the same, since keeping it
    // open would show the same box at every try and leave no way out.
    FormClose();
    event->accept();
    // Log windows are hidden along with the main window, and empty slots are skipped.
    for (LogWindow *w : m_logWindows)
        if (w)
            w->hide();
    Q_EMIT closed();
}

void TForm10::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The filter is installed only once. A show before the native window exists leaves m_shown
    // false, so a later show tries again.
    if (m_shown || !windowHandle())
        return;
    m_shown = true;
    // The window's first expose paints it; what waits for the first frame comes right after.
    windowHandle()->installEventFilter(this);
}

void TForm10::keepLogs(const QString &storePath)
{
    // A second call keeps the first store and does nothing.
    if (m_store)
        return;
    m_store = new LogStore(storePath, this);
    const LogStore::Opened opened = m_store->open();
    // A non-empty set-aside name means the store was damaged. Each journal then restores from its
    // station's salvaged part, and otherwise gets a null pointer.
    const bool damaged = !opened.setAsideAs.isEmpty();
    for (size_t i = 0; i < m_stations.size(); ++i) {
        ClockStation *s = m_stations[i];
        auto *journal = new LogJournal(m_store, s->log(), this);
        connect(journal, &LogJournal::message, s, &ClockStation::say);
        m_journals[i] = journal;
        journal->restore(damaged ? &opened.salvaged[i] : nullptr);
    }
    if (damaged)
        station(1)->say(QStringLiteral("The log store was damaged (%1); it was set aside as \"%2\" "
                                       "and what could be read of it was restored")
                            .arg(opened.damage, opened.setAsideAs));
    // Alarm events and retention need an open store. Without one, only the journals are set up.
    if (!m_store->isOpen())
        return;
    for (StationAlarms *a : m_alarms)
        a->keepEvents(m_store->path());
    m_retention = new HistoryRetention(
        m_store->path(),
        [] {
            QString days;
            try {
                ReadSetting(SettingsKey, settingnames::historyDays(), days);
            } catch (const AppError &) {
                // A settings error gives empty text, which daysFromText converts like any other
                // text.
                days.clear();
            }
            return HistoryRetention::daysFromText(days);
        },
        {}, this);
    // Said on the history windows' pages: only a trim that removed something or failed.
    connect(m_retention, &HistoryRetention::trimmed, this,
            [this](int days, const TrimReport &report) {
                // A trim that succeeded and removed no minutes is not reported.
                if (report.ok && report.minutes == 0)
                    return;
                for (HistoryWindow *window : m_historyWindows)
                    if (window)
                        window->showTrimReport(HistoryRetention::describe(days, report));
            });
}

void TForm10::createLogWindows()
{
    for (int i = 0; i < 2; ++i) {
        // A station that already has a log window keeps it, so repeated calls add nothing.
        if (m_logWindows[size_t(i)])
            continue;
        ClockStation *s = m_stations[size_t(i)];
        auto *window = new LogWindow(i + 1, s->log(), this);
        // The window keeps the main window as its parent but is shown as a window of its own, and
        // stays hidden until asked for.
        window->setWindowFlag(Qt::Window, true);
        window->hide();
        s->setLogWindow(window);
        m_logWindows[size_t(i)] = window;
    }
}

LogWindow *TForm10::logWindow(int index) const
{
    return m_logWindows.at(size_t(index - 1));
}

HistoryWindow *TForm10::historyWindow(int index) const
{
    return m_historyWindows.at(size_t(index - 1));
}

// ---- station handlers: one line each, the logic is the station's -------------------------

void TForm10::VrShadowButton1Click()
{
    runHandler([this] { station(1)->connectToggle(); });
}
void TForm10::VrShadowButton8Click()
{
    runHandler([this] { station(2)->connectToggle(); });
}
void TForm10::RstClick()
{
    runHandler([this] { station(1)->resetModule(); });
}
void TForm10::Rst1Click()
{
    runHandler([this] { station(2)->resetModule(); });
}
void TForm10::VrShadowButton2Click()
{
    runHandler([this] { station(1)->saveIpAddress(); });
}
void TForm10::VrShadowButton7Click()
{
    runHandler([this] { station(2)->saveIpAddress(); });
}
void TForm10::Reconnect1Click()
{
    runHandler([this] { station(1)->reconnectClick(); });
}
void TForm10::Reconnect2Click()
{
    runHandler([this] { station(2)->reconnectClick(); });
}
void TForm10::Timer1Timer()
{
    runHandler([this] { station(1)->stationTick(); });
}
void TForm10::Timer2Timer()
{
    runHandler([this] { station(2)->stationTick(); });
}
void TForm10::TimeSetClick()
{
    runHandler([this] { station(1)->timeSet(); });
}
void TForm10::VrShadowButton9Click()
{
    runHandler([this] { station(2)->timeSet(); });
}
void TForm10::CheckBox1Click()
{
    runHandler([this] { station(1)->clockAndDate(); });
}
void TForm10::CheckBox2Click()
{
    runHandler([this] { station(2)->clockAndDate(); });
}
void TForm10::Edit15Change()
{
    runHandler([this] { station(1)->secondsChange(); });
}
void TForm10::Edit16Change()
{
    runHandler([this] { station(2)->secondsChange(); });
}
void TForm10::VrSlider1Change()
{
    runHandler([this] { station(1)->sliderChange(); });
}
void TForm10::VrSlider2Change()
{
    runHandler([this] { station(2)->sliderChange(); });
}
void TForm10::RadioGroup1Click()
{
    runHandler([this] { station(1)->presetClick(); });
}
void TForm10::RadioGroup2Click()
{
    runHandler([this] { station(2)->presetClick(); });
}
void TForm10::ZoomTempChange()
{
    runHandler([this] { station(1)->setTemperatureSpan(m_ui->Chart1->zoomBar()->value()); });
}
void TForm10::ZoomHumChange()
{
    runHandler([this] { station(1)->setHumiditySpan(m_ui->Chart2->zoomBar()->value()); });
}
void TForm10::ZoomTemp1Change()
{
    runHandler([this] { station(2)->setTemperatureSpan(m_ui->Chart3->zoomBar()->value()); });
}
void TForm10::ZoomHum1Change()
{
    runHandler([this] { station(2)->setHumiditySpan(m_ui->Chart4->zoomBar()->value()); });
}
void TForm10::ClearTempClick()
{
    runHandler([this] { station(1)->clearTemperatureChart(); });
}
void TForm10::ClearHumClick()
{
    runHandler([this] { station(1)->clearHumidityChart(); });
}
void TForm10::ClrTempClick()
{
    runHandler([this] { station(2)->clearTemperatureChart(); });
}
void TForm10::ClrHumClick()
{
    runHandler([this] { station(2)->clearHumidityChart(); });
}

void TForm10::SecsChange()
{
    runHandler([this] {
        WriteSetting(SettingsKey, settingnames::timeDateSeconds(),
                     QString::number(m_ui->Secs->value()));
    });
}

// ---- toolbar ------------------------------------------------------------------------------

void TForm10::NewClick()
{
    runHandler([this] { m_logFiles->NewClick(); });
}
void TForm10::OpenClick()
{
    runHandler([this] { m_logFiles->OpenClick(); });
}
void TForm10::SaveClick()
{
    runHandler([this] { m_logFiles->SaveClick(); });
}
void TForm10::SaveAsClick()
{
    runHandler([this] { m_logFiles->SaveAsClick(); });
}
void TForm10::PrintClick()
{
    runHandler([this] { m_logFiles->PrintClick(); });
}
void TForm10::SpeedButton3Click()
{
    runHandler([this] { m_logFiles->SpeedButton3Click(); });
}
void TForm10::SpeedButton2Click()
{
    runHandler([this] { m_logFiles->SpeedButton2Click(); });
}

void TForm10::HistoryClick()
{
    // This slot has no runHandler. With no open store, the active station's line only says so.
    ClockStation *s = activeStation();
    if (!m_store || !m_store->isOpen()) {
        s->say(QStringLiteral("The history is kept in the log store, which is not open"));
        return;
    }
    // This is a reference into the slot, so a new window is stored in place. Each station has one
    // window, built on first use and then reused.
    HistoryWindow *&window = m_historyWindows.at(size_t(s->index() - 1));
    if (!window) {
        window = new HistoryWindow(s->index(), m_store->path(), this);
        // Changes to the kept days reach retention only if keepLogs created it.
        if (m_retention)
            connect(window, &HistoryWindow::keepDaysChanged, m_retention,
                    &HistoryRetention::daysChanged);
        StationAlarms *a = alarms(s->index());
        connect(window, &HistoryWindow::alarmsRequested, a, &StationAlarms::openDialog);
        connect(a, &StationAlarms::recorded, window, &HistoryWindow::refresh);
        connect(window, &HistoryWindow::homeAutomationRequested, this,
                &TForm10::HomeAutomationClick);
    }
    // These calls bring an existing window to the front as well as a new one.
    window->show();
    window->raise();
    window->activateWindow();
}

void TForm10::HomeAutomationClick()
{
    runHandler([this] { m_publishing->openDialog(); });
}

void TForm10::ToolbarPanelContextPopup(const QPoint &pos)
{
    QWidget *panel = m_ui->ToolbarPanel;
    // Only the free space: the buttons and fields keep their own clicks.
    if (QWidget *child = panel->childAt(pos); child && child != panel)
        return;
    // The menu is built on the first request and reused for every popup after that.
    if (!m_toolbarMenu) {
        m_toolbarMenu = new QMenu(this);
        m_toolbarMenu->setObjectName(QStringLiteral("ToolbarMenu"));
        QAction *action =
            m_toolbarMenu->addAction(tr("Home automation..."), this, &TForm10::HomeAutomationClick);
        action->setObjectName(QStringLiteral("HomeAutomation"));
    }
    m_toolbarMenu->popup(panel->mapToGlobal(pos));
}

void TForm10::OpenLogClick()
{
    runHandler([this] {
        LogWindow *window = activeStation()->logWindow();
        // This toggles the active station's log window. If that station has no window yet, nothing
        // happens.
        if (window)
            window->setVisible(window->isHidden());
    });
}

// ---- calibration panel --------------------------------------------------------------------

void TForm10::SpeedButton1Click()
{
    runHandler([this] { m_calibration->flipPassword(); });
}
void TForm10::Image1DblClick()
{
    runHandler([this] { m_calibration->flipCalibrationButton(); });
}
void TForm10::PasswordKeyDown(int key)
{
    runHandler([&] { m_calibration->passwordKey(key); });
}
void TForm10::TemCalibChange()
{
    runHandler([this] { m_calibration->limitOffset(m_ui->TemCalib); });
}
void TForm10::HumCalibChange()
{
    runHandler([this] { m_calibration->limitOffset(m_ui->HumCalib); });
}

void TForm10::Button1Click()
{
    runHandler([this] {
        // The offsets go to the station whose page is current.
        activeStation()->sendCalibration(m_calibration->temperatureOffset(),
                                         m_calibration->humidityOffset(),
                                         m_calibration->clockOffset());
    });
}

void TForm10::FormKeyDown(int key)
{
    runHandler([&] {
        // Only F2 acts: it toggles the calibration button.
        if (key == Qt::Key_F2)
            m_calibration->flipCalibrationButton();
    });
}

namespace
{

// A control that takes keys of its own; keys never reach the window from one of these.
bool isInputControl(const QWidget *widget)
{
    // Text fields, buttons, sliders, spin boxes, combo boxes, item views, text editors and the tab
    // bar count as input controls. A plain panel or scroll area does not.
    return qobject_cast<const QLineEdit *>(widget) ||
           qobject_cast<const QAbstractButton *>(widget) ||
           qobject_cast<const QAbstractSlider *>(widget) ||
           qobject_cast<const QAbstractSpinBox *>(widget) ||
           qobject_cast<const QComboBox *>(widget) ||
           qobject_cast<const QAbstractItemView *>(widget) ||
           qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QTabBar *>(widget);
}

} // namespace

void TForm10::keyPressEvent(QKeyEvent *event)
{
    // The window sees a key only when no control of its own has the focus: the window itself,
    // or a container such as its scroll area or a panel.
    QWidget *focus = QApplication::focusWidget();
    // The window's key handler runs when no widget has the focus, when the window itself has it,
    // or when a descendant that takes no input has it. The base handler runs in every case.
    if (focus == nullptr || focus == this || (isAncestorOf(focus) && !isInputControl(focus)))
        FormKeyDown(event->key());
    QMainWindow::keyPressEvent(event);
}

bool TForm10::eventFilter(QObject *watched, QEvent *event)
{
    // On the first expose, the filter removes itself, so this branch runs once. Publishing starts
    // from a zero-delay timer, after this event is handled.
    if (watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        QTimer::singleShot(0, m_publishing, &StationPublishing::start);
        return QMainWindow::eventFilter(watched, event);
    }
    // A double click on Image1 toggles the calibration button and is consumed.
    if (watched == m_ui->Image1 && event->type() == QEvent::MouseButtonDblClick) {
        Image1DblClick();
        return true;
    }
    if (watched == m_ui->Password && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        PasswordKeyDown(key);
        // Return and Enter stop here once the handler has run. Every other key still reaches the
        // field.
        return key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- serial provisioning ------------------------------------------------------------------

void TForm10::VrShadowButton3Click()
{
    runHandler([this] { m_provisioning->VrShadowButton3Click(); });
}
void TForm10::VrShadowButton4Click()
{
    runHandler([this] { m_provisioning->VrShadowButton4Click(); });
}

} // namespace talvent
