#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <utility>

class QApplication;
class QLabel;
class QWidget;

// Shows every widget's tool tip as a balloon with a bold title and a description, 300 ms after
// the pointer comes to rest on the widget, for 2000 ms. A widget with the dynamic property
// "plainTooltip" set to true keeps Qt's ordinary tool tip.
class BalloonHint : public QObject
{
    Q_OBJECT

public:
    // Installs the one balloon hint on the application (once; later calls return the same one).
    static BalloonHint *install(QApplication *app);
    // The installed balloon hint, or nullptr.
    static BalloonHint *instance();

    explicit BalloonHint(QObject *parent = nullptr);
    ~BalloonHint() override;

    // The title is the hint up to its first "|", the description the rest; no "|" gives a
    // title only.
    static std::pair<QString, QString> splitHint(const QString &hint);

    // The widget whose hint a pointer at rest over w shows: w or its nearest ancestor with a
    // tool tip, within w's window; nullptr when that one keeps a plain tool tip or there is none.
    static QWidget *hintTarget(QWidget *w);

    int showDelay() const { return m_showTimer.interval(); }
    int hideDelay() const { return m_hideTimer.interval(); }
    void setDelays(int showMs, int hideMs);

    // The balloon window while one is shown, else nullptr.
    QWidget *balloon() const;
    QString shownTitle() const { return m_title; }
    QString shownText() const { return m_text; }
    // The widget whose balloon is waiting for the pointer to rest, or nullptr.
    QWidget *pendingTarget() const;
    // The widget whose balloon is shown, or nullptr.
    QWidget *shownTarget() const;

    // Ends any balloon now, shown or waiting.
    void hideBalloon();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hover(QWidget *w, QPoint globalPos);
    void showBalloon();

    QTimer m_showTimer;
    QTimer m_hideTimer;
    QPointer<QWidget> m_hovered;
    QPointer<QWidget> m_pending;
    QPointer<QWidget> m_shownFor;
    QPointer<QWidget> m_expired;
    QPointer<QWidget> m_balloon;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    QPoint m_pointer;
    QString m_title;
    QString m_text;
};
