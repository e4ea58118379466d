#include "logfileformat.h"

#include "core/apperror.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QStringDecoder>
#include <QSysInfo>
#include <QtEndian>
#include <algorithm>
#include <limits>
#include <vector>

namespace talvent
{

namespace
{

constexpr char16_t CR = 0x000D;
constexpr char16_t LF = 0x000A;

QString cannotCreate(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason);
}

QString cannotOpen(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason);
}

// A text that would break its line (CR, LF) or end the file early (U+0000) is written coded.
bool needsCoding(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == CR || u == LF || u == 0)
            return true;
    }
    return false;
}

char16_t coded(char16_t c)
{
    switch (c) {
    case CR:
        return 0x0009;
    case LF:
        return 0x0008;
    case 0:
        return 0x0001;
    default:
        return c;
    }
}

// Collects UTF-16 code units and hands them on as little-endian bytes in large chunks, so a
// year of rows never sits in memory twice.
class Utf16Writer
{
public:
    using Sink = std::function<bool(const char *data, qint64 size)>;
    explicit Utf16Writer(Sink sink) : m_sink(std::move(sink)) { m_buffer.reserve(Chunk + 1024); }

    void put(char16_t c)
    {
        m_buffer.push_back(c);
        if (m_buffer.size() >= Chunk)
            flush();
    }
    void put(QStringView text)
    {
        m_buffer.insert(m_buffer.end(), text.utf16(), text.utf16() + text.size());
        if (m_buffer.size() >= Chunk)
            flush();
    }
    void putCoded(QStringView text)
    {
        for (const QChar c : text)
            m_buffer.push_back(coded(c.unicode()));
        if (m_buffer.size() >= Chunk)
            flush();
    }
    void putNumber(qint64 value)
    {
        if (value < 0) {
            put(u'-');
            value = -value;
        }
        char16_t digits[24];
        int n = 0;
        do {
            digits[n++] = char16_t(u'0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (n > 0)
            m_buffer.push_back(digits[--n]);
    }
    void endLine()
    {
        m_buffer.push_back(CR);
        m_buffer.push_back(LF);
        if (m_buffer.size() >= Chunk)
            flush();
    }
    bool flush()
    {
        if (m_failed || m_buffer.empty())
            return !m_failed;
        const auto bytes = qint64(m_buffer.size() * sizeof(char16_t));
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            m_failed = !m_sink(reinterpret_cast<const char *>(m_buffer.data()), bytes);
        } else {
            QByteArray swapped(bytes, Qt::Uninitialized);
            qToLittleEndian<char16_t>(m_buffer.data(), qsizetype(m_buffer.size()), swapped.data());
            m_failed = !m_sink(swapped.constData(), bytes);
        }
        m_buffer.clear();
        return !m_failed;
    }
    bool failed() const { return m_failed; }

private:
    static constexpr size_t Chunk = 256 * 1024;
    Sink m_sink;
    std::vector<char16_t> m_buffer;
    bool m_failed = false;
};

bool writeLogFile(const LogTable &table, Utf16Writer &out)
{
    out.put(char16_t(0xFEFF));
    out.putNumber(table.columnCount());
    out.put(u',');
    out.putNumber(table.rowCount());
    out.endLine();
    for (int c = 0; c < table.columnCount(); ++c) {
        out.put(u"cw ");
        out.putNumber(c);
        out.put(u',');
        out.putNumber(table.columnWidth(c));
        out.endLine();
    }
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < table.columnCount(); ++c) {
            const QString text = table.cell(c, r);
            if (text.isEmpty())
                continue;
            out.putNumber(c);
            out.put(u',');
            out.putNumber(r);
            out.put(u',');
            if (needsCoding(text))
                out.putCoded(text);
            else
                out.put(text);
            out.endLine();
        }
        if (out.failed())
            return false;
    }
    return out.flush();
}

enum class ReadResult { Ok, Failed, Corrupt };

