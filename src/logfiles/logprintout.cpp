/*
 * Prints a log table through a QPrinter. TablePrinter measures column widths and row heights in
 * the printer's device pixels, splits the columns into groups and the rows into pages, then paints
 * each page: margin items, title, cells and borders. When the printer cannot make copies itself,
 * it paints the copies as extra pages. printLogTable sets the orientation before it builds
 * TablePrinter, because the constructor reads the page layout. For PDF output to a file, the pages
 * go into a ScratchFile while OutputFileName redirects the printer, and the target is replaced
 * only after print() returns; on an exception the scratch file's destructor removes it.
 */
#include "logprintout.h"

#include "core/apperror.h"
#include "core/regional.h"
#include "core/timesource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace talvent
{

namespace
{

// Turns a height in 96-dpi pixels into points, so 13 px becomes 13 * 72 / 96 = 9.75 pt; sizes
// below 1 are raised to 1 px (0.75 pt). Each PrintFontStyle bit sets one font flag.
QFont makeFont(const QString &name, int pixels, int style)
{
    QFont font(name);
    // A character height in 96-dpi pixels, as points so every device scales it alike.
    font.setPointSizeF(std::max(1, pixels) * 72.0 / 96.0);
    font.setBold(style & StyleBold);
    font.setItalic(style & StyleItalic);
    font.setUnderline(style & StyleUnderline);
    font.setStrikeOut(style & StyleStrikeOut);
    return font;
}

// Only the three Top positions count as top; None and the bottom positions are treated as bottom
// by drawPageItems and drawTitle.
bool isTop(PrintPosition p)
{
    return p == PrintPosition::TopLeft || p == PrintPosition::TopCenter ||
           p == PrintPosition::TopRight;
}

// An empty name means output to a printer device rather than a file, so the message names no file.
AppError cannotStart(const QString &fileName)
{
    return AppError(fileName.isEmpty() ? QStringLiteral("Printer selected is not valid")
                                       : QStringLiteral("Cannot print to \"%1\"").arg(fileName));
}

// A new file beside the one printed to, which the printout goes into; it takes the target's
// place only when the printout is complete and is removed otherwise, so a cancelled or failed
// printout leaves the target as it was.
class ScratchFile
{
public:
    // m_name keeps the target as given, for error text. m_target follows a symlink so that the
    // rename replaces the real file rather than the link.
    explicit ScratchFile(const QString &target) : m_name(target)
    {
        const QFileInfo info(target);
        // Through a link, as the printer itself would write.
        m_target = info.isSymLink() ? info.symLinkTarget() : target;
        const QFileInfo real(m_target);
        for (int attempt = 0; attempt < 8 && m_path.isEmpty(); ++attempt) {
            const QString path = real.dir().filePath(
                QStringLiteral(".%1.%2.tmp")
                    .arg(real.fileName())
                    .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0')));
            // Made as the printer would make the target: read and write as the umask allows.
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                m_path = path;
            else if (!file.exists())
                break;
        }
        // Without a scratch file nothing can be printed, so this fails before any page is painted.
        if (m_path.isEmpty())
            throw cannotStart(target);
    }
    // A path still held means replaceTarget never completed, so the partial printout is deleted.
    ~ScratchFile()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    // A copy would be a second owner of the same path, and each owner would remove it.
    Q_DISABLE_COPY_MOVE(ScratchFile)

    const QString &path() const { return m_path; }

    // rename() replaces the target in one step: a reader sees the old file or the new one.
    void replaceTarget()
    {
        // The User flags say what this process may do, not what the file allows.
        if (QFileInfo::exists(m_target))
            QFile::setPermissions(m_path,
                                  QFile::permissions(m_target) &
                                      ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser));
        // std::rename replaces an existing target on POSIX. On failure m_path stays set, so the
        // destructor still removes the scratch file.
        if (std::rename(QFile::encodeName(m_path).constData(),
                        QFile::encodeName(m_target).constData()) != 0)
            throw cannotStart(m_name);
        // From here the file belongs to the target and must not be removed.
        m_path.clear();
    }

private:
    const QString m_name; // as the printer has it, for errors
    // The file actually replaced: the link's target when the given name is a symlink.
    QString m_target;
    // The scratch file while this object owns it; empty after replaceTarget.
    QString m_path;
};

// Points the printer at another file for one printout, and back at its own afterwards.
class OutputFileName
{
public:
    // The printer's own name is read before it is changed, so the destructor can put it back.
    OutputFileName(QPrinter *printer, const QString &fileName)
        : m_printer(printer), m_own(printer->outputFileName())
    {
        printer->setOutputFileName(fileName);
    }
    // Restoring in the destructor also covers exceptions thrown while printing.
    ~OutputFileName() { m_printer->setOutputFileName(m_own); }
    Q_DISABLE_COPY_MOVE(OutputFileName)

private:
    QPrinter *m_printer;
    const QString m_own;
};

// Left and right positions keep their side; the centre positions and None fall to the default,
// centred.
Qt::Alignment horizontalAlignment(PrintPosition p)
{
    switch (p) {
    case PrintPosition::TopLeft:
    case PrintPosition::BottomLeft:
        return Qt::AlignLeft;
    case PrintPosition::TopRight:
    case PrintPosition::BottomRight:
        return Qt::AlignRight;
    default:
        return Qt::AlignHCenter;
    }
}

// One printout of a table: measures it, splits it into pages and paints them, all in device
// pixels of the printer.
class TablePrinter
{
public:
    // m_mm and m_px turn settings units into device pixels: at 600 dpi, 1 mm is about 23.6 px and
    // one 96-dpi pixel is 6.25 px. m_paper is the full sheet, which matches the full-page mode set
    // by printLogTable. With useDisplFont, the cell and header-row fonts are fixed, but the page
    // header and footer fonts still come from the settings.
    TablePrinter(const LogTable &table, const PrintSettings &settings, QPrinter *printer)
        : m_table(table), m_s(settings), m_printer(printer), m_fileName(printer->outputFileName()),
          m_mm(printer->resolution() / 25.4), m_px(printer->resolution() / 96.0),
          m_paper(printer->pageLayout().fullRectPixels(printer->resolution())),
          m_content(m_paper.adjusted(settings.leftSize * m_mm, settings.headerSize * m_mm,
                                     -settings.rightSize * m_mm, -settings.footerSize * m_mm)),
          m_cellFont(settings.useDisplFont
                         ? makeFont(QStringLiteral("Tahoma"), 19, 0)
                         : makeFont(settings.fontName, settings.fontSize, settings.fontStyle)),
          m_cellColor(settings.useDisplFont ? QColor(Qt::black) : settings.fontColor),
          m_fixedFont(settings.useDisplFont
                          ? makeFont(QStringLiteral("Tahoma"), 15, StyleBold)
                          : makeFont(settings.headerFontName, settings.headerFontSize,
                                     settings.headerFontStyle)),
          m_fixedColor(settings.useDisplFont ? QColor(0x80, 0, 0) : settings.headerFontColor),
          m_headerFont(
              makeFont(settings.headerFontName, settings.headerFontSize, settings.headerFontStyle)),
          m_footerFont(
              makeFont(settings.footerFontName, settings.footerFontSize, settings.footerFontStyle)),
          m_lineHeight(QFontMetricsF(m_headerFont, printer).height())
    {
        // Order matters: paginate reads the widths, row heights, scale and title height that
        // measure computes.
        measure();
        paginate();
    }

    // Column groups are the outer loop of page numbering. With 2 column groups and 3 row pages,
    // pages 1 to 3 are the first columns down the table, 4 to 6 the rest, 6 pages in all.
    void print(const WorkProgress &progress)
    {
        QPainter painter;
        if (!painter.begin(m_printer))
            throw cannotStart(m_fileName);
        const int pages = int(m_rowPages.size() * m_columnGroups.size());
        // A printer that cannot make copies itself (a PDF file) gets each copy as pages.
        const int copies =
            m_printer->supportsMultipleCopies() ? 1 : qMax(1, m_printer->copyCount());
        // Collated copies repeat the whole sequence and uncollated ones repeat each page in place:
        // 2 copies of 3 pages give 1 2 3 1 2 3 or 1 1 2 2 3 3.
        const bool collate = m_printer->collateCopies();
        // Counts every painted page, copies included, so progress reaches its total exactly on the
        // last page.
        const qint64 total = qint64(pages) * copies;
        qint64 done = 0;
        bool first = true;
        for (int set = 0; set < (collate ? copies : 1); ++set) {
            int page = 0;
            for (const auto &columns : m_columnGroups) {
                for (size_t rowPage = 0; rowPage < m_rowPages.size(); ++rowPage) {
                    ++page;
                    for (int copy = 0; copy < (collate ? 1 : copies); ++copy) {
                        // The first page is already open once begin() succeeds, so newPage runs
                        // only between pages.
                        if (!std::exchange(first, false) && !m_printer->newPage())
                            throw AppError(QStringLiteral("Printing failed"));
                        drawPageItems(painter, page, pages);
                        // The title comes first because the table's top depends on it.
                        const double tableTop = drawTitle(painter);
                        drawTable(painter, tableTop, columns, rowPage);
                        if (!progress.go(++done, total)) {
                            // An engine that can drop the job does (Qt's PDF and CUPS ones
                            // cannot); a file printed to is looked after by its scratch file.
                            m_printer->abort();
                            throw WorkCancelled();
                        }
                    }
                }
            }
        }
        // end() finishes the output. Its failure throws, so printLogTable never reaches
        // replaceTarget.
        if (!painter.end())
            throw AppError(QStringLiteral("Printing failed"));
    }

private:
    using Span = std::pair<int, int>; // first and last index

    // Column widths, row heights and the scale that fits the table to the page.
    void measure()
    {
        const int columns = m_table.columnCount();
        const QFontMetricsF cellMetrics(m_cellFont, m_printer);
        const QFontMetricsF fixedMetrics(m_fixedFont, m_printer);
        const double columnGap = m_s.columnSpacing * m_mm;
        m_widths.assign(size_t(columns), 0);
        for (int c = 0; c < columns; ++c) {
            double width = 0;
            // Width comes from the first of these that applies: the fixed width, the widest text
            // when noAutoSize is off, else the grid's width. The column gap is added in every
            // case.
            if (m_s.useFixedWidth) {
                width = m_s.fixedWidth * m_mm;
            } else if (!m_s.noAutoSize) {
                QString last;
                for (int r = 0; r < m_table.rowCount(); ++r) {
                    const QString text = m_table.cell(c, r);
                    // Row 0 is measured with the header-row font and the other rows with the cell
                    // font. From row 2 on, a text equal to the last one measured is skipped,
                    // because the same font gives the same width.
                    if (text.isEmpty() || (r > 1 && text == last))
                        continue;
                    last = text;
                    width = std::max(width,
                                     (r == 0 ? fixedMetrics : cellMetrics).horizontalAdvance(text));
                }
            } else {
                // Grid widths are in 96-dpi pixels; a negative width counts as 0.
                width = std::max(0, m_table.columnWidth(c)) * m_px;
            }
            m_widths[size_t(c)] = width + columnGap;
        }
        // Inset of the text from each column edge: half the gap, at least two 96-dpi pixels. At
        // 600 dpi with 2 mm spacing that is max(23.6, 12.5) = 23.6 px.
        m_pad = std::max(columnGap / 2, 2 * m_px);

        const double rowGap = m_s.rowSpacing * m_mm;
        // A fixed height replaces the row spacing, while a fixed width still gets the column gap
        // added.
        if (m_s.useFixedHeight) {
            m_headerRowHeight = m_rowHeight = m_s.fixedHeight * m_mm;
        } else if (m_s.noAutoSizeRow) {
            m_headerRowHeight = m_rowHeight = 25 * m_px + rowGap;
        } else {
            m_headerRowHeight = fixedMetrics.height() + rowGap;
            m_rowHeight = cellMetrics.height() + rowGap;
        }

        double tableWidth = 0;
        for (const double w : m_widths)
            tableWidth += w;
        // Example: a content width of 4000 and a table of 5000 give fit 0.8; Always and Shrink use
        // 0.8 and Grow keeps 1. Never leaves the scale at 1, and an empty table gives fit 1.
        const double fit = tableWidth > 0 ? m_content.width() / tableWidth : 1;
        switch (m_s.fitToPage) {
        case PrintFit::Never:
            break;
        case PrintFit::Always:
            m_scale = fit;
            break;
        case PrintFit::Shrink:
            m_scale = std::min(1.0, fit);
            break;
        case PrintFit::Grow:
            m_scale = std::max(1.0, fit);
            break;
        }

        // The title text is split at LF, then padded with empty lines up to titleLines; extra
        // lines beyond that count are kept. Example: "A\nB" with titleLines 3 gives 3 lines and a
        // height of 3 line heights plus titleSpacing.
        if (m_s.title != PrintPosition::None) {
            if (!m_s.titleText.isEmpty())
                m_titleLines = m_s.titleText.split(u'\n');
            while (m_titleLines.size() < m_s.titleLines)
                m_titleLines.append(QString());
        }
        m_titleHeight = m_titleLines.isEmpty()
                            ? 0
                            : m_titleLines.size() * m_lineHeight + m_s.titleSpacing * m_mm;
    }

    // Columns that do not fit one page's width go on further pages; rows fill each page's
    // height under the title, the header row first and again on every page when it repeats.
    void paginate()
    {
        const int columns = m_table.columnCount();
        // Page width in unscaled table units, so a scale of 0.8 fits 1.25 times as much.
        const double pageWidth = m_content.width() / m_scale;
        for (int c = 0; c < columns;) {
            double width = m_widths[size_t(c)];
            int last = c;
            // A group always takes at least one column, even one wider than the page, then grows
            // while the next column fits. Widths 300, 400 and 500 on an 800-wide page give groups
            // (0,1) and (2,2).
            while (last + 1 < columns && width + m_widths[size_t(last) + 1] <= pageWidth)
                width += m_widths[size_t(++last)];
            m_columnGroups.emplace_back(c, last);
            c = last + 1;
        }
        // A table without columns still gets one group, so each row page prints once; (0,-1)
        // leaves drawTable's column loop empty.
        if (m_columnGroups.empty())
            m_columnGroups.emplace_back(0, -1);

        const int rows = m_table.rowCount();
        // The title height is taken from every page, because drawTitle draws the title on each
        // one.
        const double pageHeight = (m_content.height() - m_titleHeight) / m_scale;
        // Data rows start at 1, after the header row. The do-while makes at least one row page;
        // with 0 or 1 rows it is the empty span (1,0).
        int r = 1;
        do {
            double used = hasHeaderRow(m_rowPages.size()) ? m_headerRowHeight : 0;
            const int first = r;
            // The r == first case puts at least one row on every page, even a row too tall for it,
            // so the loop always advances. With a page of 1000, a header of 100 and rows of 90, a
            // page holds rows 1 to 10.
            while (r < rows && (r == first || used + m_rowHeight <= pageHeight)) {
                used += m_rowHeight;
                ++r;
            }
            m_rowPages.emplace_back(first, r - 1);
        } while (r < rows);
    }

    // The header row needs a non-empty table. It goes on the first page, and on later pages only
    // when repeatFixedRows is set.
    bool hasHeaderRow(size_t rowPage) const
    {
        return m_table.rowCount() > 0 && (rowPage == 0 || m_s.repeatFixedRows);
    }

    // Date, time and page number in the top and bottom margins.
    void drawPageItems(QPainter &painter, int page, int pages) const
    {
        // Read once per page, so all items on a page show the same moment.
        const QDateTime now = timeSource().now();
        const std::pair<PrintPosition, QString> items[] = {
            {m_s.date, m_s.date == PrintPosition::None
                           ? QString()
                           : QLocale().toString(now.date(), qtDateFormat(m_s.dateFormat))},
            {m_s.time, m_s.time == PrintPosition::None ? QString() : longTimeText(now.time())},
            {m_s.pageNr, m_s.pagePrefix + QString::number(page) + m_s.pageNumSep +
                             QString::number(pages) + m_s.pageSuffix}};
        // Items that share a position are joined by two spaces, in the order date, time, page
        // number. An item at None matches no position here and is never drawn.
        for (const PrintPosition position :
             {PrintPosition::TopLeft, PrintPosition::TopCenter, PrintPosition::TopRight,
              PrintPosition::BottomLeft, PrintPosition::BottomCenter, PrintPosition::BottomRight}) {
            QStringList texts;
            for (const auto &[where, text] : items)
                if (where == position)
                    texts.append(text);
            if (texts.isEmpty())
                continue;
            const bool top = isTop(position);
            // Top items are centred vertically in the header margin and bottom items in the footer
            // margin; both bands are as wide as the content.
            const QRectF band =
                top ? QRectF(m_content.left(), m_paper.top(), m_content.width(),
                             m_content.top() - m_paper.top())
                    : QRectF(m_content.left(), m_content.bottom(), m_content.width(),
                             m_paper.bottom() - m_content.bottom());
            painter.setFont(top ? m_headerFont : m_footerFont);
            painter.setPen(top ? m_s.headerFontColor : m_s.footerFontColor);
            painter.drawText(band, int(horizontalAlignment(position) | Qt::AlignVCenter),
                             texts.join(QStringLiteral("  ")));
        }
    }

    // The title above or below the table; returns where the table starts.
    double drawTitle(QPainter &painter) const
    {
        if (m_titleLines.isEmpty())
            return m_content.top();
        const bool top = isTop(m_s.title);
        // A bottom title is stacked so its last line ends at the content's bottom, and the table
        // still starts at the content's top.
        double y = top ? m_content.top() : m_content.bottom() - m_titleLines.size() * m_lineHeight;
        painter.setFont(m_headerFont);
        painter.setPen(m_s.headerFontColor);
        for (const QString &line : m_titleLines) {
            painter.drawText(QRectF(m_content.left(), y, m_content.width(), m_lineHeight),
                             int(horizontalAlignment(m_s.title) | Qt::AlignVCenter), line);
            y += m_lineHeight;
        }
        return top ? m_content.top() + m_titleHeight : m_content.top();
    }

    void drawTable(QPainter &painter, double top, Span columns, size_t rowPage) const
    {
        // Holds the header row if this page has it, then the page's data rows. The rowCount bound
        // keeps the empty (1,0) span from adding row 1.
        std::vector<int> rows;
        if (hasHeaderRow(rowPage))
            rows.push_back(0);
        for (int r = m_rowPages[rowPage].first;
             r <= m_rowPages[rowPage].second && r < m_table.rowCount(); ++r)
            rows.push_back(r);
        if (rows.empty())
            return;
        // Cumulative cell edges in unscaled units, starting at 0: widths 300 and 400 give 0, 300
        // and 700.
        std::vector<double> xs{0};
        for (int c = columns.first; c <= columns.second; ++c)
            xs.push_back(xs.back() + m_widths[size_t(c)]);
        std::vector<double> ys{0};
        for (const int r : rows)
            ys.push_back(ys.back() + (r == 0 ? m_headerRowHeight : m_rowHeight));

        double left = m_content.left();
        // Centring uses the scaled width, since the painter's scale applies after the translation.
        if (m_s.centered)
            left += (m_content.width() - xs.back() * m_scale) / 2;
        // The translation and scale apply to the table only; page items and the title are painted
        // unscaled.
        painter.save();
        painter.translate(left, top);
        painter.scale(m_scale, m_scale);
        for (size_t i = 0; i < rows.size(); ++i) {
            painter.setFont(rows[i] == 0 ? m_fixedFont : m_cellFont);
            painter.setPen(rows[i] == 0 ? m_fixedColor : m_cellColor);
            for (int c = columns.first; c <= columns.second; ++c) {
                const QString text = m_table.cell(c, rows[i]);
                if (text.isEmpty())
                    continue;
                const size_t x = size_t(c - columns.first);
                // The text box is the cell less m_pad on each side, single line, left-aligned and
                // vertically centred.
                painter.drawText(
                    QRectF(xs[x] + m_pad, ys[i], xs[x + 1] - xs[x] - 2 * m_pad, ys[i + 1] - ys[i]),
                    int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), text);
            }
        }
        // Drawn after the text so the lines lie on top of it.
        drawBorders(painter, xs, ys);
        painter.restore();
    }

    void drawBorders(QPainter &painter, const std::vector<double> &xs,
                     const std::vector<double> &ys) const
    {
        using B = PrintBorders;
        const B b = m_s.borders;
        if (b == B::None)
            return;
        // Single, Double and Custom draw every inner line and a frame. Vertical and Horizontal
        // draw one direction plus its two outer edges. Around draws only the frame, and
        // AroundVertical and AroundHorizontal add one direction to it.
        const bool everyCell = b == B::Single || b == B::Double || b == B::Custom;
        const bool vertical = everyCell || b == B::Vertical || b == B::AroundVertical;
        const bool horizontal = everyCell || b == B::Horizontal || b == B::AroundHorizontal;
        // The pen is at least one device pixel wide and is scaled with the table.
        painter.setPen(QPen(m_s.borderColor, std::max(1.0, m_px), m_s.borderStyle));
        const double right = xs.back();
        const double bottom = ys.back();
        // Inner lines only: indices 0 and the last are outer edges, drawn below as a frame or edge
        // pair.
        for (size_t i = 1; vertical && i + 1 < xs.size(); ++i)
            painter.drawLine(QPointF(xs[i], 0), QPointF(xs[i], bottom));
        for (size_t i = 1; horizontal && i + 1 < ys.size(); ++i)
            painter.drawLine(QPointF(0, ys[i]), QPointF(right, ys[i]));
        if (b == B::Vertical) {
            painter.drawLine(QPointF(0, 0), QPointF(0, bottom));
            painter.drawLine(QPointF(right, 0), QPointF(right, bottom));
        } else if (b == B::Horizontal) {
            painter.drawLine(QPointF(0, 0), QPointF(right, 0));
            painter.drawLine(QPointF(0, bottom), QPointF(right, bottom));
        } else {
            painter.drawRect(QRectF(0, 0, right, bottom));
            if (b == B::Double) {
                const double gap = 2 * m_px;
                // The second frame lies two 96-dpi pixels outside the first.
                painter.drawRect(QRectF(-gap, -gap, right + 2 * gap, bottom + 2 * gap));
            }
        }
    }

    const LogTable &m_table;
    const PrintSettings m_s; // a copy: the caller's may change while events run between pages
    QPrinter *m_printer;
    const QString m_fileName; // the printer's own, named in errors
    const double m_mm;        // device pixels per millimetre
    const double m_px;        // device pixels per 96-dpi pixel
    const QRectF m_paper;
    const QRectF m_content;
    const QFont m_cellFont;
    const QColor m_cellColor;
    const QFont m_fixedFont;
    const QColor m_fixedColor;
    const QFont m_headerFont;
    const QFont m_footerFont;
    const double m_lineHeight; // of the page header's font

    // One width per column in unscaled device pixels, gap included.
    std::vector<double> m_widths;
    double m_pad = 0;
    double m_headerRowHeight = 0;
    double m_rowHeight = 0;
    double m_scale = 1;
    QStringList m_titleLines;
    double m_titleHeight = 0;
    // First and last column of each page across.
    std::vector<Span> m_columnGroups;
    std::vector<Span> m_rowPages; // data rows per page
};

} // namespace

void printLogTable(const LogTable &table, const PrintSettings &settings, QPrinter *printer,
                   const WorkProgress &progress)
{
    // Orientation must be set before TablePrinter reads the page layout in its constructor.
    printer->setDocName(settings.jobName);
    // Full-page mode puts the painter's origin at the paper corner, where m_paper starts; the
    // margins come from the settings.
    printer->setFullPage(true);
    if (!settings.useDefOrientation)
        printer->setPageOrientation(settings.orientation);
    TablePrinter printout(table, settings, printer);
    const QString target = printer->outputFileName();
    // Only PDF output to a named file goes through a scratch file; other output prints directly.
    if (printer->outputFormat() != QPrinter::PdfFormat || target.isEmpty()) {
        printout.print(progress);
        return;
    }
    ScratchFile scratch(target);
    {
        // The painting has ended, on every way out, before the printer gets its name back.
        const OutputFileName redirected(printer, scratch.path());
        printout.print(progress);
    }
    // Reached only after a complete printout, because print throws on cancel or failure.
    scratch.replaceTarget();
}

} // namespace talvent
