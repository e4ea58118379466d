#include "measurements/stationlog.h"
#include "store/logstore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <functional>
#include <memory>

using namespace talvent;

namespace
{

// A minute as the samples table keeps it.
struct Row {
    int station;
    qint64 minute;
    int offsetMin;
    int t10;
    int humidity;
    bool operator==(const Row &) const = default;
};

LogSample sampleOf(const QDateTime &instant, const QString &temperatureText, int humidity)
{
    LogSample s;
    s.instant = instant;
    s.dateText = instant.toString(QStringLiteral("dd.MM.yyyy"));
    s.timeText = instant.toString(QStringLiteral("HH:mm:ss"));
    s.temperatureText = temperatureText;
    s.temperature = QString(temperatureText).replace(u',', u'.').toDouble();
    s.humidity = humidity;
    return s;
}

// Runs body on a connection of its own to the file at path.
void withDatabase(const QString &path, const std::function<void(QSqlDatabase &)> &body)
{
    const QString name = QStringLiteral("tst_history-direct");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    QVERIFY2(q.exec(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
}

QList<Row> storedRows(const QString &path)
{
    QList<Row> rows;
    withDatabase(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT station, minute, offset_min, t10, humidity "
                                      "FROM samples ORDER BY station, minute")));
        while (q.next())
            rows.append({q.value(0).toInt(), q.value(1).toLongLong(), q.value(2).toInt(),
                         q.value(3).toInt(), q.value(4).toInt()});
    });
    return rows;
}

int userVersion(const QString &path)
{
    int version = -1;
    withDatabase(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
            version = q.value(0).toInt();
    });
    return version;
}

