/*
 * Keeps both stations' live log tables and the minute history in one SQLite file. prepare() may
 * read the file ahead on a thread of its own; open() takes that result once if it is for the same
 * path, and otherwise checks the live tables itself. open() also salvages and sets aside a damaged
 * file, migrates older layouts, and turns on WAL with automatic checkpoints off. Each write runs
 * in one transaction under a WriteTurn, through prepared statements cached per SQL text, and
 * finish() commits or rolls it back. Commits are then checkpointed, and base files hashed, by a
 * StoreSyncer on a low-priority thread started with the first change.
 */
#include "logstore.h"

#include "core/apperror.h"
#include "logfiles/logfileformat.h"
#include "sampletexts.h"
#include "storeshared.h"
#include "writeturn.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <atomic>
#include <future>
#include <optional>

namespace talvent
{

namespace
{

// 3: each minute's second and the format its texts were made with, or the texts themselves.
constexpr int SchemaVersion = 3;

// The regional formats minutes were logged in, a row for each change, and the texts of minutes
// that no format gives back (from another program, or the format changed in between).
QStringList textSchema(const QString &ifNotExists)
{
    // With an empty argument, as the migrations pass, CREATE fails if the table already exists,
    // which rolls the migration back instead of reusing an old table.
    return {
        QStringLiteral("CREATE TABLE %1 text_formats(id INTEGER PRIMARY KEY, "
                       "locale TEXT NOT NULL, date_format TEXT NOT NULL, "
                       "time_format TEXT NOT NULL, UNIQUE(locale, date_format, time_format))")
            .arg(ifNotExists),
        QStringLiteral("CREATE TABLE %1 sample_texts(station INTEGER NOT NULL, "
                       "minute INTEGER NOT NULL, date_text TEXT NOT NULL, "
                       "time_text TEXT NOT NULL, PRIMARY KEY(station, minute)) WITHOUT ROWID")
            .arg(ifNotExists),
    };
}

// The minute samples and their hourly summaries, which every write of a minute keeps in the
// same transaction.
QStringList historySchema(const QString &ifNotExists)
{
    return QStringList{
               // Every minute sample by its UTC minute (an autumn's repeated hour stays two
               // hours), with the clock's offset then and the temperature in tenths, exactly as
               // the clock sends it. Its date and time texts as logged: text_format names the row
               // of text_formats that makes them again from the local minute and its second; 0
               // means they are in sample_texts as they were; NULL that they were not kept
               // (minutes from before the texts were kept).
               QStringLiteral("CREATE TABLE %1 samples("
                              "station INTEGER NOT NULL, minute INTEGER NOT NULL, "
                              "offset_min INTEGER NOT NULL, t10 INTEGER NOT NULL, "
                              "humidity INTEGER NOT NULL, second INTEGER, text_format INTEGER, "
                              "PRIMARY KEY(station, minute)) WITHOUT ROWID")
                   .arg(ifNotExists),
               // Per UTC hour: the count, the sums and the extremes with the minute of each.
               QStringLiteral(
                   "CREATE TABLE %1 sample_hours("
                   "station INTEGER NOT NULL, hour INTEGER NOT NULL, n INTEGER NOT NULL, "
                   "t_sum INTEGER NOT NULL, t_min INTEGER NOT NULL, "
                   "t_min_at INTEGER NOT NULL, t_max INTEGER NOT NULL, "
                   "t_max_at INTEGER NOT NULL, h_sum INTEGER NOT NULL, "
                   "h_min INTEGER NOT NULL, h_min_at INTEGER NOT NULL, "
                   "h_max INTEGER NOT NULL, h_max_at INTEGER NOT NULL, "
                   "PRIMARY KEY(station, hour)) WITHOUT ROWID")
                   .arg(ifNotExists),
           } +
           textSchema(ifNotExists);
}

const QStringList &schema()
{
    // Built once per process. Every open runs it, and IF NOT EXISTS makes it change nothing on a
    // store already at this layout.
    static const QStringList statements =
        QStringList{
            // A station's live table: its size, cursor, widths, file and unsaved minutes, and the
            // file it was opened from, whose cells are not copied here.
            QStringLiteral("CREATE TABLE IF NOT EXISTS log_state("
                           "station INTEGER PRIMARY KEY, columns INTEGER NOT NULL, "
                           "rows INTEGER NOT NULL, cursor INTEGER NOT NULL, widths TEXT NOT NULL, "
                           "file_name TEXT NOT NULL, unsaved INTEGER NOT NULL, base_path TEXT, "
                           "base_size INTEGER, base_modified INTEGER, base_sha1 BLOB)"),
            // The table's cells, or with a base file the cells written on top of it.
            QStringLiteral("CREATE TABLE IF NOT EXISTS log_cells("
                           "station INTEGER NOT NULL, row INTEGER NOT NULL, col INTEGER NOT NULL, "
                           "text TEXT NOT NULL, PRIMARY KEY(station, row, col)) WITHOUT ROWID"),
        } +
        historySchema(QStringLiteral("IF NOT EXISTS"));
    return statements;
}

// Version 1 kept each sample's texts beside its values, near 60 bytes a minute. Its samples move
// to the compact table in one transaction: a failure leaves the file as it was.
const QStringList &migrationFrom1()
{
    // The old table is renamed before the new one is created under its name; the new one is then
    // filled from it, and the old one is dropped last. A minute is utc_ms / 60000 and its second
    // the remainder in seconds, so utc_ms 90500 gives minute 1, second 30; utc_offset in seconds
    // becomes minutes. Texts first go in verbatim with format 0, and the hours are summed from the
    // new samples. WHERE true lets SQLite parse the ON CONFLICT clause after a SELECT.
    static const QStringList statements =
        QStringList{QStringLiteral("ALTER TABLE samples RENAME TO samples_v1")} +
        historySchema(QString()) +
        QStringList{
            // Two samples in one minute keep the later, as a second write of a minute does.
            QStringLiteral(
                "INSERT INTO samples(station, minute, offset_min, t10, humidity, second, "
                "text_format) "
                "SELECT station, utc_ms / 60000, utc_offset / 60, "
                "CAST(ROUND(temperature * 10) AS INTEGER), humidity, utc_ms % 60000 / 1000, 0 "
                "FROM samples_v1 WHERE true ORDER BY station, utc_ms "
                "ON CONFLICT(station, minute) DO UPDATE SET offset_min = excluded.offset_min, "
                "t10 = excluded.t10, humidity = excluded.humidity, second = excluded.second"),
            // Their texts as they were; those a format gives back are made compact after.
            QStringLiteral("INSERT INTO sample_texts(station, minute, date_text, time_text) "
                           "SELECT station, utc_ms / 60000, date_text, time_text FROM samples_v1 "
                           "WHERE true ORDER BY station, utc_ms "
                           "ON CONFLICT(station, minute) DO UPDATE SET "
                           "date_text = excluded.date_text, time_text = excluded.time_text"),
            addToHours(QStringLiteral("s"), QStringLiteral("FROM samples s WHERE true")),
            QStringLiteral("DROP TABLE samples_v1"),
        };
    return statements;
}

// Version 2 kept no texts: its minutes say so with a NULL format.
const QStringList &migrationFrom2()
{
    // The added columns read NULL for every existing row, and the text tables are created without
    // IF NOT EXISTS.
    static const QStringList statements =
        QStringList{QStringLiteral("ALTER TABLE samples ADD COLUMN second INTEGER"),
                    QStringLiteral("ALTER TABLE samples ADD COLUMN text_format INTEGER")} +
        textSchema(QString());
    return statements;
}

// The widths are joined with commas and split back by readStation(); a table with no columns gives
// an empty string and no widths.
QString widthsText(const LogTable &table)
{
    QStringList widths;
    for (int c = 0; c < table.columnCount(); ++c)
        widths << QString::number(table.columnWidth(c));
    return widths.join(u',');
}

// Process-wide and atomic, since the read-ahead thread and the syncer's thread also name
// connections; each name is used only once.
std::atomic<int> g_connections{0};

QString newConnectionName()
{
    return QStringLiteral("talvent-store-%1").arg(++g_connections);
}

// Empty when the file cannot be opened or read. matchesFile() and StoreSyncer::hash() treat an
// empty result as no hash.
QByteArray sha1Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

// Whether the live tables of an open database read page by page; damage says why not. The
// history is not read at every start.
bool checkSound(const QSqlDatabase &db, QString &damage)
{
    // A missing live table is no damage, as on a fresh file. quick_check answers with a row
    // reading ok when the table is sound, and otherwise its first row names a problem.
    QSqlQuery check(db);
    QStringList tables;
    if (!check.exec(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table'"))) {
        damage = check.lastError().text();
        return false;
    }
    while (check.next())
        tables << check.value(0).toString();
    for (const QString &table : {QStringLiteral("log_state"), QStringLiteral("log_cells")}) {
        if (!tables.contains(table))
            continue;
        if (!check.exec(QStringLiteral("PRAGMA quick_check(%1)").arg(table)) || !check.next()) {
            damage = check.lastError().text();
            return false;
        }
        if (check.value(0).toString() != QLatin1String("ok")) {
            damage = check.value(0).toString();
            return false;
        }
    }
    return true;
}

StoredLog readStation(const QSqlDatabase &db, int station)
{
    StoredLog stored;
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("SELECT columns, rows, cursor, widths, file_name, unsaved, base_path, "
                       "base_size, base_modified, base_sha1 FROM log_state WHERE station = ?"));
    q.addBindValue(station);
    // A failed query counts the same as no state row.
    const bool hasState = q.exec() && q.next();
    if (hasState) {
        stored.columns = q.value(0).toInt();
        stored.rows = q.value(1).toInt();
        stored.cursor = q.value(2).toInt();
        for (const QString &w : q.value(3).toString().split(u',', Qt::SkipEmptyParts))
            stored.widths << w.toInt();
        stored.fileName = q.value(4).toString();
        stored.unsaved = q.value(5).toInt();
        stored.base.path = q.value(6).toString();
        stored.base.size = q.value(7).toLongLong();
        stored.base.modifiedMs = q.value(8).toLongLong();
        stored.base.sha1 = q.value(9).toByteArray();
    }
    // A damaged store may have lost the state but kept cells, or the other way round.
    QSqlQuery cells(db);
    cells.setForwardOnly(true);
    cells.prepare(QStringLiteral("SELECT col, row, text FROM log_cells WHERE station = ?"));
    cells.addBindValue(station);
    if (cells.exec())
        while (cells.next())
            stored.cells.append(
                {cells.value(0).toInt(), cells.value(1).toInt(), cells.value(2).toString()});
    // The state counts only with a positive size and cursor. present means that either the state
    // or at least one cell survived, and restore() relies on it.
    stored.stateKept = hasState && stored.columns > 0 && stored.rows > 0 && stored.cursor > 0;
    stored.present = stored.stateKept || !stored.cells.isEmpty();
    return stored;
}

// What prepare() read ahead of the window: the driver loaded, and for a sound store both
// stations' logs and the base files they were read from, checked and parsed.
struct ReadAhead {
    QString path;
    bool sound = false;
    std::array<std::optional<StoredLog>, 2> stored;
    std::array<std::optional<LogTable>, 2> bases;
};

// One future serves the whole process: prepare() starts it only while none is valid, and open()
// consumes it with get().
std::future<ReadAhead> &preparing()
{
    static std::future<ReadAhead> future;
    return future;
}

ReadAhead readAhead(const QString &path)
{
    ReadAhead ahead;
    ahead.path = path;
    // Connections belong to the thread that made them: this one only reads, and is closed here.
    const QString name = newConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // A missing file reads nothing and is not sound, so open() checks the file on its own.
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
            QString damage;
            if (db.open() && checkSound(db, damage)) {
                ahead.sound = true;
                for (int i = 0; i < 2; ++i)
                    ahead.stored[size_t(i)] = readStation(db, i + 1);
            }
            db.close();
        }
    }
    // Removed only after the block has ended, when no QSqlDatabase handle to the connection is
    // left.
    QSqlDatabase::removeDatabase(name);
    for (size_t i = 0; i < 2; ++i) {
        const auto &stored = ahead.stored[i];
        if (!stored || stored->base.isNull())
            continue;
        const FileRef &base = stored->base;
        const FileRef now = FileRef::of(base.path);
        // A base whose size or time changed is not read ahead; takeBaseTable() then gives nothing,
        // and restore() checks the file through matchesFile().
        if (now.size < 0 || now.size != base.size || now.modifiedMs != base.modifiedMs)
            continue;
        // The content's hash and the parse each take about as long: side by side.
        std::future<bool> same = std::async(std::launch::async, [base] {
            return base.sha1.isEmpty() || sha1Of(base.path) == base.sha1;
        });
        try {
            LogTable table = ReadStationTable(base.path);
            // The parsed table is kept only if the hash matches or no hash was recorded.
            if (same.get())
                ahead.bases[i] = std::move(table);
        } catch (const AppError &) {
            // The journal meets the same failure when it reads the file itself.
            same.wait();
        }
    }
    return ahead;
}

} // namespace

