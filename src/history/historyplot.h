#pragma once

#include "historyfetcher.h"

#include <QString>
#include <QWidget>

class QCPAxisRect;
class QCPGraph;
class QCPItemStraightLine;
class QCustomPlot;

namespace talvent
{

// A station's history as two plots on one time axis: temperature above, humidity below. Each
// bucket draws its minimum-maximum band and its mean; buckets without a minute are gaps. The
// wheel zooms and dragging pans the time axis; the window fetches the new range and hands it
// back through setView. Hovering names the time and the values under the mouse.
class HistoryPlot : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryPlot(QWidget *parent = nullptr);
    ~HistoryPlot() override;

    // Shows the range [fromMs, toMs) on the time axis, without data until setView.
    void setRange(qint64 fromMs, qint64 toMs);
    qint64 fromMs() const;
    qint64 toMs() const;
    // The pixel columns of the plots: a range is fetched in as many buckets.
    int columns() const;

    void setView(const HistoryView &view);
    const HistoryView &view() const { return m_view; }

    // What hovering at the instant shows: the bucket's time and values, or that none is there.
    QString textAt(qint64 ms) const;
    QCustomPlot *plot() const { return m_plot; }

Q_SIGNALS:
    // The time axis was zoomed or panned by the mouse.
    void rangeChanged(qint64 fromMs, qint64 toMs);
    void hovered(const QString &text);
    // The plots were laid out to another width.
    void columnsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class BandFill;
    struct Band {
        QCPAxisRect *rect = nullptr;
        BandFill *fill = nullptr; // owned by the plot, as the graphs are
        QCPGraph *low = nullptr;
        QCPGraph *high = nullptr;
        QCPGraph *mean = nullptr;
        QCPItemStraightLine *cursor = nullptr;
    };
    Band addBand(QCPAxisRect *rect, const QString &title, const QColor &color);
    void axisMoved();
    void adjustTicks();
    int bucketAt(qint64 ms) const;
    void showCursor(qint64 ms, bool visible);

    QCustomPlot *m_plot = nullptr;
    Band m_temperature;
    Band m_humidity;
    HistoryView m_view;
    bool m_settingRange = false;
    int m_laidOutColumns = 0;
};

} // namespace talvent
