#include "measurements/plotwidget.h"

#include "trendchart.h"

#include "core/apperror.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QResizeEvent>
#include <QShowEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace talvent
{

namespace
{

const QColor kSilver(192, 192, 192);
const QColor kMaroon(128, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);

QFont pixelFont(int pixels, const QString &family = QString())
{
    QFont font;
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPixelSize(pixels);
    return font;
}

// Whole-minute steps with a fixed number of minor ticks between labels.
class StepTicker : public QCPAxisTickerFixed
{
public:
    StepTicker(ScaleStrategy strategy, int subTicks) : m_subTicks(subTicks)
    {
        setTickStep(1.0);
        setScaleStrategy(strategy);
    }

protected:
    int getSubTickCount(double tickStep) override
    {
        return m_subTicks < 0 ? QCPAxisTickerFixed::getSubTickCount(tickStep) : m_subTicks;
    }

private:
    int m_subTicks;
};

void styleAxis(QCPAxis *axis, const QString &title)
{
    axis->setLabel(title);
    axis->setLabelFont(pixelFont(16));
    axis->setTickLabelFont(pixelFont(13));
    axis->grid()->setPen(QPen(Qt::white, 0, Qt::DotLine));
    axis->grid()->setZeroLinePen(Qt::NoPen);
}

struct KindLook {
    QString title;
    int titlePixels;
    QString hint;
    QString leftTitle;
    double leftMax;
    QString clearText;
    QRect zoomGeometry;
    QString zoomHint;
    QRect clearGeometry;
    QColor seriesColor;
};

KindLook lookOf(TrendChart::Kind kind)
{
    if (kind == TrendChart::Kind::Temperature)
        return {QStringLiteral("Ambient Temperature"),
                21,
                QStringLiteral("Graphicaly shows temperature"),
                QStringLiteral("Temperature (\u00B0C)  "),
                50.0,
                QStringLiteral("Clear graph"),
                QRect(14, 440, 160, 17),
                QStringLiteral("Zoom temperature"),
                QRect(402, 16, 75, 25),
                kRed};
    return {QStringLiteral("Ambient Humidity"),
            19,
            QStringLiteral("Graphicaly shows humidity"),
            QStringLiteral("Humidity (%)"),
            100.0,
            QStringLiteral("Clear Graph"),
            QRect(16, 440, 169, 17),
            QStringLiteral("Zoom Humidity"),
            QRect(340, 15, 75, 25),
            kGreen};
}

} // namespace

TrendChart::TrendChart(QWidget *parent) : QWidget(parent), m_plot(new QCustomPlot(this))
{
    // The plot queues a replot of itself on creation; this chart draws when it is first shown,
    // so a chart on a hidden tab costs nothing at start-up.
    QCoreApplication::removePostedEvents(m_plot, QEvent::MetaCall);
    // Any replot draws everything as it stands, so what was waiting for the next one is done.
    connect(m_plot, &QCustomPlot::beforeReplot, this, [this] { m_pending = Refresh::None; });
    m_plot->setGeometry(rect());
    m_plot->setBackground(QBrush(kSilver));
    m_plot->setInteractions(QCP::Interactions());
    m_plot->legend->setVisible(false);
    m_plot->xAxis2->setVisible(false);
    m_plot->yAxis2->setVisible(false);
    m_plot->xAxis->setTicker(
        QSharedPointer<QCPAxisTicker>(new StepTicker(QCPAxisTickerFixed::ssMultiples, -1)));
    styleAxis(m_plot->xAxis, QStringLiteral("Time (mins)"));
    m_plot->xAxis->setRange(0.0, 1440.0);

    // The line's layer is the top one, so every layer under it shares one paint buffer (the
    // overlay's own buffer is for selection rectangles, and this chart takes no mouse input).
    m_plot->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    m_plot->addLayer(QStringLiteral("line"), m_plot->layer(QStringLiteral("overlay")),
                     QCustomPlot::limAbove);
    // The line gets a buffer of its own with its first point (an empty chart has no line to
    // keep apart, and each buffer is a chart-sized image).
    m_lineLayer = m_plot->layer(QStringLiteral("line"));
    addRun(kRed);
}

TrendChart::~TrendChart() = default;

QCPGraph *TrendChart::addRun(const QColor &color)
{
    QCPGraph *graph = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
    graph->setLayer(m_lineLayer);
    graph->setLineStyle(QCPGraph::lsLine);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    graph->setPen(QPen(color, 1));
    if (!m_runs.empty()) {
        graph->setName(m_runs.front()->name());
        graph->setObjectName(m_runs.front()->objectName());
    }
    m_runs.push_back(graph);
    return graph;
}

void TrendChart::setup(Kind kind, const QString &zoomBarName, const QString &clearButtonName,
                       const QString &seriesName, bool tahomaButtonFont)
{
    m_kind = kind;
    const KindLook look = lookOf(kind);
    setToolTip(look.hint);

    if (!m_title) {
        m_plot->plotLayout()->insertRow(0);
        m_title = new QCPTextElement(m_plot);
        m_plot->plotLayout()->addElement(0, 0, m_title);
    }
    m_title->setText(look.title);
    m_title->setTextColor(kMaroon);
    m_title->setFont(pixelFont(look.titlePixels));

    QCPAxis *left = m_plot->yAxis;
    styleAxis(left, look.leftTitle);
    left->setRange(0.0, look.leftMax);
    if (kind == Kind::Temperature) {
        // A label and a grid line at every degree, ten minor ticks between, no major tick marks.
        left->setTicker(
            QSharedPointer<QCPAxisTicker>(new StepTicker(QCPAxisTickerFixed::ssNone, 10)));
        left->setTickLength(0, 0);
    } else {
        left->setTicker(
            QSharedPointer<QCPAxisTicker>(new StepTicker(QCPAxisTickerFixed::ssMultiples, -1)));
    }

    for (QCPGraph *graph : m_runs) {
        graph->setName(kind == Kind::Temperature ? QStringLiteral("Temperature") : seriesName);
        graph->setObjectName(seriesName);
    }
    if (m_points.empty())
        m_runs.front()->setPen(QPen(look.seriesColor, 1));

    if (!m_zoomBar)
        m_zoomBar = new ZoomBar(this);
    m_zoomBar->setObjectName(zoomBarName);
    m_zoomBar->setGeometry(look.zoomGeometry);
    m_zoomBar->setToolTip(look.zoomHint);
    m_zoomBar->raise();

    if (!m_clearButton)
        m_clearButton = new QPushButton(this);
    m_clearButton->setObjectName(clearButtonName);
    m_clearButton->setGeometry(look.clearGeometry);
    m_clearButton->setText(look.clearText);
    if (tahomaButtonFont) {
        m_clearButton->setFont(pixelFont(13, QStringLiteral("Tahoma")));
        QPalette palette = m_clearButton->palette();
        palette.setColor(QPalette::ButtonText, Qt::black);
        m_clearButton->setPalette(palette);
    }
    m_clearButton->raise();

    requestRefresh(Refresh::Full);
}

double TrendChart::span() const
{
    return m_plot->xAxis->range().upper;
}

void TrendChart::setSpan(double minutes)
{
    if (!std::isfinite(minutes) || minutes <= 0.0)
        throw AppError(QStringLiteral("Axis maximum must be above its minimum"));
    if (minutes == span())
        return;
    m_plot->xAxis->setRange(0.0, minutes);
    requestRefresh(Refresh::Full);
}

void TrendChart::addPoint(double x, double y, const QColor &color)
{
    if (m_lineLayer->mode() != QCPLayer::lmBuffered)
        m_lineLayer->setMode(QCPLayer::lmBuffered);
    if (m_points.empty()) {
        m_runs.front()->setPen(QPen(color, 1));
    } else if (x < m_points.back().x || color != m_points.back().color) {
        // Rare: a point out of order or in a new colour; lay the runs out again.
        const auto at = std::upper_bound(m_points.begin(), m_points.end(), x,
                                         [](double key, const Point &p) { return key < p.x; });
        m_points.insert(at, Point{x, y, color});
        rebuildRuns();
        requestRefresh(Refresh::Line);
        return;
    }
    m_points.push_back(Point{x, y, color});
    m_runs.back()->addData(x, y);
    requestRefresh(Refresh::Line);
}

void TrendChart::addGap(double x)
{
    // A gap before the first point or after another gap breaks nothing.
    if (m_points.empty() || std::isnan(m_points.back().y) || x <= m_points.back().x)
        return;
    const QColor color = m_points.back().color;
    m_points.push_back(Point{x, std::numeric_limits<double>::quiet_NaN(), color});
    ++m_gaps;
    // QCustomPlot draws no line into or out of a NaN value.
    m_runs.back()->addData(x, std::numeric_limits<double>::quiet_NaN());
    requestRefresh(Refresh::Line);
}

void TrendChart::rebuildRuns()
{
    while (m_runs.size() > 1) {
        m_plot->removeGraph(m_runs.back());
        m_runs.pop_back();
    }
    QCPGraph *run = m_runs.front();
    run->data()->clear();
    if (m_points.empty())
        return;
    run->setPen(QPen(m_points.front().color, 1));
    run->addData(m_points.front().x, m_points.front().y);
    for (size_t i = 1; i < m_points.size(); ++i) {
        const Point &p = m_points[i];
        if (p.color != run->pen().color()) {
            // The new run starts at the previous point so the line stays joined.
            run = addRun(p.color);
            run->addData(m_points[i - 1].x, m_points[i - 1].y);
        }
        run->addData(p.x, p.y);
    }
}

void TrendChart::clear()
{
    m_points.clear();
    m_gaps = 0;
    rebuildRuns();
    requestRefresh(Refresh::Line);
}

const TrendChart::Point *TrendChart::point(int i) const
{
    if (i < 0 || i >= pointCount())
        return nullptr;
    if (m_gaps == 0)
        return &m_points[size_t(i)];
    for (const Point &p : m_points)
        if (!std::isnan(p.y) && i-- == 0)
            return &p;
    return nullptr;
}

QPointF TrendChart::pointAt(int i) const
{
    const Point *p = point(i);
    return p ? QPointF(p->x, p->y) : QPointF();
}

QColor TrendChart::colorAt(int i) const
{
    const Point *p = point(i);
    return p ? p->color : QColor();
}

void TrendChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_plot->setGeometry(rect());
}

