// keyloom-cli words every verdict of a write once, with its exit status: one
// port, several at once and --each all print these.
#include <cerrno>

#include <QSet>
#include <QtTest>

#include "cli/port_words.h"
#include "cli/write_words.h"

using namespace keyloom;
using namespace keyloom::cli;

// Registers the three enums with Qt's meta-type system, which QTest::addColumn and QFETCH need to
// carry them through the data table.
Q_DECLARE_METATYPE(keyloom::WriteVerdict)
Q_DECLARE_METATYPE(keyloom::WriteStep)
Q_DECLARE_METATYPE(keyloom::LineFailure)

class CliWordsTest : public QObject {
    Q_OBJECT
private slots:
    void everyVerdictIsWorded_data();
    void everyVerdictIsWorded();
    void verdictNamesAreDistinct();
    void everyOpenFailureHasAdvice();
};

// Builds one row per outcome the wording must cover. Every row shares the job set up in
// everyVerdictIsWorded, so only verdict, step and failure vary. The exit code, result text and a
// phrase expected in the details follow from those three.
void CliWordsTest::everyVerdictIsWorded_data() {
    using V = WriteVerdict;
    using S = WriteStep;
    using F = LineFailure;
    QTest::addColumn<WriteVerdict>("verdict");
    QTest::addColumn<WriteStep>("step");
    QTest::addColumn<LineFailure>("failure");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("told"); // a part of what the details say; "" for a success
    const struct {
        const char* name;
        V verdict;
        S step;
        F failure;
        int code;
        const char* result;
        const char* told;
    } rows[] = {
        {"verified", V::Verified, S::Verify, F::None, kExitOk, "write complete", ""},
        {"written, no read-back", V::Written, S::Write, F::None, kExitOk, "written, not verified",
         ""},
        {"already held", V::AlreadyHeld, S::ReadBefore, F::None, kExitOk,
         "already held, not written", ""},
        // A read-back asked for and not made is no success.
        {"read-back unanswered", V::NotVerified, S::Verify, F::NoAnswer, kExitDevice,
         "written, not verified", "No answer from the panel"},
        {"read-back cut short", V::NotVerified, S::Verify, F::ShortAnswer, kExitDevice,
         "written, not verified", "broke off after 300 of 512"},
        {"read-back on a lost device", V::NotVerified, S::Verify, F::DeviceLost, kExitDevice,
         "written, not verified", "went away"},
        {"read-back stopped", V::NotVerified, S::Verify, F::Stopped, kExitDevice,
         "written, not verified", "was stopped"},
        {"mismatch", V::Mismatch, S::Verify, F::None, kExitDifferent, "verify failed",
         "does not hold what was written"},
        {"stopped before data", V::Stopped, S::Write, F::Stopped, kExitDevice,
         "stopped, not written", "not changed"},
        {"stopped in the backup read", V::Stopped, S::ReadBefore, F::Stopped, kExitDevice,
         "stopped, not written", "backup read"},
        {"stopped in the data", V::PartlyWritten, S::Write, F::Stopped, kExitDevice,
         "write failed, partly written", "write it again"},
        {"unplugged in the data", V::PartlyWritten, S::Write, F::DeviceLost, kExitDevice,
         "write failed, partly written", "partly new"},
        {"no handshake", V::NoAnswer, S::Write, F::NoAnswer, kExitDevice, "write failed, no answer",
         "Nothing was written"},
        // What came is named, with the count of that read (not the read-back's).
        {"backup read cut short", V::NoAnswer, S::ReadBefore, F::ShortAnswer, kExitDevice,
         "write failed, answer cut short", "broke off after 120 of 512"},
        {"backup read too long", V::NoAnswer, S::ReadBefore, F::LongAnswer, kExitDevice,
         "write failed, answer too long", "no other device answers"},
        {"line busy", V::LineBusy, S::Write, F::LineBusy, kExitDevice, "write failed, line busy",
         "kept sending"},
        {"device lost before data", V::DeviceLost, S::Write, F::DeviceLost, kExitDevice,
         "write failed, device lost", "went away"},
        {"port not open", V::LineError, S::Write, F::NotOpen, kExitDevice, "write failed",
         "not open"},
        {"byte not taken", V::LineError, S::Write, F::ByteNotTaken, kExitDevice, "write failed",
         "half a second"},
        {"backup not saved", V::BackupNotKept, S::ReadBefore, F::None, kExitFile,
         "backup not saved, not written", "Without a backup nothing was written"},
    };
    // Each row's name becomes the QTest tag that a failing row is reported under.
    for (const auto& row : rows)
        QTest::newRow(row.name) << row.verdict << row.step << row.failure << row.code
                                << QString::fromUtf8(row.result) << QString::fromUtf8(row.told);
}

