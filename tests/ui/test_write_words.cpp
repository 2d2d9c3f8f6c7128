// The window words every verdict of a write once: the status text, its colour,
// the reason in the tooltip, and whether a message box tells it at once, all
// in Traditional Chinese.
#include <cerrno>

#include <QtTest>

#include "link/write_job.h"
#include "tests/ui/ui_fixture.h"
#include "ui/transfer_words.h"
#include "ui/translations.h"

using namespace keyloom;
using namespace keyloom::test;

// These declarations let QTest::addColumn and QFETCH carry the enum types as row values.
Q_DECLARE_METATYPE(keyloom::WriteVerdict)
Q_DECLARE_METATYPE(keyloom::WriteStep)
Q_DECLARE_METATYPE(keyloom::LineFailure)
Q_DECLARE_METATYPE(keyloom::TransferReport::End)

class WriteWordsTest : public QObject {
    Q_OBJECT
private slots:
    // Every check below expects Traditional Chinese texts, so the run stops at once if
    // InstallTranslations reports failure.
    void initTestCase() { QVERIFY(InstallTranslations()); }
    void everyVerdictIsWorded_data();
    void everyVerdictIsWorded();
};

// Each row gives a verdict, the step and line failure it came with, and the end, tellNow and
// deviceLost the report must give. For example, "device lost in the check" still ends NotVerified
// but must tell at once and flag the device. "stopped in the data" ends Failed with no message
// box.
void WriteWordsTest::everyVerdictIsWorded_data() {
    using End = TransferReport::End;
    using V = WriteVerdict;
    using S = WriteStep;
    using F = LineFailure;
    QTest::addColumn<WriteVerdict>("verdict");
    QTest::addColumn<WriteStep>("step");
    QTest::addColumn<LineFailure>("failure");
    QTest::addColumn<End>("end");
    QTest::addColumn<bool>("tellNow");
    QTest::addColumn<bool>("deviceLost");
    const struct {
        const char* name;
        V verdict;
        S step;
        F failure;
        End end;
        bool tellNow, deviceLost;
    } rows[] = {
        {"verified", V::Verified, S::Verify, F::None, End::Succeeded, false, false},
        {"written, check off", V::Written, S::Write, F::None, End::Succeeded, false, false},
        {"already held", V::AlreadyHeld, S::ReadBefore, F::None, End::Succeeded, false, false},
        {"check unanswered", V::NotVerified, S::Verify, F::NoAnswer, End::NotVerified, false,
         false},
        {"check cut short", V::NotVerified, S::Verify, F::ShortAnswer, End::NotVerified, false,
         false},
        {"check too long", V::NotVerified, S::Verify, F::LongAnswer, End::NotVerified, false,
         false},
        {"check on a busy line", V::NotVerified, S::Verify, F::LineBusy, End::NotVerified, false,
         false},
        {"check stopped", V::NotVerified, S::Verify, F::Stopped, End::NotVerified, false, false},
        {"device lost in the check", V::NotVerified, S::Verify, F::DeviceLost, End::NotVerified,
         true, true},
        {"check failed on the line", V::NotVerified, S::Verify, F::Other, End::NotVerified, false,
         false},
        {"mismatch", V::Mismatch, S::Verify, F::None, End::Failed, true, false},
        {"stopped before data", V::Stopped, S::Write, F::Stopped, End::Failed, false, false},
        {"stopped in the read before", V::Stopped, S::ReadBefore, F::Stopped, End::Failed, false,
         false},
        // The user chose to stop: the question told it, no message box.
        {"stopped in the data", V::PartlyWritten, S::Write, F::Stopped, End::Failed, false, false},
        {"unplugged in the data", V::PartlyWritten, S::Write, F::DeviceLost, End::Failed, true,
         true},
        {"byte not taken in the data", V::PartlyWritten, S::Write, F::ByteNotTaken, End::Failed,
         true, false},
        {"no handshake", V::NoAnswer, S::Write, F::NoAnswer, End::Failed, false, false},
        {"short answer before writing", V::NoAnswer, S::ReadBefore, F::ShortAnswer, End::Failed,
         false, false},
        {"line busy", V::LineBusy, S::Write, F::LineBusy, End::Failed, false, false},
        {"device lost before data", V::DeviceLost, S::Write, F::DeviceLost, End::Failed, true,
         true},
        {"port not open", V::LineError, S::Write, F::NotOpen, End::Failed, false, false},
        {"byte not taken", V::LineError, S::Write, F::ByteNotTaken, End::Failed, false, false},
        {"other line error", V::LineError, S::Write, F::Other, End::Failed, false, false},
        {"backup not kept", V::BackupNotKept, S::ReadBefore, F::None, End::Failed, false, false},
    };
    // Each row's name becomes its data tag, which is printed with any failure.
    for (const auto& row : rows)
        QTest::newRow(row.name) << row.verdict << row.step << row.failure << row.end << row.tellNow
                                << row.deviceLost;
}

