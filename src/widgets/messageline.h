#pragma once

#include <QLabel>

// One line on a station's page for its messages, each with the time it happened; a text too
// long for the line is cut in the middle and shown whole as a tooltip.
class MessageLine : public QLabel
{
    Q_OBJECT

public:
    explicit MessageLine(QWidget *parent = nullptr);

    // A complaint (a refused reading) is taken away by the next good reading; other messages
    // stay until the next one.
    void showMessage(const QString &time, const QString &text, bool complaint = false);
    // Empties the line if it shows a complaint.
    void clearComplaint();
    // The whole message as shown, time included; empty when the line is empty.
    QString message() const { return m_message; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();

    QString m_message;
    bool m_complaint = false;
};
