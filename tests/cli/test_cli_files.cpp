// keyloom-cli on files and arguments, in-process: show, diff, set, ports, usage.
// The cases that provoke failures by POSIX means (permissions, FIFOs, sockets,
// devices, links, names that are no UTF-8) and the Linux port rule are POSIX only.
#ifndef _WIN32
#include <unistd.h>
#endif

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include "storage/history.h"
#include "tests/cli/cli_fixture.h"
#ifndef _WIN32
#include "tests/support/non_regular_files.h"
#endif

using namespace keyloom;
using namespace keyloom::test;

namespace {

// A small image with the cases show must not hide: a code that names no action
// (K3 = 20), none chosen (K9 = 0xFF), a baud code that names no rate (9), a key
// record and a byte outside every named part.
SpdImage Fixture() {
    // Value-initialized, so every byte not set below is 00; show's "all 00" rows for 160..287 and
    // 304..511 depend on that.
    SpdImage image{};
    // Bytes 0..15 are K1's record; 0x10..0x1F make its dump row easy to tell apart from K2's,
    // which stays all zeros at 16.
    for (int i = 0; i < 16; ++i)
        image[std::size_t(i)] = std::uint8_t(0x10 + i);
    // Linked-action bytes start at 144, one per key, so K3's is 144 + 2 = 146.
    image[146] = 20;
    // K4's byte (147) gets a code that does name an action, which the diff and JSON cases later
    // read back or change.
    image[147] = 1;
    // K9's byte is 144 + 8 = 152.
    image[152] = 0xFF;
    // 288 holds the baud code.
    image[288] = 9;
    // 300 lies between the baud byte and the 304..511 zero run and belongs to no named part, so it
    // shows in the 288 dump row at column 12.
    image[300] = 0xAB;
    return image;
}

// The tool's JSON hex fields are compared against this string, so they must be uppercase with no
// separators between bytes.
QString Hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex()).toUpper();
}

// On bad JSON this warns with the parser's reason and returns an empty object, so later field
// checks fail on missing values instead of crashing.
QJsonObject ParseJson(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s", qPrintable(error.errorString()));
    // A top-level array also yields an empty object here; the history case parses arrays itself.
    return doc.object();
}

// Splits on '\n' only; a trailing newline leaves an empty last element, which the contains()
// checks ignore.
QStringList Lines(const QString& text) {
    return text.split(QLatin1Char('\n'));
}

} // namespace

// init and cleanup give every case, and every data row, a settings file and a folder of its own,
// so port mappings and saved files never carry over between cases.
class CliFilesTest : public QObject {
    Q_OBJECT
private slots:
    // Qt calls this before each test function and before each row of a data-driven one.
    void init();
    // Resets in reverse order of creation: the QDir view goes before the folder it points into,
    // and the settings last.
    void cleanup();

    void showTellsKeysBaudAndBytes();
    void showShortFileAndJson();
    void showTellsTheFingerprint_data();
    void showTellsTheFingerprint();
    void historyAsATable_data();
    void historyAsATable();
    void diffInWordsAndBytes();
    void diffJsonAndPaddedEquality();
    void setAppliesAssignments_data();
    void setAppliesAssignments();
    void setRefusesAndLeavesFileAlone_data();
    void setRefusesAndLeavesFileAlone();
    void setOnFilesItCannotSafelyEdit();
    void newMakesAFreshImageAndKeepsExistingFiles();
    void usage_data();
    void usage();
#ifndef _WIN32
    // These cases need POSIX file kinds, permissions or the Linux port defaults.
    void portsFollowTheWindowsRule();
    void permissionDeniedNamesTheDialoutGroup();
    void unreadableSettingsRefuseComNumbers_data();
    void unreadableSettingsRefuseComNumbers();
    void setInAReadOnlyFolderChangesNothing();
    void savesReplaceOnlyRegularFiles_data();
    void savesReplaceOnlyRegularFiles();
    void reportReplacesNeitherSpecialFilesNorItsInputs_data();
    void reportReplacesNeitherSpecialFilesNorItsInputs();
    void savesThroughALinkAndWithLongNames();
    void namesThatAreNotUtf8AreRefused();
#endif

private:
    // Joins a name onto this case's temporary folder; m_dir exists only between init and cleanup.
    QString path(const QString& name) const {
        return m_dir->filePath(name);
    }
    // Writes the first `length` bytes of the image; the default 512 is the whole image, and a
    // smaller length makes a short file.
    QString fixtureFile(const SpdImage& image, const QString& name, int length = 512) {
        const QString p = path(name);
        // QVERIFY returns from the function it sits in, which must return void; the lambda lets
        // this QString-returning helper use it. On a failed write the test is marked failed and
        // the path is still returned.
        [&] { QVERIFY(WriteBytes(p, Bytes(image).left(length))); }();
        return p;
    }

    // The settings the in-process CLI reads; cases map COM numbers through it and one makes its
    // file() unreadable.
    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<QDir> m_dir;
};

void CliFilesTest::init() {
    m_config = std::make_unique<TempConfig>();
    m_tmp = std::make_unique<QTemporaryDir>();
    m_dir = std::make_unique<QDir>(m_tmp->path());
}

void CliFilesTest::cleanup() {
    m_dir.reset();
    m_tmp.reset();
    m_config.reset();
}

void CliFilesTest::showTellsKeysBaudAndBytes() {
    const QString file = fixtureFile(Fixture(), QStringLiteral("room.SPD"));
    // RunCli runs the command in this process and returns its exit code, stdout and stderr.
    const CliRun run = RunCli({QStringLiteral("show"), file});
    QCOMPARE(run.code, 0);
    // Even codes that name nothing are reported on stdout, not as errors.
    QCOMPARE(run.err, QString());
    const QStringList lines = Lines(run.out);
    // Each line must match exactly, column padding included. Dump rows for key records carry the
    // key name; other rows show only the offset, and runs of zero rows fold into one "all 00"
    // line.
    const QStringList expected{
        QStringLiteral("K1   系統開機(K1)     無連動 (0)"),
        QStringLiteral("K3   FN(K3)           20 (names no action)"),
        QStringLiteral("K4   桌台電腦(K4)     布幕上 (1)"),
        QStringLiteral("K9   單槍開關(K9)     255 (names no action)"),
        QStringLiteral("Baud rate: 9 (names no baud rate)"),
        QStringLiteral("  K1     0  10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F"),
        QStringLiteral("  K2    16  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
        QStringLiteral("       144  00 00 14 01 00 00 00 00 FF 00 00 00 00 00 00 00"),
        QStringLiteral("  160..287  all 00"),
        QStringLiteral("       288  09 00 00 00 00 00 00 00 00 00 00 00 AB 00 00 00"),
        QStringLiteral("  304..511  all 00"),
    };
    // Order is not checked, only presence; a failure prints the whole output to show what came
    // instead.
    for (const QString& line : expected)
        QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral("\n--- in:\n") + run.out));
}

