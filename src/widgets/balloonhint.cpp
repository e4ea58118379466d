/*
 * Replaces tool tips with a balloon window, driven by an event filter on the whole application.
 * Pointer events become hover calls, which find the widget whose tip applies and start the show
 * timer. showBalloon builds the window once, fills it from the tip split at "|", places it near
 * the pointer within the screen, and starts the hide timer. Clicks, wheel and keys end a balloon
 * and mark its widget expired. hover keeps a shown or expired target quiet until the pointer
 * reaches another target. Widgets are held in QPointers, so a deleted one reads as null.
 */
#include "balloonhint.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace
{

// A QPointer: once the installed hint is destroyed this reads null, and install makes a new one.
QPointer<BalloonHint> g_instance;

// Pixels at the window's top kept for the tail; the box and the layout's top margin start below
// them.
constexpr int tailHeight = 10;

bool keepsPlainTooltip(const QWidget *w)
{
    return w->property("plainTooltip").toBool();
}

// The balloon: a rounded box with a small tail pointing up at the pointer.
class BalloonWindow : public QWidget
{
public:
    BalloonWindow()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("balloonHint"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so the 1-pixel pen falls on whole pixels, and moved down by the
        // tail's height.
        const QRectF box = QRectF(rect()).adjusted(0.5, tailHeight + 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        QPainterPath tail;
        // The tail's base spans x 12 to 26 along the box's top, 1 pixel inside it so the union
        // joins them; its tip sits at x 14 at the window's top.
        tail.moveTo(box.left() + 12, box.top() + 1);
        tail.lineTo(box.left() + 14, 0.5);
        tail.lineTo(box.left() + 26, box.top() + 1);
        tail.closeSubpath();
        path = path.united(tail);
        p.setPen(QPen(palette().color(QPalette::ToolTipText), 1));
        p.setBrush(palette().color(QPalette::ToolTipBase));
        p.drawPath(path);
    }
};

} // namespace

BalloonHint *BalloonHint::install(QApplication *app)
{
    if (g_instance)
        return g_instance;
    if (!app)
        app = qApp;
    // Parented to the application, so it lives as long as the application does.
    auto *hint = new BalloonHint(app);
    app->installEventFilter(hint);
    g_instance = hint;
    return hint;
}

BalloonHint *BalloonHint::instance()
{
    return g_instance;
}

BalloonHint::BalloonHint(QObject *parent) : QObject(parent)
{
    // precise timers: a coarse one may fire up to 5 % early
    m_showTimer.setTimerType(Qt::PreciseTimer);
    m_hideTimer.setTimerType(Qt::PreciseTimer);
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(300);
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(2000);
    connect(&m_showTimer, &QTimer::timeout, this, &BalloonHint::showBalloon);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        // an expired balloon stays away until the pointer moves to another widget
        m_expired = m_shownFor;
        hideBalloon();
    });
}

BalloonHint::~BalloonHint()
{
    // The window has no parent, so it is deleted here; the two labels go with it as its children.
    delete m_balloon.data();
}

std::pair<QString, QString> BalloonHint::splitHint(const QString &hint)
{
    // "Save|Writes the log" gives "Save" and "Writes the log"; "a|b|c" gives "a" and "b|c".
    const qsizetype bar = hint.indexOf(u'|');
    if (bar < 0)
        return {hint, QString()};
    return {hint.left(bar), hint.mid(bar + 1)};
}

QWidget *BalloonHint::hintTarget(QWidget *w)
{
    // The walk stops at w's window: there the next step is nullptr.
    for (QWidget *x = w; x; x = x->isWindow() ? nullptr : x->parentWidget()) {
        // The nearest widget with a tip decides: if it keeps a plain tip, no balloon shows, even
        // if an ancestor further up has a tip.
        if (!x->toolTip().isEmpty())
            return keepsPlainTooltip(x) ? nullptr : x;
    }
    return nullptr;
}

void BalloonHint::setDelays(int showMs, int hideMs)
{
    m_showTimer.setInterval(showMs);
    m_hideTimer.setInterval(hideMs);
}

QWidget *BalloonHint::balloon() const
{
    // A built but hidden window counts as no balloon.
    return m_balloon && m_balloon->isVisible() ? m_balloon.data() : nullptr;
}

QWidget *BalloonHint::pendingTarget() const
{
    return m_pending.data();
}

QWidget *BalloonHint::shownTarget() const
{
    return m_shownFor.data();
}

void BalloonHint::hideBalloon()
{
    m_showTimer.stop();
    m_hideTimer.stop();
    m_pending = nullptr;
    m_shownFor = nullptr;
    m_title.clear();
    m_text.clear();
    if (m_balloon)
        m_balloon->hide();
}

