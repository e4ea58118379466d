#include "printsettings.h"

#include <QFileInfo>
#include <QSettings>

namespace talvent
{

namespace
{

const QString Section = QStringLiteral("PRINTSETTINGS");

template <typename E, size_t N> QString nameOf(const std::array<PrintName<E>, N> &names, E value)
{
    for (const auto &n : names)
        if (n.value == value)
            return QString::fromLatin1(n.name);
    return QString::fromLatin1(names.front().name);
}

// Reads one key; a missing or unreadable value leaves the field as it is.
class IniReader
{
public:
    explicit IniReader(QSettings &ini) : m_ini(ini) {}

    void read(const char *key, QString &field)
    {
        const QVariant v = m_ini.value(QLatin1String(key));
        if (v.isValid())
            field = v.toString();
    }
    void read(const char *key, int &field)
    {
        bool ok = false;
        const int value = m_ini.value(QLatin1String(key)).toString().toInt(&ok);
        if (ok)
            field = value;
    }
    void read(const char *key, bool &field)
    {
        const QString text = m_ini.value(QLatin1String(key)).toString().toLower();
        if (text == u"true" || text == u"1")
            field = true;
        else if (text == u"false" || text == u"0")
            field = false;
    }
    void read(const char *key, QColor &field)
    {
        const QColor color = QColor::fromString(m_ini.value(QLatin1String(key)).toString());
        if (color.isValid())
            field = color;
    }
    template <typename E, size_t N>
    void read(const char *key, E &field, const std::array<PrintName<E>, N> &names)
    {
        const QString text = m_ini.value(QLatin1String(key)).toString();
        for (const auto &n : names)
            if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
                field = n.value;
    }

private:
    QSettings &m_ini;
};

} // namespace

bool loadPrintIni(PrintSettings &settings, const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return false;
    PrintSettings s = settings;
    ini.beginGroup(Section);
    IniReader r(ini);
    r.read("ColumnSpacing", s.columnSpacing);
    r.read("RowSpacing", s.rowSpacing);
    r.read("TitleSpacing", s.titleSpacing);
    r.read("FixedHeight", s.fixedHeight);
    r.read("FixedWidth", s.fixedWidth);
    r.read("Centered", s.centered);
    r.read("NoAutoSize", s.noAutoSize);
    r.read("NoAutoSizeRow", s.noAutoSizeRow);
    r.read("UseFixedHeight", s.useFixedHeight);
    r.read("UseFixedWidth", s.useFixedWidth);
    r.read("RepeatFixedRows", s.repeatFixedRows);
    r.read("RepeatFixedCols", s.repeatFixedCols);
    r.read("UseDisplFont", s.useDisplFont);
    r.read("UseDefOrientation", s.useDefOrientation);
    r.read("Borders", s.borders, PrintBorderNames);
    r.read("BorderColor", s.borderColor);
    r.read("BorderStyle", s.borderStyle, PrintPenNames);
    r.read("Date", s.date, PrintPositionNames);
    r.read("PageNr", s.pageNr, PrintPositionNames);
    r.read("Title", s.title, PrintPositionNames);
    r.read("Time", s.time, PrintPositionNames);
    r.read("DateFormat", s.dateFormat);
    r.read("TitleText", s.titleText);
    r.read("FooterSize", s.footerSize);
    r.read("HeaderSize", s.headerSize);
    r.read("LeftSize", s.leftSize);
    r.read("RightSize", s.rightSize);
    r.read("FitToPage", s.fitToPage, PrintFitNames);
    r.read("FontName", s.fontName);
    r.read("FontSize", s.fontSize);
    r.read("FontStyle", s.fontStyle);
    r.read("FontColor", s.fontColor);
    r.read("HeaderFontName", s.headerFontName);
    r.read("HeaderFontSize", s.headerFontSize);
    r.read("HeaderFontStyle", s.headerFontStyle);
    r.read("HeaderFontColor", s.headerFontColor);
    r.read("FooterFontName", s.footerFontName);
    r.read("FooterFontSize", s.footerFontSize);
    r.read("FooterFontStyle", s.footerFontStyle);
    r.read("FooterFontColor", s.footerFontColor);
    r.read("PageNumSep", s.pageNumSep);
    r.read("PageSuffix", s.pageSuffix);
    r.read("PagePrefix", s.pagePrefix);
    r.read("Orientation", s.orientation, PrintOrientationNames);
    r.read("TitleLines", s.titleLines);
    r.read("PrintGraphics", s.printGraphics);
    ini.endGroup();
    settings = s;
    return true;
}

bool savePrintIni(const PrintSettings &s, const QString &path)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.remove(Section);
    ini.beginGroup(Section);
    auto put = [&ini](const char *key, const QVariant &value) {
        ini.setValue(QLatin1String(key), value);
    };
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    auto color = [](const QColor &c) { return c.name(); };
    put("ColumnSpacing", s.columnSpacing);
    put("RowSpacing", s.rowSpacing);
    put("TitleSpacing", s.titleSpacing);
    put("FixedHeight", s.fixedHeight);
    put("FixedWidth", s.fixedWidth);
    put("Centered", flag(s.centered));
    put("NoAutoSize", flag(s.noAutoSize));
    put("NoAutoSizeRow", flag(s.noAutoSizeRow));
    put("UseFixedHeight", flag(s.useFixedHeight));
    put("UseFixedWidth", flag(s.useFixedWidth));
    put("RepeatFixedRows", flag(s.repeatFixedRows));
    put("RepeatFixedCols", flag(s.repeatFixedCols));
    put("UseDisplFont", flag(s.useDisplFont));
    put("UseDefOrientation", flag(s.useDefOrientation));
    put("Borders", nameOf(PrintBorderNames, s.borders));
    put("BorderColor", color(s.borderColor));
    put("BorderStyle", nameOf(PrintPenNames, s.borderStyle));
    put("Date", nameOf(PrintPositionNames, s.date));
    put("PageNr", nameOf(PrintPositionNames, s.pageNr));
    put("Title", nameOf(PrintPositionNames, s.title));
    put("Time", nameOf(PrintPositionNames, s.time));
    put("DateFormat", s.dateFormat);
    put("TitleText", s.titleText);
    put("FooterSize", s.footerSize);
    put("HeaderSize", s.headerSize);
    put("LeftSize", s.leftSize);
    put("RightSize", s.rightSize);
    put("FitToPage", nameOf(PrintFitNames, s.fitToPage));
    put("FontName", s.fontName);
    put("FontSize", s.fontSize);
    put("FontStyle", s.fontStyle);
    put("FontColor", color(s.fontColor));
    put("HeaderFontName", s.headerFontName);
    put("HeaderFontSize", s.headerFontSize);
    put("HeaderFontStyle", s.headerFontStyle);
    put("HeaderFontColor", color(s.headerFontColor));
    put("FooterFontName", s.footerFontName);
    put("FooterFontSize", s.footerFontSize);
    put("FooterFontStyle", s.footerFontStyle);
    put("FooterFontColor", color(s.footerFontColor));
    put("PageNumSep", s.pageNumSep);
    put("PageSuffix", s.pageSuffix);
    put("PagePrefix", s.pagePrefix);
    put("Orientation", nameOf(PrintOrientationNames, s.orientation));
    put("TitleLines", s.titleLines);
    put("PrintGraphics", flag(s.printGraphics));
    ini.endGroup();
    ini.sync();
    // A format error names lines of the old file it could not read; the file is written over
    // all the same.
    return ini.status() != QSettings::AccessError;
}

QString qtDateFormat(const QString &printFormat)
{
    QString result;
    bool afterHour = false;
    for (qsizetype i = 0; i < printFormat.size();) {
        const QChar c = printFormat.at(i);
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