void CliFilesTest::showShortFileAndJson() {
    const SpdImage image = Fixture();
    // Only 100 bytes are written, so K4's byte at 147 is missing from the file.
    const QString file = fixtureFile(image, QStringLiteral("short.SPD"), 100);
    const CliRun text = RunCli({QStringLiteral("show"), file});
    QCOMPARE(text.code, 0);
    QVERIFY(text.out.contains(
        QStringLiteral("(100 bytes; bytes 100..511 are not in the file and count as 00)")));
    // Past its end the short file shows as the 00 the write would send.
    QVERIFY(Lines(text.out).contains(QStringLiteral("K4   桌台電腦(K4)     無連動 (0)")));

    // The JSON form is taken from a full 512-byte file, so sourceBytes and image cover the whole
    // image.
    const CliRun run = RunCli({QStringLiteral("show"), QStringLiteral("--json"),
                               fixtureFile(image, QStringLiteral("room.SPD"))});
    QCOMPARE(run.code, 0);
    const QJsonObject json = ParseJson(run.out);
    QCOMPARE(json[QStringLiteral("sourceBytes")].toInt(), 512);
    QCOMPARE(json[QStringLiteral("image")].toString(), Hex(Bytes(image)));
    const QJsonArray keys = json[QStringLiteral("keys")].toArray();
    // One entry per key, K1..K9, in order; index 2 is K3 and index 3 is K4.
    QCOMPARE(keys.size(), 9);
    const QJsonObject k1 = keys[0].toObject();
    QCOMPARE(k1[QStringLiteral("caption")].toString(), QStringLiteral("系統開機(K1)"));
    // A key record is its 16 bytes, K1's being bytes 0..15.
    QCOMPARE(k1[QStringLiteral("record")].toString(), Hex(Bytes(image).left(16)));
    QCOMPARE(k1[QStringLiteral("linkActionName")].toString(), QStringLiteral("無連動"));
    const QJsonObject k3 = keys[2].toObject();
    QCOMPARE(k3[QStringLiteral("linkAction")].toInt(), 20);
    // A code that names no action gives a JSON null name, not a missing field or an empty string.
    QVERIFY(k3[QStringLiteral("linkActionName")].isNull());
    const QJsonObject k4 = keys[3].toObject();
    // The offset reported for K4 is 144 + 3 = 147.
    QCOMPARE(k4[QStringLiteral("linkActionOffset")].toInt(), 147);
    QCOMPARE(k4[QStringLiteral("linkActionName")].toString(), QStringLiteral("布幕上"));
    const QJsonObject baud = json[QStringLiteral("baud")].toObject();
    QCOMPARE(baud[QStringLiteral("code")].toInt(), 9);
    // Baud code 9 names no rate, so its name is null too.
    QVERIFY(baud[QStringLiteral("name")].isNull());
    // The other bytes are those the text shows: from the end of the key records
    // to the end, linked actions and baud rate included.
    const QJsonArray other = json[QStringLiteral("otherBytes")].toArray();
    // A single run from 144 to 511: 368 bytes, 736 hex characters.
    QCOMPARE(other.size(), 1);
    QCOMPARE(other[0].toObject()[QStringLiteral("offset")].toInt(), 144);
    QCOMPARE(other[0].toObject()[QStringLiteral("hex")].toString(), Hex(Bytes(image).mid(144)));
}

// The fingerprint is zlib's CRC-32 of the image the file loads as: a short
// file counts as padded with 00 (values from Python's zlib.crc32).
void CliFilesTest::showTellsTheFingerprint_data() {
    // Each row writes these bytes as the file and expects this CRC-32 in lowercase hex.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fingerprint");
    // An empty file pads to 512 zeros, so its fingerprint equals that of the next row.
    QTest::newRow("empty file") << QByteArray() << "b2aa7578";
    QTest::newRow("512 zeros") << QByteArray(512, '\0') << "b2aa7578";
    // Nine bytes padded with 503 zeros give the same image as the next row's first 512 bytes.
    QTest::newRow("123456789, padded") << QByteArray("123456789") << "37f75c9d";
    // 9 + 503 = 512 bytes, then "tail" past the image, which the fingerprint does not include.
    QTest::newRow("longer file: its first 512 bytes")
        << (QByteArray("123456789") + QByteArray(503, '\0') + "tail") << "37f75c9d";
}

// Text and JSON must report the same fingerprint for the same file.
void CliFilesTest::showTellsTheFingerprint() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fingerprint);
    const QString file = path(QStringLiteral("room.SPD"));
    QVERIFY(WriteBytes(file, bytes));
    const CliRun text = RunCli({QStringLiteral("show"), file});
    QCOMPARE(text.code, 0);
    QVERIFY2(Lines(text.out).contains(QStringLiteral("Fingerprint: ") + fingerprint),
             qPrintable(text.out));
    const CliRun json = RunCli({QStringLiteral("show"), file, QStringLiteral("--json")});
    QCOMPARE(json.code, 0);
    QCOMPARE(ParseJson(json.out)[QStringLiteral("fingerprint")].toString(), fingerprint);
}

// `history` reads what the transfers left: filtered by port, the last N, or
// as JSON; lines that are no entry (a torn or foreign line) are passed over.
void CliFilesTest::historyAsATable_data() {
    // Space-separated extra arguments for `history`, empty for none.
    QTest::addColumn<QString>("argText");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("shownText"); // the ports of the rows, in order
    // All four entries in the order they were appended, oldest first, with the torn line skipped.
    QTest::newRow("all") << "" << 0 << "COM8 COM5 /dev/ttyUSB0 COM8";
    QTest::newRow("--last 2") << "--last 2" << 0 << "/dev/ttyUSB0 COM8";
    // The port filter matches regardless of case: com8 selects both COM8 rows.
    QTest::newRow("--port com8") << "--port com8" << 0 << "COM8 COM8";
    QTest::newRow("--port COM8 --last 1") << "--port COM8 --last 1" << 0 << "COM8";
    QTest::newRow("--json --last 3") << "--json --last 3" << 0 << "COM5 /dev/ttyUSB0 COM8";
    // A count of zero is a usage error (exit 2) and shows no rows.
    QTest::newRow("--last 0") << "--last 0" << 2 << "";
    // A count past any 64-bit integer is not an error; every entry is shown.
    QTest::newRow("--last beyond any count") << "--last 99999999999999999999" << 0
                                             << "COM8 COM5 /dev/ttyUSB0 COM8";
    // A count that is not a number is a usage error.
    QTest::newRow("--last x") << "--last x" << 2 << "";
}

