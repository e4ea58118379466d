#include "xlsxexport.h"

#include "core/apperror.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>
#include <QSaveFile>
#include <QTemporaryFile>
#include <memory>
#include <vector>
#include <xlsxwriter.h>

namespace talvent
{

namespace
{

constexpr char16_t CR = 0x000D;

// The order of day, month and year in the locale's short date, e.g. "dMy" or "Mdy".
QString dateFieldOrder(const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QString order;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted || (c != u'd' && c != u'M' && c != u'y') || order.contains(c))
            continue;
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        if (run >= 3 && c != u'y')
            return QString(); // month or day by name: no numeric order to follow
        order += c;
        i += run - 1;
    }
    return order.size() == 3 ? order : QString();
}

// Reads cells with one locale's rules; built once per export.
class CellReader
{
public:
    explicit CellReader(const QLocale &locale)
        : m_locale(locale), m_order(dateFieldOrder(locale)), m_namedDate(m_order.isEmpty()),
          m_am(locale.amText()), m_pm(locale.pmText())
    {
        if (m_namedDate)
            m_order = QStringLiteral("dMy");
    }

    SpreadsheetValue read(const QString &text) const
    {
        SpreadsheetValue value;
        if (text.isEmpty())
            return value;
        if (readNumber(text, value.number)) {
            value.kind = SpreadsheetValue::Number;
        } else if (readTime(text, value.number, value.twelveHour)) {
            value.kind = SpreadsheetValue::Time;
        } else if (readDate(text, value.number)) {
            value.kind = SpreadsheetValue::Date;
        } else {
            value.kind = SpreadsheetValue::Text;
            value.text = text;
            value.text.remove(QChar(CR));
        }
        return value;
    }

private:
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    // Digits with at most one "," or "." between digits, and an optional leading "-".
    static bool readNumber(QStringView text, double &number)
    {
        qsizetype i = text.startsWith(u'-') ? 1 : 0;
        qsizetype digits = 0;
        qsizetype separator = -1;
        for (; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (isDigit(c)) {
                ++digits;
            } else if ((c == u',' || c == u'.') && separator < 0 && digits > 0) {
                separator = i;
            } else {
                return false;
            }
        }
        if (digits == 0 || separator == text.size() - 1)
            return false;
        QString plain = text.toString();
        if (separator >= 0)
            plain[separator] = u'.';
        bool ok = false;
        number = QLocale::c().toDouble(plain, &ok);
        return ok;
    }

    bool readDate(QStringView text, double &serial) const
    {
        int fields[3] = {0, 0, 0};
        qsizetype lengths[3] = {0, 0, 0};
        int field = 0;
        QChar separator;
        for (const QChar c : text) {
            if (isDigit(c)) {
                if (++lengths[field] > 4)
                    return false;
                fields[field] = fields[field] * 10 + (c.unicode() - u'0');
            } else if ((c == u'.' || c == u'/' || c == u'-') && field < 2 && lengths[field] > 0 &&
                       (separator.isNull() || c == separator)) {
                separator = c;
                ++field;
            } else {
                return m_namedDate && localeDate(text, serial);
            }
        }
        if (field != 2 || lengths[2] == 0)
            return false;
        int day = 0;
        int month = 0;
        int year = 0;
        int yearLength = 0;
        if (lengths[0] == 4) { // year first, as in 2021-12-09
            year = fields[0];
            yearLength = 4;
            month = fields[1];
            day = fields[2];
        } else {
            for (int i = 0; i < 3; ++i) {
                switch (m_order.at(i).unicode()) {
                case u'd':
                    day = fields[i];
                    if (lengths[i] > 2)
                        return false;
                    break;
                case u'M':
                    month = fields[i];
                    if (lengths[i] > 2)
                        return false;
                    break;
                default:
                    year = fields[i];
                    yearLength = int(lengths[i]);
                    break;
                }
            }
        }
        if (yearLength == 2)
            year += 2000;
        else if (yearLength != 4)
            return false;
        return toSerial(QDate(year, month, day), serial);
    }

