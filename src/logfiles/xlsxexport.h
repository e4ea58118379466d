#pragma once

#include "measurements/logtable.h"

#include <QLocale>
#include <QString>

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

// Reads a cell the way the export writes it: a decimal number with "," or "." ("23,5", "45"),
// a date of three numbers ("09.12.2021", "9.12.2021", "12.9.21") in the field order of the
// locale's short date format (day first when it has none; a 4-digit first field is the year;
// a 2-digit year is 20yy), a time "14:05:00" or "2:05:00 PM", else text.
SpreadsheetValue spreadsheetValue(const QString &text, const QLocale &locale = QLocale());

// Writes the table as an .xlsx workbook: every cell, the header row as text, the rest as
// numbers, dates and times where they read as such. A table longer than a worksheet goes on
// over further sheets, each starting with the header row. The file is replaced only once the
// whole workbook is written. Shows the hourglass meanwhile. Throws AppError
// "Cannot create file "<name>". <reason>" when the workbook cannot be written.
void SaveToXLS(const LogTable &table, const QString &fileName);

} // namespace talvent
