/*
 * Draws a station's history as two QCustomPlot axis rects sharing one time axis in seconds since
 * the epoch, and turns mouse input into range changes and hover text. Ranges come in through
 * setRange and data through setView, which fills a BandFill and three graphs per quantity. The top
 * rect's time axis leads and is mirrored into the bottom one; its changes pass through axisMoved,
 * which holds the narrowest span, picks tick labels and emits rangeChanged unless setRange caused
 * them. An event filter on the QCustomPlot reports width changes, replaces wheel zooming and moves
 * the cursor line on the buffered overlay layer.
 */
#include "measurements/plotwidget.h"

#include "historyplot.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <limits>

namespace talvent
{

namespace
{

constexpr qint64 MinuteMs = 60000;
// The narrowest range the wheel zooms into: a quarter of an hour of minutes.
constexpr double NarrowestSeconds = 15 * 60;
// Both rects get these margins, so columns() is the plot's width less 80 pixels.
constexpr int LeftMargin = 64;
constexpr int RightMargin = 16;

// QCustomPlot's date-time ticker reads keys as seconds since the epoch.
double seconds(qint64 ms)
{
    return double(ms) / 1000.0;
}

QString timeText(qint64 ms, const QString &format)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(format);
}

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

// The buckets' minimum-maximum band, filled between its edges: one polygon per stretch without
// a gap, and only the stretches in view. QCustomPlot's channel fill between two graphs finds the
// same shape at ten times the cost, most of a year's redraw.
class HistoryPlot::BandFill : public QCPLayerable
{
public:
    // Drawn on the plot's main layer, clipped to its own axis rect.
    BandFill(QCPAxisRect *rect, const QColor &fill)
        : QCPLayerable(rect->parentPlot(), QStringLiteral("main")), m_rect(rect), m_fill(fill)
    {
    }
    // keys must be ascending, as draw bisects them; a NaN in low marks an empty bucket.
    void setData(const QVector<double> &keys, const QVector<double> &low,
                 const QVector<double> &high)
    {
        m_keys = keys;
        m_low = low;
        m_high = high;
    }
    const QVector<double> &keys() const { return m_keys; }

protected:
    QRect clipRect() const override { return m_rect->rect(); }
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override
    {
        applyAntialiasingHint(painter, mAntialiased, QCP::aeFills);
    }
    void draw(QCPPainter *painter) override
    {
        QCPAxis *time = m_rect->axis(QCPAxis::atBottom);
        QCPAxis *value = m_rect->axis(QCPAxis::atLeft);
        const QCPRange shown = time->range();
        const auto first = std::lower_bound(m_keys.cbegin(), m_keys.cend(), shown.lower);
        const auto last = std::upper_bound(m_keys.cbegin(), m_keys.cend(), shown.upper);
        // One key beyond each edge of the view is kept, so the band runs to the axis edges.
        // Example: keys 0, 10, 20, 30 with the view 12 to 25 give first at 20 and last at 30, so
        // from 1 and to 4 draw keys 10, 20 and 30.
        const qsizetype from = std::max<qsizetype>(0, first - m_keys.cbegin() - 1);
        const qsizetype to = std::min<qsizetype>(m_keys.size(), last - m_keys.cbegin() + 1);
        // The pixel spacing of the first two keys drawn, used as the spacing of every bucket.
        const double step =
            to - from > 1
                ? std::abs(time->coordToPixel(m_keys[from + 1]) - time->coordToPixel(m_keys[from]))
                : 0;
        if (to - from > 1 && step < 3) {
            // A column or so per bucket: a vertical stroke each, which the rasteriser fills far
            // faster than a polygon that zigzags up and down every pixel.
            QVector<QLineF> strokes;
            strokes.reserve(to - from);
            for (qsizetype i = from; i < to; ++i) {
                if (std::isnan(m_low[i]))
                    continue;
                const double x = time->coordToPixel(m_keys[i]);
                strokes << QLineF(x, value->coordToPixel(m_high[i]), x,
                                  value->coordToPixel(m_low[i]));
            }
            // Each stroke is a bucket's spacing wide, rounded up, so neighbouring strokes meet;
            // flat caps keep its ends at the maximum and minimum.
            painter->setPen(
                QPen(m_fill, std::max(1.0, std::ceil(step)), Qt::SolidLine, Qt::FlatCap));
            painter->drawLines(strokes);
            return;
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_fill);
        // band holds the upper edge left to right; lower is appended reversed so the polygon runs
        // back along the minima and closes.
        QPolygonF band;
        QVector<QPointF> lower;
        const auto flush = [&] {
            // A stretch of a single bucket has no width and is not drawn.
            if (band.size() > 1) {
                std::reverse(lower.begin(), lower.end());
                band += lower;
                painter->drawPolygon(band);
            }
            band.clear();
            lower.clear();
        };
        for (qsizetype i = from; i < to; ++i) {
            // An empty bucket ends the current stretch, leaving a gap.
            if (std::isnan(m_low[i])) {
                flush();
                continue;
            }
            const double x = time->coordToPixel(m_keys[i]);
            band << QPointF(x, value->coordToPixel(m_high[i]));
            lower << QPointF(x, value->coordToPixel(m_low[i]));
        }
        flush();
    }

private:
    QCPAxisRect *m_rect;
    QColor m_fill;
    QVector<double> m_keys, m_low, m_high;
};

HistoryPlot::HistoryPlot(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_plot = new QCustomPlot(this);
    m_plot->setObjectName(QStringLiteral("HistoryPlot"));
    layout->addWidget(m_plot);
    // Dragging is left to QCustomPlot; the wheel is taken over by the event filter.
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot->setNoAntialiasingOnDrag(true);
    m_plot->setPlottingHint(QCP::phFastPolylines, true);
    // The cursor line moves with the mouse on a layer of its own: the plots are not redrawn.
    m_plot->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmBuffered);
    // Mouse moves arrive without a button held, for the cursor and hover text.
    m_plot->setMouseTracking(true);
    m_plot->installEventFilter(this);