void LogStore::waitForReadAhead()
{
    // Blocks until the background read is done; the future stays valid for open() to take.
    if (preparing().valid())
        preparing().wait();
}

void LogStore::prepare(const QString &path)
{
    // A read that has started, or that open() has not yet taken, keeps running. The path is copied
    // into the task.
    if (preparing().valid())
        return;
    preparing() = std::async(std::launch::async, [path] { return readAhead(path); });
}

FileRef FileRef::of(const QString &path)
{
    FileRef ref;
    const QFileInfo info(path);
    // A missing file gets size -1 and time 0, so matchesFile() fails for it. The path is stored as
    // an absolute path.
    ref.path = info.absoluteFilePath();
    ref.size = info.exists() ? info.size() : -1;
    ref.modifiedMs = info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
    return ref;
}

bool FileRef::matchesFile() const
{
    // Size and time are compared first; the file is hashed only when both agree and a hash was
    // recorded.
    const FileRef now = of(path);
    if (now.size < 0 || now.size != size || now.modifiedMs != modifiedMs)
        return false;
    return sha1.isEmpty() || sha1Of(path) == sha1;
}

// Lives on the store's own thread: checkpoints the WAL with full syncs after each change, and
// hashes base files, both of which may take long on a slow disk.
class StoreSyncer : public QObject
{
public:
    // The connection is made lazily in ensureOpen(), on the syncer's thread, and closed there by
    // close().
    explicit StoreSyncer(const QString &path) : m_path(path) {}

