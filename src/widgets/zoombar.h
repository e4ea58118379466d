#pragma once

#include <QPoint>
#include <QPointer>
#include <QScrollBar>

class QLabel;

// A horizontal scroll bar for a chart's span in minutes; dragging its thumb shows the
// position in a small hint beside the pointer.
class ZoomBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit ZoomBar(QWidget *parent = nullptr);
    ~ZoomBar() override;

    // The hint shown while the thumb is dragged, or nullptr.
    QWidget *dragHint() const;
    // The hint's text for a position: a blank and the decimal number.
    static QString hintText(int position) { return u' ' + QString::number(position); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showHint();
    void hideHint();

    QPointer<QLabel> m_hint;
    QPoint m_pointer;
};
