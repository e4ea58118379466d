/*
 * Runs one fuzz input through the program's own readers and checks properties that must hold for
 * any input, returning an empty text when all hold or a short name of the first broken one.
 * Readings go through fromWire and parseReading and are compared with a separate, case-by-case
 * derivation of the fields and shape. Log files are loaded from a random-access buffer and from a
 * sequential stream into copies of a one-sample table, then saved and reloaded, and loaded again
 * with a damaged line or a lone trailing byte. Serial settings files are written into one
 * process-wide temporary folder, read, stored to a fresh file and stored over the original.
 */
#include "fuzzentries.h"
#include "../tests/support/sequentialbytes.h"

#include "link/reading.h"
#include "logfiles/logfileformat.h"
#include "measurements/logtable.h"
#include "provisioning/serialsettings.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QSettings>
#include <QTemporaryDir>

#include <optional>
#include <string_view>

namespace talvent::fuzz
{

namespace
{

// ---- readings -------------------------------------------------------------------------------

// The integer conversion of a reading's two-character field, written out case by case: one
// digit, two digits, a blank or sign before one digit, or "$" before one hexadecimal digit.
std::optional<int> fieldValue(QStringView field)
{
    // Only ASCII digits count. Any other character, including digits of other scripts, gives -1,
    // which every caller reads as no digit.
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1; };
    const auto hexDigit = [&](QChar c) {
        if (digit(c) >= 0)
            return digit(c);
        // Letters a to f in either case give 10 to 15, so "B" gives 11. The bound on c.unicode()
        // admits only ASCII characters.
        const char16_t l = c.toLower().unicode();
        return l >= u'a' && l <= u'f' && c.unicode() < 0x80 ? l - u'a' + 10 : -1;
    };
    // A one-character field must be a bare digit: "5" gives 5. A field of any length other than
    // one or two converts to nothing.
    if (field.size() == 1 && digit(field[0]) >= 0)
        return digit(field[0]);
    if (field.size() != 2)
        return std::nullopt;
    const QChar a = field[0];
    const QChar b = field[1];
    // Worked cases: "07" gives 7, " 5" and "+5" give 5, "-3" gives -3 and "$b" gives 11. "5-" and
    // "$g" give no value.
    if (digit(a) >= 0 && digit(b) >= 0)
        return digit(a) * 10 + digit(b);
    if ((a == u' ' || a == u'+') && digit(b) >= 0)
        return digit(b);
    if (a == u'-' && digit(b) >= 0)
        return -digit(b);
    if (a == u'$' && hexDigit(b) >= 0)
        return hexDigit(b);
    return std::nullopt;
}

QString integerError(QStringView field)
{
    // This is the message checkReading expects for the first field that fails to convert. The
    // field is quoted as it stands, even when it is empty.
    return QStringLiteral("'%1' is not a valid integer value").arg(field);
}

// ---- log files ------------------------------------------------------------------------------

// The table a window holds after one sample: what a failed load must leave as it is.
LogTable sampledTable()
{
    // Row 1 gets a date, a time, a temperature and a humidity in columns 0 to 3, and one more row
    // is appended. Each load starts from a copy, so a refused load can be compared with this
    // table.
    LogTable table;
    table.setCell(0, 1, QStringLiteral("09.12.2021"));
    table.setCell(1, 1, QStringLiteral("14:05:00"));
    table.setCell(2, 1, QStringLiteral("23,5"));
    table.setCell(3, 1, QStringLiteral("45"));
    table.appendRow();
    return table;
}

// A U+0000 inside a cell is written coded as U+0001 but read back as U+0001 unless the text
// also had a line break; both tables are compared with it as U+0001.
LogTable withNulCoded(const LogTable &table)
{
    // The scan works on a copy, so the table it reads keeps its U+0000 characters while each cell
    // is checked.
    LogTable coded = table;
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < table.columnCount(); ++c)
            if (QString text = table.cell(c, r); text.contains(QChar(0)))
                coded.setCell(c, r, text.replace(QChar(0), QChar(1)));
    return coded;
}