    void sync()
    {
        if (!ensureOpen())
            return;
        // The main connection turns automatic checkpoints off, so its commits stay in the WAL
        // until a checkpoint runs here. PASSIVE copies what it can without waiting for other
        // connections.
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    }

    void hash(int station, const FileRef &file)
    {
        const QByteArray sha1 = sha1Of(file.path);
        if (sha1.isEmpty() || !ensureOpen())
            return;
        // Only if the base is still the file that was hashed.
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("UPDATE log_state SET base_sha1 = ? WHERE station = ? AND "
                                 "base_path = ? AND base_size = ? AND base_modified = ?"));
        q.addBindValue(sha1);
        q.addBindValue(station);
        q.addBindValue(file.path);
        q.addBindValue(file.size);
        q.addBindValue(file.modifiedMs);
        q.exec();
        // The stored hash is a change too, so it is checkpointed at once.
        sync();
    }

    void close()
    {
        if (!m_db.isValid())
            return;
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }

private:
    bool ensureOpen()
    {
        if (m_db.isValid() && m_db.isOpen())
            return true;
        if (!m_db.isValid()) {
            m_name = newConnectionName();
            m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            m_db.setDatabaseName(m_path);
            m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        }
        if (!m_db.open())
            return false;
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA synchronous=FULL"));
        return true;
    }

    QString m_path;
    QString m_name;
    QSqlDatabase m_db;
};

