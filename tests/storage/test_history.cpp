// The transfer history: one whole JSON line per entry, whoever appends at the
// same time, and a folder that cannot be written is an error the caller tells.

#include <thread>
#include <vector>

#include <QFile>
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

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestHistory)
#include "test_history.moc"