// Reads up to the byte cap; a device with more than that is not a log file.
ReadResult readAllBounded(QIODevice *device, QByteArray &bytes)
{
    constexpr qint64 Step = 4 << 20;
    for (;;) {
        if (bytes.size() > logfilelimits::MaxFileBytes)
            return ReadResult::Corrupt;
        const qsizetype before = bytes.size();
        bytes.resize(before + Step);
        const qint64 got = device->read(bytes.data() + before, Step);
        if (got < 0)
            return ReadResult::Failed;
        bytes.resize(before + got);
        if (got == 0 && (device->atEnd() || !device->waitForReadyRead(0)))
            return ReadResult::Ok;
    }
}

// UTF-16 straight into the string's own buffer: the file's bytes are never held twice.
ReadResult readUtf16(QIODevice *device, bool bigEndian, QString &text)
{
    device->skip(2);
    // A lone final byte (a cut-off file) is no character and is left out.
    if (!device->isSequential()) {
        const qint64 size = (device->size() - device->pos()) / 2 * 2;
        text.resize(qsizetype(size / 2));
        if (size > 0 && device->read(reinterpret_cast<char *>(text.data()), size) != size)
            return ReadResult::Failed;
    } else {
        QByteArray bytes;
        if (const auto result = readAllBounded(device, bytes); result != ReadResult::Ok)
            return result;
        text.resize(bytes.size() / 2);
        std::copy_n(bytes.cbegin(), text.size() * 2, reinterpret_cast<char *>(text.data()));
    }
    const bool swap = bigEndian != (QSysInfo::ByteOrder == QSysInfo::BigEndian);
    if (swap) {
        char16_t *units = reinterpret_cast<char16_t *>(text.data());
        for (qsizetype i = 0; i < text.size(); ++i)
            units[i] = char16_t((units[i] >> 8) | (units[i] << 8));
    }
    return ReadResult::Ok;
}

ReadResult readText(QIODevice *device, QString &text)
{
    if (!device->isSequential() && device->size() - device->pos() > logfilelimits::MaxFileBytes)
        return ReadResult::Corrupt;
    const QByteArray mark = device->peek(3);
    if (mark.startsWith("\xFF\xFE"))
        return readUtf16(device, false, text);
    if (mark.startsWith("\xFE\xFF"))
        return readUtf16(device, true, text);
    QByteArray bytes;
    if (const auto result = readAllBounded(device, bytes); result != ReadResult::Ok)
        return result;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        // Bytes that are no UTF-8 read as U+FFFD instead of refusing the file.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder(QByteArrayView(bytes).sliced(3));
        return ReadResult::Ok;
    }
    // No mark: the 8-bit code page of the writer's system, taken as ISO 8859-1.
    text = QString::fromLatin1(bytes);
    return ReadResult::Ok;
}

// Plain decimal digits only (no sign, blanks or prefix); values beyond int come out as -1.
bool readNumber(const char16_t *&p, const char16_t *end, qint64 &value)
{
    const char16_t *start = p;
    qint64 v = 0;
    while (p < end && *p >= u'0' && *p <= u'9') {
        if (v <= std::numeric_limits<int>::max())
            v = v * 10 + (*p - u'0');
        ++p;
    }
    if (p == start)
        return false;
    value = v > std::numeric_limits<int>::max() ? -1 : v;
    return true;
}

bool expect(const char16_t *&p, const char16_t *end, char16_t c)
{
    if (p < end && *p == c) {
        ++p;
        return true;
    }
    return false;
}

// A record's text as the cell holds it: coded line breaks restored, only the first line kept.
QString decodedText(QStringView text)
{
    QString result = text.toString();
    for (QChar &c : result) {
        switch (c.unicode()) {
        case 0x0009:
            c = QChar(CR);
            break;
        case 0x0008:
            c = QChar(LF);
            break;
        case 0x0001:
            c = QChar(0);
            break;
        default:
            break;
        }
    }
    const qsizetype cr = result.indexOf(QChar(CR));
    if (cr >= 0)
        result.truncate(cr);
    return result;
}

