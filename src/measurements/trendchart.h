#pragma once

#include "widgets/zoombar.h"

#include <QColor>
#include <QPointF>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <vector>

class QCPGraph;
class QCPLayer;
class QCPTextElement;
class QCustomPlot;

namespace talvent
{

// One trend chart of a station: a line of minute samples over a fixed 0..span minute axis,
// with the zoom bar and the clear button that sit inside it. The window connects both.
class TrendChart : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Temperature, Humidity };
    Q_ENUM(Kind)

    explicit TrendChart(QWidget *parent = nullptr);
    ~TrendChart() override;

    // Applies the kind's look and creates the zoom bar and the clear button as children named
    // zoomBarName and clearButtonName; seriesName names the line. The clear button gets
    // Tahoma 13 px black when tahomaButtonFont is set, else the font it inherits.
    void setup(Kind kind, const QString &zoomBarName, const QString &clearButtonName,
               const QString &seriesName, bool tahomaButtonFont);

    Kind kind() const { return m_kind; }

    // The bottom axis's maximum in minutes; its minimum stays 0.
    double span() const;
    // Throws AppError for a span that is not above the axis minimum.
    void setSpan(double minutes);

    // Adds a point, keeping x ascending; the segment leading to it is drawn in its colour.
    void addPoint(double x, double y, const QColor &color);
    // A minute without a sample: the line breaks there instead of joining its neighbours.
    void addGap(double x);
    // Removes all points; the span stays.
    void clear();

    // The points, gaps not counted.
    int pointCount() const { return int(m_points.size()) - m_gaps; }
    // Breaks in the line since the last clear.
    int gapCount() const { return m_gaps; }
    QPointF pointAt(int i) const;
    QColor colorAt(int i) const;

    ZoomBar *zoomBar() const { return m_zoomBar; }
    QPushButton *clearButton() const { return m_clearButton; }
    QCustomPlot *plot() const { return m_plot; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Point {
        double x;
        double y;
        QColor color;
    };
    // What the next queued refresh has to redraw; a larger value includes the smaller ones.
    enum class Refresh { None, Line, Full };

    const Point *point(int i) const;
    void requestRefresh(Refresh level);
    void refresh();
    QCPGraph *addRun(const QColor &color);
    void rebuildRuns();

    Kind m_kind = Kind::Temperature;
    QCustomPlot *m_plot = nullptr;
    // The line lives on a layer with its own buffer once it has a point, so a new point
    // repaints only the line.
    QCPLayer *m_lineLayer = nullptr;
    QCPTextElement *m_title = nullptr;
    // One graph per run of equally coloured points; the first one is the named series.
    std::vector<QCPGraph *> m_runs;
    // Points in x order; a gap is a point whose y is NaN.
    std::vector<Point> m_points;
    int m_gaps = 0;
    ZoomBar *m_zoomBar = nullptr;
    QPushButton *m_clearButton = nullptr;
    Refresh m_pending = Refresh::None;
    bool m_refreshQueued = false;
};

// Sets the span of the four charts to 60 minutes, in that order.
void InitTrendCharts(TrendChart *c1, TrendChart *c2, TrendChart *c3, TrendChart *c4);

} // namespace talvent
