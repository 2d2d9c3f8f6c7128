// .SPD files on their own: a save replaces a file whole or not at all (a full
// disk, a file size limit, a folder that cannot be written), never replaces
// what is no regular file, works with the longest names, and refuses a name
// that did not come through as UTF-8; a load never waits on a FIFO; names
// claimed for new files are never given twice.
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "storage/spd_file.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/pattern.h"

using namespace keyloom;
using namespace keyloom::test;

Q_DECLARE_METATYPE(keyloom::SaveRefusal)

namespace {

QByteArray Bytes(const SpdImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Fills the file system of `dir` until it takes no more.
void FillUp(const QString& dir) {
    QFile filler(QDir(dir).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(4096, 'x');
    while (filler.write(block) > 0) {
    }
    const QByteArray byte(1, 'x');
    while (filler.write(byte) > 0) {
    }
}

// A small tmpfs mounted on a folder for one test; nothing when this process
// may not mount (it needs root).
class SmallDisk {
public:
    SmallDisk() {
        if (::geteuid() != 0 || !m_dir.isValid())
            return;
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                            "size=64k") == 0;
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace

class SpdFileTest : public QObject {
    Q_OBJECT
private slots:
    void failedSaveKeepsTheOldFileWhole_data();
    void failedSaveKeepsTheOldFileWhole();
    void onlyRegularFilesAreReplaced_data();
    void onlyRegularFilesAreReplaced();
    void loadNeverWaitsOnAFifo_data();
    void loadNeverWaitsOnAFifo();
    void longestNamesSaveAndLoad();
    void namesThatAreNotUtf8AreRefused();
    void claimedNamesAreNeverGivenTwice();
};

// Each way a save can fail after it began, with a short name (through
// QSaveFile) and with a name too long for its temporary (our own temporary):
// an existing file keeps its old bytes, a new name gets no file, and no
// temporary is left behind.
void SpdFileTest::failedSaveKeepsTheOldFileWhole_data() {
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<bool>("existing");
    for (const char* limit : {"file size limit", "full disk", "read-only folder"}) {
        for (const int length : {8, 251}) {
            for (const bool existing : {true, false})
                QTest::addRow("%s, %d-byte name, %s", limit, length + 4,
                              existing ? "replacing a file" : "a new name")
                    << QString::fromLatin1(limit) << length << existing;
        }
    }
}

void SpdFileTest::failedSaveKeepsTheOldFileWhole() {
    QFETCH(QString, limit);
    QFETCH(int, nameLength);
    QFETCH(bool, existing);
    QTemporaryDir plain;
    SmallDisk disk;
    const bool fullDisk = limit == QLatin1String("full disk");
    if (fullDisk && !disk.mounted())
        QSKIP("a small tmpfs cannot be mounted here (root only); the file size limit stands in");
    const bool readOnly = limit == QLatin1String("read-only folder");
    if (readOnly && ::geteuid() == 0)
        QSKIP("root writes into any folder; this case runs in the unprivileged pass");
    const QString dir = fullDisk ? disk.path() : plain.path();
    const QString target = QDir(dir).filePath(QString(nameLength, u'n') + QStringLiteral(".SPD"));
    const QByteArray old = Bytes(PatternImage(1)).left(80);
    if (existing)
        QVERIFY(WriteAll(target, old));
    const QStringList before = QDir(dir).entryList(QDir::Files | QDir::Hidden);

    if (fullDisk)
        FillUp(dir);
    if (readOnly)
        QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    rlimit saved{};
    if (limit == QLatin1String("file size limit")) {
        // A write past the limit fails with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 100;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    const Status saved512 = SaveSpdFile(target, PatternImage(2));
    if (limit == QLatin1String("file size limit"))
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
    if (readOnly)
        QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner));

    QVERIFY(!saved512.ok());
    QVERIFY2(saved512.error().message.find("Cannot save") != std::string::npos,
             saved512.error().message.c_str());
    if (existing)
        QCOMPARE(ReadAll(target), old);
    else
        QVERIFY(!QFile::exists(target));
    QStringList after = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    after.removeAll(QStringLiteral("filler"));
    QCOMPARE(after, before);
}

// A FIFO, a socket, a device node and links to them (or to nothing) are
// refused, said why, and left as they were.
void SpdFileTest::onlyRegularFilesAreReplaced_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<SaveRefusal>("refusal");
    QTest::newRow("fifo") << "fifo" << SaveRefusal::NamedPipe;
    QTest::newRow("socket") << "socket" << SaveRefusal::Socket;
    QTest::newRow("device") << "device" << SaveRefusal::Device;
    QTest::newRow("link to a fifo") << "link to fifo" << SaveRefusal::NamedPipe;
    QTest::newRow("link to nothing") << "dangling link" << SaveRefusal::LinkToNothing;
}

void SpdFileTest::onlyRegularFilesAreReplaced() {
    QFETCH(QString, kind);
    QFETCH(SaveRefusal, refusal);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.SPD"));
    if (!MakeSpecial(kind, target))
        QSKIP("cannot make this kind of file here (a device node needs root)");
    const QString before = Identity(target);
    QCOMPARE(SaveTargetRefusal(target), refusal);
    const Status saved = SaveSpdFile(target, PatternImage(3));
    QVERIFY(!saved.ok());
    QCOMPARE(Identity(target), before);
}

// A load of a FIFO would wait for a writer, for ever if none comes: refused at
// once, the image untouched. A device answers at once and loads.
void SpdFileTest::loadNeverWaitsOnAFifo_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("loads");
    QTest::newRow("fifo") << "fifo" << false;
    QTest::newRow("link to a fifo") << "link to fifo" << false;
    QTest::newRow("socket") << "socket" << false;
    QTest::newRow("/dev/zero") << "zero" << true;
}

void SpdFileTest::loadNeverWaitsOnAFifo() {
    QFETCH(QString, kind);
    QFETCH(bool, loads);
    QTemporaryDir dir;
    QString path = QStringLiteral("/dev/zero");
    if (kind != QLatin1String("zero")) {
        path = dir.filePath(QStringLiteral("image.SPD"));
        QVERIFY(MakeSpecial(kind, path));
    }
    SpdImage image = PatternImage(4);
    const Result<int> got = LoadSpdFile(path, image);
    QCOMPARE(got.ok(), loads);
    QCOMPARE(image, loads ? SpdImage{} : PatternImage(4));
}

// The longest name a folder takes (255 bytes; QSaveFile's temporary would not
// fit beside it), in a path of some 4000 bytes, in several scripts.
void SpdFileTest::longestNamesSaveAndLoad() {
    QTemporaryDir dir;
    QString folder = dir.path();
    while (QFile::encodeName(folder).size() < 3500)
        folder += QLatin1Char('/') + QString(200, u'd');
    QVERIFY(QDir().mkpath(folder));
    // 3 bytes a character in UTF-8: 81 of them and ".SPD" make 247 bytes, 83 make 253.
    for (const QString& name :
         {QString(251, u'n') + QStringLiteral(".SPD"), QString(81, u'面') + QStringLiteral(".SPD"),
          QString(83, u'板') + QStringLiteral(".SPD")}) {
        const QString path = folder + QLatin1Char('/') + name;
        QVERIFY2(SaveSpdFile(path, PatternImage(5)).ok(), qPrintable(name));
        QVERIFY2(SaveSpdFile(path, PatternImage(6)).ok(), qPrintable(name)); // over itself
        SpdImage image{};
        QCOMPARE(LoadSpdFile(path, image).ok(), true);
        QCOMPARE(image, PatternImage(6));
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// A name whose bytes are not UTF-8 reaches Qt with U+FFFD in place of them; it
// names another file (or none), so it is refused, and the real file is left
// alone.
void SpdFileTest::namesThatAreNotUtf8AreRefused() {
    QTemporaryDir dir;
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xE9.SPD";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "old", 3), ssize_t(3));
    ::close(fd);
    // What a file dialog or a command line hands on for that name.
    const QString seen = QFile::decodeName(raw);
    QVERIFY(seen.contains(QChar(QChar::ReplacementCharacter)));

    SpdImage image = PatternImage(7);
    QVERIFY(!LoadSpdFile(seen, image).ok());
    QCOMPARE(image, PatternImage(7));
    QCOMPARE(SaveTargetRefusal(seen), SaveRefusal::NotUtf8);
    QVERIFY(!SaveSpdFile(seen, PatternImage(8)).ok());
    QVERIFY(!QFile::exists(seen));
    struct stat st {};
    QCOMPARE(::stat(raw.constData(), &st), 0);
    QCOMPARE(qint64(st.st_size), qint64(3));
}

// Threads claiming names of one stem at once each get names of their own.
void SpdFileTest::claimedNamesAreNeverGivenTwice() {
    QTemporaryDir dir;
    constexpr int kThreads = 8;
    constexpr int kEach = 25;
    std::vector<QStringList> claimed(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const Result<QString> path = ReserveNewSpdFile(dir.path(), QStringLiteral("COM8"));
                claimed[std::size_t(t)] << (path ? *path : QString());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QSet<QString> names;
    for (const QStringList& list : claimed) {
        for (const QString& name : list) {
            QVERIFY(!name.isEmpty());
            names.insert(name);
        }
    }
    QCOMPARE(names.size(), kThreads * kEach);
    QVERIFY(names.contains(dir.filePath(QStringLiteral("COM8.SPD"))));
    QVERIFY(names.contains(dir.filePath(QStringLiteral("COM8-%1.SPD").arg(kThreads * kEach))));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), kThreads * kEach);
}

QTEST_GUILESS_MAIN(SpdFileTest)
#include "test_spd_file.moc"
