// The handover sheet: one A4 page per file, with text that pdftotext gives back
// (captions and action names in Chinese included), so the sheet can be searched.

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/fingerprint.h"
#include "report/handover_report.h"

using namespace keyloom;

class TestReport : public QObject {
    Q_OBJECT

private slots:
    // The report's text is checked through pdftotext, so without that tool the test cannot see it
    // and is skipped.
    void pagesHoldTheKeysInSearchableText() {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QTemporaryDir dir;
        // Going by the captions below, key K(n) is at index 143 + n (144 is K1, 152 is K9, 147 is
        // K4), and index 288 picks the baud rate.
        SpdImage hall{};
        hall[144] = 12; // K1 開機行程1
        hall[152] = 2;  // K9 布幕下
        hall[288] = 1;  // 19200
        // The one nonzero byte outside the captioned fields, reported as "1 of the other 502
        // bytes".
        hall[10] = 0x5A;
        SpdImage office{};
        office[147] = 9; // K4 Relay ON
        // A value with no baud rate of its own, which the page must say.
        office[288] = 7; // names no baud rate
        const QString pdf = dir.filePath(QStringLiteral("as-built.pdf"));
        const Status written =
            WriteHandoverReport(pdf, {{QStringLiteral("hall.SPD"), hall, QDate(2026, 12, 12)},
                                      {QStringLiteral("office.SPD"), office, QDate(2026, 12, 12)}});
        QVERIFY2(written.ok(), written.error().message.c_str());

        QProcess process;
        // -layout keeps the columns side by side, and "-" sends the text to standard output.
        process.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(process.waitForFinished(30'000));
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        // pdftotext ends each page with a form feed; dropping the empty part after the last one
        // leaves one entry per page.
        const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), 2);
        for (const char* expected :
             {"hall.SPD", "系統開機(K1)", "單槍開關(K9)", "開機行程1 (12)", "布幕下 (2)",
              "19200 baud", "2026-12-12", "1 of the other 502 bytes"})
            QVERIFY2(pages[0].contains(QString::fromUtf8(expected)), expected);
        QVERIFY(pages[0].contains(QString::fromStdString(Fingerprint(hall))));
        for (const char* expected :
             {"office.SPD", "桌台電腦(K4)", "Relay ON (9)", "無連動 (0)", "names no baud rate"})
            QVERIFY2(pages[1].contains(QString::fromUtf8(expected)), expected);
    }

    void aFolderThatDoesNotExistIsAnError() {
        // A default image and a null date are enough, because the write has to fail on the missing
        // folder.
        const Status written = WriteHandoverReport(QStringLiteral("/nonexistent/folder/x.pdf"),
                                                   {{QStringLiteral("a.SPD"), {}, {}}});
        QVERIFY(!written.ok());
    }
};

QTEST_MAIN(TestReport)
#include "test_report.moc"