// The file with a line of control characters after its size line, in the file's own encoding;
// empty when no line end comes before the text ends.
QByteArray withDamagedLine(const QByteArray &input)
{
    // A leading FF FE byte-order mark selects little-endian UTF-16 and FE FF big-endian. Any other
    // input takes the byte path below.
    const bool little = input.startsWith("\xFF\xFE");
    if (little || input.startsWith("\xFE\xFF")) {
        const auto unit = [&](qsizetype i) {
            const auto a = uchar(input[i]);
            const auto b = uchar(input[i + 1]);
            // This builds one code unit from the two bytes at i, in the order the mark chose.
            return little ? char16_t(a | b << 8) : char16_t(b | a << 8);
        };
        // The loop steps through whole units after the mark. A trailing odd byte is never read,
        // because i + 1 must be in range.
        for (qsizetype i = 2; i + 1 < input.size(); i += 2) {
            const char16_t u = unit(i);
            // A U+0000 before any line end gives an empty result, and checkLogFile then skips the
            // damaged-line case.
            if (u == 0)
                return {};
            if (u != u'\r' && u != u'\n')
                continue;
            qsizetype at = i + 2;
            // The insertion point is just past the first line end, or past both units of a CR LF,
            // so the size line stays whole.
            if (u == u'\r' && at + 1 < input.size() && unit(at) == u'\n')
                at += 2;
            QByteArray line;
            // The fixed line is emitted unit by unit in the file's own byte order, and its final
            // LF makes it a line of its own.
            for (const char16_t c : std::u16string_view(u"\x01\x02\x7f\xdc00\xfffe\n")) {
                const char low = char(c & 0xFF);
                const char high = char(c >> 8);
                line.append(little ? low : high).append(little ? high : low);
            }
            return input.left(at) + line + input.mid(at);
        }
        return {};
    }
    // The byte path does the same search for the first CR, LF or CR LF, after skipping an optional
    // UTF-8 mark.
    for (qsizetype i = input.startsWith("\xEF\xBB\xBF") ? 3 : 0; i < input.size(); ++i) {
        if (input[i] == '\0')
            return {};
        if (input[i] != '\r' && input[i] != '\n')
            continue;
        // At the last byte, mid(i, 2) yields one byte, so a final CR gives i + 1 without reading
        // past the end.
        const qsizetype at = input.mid(i, 2) == "\r\n" ? i + 2 : i + 1;
        return input.left(at) + QByteArray("\x01\x02\x7f\xff\xc3(\n") + input.mid(at);
    }
    return {};
}

// The file with a lone byte after its last UTF-16 character; empty for any other file.
QByteArray withLoneByte(const QByteArray &input)
{
    // Only UTF-16 input with an even size qualifies. An odd size already ends in a lone byte, so
    // one more byte would complete a unit.
    if ((!input.startsWith("\xFF\xFE") && !input.startsWith("\xFE\xFF")) || input.size() % 2)
        return {};
    return input + 'x';
}

// ---- serial settings ------------------------------------------------------------------------

QTemporaryDir &scratchDir()
{
    // One folder serves the whole process, created on first use. As a function-local static it
    // lives until exit, and QTemporaryDir removes it then.
    static QTemporaryDir dir;
    return dir;
}

QString scratchFile()
{
    // The counter keeps rising across calls, so each check writes to a file name never used before
    // in the folder.
    static quint64 counter = 0;
    return scratchDir().filePath(QStringLiteral("settings-%1.conf").arg(++counter));
}

std::optional<SerialSettings> readFile(const QString &path)
{
    QSettings store(path, QSettings::IniFormat);
    store.beginGroup(QStringLiteral("ComPort1"));
    // Settings are read under the ComPort1 group, with default settings passed as the fallback. An
    // empty optional means the file was refused.
    return readSerialSettings(store, SerialSettings{});
}

} // namespace

