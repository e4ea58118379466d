#include "xlsxexport.h"

#include "core/apperror.h"
#include "core/regional.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <memory>
#include <vector>
#include <xlsxwriter.h>

namespace talvent
{

namespace
{

constexpr char16_t CR = 0x000D;

// The longest run of a format letter outside quoted text, e.g. 2 for the "yy" of "dd.MM.yy".
qsizetype letterRun(const QString &format, QChar letter)
{
    qsizetype longest = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted || c != letter)
            continue;
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == letter)
            ++run;
        longest = std::max(longest, run);
        i += run - 1;
    }
    return longest;
}

// Spreadsheets count days from 30.12.1899 and get the days before March 1900 wrong.
bool toSerial(const QDate &date, double &serial)
{
    if (!date.isValid() || date < QDate(1900, 3, 1) || date.year() > 9999)
        return false;
    serial = double(QDate(1899, 12, 30).daysTo(date));
    return true;
}

SpreadsheetValue textValue(const QString &text)
{
    SpreadsheetValue value;
    value.kind = SpreadsheetValue::Text;
    value.text = text;
    value.text.remove(QChar(CR));
    return value;
}

// Bounds a column's cache of read texts; a log's columns have far fewer distinct texts.
constexpr qsizetype MaxCachedTexts = qsizetype(1) << 17;

