/*
 * Builds the text commands sent to a clock, turns them into 8-bit bytes for the wire, and turns a
 * received command back into words. Each builder returns a string ending in '|'; toWire then makes
 * the bytes, putting '?' for anything outside Latin-1. describeCommand reads the same layouts the
 * builders write, keyed on the first character: 1 to 5 presets, 6 brightness, 7 time with an
 * optional display cycle, 8 reset, 9 calibration. clockTimeField and clockDateText supply the
 * fixed-format texts that setTime, setTimeAndDateCycle and datePart take.
 */
#include "clockcommand.h"

#include "core/regional.h"

namespace talvent
{

namespace ClockCommand
{

QString presetBrightness(int code)
{
    return QString::number(code) + QStringLiteral("**********|");
}

QString setBrightness(int sliderPosition)
{
    // E.g. slider position 60 gives "690********|".
    return u'6' + QString::number(150 - sliderPosition) + QStringLiteral("********|");
}

QString setTime(const QString &timeField)
{
    return u'7' + timeField + u'|';
}

QString secondsPart(const QString &intervalText, bool start)
{
    if (!start)
        return QStringLiteral("000");
    // E.g. "5" becomes "005"; an empty or four-character interval gives an empty field, which
    // describeTime then reports as a cycle without interval.
    if (intervalText.size() < 1 || intervalText.size() > 3)
        return QString();
    return intervalText.rightJustified(3, u'0');
}

QString datePart(const QString &dateText, bool start)
{
    // Start and stop differ only in where the third two-character slice is cut.
    return cut(dateText, 1, 2) + cut(dateText, 4, 2) + cut(dateText, start ? 9 : 7, 2);
}

QString setTimeAndDateCycle(const QString &timeField, const QString &intervalText,
                            const QString &dateText, bool start)
{
    // E.g. "7", "14:05:09", "010", six date characters and "**|"; describeTime splits this apart
    // again by length.
    return u'7' + timeField + secondsPart(intervalText, start) + datePart(dateText, start) +
           QStringLiteral("**|");
}

QString resetModule()
{
    return QStringLiteral("8|");
}

QString calibrate(const QString &x, const QString &y, const QString &z)
{
    return u'9' + x + u'*' + y + u'*' + z + QStringLiteral("*|");
}

} // namespace ClockCommand

QString clockTimeField(const QTime &time)
{
    return time.toString(u"HH:mm:ss");
}

QString clockDateText(const QDate &date)
{
    return date.toString(u"dd/MM/yyyy");
}

QByteArray toWire(const QString &command)
{
    QByteArray bytes;
    bytes.reserve(command.size());
    // Walks UTF-16 units, so a surrogate pair has to be noticed here to give one '?' instead of
    // two.
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command.at(i);
        if (c.isHighSurrogate() && i + 1 < command.size() && command.at(i + 1).isLowSurrogate()) {
            ++i; // one character outside the basic plane, one replacement
            bytes += '?';
        } else if (c.unicode() <= 0xFF) {
            // Latin-1 code points map one to one onto bytes; a lone surrogate falls through to the
            // '?' below.
            bytes += static_cast<char>(c.unicode());
        } else {
            bytes += '?';
        }
    }
    return bytes;
}

namespace
{

bool allDigits(QStringView text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    // Empty text counts as not a number.
    return !text.isEmpty();
}

QString quoted(const QByteArray &bytes)
{
    QString text;
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        // Printable ASCII is kept; any other byte becomes \x and two lowercase hex digits, e.g. a
        // newline becomes "\x0a".
        if (b >= 0x20 && b < 0x7F)
            text += QChar(b);
        else
            text += QStringLiteral("\\x%1").arg(b, 2, 16, QChar(u'0'));
    }
    return u'"' + text + u'"';
}

QString unknown(const QByteArray &command)
{
    return QStringLiteral("unknown command ") + quoted(command);
}

QString cycleDate(const QString &d)
{
    // E.g. "131226" becomes "13.12.26".
    return d.mid(0, 2) + u'.' + d.mid(2, 2) + u'.' + d.mid(4, 2);
}

QString describeTime(const QString &rest, const QByteArray &command)
{
    const QString time = rest.left(8);
    // Eight characters are a plain setTime command.
    if (rest.size() == 8)
        return QStringLiteral("set time ") + time;
    // A cycle needs at least the time, six date characters and the closing "**".
    if (rest.size() < 8 + 6 + 2 || !rest.endsWith(QStringLiteral("**")))
        return unknown(command);
    const QString fields = rest.mid(8, rest.size() - 8 - 2);
    // Six means secondsPart gave nothing; nine means a three-digit seconds field.
    if (fields.size() != 6 && fields.size() != 9)
        return unknown(command);
    const QString seconds = fields.left(fields.size() - 6);
    const QString date = fields.right(6);
    const QString head = QStringLiteral("set time %1, ").arg(time);
    if (seconds == u"000")
        return head + QStringLiteral("display cycle off");
    if (seconds.isEmpty())
        return head + QStringLiteral("display cycle without interval, date ") + cycleDate(date);
    if (!allDigits(seconds))
        return unknown(command);
    // toInt drops the padding, so "010" reads as 10 s.
    return head + QStringLiteral("display cycle every %1 s with date %2")
                      .arg(seconds.toInt())
                      .arg(cycleDate(date));
}

} // namespace

QString describeCommand(const QByteArray &command)
{
    QByteArray bytes = command;
    // The terminator is optional, so a bare command is described the same way.
    if (bytes.endsWith('|'))
        bytes.chop(1);
    if (bytes.isEmpty())
        return QStringLiteral("empty command");
    // Latin-1 decoding is the inverse of toWire, one character per byte.
    const QString text = QString::fromLatin1(bytes);
    const QChar code = text.front();
    const QString rest = text.mid(1);

    // Code 5 returns before the lookup, so the index code - '1' stays within 0..3.
    if (code >= u'1' && code <= u'5' && rest == QStringLiteral("**********")) {
        static const char *const presets[] = {"100%", "75%", "50%", "25%"};
        if (code == u'5')
            return QStringLiteral("display off");
        return QStringLiteral("preset brightness ") + QLatin1String(presets[code.unicode() - u'1']);
    }
    if (code == u'6' && rest.endsWith(QStringLiteral("********"))) {
        const QString value = rest.chopped(8);
        // An empty value fails here and the command ends up as unknown.
        if (allDigits(value))
            return QStringLiteral("brightness ") + value;
    }
    if (code == u'7')
        return describeTime(rest, command);
    if (code == u'8' && rest.isEmpty())
        return QStringLiteral("reset module");
    if (code == u'9' && rest.endsWith(u'*')) {
        // E.g. "9x*y*z*" gives "calibrate x/y/z"; empty values are kept, so "9***" gives
        // "calibrate //".
        const QStringList values = rest.chopped(1).split(u'*');
        if (values.size() == 3)
            return QStringLiteral("calibrate ") + values.join(u'/');
    }
    return unknown(command);
}

} // namespace talvent