void BalloonHint::hover(QWidget *w, QPoint globalPos)
{
    m_hovered = w;
    m_pointer = globalPos;
    QWidget *target = w ? hintTarget(w) : nullptr;
    if (target && target == m_pending.data()) {
        m_showTimer.start(); // the pointer moved: it has to rest again
        return;
    }
    // The pointer moving within the same target neither restarts the hide timer nor moves the
    // shown balloon.
    if (target && (target == m_shownFor.data() || target == m_expired.data()))
        return;
    hideBalloon();
    // Reaching any other target clears the expiry, so coming back to the expired widget later
    // shows its balloon again.
    m_expired = nullptr;
    if (target) {
        m_pending = target;
        m_showTimer.start();
    }
}

void BalloonHint::showBalloon()
{
    QWidget *target = m_pending.data();
    m_pending = nullptr;
    // During the delay the target may have been hidden or deleted, or may have lost its tip.
    if (!target || !target->isVisible() || target->toolTip().isEmpty())
        return;
    const auto [title, text] = splitHint(target->toolTip());

    // Built on the first show and reused after that.
    if (!m_balloon) {
        auto *window = new BalloonWindow;
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(8, tailHeight + 5, 8, 6);
        layout->setSpacing(2);
        m_titleLabel = new QLabel(window);
        QFont bold = m_titleLabel->font();
        bold.setBold(true);
        m_titleLabel->setFont(bold);
        m_textLabel = new QLabel(window);
        for (QLabel *label : {m_titleLabel, m_textLabel}) {
            // Plain text, so a tip is never read as rich text.
            label->setTextFormat(Qt::PlainText);
            label->setForegroundRole(QPalette::ToolTipText);
            layout->addWidget(label);
        }
        m_balloon = window;
    }
    m_title = title;
    m_text = text;
    m_titleLabel->setText(title);
    m_textLabel->setText(text);
    // A title-only hint hides the description label, so adjustSize leaves no empty line.
    m_textLabel->setVisible(!text.isEmpty());
    m_balloon->adjustSize();

    // With no pointer position, the balloon hangs from the target's bottom centre. Otherwise the
    // offset of -14 puts the tail's tip, at x 14 in the window, right under the pointer, 18 pixels
    // lower.
    QPoint at = m_pointer.isNull()
                    ? target->mapToGlobal(QPoint(target->width() / 2, target->height()))
                    : m_pointer + QPoint(-14, 18);
    if (QScreen *screen = target->screen()) {
        const QRect area = screen->availableGeometry();
        // Kept within the screen's free area. On a 1920-wide area a 300-wide balloon gets x at
        // most 1619. qMax pins a balloon wider than the area to its left edge.
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - m_balloon->width())));
        at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() - m_balloon->height())));
    }
    m_balloon->move(at);
    m_balloon->show();
    m_shownFor = target;
    m_hideTimer.start();
}

bool BalloonHint::eventFilter(QObject *watched, QEvent *event)
{
    // Only these event types can matter; all others pass at once.
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::ToolTip:
    case QEvent::Hide:
        break;
    default:
        return false;
    }
    if (!watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    // Events inside the balloon's own window are left alone.
    if (m_balloon && w->window() == m_balloon.data())
        return false;

    switch (event->type()) {
    case QEvent::Enter:
        // a repeated enter of a widget the pointer is already inside changes nothing
        if (!m_hovered || !w->isAncestorOf(m_hovered.data()))
            hover(w, static_cast<QEnterEvent *>(event)->globalPosition().toPoint());
        break;
    case QEvent::Leave:
        // leaves come deepest first: the pointer is now in the parent, unless it enters another
        if (w == m_hovered.data())
            hover(w->isWindow() ? nullptr : w->parentWidget(), m_pointer);
        break;
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        // A move with a button held, a drag, never changes the hover.
        if (move->buttons() != Qt::NoButton)
            break;
        // an ignored move travels on to the parents: those are still the hovered widget
        if (m_hovered && (w == m_hovered.data() || w->isAncestorOf(m_hovered.data()))) {
            m_pointer = move->globalPosition().toPoint();
            // A waiting balloon starts its delay again; a shown one stays where it was placed.
            if (m_pending)
                m_showTimer.start();
        } else {
            hover(w, move->globalPosition().toPoint());
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        if (m_pending || m_shownFor) {
            // Whichever balloon was shown, or else was waiting, is marked expired, so the same
            // widget stays quiet after the click or key.
            m_expired = m_shownFor ? m_shownFor : m_pending;
            hideBalloon();
        }
        break;
    case QEvent::ToolTip:
        // Qt's own tip for a widget that shows a balloon is swallowed
        if (!w->toolTip().isEmpty() && !keepsPlainTooltip(w))
            return true;
        break;
    case QEvent::Hide:
        // A target that hides takes its balloon, shown or waiting, with it.
        if (w == m_pending.data() || w == m_shownFor.data())
            hideBalloon();
        break;
    default:
        break;
    }
    // Every event passes on to its widget; only the ToolTip case above consumes one.
    return false;
}