QString LogStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/talvent.db");
}

LogStore::LogStore(const QString &path, QObject *parent) : QObject(parent), m_path(path)
{
    m_thread.setObjectName(QStringLiteral("LogStoreSync"));
}

LogStore::~LogStore()
{
    // The syncer's connection is closed on its own thread before that thread stops; the object is
    // then deleted here.
    if (m_syncer) {
        QMetaObject::invokeMethod(
            m_syncer, [s = m_syncer] { s->close(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_syncer;
    }
    // Cached statements hold the connection, so they must go before it is removed.
    m_statements.clear();
    if (!m_connection.isEmpty()) {
        {
            // Every change was checkpointed by the syncer already: closing waits for no disk.
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool LogStore::fail(const QString &what)
{
    // Always returns false, so callers can chain it as execute(q) || fail(...).
    m_error = what;
    return false;
}

bool LogStore::execAll(const QStringList &statements)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Stops at the first failing statement, with its error in m_error; statements already run are
    // not undone.
    for (const QString &statement : statements) {
        QSqlQuery q(db);
        if (!q.exec(statement))
            return fail(q.lastError().text());
    }
    return true;
}

LogStore::Opened LogStore::open()
{
    // A cached format id belongs to the file opened last, so it is looked up again.
    m_format.reset();
    ReadAhead ahead;
    if (preparing().valid())
        ahead = preparing().get();
    // What was read ahead holds for this store only, and only once.
    const bool readAhead = ahead.sound && ahead.path == m_path;
    Opened result;
    const QFileInfo file(m_path);
    if (!QDir().mkpath(file.absolutePath())) {
        result.error = QStringLiteral("the folder %1 cannot be created").arg(file.absolutePath());
        m_error = result.error;
        return result;
    }
    // The same connection name serves every reopen of this store.
    if (m_connection.isEmpty())
        m_connection = newConnectionName();
    auto connect = [this] {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
        return db.open();
    };
    auto disconnect = [this] {
        m_statements.clear();
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    };

    bool sound = connect();
    QString damage;
    if (!sound)
        damage = QSqlDatabase::database(m_connection, false).lastError().text();
    else if (!readAhead)
        sound = checkSound(QSqlDatabase::database(m_connection, false), damage);
    // First, with writable_schema on, both stations are read into result.salvaged as far as they
    // go. The connection is then dropped, and the file with its -wal and -shm is renamed with a
    // .damaged- suffix and the current local time. Finally a fresh file is opened at the path.
    if (!sound && QFileInfo::exists(m_path)) {
        // Keep what can be read, then put the file aside for whoever wants to look at it. A
        // schema that does not match the file's length is read all the same.
        QSqlQuery(QSqlDatabase::database(m_connection, false))
            .exec(QStringLiteral("PRAGMA writable_schema=ON"));
        for (int station = 1; station <= 2; ++station)
            result.salvaged[size_t(station - 1)] = read(station);
        disconnect();
        const QString aside =
            m_path + QStringLiteral(".damaged-") +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            if (QFileInfo::exists(m_path + suffix))
                QFile::rename(m_path + suffix, aside + suffix);
        result.setAsideAs = aside;
        // The connection can fail with no message, and the damage then reads unreadable.
        result.damage = damage.isEmpty() ? QStringLiteral("unreadable") : damage;
        sound = connect();
    }
    if (!sound) {
        result.error = QSqlDatabase::database(m_connection, false).lastError().text();
        m_error = result.error;
        disconnect();
        return result;
    }
    // A usual start writes nothing: the version is set only where it is not yet.
    int version = -1;
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
            version = q.value(0).toInt();
    }
    // A newer layout sets the error and short-circuits every step below.
    if (version > SchemaVersion)
        fail(QStringLiteral("the store was written by a newer Talvent"));
    // Commits go to the WAL without waiting for the disk; the syncer makes them durable.
    if (version > SchemaVersion ||
        !execAll({QStringLiteral("PRAGMA journal_mode=WAL"),
                  QStringLiteral("PRAGMA synchronous=NORMAL"),
                  QStringLiteral("PRAGMA wal_autocheckpoint=0")}) ||
        !upgrade() || !execAll(schema()) ||
        (version != SchemaVersion &&
         !execAll({QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion)})) ||
        !execAll({QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("COMMIT")})) {
        result.error = m_error;
        disconnect();
        return result;
    }
    m_open = true;
    // Read-ahead results are kept only after a successful open; read() and takeBaseTable() hand
    // each of them out once.
    if (readAhead) {
        m_readAhead = std::move(ahead.stored);
        m_readAheadBases = std::move(ahead.bases);
    }
    result.ok = true;
    return result;
}

bool LogStore::upgrade()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT name FROM pragma_table_info('samples')")))
        return fail(q.lastError().text());
    QStringList columns;
    while (q.next())
        columns << q.value(0).toString();
    q.finish();
    // The layout is told by the samples columns: utc_ms means version 1, and a samples table
    // without text_format means version 2. No samples table at all means a fresh file, which
    // schema() creates.
    const bool from1 = columns.contains(QLatin1String("utc_ms"));
    const bool from2 =
        !from1 && !columns.isEmpty() && !columns.contains(QLatin1String("text_format"));
    if (!from1 && !from2)
        return true;
    if (!execAll({QStringLiteral("BEGIN IMMEDIATE")}))
        return false;
    // The migration, the text compaction and the new version commit together or not at all.
    if (!execAll(from1 ? migrationFrom1() : migrationFrom2()) || (from1 && !compactTexts()) ||
        !execAll({QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion)})) {
        // The error is saved before ROLLBACK, whose own failure would overwrite m_error.
        const QString error = m_error;
        execAll({QStringLiteral("ROLLBACK")});
        m_format.reset();
        return fail(
            QStringLiteral("the samples could not be moved to the new layout: %1").arg(error));
    }
    return execAll({QStringLiteral("COMMIT")});
}

std::optional<qint64> LogStore::textFormatId(const TextFormat &format)
{
    // UNIQUE on the triple makes the insert do nothing for a known format; the select then finds
    // its id whether it is new or old.
    QSqlQuery &add = statement(QStringLiteral(
        "INSERT OR IGNORE INTO text_formats(locale, date_format, time_format) VALUES(?, ?, ?)"));
    QSqlQuery &find = statement(QStringLiteral("SELECT id FROM text_formats WHERE locale = ? AND "
                                               "date_format = ? AND time_format = ?"));
    for (QSqlQuery *q : {&add, &find}) {
        q->bindValue(0, format.locale);
        q->bindValue(1, format.dateFormat);
        q->bindValue(2, format.timeFormat);
    }
    if (!execute(add)) {
        fail(add.lastError().text());
        return std::nullopt;
    }
    std::optional<qint64> id;
    if (find.exec() && find.next())
        id = find.value(0).toLongLong();
    else
        fail(find.lastError().text());
    // Resetting the select releases its read between calls.
    find.finish();
    return id;
}

// Runs inside upgrade()'s transaction, after version 1's texts went in verbatim. Each minute whose
// texts the current format reproduces from its local minute and second is collected as a JSON
// pair. One UPDATE then points those samples at the format, and one DELETE drops their texts. For
// minutes (1, 100) and (2, 100), matching is [[1,100],[2,100]]; with none it is [], and both
// statements change nothing. Minutes that are not reproduced keep format 0 and their texts.
bool LogStore::compactTexts()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    TextMaker maker(TextFormat::current());
    const std::optional<qint64> id = textFormatId(maker.format());
    if (!id)
        return false;
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("SELECT t.station, t.minute, s.offset_min, s.second, "
                                  "t.date_text, t.time_text FROM sample_texts t JOIN samples s "
                                  "ON s.station = t.station AND s.minute = t.minute")))
        return fail(rows.lastError().text());
    // The minutes it gives back, all in one statement rather than two for each.
    QString matching;
    matching.reserve(1 << 16);
    matching += u'[';
    while (rows.next()) {
        const qint64 minute = rows.value(1).toLongLong();
        if (!maker.reproduces(minute, rows.value(2).toInt(), rows.value(3).toInt(),
                              rows.value(4).toString(), rows.value(5).toString()))
            continue;
        // A comma is added only once something follows the opening bracket.
        if (matching.size() > 1)
            matching += u',';
        matching +=
            u'[' + QString::number(rows.value(0).toInt()) + u',' + QString::number(minute) + u']';
    }
    matching += u']';
    rows.finish();
    const QString made = QStringLiteral(
        "(SELECT json_extract(value, '$[0]') AS station, json_extract(value, '$[1]') AS minute "
        "FROM json_each(?))");
    QSqlQuery set(db);
    QSqlQuery drop(db);
    set.prepare(QStringLiteral("UPDATE samples SET text_format = ? WHERE (station, minute) IN %1")
                    .arg(made));
    set.addBindValue(*id);
    set.addBindValue(matching);
    drop.prepare(
        QStringLiteral("DELETE FROM sample_texts WHERE (station, minute) IN %1").arg(made));
    drop.addBindValue(matching);
    if (!set.exec())
        return fail(set.lastError().text());
    if (!drop.exec())
        return fail(drop.lastError().text());
    return true;
}

