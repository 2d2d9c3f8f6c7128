// The transfer history: one whole JSON line per entry, whoever appends at the
// same time and whatever the last line was; a folder that cannot be written or
// a file that would block is an error the caller tells.

#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "storage/history.h"

using namespace keyloom;

class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        qputenv("KEYLOOM_HISTORY", m_dir.filePath(QStringLiteral("sub/history.jsonl")).toUtf8());
    }
    void cleanup() { QFile::remove(History::path()); }

    void anEntryReadsBackWithItsNulls() {
        HistoryEntry entry;
        entry.time = QDateTime(QDate(2026, 12, 12), QTime(8, 15, 0, 250), Qt::UTC);
        entry.program = QStringLiteral("keyloom-cli");
        entry.operation = QStringLiteral("write");
        entry.port = QStringLiteral("COM7");
        entry.device = QStringLiteral("/dev/ttyUSB2");
        entry.fingerprint = QStringLiteral("b2aa7578");
        entry.result = QStringLiteral("not-verified");
        entry.seconds = 16.43;
        QVERIFY(History::append(entry).ok());

        const QByteArray line = History::toJsonLine(entry);
        QVERIFY(line.endsWith('\n'));
        QCOMPARE(line.count('\n'), 1);
        QVERIFY(line.contains("\"adapter\":null"));
        QVERIFY(line.contains("\"file\":null"));
        QVERIFY(line.contains("\"time\":\"2026-12-12T08:15:00.250Z\""));

        QString error;
        const auto entries = History::read(&error);
        QVERIFY(entries);
        QCOMPARE(entries->size(), 1);
        const HistoryEntry& back = entries->front();
        QCOMPARE(back.time, entry.time);
        QCOMPARE(back.port, entry.port);
        QCOMPARE(back.result, entry.result);
        QCOMPARE(back.seconds, 16.4);
        QVERIFY(back.file.isEmpty());
    }

    // Four ports finishing at once, many times over: no line is torn or mixed.
    void appendsFromManyThreadsStayWhole() {
        constexpr int kThreads = 4;
        constexpr int kEach = 200;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kEach; ++i) {
                    HistoryEntry entry;
                    entry.time = QDateTime::currentDateTimeUtc();
                    entry.program = QStringLiteral("keyloom-cli");
                    entry.operation = QStringLiteral("read");
                    entry.port = QStringLiteral("COM%1").arg(5 + t);
                    entry.device = QString(300, QLatin1Char('d')); // long lines tear first
                    entry.result = QStringLiteral("ok");
                    (void)History::append(entry);
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        QFile file(History::path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        int lines = 0;
        while (!file.atEnd()) {
            QVERIFY(History::fromJsonLine(file.readLine()).has_value());
            ++lines;
        }
        QCOMPARE(lines, kThreads * kEach);
    }

    // A history whose folder cannot be made (a file stands where the folder
    // should be; this binds root too) fails with a reason and makes nothing.
    void aFolderThatCannotBeMadeIsAnError() {
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("KEYLOOM_HISTORY",
                m_dir.filePath(QStringLiteral("blocker/history.jsonl")).toUtf8());
        HistoryEntry entry;
        entry.time = QDateTime::currentDateTimeUtc();
        const Status appended = History::append(entry);
        QVERIFY(!appended.ok());
        QVERIFY(!appended.error().message.empty());
        QString error;
        QVERIFY(History::read(&error).has_value()); // nothing there is an empty history
    }

    // A last line torn off (a full disk) or a file without its last newline:
    // the next entry still stands on a line of its own and reads back.
    void anAppendStartsOnANewLine_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("entries");
        QTest::newRow("torn last line") << QByteArray("{\"time\":\"2026-12-12T08:15:00.000Z\",\"op") << 1;
        QTest::newRow("whole entry, no newline")
            << History::toJsonLine(Entry()).chopped(1) << 2;
        QTest::newRow("empty file") << QByteArray() << 1;
    }
    void anAppendStartsOnANewLine() {
        QFETCH(QByteArray, before);
        QFETCH(int, entries);
        QVERIFY(QDir().mkpath(QFileInfo(History::path()).absolutePath()));
        QFile file(History::path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();
        QVERIFY(History::append(Entry()).ok());
        QString error;
        const auto read = History::read(&error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->size(), entries);
    }

#ifndef _WIN32
    // A FIFO nobody reads would hold an append (and a transfer's port) for good,
    // and a read of the history too: both are refused at once.
    void aFifoIsRefusedWithoutWaiting() {
        const QByteArray fifo = QFile::encodeName(m_dir.filePath(QStringLiteral("fifo")));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        qputenv("KEYLOOM_HISTORY", fifo);
        QElapsedTimer timer;
        timer.start();
        const Status appended = History::append(Entry(), 60'000);
        QVERIFY(!appended.ok());
        QVERIFY2(QString::fromStdString(appended.error().message).contains(QStringLiteral("FIFO")),
                 appended.error().message.c_str());
        QString error;
        QVERIFY(!History::read(&error));
        QVERIFY2(error.contains(QStringLiteral("FIFO")), qPrintable(error));
        QVERIFY2(timer.elapsed() < 30'000, "refused, not timed out");
        QVERIFY(QFileInfo(QString::fromLocal8Bit(fifo)).exists());
    }
#endif

private:
    static HistoryEntry Entry() {
        HistoryEntry entry;
        entry.time = QDateTime(QDate(2026, 12, 13), QTime(9, 0), Qt::UTC);
        entry.program = QStringLiteral("keyloom-cli");
        entry.operation = QStringLiteral("read");
        entry.result = QStringLiteral("ok");
        return entry;
    }

    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestHistory)
#include "test_history.moc"
