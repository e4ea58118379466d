// The program killed at any moment loses nothing it has shown: every row the driver printed comes
// back from the store whole, once and in order, with at most the one row it was writing.

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// What the driver printed, complete lines only: a line cut by the kill was never shown.
struct Output {
    bool opened = false;
    QList<int> numbers;
    QList<QStringList> rows;
    QList<QStringList> samples;
    QStringList messages;
    int cursor = -1;
};

Output parse(const QByteArray &bytes)
{
    Output out;
    const QString text = QString::fromUtf8(bytes.left(bytes.lastIndexOf('\n') + 1));
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u' ');
        const QString &kind = fields.constFirst();
        if (kind == QLatin1String("row") && fields.size() == 6) {
            out.numbers << fields.at(1).toInt();
            out.rows << fields.mid(2);
        } else if (kind == QLatin1String("sample") && fields.size() == 5) {
            out.samples << fields.mid(1);
        } else if (kind == QLatin1String("cursor") && fields.size() == 2) {
            out.cursor = fields.at(1).toInt();
        } else if (line == QLatin1String("open ok")) {
            out.opened = true;
        } else if (kind == QLatin1String("message")) {
            out.messages << line.mid(8);
        } else {
            // Anything else is wrong, and shows in the failure as a message.
            out.messages << line;
        }
    }
    return out;
}

QString restoredMessage(qsizetype rows)
{
    return QStringLiteral("%1 logged minutes restored").arg(rows);
}

// Rows the driver must have shown before it is killed.
int atLeast(int rows)
{
    return rows < 0 ? 1 : rows;
}

QString describe(const QList<QStringList> &rows)
{
    QStringList lines;
    for (const QStringList &row : rows)
        lines << row.join(u' ');
    return lines.join(QStringLiteral(" | "));
}

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_db;

    static QString driver() { return QStringLiteral(LOGDRIVER_PATH); }

    // Everything the driver prints up to its kill; a driver that was not killed says so there.
    QByteArray runAndKill(int rows)
    {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(driver(), {m_db, QStringLiteral("run")});
        if (!run.waitForStarted(5000))
            return QByteArrayLiteral("the driver did not start\n");
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        // A negative count: once rows flow, kill as soon as the next chunk arrives, unread.
        while (parse(out).rows.size() < atLeast(rows) && waited.elapsed() < 10000 &&
               run.waitForReadyRead(1000))
            out += run.readAllStandardOutput();
        if (rows < 0)
            run.waitForReadyRead(5000);
        run.kill();
        run.waitForFinished(5000);
        out += run.readAllStandardOutput();
        if (run.exitStatus() != QProcess::CrashExit)
            out += QByteArrayLiteral("\nthe driver ended by itself\n");
        return out;
    }

    Output dump()
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(driver(), {m_db, QStringLiteral("dump")});
        if (!process.waitForFinished(15000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            Output failed;
            failed.messages << QStringLiteral("dump failed: %1").arg(process.errorString());
            return failed;
        }
        return parse(process.readAllStandardOutput());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = m_dir.filePath(QStringLiteral("talvent.db"));
        QVERIFY2(QFileInfo(driver()).isExecutable(), qPrintable(driver()));
    }

    // The runs share one store, in this order: each continues the log the last one left.
    void killedRunKeepsEveryShownRow_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("before any row") << 0;
        QTest::newRow("after one row") << 1;
        QTest::newRow("after tens of rows") << 40;
        QTest::newRow("mid-stream") << -1;
        QTest::newRow("before any row of a restored log") << 0;
        QTest::newRow("after hundreds of rows") << 400;
        QTest::newRow("mid-stream of a larger log") << -1;
        QTest::newRow("mid-stream again") << -1;
        QTest::newRow("after a thousand rows") << 1000;
        QTest::newRow("mid-stream of a long log") << -1;
    }
    void killedRunKeepsEveryShownRow()
    {
        QFETCH(int, rows);
        // The run continues the log the store holds now.
        const Output start = dump();
        QVERIFY(start.opened);
        const qsizetype before = start.rows.size();
        const Output shown = parse(runAndKill(rows));
        QVERIFY2(shown.rows.size() >= atLeast(rows),
                 qPrintable(QStringLiteral("the driver showed %1 rows").arg(shown.rows.size())));
        // The kill may come before the store is open or the restore has spoken.
        for (const QString &message : shown.messages)
            QCOMPARE(message, restoredMessage(before));
        for (qsizetype i = 0; i < shown.numbers.size(); ++i)
            QCOMPARE(shown.numbers.at(i), int(before + i + 1));

        const Output back = dump();
        QVERIFY(back.opened);
        QCOMPARE(back.messages, back.rows.isEmpty()
                                    ? QStringList()
                                    : QStringList{restoredMessage(back.rows.size())});
        for (qsizetype i = 0; i < back.rows.size(); ++i) {
            QCOMPARE(back.numbers.at(i), int(i + 1));
            QVERIFY2(
                !back.rows.at(i).contains(QString()),
                qPrintable(
                    QStringLiteral("torn row %1: %2").arg(i + 1).arg(back.rows.at(i).join(u' '))));
        }
        QCOMPARE(back.cursor, int(back.rows.size() + 1));

        const QList<QStringList> expected = start.rows + shown.rows;
        QVERIFY2(back.rows.size() == expected.size() || back.rows.size() == expected.size() + 1,
                 qPrintable(QStringLiteral("shown %1 rows, restored %2: %3")
                                .arg(expected.size())
                                .arg(back.rows.size())
                                .arg(describe(back.rows.mid(before)))));
        QCOMPARE(back.rows.mid(0, expected.size()), expected);
        // Each row's sample went in with its cells, in the same transaction.
        QCOMPARE(back.samples, back.rows);
    }
};

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"
