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
#include <memory>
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

// The decimal digits of a number that is not negative; returns how many.
int decimal(qint64 value, char16_t (&digits)[24])
{
    char16_t reversed[24];
    int n = 0;
    do {
        reversed[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = 0; i < n; ++i)
        digits[i] = reversed[n - 1 - i];
    return n;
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
        const int n = decimal(value, digits);
        m_buffer.insert(m_buffer.end(), digits, digits + n);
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

// False when a write failed or the progress said stop (then *stopped is set).
bool writeLogFile(const LogTable &table, Utf16Writer &out, const WorkProgress &progress = {},
                  bool *stopped = nullptr)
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
    // Per distinct text whether it holds a line break to code: a year repeats few texts.
    std::vector<signed char> coding(table.textCount(), -1);
    char16_t rowDigits[24];
    for (int r = 0; r < table.rowCount(); ++r) {
        int rowLength = 0;
        for (int c = 0; c < table.columnCount(); ++c) {
            const std::uint32_t id = table.textId(c, r);
            if (id == 0)
                continue;
            const QString &text = table.text(id);
            if (coding[id] < 0)
                coding[id] = needsCoding(text) ? 1 : 0;
            if (rowLength == 0)
                rowLength = decimal(r, rowDigits);
            out.putNumber(c);
            out.put(u',');
            out.put(QStringView(rowDigits, rowLength));
            out.put(u',');
            if (coding[id])
                out.putCoded(text);
            else
                out.put(text);
            out.endLine();
        }
        if (out.failed())
            return false;
        if (r % 4096 == 0 && !progress.go(r, table.rowCount())) {
            if (stopped)
                *stopped = true;
            return false;
        }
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

// The file's text line by line. A UTF-16 file is read in slices into one reused buffer, so a year
// of rows never sits in memory as text beside the table; other files are decoded whole. A NUL
// ends the text.
class LineSource
{
public:
    // The whole text, already decoded.
    explicit LineSource(const QString &text)
        : m_buffer(reinterpret_cast<const char16_t *>(text.constData()),
                   reinterpret_cast<const char16_t *>(text.constData()) + text.size()),
          m_end(m_buffer.size())
    {
        cutAtNul(0);
    }
    // UTF-16 of a random-access device from its current position: units of 2 bytes, a lone
    // final byte left out.
    LineSource(QIODevice *device, bool swap)
        : m_device(device), m_swap(swap), m_unitsLeft((device->size() - device->pos()) / 2)
    {
    }

    ReadResult status() const { return m_status; }
    // Units of text not handed out yet, line ends included.
    qint64 remaining() const { return qint64(m_end - m_pos) + m_unitsLeft + m_afterNul; }

    bool next(const char16_t *&begin, const char16_t *&end)
    {
        size_t at = m_pos;
        for (;;) {
            const char16_t *data = m_buffer.data();
            while (at < m_end && data[at] != CR && data[at] != LF)
                ++at;
            // A line end at the slice's last unit may be the CR of a CR LF pair.
            if ((at < m_end && !(data[at] == CR && at + 1 == m_end)) || m_unitsLeft == 0)
                break;
            const size_t consumed = m_pos;
            if (!refill())
                return false;
            at -= consumed;
        }
        if (m_pos >= m_end)
            return false;
        begin = m_buffer.data() + m_pos;
        end = m_buffer.data() + at;
        if (at < m_end)
            at += (m_buffer[at] == CR && at + 1 < m_end && m_buffer[at + 1] == LF) ? 2 : 1;
        m_pos = at;
        return true;
    }

private:
    static constexpr size_t Slice = size_t(logfilelimits::ReadSlice);

    // Moves the unread part to the front and reads the next slice after it.
    bool refill()
    {
        if (!m_device || m_unitsLeft == 0)
            return false;
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + qsizetype(m_pos));
        m_end -= m_pos;
        m_pos = 0;
        const size_t units = size_t(std::min<qint64>(m_unitsLeft, Slice));
        m_buffer.resize(m_end + units);
        char *into = reinterpret_cast<char *>(m_buffer.data() + m_end);
        const qint64 bytes = qint64(units) * 2;
        if (m_device->read(into, bytes) != bytes) {
            m_status = ReadResult::Failed;
            m_unitsLeft = 0;
            return false;
        }
        if (m_swap) {
            for (size_t i = m_end; i < m_end + units; ++i)
                m_buffer[i] = char16_t((m_buffer[i] >> 8) | (m_buffer[i] << 8));
        }
        m_unitsLeft -= qint64(units);
        const size_t from = m_end;
        m_end += units;
        cutAtNul(from);
        return true;
    }

    void cutAtNul(size_t from)
    {
        const auto nul = std::find(m_buffer.begin() + qsizetype(from),
                                   m_buffer.begin() + qsizetype(m_end), char16_t(0));
        if (nul != m_buffer.begin() + qsizetype(m_end)) {
            m_afterNul = qint64(m_end - size_t(nul - m_buffer.begin())) + m_unitsLeft;
            m_end = size_t(nul - m_buffer.begin());
            m_unitsLeft = 0;
        }
    }

    std::vector<char16_t> m_buffer;
    size_t m_pos = 0;
    size_t m_end = 0;
    QIODevice *m_device = nullptr;
    bool m_swap = false;
    qint64 m_unitsLeft = 0;
    // Units after a NUL: no text, but part of the file's size.
    qint64 m_afterNul = 0;
    ReadResult m_status = ReadResult::Ok;
};

// The text of a device as lines: UTF-16 read on the way, anything else decoded first.
ReadResult openText(QIODevice *device, std::unique_ptr<LineSource> &lines)
{
    if (!device->isSequential() && device->size() - device->pos() > logfilelimits::MaxFileBytes)
        return ReadResult::Corrupt;
    const QByteArray mark = device->peek(3);
    const bool utf16 = mark.startsWith("\xFF\xFE") || mark.startsWith("\xFE\xFF");
    const bool bigEndian = mark.startsWith("\xFE\xFF");
    if (utf16 && !device->isSequential()) {
        device->skip(2);
        lines = std::make_unique<LineSource>(
            device, bigEndian != (QSysInfo::ByteOrder == QSysInfo::BigEndian));
        return ReadResult::Ok;
    }
    QByteArray bytes;
    if (const auto result = readAllBounded(device, bytes); result != ReadResult::Ok)
        return result;
    QString text;
    if (utf16) {
        // A lone final byte (a cut-off file) is no character and is left out.
        const QByteArrayView units = QByteArrayView(bytes).sliced(2, (bytes.size() - 2) / 2 * 2);
        text.resize(units.size() / 2);
        std::copy_n(units.data(), units.size(), reinterpret_cast<char *>(text.data()));
        if (bigEndian != (QSysInfo::ByteOrder == QSysInfo::BigEndian)) {
            auto *u = reinterpret_cast<char16_t *>(text.data());
            for (qsizetype i = 0; i < text.size(); ++i)
                u[i] = char16_t((u[i] >> 8) | (u[i] << 8));
        }
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        // Bytes that are no UTF-8 read as U+FFFD instead of refusing the file.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder(QByteArrayView(bytes).sliced(3));
    } else {
        // No mark: the 8-bit code page of the writer's system, taken as ISO 8859-1.
        text = QString::fromLatin1(bytes);
    }
    lines = std::make_unique<LineSource>(text);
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

bool saveLogFile(const LogTable &table, QIODevice *device, QString *error,
                 const WorkProgress &progress, bool *stopped)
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
    bool stop = false;
    if (writeLogFile(table, out, progress, &stop))
        return true;
    if (stopped)
        *stopped = stop;
    if (error && !stop)
        *error = device->errorString();
    return false;
}

LogFileLoad loadLogFile(QIODevice *device, const QString &fileName, LogTable &table,
                        const WorkProgress &progress)
{
    if (!device->isOpen() && !device->open(QIODevice::ReadOnly))
        return {false, cannotOpen(fileName, device->errorString())};
    if (!device->isReadable())
        return {false, cannotOpen(fileName, device->errorString())};
    const LogFileLoad corrupt{false,
                              QStringLiteral("File contains no data or corrupt file ") + fileName};

    std::unique_ptr<LineSource> source;
    switch (openText(device, source)) {
    case ReadResult::Failed:
        return {false, cannotOpen(fileName, device->errorString())};
    case ReadResult::Corrupt:
        return corrupt;
    case ReadResult::Ok:
        break;
    }
    LineSource &lines = *source;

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
    std::vector<std::uint32_t> lastId(static_cast<size_t>(cols), 0);

    qint64 lineCount = 0;
    qint64 lastRow = 0;
    while (lines.next(p, end)) {
        if (++lineCount % 4096 == 0 && !progress.go(lastRow, rows))
            return {false, QString(), true};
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
        std::uint32_t &id = lastId[size_t(column)];
        if (std::find(p, end, char16_t(0x0008)) != end) {
            last = decodedText(cellText);
            id = loaded.internText(last);
        } else if (!sameUnits(cellText, last)) {
            assignUnits(last, cellText);
            id = loaded.internText(last);
        }
        loaded.setCellId(int(column), int(row), id);
        recorded[size_t(row * columns + column)] = true;
        lastRow = row;
    }
    if (lines.status() == ReadResult::Failed)
        return {false, cannotOpen(fileName, device->errorString())};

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

void SaveToFile(const LogTable &table, const QString &fileName, const WorkProgress &progress)
{
    QSaveFile file(fileName);
    // Unbuffered, a failing write is the disk's own and carries its reason.
    if (fileName.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw AppError(cannotCreate(fileName, fileName.isEmpty()
                                                  ? QStringLiteral("No such file or directory")
                                                  : file.errorString()));
    QString error;
    bool stopped = false;
    if (!saveLogFile(table, &file, &error, progress, &stopped)) {
        file.cancelWriting();
        if (stopped)
            throw WorkCancelled();
        throw AppError(cannotCreate(fileName, error));
    }
    if (!file.commit())
        throw AppError(cannotCreate(fileName, file.errorString()));
}

void LoadFromFile(LogTable &table, const QString &fileName, const WorkProgress &progress)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw AppError(cannotOpen(fileName, fileName.isEmpty()
                                                ? QStringLiteral("No such file or directory")
                                                : file.errorString()));
    const LogFileLoad result = loadLogFile(&file, fileName, table, progress);
    if (result.cancelled)
        throw WorkCancelled();
    if (!result.ok)
        throw AppError(result.error);
}

LogTable ReadStationTable(const QString &fileName, const WorkProgress &progress)
{
    LogTable table(0, 0);
    LoadFromFile(table, fileName, progress);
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
