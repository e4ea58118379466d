/*
 * Imports a sampler's log file into one station's history in the store. findRowPatterns loads the
 * file into a LogTable and reads every distinct date and time text with each candidate pattern
 * from candidateRowPatterns, keeping the patterns that read every readable row. importLogFile
 * takes one chosen pattern and turns all rows into UTC minutes in memory, with LocalToUtc and the
 * system time zone, before the store is touched. It then writes the minutes in chunks through
 * in-memory temp tables, one IMMEDIATE transaction each. After a cancel or failure it deletes the
 * minutes it wrote that still hold the values it wrote.
 */
#include "historyimport.h"

#include "core/regional.h"
#include "logfiles/logfileformat.h"
#include "logstore.h"
#include "sampletexts.h"
#include "storeshared.h"
#include "writeturn.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <vector>

namespace talvent
{

namespace
{

// Local date and time are first combined as if every day had this length; LocalToUtc then corrects
// the result with the zone's offsets.
constexpr qint64 DayMs = 86400000;
// Julian day of 1970-01-01.
constexpr qint64 EpochDay = 2440588;

// One piece of a date or time format.
struct Token {
    // Literal keeps its characters in text; Space stands for a run of one or more blanks in the
    // text being read.
    enum Kind {
        Literal,
        Space,
        Day,
        WeekdayName,
        Month,
        MonthShortName,
        MonthLongName,
        Year2,
        Year4,
        Hour24,
        Hour12,
        Minute,
        Second,
        Millis,
        AmPm,
    };
    Kind kind;
    QString text; // a literal's characters
};

// What a text gave for the fields of a format; -1 where the format has none.
struct Fields {
    // The -1 defaults let readDay and readTime tell which fields a format supplied: a date format
    // that also gave an hour is refused.
    int year = -1;
    int month = -1;
    int day = -1;
    int hour = -1;
    int minute = -1;
    int second = -1;
    int millis = -1;
    int pm = -1; // 0 for AM, 1 for PM
};

// A Qt date or time format turned into tokens and read without QDateTime's parser: every row
// is read under several patterns, and the rows of a year repeat few texts anyway.
class Format
{
public:
    // Walks the format in runs of one repeated letter: dd becomes one Day token and dddd one
    // WeekdayName. A run longer than its field allows is not split up; it marks the format invalid
    // instead. For example, ddddd gives one WeekdayName with run 5, which is more than 4, so
    // valid() is false.
    Format(const QString &format, const QLocale &locale) : m_locale(locale)
    {
        const qsizetype n = format.size();
        for (qsizetype i = 0; i < n;) {
            const QChar c = format.at(i);
            // Inside quotes, a doubled quote adds one quote character and reading continues. A
            // quote that is never closed takes the rest of the format as literal text.
            if (c == u'\'') {
                // Quoted text, '' for a quote itself.
                QString literal;
                ++i;
                while (i < n) {
                    if (format.at(i) == u'\'') {
                        if (i + 1 < n && format.at(i + 1) == u'\'') {
                            literal += u'\'';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    literal += format.at(i++);
                }
                // An empty quoted pair gives one quote character, and so does a lone quote at the
                // end of the format.
                if (literal.isEmpty() && i <= n)
                    literal = QStringLiteral("'");
                addLiteral(literal);
                continue;
            }
            // Counts how often the letter repeats. The switch reads the whole run as one token,
            // and i moves past it at the end of the loop.
            qsizetype run = 1;
            while (i + run < n && format.at(i + run) == c)
                ++run;
            // The token is appended even when the run is too long; valid() being false is what
            // drops the format.
            const auto numeric = [&](Token::Kind kind, qsizetype most) {
                if (run > most)
                    m_valid = false;
                m_tokens.append(Token{kind, {}});
            };
            switch (c.unicode()) {
            case u'd':
                if (run <= 2)
                    numeric(Token::Day, 2);
                else
                    numeric(Token::WeekdayName, 4);
                break;
            case u'M':
                // M and MM read digits, MMM a short name and MMMM a long name. Both name tokens
                // accept any of the locale's month names.
                numeric(run <= 2   ? Token::Month
                        : run == 3 ? Token::MonthShortName
                                   : Token::MonthLongName,
                        4);
                break;
            case u'y':
                // For a run of 1 or 3 a Year4 token is still appended, but valid() is then false.
                if (run != 2 && run != 4)
                    m_valid = false;
                m_tokens.append(Token{run == 2 ? Token::Year2 : Token::Year4, {}});
                break;
            case u'H':
                numeric(Token::Hour24, 2);
                break;
            case u'h':
                numeric(Token::Hour12, 2);
                break;
            case u'm':
                numeric(Token::Minute, 2);
                break;
            case u's':
                numeric(Token::Second, 2);
                break;
            case u'z':
                numeric(Token::Millis, 3);
                break;
            // run is counted again here, so A followed by P or p is one token. AA becomes two AmPm
            // tokens, one character each.
            case u'A':
            case u'a':
                // "AP", "ap", "A" and "a" all stand for the AM/PM text.
                run = (i + 1 < n && (format.at(i + 1) == u'P' || format.at(i + 1) == u'p')) ? 2 : 1;
                m_tokens.append(Token{Token::AmPm, {}});
                break;
            case u't':
                break; // the time-zone designation is never logged
            default:
                // Blanks of any length collapse into one Space token. Other characters the switch
                // does not know, punctuation included, become literal text.
                if (c.isSpace()) {
                    if (m_tokens.isEmpty() || m_tokens.last().kind != Token::Space)
                        m_tokens.append(Token{Token::Space, {}});
                } else {
                    addLiteral(QString(run, c));
                }
                break;
            }
            i += run;
        }
        // Leading and trailing Space tokens go because read() trims the text before matching.
        while (!m_tokens.isEmpty() && m_tokens.last().kind == Token::Space)
            m_tokens.removeLast();
        while (!m_tokens.isEmpty() && m_tokens.first().kind == Token::Space)
            m_tokens.removeFirst();
        // The check goes both ways: h without AM/PM is refused, and so is AM/PM beside 24-hour H.
        bool hour12 = false;
        bool ampm = false;
        for (const Token &t : std::as_const(m_tokens)) {
            hour12 = hour12 || t.kind == Token::Hour12;
            ampm = ampm || t.kind == Token::AmPm;
        }
        // A 12-hour time needs its AM/PM to be read at all.
        if (hour12 != ampm)
            m_valid = false;
        // Locale texts come first, then English AM and PM, so in read() i % 2 gives 0 for AM and 1
        // for PM whichever pair matched.
        m_amPm = {m_locale.amText(), m_locale.pmText(), QStringLiteral("AM"), QStringLiteral("PM")};
    }

    // A format made only of t or blanks has no tokens and is not valid.
    bool valid() const { return m_valid && !m_tokens.isEmpty(); }

    // Two formats with the same signature read every text alike.
    QString signature() const
    {
        // Numeric fields ignore their run length, because read() takes 1 to 2 digits for any of
        // them. So d and dd, or HH:mm:ss and H:m:s, give the same signature. Literals are quoted.
        QString s;
        for (const Token &t : m_tokens) {
            switch (t.kind) {
            case Token::Literal:
                s += u'\'' + t.text + u'\'';
                break;
            case Token::Space:
                s += u' ';
                break;
            case Token::Day:
                s += u'd';
                break;
            case Token::WeekdayName:
                s += QStringLiteral("ddd");
                break;
            case Token::Month:
                s += u'M';
                break;
            case Token::MonthShortName:
                s += QStringLiteral("MMM");
                break;
            case Token::MonthLongName:
                s += QStringLiteral("MMMM");
                break;
            case Token::Year2:
                s += QStringLiteral("yy");
                break;
            case Token::Year4:
                s += QStringLiteral("yyyy");
                break;
            case Token::Hour24:
                s += u'H';
                break;
            case Token::Hour12:
                s += u'h';
                break;
            case Token::Minute:
                s += u'm';
                break;
            case Token::Second:
                s += u's';
                break;
            case Token::Millis:
                s += u'z';
                break;
            case Token::AmPm:
                s += u'a';
                break;
            }
        }
        return s;
    }

    // The fields in words, e.g. "day.month.year".
    QString words() const
    {
        // Month and year tokens each map to one word whatever their form. findRowPatterns puts
        // this text into the label a user chooses from.
        QString s;
        for (const Token &t : m_tokens) {
            switch (t.kind) {
            case Token::Literal:
                s += t.text;
                break;
            case Token::Space:
                s += u' ';
                break;
            case Token::Day:
                s += QStringLiteral("day");
                break;
            case Token::WeekdayName:
                s += QStringLiteral("weekday");
                break;
            case Token::Month:
            case Token::MonthShortName:
            case Token::MonthLongName:
                s += QStringLiteral("month");
                break;
            case Token::Year2:
            case Token::Year4:
                s += QStringLiteral("year");
                break;
            case Token::Hour24:
            case Token::Hour12:
                s += QStringLiteral("hour");
                break;
            case Token::Minute:
                s += QStringLiteral("minute");
                break;
            case Token::Second:
                s += QStringLiteral("second");
                break;
            case Token::Millis:
                s += QStringLiteral("ms");
                break;
            case Token::AmPm:
                s += QStringLiteral("AM/PM");
                break;
            }
        }
        return s;
    }

    // Looks for AmPm rather than Hour12; for a valid format the constructor makes the two go
    // together.
    bool twelveHour() const
    {
        return std::any_of(m_tokens.begin(), m_tokens.end(),
                           [](const Token &t) { return t.kind == Token::AmPm; });
    }

    // The whole text, blanks around it aside, read as the format says.
    bool read(QStringView text, Fields &f) const
    {
        // Fields take digits greedily: 1 to 2 for most, up to 3 for milliseconds, exactly 2 for yy
        // and 4 for yyyy. So ddMM on 1203 gives day 12 and month 3. The whole trimmed text must be
        // used.
        text = text.trimmed();
        qsizetype p = 0;
        const qsizetype n = text.size();
        // Only ASCII digits count. value is set even when too few digits were read, but the caller
        // returns false then.
        const auto digits = [&](int least, int most, int &value) {
            int got = 0;
            int v = 0;
            while (got < most && p < n && text.at(p) >= u'0' && text.at(p) <= u'9') {
                v = v * 10 + (text.at(p).unicode() - u'0');
                ++p;
                ++got;
            }
            value = v;
            return got >= least;
        };
        // The longest of the names that the text goes on with, ignoring case.
        const auto name = [&](const QStringList &names) {
            // The longest match wins, so a short name that starts a longer one, such as Jun and
            // June, cannot cut the text. With no match, p stays where it was and -1 is returned.
            int best = -1;
            qsizetype bestLength = 0;
            for (int i = 0; i < names.size(); ++i) {
                const QString &candidate = names.at(i);
                if (candidate.size() > bestLength &&
                    text.mid(p).startsWith(candidate, Qt::CaseInsensitive)) {
                    best = i;
                    bestLength = candidate.size();
                }
            }
            p += bestLength;
            return best;
        };
        for (const Token &t : m_tokens) {
            switch (t.kind) {
            case Token::Literal:
                if (!text.mid(p).startsWith(t.text))
                    return false;
                p += t.text.size();
                break;
            case Token::Space:
                // A Space token needs at least one blank here and takes all the blanks that
                // follow.
                if (p >= n || !text.at(p).isSpace())
                    return false;
                while (p < n && text.at(p).isSpace())
                    ++p;
                break;
            case Token::Day:
                if (!digits(1, 2, f.day))
                    return false;
                break;
            case Token::WeekdayName:
                // The weekday must be one of the names, but it is neither stored nor compared with
                // the date.
                if (name(weekdayNames()) < 0)
                    return false;
                break;
            case Token::Month:
                if (!digits(1, 2, f.month))
                    return false;
                break;
            case Token::MonthShortName:
            case Token::MonthLongName: {
                const int i = name(monthNames());
                if (i < 0)
                    return false;
                // monthNames holds four lists of twelve, so index % 12 gives the month whichever
                // list matched; index 26 is month 3.
                f.month = i % 12 + 1;
                break;
            }
            case Token::Year2:
                if (!digits(2, 2, f.year))
                    return false;
                // Two-digit years are always read as 2000 to 2099.
                f.year += 2000;
                break;
            case Token::Year4:
                if (!digits(4, 4, f.year))
                    return false;
                break;
            case Token::Hour24:
            case Token::Hour12:
                if (!digits(1, 2, f.hour))
                    return false;
                break;
            case Token::Minute:
                if (!digits(1, 2, f.minute))
                    return false;
                break;
            case Token::Second:
                if (!digits(1, 2, f.second))
                    return false;
                break;
            case Token::Millis:
                if (!digits(1, 3, f.millis))
                    return false;
                break;
            case Token::AmPm: {
                const int i = name(m_amPm);
                if (i < 0)
                    return false;
                f.pm = i % 2;
                break;
            }
            }
        }
        // Characters left over that the format does not cover make the text unreadable, so
        // 1.2.2021x fails.
        return p == n;
    }

private:
    // Neighbouring literals merge into one token, which is matched with one startsWith and gives
    // one quoted piece in signature().
    void addLiteral(const QString &text)
    {
        if (!m_tokens.isEmpty() && m_tokens.last().kind == Token::Literal)
            m_tokens.last().text += text;
        else
            m_tokens.append(Token{Token::Literal, text});
    }

    // Long and short, as in a date and standing alone, twelve each: index % 12 is the month.
    const QStringList &monthNames() const
    {
        // Built on first use and kept; the lists are mutable because read() is const.
        if (m_months.isEmpty())
            for (const auto format : {QLocale::LongFormat, QLocale::ShortFormat})
                for (const bool standalone : {false, true})
                    for (int m = 1; m <= 12; ++m)
                        m_months << (standalone ? m_locale.standaloneMonthName(m, format)
                                                : m_locale.monthName(m, format));
        return m_months;
    }

    const QStringList &weekdayNames() const
    {
        if (m_weekdays.isEmpty())
            for (const auto format : {QLocale::LongFormat, QLocale::ShortFormat})
                for (int d = 1; d <= 7; ++d)
                    m_weekdays << m_locale.dayName(d, format)
                               << m_locale.standaloneDayName(d, format);
        return m_weekdays;
    }

    QLocale m_locale;
    QList<Token> m_tokens;
    QStringList m_amPm;
    bool m_valid = true;
    mutable QStringList m_months;
    mutable QStringList m_weekdays;
};

// A pattern ready to read rows: each distinct text is read once, by its number in the table.
class RowReader
{
public:
    // texts sizes the caches to the table's number of distinct texts. findRowPatterns passes 0 and
    // calls readDay and readTime directly. importLogFile passes textCount() so that day() and
    // time() cache by text id.
    RowReader(const RowPattern &pattern, std::uint32_t texts)
        : m_date(pattern.dateFormat, pattern.locale), m_time(pattern.timeFormat, pattern.locale),
          m_days(texts, NotRead), m_times(texts, NotRead)
    {
    }

    bool valid() const { return m_date.valid() && m_time.valid(); }

    // The local date as a Julian day, or Bad.
    qint64 day(const LogTable &table, std::uint32_t id)
    {
        // A reference into the cache, so the first read stores its result, Bad included, and a
        // text is never parsed twice.
        qint64 &cached = m_days[id];
        if (cached == NotRead)
            cached = readDay(table.text(id));
        return cached;
    }
    // Milliseconds into the day, or Bad.
    qint64 time(const LogTable &table, std::uint32_t id)
    {
        qint64 &cached = m_times[id];
        if (cached == NotRead)
            cached = readTime(table.text(id));
        return cached;
    }

    qint64 readDay(const QString &text) const
    {
        Fields f;
        // The date format must give year, month and day and no hour or minute. QDate then refuses
        // days that do not exist, such as day 31 of month 2.
        if (!m_date.read(text, f) || f.year < 0 || f.month < 0 || f.day < 0 || f.hour >= 0 ||
            f.minute >= 0)
            return Bad;
        const QDate date(f.year, f.month, f.day);
        return date.isValid() ? date.toJulianDay() : Bad;
    }

    qint64 readTime(const QString &text) const
    {
        Fields f;
        // Needs hour and minute but no year or day. Missing seconds and milliseconds count as 0.
        if (!m_time.read(text, f) || f.hour < 0 || f.minute < 0 || f.year >= 0 || f.day >= 0)
            return Bad;
        int hour = f.hour;
        if (f.pm >= 0) {
            if (hour < 1 || hour > 12)
                return Bad;
            // 12 AM gives 0, 12 PM gives 12 and 1 PM gives 13. With AM/PM, an hour outside 1 to 12
            // is Bad.
            hour = hour % 12 + 12 * f.pm;
        }
        const QTime time(hour, f.minute, std::max(f.second, 0), std::max(f.millis, 0));
        return time.isValid() ? time.msecsSinceStartOfDay() : Bad;
    }

    // The two lowest qint64 values serve as markers. Real results are Julian days of four-digit
    // years, or milliseconds into a day, and lie far above both.
    static constexpr qint64 NotRead = std::numeric_limits<qint64>::min();
    static constexpr qint64 Bad = NotRead + 1;

private:
    Format m_date;
    Format m_time;
    std::vector<qint64> m_days;
    std::vector<qint64> m_times;
};

// The rows of a log file that carry samples: no header, no blank rows.
struct DataRow {
    // Ids into the table's texts, one per column. Id 0 is what forEachDataRow's blank test looks
    // for.
    std::uint32_t date, time, temperature, humidity;
};

// Calls each(row) for every data row in order; false from it stops.
template <typename Each> void forEachDataRow(const LogTable &table, Each each)
{
    // The header texts are fetched once. A row whose cells all equal them is a header and is
    // skipped, wherever in the file it stands.
    QString headers[LogTable::DefaultColumns];
    for (int c = 0; c < LogTable::DefaultColumns; ++c)
        headers[c] = LogTable::headerText(c);
    // each also gets the row number, which both callers use to ask progress every 4096 rows.
    for (int r = 0; r < table.rowCount(); ++r) {
        const std::uint32_t ids[LogTable::DefaultColumns] = {
            table.textId(0, r), table.textId(1, r), table.textId(2, r), table.textId(3, r)};
        bool blank = true;
        bool header = true;
        for (int c = 0; c < LogTable::DefaultColumns; ++c) {
            blank = blank && ids[c] == 0;
            header = header && table.text(ids[c]) == headers[c];
        }
        if (blank || header)
            continue;
        if (!each(r, DataRow{ids[0], ids[1], ids[2], ids[3]}))
            return;
    }
}

// Reads the file into a table; an error text when it cannot.
QString readTable(const QString &fileName, LogTable &table, const WorkProgress &progress,
                  bool &cancelled)
{
    // After a cancel the returned error is empty; callers tell a cancel from a failure by the
    // flag.
    QFile file(fileName);
    const LogFileLoad load = loadLogFile(&file, fileName, table, progress);
    cancelled = load.cancelled;
    return load.ok || load.cancelled ? QString() : load.error;
}

// The temperature in tenths from its text (decimal comma as logged, or a point), or nullopt.
std::optional<int> readTenths(const QString &text)
{
    // The comma is tried first, then the point.
    double value = 0;
    if (!parseFloat(text, u',', value) && !parseFloat(text, u'.', value))
        return std::nullopt;
    // Written as a negated comparison so that NaN is refused too, along with any size of 100000 or
    // more.
    if (!(std::abs(value) < 100000))
        return std::nullopt;
    return tenthsOf(value);
}

// Accepts only plain digits, giving 0 to 100. A sign, a decimal mark, a blank inside or 101 gives
// nullopt. A digit string too long for int fails through toInt's ok.
std::optional<int> readHumidity(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || !std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    bool ok = false;
    const int value = t.toInt(&ok);
    if (!ok || value > 100)
        return std::nullopt;
    return value;
}

// The local time's offset from UTC in seconds at an instant, as the sampler's clock reading
// has it.
int localOffsetAt(qint64 utcMs)
{
    // Without a zone argument, fromMSecsSinceEpoch gives local time, so this is the system zone's
    // offset at that instant.
    return QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc();
}

// Local dates and times to UTC instants with the system's time zone. A day without a change of
// offset costs one look-up; the day of a change tries both offsets for each row.
class LocalToUtc
{
public:
    // The instants a local time stands for, in order: none in a skipped hour, two in a repeated.
    int instants(qint64 julianDay, qint64 msOfDay, qint64 (&out)[2])
    {
        // Offsets are sampled a day before the local day and two days after it. If they agree, and
        // the offset near local noon agrees too, the day is plain and each row needs one
        // subtraction. Otherwise both offsets are tried. With +3600 before and +7200 after, a time
        // in the skipped hour gives instants whose real offset is the other one, so n is 0. In a
        // repeated hour both check out and n is 2.
        const qint64 local = (julianDay - EpochDay) * DayMs + msOfDay;
        // The three look-ups run again only when the day differs from the previous call's.
        if (julianDay != m_day) {
            m_day = julianDay;
            const qint64 midnight = (julianDay - EpochDay) * DayMs;
            m_before = localOffsetAt(midnight - DayMs);
            m_after = localOffsetAt(midnight + 2 * DayMs);
            // Equal offsets on both sides could still hide a change and a change back, so the
            // offset near the middle of the day must agree as well.
            m_plain = m_before == m_after &&
                      localOffsetAt(midnight + DayMs / 2 - qint64(m_before) * 1000) == m_before;
        }
        if (m_plain) {
            out[0] = local - qint64(m_before) * 1000;
            return 1;
        }
        int n = 0;
        for (const int offset : {m_before, m_after}) {
            const qint64 utc = local - qint64(offset) * 1000;
            // The out[0] test drops a second instant equal to the first, which happens when both
            // offsets are the same.
            if (localOffsetAt(utc) == offset && (n == 0 || out[0] != utc))
                out[n++] = utc;
        }
        // The earlier instant goes first, so index 0 belongs to a repeated hour's first pass.
        if (n == 2 && out[1] < out[0])
            std::swap(out[0], out[1]);
        return n;
    }

private:
    qint64 m_day = std::numeric_limits<qint64>::min();
    int m_before = 0;
    int m_after = 0;
    bool m_plain = false;
};

// A row bound for the samples table, with its second and how its texts are kept: by the file's
// format (FileFormat) or as they are (texts indexes the row's pair).
struct Minute {
    // The instant's minute number from minuteOf; also the samples table's key within a station.
    qint64 minute;
    // Local time minus UTC, in whole minutes.
    int offsetMin;
    int t10;
    int humidity;
    // The instant's whole seconds past minute * 60000; milliseconds are dropped.
    int second;
    int texts; // an index into the verbatim texts, or FileFormat
};
// Marks a minute whose texts the file's format makes again; minutesJson then writes the format's
// id and two nulls.
constexpr int FileFormat = -1;

void appendJsonString(QString &json, const QString &text)
{
    json += u'"';
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            json += u'\\';
        if (c.unicode() < 0x20)
            json += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            json += c;
    }
    json += u'"';
}

// Builds one JSON array of eight-value arrays in the temp tables' column order: minute, offset,
// tenths, humidity, second, text format, date text, time text. A minute kept by the file's format
// carries formatId and two nulls, for example [28000000,60,215,48,12,7,null,null]. A verbatim
// minute carries 0 and its two texts.
QString minutesJson(const std::vector<Minute> &rows, size_t from, size_t to, qint64 formatId,
                    const std::vector<std::pair<QString, QString>> &texts)
{
    QString json;
    json.reserve(qsizetype(to - from) * 36 + 2);
    json += u'[';
    for (size_t i = from; i < to; ++i) {
        const Minute &m = rows[i];
        if (i > from)
            json += u',';
        json += u'[' + QString::number(m.minute) + u',' + QString::number(m.offsetMin) + u',' +
                QString::number(m.t10) + u',' + QString::number(m.humidity) + u',' +
                QString::number(m.second) + u',';
        if (m.texts == FileFormat) {
            json += QString::number(formatId) + QStringLiteral(",null,null]");
            continue;
        }
        json += QStringLiteral("0,");
        appendJsonString(json, texts[size_t(m.texts)].first);
        json += u',';
        appendJsonString(json, texts[size_t(m.texts)].second);
        json += u']';
    }
    json += u']';
    return json;
}

// minute is the primary key, so a temp table cannot hold a minute twice. All three tables share
// these columns, so INSERT ... SELECT * moves rows between them.
QString minuteTable(const QString &name)
{
    return QStringLiteral("CREATE TEMP TABLE %1(minute INTEGER PRIMARY KEY, "
                          "offset_min INTEGER NOT NULL, t10 INTEGER NOT NULL, "
                          "humidity INTEGER NOT NULL, second INTEGER, text_format INTEGER, "
                          "date_text TEXT, time_text TEXT)")
        .arg(name);
}

} // namespace

// One regional pattern plus 15 dates times 2 times gives 31 candidates before duplicates go.
// findRowPatterns' static_assert counts these as 1 + 5 * 3 * 2.
QList<RowPattern> candidateRowPatterns(const QLocale &regional)
{
    QList<RowPattern> all;
    // The regional pattern as the sampler logs it: the short date with every "/" as ".".
    all.append(RowPattern{QString(regional.dateFormat(QLocale::ShortFormat)).replace(u'/', u'.'),
                          longTimeFormat(regional),
                          regional,
                          {}});
    // Used in place of the C locale, for names and AM/PM texts, in the fixed patterns.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString times[] = {QStringLiteral("HH:mm:ss"), QStringLiteral("h:mm:ss AP")};
    QStringList dates;
    // Five date orders for each of three separators, such as dd.MM.yyyy, MM-dd-yy and yyyy/MM/dd.
    for (const QChar sep : {u'/', u'.', u'-'}) {
        for (const char *order : {"dd#MM#yyyy", "MM#dd#yyyy", "dd#MM#yy", "MM#dd#yy"})
            dates << QString::fromLatin1(order).replace(u'#', sep);
        dates << QStringLiteral("yyyy#MM#dd").replace(u'#', sep);
    }
    for (const QString &date : std::as_const(dates))
        for (const QString &time : times)
            all.append(
                RowPattern{date, time, regional.language() == QLocale::C ? english : regional, {}});
    // Alike patterns once, the regional one first; formats this reader cannot read not at all.
    QList<RowPattern> result;
    QSet<QString> seen;
    for (const RowPattern &pattern : std::as_const(all)) {
        const Format date(pattern.dateFormat, pattern.locale);
        const Format time(pattern.timeFormat, pattern.locale);
        if (!date.valid() || !time.valid())
            continue;
        // The signature pair decides whether two patterns are alike. Of a regional dd.MM.yyyy and
        // the fixed one, only the regional one stays, because it comes first.
        const QString key = date.signature() + u'|' + time.signature();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(pattern);
    }
    return result;
}

// Loading the file counts as the first half of progress and the rows as the second. Each distinct
// date or time text is read once by every candidate, which gives a bitmask of the candidates that
// read it. A row's mask is its date mask AND its time mask, and fits is the AND over all readable
// rows. Rows no candidate reads are counted as unreadable and do not narrow fits.
RowPatternScan findRowPatterns(const QString &fileName, const WorkProgress &progress,
                               const QLocale &regional)
{
    RowPatternScan scan;
    LogTable table(0, 0);
    // Reading the file is the first half of the work, the rows the second.
    const WorkProgress loading{
        [&progress](qint64 done, qint64 total) { return progress.go(done / 2, total); }};
    // Load progress is halved: 500 of 1000 is reported as 250 of 1000.
    scan.error = readTable(fileName, table, loading, scan.cancelled);
    if (!scan.error.isEmpty() || scan.cancelled)
        return scan;

    const QList<RowPattern> candidates = candidateRowPatterns(regional);
    std::vector<RowReader> readers;
    readers.reserve(size_t(candidates.size()));
    // Built without caches; only readDay and readTime are used here, and the bit vectors do the
    // caching.
    for (const RowPattern &pattern : candidates)
        readers.emplace_back(pattern, 0);
    // Per distinct text one bit per candidate that reads it, so even a file of texts that never
    // repeat costs 16 bytes a text whatever the number of candidates.
    static_assert(sizeof(quint64) * 8 > 1 + 5 * 3 * 2, "a bit for each candidate");
    // Fewer than 63 candidates exist, so bit 63 is never a candidate's bit and can mark an entry
    // not yet computed.
    constexpr quint64 NotRead = quint64(1) << 63;
    std::vector<quint64> dateReads(table.textCount(), NotRead);
    std::vector<quint64> timeReads(table.textCount(), NotRead);
    // date chooses which column's reading is tried on the text.
    const auto readBy = [&](std::vector<quint64> &cache, std::uint32_t id, bool date) {
        quint64 &bits = cache[id];
        if (bits == NotRead) {
            bits = 0;
            // Id 0, the empty text, stays 0, so a row without a date or time is unreadable under
            // every candidate.
            for (size_t i = 0; id != 0 && i < readers.size(); ++i)
                if ((date ? readers[i].readDay(table.text(id))
                          : readers[i].readTime(table.text(id))) != RowReader::Bad)
                    bits |= quint64(1) << i;
        }
        return bits;
    };
    // One bit per reader to start with; 20 readers give the low 20 bits set.
    quint64 fits = (quint64(1) << readers.size()) - 1;
    std::optional<DataRow> first;
    const qint64 rows = table.rowCount();
    forEachDataRow(table, [&](int r, const DataRow &row) {
        // Asked every 4096 rows, in the second half: row 4096 of 10000 reports 5000 + 2048 = 7048.
        if (r % 4096 == 0 && !progress.go(rows / 2 + r / 2, rows)) {
            scan.cancelled = true;
            return false;
        }
        ++scan.rows;
        const quint64 reads =
            readBy(dateReads, row.date, true) & readBy(timeReads, row.time, false);
        // An unreadable row neither narrows fits nor supplies the example date.
        if (reads == 0) {
            ++scan.unreadable;
            return true;
        }
        // The first readable row supplies the example date shown in every label.
        if (!first)
            first = row;
        fits &= reads;
        return true;
    });
    if (scan.cancelled)
        return scan;
    // Only headers and blank rows were found.
    if (scan.rows == 0) {
        scan.error = QStringLiteral("The file %1 holds no logged rows").arg(fileName);
        return scan;
    }
    if (!first) {
        scan.error = QStringLiteral("No row of the file %1 has a date and time in a known format")
                         .arg(fileName);
        return scan;
    }
    // Every pattern left in fits read first's date too, since fits is a subset of that row's mask.
    for (size_t i = 0; i < readers.size(); ++i) {
        if (!(fits & (quint64(1) << i)))
            continue;
        RowPattern pattern = candidates.at(qsizetype(i));
        const QString dateText = table.text(first->date);
        const QDate date = QDate::fromJulianDay(readers[i].readDay(dateText));
        // The label shows the format in words, the file's first date text, and that date in the
        // regional long form. An ambiguous date such as day.month against month.day thus shows
        // which day each pattern makes of it.
        pattern.label = QStringLiteral("%1 (%2 = %3)")
                            .arg(Format(pattern.dateFormat, pattern.locale).words(), dateText,
                                 regional.toString(date, QStringLiteral("d MMMM yyyy")));
        scan.fitting.append(pattern);
    }
    // Patterns that differ in their times alone say which time each reads.
    for (RowPattern &pattern : scan.fitting) {
        // The count includes the pattern itself, so more than 1 means another fitting pattern has
        // the same date format.
        const auto sameDate =
            std::count_if(scan.fitting.cbegin(), scan.fitting.cend(), [&](const RowPattern &other) {
                return other.dateFormat == pattern.dateFormat;
            });
        if (sameDate > 1)
            pattern.label += Format(pattern.timeFormat, pattern.locale).twelveHour()
                                 ? QStringLiteral(", 12-hour times")
                                 : QStringLiteral(", 24-hour times");
    }
    // fits can be empty even when every row fits some candidate, because different rows can fit
    // different candidates.
    if (scan.fitting.isEmpty())
        scan.error = QStringLiteral("The dates and times of the file %1 are not all in one format")
                         .arg(fileName);
    return scan;
}

// Checks the pattern and that the store file exists, loads the file, and turns every data row into
// a Minute in memory. It drops repeated minutes and only then opens the store. Loading takes the
// first half of progress. Row reading holds progress at the halfway point. The chunks share the
// rest.
HistoryImport importLogFile(const QString &storePath, int station, const QString &fileName,
                            const RowPattern &pattern, const WorkProgress &progress, int chunkRows)
{
    HistoryImport result;
    // A chunk size of zero or less becomes 1, so the chunk loop always advances.
    chunkRows = std::max(chunkRows, 1);
    // Built without caches, only to check the formats before any file work.
    RowReader reader(pattern, 0);
    if (!reader.valid()) {
        result.error =
            QStringLiteral("The date format \"%1\" and time format \"%2\" cannot be read")
                .arg(pattern.dateFormat, pattern.timeFormat);
        return result;
    }
    // The store is never created here; an import needs an existing history file.
    if (!QFileInfo(storePath).isFile()) {
        result.error = QStringLiteral("There is no history at %1").arg(storePath);
        return result;
    }

    // Reading the file is the first half of the work, the minutes going in the second.
    LogTable table(0, 0);
    // Loading counts as the first half of progress: 500 of 1000 is reported as 250 of 1000.
    const WorkProgress loading{
        [&progress](qint64 done, qint64 total) { return progress.go(done / 2, total); }};
    result.error = readTable(fileName, table, loading, result.cancelled);
    if (!result.error.isEmpty() || result.cancelled)
        return result;
    const qint64 fileRows = table.rowCount();

    // Every row read first: the store is touched only once the file has been read.
    reader = RowReader(pattern, table.textCount());
    // The reader is rebuilt with caches sized to the table. A number text is parsed as both
    // temperature and humidity, once per id, because one id can appear in either column.
    std::vector<std::optional<int>> tenths(table.textCount());
    std::vector<std::optional<int>> humidities(table.textCount());
    std::vector<bool> numbersRead(table.textCount(), false);
    const auto numbers = [&](std::uint32_t id) {
        if (!numbersRead[id]) {
            numbersRead[id] = true;
            tenths[id] = readTenths(table.text(id));
            humidities[id] = readHumidity(table.text(id));
        }
    };
    std::vector<Minute> minutes;
    minutes.reserve(size_t(fileRows));
    // The texts are kept as the file's format where it makes them again, as they are elsewhere;
    // whether it does is asked once per distinct text.
    TextMaker maker(TextFormat{pattern.locale.name(), pattern.dateFormat, pattern.timeFormat});
    // Three states per text id, so that TextMaker is asked at most once for each distinct text.
    enum : char { Unasked, Made, NotMade };
    std::vector<char> dateMade(table.textCount(), Unasked);
    std::vector<char> timeMade(table.textCount(), Unasked);
    std::vector<std::pair<QString, QString>> verbatim;
    bool anyMade = false;
    LocalToUtc utc;
    qint64 previous = std::numeric_limits<qint64>::min();
    forEachDataRow(table, [&](int r, const DataRow &row) {
        // Progress stays at the halfway point while rows are read; only a stop is looked for here.
        if (r % 4096 == 0 && !progress.go(fileRows / 2, fileRows)) {
            result.cancelled = true;
            return false;
        }
        // Id 0 is the empty text and counts as Bad without parsing.
        const qint64 day = row.date ? reader.day(table, row.date) : RowReader::Bad;
        const qint64 time = row.time ? reader.time(table, row.time) : RowReader::Bad;
        numbers(row.temperature);
        numbers(row.humidity);
        qint64 instants[2];
        const int n =
            day == RowReader::Bad || time == RowReader::Bad ? 0 : utc.instants(day, time, instants);
        // A skipped local hour gives n of 0, so such a row counts as unreadable along with rows
        // whose numbers do not parse.
        if (n == 0 || !tenths[row.temperature] || !humidities[row.humidity]) {
            ++result.unreadable;
            return true;
        }
        // The repeated hour's second pass: the earlier instant would go back before the row
        // before (a row logged twice in a minute stays where that row is).
        const qint64 at =
            n == 2 && instants[0] < previous && instants[1] >= previous ? instants[1] : instants[0];
        // In a repeated hour, say rows at 02:50 and then 02:10 of the second pass: previous is
        // 00:50 UTC and 02:10 has instants 00:10 and 01:10. The first lies before previous and the
        // second does not, so 01:10 is taken and time keeps its order.
        previous = at;
        // Local time minus the chosen instant: local 02:10 at 01:10 UTC gives 60.
        const int offsetMin = int(((day - EpochDay) * DayMs + time - at) / 60000);
        const qint64 minute = minuteOf(at);
        // Seconds past the minute's start, which the stored second keeps so that the local time
        // can be made again.
        const int second = int((at - minute * 60000) / 1000);
        char &dateState = dateMade[row.date];
        // Made only when the maker's text for the parsed date equals the file's text exactly;
        // padding or other names make it NotMade.
        if (dateState == Unasked)
            dateState =
                maker.dateText(QDate::fromJulianDay(day)) == table.text(row.date) ? Made : NotMade;
        char &timeState = timeMade[row.time];
        // A time with milliseconds is never Made, since the stored second cannot carry them.
        if (timeState == Unasked)
            timeState =
                time % 1000 == 0 && maker.timeText(QTime::fromMSecsSinceStartOfDay(int(time))) ==
                                        table.text(row.time)
                    ? Made
                    : NotMade;
        // The minute, its offset and second give back the very local date and time read.
        const bool made =
            dateState == Made && timeState == Made &&
            TextMaker::localDate(minute, offsetMin).toJulianDay() == day &&
            TextMaker::localTime(minute, offsetMin, second).msecsSinceStartOfDay() == time;
        // The minute, offset and second must also map back to the day and time read. Otherwise the
        // pair is kept verbatim, with one verbatim entry per such row.
        int texts = FileFormat;
        if (!made) {
            texts = int(verbatim.size());
            verbatim.emplace_back(table.text(row.date), table.text(row.time));
        }
        anyMade = anyMade || made;
        minutes.push_back({minute, offsetMin, *tenths[row.temperature], *humidities[row.humidity],
                           second, texts});
        return true;
    });
    if (result.cancelled)
        return result;
    // Replaced once every text the later steps need has been copied into minutes and verbatim.
    table = LogTable(0, 0);

    // A minute twice in the file keeps its first row.
    std::stable_sort(minutes.begin(), minutes.end(),
                     [](const Minute &a, const Minute &b) { return a.minute < b.minute; });
    // stable_sort keeps file order among equal minutes, and unique keeps the first of each run. If
    // rows 5 and 9 both fall in minute 100, row 5's values stay and row 9 counts as skipped.
    const auto unique =
        std::unique(minutes.begin(), minutes.end(),
                    [](const Minute &a, const Minute &b) { return a.minute == b.minute; });
    result.skipped = qint64(minutes.end() - unique);
    minutes.erase(unique, minutes.end());

    StoreConnection connection(QStringLiteral("import"));
    QSqlDatabase &db = connection.db();
    db.setDatabaseName(storePath);
    // Another process's write holds the lock for a few milliseconds; wait for it.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
    // The store is opened only after every row has been read, so a bad file leaves the store
    // untouched.
    if (!db.open()) {
        result.error = db.lastError().text();
        return result;
    }
    // s is spliced into every statement as text. The exec that follows also fails unless both
    // samples and sample_hours exist, so a file that is not a history store stops the import
    // before any write. wal_autocheckpoint=0 leaves checkpoints to the passive ones this function
    // runs itself.
    const QString s = QString::number(station);
    // Commits do not wait for the disk, as the store's own writes; the checkpoint at the end
    // does. The chunk tables live in memory, out of the store's file and its lock.
    if (!connection.exec({QStringLiteral("PRAGMA synchronous=NORMAL"),
                          QStringLiteral("PRAGMA wal_autocheckpoint=0"),
                          QStringLiteral("PRAGMA temp_store=MEMORY"),
                          QStringLiteral("SELECT 1 FROM samples, sample_hours LIMIT 0"),
                          minuteTable(QStringLiteral("import_chunk")),
                          minuteTable(QStringLiteral("import_new")),
                          minuteTable(QStringLiteral("import_done"))},
                         result.error))
        return result;

    // The file's format gets its row in text_formats, if any minute is kept by it.
    qint64 formatId = 0;
    // INSERT OR IGNORE and then SELECT, because the row may already exist. Either way its id is
    // what Made minutes store as text_format.
    if (anyMade) {
        QString error;
        const QVariantList values{maker.format().locale, maker.format().dateFormat,
                                  maker.format().timeFormat};
        QSqlQuery add(db);
        QSqlQuery find(db);
        add.prepare(QStringLiteral("INSERT OR IGNORE INTO text_formats(locale, date_format, "
                                   "time_format) VALUES(?, ?, ?)"));
        find.prepare(QStringLiteral("SELECT id FROM text_formats WHERE locale = ? AND "
                                    "date_format = ? AND time_format = ?"));
        for (const QVariant &value : values) {
            add.addBindValue(value);
            find.addBindValue(value);
        }
        {
            // Only the insert is done inside a write turn; the find is a read.
            WriteTurn::Background turn;
            if (!add.exec())
                error = add.lastError().text();
        }
        // find's lastError is empty when it ran but found no row, so that case gets its own text.
        if (error.isEmpty() && (!find.exec() || !find.next()))
            error = find.lastError().text().isEmpty() ? QStringLiteral("no text format row")
                                                      : find.lastError().text();
        if (!error.isEmpty()) {
            result.error = error;
            return result;
        }
        formatId = find.value(0).toLongLong();
    }

    // One statement that adds the hour summaries for the minutes in import_new. It runs inside
    // each chunk's transaction.
    const QString addNew = addToHours(
        QStringLiteral("n"), QStringLiteral("FROM (SELECT %1 AS station, minute, t10, humidity "
                                            "FROM import_new) n WHERE true")
                                 .arg(s));
    // The minutes of one chunk, with the first and last minute of each written chunk kept for
    // taking them out again.
    std::vector<std::pair<qint64, qint64>> written;
    // writeTransaction runs the statements between BEGIN IMMEDIATE and COMMIT, stopping at the
    // first failure and rolling back. held times the span from the lock being taken to its
    // release, so longestWriteMs is the longest this process blocked other writers. written pairs
    // each committed chunk's first and last minute; the minutes are sorted, so each range covers
    // its chunk.
    QElapsedTimer held;
    // Runs the statements as one transaction; the rows the statement at countAt changed go to
    // *counted.
    const auto writeTransaction = [&](const QStringList &statements, int countAt, qint64 *counted) {
        QString error;
        // The turn is held while waiting for another process's lock too: not longer than the
        // busy timeout at a time, and every minute write of this process waiting goes first.
        WriteTurn::Background turn;
        // IMMEDIATE takes the write lock at BEGIN, so no statement fails later for want of it.
        // There are 25 attempts, each waiting up to the 200 ms busy timeout, before the error is
        // returned.
        for (int attempt = 1; !connection.exec({QStringLiteral("BEGIN IMMEDIATE")}, error);
             ++attempt) {
            if (attempt == 25)
                return error;
            // Between attempts the turn steps aside, so this process's own writes can go first.
            turn.stepAside();
        }
        held.start();
        qint64 affected = 0;
        bool ok = true;
        // countAt picks which statement's row count is reported; -1 reports none.
        for (int i = 0; ok && i < statements.size(); ++i) {
            qint64 n = 0;
            ok = connection.exec({statements.at(i)}, error, &n);
            if (i == countAt)
                affected = n;
        }
        // A failed statement skips COMMIT, and the ROLLBACK's own error is ignored, so the first
        // error is the one returned.
        ok = ok && connection.exec({QStringLiteral("COMMIT")}, error);
        if (!ok) {
            QString ignored;
            connection.exec({QStringLiteral("ROLLBACK")}, ignored);
        }
        // Counted whether or not the transaction committed.
        ++result.writes;
        result.longestWriteMs = std::max(result.longestWriteMs, double(held.nsecsElapsed()) / 1e6);
        if (counted)
            *counted = affected;
        return ok ? QString() : error;
    };

    // One transaction per written chunk. import_chunk is refilled from import_done, and a sample
    // is deleted only when minute, offset, tenths and humidity still match, so a minute changed by
    // another writer since is left alone. Texts go only for minutes whose sample is gone. The
    // chunk's hours are rebuilt from the remaining samples. The first error stops the loop. On
    // success, written is cleared so a second call does nothing.
    const auto takeOut = [&] {
        QString error;
        for (const auto &[lo, hi] : written) {
            // Chunk bounds written as numbers, which keeps each delete to that chunk's minutes.
            const QString range = QStringLiteral("minute >= %1 AND minute <= %2").arg(lo).arg(hi);
            // Only minutes still as the import wrote them go.
            error = writeTransaction(
                {QStringLiteral("DELETE FROM import_chunk"),
                 QStringLiteral("INSERT INTO import_chunk SELECT * FROM import_done WHERE %1")
                     .arg(range),
                 QStringLiteral("DELETE FROM samples WHERE station = %1 AND %2 AND "
                                "(minute, offset_min, t10, humidity) IN "
                                "(SELECT minute, offset_min, t10, humidity FROM import_chunk)")
                     .arg(s, range),
                 QStringLiteral(
                     "DELETE FROM sample_texts WHERE station = %1 AND %2 AND minute IN "
                     "(SELECT minute FROM import_chunk) AND NOT EXISTS (SELECT 1 FROM "
                     "samples m WHERE m.station = %1 AND m.minute = sample_texts.minute)")
                     .arg(s, range),
                 QStringLiteral("DELETE FROM sample_hours WHERE station = %1 AND hour IN "
                                "(SELECT DISTINCT minute / 60 FROM import_chunk)")
                     .arg(s),
                 addToHours(QStringLiteral("m"),
                            QStringLiteral("FROM (SELECT DISTINCT minute / 60 AS h FROM "
                                           "import_chunk) u JOIN samples m ON m.station = %1 AND "
                                           "m.minute > (u.h - 1) * 60 AND m.minute < (u.h + 1) "
                                           "* 60 AND m.minute / 60 = u.h WHERE true")
                                .arg(s))},
                -1, nullptr);
            if (!error.isEmpty())
                return error;
        }
        written.clear();
        return error;
    };

    // Not zero inside the loop, since the loop runs only when there are minutes.
    const qint64 total = qint64(minutes.size());
    for (size_t from = 0; from < minutes.size(); from += size_t(chunkRows)) {
        // The second half of progress, by minutes done: with 10000 file rows and 8000 minutes,
        // from = 4000 gives 5000 + 4000 * 5000 / 8000 = 7500.
        if (!progress.go(fileRows / 2 + qint64(from) * (fileRows - fileRows / 2) / total,
                         fileRows)) {
            result.cancelled = true;
            break;
        }
        // The last chunk may be shorter than chunkRows.
        const size_t to = std::min(minutes.size(), from + size_t(chunkRows));
        // The chunk goes into memory first, outside the store's lock.
        QString error;
        {
            // The whole chunk goes in as one JSON text bound to a single parameter, which
            // json_each unpacks in one statement.
            QSqlQuery fill(db);
            if (!connection.exec({QStringLiteral("DELETE FROM import_chunk")}, error) ||
                !fill.prepare(
                    QStringLiteral("INSERT INTO import_chunk SELECT json_extract(value, '$[0]'), "
                                   "json_extract(value, '$[1]'), json_extract(value, '$[2]'), "
                                   "json_extract(value, '$[3]'), json_extract(value, '$[4]'), "
                                   "json_extract(value, '$[5]'), json_extract(value, '$[6]'), "
                                   "json_extract(value, '$[7]') FROM json_each(?)")))
                error = error.isEmpty() ? fill.lastError().text() : error;
            // Runs only when clearing import_chunk and preparing fill both succeeded.
            if (error.isEmpty()) {
                fill.addBindValue(minutesJson(minutes, from, to, formatId, verbatim));
                if (!fill.exec())
                    error = fill.lastError().text();
            }
        }
        qint64 added = 0;
        // Under the lock, only minutes the station has no sample for go in, so existing samples
        // win over the file. Statement 1 fills import_new, and its row count is the number added.
        // The rows are also copied to import_done for a possible take-out.
        if (error.isEmpty())
            error = writeTransaction(
                {QStringLiteral("DELETE FROM import_new"),
                 QStringLiteral("INSERT INTO import_new SELECT * FROM import_chunk c WHERE NOT "
                                "EXISTS (SELECT 1 FROM samples m WHERE m.station = %1 AND "
                                "m.minute = c.minute)")
                     .arg(s),
                 QStringLiteral("INSERT INTO samples(station, minute, offset_min, t10, humidity, "
                                "second, text_format) SELECT %1, minute, offset_min, t10, "
                                "humidity, second, text_format FROM import_new")
                     .arg(s),
                 QStringLiteral("INSERT OR REPLACE INTO sample_texts(station, minute, date_text, "
                                "time_text) SELECT %1, minute, date_text, time_text FROM "
                                "import_new WHERE text_format = 0")
                     .arg(s),
                 addNew, QStringLiteral("INSERT INTO import_done SELECT * FROM import_new")},
                1, &added);
        if (!error.isEmpty()) {
            result.error = error;
            break;
        }
        // Added only after the commit, so takeOut covers just the committed chunks.
        written.emplace_back(minutes[from].minute, minutes[to - 1].minute);
        result.imported += added;
        // Chunk minutes that already had a sample count as skipped. Every 64 chunks a passive
        // checkpoint moves the log into the store's file; its result is not checked.
        result.skipped += qint64(to - from) - added;
        // Now and then the chunks go from the log into the store's file, so the log does not
        // grow by a year's minutes; this takes no lock from the writers.
        if (written.size() % 64 == 0)
            QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    }
    // After an error or a cancel, what was written is taken out. If that fails, both reasons are
    // joined, with Cancelled standing in for a missing error.
    if (!result.error.isEmpty() || result.cancelled) {
        const QString undone = takeOut();
        if (!undone.isEmpty())
            result.error =
                QStringLiteral("%1; the minutes imported so far could not be taken "
                               "out again: %2")
                    .arg(result.error.isEmpty() ? QStringLiteral("Cancelled") : result.error,
                         undone);
        // The counts are reset to 0 even when the take-out failed.
        result.imported = 0;
        result.skipped = 0;
        return result;
    }
    // On the disk now, whatever the power does next.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    return result;
}

} // namespace talvent