    QCPAxisRect *top = m_plot->axisRect();
    // A second axis rect in row 1 of the layout, under the default one.
    auto *bottom = new QCPAxisRect(m_plot);
    m_plot->plotLayout()->addElement(1, 0, bottom);
    // Fixed side margins: both plots start at the same x, and their pixel columns, which a
    // range is fetched in, follow from the widget's width alone, not from the values' labels.
    for (QCPAxisRect *rect : {top, bottom}) {
        rect->setAutoMargins(QCP::msTop | QCP::msBottom);
        rect->setMargins(QMargins(LeftMargin, 0, RightMargin, 0));
    }

    m_temperature = addBand(top, tr("Temperature (°C)"), QColor(200, 40, 30));
    m_humidity = addBand(bottom, tr("Humidity (%)"), QColor(30, 80, 190));
    // Only the lower plot labels times; both keep their tick marks.
    top->axis(QCPAxis::atBottom)->setTickLabels(false);

    // The bottom axis's own changes, from dragging in the lower plot, are copied up and so reach
    // axisMoved through this connection too.
    connect(top->axis(QCPAxis::atBottom), qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
            [this, bottom](const QCPRange &range) {
                bottom->axis(QCPAxis::atBottom)->setRange(range);
                axisMoved();
            });
    connect(bottom->axis(QCPAxis::atBottom), qOverload<const QCPRange &>(&QCPAxis::rangeChanged),
            this, [top](const QCPRange &range) { top->axis(QCPAxis::atBottom)->setRange(range); });
}

HistoryPlot::~HistoryPlot() = default;