// The hourglass for as long as the export runs, restored on every way out.
class WaitCursor
{
public:
    WaitCursor() : m_shown(qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    {
        if (m_shown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_shown;
};

QString cannotCreate(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason);
}

// A short write (the disk ran full) is followed by one that fails with the system's reason.
bool writeAll(QIODevice &device, const QByteArray &bytes)
{
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = device.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// The spreadsheet library is loaded on the first export, not linked: it brings libcrypto with
// it, whose loading every start-up would otherwise pay for.
#define TALVENT_XLSX_FUNCTIONS(X)                                                                  \
    X(workbook_new_opt)                                                                            \
    X(workbook_add_format)                                                                         \
    X(workbook_add_worksheet)                                                                      \
    X(workbook_close)                                                                              \
    X(format_set_bold)                                                                             \
    X(format_set_num_format)                                                                       \
    X(worksheet_set_column_pixels)                                                                 \
    X(worksheet_write_number)                                                                      \
    X(worksheet_write_string)                                                                      \
    X(lxw_strerror)

struct Xlsx {
#define TALVENT_XLSX_MEMBER(name) decltype(&::name) name = nullptr;
    TALVENT_XLSX_FUNCTIONS(TALVENT_XLSX_MEMBER)
#undef TALVENT_XLSX_MEMBER
    // Why loading failed; empty when every function was found.
    QString failure;
};

Xlsx loadXlsx()
{
    Xlsx api;
    // Kept loaded for the program's lifetime once found.
    QLibrary library(QStringLiteral(TALVENT_XLSXWRITER_LIBRARY));
    if (!library.load()) {
        api.failure = QStringLiteral("The spreadsheet library cannot be loaded: %1")
                          .arg(library.errorString());
        return api;
    }
#define TALVENT_XLSX_RESOLVE(name)                                                                 \
    api.name = reinterpret_cast<decltype(api.name)>(library.resolve(#name));                       \
    if (!api.name) {                                                                               \
        api.failure = QStringLiteral("The spreadsheet library has no function %1.")                \
                          .arg(QStringLiteral(#name));                                             \
        return api;                                                                                \
    }
    TALVENT_XLSX_FUNCTIONS(TALVENT_XLSX_RESOLVE)
#undef TALVENT_XLSX_RESOLVE
    return api;
}

const Xlsx &xlsxFor(const QString &fileName)
{
    static const Xlsx api = loadXlsx();
    if (!api.failure.isEmpty())
        throw AppError(cannotCreate(fileName, api.failure));
    return api;
}

struct WorkbookCloser {
    decltype(&::workbook_close) close;
    void operator()(lxw_workbook *workbook) const
    {
        if (workbook)
            close(workbook);
    }
};

// Excel's limit on a cell's text.
QByteArray cellBytes(const QString &text)
{
    constexpr qsizetype MaxChars = 32767;
    if (text.size() <= MaxChars)
        return text.toUtf8();
    QString cut = text.left(MaxChars);
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut.toUtf8();
}

// Above this many rows the sheet is streamed row by row instead of held whole in memory.
constexpr int StreamingRows = 100000;

} // namespace

SpreadsheetCells::SpreadsheetCells(const LogTable &table, const QLocale &locale)
    : m_table(table), m_locale(locale),
      m_dateFormat(locale.dateFormat(QLocale::ShortFormat).replace(u'/', u'.')),
      m_twoDigitYear(letterRun(m_dateFormat, u'y') == 2), m_timeFormat(longTimeFormat(locale)),
      m_twelveHour(letterRun(m_timeFormat, u'A') > 0 || letterRun(m_timeFormat, u'a') > 0)
{
    // One cell that is no date of ours may mean the whole column is in another field order.
    Column &dates = m_columns[0];
    m_dates = true;
    QString last;
    for (int r = 1; r < table.rowCount() && m_dates; ++r) {
        const QString text = table.cell(0, r);
        if (text.isEmpty() || text == last || dates.values.contains(text))
            continue;
        last = text;
        SpreadsheetValue value;
        value.kind = SpreadsheetValue::Date;
        if (!readDate(text, value.number))
            m_dates = false;
        else if (dates.values.size() < MaxCachedTexts)
            dates.values.insert(text, value);
    }
    if (!m_dates)
        dates.values.clear();
}

SpreadsheetValue SpreadsheetCells::value(int column, int row)
{
    const QString text = m_table.cell(column, row);
    if (text.isEmpty())
        return SpreadsheetValue();
    if (row == 0 || column < 0 || column >= int(m_columns.size()))
        return textValue(text);
    Column &cache = m_columns[size_t(column)];
    if (text != cache.lastText) {
        const auto found = cache.values.constFind(text);
        if (found != cache.values.cend()) {
            cache.lastValue = *found;
        } else {
            cache.lastValue = read(column, text);
            if (cache.values.size() >= MaxCachedTexts)
                cache.values.clear();
            cache.values.insert(text, cache.lastValue);
        }
        cache.lastText = text;
    }
    return cache.lastValue;
}

SpreadsheetValue SpreadsheetCells::read(int column, const QString &text) const
{
    SpreadsheetValue value;
    if (column == 0) {
        if (m_dates && readDate(text, value.number)) {
            value.kind = SpreadsheetValue::Date;
            return value;
        }
    } else if (column == 1) {
        if (readTime(text, value.number)) {
            value.kind = SpreadsheetValue::Time;
            value.twelveHour = m_twelveHour;
            return value;
        }
    } else if (parseFloat(text, u',', value.number)) {
        value.kind = SpreadsheetValue::Number;
        return value;
    }
    return textValue(text);
}

bool SpreadsheetCells::readDate(const QString &text, double &serial) const
{
    QDate date = m_locale.toDate(text, m_dateFormat);
    // The parser puts two-digit years in the 1900s, where 29.02.00 does not exist.
    if (m_twoDigitYear)
        date = date.isValid() ? date.addYears(100) : QDate(2000, 2, 29);
    if (!date.isValid() || shortDateText(date, m_locale).replace(u'/', u'.') != text)
        return false;
    return toSerial(date, serial);
}

bool SpreadsheetCells::readTime(const QString &text, double &fraction) const
{
    const QTime time = m_locale.toTime(text, m_timeFormat);
    if (!time.isValid() || longTimeText(time, m_locale) != text)
        return false;
    fraction = time.msecsSinceStartOfDay() / 86400000.0;
    return true;
}

void SaveToXLS(const LogTable &table, const QString &fileName)
{
    WaitCursor hourglass;
    if (fileName.isEmpty())
        throw AppError(cannotCreate(fileName, QStringLiteral("No such file or directory")));
    const Xlsx &x = xlsxFor(fileName);

    // The workbook is built in a scratch file first, so a failed export leaves the old one whole.
    QTemporaryFile scratch(QDir::tempPath() + QStringLiteral("/talvent-XXXXXX.xlsx"));
    if (!scratch.open())
        throw AppError(cannotCreate(fileName, scratch.errorString()));
    scratch.close();

    lxw_workbook_options options{};
    options.constant_memory = table.rowCount() > StreamingRows ? LXW_TRUE : LXW_FALSE;
    const QByteArray scratchPath = QFile::encodeName(scratch.fileName());
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(
        x.workbook_new_opt(scratchPath.constData(), &options), WorkbookCloser{x.workbook_close});
    if (!workbook)
        throw AppError(cannotCreate(
            fileName, QString::fromUtf8(x.lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED))));

    lxw_format *header = x.workbook_add_format(workbook.get());
    x.format_set_bold(header);
    lxw_format *dateFormat = x.workbook_add_format(workbook.get());
    x.format_set_num_format(dateFormat, "dd.mm.yyyy");
    lxw_format *timeFormat = x.workbook_add_format(workbook.get());
    x.format_set_num_format(timeFormat, "hh:mm:ss");
    lxw_format *time12Format = x.workbook_add_format(workbook.get());
    x.format_set_num_format(time12Format, "h:mm:ss AM/PM");

    const int columns = std::min<int>(table.columnCount(), LXW_COL_MAX);
    SpreadsheetCells cells(table);

    lxw_worksheet *sheet = nullptr;
    lxw_row_t sheetRow = 0;
    auto writeHeader = [&]() {
        for (int c = 0; c < columns; ++c) {
            x.worksheet_set_column_pixels(sheet, lxw_col_t(c), lxw_col_t(c),
                                          uint32_t(std::max(0, table.columnWidth(c))), nullptr);
            QString text = table.cell(c, 0);
            text.remove(QChar(CR));
            if (!text.isEmpty())
                x.worksheet_write_string(sheet, 0, lxw_col_t(c), cellBytes(text).constData(),
                                         header);
        }
        sheetRow = 1;
    };
    for (int r = 0; r < table.rowCount(); ++r) {
        if (r == 0 || sheetRow == LXW_ROW_MAX) {
            sheet = x.workbook_add_worksheet(workbook.get(), nullptr);
            if (!sheet)
                throw AppError(cannotCreate(
                    fileName, QString::fromUtf8(x.lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED))));
            writeHeader();
            if (r == 0)
                continue;
        }
        for (int c = 0; c < columns; ++c) {
            const SpreadsheetValue value = cells.value(c, r);
            const auto column = lxw_col_t(c);
            switch (value.kind) {
            case SpreadsheetValue::Number:
                x.worksheet_write_number(sheet, sheetRow, column, value.number, nullptr);
                break;
            case SpreadsheetValue::Date:
                x.worksheet_write_number(sheet, sheetRow, column, value.number, dateFormat);
                break;
            case SpreadsheetValue::Time:
                x.worksheet_write_number(sheet, sheetRow, column, value.number,
                                         value.twelveHour ? time12Format : timeFormat);
                break;
            case SpreadsheetValue::Text:
                x.worksheet_write_string(sheet, sheetRow, column, cellBytes(value.text).constData(),
                                         nullptr);
                break;
            case SpreadsheetValue::Empty:
                break;
            }
        }
        ++sheetRow;
    }
    if (!sheet)
        sheet = x.workbook_add_worksheet(workbook.get(), nullptr);

    errno = 0;
    const lxw_error closed = x.workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR) {
        const int systemError = errno;
        // For its file errors the library leaves the system's reason (a full disk) in errno.
        const bool fileError = closed == LXW_ERROR_ZIP_FILE_OPERATION ||
                               closed == LXW_ERROR_CREATING_XLSX_FILE ||
                               closed == LXW_ERROR_CREATING_TMPFILE;
        throw AppError(cannotCreate(fileName, fileError && systemError != 0
                                                  ? qt_error_string(systemError)
                                                  : QString::fromUtf8(x.lxw_strerror(closed))));
    }

    QFile built(scratch.fileName());
    QSaveFile target(fileName);
    if (!built.open(QIODevice::ReadOnly))
        throw AppError(cannotCreate(fileName, built.errorString()));
    // Unbuffered, a failing write is the disk's own and carries its reason.
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw AppError(cannotCreate(fileName, target.errorString()));
    while (!built.atEnd()) {
        const QByteArray chunk = built.read(1 << 20);
        if (chunk.isEmpty() || !writeAll(target, chunk)) {
            const QString reason = chunk.isEmpty() ? built.errorString() : target.errorString();
            target.cancelWriting();
            throw AppError(cannotCreate(fileName, reason));
        }
    }
    if (!target.commit())
        throw AppError(cannotCreate(fileName, target.errorString()));
}

} // namespace talvent