// Builds a history of four entries plus one torn line, runs `history` with the row's arguments and
// compares the ports shown, in order.
void CliFilesTest::historyAsATable() {
    QFETCH(QString, argText);
    QFETCH(int, code);
    QFETCH(QString, shownText);
    // SkipEmptyParts turns the empty "all" row into no extra arguments.
    const QStringList args = argText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList shown = shownText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString file = path(QStringLiteral("history.jsonl"));
    // Its file is the one the torn line is appended to and the one `history` reads.
    const ScopedHistory scopedHistory(file);
    const struct {
        const char* port;
        const char* operation;
        const char* result;
    } entries[] = {{"COM8", "write", "ok"},
                   {"COM5", "read", "failed"},
                   {"/dev/ttyUSB0", "compare", "mismatch"},
                   {"COM8", "write", "skipped"}};
    int n = 0;
    for (const auto& e : entries) {
        HistoryEntry entry;
        // n++ gives the four entries seconds 0..3, so each can be told apart by time.
        entry.time = QDateTime(QDate(2026, 6, 12), QTime(8, 15, n++), Qt::UTC);
        entry.program = QStringLiteral("keyloom-cli");
        entry.operation = QString::fromUtf8(e.operation);
        entry.port = QString::fromUtf8(e.port);
        entry.device = QStringLiteral("/dev/ttyUSB3");
        entry.fingerprint = QStringLiteral("b2aa7578");
        entry.result = QString::fromUtf8(e.result);
        entry.seconds = 0.7;
        // Each append must succeed; otherwise the expected port lists would not hold.
        QVERIFY(History::append(entry));
        // n is 2 after the second entry, so a cut-off JSON line ends up between entries 2 and 3,
        // and `history` must pass over it.
        if (n == 2) {
            QFile torn(file);
            QVERIFY(torn.open(QIODevice::Append));
            torn.write("{\"time\": \"2026-06-12T08:\n");
        }
    }

    const CliRun run = RunCli(QStringList{QStringLiteral("history")} + args);
    QCOMPARE(run.code, code);
    QStringList ports;
    // JSON rows are checked through their fields; under --last 3 the first element is the second
    // entry (COM5, second 01).
    if (args.contains(QStringLiteral("--json"))) {
        const QJsonArray array = QJsonDocument::fromJson(run.out.toUtf8()).array();
        for (const QJsonValue& value : array)
            ports << value[QStringLiteral("port")].toString();
        QCOMPARE(array[0][QStringLiteral("fingerprint")].toString(), QStringLiteral("b2aa7578"));
        QCOMPARE(array[0][QStringLiteral("time")].toString(),
                 QStringLiteral("2026-06-12T08:15:01.000Z"));
    } else if (code == 0) {
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The first line is the header; every later line must be a data row.
        QVERIFY2(lines.value(0).startsWith(QStringLiteral("Time (UTC)")), qPrintable(run.out));
        // Captures the port column; each row must also end with the fingerprint and a "-" column.
        // static compiles it once for every data row.
        static const QRegularExpression row(
            QStringLiteral("^2026-06-12 08:15:0\\d  keyloom-cli  [a-z]+ +(\\S+) .* b2aa7578 +-$"));
        for (const QString& line : lines.mid(1)) {
            const QRegularExpressionMatch match = row.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            ports << match.captured(1);
        }
    }
    // Order matters, so this also checks that --last keeps the newest entries in their original
    // order.
    QCOMPARE(ports, shown);
}

// Changes one byte in each kind of part and checks that diff describes each one both in words and
// as a byte.
void CliFilesTest::diffInWordsAndBytes() {
    SpdImage changed = Fixture();
    // Offset 40 lies in K3's record (bytes 32..47).
    changed[40] = 0x01;  // K3 record
    changed[147] = 2;    // K4: 布幕上 -> 布幕下
    changed[288] = 1;    // baud: 9 -> 19200
    changed[300] = 0x00; // other
    const QString a = fixtureFile(Fixture(), QStringLiteral("a.SPD"));
    const QString b = fixtureFile(changed, QStringLiteral("b.SPD"));

    const CliRun run = RunCli({QStringLiteral("diff"), a, b});
    // diff exits 1 when the images differ, 0 when they match and 4 when a file cannot be read.
    QCOMPARE(run.code, 1);
    const QStringList lines = Lines(run.out);
    // Summary lines by part come first, then one row per differing byte: offset, old hex, new hex,
    // part.
    for (const QString& line : {
             QStringLiteral("K3 record: 1 byte differs (40)"),
             QStringLiteral("K4 linked action: 布幕上 (1) -> 布幕下 (2)"),
             QStringLiteral("Baud rate: 9 (names no baud rate) -> 19200 (1)"),
             QStringLiteral("Other bytes: 1 byte differs (300)"),
             QStringLiteral("    40  00  01  K3 record"),
             QStringLiteral("   147  01  02  K4 linked action"),
             QStringLiteral("   288  09  01  baud rate"),
             QStringLiteral("   300  AB  00  other"),
             QStringLiteral("4 bytes differ."),
         }) {
        QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral("\n--- in:\n") + run.out));
    }

    // A file compared with itself is equal.
    QCOMPARE(RunCli({QStringLiteral("diff"), a, a}).code, 0);
    // A missing second file is a file error, not a difference.
    QCOMPARE(RunCli({QStringLiteral("diff"), a, path(QStringLiteral("missing.SPD"))}).code, 4);
}

void CliFilesTest::diffJsonAndPaddedEquality() {
    SpdImage changed = Fixture();
    // K9 goes from 255, which names nothing, to 15, which does name an action.
    changed[152] = 15;
    // The last byte of the image, in no named part.
    changed[511] = 0x7F;
    const QString a = fixtureFile(Fixture(), QStringLiteral("a.SPD"));
    const QString b = fixtureFile(changed, QStringLiteral("b.SPD"));
    const CliRun run = RunCli({QStringLiteral("diff"), QStringLiteral("--json"), a, b});
    QCOMPARE(run.code, 1);
    const QJsonObject json = ParseJson(run.out);
    QCOMPARE(json[QStringLiteral("equal")].toBool(), false);
    QCOMPARE(json[QStringLiteral("a")].toObject()[QStringLiteral("source")].toString(), a);
    const QJsonArray settings = json[QStringLiteral("settings")].toArray();
    // Only linked actions and baud appear under settings, so the change at 511 shows in bytes
    // alone.
    QCOMPARE(settings.size(), 1);
    const QJsonObject k9 = settings[0].toObject();
    QCOMPARE(k9[QStringLiteral("part")].toString(), QStringLiteral("K9 linked action"));
    QCOMPARE(k9[QStringLiteral("a")].toInt(), 255);
    QVERIFY(k9[QStringLiteral("aName")].isNull());
    QCOMPARE(k9[QStringLiteral("bName")].toString(), QStringLiteral("關機行程2"));
    const QJsonArray bytes = json[QStringLiteral("bytes")].toArray();
    // Bytes come sorted by offset: 152 first, then 511.
    QCOMPARE(bytes.size(), 2);
    QCOMPARE(bytes[1].toObject()[QStringLiteral("offset")].toInt(), 511);
    QCOMPARE(bytes[1].toObject()[QStringLiteral("b")].toInt(), 0x7F);
    QCOMPARE(bytes[1].toObject()[QStringLiteral("part")].toString(), QStringLiteral("other"));

    // A short file is the image the write would send: its start, then 00.
    SpdImage head{};
    // The first 100 bytes of the fixture, then zeros, saved as a full 512-byte file.
    std::copy_n(Fixture().begin(), 100, head.begin());
    const QString full = fixtureFile(head, QStringLiteral("full.SPD"));
    // The same 100 bytes as a short file; padded with 00 it is the same image as `full`.
    const QString shortFile = fixtureFile(Fixture(), QStringLiteral("short.SPD"), 100);
    const CliRun same = RunCli({QStringLiteral("diff"), QStringLiteral("--json"), shortFile, full});
    QCOMPARE(same.code, 0);
    QCOMPARE(ParseJson(same.out)[QStringLiteral("equal")].toBool(), true);
    // Equal images still report the real length of the short source.
    QCOMPARE(
        ParseJson(same.out)[QStringLiteral("a")].toObject()[QStringLiteral("sourceBytes")].toInt(),
        100);
}