// Builds one job result from the row and words it with ReportWriteJob. It then checks the flags,
// the status text, the hue band of the colour, and the reason.
void WriteWordsTest::everyVerdictIsWorded() {
    using End = TransferReport::End;
    QFETCH(WriteVerdict, verdict);
    QFETCH(WriteStep, step);
    QFETCH(LineFailure, failure);
    QFETCH(End, end);
    QFETCH(bool, tellNow);
    QFETCH(bool, deviceLost);
    WriteJobResult job;
    job.verdict = verdict;
    job.step = step;
    job.failure = failure;
    // The error, counts, read-back and difference are the same for every row, so each reason has
    // numbers to word; only verdict, step and failure vary.
    job.error = Error{EIO, "x"};
    job.write.framesSent = 4;
    // This is 71 data bytes, which hold no digit 4, so a 4 in the PartlyWritten reason does not
    // come from this byte count.
    job.write.dataBytesSent = 4 * 17 + 3;
    ReadOutcome check;
    check.count = 300;
    job.check = check;
    // There is one difference, at offset 10, and the Mismatch rows check that "10" appears in the
    // reason.
    job.differences = {ByteDifference{10, 0x01, 0xFE}};

    const TransferReport report = ReportWriteJob(job);

    // The verdict must pass through unchanged; only end, tellNow and deviceLost are derived from
    // it.
    QVERIFY(report.verdict == verdict);
    QCOMPARE(report.end, end);
    QCOMPARE(report.tellNow, tellNow);
    // AlreadyHeld is tested first because its row also ends Succeeded, yet it needs its own text.
    QCOMPARE(report.deviceLost, deviceLost);
    // The designed status texts, and "written, not verified" between them; a
    // panel that held the image already was not written, and says so.
    const QString status = verdict == WriteVerdict::AlreadyHeld ? QStringLiteral("面板已有此資料")
                           : end == End::Succeeded              ? QStringLiteral("燒錄成功")
                           : end == End::NotVerified ? QStringLiteral("已燒錄,未驗證")
                                                     : QStringLiteral("燒錄失敗");
    QCOMPARE(report.status, status);
    // Green, amber, red.
    const int hue = report.colour.hue();
    // Red lies at both ends of the hue circle, so it is taken as below 10 or above 350. Green is
    // 90–150 and amber 20–50. On failure the colour's name is printed.
    if (end == End::Succeeded)
        QVERIFY2(hue > 90 && hue < 150, qPrintable(report.colour.name()));
    else if (end == End::NotVerified)
        QVERIFY2(hue > 20 && hue < 50, qPrintable(report.colour.name()));
    else
        QVERIFY2(hue < 10 || hue > 350, qPrintable(report.colour.name()));
    QVERIFY(!report.reason.isEmpty());
    // HasEnglish strips the names that stay as they are, so only other Latin words fail the check.
    QVERIFY2(!HasEnglish(report.reason), qPrintable(report.reason));
    if (verdict == WriteVerdict::Mismatch)
        QVERIFY2(report.reason.contains(QStringLiteral("10")), qPrintable(report.reason));
    if (verdict == WriteVerdict::PartlyWritten)
        QVERIFY2(report.reason.contains(QStringLiteral("4")), qPrintable(report.reason));
}

// QTEST_MAIN builds the application and runs the slots. The moc include supplies the meta-object
// code for the Q_OBJECT class defined here.
QTEST_MAIN(WriteWordsTest)
#include "test_write_words.moc"