StoredLog LogStore::read(int station)
{
    if (station >= 1 && station <= 2) {
        // Each read-ahead log is handed out once and then reset, so later reads go to the
        // database.
        if (auto &ahead = m_readAhead[size_t(station - 1)]) {
            StoredLog stored = std::move(*ahead);
            ahead.reset();
            return stored;
        }
    }
    return readStation(QSqlDatabase::database(m_connection, false), station);
}

std::optional<LogTable> LogStore::takeBaseTable(int station, const FileRef &base)
{
    if (station < 1 || station > 2)
        return std::nullopt;
    // The table is taken whatever follows, so a second call for the same station returns nothing.
    std::optional<LogTable> table = std::move(m_readAheadBases[size_t(station - 1)]);
    m_readAheadBases[size_t(station - 1)].reset();
    // Read moments ago from this very file; a file changed since then is read again.
    const FileRef now = FileRef::of(base.path);
    // Compared with the size and time recorded in the store; the file is not hashed again.
    if (!table || now.size != base.size || now.modifiedMs != base.modifiedMs)
        return std::nullopt;
    return table;
}

// Runs a kept statement and resets it at once, so it holds no lock between two minutes.
bool LogStore::execute(QSqlQuery &q)
{
    const bool ok = q.exec();
    // The count is read before the statement is reset; callers check m_affected right after.
    const int affected = q.numRowsAffected();
    q.finish();
    m_affected = affected;
    return ok;
}