    // Dates with month names, such as "9 Jan 2021".
    bool localeDate(QStringView text, double &serial) const
    {
        QString format = m_locale.dateFormat(QLocale::ShortFormat);
        format.replace(u'/', u'.');
        return toSerial(m_locale.toDate(text.toString(), format), serial);
    }

    static bool toSerial(const QDate &date, double &serial)
    {
        if (!date.isValid() || date < QDate(1900, 3, 1) || date.year() > 9999)
            return false;
        serial = double(QDate(1899, 12, 30).daysTo(date));
        return true;
    }

    bool readTime(QStringView text, double &fraction, bool &twelveHour) const
    {
        qsizetype i = 0;
        auto number = [&](int minDigits, int maxDigits, int &value) {
            const qsizetype start = i;
            value = 0;
            while (i < text.size() && i - start < maxDigits && isDigit(text.at(i)))
                value = value * 10 + (text.at(i++).unicode() - u'0');
            return i - start >= minDigits;
        };
        int hour = 0;
        int minute = 0;
        int second = 0;
        if (!number(1, 2, hour) || i >= text.size() || text.at(i++) != u':' ||
            !number(2, 2, minute) || i >= text.size() || text.at(i++) != u':' ||
            !number(2, 2, second) || minute > 59 || second > 59)
            return false;
        QStringView rest = text.sliced(i).trimmed();
        twelveHour = !rest.isEmpty();
        if (!twelveHour) {
            if (hour > 23)
                return false;
        } else {
            const bool am = rest.compare(u"AM", Qt::CaseInsensitive) == 0 ||
                            (!m_am.isEmpty() && rest.compare(m_am, Qt::CaseInsensitive) == 0);
            const bool pm = rest.compare(u"PM", Qt::CaseInsensitive) == 0 ||
                            (!m_pm.isEmpty() && rest.compare(m_pm, Qt::CaseInsensitive) == 0);
            if ((!am && !pm) || hour < 1 || hour > 12)
                return false;
            hour = hour % 12 + (pm ? 12 : 0);
        }
        fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
        return true;
    }

    QLocale m_locale;
    QString m_order;
    bool m_namedDate;
    QString m_am;
    QString m_pm;
};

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

SpreadsheetValue spreadsheetValue(const QString &text, const QLocale &locale)
{
    return CellReader(locale).read(text);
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
    const CellReader reader{QLocale()};
    // Consecutive rows mostly repeat a column's date or value: read each text once.
    std::vector<QString> lastText(static_cast<size_t>(columns));
    std::vector<SpreadsheetValue> lastValue(static_cast<size_t>(columns));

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
            const QString text = table.cell(c, r);
            if (text.isEmpty())
                continue;
            const auto index = static_cast<size_t>(c);
            if (text != lastText[index]) {
                lastText[index] = text;
                lastValue[index] = reader.read(text);
            }
            const SpreadsheetValue &value = lastValue[index];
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

    const lxw_error closed = x.workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR)
        throw AppError(cannotCreate(fileName, QString::fromUtf8(x.lxw_strerror(closed))));

    QFile built(scratch.fileName());
    QSaveFile target(fileName);
    if (!built.open(QIODevice::ReadOnly))
        throw AppError(cannotCreate(fileName, built.errorString()));
    if (!target.open(QIODevice::WriteOnly))
        throw AppError(cannotCreate(fileName, target.errorString()));
    while (!built.atEnd()) {
        const QByteArray chunk = built.read(1 << 20);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
            const QString reason = chunk.isEmpty() ? built.errorString() : target.errorString();
            target.cancelWriting();
            throw AppError(cannotCreate(fileName, reason));
        }
    }
    if (!target.commit())
        throw AppError(cannotCreate(fileName, target.errorString()));
}

} // namespace talvent
