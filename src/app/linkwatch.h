#pragma once

#include <QDateTime>
#include <QObject>
#include <QPalette>
#include <QTimer>

class MessageLine;
class QLineEdit;
class VrMeter;

namespace talvent
{

// Watches a connected station for readings: when none that passed the checks has come for a
// while, its digital fields and needles turn grey, so old values are not taken for live ones.
// The next good reading, or the end of the link, brings the normal look back.
class LinkWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultStaleAfterMs = 15000;
    // The colour of a field's text and of a needle while the reading is old.
    static QColor staleColor();

    LinkWatch(VrMeter *temperatureMeter, VrMeter *humidityMeter, QLineEdit *temperatureText,
              QLineEdit *humidityText, QObject *parent = nullptr);

    // How long a connected station may go without a good reading (tests shorten it).
    void setStaleAfterMs(int ms);
    int staleAfterMs() const { return m_timer.interval(); }
    QTimer *timer() { return &m_timer; }

    bool isStale() const { return m_stale; }
    // What the station's page says while stale: when the last good reading came, or the link
    // came up when none has come since.
    QString staleMessage() const;

    // The link is up: the wait for a reading starts now.
    void linkUp();
    // A reading passed the checks and is on display.
    void goodReading();
    // The link is down: nothing to wait for, the normal look back.
    void linkDown();

Q_SIGNALS:
    // message is the text shown while stale, also when the look is restored.
    void staleChanged(bool stale, const QString &message);

private:
    void becomeStale();
    void restore();

    VrMeter *m_temperatureMeter;
    VrMeter *m_humidityMeter;
    QLineEdit *m_temperatureText;
    QLineEdit *m_humidityText;
    QTimer m_timer;
    QDateTime m_since;
    // Between the link coming up and going down.
    bool m_watching = false;
    bool m_stale = false;
    // What the fields and needles looked like before they were greyed.
    QPalette m_temperaturePalette;
    QPalette m_humidityPalette;
    QColor m_temperatureNeedle;
    QColor m_humidityNeedle;
};

// Shows the watch's message on a station's message line, as a complaint: the next good reading
// takes it away, and so does the end of the link while it is still the message shown.
void showStaleMessages(LinkWatch *watch, MessageLine *line);

} // namespace talvent