QSqlQuery &LogStore::statement(const QString &sql)
{
    // Cached per SQL text and prepared only once. disconnect() and the destructor clear the cache
    // along with the connection.
    std::unique_ptr<QSqlQuery> &q = m_statements[sql];
    if (!q) {
        q = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_connection, false));
        q->prepare(sql);
    }
    return *q;
}

bool LogStore::updateState(const StationLog &log, const FileRef *base, bool keepBase)
{
    // With keepBase, the size, cursor, widths, file and unsaved count are updated and the base
    // columns are left alone. Otherwise the whole row is replaced, base included. The station is
    // marker 6 in both statements.
    QSqlQuery &q = statement(
        keepBase ? QStringLiteral("UPDATE log_state SET columns = ?, rows = ?, cursor = ?, "
                                  "widths = ?, file_name = COALESCE(?, ''), unsaved = ? "
                                  "WHERE station = ?")
                 : QStringLiteral("INSERT OR REPLACE INTO log_state(columns, rows, cursor, widths, "
                                  "file_name, unsaved, station, base_path, base_size, "
                                  "base_modified, base_sha1) "
                                  "VALUES(?, ?, ?, ?, COALESCE(?, ''), ?, ?, ?, ?, ?, ?)"));
    const LogTable &table = log.table();
    q.bindValue(0, table.columnCount());
    q.bindValue(1, table.rowCount());
    q.bindValue(2, log.cursor());
    q.bindValue(3, widthsText(table));
    q.bindValue(4, log.fileName());
    q.bindValue(5, log.unsavedMinutes());
    q.bindValue(6, log.station());
    if (!keepBase) {
        const bool has = base && !base->isNull();
        // Without a base, the four base columns are written as typed NULLs.
        q.bindValue(7, has ? QVariant(base->path) : QVariant(QMetaType(QMetaType::QString)));
        q.bindValue(8, has ? QVariant(base->size) : QVariant(QMetaType(QMetaType::LongLong)));
        q.bindValue(9, has ? QVariant(base->modifiedMs) : QVariant(QMetaType(QMetaType::LongLong)));
        q.bindValue(10, has && !base->sha1.isEmpty() ? QVariant(base->sha1)
                                                     : QVariant(QMetaType(QMetaType::QByteArray)));
    }
    if (!execute(q))
        return fail(q.lastError().text());
    // An update that touched no row means no state row exists, and that is reported as an error
    // rather than taken as success.
    if (keepBase && m_affected != 1)
        return fail(QStringLiteral("the station's log is not in the store"));
    return true;
}