QString checkReading(const QByteArray &input)
{
    // Each byte must become exactly one character with the same code, from 0 to 255, before the
    // parser sees it.
    const QString text = fromWire(input);
    if (text.size() != input.size())
        return QStringLiteral("one character per byte");
    for (qsizetype i = 0; i < input.size(); ++i)
        if (text[i].unicode() != static_cast<uchar>(input[i]))
            return QStringLiteral("byte %1 decoded to another character").arg(i);

    const Reading r = parseReading(text);
    if (r.raw != text)
        return QStringLiteral("raw text kept whole");
    // A text starting with *HEL must be flagged ignored and never be valid. None of the field
    // checks below apply to it.
    const bool hello = input.startsWith("*HEL");
    if (r.ignored != hello)
        return QStringLiteral("ignored exactly when it starts with *HEL");
    if (hello)
        return r.valid ? QStringLiteral("an ignored text is no measurement") : QString();

    // The display texts are cut by position, with no conversion. "23.5 45" gives "23,5" and "45";
    // a short text gives short or empty parts.
    QString temperatureText = text.left(4);
    temperatureText.replace(u'.', u',');
    if (r.temperatureText != temperatureText)
        return QStringLiteral("temperature text is characters 1-4 with a comma");
    if (r.humidityText != text.mid(5, 2))
        return QStringLiteral("humidity text is characters 6-7");

    const QStringView temperatureField = QStringView(text).left(2);
    const QStringView humidityField = QStringView(text).mid(5, 2);
    const std::optional<int> temperature = fieldValue(temperatureField);
    // Humidity is converted only after temperature succeeds, so the expected message names the
    // first failing field. For "x1.5 45" that is "x1".
    const std::optional<int> humidity = temperature ? fieldValue(humidityField) : std::nullopt;
    const auto digit = [&](qsizetype i) {
        return i < text.size() && text[i].isDigit() && text[i].unicode() < 128;
    };
    // This is the clock's shape: seven or more characters, then a digit, sign or blank, a digit, a
    // dot, a digit, any character, and two digits. "23,5 45" fails only on the dot.
    const bool shaped = text.size() >= 7 && (digit(0) || QStringView(u"+- ").contains(text[0])) &&
                        digit(1) && text[2] == u'.' && digit(3) && digit(5) && digit(6);
    if (r.valid != (temperature && humidity && shaped))
        return QStringLiteral(
            "valid exactly when both fields convert and the shape is the clock's");
    if (r.valid) {
        if (r.temperature != *temperature || r.humidity != *humidity)
            return QStringLiteral("field values");
        if (!r.error.isEmpty())
            return QStringLiteral("a valid reading carries no message");
        return QString();
    }
    // A rejected reading must keep both values at zero.
    if (r.temperature != 0 || r.humidity != 0)
        return QStringLiteral("a rejected reading carries no values");
    // When both fields convert, the shape was at fault, and the message quotes at most the first
    // 32 characters of the text.
    const QString expected =
        temperature && humidity
            ? QStringLiteral("'%1' is not a reading of the clock").arg(text.left(32))
            : integerError(temperature ? humidityField : temperatureField);
    if (r.error != expected)
        return QStringLiteral("message of the first failing field: %1").arg(r.error);
    return QString();
}