void CliWordsTest::everyVerdictIsWorded() {
    QFETCH(WriteVerdict, verdict);
    QFETCH(WriteStep, step);
    QFETCH(LineFailure, failure);
    QFETCH(int, code);
    QFETCH(QString, result);
    QFETCH(QString, told);
    // One fixed job feeds every row, and its counts are what the expected phrases quote. For
    // example, check.count 300 gives "broke off after 300 of 512" for a cut-short read-back, and
    // beforeCount 120 gives "after 120 of 512" when the backup read is cut short.
    WriteJobResult job;
    job.verdict = verdict;
    job.step = step;
    job.failure = failure;
    job.error = Error{EIO, "the reason"};
    job.write.framesSent = 4;
    job.write.dataBytesSent = 4 * 17 + 3;
    ReadOutcome check;
    check.count = 300;
    job.check = check;
    job.beforeCount = 120;
    // Offset 40 lies in the third 16-byte key record (32 to 47), so the mismatch row expects its
    // difference line to end in "K3 record".
    job.differences = {ByteDifference{40, 0x01, 0xFE}};
    const PortChoice port{QStringLiteral("COM8"), QStringLiteral("/dev/ttyUSB3"), 8};

    const WriteWords words = WordWrite(job, port, QStringLiteral("room.SPD"), true);

    QCOMPARE(words.code, code);
    QCOMPARE(words.result, result);
    // The stopped flag follows the failure alone: the "read-back stopped" row has verdict
    // NotVerified and must still report stopped. partlyWritten follows only the verdict, so
    // "unplugged in the data" counts as partly written although its failure is DeviceLost.
    QCOMPARE(words.stopped, failure == LineFailure::Stopped);
    QCOMPARE(words.partlyWritten, verdict == WriteVerdict::PartlyWritten);
    // Only the three kExitOk rows take this branch: verified, written without read-back, and
    // already held. Every other row must leave done empty and fill note and details.
    if (code == kExitOk) {
        // A success says what happened on standard output, and nothing more.
        QVERIFY(!words.done.isEmpty());
        QVERIFY(words.account().isEmpty());
        return;
    }
    QVERIFY(words.done.isEmpty());
    QVERIFY(!words.note.isEmpty());
    QVERIFY(!words.details.isEmpty());
    // The account begins with the verdict's words, then says why.
    const QStringList account = words.account();
    QCOMPARE(account.front(), result + QStringLiteral(": ") + words.note);
    // The expected phrase may sit in the account lines or in the difference listing, so both are
    // searched, and the whole text is printed if it is missing.
    const QString all = account.join(u'\n') + words.differences;
    QVERIFY2(all.contains(told), qPrintable(all));
    // With the job's single difference, the count reads "1 byte differs". The listing line shows
    // the offset, the two bytes in hex and the record that offset falls in.
    if (verdict == WriteVerdict::Mismatch) {
        QCOMPARE(words.verify, QStringLiteral("1 byte differs"));
        QVERIFY2(words.differences.contains(QStringLiteral("    40  01    FE     K3 record")),
                 qPrintable(words.differences));
    }
    // A read-back that was asked for and failed is worded as a failed read-back, whichever line
    // failure ended it.
    if (verdict == WriteVerdict::NotVerified)
        QCOMPARE(words.verify, QStringLiteral("read-back failed"));
}

// The verdict of --json: one name each, for scripts to match on.
void CliWordsTest::verdictNamesAreDistinct() {
    QSet<QString> names;
    // The verdicts are walked as consecutive integers. The expected size of BackupNotKept + 1
    // holds only if Verified is 0 and no value is skipped, and two verdicts sharing a name would
    // shrink the set.
    for (int v = int(WriteVerdict::Verified); v <= int(WriteVerdict::BackupNotKept); ++v) {
        const QString name = VerdictName(WriteVerdict(v));
        QVERIFY(!name.isEmpty());
        names.insert(name);
    }
    QCOMPARE(names.size(), int(WriteVerdict::BackupNotKept) + 1);
}

void CliWordsTest::everyOpenFailureHasAdvice() {
    QSet<QString> advice;
    // The range holds Other − NoDevice + 1 kinds. The expected set size is one less because two of
    // those kinds share the same advice.
    for (int f = int(PortOpenFailure::NoDevice); f <= int(PortOpenFailure::Other); ++f)
        advice.insert(OpenAdvice(PortOpenFailure(f)));
    // No device and no such device are the same advice; every other kind has its own.
    QCOMPARE(advice.size(), int(PortOpenFailure::Other) - int(PortOpenFailure::NoDevice));
    // A Busy failure on the port chosen as COM8 gives two lines. The first names the chosen port
    // and the error's own text after "->", and the second is the advice.
    const QStringList lines = OpenFailureLines(
        PortChoice{QStringLiteral("COM8"), QStringLiteral("/dev/ttyUSB3"), 8},
        PortOpenError{PortOpenFailure::Busy, Error{EBUSY, "/dev/ttyUSB3 is in use"}});
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("COM Port 無法開啟: COM8 -> /dev/ttyUSB3 is in use"));
    QVERIFY(lines[1].contains(QStringLiteral("The port is busy")));
}

// Runs every slot under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(CliWordsTest)
#include "test_cli_words.moc"
