#pragma once

#include "core/workprogress.h"
#include "measurements/logtable.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <array>

namespace talvent
{

// What a log cell becomes in the workbook.
struct SpreadsheetValue {
    enum Kind { Empty, Text, Number, Date, Time };
    Kind kind = Empty;
    // Number: the value; Date: days since 30.12.1899; Time: the fraction of a day.
    double number = 0;
    // Text: the text with its CR characters removed.
    QString text;
    // Time: written with AM/PM, as the text was.
    bool twelveHour = false;
};

// The cells of a log table as the workbook gets them, typed by the column they stand in, so
// that a cell never shows another date or time than its text:
// - the header row, and columns past the log's four, are text;
// - the date column is dates only when every non-empty data cell of it is a short date exactly
//   as this program writes it under the locale (with "." for "/", a 2-digit year as 20yy), else
//   the whole column is text;
// - a time cell is a time when it is exactly the program's long time text under the locale,
//   else text;
// - temperature and humidity cells are numbers when they read with the decimal comma ("23,5"),
//   else text.
// Reads the date column once on construction; the table must outlive this object.
class SpreadsheetCells
{
public:
    explicit SpreadsheetCells(const LogTable &table, const QLocale &locale = QLocale());

    // Whether the date column goes into the workbook as dates.
    bool hasDates() const { return m_dates; }

    // The cell at column, row; cells outside the table are empty.
    SpreadsheetValue value(int column, int row);

private:
    // A column's texts read so far: neighbouring rows and a day's times repeat a lot.
    struct Column {
        QString lastText;
        SpreadsheetValue lastValue;
        QHash<QString, SpreadsheetValue> values;
    };

    SpreadsheetValue read(int column, const QString &text) const;
    bool readDate(const QString &text, double &serial) const;
    bool readTime(const QString &text, double &fraction) const;

    const LogTable &m_table;
    QLocale m_locale;
    QString m_dateFormat;
    bool m_twoDigitYear = false;
    QString m_timeFormat;
    bool m_twelveHour = false;
    bool m_dates = false;
    std::array<Column, LogTable::DefaultColumns> m_columns;
};

// Writes the table as an .xlsx workbook: every cell, typed as SpreadsheetCells says, the header
// row in bold. A table longer than a worksheet goes on over further sheets, each starting with
// the header row. The file is replaced only once the whole workbook is written. Touches no GUI
// state, so it may run on a worker thread while the table stays unchanged. Reports the rows
// done every few thousand rows and at the end; when the progress says stop, throws
// WorkCancelled and leaves the file as it was. Throws AppError "Cannot create file "<name>".
// <reason>" when the workbook cannot be written.
void SaveToXLS(const LogTable &table, const QString &fileName, const WorkProgress &progress = {});

} // namespace talvent