// Reuses the string's buffer when nothing else holds it (the table keeps only new texts).
void assignUnits(QString &target, QStringView text)
{
    target.resize(text.size());
    std::copy(text.utf16(), text.utf16() + text.size(),
              reinterpret_cast<char16_t *>(target.data()));
}

// Short texts compare faster inline than through the library's general comparison.
bool sameUnits(QStringView a, const QString &b)
{
    return a.size() == b.size() && std::equal(a.utf16(), a.utf16() + a.size(), b.utf16());
}

class LineReader
{
public:
    LineReader(const char16_t *begin, const char16_t *end) : m_pos(begin), m_end(end) {}
    bool next(const char16_t *&begin, const char16_t *&end)
    {
        if (m_pos >= m_end)
            return false;
        begin = m_pos;
        while (m_pos < m_end && *m_pos != CR && *m_pos != LF)
            ++m_pos;
        end = m_pos;
        if (m_pos < m_end) {
            if (*m_pos == CR && m_pos + 1 < m_end && m_pos[1] == LF)
                m_pos += 2;
            else
                ++m_pos;
        }
        return true;
    }
    qint64 remaining() const { return m_end - m_pos; }

private:
    const char16_t *m_pos;
    const char16_t *m_end;
};

} // namespace

QByteArray encodeLogFile(const LogTable &table)
{
    QByteArray bytes;
    Utf16Writer out([&bytes](const char *data, qint64 size) {
        bytes.append(data, qsizetype(size));
        return true;
    });
    writeLogFile(table, out);
    return bytes;
}

bool saveLogFile(const LogTable &table, QIODevice *device, QString *error)
{
    // A short write (the disk ran full) is followed by one that fails with the system's reason.
    Utf16Writer out([device](const char *data, qint64 size) {
        while (size > 0) {
            const qint64 written = device->write(data, size);
            if (written <= 0)
                return false;
            data += written;
            size -= written;
        }
        return true;
    });
    if (writeLogFile(table, out))
        return true;
    if (error)
        *error = device->errorString();
    return false;
}

