#include "messageline.h"

#include <QResizeEvent>

MessageLine::MessageLine(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextFormat(Qt::PlainText);
    // It sits on a caption bar: white text, as the bar's caption.
    // On a panel a label would take the panel's button text colour instead.
    setForegroundRole(QPalette::WindowText);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
}

void MessageLine::showMessage(const QString &time, const QString &text, bool complaint)
{
    m_message = time + QStringLiteral("  ") + text;
    m_complaint = complaint;
    layOut();
}

void MessageLine::clearComplaint()
{
    if (!m_complaint)
        return;
    m_message.clear();
    m_complaint = false;
    layOut();
}

void MessageLine::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    layOut();
}

void MessageLine::layOut()
{
    const QString shown = fontMetrics().elidedText(m_message, Qt::ElideMiddle, width());
    setText(shown);
    setToolTip(shown == m_message ? QString() : m_message);
}
