/*
 * Converts between text and numbers or times: the time and date texts come from the locale, while
 * the integer and floating point parsers accept only a strict grammar. The throwing versions wrap
 * the parsers in an AppError.
 */
#include "regional.h"

#include "apperror.h"

#include <limits>

namespace talvent
{

QString longTimeFormat(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    // Apostrophes switch quoting on and off and are kept; only unquoted "t" letters are dropped,
    // and simplified() closes the gap they leave, e.g. "h:mm:ss AP t" becomes "h:mm:ss AP".
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue; // the time-zone designation has no place in the time text
        result += c;
    }
    return result.simplified();
}

QString longTimeText(const QTime &time, const QLocale &locale)
{
    return locale.toString(time, longTimeFormat(locale));
}

QString shortDateText(const QDate &date, const QLocale &locale)
{
    return locale.toString(date, QLocale::ShortFormat);
}

bool parseInteger(const QString &text, int &value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Only spaces are skipped, and only before the number; trailing blanks fail.
    while (i < n && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    int base = 10;
    // Hexadecimal is marked by "$" or "0x" after the sign, e.g. "-$1F" gives -31.
    if (i < n && text.at(i) == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == u'0' &&
               (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits after it fails.
    if (i >= n)
        return false;
    qint64 magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        if (d < 0)
            return false;
        magnitude = magnitude * base + d;
        // The magnitude is capped at 2147483648 as digits come, so the qint64 cannot overflow;
        // that value is allowed so "-2147483648" can pass.
        if (magnitude > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    const qint64 signedValue = negative ? -magnitude : magnitude;
    // Decimal "2147483648" fails here, while the same magnitude in hexadecimal goes on to the
    // cast.
    if (signedValue > std::numeric_limits<int>::max() && base == 10)
        return false;
    if (signedValue > std::numeric_limits<unsigned int>::max())
        return false;
    value = static_cast<int>(static_cast<qint32>(signedValue));
    return true;
}

int toInteger(const QString &text)
{
    int value = 0;
    if (!parseInteger(text, value))
        throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

bool parseFloat(const QString &text, QChar decimalSeparator, double &value)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = t.size();
    QString normal;
    if (i < n && (t.at(i) == u'-' || t.at(i) == u'+'))
        normal += t.at(i++);
    int digits = 0;
    while (i < n && t.at(i) >= u'0' && t.at(i) <= u'9') {
        normal += t.at(i++);
        ++digits;
    }
    if (i < n && t.at(i) == decimalSeparator) {
        normal += u'.';
        ++i;
        while (i < n && t.at(i) >= u'0' && t.at(i) <= u'9') {
            normal += t.at(i++);
            ++digits;
        }
    }
    // At least one digit is needed across both sides of the separator, so with "," as separator
    // ",5" passes and "," fails.
    if (digits == 0)
        return false;
    if (i < n && (t.at(i) == u'e' || t.at(i) == u'E')) {
        normal += u'e';
        ++i;
        if (i < n && (t.at(i) == u'-' || t.at(i) == u'+'))
            normal += t.at(i++);
        int expDigits = 0;
        while (i < n && t.at(i) >= u'0' && t.at(i) <= u'9') {
            normal += t.at(i++);
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Anything left over, such as a second separator or a thousands separator, fails.
    if (i != n)
        return false;
    bool ok = false;
    const double parsed = normal.toDouble(&ok);
    if (!ok)
        return false;
    value = parsed;
    return true;
}

double toFloat(const QString &text, QChar decimalSeparator)
{
    double value = 0;
    if (!parseFloat(text, decimalSeparator, value))
        throw AppError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

QString cut(const QString &text, int first, int count)
{
    // E.g. cut("abcdef", 5, 10) gives "ef"; a first position of 0 or past the end gives an empty
    // text.
    if (first < 1 || count <= 0 || first > text.size())
        return QString();
    return text.mid(first - 1, count);
}

} // namespace talvent