// A store as version 1 of the program left it: the samples with their texts, two stations,
// the autumn's repeated hour, a frost, and two samples that fell in one minute.
QList<Row> writeVersion1(const QString &path)
{
    const QTimeZone berlin("Europe/Berlin");
    struct V1 {
        int station;
        QDateTime at;
        QString text;
        int humidity;
    };
    const QDateTime autumn = QDateTime(QDate(2021, 10, 31), QTime(0, 30), Qt::UTC);
    const QDateTime frost = QDateTime(QDate(2021, 1, 9), QTime(6, 0), Qt::UTC);
    const QList<V1> v1{
        {1, autumn.toTimeZone(berlin), QStringLiteral("21,5"), 40},
        {1, autumn.addSecs(3600).toTimeZone(berlin), QStringLiteral("20,9"), 41},
        {1, frost.toTimeZone(berlin), QStringLiteral("-3,5"), 80},
        {1, frost.addSecs(60).toTimeZone(berlin), QStringLiteral("-0,1"), 81},
        {2, frost.addSecs(5).toTimeZone(berlin), QStringLiteral(" 4,0"), 60},
        {2, frost.addSecs(35).toTimeZone(berlin), QStringLiteral(" 4,2"), 61},
    };
    withDatabase(path, [&](QSqlDatabase &db) {
        exec(db, QStringLiteral("CREATE TABLE log_state(station INTEGER PRIMARY KEY, "
                                "columns INTEGER NOT NULL, rows INTEGER NOT NULL, "
                                "cursor INTEGER NOT NULL, widths TEXT NOT NULL, "
                                "file_name TEXT NOT NULL, unsaved INTEGER NOT NULL, "
                                "base_path TEXT, base_size INTEGER, base_modified INTEGER, "
                                "base_sha1 BLOB)"));
        exec(db, QStringLiteral("CREATE TABLE log_cells(station INTEGER NOT NULL, "
                                "row INTEGER NOT NULL, col INTEGER NOT NULL, text TEXT NOT NULL, "
                                "PRIMARY KEY(station, row, col)) WITHOUT ROWID"));
        exec(db, QStringLiteral("CREATE TABLE samples(station INTEGER NOT NULL, "
                                "utc_ms INTEGER NOT NULL, utc_offset INTEGER NOT NULL, "
                                "date_text TEXT NOT NULL, time_text TEXT NOT NULL, "
                                "temperature_text TEXT NOT NULL, temperature REAL NOT NULL, "
                                "humidity INTEGER NOT NULL, PRIMARY KEY(station, utc_ms)) "
                                "WITHOUT ROWID"));
        exec(db, QStringLiteral("PRAGMA user_version=1"));
        QSqlQuery q(db);
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO samples VALUES(?, ?, ?, ?, ?, ?, ?, ?)")));
        for (const V1 &s : v1) {
            const LogSample sample = sampleOf(s.at, s.text, s.humidity);
            const QVariantList values{
                s.station,       s.at.toMSecsSinceEpoch(), s.at.offsetFromUtc(), sample.dateText,
                sample.timeText, sample.temperatureText,   sample.temperature,   sample.humidity};
            for (int i = 0; i < values.size(); ++i)
                q.bindValue(i, values.at(i));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
    });
    const qint64 a = autumn.toSecsSinceEpoch() / 60;
    const qint64 f = frost.toSecsSinceEpoch() / 60;
    // Station 2's two samples in one minute: the later stays.
    return {{1, f, 60, -35, 80},
            {1, f + 1, 60, -1, 81},
            {1, a, 120, 215, 40},
            {1, a + 60, 60, 209, 41},
            {2, f, 60, 42, 61}};
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path() const { return m_dir->filePath(QStringLiteral("talvent.db")); }

private Q_SLOTS:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // A version 1 store opens with every sample kept by its UTC minute, and its hours summed.
    void migrationKeepsEverySample()
    {
        const QList<Row> expected = writeVersion1(path());
        {
            LogStore store(path());
            const LogStore::Opened opened = store.open();
            QVERIFY2(opened.ok, qPrintable(opened.error));
            QVERIFY(opened.setAsideAs.isEmpty());
        }
        QCOMPARE(storedRows(path()), expected);
        QCOMPARE(userVersion(path()), 2);
        withDatabase(path(), [&](QSqlDatabase &db) {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT station, n, t_sum, t_min, t_min_at, t_max, "
                                          "h_sum FROM sample_hours ORDER BY station, hour")));
            const qint64 f = expected.at(0).minute;
            const QList<QVariantList> hours{{1, 2, -36, -35, f, -1, 161},
                                            {1, 1, 215, 215, expected.at(2).minute, 215, 40},
                                            {1, 1, 209, 209, expected.at(3).minute, 209, 41},
                                            {2, 1, 42, 42, f, 42, 61}};
            for (const QVariantList &hour : hours) {
                QVERIFY(q.next());
                for (int i = 0; i < hour.size(); ++i)
                    QCOMPARE(q.value(i).toLongLong(), hour.at(i).toLongLong());
            }
            QVERIFY(!q.next());
            QVERIFY(q.exec(QStringLiteral("SELECT name FROM sqlite_schema WHERE name = "
                                          "'samples_v1'")));
            QVERIFY(!q.next());
        });
        // A second start finds nothing left to move.
        LogStore again(path());
        QVERIFY(again.open().ok);
        QCOMPARE(storedRows(path()), expected);
    }

    // A move that fails midway leaves the version 1 store as it was, and says why.
    void failedMigrationLeavesVersion1()
    {
        writeVersion1(path());
        // Something already holds the new table's name.
        withDatabase(path(), [](QSqlDatabase &db) {
            exec(db, QStringLiteral("CREATE TABLE sample_hours(x)"));
        });
        {
            LogStore store(path());
            const LogStore::Opened opened = store.open();
            QVERIFY(!opened.ok);
            QVERIFY2(opened.error.contains(QStringLiteral("sample_hours")),
                     qPrintable(opened.error));
        }
        QCOMPARE(userVersion(path()), 1);
        withDatabase(path(), [](QSqlDatabase &db) {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT temperature_text) "
                                          "FROM samples")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 6);
            QCOMPARE(q.value(1).toInt(), 6);
            QVERIFY(q.exec(QStringLiteral("SELECT name FROM sqlite_schema WHERE name = "
                                          "'samples_v1'")));
            QVERIFY(!q.next());
        });
    }

    // The temperature is kept in tenths as the clock sends it; a finer text is rounded to the
    // nearest tenth, halves away from zero.
    void temperatureInTenths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tenths");
        QTest::newRow("warm") << "23,5" << 235;
        QTest::newRow("one digit") << " 4,0" << 40;
        QTest::newRow("just below zero") << "-0,1" << -1;
        QTest::newRow("frost") << "-12,7" << -127;
        QTest::newRow("no decimals") << "23" << 230;
        QTest::newRow("hundredths, up") << "23,46" << 235;
        QTest::newRow("hundredths, down") << "23,44" << 234;
        QTest::newRow("hundredths below zero") << "-3,06" << -31;
    }
    void temperatureInTenths()
    {
        QFETCH(QString, text);
        QFETCH(int, tenths);
        LogStore store(path());
        QVERIFY(store.open().ok);
        StationLog log(2);
        const QDateTime at(QDate(2022, 3, 1), QTime(9, 0), Qt::UTC);
        QVERIFY2(store.writeSnapshot(log, FileRef(), 0, {sampleOf(at, text, 50)}),
                 qPrintable(store.lastError()));
        const QList<Row> expected{{2, at.toSecsSinceEpoch() / 60, 0, tenths, 50}};
        QCOMPARE(storedRows(path()), expected);
    }

    // A minute written again with other values replaces it, and its hour is summed again; the
    // same values again change nothing.
    void minuteWrittenAgainReplacesIt()
    {
        LogStore store(path());
        QVERIFY(store.open().ok);
        StationLog log(1);
        const QDateTime at(QDate(2022, 3, 1), QTime(9, 10), Qt::UTC);
        const qint64 m = at.toSecsSinceEpoch() / 60;
        QVERIFY(store.writeSnapshot(log, FileRef(), 0,
                                    {sampleOf(at, QStringLiteral("30,0"), 50),
                                     sampleOf(at.addSecs(60), QStringLiteral("20,0"), 40)}));
        QVERIFY(store.writeSnapshot(log, FileRef(), 0, {sampleOf(at, QStringLiteral("10,0"), 45)}));
        QVERIFY(store.writeSnapshot(log, FileRef(), 0, {sampleOf(at, QStringLiteral("10,0"), 45)}));
        const QList<Row> expected{{1, m, 0, 100, 45}, {1, m + 1, 0, 200, 40}};
        QCOMPARE(storedRows(path()), expected);
        withDatabase(path(), [&](QSqlDatabase &db) {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT n, t_sum, t_min, t_min_at, t_max, t_max_at, "
                                          "h_sum, h_min, h_max FROM sample_hours")));
            QVERIFY(q.next());
            const QList<qint64> hour{2, 300, 100, m, 200, m + 1, 85, 40, 45};
            for (int i = 0; i < hour.size(); ++i)
                QCOMPARE(q.value(i).toLongLong(), hour.at(i));
            QVERIFY(!q.next());
        });
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