HistoryPlot::Band HistoryPlot::addBand(QCPAxisRect *rect, const QString &title, const QColor &color)
{
    Band band;
    band.rect = rect;
    QCPAxis *time = rect->axis(QCPAxis::atBottom);
    QCPAxis *value = rect->axis(QCPAxis::atLeft);
    // Only the time axis drags and zooms; the value axis is set by setView.
    rect->setRangeDrag(Qt::Horizontal);
    rect->setRangeZoom(Qt::Horizontal);
    rect->setRangeDragAxes(time, nullptr);
    rect->setRangeZoomAxes(time, nullptr);
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    // Ticks are placed and labelled in the PC's local time.
    ticker->setDateTimeSpec(Qt::LocalTime);
    time->setTicker(ticker);
    value->setLabel(title);

    // Made first, so that it lies under the lines.
    // The band's tint, opaque: blending thousands of strokes costs more than drawing them.
    const auto tint = [](int c) { return c + (255 - c) * 200 / 255; };
    band.fill =
        new BandFill(rect, QColor(tint(color.red()), tint(color.green()), tint(color.blue())));
    band.low = m_plot->addGraph(time, value);
    band.high = m_plot->addGraph(time, value);
    band.mean = m_plot->addGraph(time, value);
    QColor edge = color;
    edge.setAlpha(90);
    band.low->setPen(QPen(edge, 1));
    band.high->setPen(QPen(edge, 1));
    band.mean->setPen(QPen(color.darker(120), 1.5));
    band.low->setName(title + tr(" minimum"));
    band.high->setName(title + tr(" maximum"));
    band.mean->setName(title + tr(" mean"));

    // Two points at one time and values 0 and 1 make the line vertical; a straight-line item runs
    // on past them, clipped to its rect.
    band.cursor = new QCPItemStraightLine(m_plot);
    band.cursor->setClipAxisRect(rect);
    for (QCPItemPosition *end : {band.cursor->point1, band.cursor->point2}) {
        end->setAxes(time, value);
        end->setAxisRect(rect);
    }
    band.cursor->setLayer(QStringLiteral("overlay"));
    band.cursor->setPen(QPen(QColor(80, 80, 80), 1, Qt::DotLine));
    band.cursor->setVisible(false);
    return band;
}

