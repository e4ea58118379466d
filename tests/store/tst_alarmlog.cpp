// The alarm events beside the minutes in the store: kept in order, read by range and station,
// and a store that has them still opens as the same version for the log's own tables.

#include "store/alarmlog.h"
#include "store/logstore.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace talvent;

namespace
{

int userVersion(const QString &path)
{
    int version = -1;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("version"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
                version = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("version"));
    return version;
}

AlarmEvent alarmAt(int station, qint64 atMs, bool crossed, double value)
{
    return {station, atMs, AlarmQuantity::Temperature, AlarmKind::High, crossed, value, 30.0};
}

} // namespace

class TestAlarmLog : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void keptAndReadByRange()
    {
        const QString file = path("range.db");
        LogStore store(file);
        QVERIFY(store.open().ok);
        AlarmLog log(file);
        QVERIFY2(log.open(), qPrintable(log.lastError()));
        QVERIFY(log.record(alarmAt(1, 1000, true, 30.5)));
        QVERIFY(log.record(alarmAt(2, 1500, true, 40.0)));
        QVERIFY(log.record(alarmAt(1, 2000, false, 29.5)));
        QVERIFY(log.record(alarmAt(1, 3000, true, 31.0)));

        AlarmLog reader(file);
        auto all = reader.events(1, 0, 10000);
        QVERIFY(all);
        QCOMPARE(all->size(), 3);
        QCOMPARE(all->at(0).atMs, 1000);
        QVERIFY(all->at(0).crossed);
        QCOMPARE(all->at(0).value, 30.5);
        QCOMPARE(all->at(0).limit, 30.0);
        QCOMPARE(all->at(1).atMs, 2000);
        QVERIFY(!all->at(1).crossed);
        // From included, to not.
        auto part = reader.events(1, 2000, 3000);
        QVERIFY(part);
        QCOMPARE(part->size(), 1);
        QCOMPARE(part->at(0).atMs, 2000);
        auto other = reader.events(2, 0, 10000);
        QVERIFY(other);
        QCOMPARE(other->size(), 1);
        QCOMPARE(other->at(0).station, 2);
    }

    // The table comes without a new version: the store opens again as it was, events and all,
    // and a reader of a store without the table finds no events rather than an error.
    void storeKeepsItsVersion()
    {
        const QString file = path("version.db");
        {
            LogStore store(file);
            QVERIFY(store.open().ok);
        }
        AlarmLog early(file);
        auto none = early.events(1, 0, 10000);
        QVERIFY(none);
        QVERIFY(none->isEmpty());
        const int before = userVersion(file);
        {
            AlarmLog log(file);
            QVERIFY(log.open());
            QVERIFY(log.record(alarmAt(1, 1000, true, 33.0)));
        }
        QCOMPARE(userVersion(file), before);
        {
            LogStore again(file);
            const LogStore::Opened opened = again.open();
            QVERIFY2(opened.ok, qPrintable(opened.error));
            QVERIFY(opened.setAsideAs.isEmpty());
        }
        AlarmLog reader(file);
        auto kept = reader.events(1, 0, 10000);
        QVERIFY(kept);
        QCOMPARE(kept->size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAlarmLog)
#include "tst_alarmlog.moc"