bool LogStore::insertSample(int station, const LogSample &sample)
{
    // A sample 42300 ms past the start of its minute gives second 42. The clock's offset goes from
    // seconds to minutes.
    const qint64 ms = sample.instant.toMSecsSinceEpoch();
    const qint64 minute = minuteOf(ms);
    const int second = int((ms - minute * 60000) / 1000);
    const int offset = sample.instant.offsetFromUtc() / 60;
    const int t10 = tenthsOf(sample.temperature);
    // The texts as the current format makes them again, else as they are; none, none kept.
    QVariant format(QMetaType(QMetaType::LongLong));
    bool verbatim = false;
    if (!sample.dateText.isEmpty() || !sample.timeText.isEmpty()) {
        const TextFormat now = TextFormat::current();
        // The format and its id are cached in m_format, and looked up again only when the current
        // format differs.
        if (!m_format || m_format->maker.format() != now) {
            m_format.reset();
            const std::optional<qint64> id = textFormatId(now);
            if (!id)
                return false;
            m_format = CurrentFormat{TextMaker(now), *id};
        }
        verbatim =
            !m_format->maker.reproduces(minute, offset, second, sample.dateText, sample.timeText);
        format = verbatim ? qint64(0) : m_format->id;
    }
    QSqlQuery &insert = statement(QStringLiteral(
        "INSERT INTO samples(station, minute, offset_min, t10, humidity, second, text_format) "
        "VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(station, minute) DO NOTHING"));
    insert.bindValue(0, station);
    insert.bindValue(1, minute);
    insert.bindValue(2, offset);
    insert.bindValue(3, t10);
    insert.bindValue(4, sample.humidity);
    insert.bindValue(5, second);
    insert.bindValue(6, format);
    if (!execute(insert))
        return fail(insert.lastError().text());
    const auto keepTexts = [&] {
        QSqlQuery &q = statement(
            verbatim ? QStringLiteral("INSERT OR REPLACE INTO sample_texts(station, minute, "
                                      "date_text, time_text) VALUES(?, ?, ?, ?)")
                     : QStringLiteral("DELETE FROM sample_texts WHERE station = ? AND minute = ?"));
        q.bindValue(0, station);
        q.bindValue(1, minute);
        if (verbatim) {
            q.bindValue(2, sample.dateText);
            q.bindValue(3, sample.timeText);
        }
        return execute(q) || fail(q.lastError().text());
    };
    // A new minute adds its values to its hour's summary through a one-row select.
    if (m_affected == 1) {
        if (verbatim && !keepTexts())
            return false;
        QSqlQuery &hour = statement(addToHours(
            QStringLiteral("v"), QStringLiteral("FROM (SELECT ? AS station, ? AS minute, "
                                                "? AS t10, ? AS humidity) v WHERE true")));
        hour.bindValue(0, station);
        hour.bindValue(1, minute);
        hour.bindValue(2, t10);
        hour.bindValue(3, sample.humidity);
        return execute(hour) || fail(hour.lastError().text());
    }
    // A minute written again (the clock set back) replaces it and its hour is summed again;
    // the same values change nothing.
    QSqlQuery &texts = statement(
        QStringLiteral("UPDATE samples SET second = ?, text_format = ? WHERE station = ? AND "
                       "minute = ? AND (second IS NOT ? OR text_format IS NOT ?)"));
    const QVariantList textValues{second, format, station, minute, second, format};
    for (int i = 0; i < textValues.size(); ++i)
        texts.bindValue(i, textValues.at(i));
    if (!execute(texts))
        return fail(texts.lastError().text());
    // The texts row is replaced for verbatim texts and deleted otherwise, so a minute keeps no
    // stale texts.
    if (!keepTexts())
        return false;
    QSqlQuery &update =
        statement(QStringLiteral("UPDATE samples SET offset_min = ?, t10 = ?, humidity = ? WHERE "
                                 "station = ? AND minute = ? AND (offset_min <> ? OR t10 <> ? OR "
                                 "humidity <> ?)"));
    const QVariantList values{offset, t10, sample.humidity, station, minute,
                              offset, t10, sample.humidity};
    for (int i = 0; i < values.size(); ++i)
        update.bindValue(i, values.at(i));
    if (!execute(update))
        return fail(update.lastError().text());
    // With the same values, the hour's summary already holds them.
    if (m_affected == 0)
        return true;
    QSqlQuery &drop =
        statement(QStringLiteral("DELETE FROM sample_hours WHERE station = ? AND hour = ?"));
    drop.bindValue(0, station);
    // The hour is deleted and summed again from its samples. Minute 1234567 is hour 20576, which
    // covers minutes 1234560 to 1234619.
    drop.bindValue(1, minute / 60);
    QSqlQuery &recount = statement(addToHours(
        QStringLiteral("s"),
        QStringLiteral("FROM samples s WHERE s.station = ? AND s.minute >= ? AND s.minute < ?")));
    recount.bindValue(0, station);
    recount.bindValue(1, minute / 60 * 60);
    recount.bindValue(2, minute / 60 * 60 + 60);
    return (execute(drop) || fail(drop.lastError().text())) &&
           (execute(recount) || fail(recount.lastError().text()));
}