void CliFilesTest::setAppliesAssignments_data() {
    // Assignments given to `set`, the offsets and values expected to change on an all-zero image,
    // and text the output must contain.
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<QList<int>>("offsets");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QString>("said");

    QTest::newRow("action by text")
        << QStringList{QStringLiteral("K4=布幕上")} << QList<int>{147} << QList<int>{1}
        << QStringLiteral("K4 linked action: 無連動 (0) -> 布幕上 (1)");
    QTest::newRow("action by code") << QStringList{QStringLiteral("K4=15")} << QList<int>{147}
                                    << QList<int>{15} << QStringLiteral("關機行程2 (15)");
    // Both the key name and a Latin action text are matched regardless of case.
    QTest::newRow("latin text in any case")
        << QStringList{QStringLiteral("k9=pow relay toggle")} << QList<int>{152} << QList<int>{5}
        << QStringLiteral("K9 linked action");
    QTest::newRow("baud by rate") << QStringList{QStringLiteral("baud=115200")} << QList<int>{288}
                                  << QList<int>{4}
                                  << QStringLiteral("Baud rate: 9600 (0) -> 115200 (4)");
    // A small number is taken as the baud code, not as a rate.
    QTest::newRow("baud by index") << QStringList{QStringLiteral("baud=1")} << QList<int>{288}
                                   << QList<int>{1} << QStringLiteral("19200 (1)");
    // Offsets and values accept both decimal and 0x hex; 511 is the last valid offset.
    QTest::newRow("bytes hex and decimal")
        << QStringList{QStringLiteral("byte:10=0x5A"), QStringLiteral("byte:511=255")}
        << QList<int>{10, 511} << QList<int>{0x5A, 255}
        << QStringLiteral("Byte 10 (K1 record): 00 -> 5A");
    // Assignments apply in order: K1=1 puts 1 at 144, then the byte assignment overwrites it, and
    // its report shows the 01 left by the first.
    QTest::newRow("later wins") << QStringList{QStringLiteral("K1=1"),
                                               QStringLiteral("byte:144=0x20")}
                                << QList<int>{144} << QList<int>{0x20}
                                << QStringLiteral("Byte 144 (K1 linked action): 01 -> 20");
    // Setting a value already present changes nothing, and the output says so.
    QTest::newRow("action already so")
        << QStringList{QStringLiteral("K1=0")} << QList<int>{} << QList<int>{}
        << QStringLiteral("K1 linked action: 無連動 (0) unchanged");
    QTest::newRow("byte already so")
        << QStringList{QStringLiteral("byte:3=0x00")} << QList<int>{} << QList<int>{}
        << QStringLiteral("Byte 3 (K1 record): 00 unchanged");
    // The second assignment sees the result of the first and reports it unchanged.
    QTest::newRow("set twice in one go")
        << QStringList{QStringLiteral("K4=1"), QStringLiteral("K4=布幕上")} << QList<int>{147}
        << QList<int>{1} << QStringLiteral("-> 布幕上 (1)\nK4 linked action: 布幕上 (1) unchanged");
}

// Starts from an all-zero image, so the comparison also proves that no byte other than the listed
// offsets was touched.
void CliFilesTest::setAppliesAssignments() {
    QFETCH(QStringList, assignments);
    QFETCH(QList<int>, offsets);
    QFETCH(QList<int>, values);
    QFETCH(QString, said);
    const QString file = fixtureFile(SpdImage{}, QStringLiteral("room.SPD"));
    const CliRun run = RunCli(QStringList{QStringLiteral("set"), file} + assignments);
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.contains(said), qPrintable(run.out));
    SpdImage expected{};
    for (qsizetype i = 0; i < offsets.size(); ++i)
        expected[std::size_t(offsets[i])] = std::uint8_t(values[i]);
    QCOMPARE(ReadBytes(file), Bytes(expected));
}

void CliFilesTest::newMakesAFreshImageAndKeepsExistingFiles() {
    const QString file = path(QStringLiteral("room.SPD"));
    // The file does not exist yet; `new` creates it and applies the assignments to an all-zero
    // image.
    CliRun run = RunCli({QStringLiteral("new"), file, QStringLiteral("K1=開機行程1"),
                         QStringLiteral("baud=19200")});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.contains(QStringLiteral("K1 linked action: 無連動 (0) -> 開機行程1 (12)")),
             qPrintable(run.out));
    SpdImage expected{};
    // The new line names code 12 for that action; baud 19200 is code 1.
    expected[144] = 12;
    expected[288] = 1;
    QCOMPARE(ReadBytes(file), Bytes(expected));

    // A kept file is replaced only when asked, and a bad assignment makes nothing.
    run = RunCli({QStringLiteral("new"), file});
    QCOMPARE(run.code, 4);
    QVERIFY2(run.err.contains(QStringLiteral("--force")), qPrintable(run.err));
    QCOMPARE(ReadBytes(file), Bytes(expected));
    // Even with --force, a bad assignment fails as a usage error before anything is written.
    run = RunCli({QStringLiteral("new"), file, QStringLiteral("--force"), QStringLiteral("K2=9x")});
    QCOMPARE(run.code, 2);
    QCOMPARE(ReadBytes(file), Bytes(expected));
    // --force without assignments replaces the file with all zeros.
    run = RunCli({QStringLiteral("new"), file, QStringLiteral("--force")});
    QCOMPARE(run.code, 0);
    QCOMPARE(ReadBytes(file), Bytes(SpdImage{}));

    const QString other = path(QStringLiteral("other.SPD"));
    // Offset 600 is past the image; the refusal comes before the file is created.
    run = RunCli({QStringLiteral("new"), other, QStringLiteral("byte:600=1")});
    QCOMPARE(run.code, 2);
    QVERIFY(!QFileInfo::exists(other));
    QCOMPARE(RunCli({QStringLiteral("new")}).code, 2);
    // An empty file name is refused and the message says it is empty.
    run = RunCli({QStringLiteral("new"), QString()});
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains(QStringLiteral("empty")), qPrintable(run.err));
}