void HistoryPlot::setRange(qint64 fromMs, qint64 toMs)
{
    // The flag keeps axisMoved from widening a range the caller chose and from emitting
    // rangeChanged for it.
    m_settingRange = true;
    m_temperature.rect->axis(QCPAxis::atBottom)->setRange(seconds(fromMs), seconds(toMs));
    m_settingRange = false;
    adjustTicks();
    // Queued: drawn once, later in the event loop.
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

qint64 HistoryPlot::fromMs() const
{
    // Axis seconds back to whole milliseconds, rounded.
    return qint64(std::llround(m_temperature.rect->axis(QCPAxis::atBottom)->range().lower * 1000));
}

qint64 HistoryPlot::toMs() const
{
    return qint64(std::llround(m_temperature.rect->axis(QCPAxis::atBottom)->range().upper * 1000));
}

int HistoryPlot::columns() const
{
    // Example: a plot 1000 pixels wide has 920 columns; at least one, however narrow.
    return std::max(1, m_plot->width() - LeftMargin - RightMargin);
}

void HistoryPlot::axisMoved()
{
    QCPAxis *time = m_temperature.rect->axis(QCPAxis::atBottom);
    // Only ranges from the mouse are held to a quarter hour, about their centre.
    if (!m_settingRange && time->range().size() < NarrowestSeconds) {
        const double centre = time->range().center();
        time->setRange(centre - NarrowestSeconds / 2, centre + NarrowestSeconds / 2);
        return; // setRange comes back here
    }
    adjustTicks();
    if (!m_settingRange)
        Q_EMIT rangeChanged(fromMs(), toMs());
}

void HistoryPlot::adjustTicks()
{
    const double span = m_temperature.rect->axis(QCPAxis::atBottom)->range().size();
    // span is in seconds: up to two days shows clock time and day, up to ninety days day and year,
    // beyond that month and year.
    const QString format = span <= 2 * 86400    ? QStringLiteral("HH:mm\nd MMM")
                           : span <= 90 * 86400 ? QStringLiteral("d MMM\nyyyy")
                                                : QStringLiteral("MMM\nyyyy");
    for (const Band *band : {&m_temperature, &m_humidity}) {
        auto ticker = qSharedPointerCast<QCPAxisTickerDateTime>(
            band->rect->axis(QCPAxis::atBottom)->ticker());
        ticker->setDateTimeFormat(format);
    }
}

void HistoryPlot::setView(const HistoryView &view)
{
    m_view = view;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const qsizetype n = view.buckets.size();
    QVector<double> keys(n), tLow(n), tHigh(n), tMean(n), hLow(n), hHigh(n), hMean(n);
    // Extremes start at opposite ends of the double range, so any real value replaces them; with
    // no filled bucket, bottom stays above top.
    double tBottom = std::numeric_limits<double>::max(), tTop = -tBottom;
    double hBottom = tBottom, hTop = -tBottom;
    for (qsizetype i = 0; i < n; ++i) {
        const HistoryQuery::Bucket &b = view.buckets[i];
        // A key is its bucket's middle, the last bucket ending at bucketsToMs: a bucket from 10:00
        // to 11:00 is keyed at 10:30.
        const qint64 end = i + 1 < n ? view.buckets[i + 1].startMs : view.bucketsToMs;
        keys[i] = seconds(b.startMs + (end - b.startMs) / 2);
        // Empty buckets are NaN in every series, which the graphs draw as gaps and BandFill splits
        // its stretches at.
        if (b.count == 0) {
            tLow[i] = tHigh[i] = tMean[i] = hLow[i] = hHigh[i] = hMean[i] = nan;
            continue;
        }
        tLow[i] = b.tMin;
        tHigh[i] = b.tMax;
        tMean[i] = b.tMean;
        hLow[i] = b.hMin;
        hHigh[i] = b.hMax;
        hMean[i] = b.hMean;
        tBottom = std::min(tBottom, b.tMin);
        tTop = std::max(tTop, b.tMax);
        hBottom = std::min(hBottom, b.hMin);
        hTop = std::max(hTop, b.hMax);
    }
    m_temperature.fill->setData(keys, tLow, tHigh);
    m_humidity.fill->setData(keys, hLow, hHigh);
    // true tells QCustomPlot the keys are already sorted.
    m_temperature.low->setData(keys, tLow, true);
    m_temperature.high->setData(keys, tHigh, true);
    m_temperature.mean->setData(keys, tMean, true);
    m_humidity.low->setData(keys, hLow, true);
    m_humidity.high->setData(keys, hHigh, true);
    m_humidity.mean->setData(keys, hMean, true);
    // Values fill their plot with a little room; an empty range keeps the scale it had.
    const auto fit = [](QCPAxis *axis, double low, double high, double least) {
        if (low > high)
            return;
        // Room is 8% of the spread or the least given: temperatures 18 to 23 get 0.5 each side,
        // since 0.4 is less; humidity 40 to 60 gets 2, since 1.6 is less.
        const double room = std::max((high - low) * 0.08, least);
        axis->setRange(low - room, high + room);
    };
    fit(m_temperature.rect->axis(QCPAxis::atLeft), tBottom, tTop, 0.5);
    fit(m_humidity.rect->axis(QCPAxis::atLeft), hBottom, hTop, 2);
    // A column per bucket leaves nothing for antialiasing to smooth, and it would cost most of
    // the drawing; sparse lines keep it.
    const bool dense = n * 3 > columns();
    for (const Band *band : {&m_temperature, &m_humidity}) {
        band->fill->setAntialiased(!dense);
        for (QCPGraph *graph : {band->low, band->high, band->mean})
            graph->setAntialiased(!dense);
    }
    // A full replot, unlike setRange's queued one, so the new data shows at once.
    m_plot->replot();
}

int HistoryPlot::bucketAt(qint64 ms) const
{
    const auto &buckets = m_view.buckets;
    // Outside the fetched buckets, from the first start up to but not including bucketsToMs, there
    // is nothing to name.
    if (buckets.isEmpty() || ms < buckets.front().startMs || ms >= m_view.bucketsToMs)
        return -1;
    // upper_bound finds the first bucket starting after ms; the one before it holds ms, which
    // needs the buckets in start order.
    const auto after = std::upper_bound(
        buckets.begin(), buckets.end(), ms,
        [](qint64 value, const HistoryQuery::Bucket &b) { return value < b.startMs; });
    return int(after - buckets.begin()) - 1;
}

QString HistoryPlot::textAt(qint64 ms) const
{
    const int i = bucketAt(ms);
    if (i < 0)
        return timeText(ms, QStringLiteral("yyyy-MM-dd HH:mm")) + tr(": not fetched yet");
    const HistoryQuery::Bucket &b = m_view.buckets[i];
    const qint64 end =
        i + 1 < m_view.buckets.size() ? m_view.buckets[i + 1].startMs : m_view.bucketsToMs;
    // A bucket is named by its first and last minute: one from 10:00 to 11:00 reads 10:00 – 10:59,
    // and a one-minute bucket shows its start alone.
    const qint64 lastMinute = end - MinuteMs;
    QString when = timeText(b.startMs, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (lastMinute > b.startMs) {
        // The end's date is written out only when the bucket crosses midnight.
        const bool sameDay = QDateTime::fromMSecsSinceEpoch(b.startMs).date() ==
                             QDateTime::fromMSecsSinceEpoch(lastMinute).date();
        when += QStringLiteral(" – ") +
                timeText(lastMinute,
                         sameDay ? QStringLiteral("HH:mm") : QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    if (b.count == 0)
        return when + tr(": no sample");
    // A single minute has one reading, so only its value is shown; more minutes show minimum, mean
    // and maximum.
    if (b.count == 1)
        return when +
               tr(": temperature %1 °C, humidity %2 %").arg(number(b.tMean, 1), number(b.hMean, 0));
    return when + tr(": temperature %1 / %2 / %3 °C, humidity %4 / %5 / %6 % (min / mean / max "
                     "of %7 minutes)")
                      .arg(number(b.tMin, 1), number(b.tMean, 2), number(b.tMax, 1),
                           number(b.hMin, 0), number(b.hMean, 1), number(b.hMax, 0))
                      .arg(b.count);
}

void HistoryPlot::showCursor(qint64 ms, bool visible)
{
    for (const Band *band : {&m_temperature, &m_humidity}) {
        band->cursor->point1->setCoords(seconds(ms), 0);
        band->cursor->point2->setCoords(seconds(ms), 1);
        band->cursor->setVisible(visible);
    }
    // Only the overlay layer is redrawn, from its own buffer.
    m_plot->layer(QStringLiteral("overlay"))->replot();
}

bool HistoryPlot::eventFilter(QObject *watched, QEvent *event)
{
    // A wider or narrower plot has other columns: its range is fetched again in as many.
    if (watched == m_plot && event->type() == QEvent::Resize && columns() != m_laidOutColumns) {
        // m_laidOutColumns starts at 0 and columns() is at least 1, so the first resize always
        // reports.
        m_laidOutColumns = columns();
        Q_EMIT columnsChanged();
    }
    if (watched == m_plot && event->type() == QEvent::Wheel) {
        // Zoomed about the mouse as QCustomPlot would, but drawn once, when the range at its
        // new resolution arrives, instead of once more before it with the old columns.
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint at = wheel->position().toPoint();
        // A wheel outside both plots, over labels or margins, is swallowed: it neither zooms nor
        // reaches QCustomPlot.
        if (!m_temperature.rect->rect().contains(at) && !m_humidity.rect->rect().contains(at))
            return true;
        QCPAxis *time = m_temperature.rect->axis(QCPAxis::atBottom);
        // A standard notch is 120 eighths of a degree, so one notch applies the rect's zoom factor
        // once and the other way its inverse.
        const double steps = wheel->angleDelta().y() / 120.0;
        // The change runs through axisMoved like any other, which may widen it and asks for a
        // fetch.
        time->scaleRange(std::pow(m_temperature.rect->rangeZoomFactor(Qt::Horizontal), steps),
                         time->pixelToCoord(at.x()));
        return true;
    }
    if (watched == m_plot && event->type() == QEvent::MouseMove) {
        const auto *move = static_cast<QMouseEvent *>(event);
        const QPointF at = move->position();
        const bool inside = m_temperature.rect->rect().contains(at.toPoint()) ||
                            m_humidity.rect->rect().contains(at.toPoint());
        if (inside) {
            // Both rects share margins and range, so the top axis converts x for either plot.
            const double key = m_temperature.rect->axis(QCPAxis::atBottom)->pixelToCoord(at.x());
            const auto ms = qint64(std::llround(key * 1000));
            showCursor(ms, true);
            Q_EMIT hovered(textAt(ms));
        } else {
            showCursor(0, false);
            Q_EMIT hovered(QString());
        }
    } else if (watched == m_plot && event->type() == QEvent::Leave) {
        showCursor(0, false);
        Q_EMIT hovered(QString());
    }
    // The base filter returns false, so these events still reach QCustomPlot, which does the
    // dragging.
    return QWidget::eventFilter(watched, event);
}

} // namespace talvent
