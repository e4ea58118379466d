/*
 * Moves every PrintSettings field to and from its own key in section "PRINTSETTINGS" of an INI
 * file, and turns the stored date format into Qt's. Keys lists one entry per field, and each entry
 * holds two captureless functions that key<> makes from a member pointer. The field's type picks
 * the Codec that writes it as a QVariant and parses it back. loadPrintIni applies only values that
 * parse, so missing or bad keys leave the caller's fields as they were, while savePrintIni
 * replaces the whole section. qtDateFormat works on a string by itself.
 */
#include "printsettings.h"

#include <QFileInfo>
#include <QSettings>
#include <optional>
#include <type_traits>
#include <utility>

namespace talvent
{

namespace
{

const QString Section = QStringLiteral("PRINTSETTINGS");

// How a field of each type is written to Print.ini and read back. A read gives nothing for a
// value that does not parse, which leaves the field as it was.
template <typename T> struct Codec;

// Parsed through text so a key stored as "12" reads back; an absent key gives an empty string,
// which fails, as does "12mm".
template <> struct Codec<int> {
    static QVariant write(int value) { return value; }
    static std::optional<int> read(const QVariant &v)
    {
        bool ok = false;
        const int value = v.toString().toInt(&ok);
        return ok ? std::optional(value) : std::nullopt;
    }
};

// Accepts "true", "false", "1" and "0" in any case: "TRUE" reads as true, while "yes" gives
// nothing.
template <> struct Codec<bool> {
    static QVariant write(bool value)
    {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    }
    static std::optional<bool> read(const QVariant &v)
    {
        const QString text = v.toString().toLower();
        if (text == u"true" || text == u"1")
            return true;
        if (text == u"false" || text == u"0")
            return false;
        return std::nullopt;
    }
};

template <> struct Codec<QString> {
    static QVariant write(const QString &value) { return value; }
    // Present but empty is a value: the empty text.
    static std::optional<QString> read(const QVariant &v)
    {
        return v.isValid() ? std::optional(v.toString()) : std::nullopt;
    }
};

// Written as name(), "#rrggbb", so alpha is not stored; a read takes anything QColor::fromString
// accepts, such as "#ff0000" or "red".
template <> struct Codec<QColor> {
    static QVariant write(const QColor &value) { return value.name(); }
    static std::optional<QColor> read(const QVariant &v)
    {
        const QColor color = QColor::fromString(v.toString());
        return color.isValid() ? std::optional(color) : std::nullopt;
    }
};

// Each enum's names, found by its type.
constexpr const auto &namesOf(PrintPosition)
{
    return PrintPositionNames;
}
constexpr const auto &namesOf(PrintBorders)
{
    return PrintBorderNames;
}
constexpr const auto &namesOf(PrintFit)
{
    return PrintFitNames;
}
constexpr const auto &namesOf(Qt::PenStyle)
{
    return PrintPenNames;
}
constexpr const auto &namesOf(QPageLayout::Orientation)
{
    return PrintOrientationNames;
}

// Enums by name, in any case when read.
template <typename E>
requires std::is_enum_v<E>
struct Codec<E> {
    // A value missing from its names table is written as the table's first name: Qt::NoPen, which
    // is not in PrintPenNames, becomes "Solid".
    static QVariant write(E value)
    {
        for (const auto &n : namesOf(value))
            if (n.value == value)
                return QString::fromLatin1(n.name);
        return QString::fromLatin1(namesOf(value).front().name);
    }
    static std::optional<E> read(const QVariant &v)
    {
        const QString text = v.toString();
        // E() only picks the namesOf overload; its value is never looked at.
        for (const auto &n : namesOf(E()))
            if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
                return n.value;
        return std::nullopt;
    }
};

// One key of section "PRINTSETTINGS" and the field it holds.
struct Key {
    const char *name;
    QVariant (*write)(const PrintSettings &);
    void (*read)(PrintSettings &, const QVariant &);
};

// T is the field's type with const and references stripped. The lambdas capture nothing, so they
// convert to the plain function pointers Key holds, and the whole Keys array can be constexpr.
template <auto Field> constexpr Key key(const char *name)
{
    using T = std::remove_cvref_t<decltype(std::declval<PrintSettings &>().*Field)>;
    return {name, [](const PrintSettings &s) { return Codec<T>::write(s.*Field); },
            [](PrintSettings &s, const QVariant &v) {
                // An empty optional skips the assignment, so a bad or absent value keeps the
                // field's current value.
                if (const std::optional<T> value = Codec<T>::read(v))
                    s.*Field = *value;
            }};
}

// Every key, in the order it is read and written; the type of its field says how.
constexpr std::array Keys{
    key<&PrintSettings::columnSpacing>("ColumnSpacing"),
    key<&PrintSettings::rowSpacing>("RowSpacing"),
    key<&PrintSettings::titleSpacing>("TitleSpacing"),
    key<&PrintSettings::fixedHeight>("FixedHeight"),
    key<&PrintSettings::fixedWidth>("FixedWidth"),
    key<&PrintSettings::centered>("Centered"),
    key<&PrintSettings::noAutoSize>("NoAutoSize"),
    key<&PrintSettings::noAutoSizeRow>("NoAutoSizeRow"),
    key<&PrintSettings::useFixedHeight>("UseFixedHeight"),
    key<&PrintSettings::useFixedWidth>("UseFixedWidth"),
    key<&PrintSettings::repeatFixedRows>("RepeatFixedRows"),
    key<&PrintSettings::repeatFixedCols>("RepeatFixedCols"),
    key<&PrintSettings::useDisplFont>("UseDisplFont"),
    key<&PrintSettings::useDefOrientation>("UseDefOrientation"),
    key<&PrintSettings::borders>("Borders"),
    key<&PrintSettings::borderColor>("BorderColor"),
    key<&PrintSettings::borderStyle>("BorderStyle"),
    key<&PrintSettings::date>("Date"),
    key<&PrintSettings::pageNr>("PageNr"),
    key<&PrintSettings::title>("Title"),
    key<&PrintSettings::time>("Time"),
    key<&PrintSettings::dateFormat>("DateFormat"),
    key<&PrintSettings::titleText>("TitleText"),
    key<&PrintSettings::footerSize>("FooterSize"),
    key<&PrintSettings::headerSize>("HeaderSize"),
    key<&PrintSettings::leftSize>("LeftSize"),
    key<&PrintSettings::rightSize>("RightSize"),
    key<&PrintSettings::fitToPage>("FitToPage"),
    key<&PrintSettings::fontName>("FontName"),
    key<&PrintSettings::fontSize>("FontSize"),
    key<&PrintSettings::fontStyle>("FontStyle"),
    key<&PrintSettings::fontColor>("FontColor"),
    key<&PrintSettings::headerFontName>("HeaderFontName"),
    key<&PrintSettings::headerFontSize>("HeaderFontSize"),
    key<&PrintSettings::headerFontStyle>("HeaderFontStyle"),
    key<&PrintSettings::headerFontColor>("HeaderFontColor"),
    key<&PrintSettings::footerFontName>("FooterFontName"),
    key<&PrintSettings::footerFontSize>("FooterFontSize"),
    key<&PrintSettings::footerFontStyle>("FooterFontStyle"),
    key<&PrintSettings::footerFontColor>("FooterFontColor"),
    key<&PrintSettings::pageNumSep>("PageNumSep"),
    key<&PrintSettings::pageSuffix>("PageSuffix"),
    key<&PrintSettings::pagePrefix>("PagePrefix"),
    key<&PrintSettings::orientation>("Orientation"),
    key<&PrintSettings::titleLines>("TitleLines"),
    key<&PrintSettings::printGraphics>("PrintGraphics"),
};

} // namespace

bool loadPrintIni(PrintSettings &settings, const QString &path)
{
    // Checked first because QSettings opens a missing path without error, as an empty file, and
    // this function would then report success with nothing read.
    if (!QFileInfo(path).isFile())
        return false;
    QSettings ini(path, QSettings::IniFormat);
    // A format error returns here, before any field is touched.
    if (ini.status() != QSettings::NoError)
        return false;
    ini.beginGroup(Section);
    for (const Key &k : Keys)
        k.read(settings, ini.value(QLatin1String(k.name)));
    ini.endGroup();
    return true;
}

bool savePrintIni(const PrintSettings &settings, const QString &path)
{
    QSettings ini(path, QSettings::IniFormat);
    // Removing the group first drops keys that are no longer in Keys; other sections of the file
    // stay.
    ini.remove(Section);
    ini.beginGroup(Section);
    for (const Key &k : Keys)
        ini.setValue(QLatin1String(k.name), k.write(settings));
    ini.endGroup();
    // sync() writes the file now, so status() below reports on this write.
    ini.sync();
    // A format error names lines of the old file it could not read; the file is written over
    // all the same.
    return ini.status() != QSettings::AccessError;
}

QString qtDateFormat(const QString &printFormat)
{
    QString result;
    // Set by an h token and cleared only by an m or n token, so separators and d, y or s tokens
    // between them keep it set: "hh:mm" yields minutes.
    bool afterHour = false;
    for (qsizetype i = 0; i < printFormat.size();) {
        const QChar c = printFormat.at(i);
        // Text up to the next matching quote, or to the end if there is none, becomes one
        // single-quoted literal with each inner ' doubled: "at" in double quotes gives 'at'. An
        // empty literal is dropped, because '' in Qt prints a quote.
        if (c == u'"' || c == u'\'') {
            const qsizetype close = printFormat.indexOf(c, i + 1);
            const qsizetype stop = close < 0 ? printFormat.size() : close;
            const QString literal = printFormat.mid(i + 1, stop - i - 1);
            if (!literal.isEmpty())
                result += u'\'' +
                          QString(literal).replace(QStringLiteral("'"), QStringLiteral("''")) +
                          u'\'';
            i = stop + 1;
            continue;
        }
        // A run counts neighbouring copies of the same letter in either case, so "Mm" is one
        // two-letter token.
        qsizetype run = 1;
        while (i + run < printFormat.size() && printFormat.at(i + run).toLower() == c.toLower())
            ++run;
        const QString token = printFormat.mid(i, run);
        switch (c.toLower().unicode()) {
        case u'd':
        case u'y':
        case u's':
            result += token.toLower();
            break;
        case u'h':
            result += token.toLower();
            afterHour = true;
            break;
        case u'm':
            // After an hour "mm" means minutes, as "nn" does; otherwise the month.
            result += afterHour ? token.toLower() : token.toUpper();
            afterHour = false;
            break;
        case u'n':
            result += QString(run, u'm');
            afterHour = false;
            break;
        // Other letters are quoted so Qt does not read them as format letters, so "t" becomes
        // "'t'"; digits and punctuation pass through unchanged.
        default:
            if (c.isLetter())
                result += u'\'' + token + u'\'';
            else
                result += token;
            break;
        }
        i += run;
    }
    return result;
}

} // namespace talvent