bool LogStore::writeSample(const StationLog &log, const LogSample &sample, int row)
{
    if (!m_open)
        return fail(m_error.isEmpty() ? QStringLiteral("the store is not open") : m_error);
    // Waits at most for one short transaction of a trim on a worker.
    const WriteTurn::Scoped turn;
    // The WriteTurn is held until return, past the commit or rollback in finish().
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return fail(db.lastError().text());
    // Qt's SQLite driver binds positional markers only, one value each.
    QSqlQuery &cells =
        statement(QStringLiteral("INSERT OR REPLACE INTO log_cells(station, row, col, text) "
                                 "VALUES(?, ?, 0, COALESCE(?, '')), (?, ?, 1, COALESCE(?, '')), "
                                 "(?, ?, 2, COALESCE(?, '')), (?, ?, 3, COALESCE(?, ''))"));
    const LogTable &table = log.table();
    for (int c = 0; c < LogTable::DefaultColumns; ++c) {
        cells.bindValue(3 * c, log.station());
        cells.bindValue(3 * c + 1, row);
        cells.bindValue(3 * c + 2, table.cell(c, row));
    }
    // Cells, state and sample commit together. updateState() fails when the station's state row is
    // missing, and finish() then rolls everything back.
    return finish(db, (execute(cells) || fail(cells.lastError().text())) &&
                          updateState(log, nullptr, true) && insertSample(log.station(), sample));
}

bool LogStore::writeSnapshot(const StationLog &log, const FileRef &base, int overlayFrom,
                             const QList<LogSample> &samples)
{
    if (!m_open)
        return fail(m_error.isEmpty() ? QStringLiteral("the store is not open") : m_error);
    const WriteTurn::Scoped turn;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return fail(db.lastError().text());
    bool ok = true;
    {
        // Every cell of the station goes first, so rows no longer in the table leave the store.
        QSqlQuery drop(db);
        drop.prepare(QStringLiteral("DELETE FROM log_cells WHERE station = ?"));
        drop.addBindValue(log.station());
        ok = drop.exec() || fail(drop.lastError().text());
    }
    const LogTable &table = log.table();
    // Without a base, all rows from 0, header included, are stored; with a base, only the rows
    // from overlayFrom on.
    const int from = base.isNull() ? 0 : overlayFrom;
    if (ok) {
        QSqlQuery cell(db);
        cell.prepare(
            QStringLiteral("INSERT INTO log_cells(station, row, col, text) VALUES(?, ?, ?, ?)"));
        for (int r = from; ok && r < table.rowCount(); ++r)
            for (int c = 0; ok && c < table.columnCount(); ++c) {
                const QString text = table.cell(c, r);
                if (text.isEmpty())
                    continue;
                cell.bindValue(0, log.station());
                cell.bindValue(1, r);
                cell.bindValue(2, c);
                cell.bindValue(3, text);
                ok = cell.exec() || fail(cell.lastError().text());
            }
    }
    ok = ok && updateState(log, &base, false);
    // Samples whose earlier write failed are inserted in the same transaction.
    for (qsizetype i = 0; ok && i < samples.size(); ++i)
        ok = insertSample(log.station(), samples.at(i));
    if (!finish(db, ok))
        return false;
    // A base recorded without a hash is hashed later on the syncer's thread, which stores the hash
    // only if the base row is unchanged.
    if (StoreSyncer *s = syncer(); s && !base.isNull() && base.sha1.isEmpty())
        QMetaObject::invokeMethod(
            s, [s, station = log.station(), base] { s->hash(station, base); },
            Qt::QueuedConnection);
    return true;
}

bool LogStore::writeSaved(const StationLog &log, const FileRef *rebase, int overlayFrom)
{
    // A rebase rewrites the cells as a snapshot with no pending samples.
    if (rebase)
        return writeSnapshot(log, *rebase, overlayFrom);
    if (!m_open)
        return fail(m_error.isEmpty() ? QStringLiteral("the store is not open") : m_error);
    bool ok = false;
    {
        const WriteTurn::Scoped turn;
        // Without a rebase only the state row changes, in SQLite's single-statement transaction,
        // so finish() is not used and the sync is requested here.
        ok = updateState(log, nullptr, true);
    }
    if (ok)
        requestSync();
    return ok;
}

bool LogStore::finish(QSqlDatabase &db, bool ok)
{
    if (!ok || !db.commit()) {
        // A format added in the transaction went with it.
        m_format.reset();
        // A failed statement has already set m_error, so only a failed commit is reported here
        // before the rollback.
        if (ok)
            fail(db.lastError().text());
        db.rollback();
        return false;
    }
    requestSync();
    return true;
}

StoreSyncer *LogStore::syncer()
{
    // Started with the first change: a start that writes nothing needs no thread.
    if (!m_syncer && m_open) {
        // Created only for an open store; its thread runs until the destructor stops it.
        m_syncer = new StoreSyncer(m_path);
        m_syncer->moveToThread(&m_thread);
        m_thread.start(QThread::LowPriority);
    }
    return m_syncer;
}

void LogStore::requestSync()
{
    // Queued, so the caller does not wait for the checkpoint.
    if (StoreSyncer *s = syncer())
        QMetaObject::invokeMethod(
            s, [s] { s->sync(); }, Qt::QueuedConnection);
}

void LogStore::waitForSync()
{
    // Blocks until a checkpoint has run on the syncer's thread, so every commit so far has been
    // checkpointed.
    if (StoreSyncer *s = syncer())
        QMetaObject::invokeMethod(
            s, [s] { s->sync(); }, Qt::BlockingQueuedConnection);
}

} // namespace talvent