void CliFilesTest::setRefusesAndLeavesFileAlone_data() {
    // Each row is one refused assignment list and a text the error must contain, mostly the valid
    // choices.
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<QString>("named"); // what the error must offer instead

    // K10 is past the nine keys; the message lists every setting name allowed.
    QTest::newRow("no such key") << QStringList{QStringLiteral("K10=1")}
                                 << QStringLiteral("K1..K9, baud, byte:N");
    QTest::newRow("unknown setting")
        << QStringList{QStringLiteral("colour=red")} << QStringLiteral("K1..K9");
    // 15 is the last action code, so 16 is rejected and the message lists the codes.
    QTest::newRow("code past the list")
        << QStringList{QStringLiteral("K4=16")} << QStringLiteral("15=關機行程2");
    QTest::newRow("unknown action")
        << QStringList{QStringLiteral("K4=布幕中")} << QStringLiteral("1=布幕上");
    QTest::newRow("unknown baud") << QStringList{QStringLiteral("baud=300")}
                                  << QStringLiteral("1=19200");
    // 512 is one past the last offset.
    QTest::newRow("offset past the image")
        << QStringList{QStringLiteral("byte:512=1")} << QStringLiteral("0 to 511");
    QTest::newRow("value past a byte")
        << QStringList{QStringLiteral("byte:10=256")} << QStringLiteral("0x00..0xFF");
    QTest::newRow("empty hex") << QStringList{QStringLiteral("byte:10=0x")}
                               << QStringLiteral("0x00..0xFF");
    // toInt() takes a sign and spaces; a byte is digits alone.
    QTest::newRow("signed hex") << QStringList{QStringLiteral("byte:10=0x+5")}
                                << QStringLiteral("0x00..0xFF");
    QTest::newRow("minus zero") << QStringList{QStringLiteral("byte:10=0x-0")}
                                << QStringLiteral("0x00..0xFF");
    QTest::newRow("signed offset")
        << QStringList{QStringLiteral("byte:+10=1")} << QStringLiteral("0 to 511");
    QTest::newRow("no equals sign")
        << QStringList{QStringLiteral("K4")} << QStringLiteral("KEY=VALUE");
    // All or nothing: the good ones before a bad one are not saved either.
    QTest::newRow("good then bad")
        << QStringList{QStringLiteral("K4=1"), QStringLiteral("baud=19200"), QStringLiteral("K5=x")}
        << QStringLiteral("0=無連動");
}

// Every refusal is a usage error (exit 2), says the file was left alone, and leaves it the same
// byte for byte.
void CliFilesTest::setRefusesAndLeavesFileAlone() {
    QFETCH(QStringList, assignments);
    QFETCH(QString, named);
    const QString file = fixtureFile(Fixture(), QStringLiteral("room.SPD"));
    const CliRun run = RunCli(QStringList{QStringLiteral("set"), file} + assignments);
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains(named), qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("was left as it was")));
    QCOMPARE(ReadBytes(file), Bytes(Fixture()));
}

// `set` refuses files it would damage or create, and pads a short one to a whole image.
void CliFilesTest::setOnFilesItCannotSafelyEdit() {
    // Longer than an image: saving 512 bytes would drop the rest.
    QByteArray longer = Bytes(Fixture()) + QByteArray(88, '\x5A');
    const QString big = path(QStringLiteral("big.SPD"));
    QVERIFY(WriteBytes(big, longer));
    // Exit 4; the file keeps its 600 bytes.
    QCOMPARE(RunCli({QStringLiteral("set"), big, QStringLiteral("K4=2")}).code, 4);
    QCOMPARE(ReadBytes(big), longer);

    const QString missing = path(QStringLiteral("missing.SPD"));
    // `set` does not create a missing file; only `new` does.
    QCOMPARE(RunCli({QStringLiteral("set"), missing, QStringLiteral("K4=2")}).code, 4);
    QVERIFY(!QFile::exists(missing));

    // Shorter: it comes out a whole image, its own bytes first.
    const QString small = fixtureFile(Fixture(), QStringLiteral("small.SPD"), 20);
    // Only 20 bytes exist, so the fixture's later bytes (146 onward) are not in the file and the
    // result is these 20, zeros and K4's new code.
    const CliRun run = RunCli({QStringLiteral("set"), small, QStringLiteral("K4=2")});
    QCOMPARE(run.code, 0);
    SpdImage expected{};
    std::copy_n(Fixture().begin(), 20, expected.begin());
    expected[147] = 2;
    QCOMPARE(ReadBytes(small), Bytes(expected));
    // A warning on stderr reports the original length, even though the exit code is 0.
    QVERIFY(run.err.contains(QStringLiteral("had 20 bytes")));
}

#ifndef _WIN32
// `ports` lists COM1..COM49, each with its device, whether that path exists, and where the mapping
// came from.
void CliFilesTest::portsFollowTheWindowsRule() {
    // A regular file stands in for the device, so its row shows "present".
    const QString present = fixtureFile(SpdImage{}, QStringLiteral("ttyFAKE"));
    m_config->mapPort(8, present);
    // A mapping to a path that does not exist is listed as absent rather than dropped.
    m_config->mapPort(7, path(QStringLiteral("gone")));
    const CliRun run = RunCli({QStringLiteral("ports")});
    QCOMPARE(run.code, 0);
    const QStringList lines = Lines(run.out.trimmed());
    // One header line plus one row per COM number.
    QCOMPARE(lines.size(), 1 + 49);
    // Matches the port name followed by a space, so "COM4" cannot match the COM49 row;
    // simplified() folds the column padding.
    const auto row = [&](const QString& port) {
        for (const QString& line : lines) {
            if (line.startsWith(port + QLatin1Char(' ')))
                return line.simplified();
        }
        return QString();
    };
    QCOMPARE(row(QStringLiteral("COM8")),
             QStringLiteral("COM8 %1 present (settings)").arg(present));
    QCOMPARE(row(QStringLiteral("COM7")),
             QStringLiteral("COM7 %1 absent (settings)").arg(path(QStringLiteral("gone"))));
    // Ports without a mapping fall back to default devices, here /dev/ttyUSB0 for COM5 and
    // /dev/ttyUSB44 for COM49.
    QVERIFY(row(QStringLiteral("COM5")).startsWith(QStringLiteral("COM5 /dev/ttyUSB0 ")));
    QVERIFY(row(QStringLiteral("COM49")).startsWith(QStringLiteral("COM49 /dev/ttyUSB44 ")));
}
#endif