void TrendChart::requestRefresh(Refresh level)
{
    m_pending = std::max(m_pending, level);
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // One redraw per turn of the event loop, however many changes came before it.
    QMetaObject::invokeMethod(this, &TrendChart::refresh, Qt::QueuedConnection);
}

void TrendChart::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // What changed while the chart was hidden (on the other tab) is drawn now, in one go.
    if (m_pending != Refresh::None)
        requestRefresh(Refresh::Full);
}

void TrendChart::refresh()
{
    m_refreshQueued = false;
    // A chart nobody sees is not drawn; its showing draws it.
    if (!isVisible()) {
        if (m_pending != Refresh::None)
            m_pending = Refresh::Full;
        return;
    }
    const Refresh level = m_pending;
    m_pending = Refresh::None;
    if (level == Refresh::Full) {
        m_plot->replot(QCustomPlot::rpQueuedRefresh);
    } else if (level == Refresh::Line) {
        // The line stays inside the axis rect: repaint that alone, not the title, the axes and
        // the zoom bar and button over them; unless the layer had to replot the whole plot.
        bool whole = false;
        const QMetaObject::Connection watch =
            connect(m_plot, &QCustomPlot::beforeReplot, this, [&whole] { whole = true; });
        const bool live = m_plot->updatesEnabled();
        m_plot->setAttribute(Qt::WA_UpdatesDisabled, true);
        m_lineLayer->replot();
        m_plot->setAttribute(Qt::WA_UpdatesDisabled, !live);
        disconnect(watch);
        if (whole)
            m_plot->update();
        else
            m_plot->update(m_plot->axisRect()->rect());
    }
}

void InitTrendCharts(TrendChart *c1, TrendChart *c2, TrendChart *c3, TrendChart *c4)
{
    for (TrendChart *chart : {c1, c2, c3, c4})
        chart->setSpan(60.0);
}

} // namespace talvent
