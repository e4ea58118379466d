#pragma once

#include "measurements/stationlog.h"
#include "store/sampletexts.h"

#include <QByteArray>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QThread>
#include <array>
#include <map>
#include <memory>
#include <optional>

namespace talvent
{

// A log file as it was when a station's table was read from or written to it: the table is
// restored from the file only while it is still the same.
struct FileRef {
    QString path;
    qint64 size = -1;
    qint64 modifiedMs = 0;
    QByteArray sha1; // filled in off the GUI thread; empty until then
    bool isNull() const { return path.isEmpty(); }
    static FileRef of(const QString &path);
    // Same size and time, and the same content where its hash is known.
    bool matchesFile() const;
};

// A minute sample's UTC minute since the epoch, and its temperature in tenths of a degree: the
// clock sends tenths, finer texts are rounded to the nearest (half away from zero).
inline qint64 minuteOf(qint64 utcMs)
{
    return utcMs >= 0 ? utcMs / 60000 : -((-utcMs + 59999) / 60000);
}
inline int tenthsOf(double temperature)
{
    return qRound(temperature * 10);
}

// What the store holds of one station.
struct StoredLog {
    // Anything at all of the station, and whether its size, cursor and file came with it.
    bool present = false;
    bool stateKept = false;
    int columns = LogTable::DefaultColumns;
    int rows = 2;
    int cursor = 1;
    QList<int> widths;
    QString fileName;
    int unsaved = 0;
    FileRef base;
    // Cells written on top of the base file (all of them when there is none): column, row, text.
    struct Cell {
        int column;
        int row;
        QString text;
    };
    QList<Cell> cells;
};

class StoreSyncer;

// The program's SQLite database (WAL): each station's live table and every minute sample, with
// hourly summaries of the samples for the history (HistoryQuery reads them).
//
// Writes run on the GUI thread as one transaction each, without waiting for the disk: once the
// call returns the change is in the operating system's hands and survives any end of the
// program. A thread of its own then checkpoints the WAL with full syncs, so the change is on
// the disk a few milliseconds later, and whatever the power does after that it stays.
class LogStore : public QObject
{
    Q_OBJECT
public:
    // $XDG_DATA_HOME/Talvent/talvent.db, %LOCALAPPDATA%\Talvent\talvent.db on Windows.
    static QString defaultPath();

    explicit LogStore(const QString &path, QObject *parent = nullptr);
    ~LogStore() override;

    QString path() const { return m_path; }

    struct Opened {
        bool ok = false;
        // Why it cannot be written, when not ok.
        QString error;
        // Where a damaged database was set aside, and what could be read of it.
        QString setAsideAs;
        QString damage;
        std::array<StoredLog, 2> salvaged;
    };
    // Opens or creates the database. A file that is not a sound database is read as far as it
    // can be, set aside under a new name and replaced by a new one.
    Opened open();
    // Reads the store at path ahead on a worker thread, so the program's start-up builds its
    // window meanwhile: the database driver loaded, the live tables checked, both stations' logs
    // read and the log files they rest on parsed. open() waits for it and, for a sound store at
    // the same path, takes what it read instead of reading again.
    static void prepare(const QString &path);
    // Blocks until the read-ahead has ended (tests).
    static void waitForReadAhead();
    bool isOpen() const { return m_open; }
    QString lastError() const { return m_error; }

    StoredLog read(int station);
    // The station's base file as read ahead by prepare(), once, while the file is unchanged.
    std::optional<LogTable> takeBaseTable(int station, const FileRef &base);

    // Each is one transaction; false with lastError() when it did not reach the store.
    bool writeSample(const StationLog &log, const LogSample &sample, int row);
    // The station's whole state: with a base file only the cells from overlayFrom on. Minute
    // samples that could not be written when they were taken go in the same transaction.
    bool writeSnapshot(const StationLog &log, const FileRef &base, int overlayFrom,
                       const QList<LogSample> &samples = {});
    // Saved to the file; with a base the file becomes the new base and only the cells from
    // overlayFrom on are kept (rows logged while the file was written).
    bool writeSaved(const StationLog &log, const FileRef *rebase, int overlayFrom = 0);

    // Blocks until every change so far is synced to the disk (tests and benchmarks).
    void waitForSync();

Q_SIGNALS:
    void syncRequested();
    void hashRequested(int station, const talvent::FileRef &file);

private:
    bool fail(const QString &what);
    bool execAll(const QStringList &statements);
    bool insertSample(int station, const LogSample &sample);
    // Moves an older store's samples to the current layout, all or nothing.
    bool upgrade();
    // Version 1's texts that the current format gives back, kept as that format.
    bool compactTexts();
    // The format's row in text_formats, added where it is not yet.
    std::optional<qint64> textFormatId(const TextFormat &format);
    bool updateState(const StationLog &log, const FileRef *base, bool keepBase);
    // Commits a transaction whose steps all went well, else rolls it back.
    bool finish(QSqlDatabase &db, bool ok);
    // A statement prepared once and kept: a minute's write then costs no parsing.
    QSqlQuery &statement(const QString &sql);
    bool execute(QSqlQuery &q);
    void requestSync();
    // The syncer on its thread, started on first use once the store is open; null before.
    StoreSyncer *syncer();

    QString m_path;
    QString m_connection;
    bool m_open = false;
    QString m_error;
    QThread m_thread;
    StoreSyncer *m_syncer = nullptr;
    std::map<QString, std::unique_ptr<QSqlQuery>> m_statements;
    std::array<std::optional<StoredLog>, 2> m_readAhead;
    std::array<std::optional<LogTable>, 2> m_readAheadBases;
    // The format the last minute was logged in and its row, so a minute's write looks it up
    // only when the regional format changed.
    struct CurrentFormat {
        TextMaker maker;
        qint64 id = 0;
    };
    std::optional<CurrentFormat> m_format;
    // Rows the last kept statement changed.
    int m_affected = 0;
};

} // namespace talvent