void CliFilesTest::usage_data() {
    // Arguments, the expected exit code and a text the output must contain.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said"); // on stdout for help, stderr otherwise

    QTest::newRow("nothing") << QStringList{} << 2 << QStringLiteral("Usage: keyloom-cli");
    // The tool's help lists the exit codes; 3 stands for a device or panel failure.
    QTest::newRow("tool help") << QStringList{QStringLiteral("--help")} << 0
                               << QStringLiteral("3  device or panel failure");
    QTest::newRow("command help") << QStringList{QStringLiteral("write"), QStringLiteral("-h")} << 0
                                  << QStringLiteral("--backup DIR");
    QTest::newRow("help of a command") << QStringList{QStringLiteral("help"), QStringLiteral("set")}
                                       << 0 << QStringLiteral("byte:N=V");
    QTest::newRow("unknown command")
        << QStringList{QStringLiteral("flash")} << 2 << QStringLiteral("unknown command \"flash\"");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("show"), QStringLiteral("--yaml"), QStringLiteral("x")} << 2
        << QStringLiteral("unknown option --yaml");
    QTest::newRow("port missing") << QStringList{QStringLiteral("read"), QStringLiteral("-o"),
                                                 QStringLiteral("x.SPD")}
                                  << 2 << QStringLiteral("--port P is required");
    QTest::newRow("port value missing")
        << QStringList{QStringLiteral("write"), QStringLiteral("--port"),
                       QStringLiteral("--verify"), QStringLiteral("x.SPD")}
        << 2 << QStringLiteral("--port needs a value");
    QTest::newRow("COM number off the list")
        << QStringList{QStringLiteral("write"), QStringLiteral("--port=COM50"),
                       QStringLiteral("x.SPD")}
        << 2 << QStringLiteral("COM1 to COM49");
    QTest::newRow("output missing")
        << QStringList{QStringLiteral("read"), QStringLiteral("--port"), QStringLiteral("COM1")}
        << 2 << QStringLiteral("-o FILE is required");
    QTest::newRow("quiet and verbose")
        << QStringList{QStringLiteral("ports"), QStringLiteral("-q"), QStringLiteral("-v")} << 2
        << QStringLiteral("exclude each other");
    QTest::newRow("diff of one") << QStringList{QStringLiteral("diff"), QStringLiteral("a.SPD")}
                                 << 2 << QStringLiteral("two of FILE or --port P");
    QTest::newRow("set without assignment")
        << QStringList{QStringLiteral("set"), QStringLiteral("a.SPD")} << 2
        << QStringLiteral("at least one KEY=VALUE");
    // Taken as device paths these only failed to open, "is the adapter plugged in?".
    for (const char* port : {"COM-1", "COM 5", "COM5-", "ＣＯＭ５", "com0", "ttyUSB0"}) {
        QTest::addRow("--port %s", port)
            << QStringList{QStringLiteral("read"), QStringLiteral("--port"),
                           QString::fromUtf8(port), QStringLiteral("-o"), QStringLiteral("x.SPD")}
            << 2 << QString::fromUtf8(port);
    }
    QTest::newRow("full-width COM5: the ASCII one offered")
        << QStringList{QStringLiteral("read"), QStringLiteral("--port"), QStringLiteral("ＣＯＭ５"),
                       QStringLiteral("-o"), QStringLiteral("x.SPD")}
        << 2 << QStringLiteral("(COM5?)");
    // The last of two used to win in silence.
    QTest::newRow("-o twice") << QStringList{QStringLiteral("read"),  QStringLiteral("--port"),
                                             QStringLiteral("COM1"),  QStringLiteral("-o"),
                                             QStringLiteral("a.SPD"), QStringLiteral("--output"),
                                             QStringLiteral("b.SPD")}
                              << 2 << QStringLiteral("--output is given twice");
    QTest::newRow("--backup twice")
        << QStringList{QStringLiteral("write"),     QStringLiteral("--port"),
                       QStringLiteral("COM1"),      QStringLiteral("x.SPD"),
                       QStringLiteral("--backup"),  QStringLiteral("a"),
                       QStringLiteral("--backup=b")}
        << 2 << QStringLiteral("--backup is given twice");
    QTest::newRow("--verify and --no-verify")
        << QStringList{QStringLiteral("write"),    QStringLiteral("--port"),
                       QStringLiteral("COM1"),     QStringLiteral("x.SPD"),
                       QStringLiteral("--verify"), QStringLiteral("--no-verify")}
        << 2 << QStringLiteral("exclude each other");
    // A missing input file exits 4, as every file error does in these cases.
    QTest::newRow("missing file") << QStringList{QStringLiteral("show"),
                                                 QStringLiteral("nothere.SPD")}
                                  << 4 << QStringLiteral("nothere.SPD");
}

// Runs the CLI with each row's arguments and checks the exit code and one message.
void CliFilesTest::usage() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, said);
    const CliRun run = RunCli(args);
    QCOMPARE(run.code, code);
    // Help exits 0 and prints on stdout; every error row here exits non-zero and prints on stderr.
    const QString& where = code == 0 ? run.out : run.err;
    // On failure both streams are shown, since the text may have gone to the other one.
    QVERIFY2(where.contains(said), qPrintable(run.out + run.err));
}

#ifndef _WIN32
void CliFilesTest::permissionDeniedNamesTheDialoutGroup() {
    // Root ignores file permissions, so the open would not fail.
    if (geteuid() == 0)
        QSKIP("root opens any device; this case runs in the unprivileged pass");
    const QString device = fixtureFile(SpdImage{}, QStringLiteral("ttyLOCKED"));
    QVERIFY(QFile::setPermissions(device, QFileDevice::Permissions()));
    const QString out = path(QStringLiteral("out.SPD"));
    const CliRun run = RunCli(
        {QStringLiteral("read"), QStringLiteral("--port"), device, QStringLiteral("-o"), out});
    // Exit 3, a device failure, with a hint naming the dialout group.
    QCOMPARE(run.code, 3);
    QVERIFY2(run.err.contains(QStringLiteral("COM Port 無法開啟")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("dialout")), qPrintable(run.err));
    // The output file is not created when the port cannot be opened.
    QVERIFY(!QFile::exists(out));
}

// With the settings file unreadable, COM7 fell back to its default device
// without a word: with adapters plugged in, another panel. The file is named
// once, a COM number is refused (exit 3) and a device path still goes.
void CliFilesTest::unreadableSettingsRefuseComNumbers_data() {
    // true puts a folder where the settings file is; false leaves the file unreadable to its
    // owner.
    QTest::addColumn<bool>("folder"); // a folder in its place; else no read permission
    QTest::newRow("a folder in its place") << true;
    QTest::newRow("no permission to read it") << false;
}

