#pragma once

#include "zipwriter.h"

#include <QStringView>

#include <string>
#include <string_view>
#include <vector>

namespace talvent
{

// Writes an .xlsx workbook to a random-access device (a QSaveFile): the fixed parts first, then
// each worksheet streamed row by row, deflated as it goes. A cell comes as a body made once by
// numberCell() or textCell() and then reused for every cell alike, so a long sheet is mostly
// copying bytes. Throws ZipError when the device fails or the workbook outgrows 4 GiB.
class WorkbookWriter
{
public:
    // The cell formats of the workbook, numbered as in its styles part.
    enum Style { General, Bold, Date, Time, Time12, DateTime, OneDecimal };

    // Excel's limits.
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;
    static constexpr qsizetype MaxTextChars = 32767;

    // The workbook will hold sheetCount worksheets, "Sheet1" on.
    WorkbookWriter(QIODevice &device, int sheetCount);

    // What follows "<c" for a cell, up to its "</c>".
    static std::string numberCell(double value, Style style);
    // The text is cut to Excel's limit, not inside a surrogate pair; characters XML cannot
    // carry are escaped the way Excel reads them back ("_x0001_").
    static std::string textCell(QStringView text, Style style);

    // Starts the next worksheet, its columns as wide as the given pixels.
    void beginSheet(const std::vector<int> &pixelWidths);
    // Moves on to the sheet's next row; a row that gets no cell is left out.
    void nextRow()
    {
        if (m_rowOpen)
            m_zip.write("</row>", 6);
        m_rowOpen = false;
        ++m_row;
        m_nextColumn = 0;
    }
    // A cell of the row, at a column right of the row's previous cell.
    void cell(int column, std::string_view body)
    {
        if (!m_rowOpen)
            openRow();
        if (column == m_nextColumn)
            m_zip.write("<c", 2);
        else
            writeReference(column);
        m_zip.write(body.data(), body.size());
        m_nextColumn = column + 1;
    }
    void endSheet();
    // Completes the workbook; until then the device holds no usable file.
    void finish();

private:
    void openRow();
    // A cell after a gap names where it stands; the others follow on from their neighbour.
    void writeReference(int column);

    ZipWriter m_zip;
    int m_sheetCount = 0;
    int m_sheets = 0;
    int m_row = 0;
    bool m_rowOpen = false;
    int m_nextColumn = 0;
    char m_rowDigits[12] = {};
    int m_rowDigitCount = 0;
};

} // namespace talvent