QString checkLogFile(const QByteArray &input)
{
    const LogTable before = sampledTable();
    const QString name = QStringLiteral("fuzz.log");

    LogTable random = before;
    QBuffer buffer;
    buffer.setData(input);
    // The buffer can seek. Its progress callback returns true on every call, while the stream load
    // gets no callback.
    const LogFileLoad fromBuffer =
        loadLogFile(&buffer, name, random, {[](qint64, qint64) { return true; }});

    LogTable sequential = before;
    test::SequentialBytes stream(input);
    const LogFileLoad fromStream = loadLogFile(&stream, name, sequential);

    // Both devices must reach the same outcome with the same message.
    if (fromBuffer.ok != fromStream.ok || fromBuffer.error != fromStream.error)
        return QStringLiteral("file and stream loads disagree: '%1' / '%2'")
            .arg(fromBuffer.error, fromStream.error);
    if (!fromBuffer.ok) {
        if (random != before || sequential != before)
            return QStringLiteral("a refused file changed the table");
        // Every refusal must use this single message, with the file name after its trailing space.
        if (fromBuffer.error != QStringLiteral("File contains no data or corrupt file ") + name)
            return QStringLiteral("refused with another message: ") + fromBuffer.error;
        return QString();
    }
    if (random != sequential)
        return QStringLiteral("file and stream loads give different tables");
    // The product is taken in qint64, so large row and column counts cannot overflow int before
    // the comparison with MaxCells.
    if (random.columnCount() < 1 || random.rowCount() < 1 ||
        qint64(random.columnCount()) * random.rowCount() > logfilelimits::MaxCells)
        return QStringLiteral("loaded size out of bounds");

    // What was loaded saves and loads back as the same table, and saves the same bytes again.
    const QByteArray saved = encodeLogFile(random);
    // The reload starts from a 1 by 1 table rather than the sampled one, so the check also covers
    // loading into a table of another size.
    LogTable reloaded(1, 1);
    QBuffer again;
    again.setData(saved);
    const LogFileLoad back = loadLogFile(&again, name, reloaded);
    if (!back.ok)
        return QStringLiteral("its own file refused: ") + back.error;
    // Both sides turn U+0000 into U+0001 before comparing, because the save may change it.
    if (withNulCoded(reloaded) != withNulCoded(random))
        return QStringLiteral("save and load back changed the table");
    // Saving the reloaded table must give the first save's bytes exactly.
    if (encodeLogFile(reloaded) != saved)
        return QStringLiteral("saving twice gives different bytes");

    // A damaged line costs only itself; a lone final byte of UTF-16 is left out.
    for (const QByteArray &damaged : {withDamagedLine(input), withLoneByte(input)}) {
        // An empty variant does not apply to this input. Any other variant must load into a fresh
        // sampled copy and give exactly the clean load's table.
        if (damaged.isEmpty())
            continue;
        LogTable table = before;
        QBuffer file;
        file.setData(damaged);
        const LogFileLoad result = loadLogFile(&file, name, table);
        if (!result.ok)
            return QStringLiteral("a damaged line or a lone byte refused the file: ") +
                   result.error;
        if (table != random)
            return QStringLiteral("a damaged line or a lone byte changed the table");
    }
    return QString();
}

QString checkSerialSettings(const QByteArray &input)
{
    // Without the folder no file can be written, and that is reported as a broken property.
    if (!scratchDir().isValid())
        return QStringLiteral("no scratch folder");
    const QString path = scratchFile();
    {
        QFile file(path);
        // The file closes at the end of this block, before QSettings opens it.
        if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size())
            return QStringLiteral("scratch file not written");
    }
    const std::optional<SerialSettings> loaded = readFile(path);
    // A refused file is an accepted outcome. Only its scratch file is removed.
    if (!loaded) {
        QFile::remove(path);
        return QString();
    }

    if (!baudRateTexts().contains(baudRateText(*loaded)) ||
        !dataBitsTexts().contains(dataBitsText(loaded->dataBits)) ||
        !stopBitsTexts().contains(stopBitsText(loaded->stopBits)) ||
        !parityTexts().contains(parityText(loaded->parity)))
        return QStringLiteral("a loaded setting has no text of its list");

    // What was loaded is stored and loaded back unchanged.
    const QString stored = scratchFile();
    {
        // This writes to a new file. sync flushes it, so status() reflects the write.
        QSettings store(stored, QSettings::IniFormat);
        store.beginGroup(QStringLiteral("ComPort1"));
        writeSerialSettings(store, *loaded);
        store.sync();
        if (store.status() != QSettings::NoError)
            return QStringLiteral("stored settings not written");
    }
    const std::optional<SerialSettings> back = readFile(stored);
    QFile::remove(stored);
    if (!back)
        return QStringLiteral("stored settings refused");
    if (!(*back == *loaded))
        return QStringLiteral("store and load back changed the settings");

    // Stored over the file they came from, where values already equal are left alone.
    {
        // Writing over the fuzzed file itself makes QSettings merge the values into whatever that
        // file already holds.
        QSettings store(path, QSettings::IniFormat);
        store.beginGroup(QStringLiteral("ComPort1"));
        writeSerialSettings(store, *loaded);
        store.sync();
        // A format error names lines of the old content it could not read; the file is
        // written all the same.
        if (store.status() == QSettings::AccessError) {
            QFile::remove(path);
            return QStringLiteral("settings not written over their file");
        }
    }
    // The merged file must load back to the settings of the first load.
    const std::optional<SerialSettings> over = readFile(path);
    QFile::remove(path);
    if (!over)
        return QStringLiteral("settings stored over their file refused");
    if (!(*over == *loaded))
        return QStringLiteral("storing over their file changed the settings");
    return QString();
}

} // namespace talvent::fuzz