LogFileLoad loadLogFile(QIODevice *device, const QString &fileName, LogTable &table,
                        const std::function<void()> &keepAlive)
{
    if (!device->isOpen() && !device->open(QIODevice::ReadOnly))
        return {false, cannotOpen(fileName, device->errorString())};
    if (!device->isReadable())
        return {false, cannotOpen(fileName, device->errorString())};
    const LogFileLoad corrupt{false,
                              QStringLiteral("File contains no data or corrupt file ") + fileName};

    QString text;
    switch (readText(device, text)) {
    case ReadResult::Failed:
        return {false, cannotOpen(fileName, device->errorString())};
    case ReadResult::Corrupt:
        return corrupt;
    case ReadResult::Ok:
        break;
    }
    const auto *const begin = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype nul = text.indexOf(QChar(0));
    LineReader lines(begin, begin + (nul >= 0 ? nul : text.size()));

    const char16_t *p = nullptr;
    const char16_t *end = nullptr;
    qint64 columns = 0;
    qint64 rows = 0;
    if (!lines.next(p, end) || !readNumber(p, end, columns) || !expect(p, end, u',') ||
        !readNumber(p, end, rows) || p != end)
        return corrupt;
    if (columns < 1 || rows < 1 || columns > logfilelimits::MaxColumns)
        return corrupt;
    const qint64 cells = columns * rows;
    const qint64 describable =
        lines.remaining() / logfilelimits::MinRecordChars + logfilelimits::SpareCells;
    if (cells > logfilelimits::MaxCells || cells > describable)
        return corrupt;

    const int cols = int(columns);
    LogTable loaded(cols, int(rows));
    std::vector<bool> recorded(size_t(cells), false);
    std::vector<bool> widthSet(static_cast<size_t>(cols), false);
    // Consecutive rows mostly repeat a column's text (the date, the humidity): reuse it.
    std::vector<QString> lastText(static_cast<size_t>(cols));

    qint64 lineCount = 0;
    while (lines.next(p, end)) {
        if (keepAlive && ++lineCount % 4096 == 0)
            keepAlive();
        qint64 column = 0;
        qint64 row = 0;
        if (end - p >= 2 && p[0] == u'c' && p[1] == u'w') {
            p += std::min<qsizetype>(3, end - p);
            qint64 width = 0;
            if (readNumber(p, end, column) && expect(p, end, u',') && readNumber(p, end, width) &&
                p == end && column >= 0 && column < columns && width >= 0) {
                loaded.setColumnWidth(int(column), int(width));
                widthSet[size_t(column)] = true;
            }
            continue;
        }
        if (!readNumber(p, end, column) || !expect(p, end, u',') || !readNumber(p, end, row) ||
            !expect(p, end, u','))
            continue;
        if (column < 0 || column >= columns || row < 0 || row >= rows)
            continue;
        const QStringView cellText(p, end - p);
        QString &last = lastText[size_t(column)];
        if (std::find(p, end, char16_t(0x0008)) != end)
            last = decodedText(cellText);
        else if (!sameUnits(cellText, last))
            assignUnits(last, cellText);
        loaded.setCell(int(column), int(row), last);
        recorded[size_t(row * columns + column)] = true;
    }

    // The table as it is now (samples may have landed meanwhile) keeps what no record replaces.
    const int keepRows = std::min(table.rowCount(), int(rows));
    const int keepColumns = std::min(table.columnCount(), cols);
    for (int r = 0; r < keepRows; ++r) {
        for (int c = 0; c < keepColumns; ++c) {
            if (recorded[size_t(r) * size_t(cols) + size_t(c)])
                continue;
            const QString old = table.cell(c, r);
            if (!old.isEmpty())
                loaded.setCell(c, r, old);
        }
    }
    for (int c = 0; c < keepColumns; ++c)
        if (!widthSet[size_t(c)])
            loaded.setColumnWidth(c, table.columnWidth(c));
    table = std::move(loaded);
    return {true, QString()};
}

void SaveToFile(const LogTable &table, const QString &fileName)
{
    QSaveFile file(fileName);
    // Unbuffered, a failing write is the disk's own and carries its reason.
    if (fileName.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw AppError(cannotCreate(fileName, fileName.isEmpty()
                                                  ? QStringLiteral("No such file or directory")
                                                  : file.errorString()));
    QString error;
    if (!saveLogFile(table, &file, &error)) {
        file.cancelWriting();
        throw AppError(cannotCreate(fileName, error));
    }
    if (!file.commit())
        throw AppError(cannotCreate(fileName, file.errorString()));
}

void LoadFromFile(LogTable &table, const QString &fileName, const std::function<void()> &keepAlive)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw AppError(cannotOpen(fileName, fileName.isEmpty()
                                                ? QStringLiteral("No such file or directory")
                                                : file.errorString()));
    const LogFileLoad result = loadLogFile(&file, fileName, table, keepAlive);
    if (!result.ok)
        throw AppError(result.error);
}

LogTable ReadStationTable(const QString &fileName, const std::function<void()> &keepAlive)
{
    LogTable table(0, 0);
    LoadFromFile(table, fileName, keepAlive);
    if (table.columnCount() < LogTable::DefaultColumns) {
        // Later samples need the temperature and humidity columns.
        const int had = table.columnCount();
        table.setColumnCount(LogTable::DefaultColumns);
        for (int c = had; c < LogTable::DefaultColumns; ++c)
            table.setCell(c, 0, LogTable::headerText(c));
    }
    return table;
}

} // namespace talvent