void CliFilesTest::unreadableSettingsRefuseComNumbers() {
    QFETCH(bool, folder);
    if (!folder && geteuid() == 0)
        QSKIP("root reads any file; this case runs in the unprivileged pass");
    // The path of the settings file the CLI reads.
    const QString settings = m_config->file();
    // The mapping is written while the file is still readable, so an unreadable file hides a real
    // COM7 mapping.
    m_config->mapPort(7, path(QStringLiteral("ttyMAPPED")));
    if (folder) {
        QVERIFY(QFile::remove(settings));
        // mkpath at the file's own path leaves a folder under that name.
        QVERIFY(QDir().mkpath(settings));
    } else {
        // Write permission only, so reading fails for a non-root user.
        QVERIFY(QFile::setPermissions(settings, QFileDevice::WriteOwner));
    }
    // The problem must be reported exactly once and name the settings file, even when a command
    // touches several ports.
    const auto toldOnce = [&](const CliRun& run) {
        return run.err.count(QStringLiteral("cannot be read")) == 1 && run.err.contains(settings);
    };
    const QString out = path(QStringLiteral("out.SPD"));

    const CliRun read = RunCli({QStringLiteral("read"), QStringLiteral("--port"),
                                QStringLiteral("COM7"), QStringLiteral("-o"), out});
    QCOMPARE(read.code, 3);
    QVERIFY2(toldOnce(read), qPrintable(read.err));
    QVERIFY(!QFile::exists(out));
    // A range of three COM numbers is refused as a whole, still with a single message.
    const CliRun batch =
        RunCli({QStringLiteral("read"), QStringLiteral("--port"), QStringLiteral("COM5-COM7"),
                QStringLiteral("-o"), path(QStringLiteral("site"))});
    QCOMPARE(batch.code, 3);
    QVERIFY2(toldOnce(batch), qPrintable(batch.err));
    const CliRun ports = RunCli({QStringLiteral("ports")});
    QCOMPARE(ports.code, 3);
    QVERIFY2(toldOnce(ports), qPrintable(ports.err));
    // `ports` still lists all 49 rows, while exiting 3.
    QCOMPARE(Lines(ports.out.trimmed()).size(), 1 + 49);
    // A device path needs no settings: it is tried (and here fails to open).
    const CliRun device = RunCli({QStringLiteral("read"), QStringLiteral("--port"),
                                  path(QStringLiteral("ttyNONE")), QStringLiteral("-o"), out});
    // Exit 3 from the failed open, with no mention of the settings.
    QCOMPARE(device.code, 3);
    QVERIFY2(device.err.contains(QStringLiteral("COM Port 無法開啟")) &&
                 !device.err.contains(QStringLiteral("cannot be read")),
             qPrintable(device.err));

    // Puts back what cleanup needs to delete the temporary folder.
    if (folder)
        QVERIFY(QDir(settings).removeRecursively());
    else
        QFile::setPermissions(settings, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The file is writable, but its folder is not, so nothing can be created beside it.
void CliFilesTest::setInAReadOnlyFolderChangesNothing() {
    if (geteuid() == 0)
        QSKIP("root writes anywhere; this case runs in the unprivileged pass");
    // The file sits in its own folder, whose permissions are changed next.
    QVERIFY(m_dir->mkdir(QStringLiteral("locked")));
    const QString file = fixtureFile(Fixture(), QStringLiteral("locked/room.SPD"));
    const QString folder = path(QStringLiteral("locked"));
    // Read and search only: the file can be opened, but no new entry can be made in the folder.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const CliRun run = RunCli({QStringLiteral("set"), file, QStringLiteral("K4=2")});
    // Write permission comes back before any check, so a failed QCOMPARE still leaves a folder
    // that can be deleted.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Exit 4, with a message that the file was left as it was.
    QCOMPARE(run.code, 4);
    QVERIFY2(run.err.contains(QStringLiteral("left as it was")), qPrintable(run.err));
    QCOMPARE(ReadBytes(file), Bytes(Fixture()));
}

// set FILE and read -o FILE onto a FIFO, a socket, a device node or a link to
// one replaced it with a regular file. Refused now, exit 4, nothing touched; read
// refuses before it opens the port.
void CliFilesTest::savesReplaceOnlyRegularFiles_data() {
    // The command that saves, the kind of file put at its output, and the reason the error must
    // give.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Two commands times five kinds make ten rows.
    for (const char* command : {"set", "read"}) {
        QTest::addRow("%s onto a fifo", command) << command << "fifo"
                                                 << "named pipe";
        QTest::addRow("%s onto a socket", command) << command << "socket"
                                                   << "socket";
        QTest::addRow("%s onto a device", command) << command << "device"
                                                   << "device";
        QTest::addRow("%s onto a link to a fifo", command) << command << "link to fifo"
                                                           << "named pipe";
        // A link to nothing is refused with "does not exist" rather than being saved through to
        // create a file.
        QTest::addRow("%s onto a link to nothing", command) << command << "dangling link"
                                                            << "does not exist";
    }
}

// Checks that `set` and `read -o` refuse to replace anything that is not a regular file.
void CliFilesTest::savesReplaceOnlyRegularFiles() {
    QFETCH(QString, command);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString target = path(QStringLiteral("target.SPD"));
    // MakeSpecial reports whether it could make this kind of file; making a device node needs
    // root.
    if (!MakeSpecial(kind, target))
        QSKIP("cannot make this kind of file here (a device node needs root)");
    // Identity is taken for the target and for the path with ".target" appended, and both are
    // compared after the run.
    const QString before = Identity(target);
    const QString linked = Identity(target + QStringLiteral(".target"));
    // read points at a port path that cannot exist, so exit 4 rather than 3 shows that the output
    // was refused before the port was tried.
    const QStringList args =
        command == QLatin1String("set")
            ? QStringList{QStringLiteral("set"), target, QStringLiteral("K4=2")}
            : QStringList{QStringLiteral("read"), QStringLiteral("--port"),
                          QStringLiteral("/nonexistent/tty"), QStringLiteral("-o"), target};
    const CliRun run = RunCli(args);
    QCOMPARE(run.code, 4);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QCOMPARE(Identity(target), before);
    QCOMPARE(Identity(target + QStringLiteral(".target")), linked);
    // No hidden file whose name contains ".keyloom-" is left in the folder.
    QVERIFY(!QDir(m_tmp->path())
                 .entryList(QDir::Hidden | QDir::Files)
                 .join(u' ')
                 .contains(QStringLiteral(".keyloom-")));
}

// A link to a regular file is saved through (the file changes, the link stays a
// link); names of 249..255 bytes, beside which QSaveFile's temporary does not
// fit, save whole and leave no temporary behind.
void CliFilesTest::savesThroughALinkAndWithLongNames() {
    // A link to a regular file is saved through: the file behind it changes and the link stays a
    // link.
    const QString real = fixtureFile(Fixture(), QStringLiteral("real.SPD"));
    const QString link = path(QStringLiteral("link.SPD"));
    // QFile::link makes a symbolic link on POSIX.
    QVERIFY(QFile::link(real, link));
    QCOMPARE(RunCli({QStringLiteral("set"), link, QStringLiteral("K4=2")}).code, 0);
    QVERIFY(QFileInfo(link).isSymLink());
    // Byte 147, K4's linked action, is changed in the real file.
    QCOMPARE(quint8(ReadBytes(real).at(147)), quint8(2));

    // 248 is just below the range named above; 255 is the usual limit for one file name.
    for (const int length : {248, 249, 255}) {
        // ASCII only, so length - 4 letters plus ".SPD" make exactly `length` bytes.
        const QString name = QString(length - 4, u'n') + QStringLiteral(".SPD");
        const QString file = fixtureFile(Fixture(), name);
        // Owner-only mode, so the check below shows that a save keeps the file's mode.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const CliRun run = RunCli({QStringLiteral("set"), file, QStringLiteral("K4=2")});
        QVERIFY2(run.code == 0,
                 qPrintable(QStringLiteral("%1 bytes: %2").arg(length).arg(run.err)));
        QCOMPARE(ReadBytes(file).size(), 512);
        QCOMPARE(quint8(ReadBytes(file).at(147)), quint8(2));
        // The file keeps its mode.
        QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        // Removed so the next length starts with an empty folder.
        QVERIFY(QFile::remove(file));
    }
    // No temporary from any save is left in the folder.
    QCOMPARE(QDir(m_tmp->path())
                 .entryList(QDir::Hidden | QDir::Files)
                 .filter(QStringLiteral(".keyloom-")),
             QStringList());
}

// A name that is not UTF-8 reaches a command as U+FFFD (Qt decodes the
// arguments): that is another file's name, so show, set and read -o refuse it
// and say why, instead of "does not exist" or success for a mangled name.
void CliFilesTest::namesThatAreNotUtf8AreRefused() {
    // A lone 0xE9 byte, which is not valid UTF-8 on its own.
    const QByteArray raw = QFile::encodeName(m_tmp->path()) + "/caf\xE9.SPD";
    {
        // fopen with the raw bytes makes the file under the exact name, without any decoding by
        // Qt.
        FILE* f = std::fopen(raw.constData(), "wb");
        QVERIFY(f);
        std::fwrite(Bytes(Fixture()).constData(), 1, 512, f);
        std::fclose(f);
    }
    // The command line holds the name only as Qt decodes it.
    const QString decoded = QString::fromLocal8Bit(raw);
    // The check needs the decoding to have made U+FFFD; without it the case would test something
    // else.
    QVERIFY(decoded.contains(QChar(QChar::ReplacementCharacter)));
    const QList<QStringList> commands{
        {QStringLiteral("show"), decoded},
        {QStringLiteral("set"), decoded, QStringLiteral("K4=2")},
        {QStringLiteral("read"), QStringLiteral("--port"), QStringLiteral("/nonexistent/tty"),
         QStringLiteral("-o"), decoded},
    };
    // Every command exits 4 and says the name is not UTF-8.
    for (const QStringList& args : commands) {
        const CliRun run = RunCli(args);
        QVERIFY2(run.code == 4, qPrintable(args.front() + u' ' + run.err));
        QVERIFY2(run.err.contains(QStringLiteral("not UTF-8")), qPrintable(run.err));
        // Nothing is created under the decoded name.
        QVERIFY(!QFile::exists(decoded));
    }
    // Reading up to 600 bytes would show if the file had grown past 512.
    FILE* f = std::fopen(raw.constData(), "rb");
    QVERIFY(f);
    char back[600];
    QCOMPARE(std::fread(back, 1, sizeof back, f), std::size_t{512});
    std::fclose(f);
    // The file under the raw name still holds the fixture.
    QCOMPARE(QByteArray(back, 512), Bytes(Fixture()));

    // The executable refuses such an argument before Qt decodes it.
    QByteArrayList bytes{"set", raw, "K4=2"};
    QString err;
    QTextStream stream(&err);
    // The check on raw bytes exits 2 and names the bad argument and its byte as an escape.
    QCOMPARE(cli::CheckArgumentBytes(bytes, stream), 2);
    QVERIFY2(err.contains(QStringLiteral("argument 2")) && err.contains(QStringLiteral("\\xe9")),
             qPrintable(err));
    // Valid UTF-8 outside ASCII passes with 0 and leaves the stream as it was.
    QCOMPARE(cli::CheckArgumentBytes({"set", "教室.SPD", "K4=布幕上"}, stream), 0);
    ::unlink(raw.constData()); // QTemporaryDir cannot name it
}

#endif

#ifndef _WIN32
// The report's PDF goes through the checks of every save, and never replaces
// one of its own inputs or makes a file named "-"; all refused before the
// drawing starts, so this runs without a display.
void CliFilesTest::reportReplacesNeitherSpecialFilesNorItsInputs_data() {
    // Empty kind: nothing is made at the output ("-" case).
    QTest::addColumn<QString>("kind"); // what stands at the output; "input": a FILE itself
    // The output name is relative to the test folder.
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("fifo") << "fifo" << "ff.pdf" << 4 << "named pipe";
    QTest::newRow("socket") << "socket" << "sock.pdf" << 4 << "socket";
    QTest::newRow("link to a fifo") << "link to fifo" << "lf.pdf" << 4 << "named pipe";
    // Naming one of the inputs as output is a usage error (exit 2), not a file error.
    QTest::newRow("one of the files") << "input" << "b.SPD" << 2 << "one of the FILEs";
    // The same input under another spelling is also caught, so the check is on the file itself,
    // not on the string.
    QTest::newRow("one of the files, another name") << "input" << "./b.SPD" << 2
                                                    << "one of the FILEs";
    // "-" is not standard output here; a PDF must go to a file.
    QTest::newRow("standard output") << "" << "-" << 2 << "a PDF goes to a file";
}

// Each refusal happens before drawing, so no display is needed, and nothing at the output or among
// the inputs is touched.
void CliFilesTest::reportReplacesNeitherSpecialFilesNorItsInputs() {
    QFETCH(QString, kind);
    QFETCH(QString, output);
    QFETCH(int, code);
    QFETCH(QString, reason);
    const QString a = fixtureFile(Fixture(), QStringLiteral("a.SPD"));
    // A second, different image, so b.SPD's bytes show whether it was overwritten.
    const QString b = fixtureFile(Pattern(3), QStringLiteral("b.SPD"));
    // "./b.SPD" and "-" are relative names: from the test folder, and back after.
    struct BackToFolder {
        // Captures the working folder at construction; the destructor puts it back even when a
        // QVERIFY returns early.
        QString was = QDir::currentPath();
        ~BackToFolder() { QDir::setCurrent(was); }
    } back;
    // "./b.SPD" and "-" are resolved from here.
    QDir::setCurrent(m_dir->path());
    // Special files are made only for fifo, socket and link rows.
    if (kind != QLatin1String("input") && !kind.isEmpty())
        QVERIFY(MakeSpecial(kind, path(output)));
    // Compared after the run to show the output path was left as it was.
    const QString before = Identity(path(output));
    const CliRun run =
        RunCli({QStringLiteral("report"), a, b, QStringLiteral("-o"), output});
    QCOMPARE(run.code, code);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QCOMPARE(Identity(path(output)), before);
    // The input named as output keeps its contents.
    QCOMPARE(ReadBytes(b), Bytes(Pattern(3)));
    // No file named "-" is created in the test folder.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("-"))));
}
#endif

// Runs the slots with no GUI application, so the report cases need no display.
QTEST_GUILESS_MAIN(CliFilesTest)
#include "test_cli_files.moc"
