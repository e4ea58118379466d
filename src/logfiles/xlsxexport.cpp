#include "xlsxexport.h"

#include "core/apperror.h"
#include "core/regional.h"
#include "workbookwriter.h"

#include <QDate>
#include <QSaveFile>

#include <array>
#include <string>
#include <string_view>
#include <vector>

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

QString cannotCreate(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason);
}

std::string cellBody(const SpreadsheetValue &value)
{
    switch (value.kind) {
    case SpreadsheetValue::Number:
        return WorkbookWriter::numberCell(value.number, WorkbookWriter::General);
    case SpreadsheetValue::Date:
        return WorkbookWriter::numberCell(value.number, WorkbookWriter::Date);
    case SpreadsheetValue::Time:
        return WorkbookWriter::numberCell(value.number, value.twelveHour ? WorkbookWriter::Time12
                                                                         : WorkbookWriter::Time);
    case SpreadsheetValue::Text:
        return WorkbookWriter::textCell(value.text, WorkbookWriter::General);
    case SpreadsheetValue::Empty:
        break;
    }
    return std::string();
}

// The cell bodies SpreadsheetCells' answers give, kept by column and text id: a log column
// holds few distinct texts, met again on every day. Direct-mapped, so it stays small whatever
// the table holds; columns past the log's four are made anew each time.
class CellBodies
{
public:
    explicit CellBodies(SpreadsheetCells &cells) : m_cells(cells) {}

    std::string_view body(int column, int row, std::uint32_t id)
    {
        if (column >= LogTable::DefaultColumns) {
            m_other = cellBody(m_cells.value(column, row));
            return m_other;
        }
        Slot &slot = m_slots[size_t(column) * Slots + (id & (Slots - 1))];
        if (slot.id != id) {
            slot.body = cellBody(m_cells.value(column, row));
            slot.id = id;
        }
        return slot.body;
    }

private:
    static constexpr std::uint32_t Slots = 4096;
    struct Slot {
        std::uint32_t id = 0; // 0, the empty text, is never looked up
        std::string body;
    };

    SpreadsheetCells &m_cells;
    std::vector<Slot> m_slots = std::vector<Slot>(LogTable::DefaultColumns * Slots);
    std::string m_other;
};

// Rows between progress reports: well under a millisecond of work, 128 reports for a year.
constexpr int ReportRows = 4096;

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
    std::uint32_t last = 0;
    for (int r = 1; r < table.rowCount() && m_dates; ++r) {
        const std::uint32_t id = table.textId(0, r);
        if (id == 0 || id == last)
            continue;
        last = id;
        const QString &text = table.text(id);
        if (dates.values.contains(text))
            continue;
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

void SaveToXLS(const LogTable &table, const QString &fileName, const WorkProgress &progress)
{
    if (fileName.isEmpty())
        throw AppError(cannotCreate(fileName, QStringLiteral("No such file or directory")));
    const qint64 total = table.rowCount();
    if (!progress.go(0, total))
        throw WorkCancelled();

    // Written beside the target, which it replaces only on commit: on any way out before that
    // the old file stays as it was. Unbuffered, a failing write is the disk's own and carries
    // its reason.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw AppError(cannotCreate(fileName, file.errorString()));

    const int columns = std::min(table.columnCount(), WorkbookWriter::MaxColumns);
    std::vector<int> widths(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
        widths[size_t(c)] = table.columnWidth(c);
    // Every sheet starts with the header row.
    constexpr int SheetDataRows = WorkbookWriter::MaxRows - 1;
    const int dataRows = std::max(0, table.rowCount() - 1);
    const int sheets = std::max(1, dataRows / SheetDataRows + (dataRows % SheetDataRows != 0));

    SpreadsheetCells cells(table);
    std::vector<std::string> header(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const SpreadsheetValue value = cells.value(c, 0);
        if (value.kind != SpreadsheetValue::Empty)
            header[size_t(c)] = WorkbookWriter::textCell(value.text, WorkbookWriter::Bold);
    }
    CellBodies bodies(cells);

    try {
        WorkbookWriter book(file, sheets);
        int row = 1;
        for (int sheet = 0; sheet < sheets; ++sheet) {
            book.beginSheet(widths);
            book.nextRow();
            for (int c = 0; c < columns; ++c) {
                if (!header[size_t(c)].empty())
                    book.cell(c, header[size_t(c)]);
            }
            const int end = std::min(table.rowCount(), row + SheetDataRows);
            for (; row < end; ++row) {
                if (row % ReportRows == 0 && !progress.go(row, total))
                    throw WorkCancelled();
                book.nextRow();
                for (int c = 0; c < columns; ++c) {
                    const std::uint32_t id = table.textId(c, row);
                    if (id == 0)
                        continue;
                    const std::string_view body = bodies.body(c, row, id);
                    if (!body.empty())
                        book.cell(c, body);
                }
            }
            book.endSheet();
        }
        book.finish();
    } catch (const ZipError &e) {
        throw AppError(cannotCreate(fileName, e.reason()));
    }
    if (!progress.go(total, total))
        throw WorkCancelled();
    if (!file.commit())
        throw AppError(cannotCreate(fileName, file.errorString()));
}

} // namespace talvent
