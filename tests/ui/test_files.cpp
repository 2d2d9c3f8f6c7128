// Loading, saving and overwriting .SPD files from the data page.
#include <sys/resource.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "core/cell_codec.h"
#include "ui/cell_edit.h"
#include "ui/overwrite_dialog.h"
#include "ui/window_keys.h"
#include "ui/file_actions.h"
#include "ui/byte_grid.h"
#include "ui/port_selector.h"
#include "ui/transfer_controller.h"
#include "ui/tab_control.h"
#include "tests/support/non_regular_files.h"
#include "tests/ui/ui_fixture.h"

using namespace keyloom;
using namespace keyloom::test;

namespace {

// Builds a repeatable byte run where byte i is (i*13 + seed) & 0xFF. Seed 7 gives 7, 20, 33 for i
// = 0, 1, 2. Different seeds let a test tell which file's bytes ended up where.
QByteArray Pattern(int size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + seed) & 0xFF);
    return bytes;
}

// Returns the whole file. If the file cannot be opened it returns a marker text instead, so a
// comparison with expected bytes fails visibly rather than matching an empty array.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Opening a QFile WriteOnly truncates it, so an existing file is replaced. A failing QVERIFY or
// QCOMPARE returns only from this helper; the caller runs on, but the test is already marked
// failed.
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Copies exactly 512 bytes out of the window's image into a snapshot, so later edits to the window
// do not change a value taken earlier.
QByteArray ImageBytes(const MainWindow& form) {
    return QByteArray(reinterpret_cast<const char*>(form.image().data()), 512);
}

// How answerForm2 dismisses the overwrite dialog: Confirm clicks Button1, Abandon clicks Button2,
// and CloseBox closes the window without touching either button.
enum class Answer { Confirm, Abandon, CloseBox };

} // namespace

// QtTest runs each private slot as a test function. It calls init before and cleanup after every
// function and every data row, so each case gets a fresh window, config and temporary folder.
class FilesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loadTakesTheFirst512Bytes_data();
    void loadTakesTheFirst512Bytes();
    void cancelledDialogsChangeNothing();
    void dialogsStartWhereLastUsedElseInDocuments();
    void shortLoadThenSaveKeepsTheOlderRest();
    void saveToANewNameWritesExactly512BytesAsNamed();
    void typedEditIsSaved();
    void existingFileIsReplacedOnlyWhenConfirmed_data();
    void existingFileIsReplacedOnlyWhenConfirmed();
    void namesInAnyScriptAndLength();
    void loadFailureChangesNothing_data();
    void loadFailureChangesNothing();
    void saveFailureKeepsTheOldFile_data();
    void saveFailureKeepsTheOldFile();
    void fullDiskKeepsTheOldFile();
    void overwriteDialogAsDesigned();
    void saveReplacesOnlyRegularFiles_data();
    void saveReplacesOnlyRegularFiles();
    void saveLongAndNonUtf8Names();
    void modifiedMarkFollowsWhatWasKept();
    void ctrlSSavesToTheFileInUse_data();
    void ctrlSSavesToTheFileInUse();
    void saveDialogOffersSpdAndAddsTheSuffix();
    void suffixOnlyWhereTheNameHasNone_data();
    void suffixOnlyWhereTheNameHasNone();
    void unsavedEditsAskSaveDiscardOrCancel_data();
    void unsavedEditsAskSaveDiscardOrCancel();

private:
    // Valid only between init and cleanup. When a test replaces m_window, this reaches the new
    // window's form.
    MainWindow& form() { return *m_window->form; }
    // path({}) ends in a slash, which lets saveLongAndNonUtf8Names append raw bytes to the folder.
    QString path(const QString& name) const { return m_files->path() + u'/' + name; }
    // The two callbacks stand in for the open and save dialogs. The tests pass an empty path to
    // act as a cancelled dialog, as cancelledDialogsChangeNothing relies on.
    void answerDialogs(const QString& openPath, const QString& savePath) {
        form().fileActions().setFileDialogs(
            {[openPath] { return openPath; }, [savePath] { return savePath; }});
    }
    // Answers the overwrite dialog once it is up.
    void answerForm2(Answer answer) {
        // A zero-delay timer fires only when an event loop runs, so this must be armed before the
        // save that raises the dialog. If no dialog is showing when it fires, the visibility check
        // fails. The two label texts are stored for the test to check after the save returns.
        QTimer::singleShot(0, this, [this, answer] {
            OverwriteDialog* dialog = form().fileActions().overwriteDialog();
            QVERIFY(dialog->isVisible());
            m_form2Label1 = dialog->fileNameLabel()->text();
            m_form2Label2 = dialog->questionLabel()->text();
            // The close box is expected to act like Abandon: the file and the title are both kept.
            if (answer == Answer::CloseBox)
                dialog->close();
            else
                QTest::mouseClick(dialog->findChild<QPushButton*>(answer == Answer::Confirm
                                                                      ? QStringLiteral("Button1")
                                                                      : QStringLiteral("Button2")),
                                  Qt::LeftButton);
        });
    }
    // Only the open answer is set. A save reached from here would see a cancelled dialog.
    void load(const QString& p) {
        answerDialogs(p, {});
        form().fileActions().onOpenClicked();
    }
    void save(const QString& p) {
        answerDialogs({}, p);
        form().fileActions().onSaveClicked();
    }
    // The user changes a byte, as a cell edit would.
    void edit(int offset) {
        // XOR with 0x5A always changes the byte, because 0x5A is not zero. After init, byte 7 is
        // 0xA7, and it becomes 0xFD.
        form().document().setByte(offset, std::uint8_t(form().image()[std::size_t(offset)] ^ 0x5A),
                                  QStringLiteral("edit"));
    }

    // Torn down in the reverse of this order by cleanup.
    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<Window> m_window;
    // Texts of the overwrite dialog's file-name and question labels, as answerForm2 last saw them.
    QString m_form2Label1, m_form2Label2;
};

void FilesTest::init() {
    m_config = std::make_unique<TempConfig>();
    m_files = std::make_unique<QTemporaryDir>();
    m_window = std::make_unique<Window>();
    m_window->show();
    // Switches TabControl1 to index 1, so the tests work from the data page.
    m_window->child<TabControl>(QStringLiteral("TabControl1"))->setCurrentIndex(1);
    // An image that is not all zero, so "kept" and "replaced" differ.
    SpdImage image{};
    // Byte i becomes 0xA0 ^ (i & 0x3F). For example, i = 0 gives 0xA0 and i = 65 gives 0xA1. The
    // pattern repeats every 64 bytes, and the high bits of 0xA0 keep every byte nonzero.
    for (int i = 0; i < 512; ++i)
        image[std::size_t(i)] = std::uint8_t(0xA0 ^ (i & 0x3F));
    PutImage(form(), image);
}

// Reverse of init: the window goes first, then the temporary folder, then the config.
void FilesTest::cleanup() {
    m_window.reset();
    m_files.reset();
    m_config.reset();
}

// Sizes around the 512-byte boundary: empty, short, exact, and two longer files.
void FilesTest::loadTakesTheFirst512Bytes_data() {
    QTest::addColumn<int>("size");
    for (int size : {0, 100, 512, 600, 1000})
        QTest::addRow("%d bytes", size) << size;
}

void FilesTest::loadTakesTheFirst512Bytes() {
    QFETCH(int, size);
    const QByteArray before = ImageBytes(form());
    const QByteArray content = Pattern(size, 7);
    Write(path(QStringLiteral("room.SPD")), content);
    load(path(QStringLiteral("room.SPD")));
    // For 100 bytes, the first 100 come from the file and bytes 100 to 511 keep their earlier
    // values. For 1000 bytes, only the first 512 are taken. For 0 bytes the image is unchanged,
    // yet the title still names the file.
    const int taken = std::min(size, 512);
    QCOMPARE(ImageBytes(form()), content.left(taken) + before.mid(taken));
    QCOMPARE(form().windowTitle(), QStringLiteral("Farrowlink - room.SPD"));
    // Cells 0 and 255 show that the grid was redrawn from the new image and not left with its old
    // text.
    QCOMPARE(form().byteGrid().cell(0)->text(),
             QString::fromStdString(ByteToHex(form().image()[0])));
    QCOMPARE(form().byteGrid().cell(255)->text(),
             QString::fromStdString(ByteToHex(form().image()[255])));
    QVERIFY(m_window->messages.isEmpty());
}

void FilesTest::cancelledDialogsChangeNothing() {
    const QByteArray before = ImageBytes(form());
    // Both answers empty means both dialogs are cancelled. The title stays the plain startup one,
    // and no file is created.
    answerDialogs({}, {});
    form().fileActions().onOpenClicked();
    form().fileActions().onSaveClicked();
    QCOMPARE(ImageBytes(form()), before);
    QCOMPARE(form().windowTitle(), QStringLiteral("Keyloom"));
    QCOMPARE(QDir(m_files->path()).entryList(QDir::Files).size(), 0);
}

// Never the working folder, which for a menu entry is the program's own.
void FilesTest::dialogsStartWhereLastUsedElseInDocuments() {
    // The first filter is *.SPD, so that is the one the open dialog starts with.
    QCOMPARE(FileActions::openFilters().split(QStringLiteral(";;")).first(),
             QStringLiteral("*.SPD"));
    // HOME is saved here and restored at the end, because the dialog folder defaults to
    // HOME/Documents.
    const QByteArray oldHome = qgetenv("HOME");
    const QString home = path(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/Documents")));
    qputenv("HOME", home.toLocal8Bit());
    // A new Window is built so it reads the changed HOME when it is constructed. Assigning the
    // pointer destroys the earlier window.
    m_window = std::make_unique<Window>();
    QCOMPARE(form().fileActions().dialogFolder(), home + QStringLiteral("/Documents"));

    const QString rooms = path(QStringLiteral("rooms"));
    QVERIFY(QDir().mkpath(rooms));
    Write(rooms + QStringLiteral("/a.SPD"), Pattern(512, 1));
    load(rooms + QStringLiteral("/a.SPD"));
    // The dialog folder follows the folder of the last file loaded and then of the last file
    // saved.
    QCOMPARE(form().fileActions().dialogFolder(), rooms);
    save(path(QStringLiteral("b.SPD")));
    QCOMPARE(form().fileActions().dialogFolder(), m_files->path());

    // The next run starts there too, unless the folder has gone.
    m_window = std::make_unique<Window>();
    QCOMPARE(form().fileActions().dialogFolder(), m_files->path());
    // A stored LastFolder that no longer exists falls back to the Documents folder under HOME.
    m_config->set(QStringLiteral("LastFolder"), rooms + QStringLiteral("/gone"));
    m_window = std::make_unique<Window>();
    QCOMPARE(form().fileActions().dialogFolder(), home + QStringLiteral("/Documents"));
    qputenv("HOME", oldHome);
}

// A 100-byte load replaces only bytes 0 to 99. Saving then writes all 512 bytes, including the
// older bytes from init.
void FilesTest::shortLoadThenSaveKeepsTheOlderRest() {
    const QByteArray before = ImageBytes(form());
    Write(path(QStringLiteral("short.SPD")), Pattern(100, 3));
    load(path(QStringLiteral("short.SPD")));
    save(path(QStringLiteral("out.SPD")));
    QCOMPARE(Read(path(QStringLiteral("out.SPD"))), Pattern(100, 3) + before.mid(100));
}

void FilesTest::saveToANewNameWritesExactly512BytesAsNamed() {
    // The path from the save hook is written as given, with no suffix added. The entry list shows
    // that no second or temporary file is left beside it.
    save(path(QStringLiteral("room12")));
    QCOMPARE(Read(path(QStringLiteral("room12"))), ImageBytes(form()));
    QCOMPARE(QDir(m_files->path()).entryList(QDir::Files), QStringList{QStringLiteral("room12")});
    QCOMPARE(form().windowTitle(), QStringLiteral("Farrowlink - room12"));
}

// Straight from the cell to the save button: the typed byte is in the file.
void FilesTest::typedEditIsSaved() {
    // The byte is typed into cell 3 and save is clicked without leaving the cell. Byte 3 of the
    // file must hold 0x5A, so the save has to pick up the cell's pending text.
    CellEdit* cell = form().byteGrid().cell(3);
    cell->setFocus(Qt::TabFocusReason);
    cell->selectAll();
    QTest::keyClicks(cell, QStringLiteral("5A"));
    save(path(QStringLiteral("a.SPD")));
    QCOMPARE(std::uint8_t(Read(path(QStringLiteral("a.SPD")))[3]), 0x5A);
}

void FilesTest::existingFileIsReplacedOnlyWhenConfirmed_data() {
    QTest::addColumn<Answer>("answer");
    // Row names are the button texts the overwrite dialog shows for Confirm and Abandon.
    QTest::newRow("確認") << Answer::Confirm;
    QTest::newRow("放棄") << Answer::Abandon;
    QTest::newRow("close box") << Answer::CloseBox;
}

void FilesTest::existingFileIsReplacedOnlyWhenConfirmed() {
    QFETCH(Answer, answer);
    const QString target = path(QStringLiteral("old.SPD"));
    Write(target, Pattern(1000, 9));
    // The title is set by hand, so the rows that refuse can show the title is left exactly as it
    // was.
    form().setWindowTitle(QStringLiteral("Farrowlink - earlier.SPD"));
    answerForm2(answer);
    save(target);
    QCOMPARE(m_form2Label1, QStringLiteral("old.SPD"));
    // The file-name label shows only the file name, not the folder.
    QCOMPARE(m_form2Label2, QStringLiteral("檔案已經存在,您要覆蓋它嗎?"));
    QVERIFY(!form().fileActions().overwriteDialog()->isVisible());
    if (answer == Answer::Confirm) {
        QCOMPARE(Read(target), ImageBytes(form()));
        // A replaced file gets a different title prefix than a load or a save to a new name.
        QCOMPARE(form().windowTitle(), QStringLiteral("Keyloom - old.SPD"));
    } else {
        QCOMPARE(Read(target), Pattern(1000, 9));
        QCOMPARE(form().windowTitle(), QStringLiteral("Farrowlink - earlier.SPD"));
    }
}

void FilesTest::namesInAnyScriptAndLength() {
    // 許 is B3 5C in Big5: its second byte is a backslash, which must not split the name.
    const QString deep =
        path(QStringLiteral("教室") + QString(150, u'x') + QStringLiteral("/設定"));
    QVERIFY(QDir().mkpath(deep));
    const QString name = QStringLiteral("許功蓋.SPD");
    const QString full = deep + u'/' + name;
    QVERIFY2(full.toUtf8().size() > 150, qPrintable(full));
    save(full);
    QCOMPARE(form().windowTitle(), QStringLiteral("Farrowlink - ") + name);
    // The second save hits the file the first one made, so the overwrite dialog must come up.
    answerForm2(Answer::Confirm);
    save(full);
    QCOMPARE(m_form2Label1, name);
    QCOMPARE(form().windowTitle(), QStringLiteral("Keyloom - ") + name);
    // The image is zeroed, so the load must bring every byte back from the file.
    PutImage(form(), SpdImage{});
    load(full);
    QCOMPARE(form().windowTitle(), QStringLiteral("Farrowlink - ") + name);
    QCOMPARE(ImageBytes(form()), Read(full));
}

void FilesTest::loadFailureChangesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reasonPart");
    // Each reason fragment is searched for in the single message. "ermission" matches both
    // capitalised and lower-case wording.
    QTest::newRow("missing") << QStringLiteral("gone.SPD") << QStringLiteral("does not exist");
    QTest::newRow("a folder") << QStringLiteral("folder.SPD") << QStringLiteral("folder");
    QTest::newRow("unreadable") << QStringLiteral("locked.SPD") << QStringLiteral("ermission");
    // It exists, under bytes that reach the window as U+FFFD: not "does not exist".
    QTest::newRow("a name that is not UTF-8") << QStringLiteral("caf\uFFFD.SPD")
                                              << QStringLiteral("not UTF-8");
}

void FilesTest::loadFailureChangesNothing() {
    QFETCH(QString, name);
    QFETCH(QString, reasonPart);
    // Only the folder and locked rows need setup. The missing row relies on the fresh temporary
    // folder being empty.
    if (name == QStringLiteral("folder.SPD"))
        QVERIFY(QDir().mkpath(path(name)));
    if (name == QStringLiteral("locked.SPD")) {
        // Root bypasses permission bits, so an unreadable file cannot be made for root.
        if (geteuid() == 0)
            QSKIP("root reads any file; this case runs in the unprivileged pass");
        Write(path(name), Pattern(512, 1));
        // The owner keeps write permission but loses read, so opening the file for reading fails.
        QVERIFY(QFile::setPermissions(path(name), QFileDevice::WriteOwner));
    }
    // Qt cannot name it to remove it with the folder: gone when the case ends.
    struct OddName {
        QByteArray bytes;
        ~OddName() {
            if (!bytes.isEmpty())
                ::unlink(bytes.constData());
        }
    } oddName;
    if (name.contains(QChar(0xFFFD))) {
        // 0xE9 followed by '.' is not a valid UTF-8 sequence. The file really exists, but
        // path(name), built from U+FFFD, does not name it.
        oddName.bytes = QFile::encodeName(m_files->path()) + "/caf\xE9.SPD";
        // O_CREAT makes an empty file under the raw name. Only its existence matters, so it is
        // closed at once.
        const int fd = ::open(oddName.bytes.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    form().byteGrid().cell(0)->setText(QStringLiteral("7E")); // views must not be refreshed either
    // The image is taken after the cell text is changed, so a refresh from the image would undo
    // the "7E".
    const QByteArray before = ImageBytes(form());
    load(path(name));
    QCOMPARE(ImageBytes(form()), before);
    QCOMPARE(form().windowTitle(), QStringLiteral("Keyloom"));
    QCOMPARE(form().byteGrid().cell(0)->text(), QStringLiteral("7E"));
    // Exactly one message, naming the file and giving the reason.
    QCOMPARE(m_window->messages.size(), 1);
    QVERIFY2(m_window->messages.first().contains(name), qPrintable(m_window->messages.first()));
    QVERIFY2(m_window->messages.first().contains(reasonPart),
             qPrintable(m_window->messages.first()));
}

void FilesTest::saveFailureKeepsTheOldFile_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("a name that is a folder") << QStringLiteral("folder");
    QTest::newRow("inside a file, not a folder") << QStringLiteral("notdir");
    QTest::newRow("read-only folder") << QStringLiteral("readonly");
}

void FilesTest::saveFailureKeepsTheOldFile() {
    QFETCH(QString, where);
    QString target;
    QString keep; // a file that must come through whole
    // Three setups. In the first, the target is a folder holding a file. In the second, the target
    // lies under a plain file. In the third, the target is a read-only file in a read-only folder.
    if (where == QStringLiteral("folder")) {
        target = path(QStringLiteral("dir.SPD"));
        QVERIFY(QDir().mkpath(target));
        keep = target + QStringLiteral("/inside");
        Write(keep, "inside");
    } else if (where == QStringLiteral("notdir")) {
        keep = path(QStringLiteral("plain"));
        Write(keep, "plain");
        target = keep + QStringLiteral("/x.SPD");
    } else {
        if (geteuid() == 0)
            QSKIP("root writes anywhere; this case runs in the unprivileged pass");
        QVERIFY(QDir().mkpath(path(QStringLiteral("ro"))));
        keep = target = path(QStringLiteral("ro/old.SPD"));
        Write(keep, Pattern(700, 5));
        QVERIFY(QFile::setPermissions(path(QStringLiteral("ro")),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY(QFile::setPermissions(keep, QFileDevice::ReadOwner));
    }
    const QByteArray kept = Read(keep);
    // Only an existing target raises the overwrite question. Arming the answer for the target
    // under a plain file would fail the timer's visibility check.
    if (QFileInfo::exists(target))
        answerForm2(Answer::Confirm);
    save(target);
    // The file that must survive is compared byte for byte with its content before the save.
    QCOMPARE(Read(keep), kept);
    QCOMPARE(form().windowTitle(), QStringLiteral("Keyloom"));
    QCOMPARE(m_window->messages.size(), 1);
    QVERIFY(m_window->messages.first().contains(QFileInfo(target).fileName()));
    // Write permission goes back on the folder, so the temporary folder can delete its contents at
    // cleanup.
    if (where == QStringLiteral("readonly"))
        QFile::setPermissions(path(QStringLiteral("ro")), QFileDevice::ReadOwner |
                                                              QFileDevice::WriteOwner |
                                                              QFileDevice::ExeOwner);
}

void FilesTest::fullDiskKeepsTheOldFile() {
    // A file size limit makes the disk "full" after 100 bytes, for root too.
    const QString target = path(QStringLiteral("full.SPD"));
    Write(target, Pattern(80, 2));
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered, so it can be raised back. The 80-byte old file fits under
    // 100 bytes, but a 512-byte image does not.
    small.rlim_cur = 100;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    answerForm2(Answer::Confirm);
    save(target);
    // The limit is restored before any check that could return early, so later tests are not
    // limited.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    QCOMPARE(Read(target), Pattern(80, 2));
    QCOMPARE(form().windowTitle(), QStringLiteral("Keyloom"));
    QCOMPARE(m_window->messages.size(), 1);
    // Only the old file remains: no partial or temporary file is left behind.
    QCOMPARE(QDir(m_files->path()).entryList(QDir::Files), QStringList{QStringLiteral("full.SPD")});
}

void FilesTest::overwriteDialogAsDesigned() {
    OverwriteDialog* dialog = form().fileActions().overwriteDialog();
    QVERIFY(!dialog->isVisible()); // created hidden with the main window
    QVERIFY(!dialog->windowTitle().isEmpty());
    // Expected geometry for each control. The label rows have no text to check.
    const struct {
        const char* name;
        QRect geometry;
        const char* text;
    } controls[] = {{"Label1", {16, 16, 209, 25}, nullptr},
                    {"Label2", {8, 48, 217, 25}, nullptr},
                    {"Button1", {40, 88, 65, 33}, "確認"},
                    {"Button2", {136, 88, 65, 33}, "放棄"}};
    for (const auto& c : controls) {
        QWidget* w = Child(*dialog, QLatin1String(c.name));
        QCOMPARE(w->geometry(), c.geometry);
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            QCOMPARE(button->text(), QString::fromUtf8(c.text));
            // Neither button is default or autoDefault, so pressing Return cannot pick one.
            QVERIFY(!button->isDefault() && !button->autoDefault());
        }
    }
    // Tab moves from Button1 to Button2.
    QCOMPARE(Child(*dialog, QStringLiteral("Button1"))->nextInFocusChain()->objectName(),
             QStringLiteral("Button2"));
    // A long name is cut at the label's width, never widens the dialog.
    Write(path(QString(80, u'n') + QStringLiteral(".SPD")), "x");
    answerForm2(Answer::Abandon);
    save(path(QString(80, u'n') + QStringLiteral(".SPD")));
    // Label1 keeps its designed width of 209 after showing the long name.
    QCOMPARE(Child(*dialog, QStringLiteral("Label1"))->width(), 209);
}

// The window's save goes through storage: a FIFO, socket, device or a link to
// one (or to nothing) is refused after the overwrite question, with a message,
// and left as it was; the title does not change.
void FilesTest::saveReplacesOnlyRegularFiles_data() {
    // The kind tells MakeSpecial what to create. The reason fragment is looked for in the message.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("fifo") << "fifo"
                          << "named pipe";
    QTest::newRow("socket") << "socket"
                            << "socket";
    QTest::newRow("device") << "device"
                            << "device";
    QTest::newRow("link to a fifo") << "link to fifo"
                                    << "named pipe";
    QTest::newRow("link to nothing") << "dangling link"
                                     << "does not exist";
}

void FilesTest::saveReplacesOnlyRegularFiles() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString target = path(QStringLiteral("target.SPD"));
    // MakeSpecial reports false when this kind of file cannot be created here.
    if (!MakeSpecial(kind, target))
        QSKIP("cannot make this kind of file here (a device node needs root)");
    // Identity is compared before and after, to show the special file was not replaced or changed.
    const QString before = Identity(target);
    answerForm2(Answer::Confirm);
    save(target);
    QCOMPARE(Identity(target), before);
    QCOMPARE(form().windowTitle(), QStringLiteral("Keyloom"));
    QCOMPARE(m_window->messages.size(), 1);
    QVERIFY2(m_window->messages.first().contains(reason), qPrintable(m_window->messages.first()));
}

// A 255-byte name saves (QSaveFile's own temporary would not fit beside it); a
// name that came through as U+FFFD (not UTF-8) is refused, and no file of the
// mangled name appears.
void FilesTest::saveLongAndNonUtf8Names() {
    // 251 n's plus ".SPD" make 255 bytes, the usual largest single name on Linux file systems.
    const QString name = QString(251, u'n') + QStringLiteral(".SPD");
    save(path(name));
    QCOMPARE(form().windowTitle(), QStringLiteral("Farrowlink - ") + name);
    QCOMPARE(Read(path(name)), ImageBytes(form()));
    QVERIFY(m_window->messages.isEmpty());

    // The raw bytes, with a lone 0xE9, come through fromLocal8Bit. Under a UTF-8 locale that
    // yields U+FFFD, as a dialog would pass it on.
    const QString mangled = QString::fromLocal8Bit(QFile::encodeName(path({})) + "caf\xE9.SPD");
    save(mangled);
    QCOMPARE(m_window->messages.size(), 1);
    QVERIFY2(m_window->messages.first().contains(QStringLiteral("not UTF-8")),
             qPrintable(m_window->messages.first()));
    // The title still names the 255-byte file from the first save.
    QVERIFY(!QFile::exists(mangled));
    QCOMPARE(form().windowTitle(), QStringLiteral("Farrowlink - ") + name);
}

// The title marks edits that are in no file and no panel; what the design
// gives stays exactly as it was while there are none.
void FilesTest::modifiedMarkFollowsWhatWasKept() {
    // Byte 7 goes from 0xA7 to 0xFD.
    edit(7);
    QVERIFY(form().isWindowModified());
    // windowTitle keeps Qt's "[*]" placeholder. The native title shows it as "*" while the window
    // is marked modified.
    QCOMPARE(form().windowTitle(), QStringLiteral("Keyloom[*]"));
    QCOMPARE(form().windowHandle()->title(), QStringLiteral("Keyloom*"));
    save(path(QStringLiteral("a.SPD")));
    QVERIFY(!form().isWindowModified());
    QCOMPARE(form().windowTitle(), QStringLiteral("Farrowlink - a.SPD"));
    form().byteGrid().cell(0)->setFocus();
    // Undo brings the image back to its state before the edit. That no longer matches what was
    // saved, so the window is marked modified again.
    Press(form(), keys::kUndo); // the edit is undone: not what the file holds
    QVERIFY(form().isWindowModified());
    QCOMPARE(form().windowHandle()->title(), QStringLiteral("Farrowlink - a.SPD*"));
    // Redo restores exactly the saved bytes, so the modified mark clears.
    Press(form(), keys::kRedo); // back to what the file holds
    QVERIFY(!form().isWindowModified());
    QCOMPARE(form().windowTitle(), QStringLiteral("Farrowlink - a.SPD"));
    edit(8);
    load(path(QStringLiteral("a.SPD"))); // Discard, by the fixture's answer
    // The edit to byte 8 raises one question, and loading the file clears the mark.
    QCOMPARE(m_window->questions.size(), 1);
    QVERIFY(!form().isWindowModified());
}

void FilesTest::ctrlSSavesToTheFileInUse_data() {
    QTest::addColumn<QString>("fileInUse"); // how the window came to one, if at all
    QTest::addColumn<QKeySequence>("key");  // none: the save button
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QString>("title");
    // An empty key sequence marks the row that clicks the save button instead of pressing a key.
    const QKeySequence button;
    QTest::newRow("Ctrl+S, no file")
        << QString() << keys::kSave << true << QStringLiteral("Farrowlink - new.SPD");
    QTest::newRow("Ctrl+S, a loaded file")
        << QStringLiteral("load") << keys::kSave << false << QStringLiteral("Keyloom - room.SPD");
    QTest::newRow("Ctrl+S, a file saved to")
        << QStringLiteral("save") << keys::kSave << false << QStringLiteral("Keyloom - room.SPD");
    // The file is loaded and then deleted. Ctrl+S writes it back with no dialog and no overwrite
    // question. The title takes the new-file prefix, because nothing existed to replace.
    QTest::newRow("Ctrl+S, the file gone since") << QStringLiteral("gone") << keys::kSave << false
                                                 << QStringLiteral("Farrowlink - room.SPD");
    QTest::newRow("Ctrl+Shift+S, a loaded file") << QStringLiteral("load") << keys::kSaveAs << true
                                                 << QStringLiteral("Farrowlink - new.SPD");
    QTest::newRow("存檔, a loaded file")
        << QStringLiteral("load") << button << true << QStringLiteral("Farrowlink - new.SPD");
}

void FilesTest::ctrlSSavesToTheFileInUse() {
    QFETCH(QString, fileInUse);
    QFETCH(QKeySequence, key);
    QFETCH(bool, dialog);
    QFETCH(QString, title);
    const QString room = path(QStringLiteral("room.SPD"));
    Write(room, Pattern(512, 4));
    if (fileInUse == QStringLiteral("load") || fileInUse == QStringLiteral("gone"))
        load(room);
    if (fileInUse == QStringLiteral("save")) {
        answerForm2(Answer::Confirm);
        save(room);
    }
    if (fileInUse == QStringLiteral("gone"))
        QVERIFY(QFile::remove(room));
    edit(20);
    // The open answer is empty. The fixture counts the file dialogs it answers in fileDialogs.
    m_window->answerFileDialogs({}, path(QStringLiteral("new.SPD")));
    // The overwrite question must not come up; should it, it is abandoned.
    bool overwriteAsked = false;
    // This guard only records and rejects. The check after the key press is what fails the test.
    QTimer::singleShot(0, this, [this, &overwriteAsked] {
        if (form().fileActions().overwriteDialog()->isVisible()) {
            overwriteAsked = true;
            form().fileActions().overwriteDialog()->reject();
        }
    });
    // A grid cell holds the focus, so the shortcut is pressed from inside the data page.
    form().byteGrid().cell(3)->setFocus();
    if (key.isEmpty())
        QTest::mouseClick(m_window->child(QStringLiteral("SpeedButtonSave")), Qt::LeftButton);
    else
        Press(form(), key);
    // A dialog is expected only when no file is in use, for Save As, and for the button.
    QCOMPARE(m_window->fileDialogs, dialog ? 1 : 0);
    QVERIFY(!overwriteAsked);
    // Whichever file should have been written must now hold the edited image.
    QCOMPARE(Read(dialog ? path(QStringLiteral("new.SPD")) : room), ImageBytes(form()));
    QCOMPARE(form().windowTitle(), title);
    QVERIFY(m_window->messages.isEmpty());
}

void FilesTest::saveDialogOffersSpdAndAddsTheSuffix() {
    Write(path(QStringLiteral("room.SPD")), Pattern(512, 1));
    load(path(QStringLiteral("room.SPD")));
    QFileDialog suggesting;
    // The Qt widget dialog is used, so its child fileNameEdit can be found and typed into.
    suggesting.setOption(QFileDialog::DontUseNativeDialog);
    form().fileActions().prepareSaveDialog(suggesting);
    QCOMPARE(suggesting.nameFilters(),
             (QStringList{QStringLiteral("*.SPD"), QStringLiteral("All files (*)")}));
    // With a file in use, the dialog starts with that file selected.
    QCOMPARE(suggesting.selectedFiles(), QStringList{path(QStringLiteral("room.SPD"))});

    // A name typed without an extension gets one. (Nothing suggested and no name
    // like another's: the dialog would select that file once it has read the folder.)
    form().document().setFilePath({});
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    form().fileActions().prepareSaveDialog(dialog);
    dialog.show();
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    // "hall2" has no extension. Return accepts the dialog, and prepareSaveDialog's setup must make
    // the accepted name end in .SPD.
    QTest::keyClicks(name, QStringLiteral("hall2"));
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedFiles(), QStringList{path(QStringLiteral("hall2.SPD"))});
}

void FilesTest::suffixOnlyWhereTheNameHasNone_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("used");
    // Each row gives a name, the chosen path and the expected path. Only the last path part
    // counts. A .spd in any case, or any other extension, is kept, and a dot in a folder name does
    // not count.
    const char* rows[][3] = {
        {"no extension", "/r/room1", "/r/room1.SPD"},
        {".SPD", "/r/room1.SPD", "/r/room1.SPD"},
        {".spd", "/r/room1.spd", "/r/room1.spd"},
        {"another extension", "/r/room.1", "/r/room.1"},
        {"a dot in the folder only", "/r/v1.2/room", "/r/v1.2/room.SPD"},
    };
    for (const auto& row : rows)
        QTest::newRow(row[0]) << QString::fromUtf8(row[1]) << QString::fromUtf8(row[2]);
}

void FilesTest::suffixOnlyWhereTheNameHasNone() {
    QFETCH(QString, chosen);
    QFETCH(QString, used);
    QCOMPARE(FileActions::withSpdSuffix(chosen), used);
}

void FilesTest::unsavedEditsAskSaveDiscardOrCancel_data() {
    using B = QMessageBox::StandardButton;
    QTest::addColumn<QString>("way");      // close, the open button, Ctrl+O
    QTest::addColumn<int>("answer");       // the button, or none: nothing is unsaved
    QTest::addColumn<bool>("fileInUse");   // Save goes there without a dialog
    QTest::addColumn<QString>("saveName"); // what the save dialog answers; empty: cancelled
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<QString>("savedTo");
    // NoButton marks the row where nothing is edited, so no question should be asked.
    const int none = QMessageBox::NoButton;
    QTest::newRow("close: Save, file in use")
        << "close" << int(B::Save) << true << QString() << true << "room.SPD";
    QTest::newRow("close: Save, named in the dialog")
        << "close" << int(B::Save) << false << "new.SPD" << true << "new.SPD";
    QTest::newRow("close: Save, dialog cancelled")
        << "close" << int(B::Save) << false << QString() << false << QString();
    QTest::newRow("close: Discard")
        << "close" << int(B::Discard) << false << QString() << true << QString();
    QTest::newRow("close: Cancel")
        << "close" << int(B::Cancel) << true << QString() << false << QString();
    QTest::newRow("open button: Save, file in use")
        << "open" << int(B::Save) << true << QString() << true << "room.SPD";
    QTest::newRow("open button: Discard")
        << "open" << int(B::Discard) << true << QString() << true << QString();
    QTest::newRow("open button: Cancel")
        << "open" << int(B::Cancel) << true << QString() << false << QString();
    QTest::newRow("Ctrl+O: Save, dialog cancelled")
        << "Ctrl+O" << int(B::Save) << false << QString() << false << QString();
    QTest::newRow("Ctrl+O: nothing unsaved")
        << "Ctrl+O" << none << true << QString() << true << QString();
}

void FilesTest::unsavedEditsAskSaveDiscardOrCancel() {
    QFETCH(QString, way);
    QFETCH(int, answer);
    QFETCH(bool, fileInUse);
    QFETCH(QString, saveName);
    QFETCH(bool, goesOn);
    QFETCH(QString, savedTo);
    const QString room = path(QStringLiteral("room.SPD"));
    const QString other = path(QStringLiteral("other.SPD"));
    Write(room, Pattern(512, 2));
    Write(other, Pattern(512, 3));
    // Loading room.SPD first gives Save a file to go to without a dialog.
    if (fileInUse)
        load(room);
    // Only an edit makes the window ask before closing or opening.
    if (answer != QMessageBox::NoButton)
        edit(30);
    const QByteArray edited = ImageBytes(form());
    // The fixture answers the save, discard or cancel question with this button.
    m_window->choice = QMessageBox::StandardButton(answer);
    // The open dialog answers with other.SPD. The save dialog answers with saveName, or is
    // cancelled when saveName is empty.
    m_window->answerFileDialogs(other, saveName.isEmpty() ? QString() : path(saveName));
    if (way == QStringLiteral("close")) {
        form().close();
    } else if (way == QStringLiteral("open")) {
        QTest::mouseClick(m_window->child(QStringLiteral("SpeedButtonOpen")), Qt::LeftButton);
    } else {
        form().byteGrid().cell(0)->setFocus();
        Press(form(), keys::kOpen);
    }
    if (answer == QMessageBox::NoButton) {
        QVERIFY(m_window->questions.isEmpty());
    } else {
        QCOMPARE(m_window->questions.size(), 1);
        // The question offers Save, Discard and Cancel, with Save as the default.
        QCOMPARE(m_window->lastButtons,
                 QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        QCOMPARE(m_window->lastDefault, QMessageBox::Save);
    }
    // For close, going on means the window is hidden. For open, it means other.SPD's bytes (seed
    // 3) were loaded.
    if (way == QStringLiteral("close"))
        QCOMPARE(!form().isVisible(), goesOn);
    else
        QCOMPARE(ImageBytes(form()) == Pattern(512, 3), goesOn);
    // When the action is stopped, the edited image is still in place.
    if (!goesOn)
        QCOMPARE(ImageBytes(form()), edited); // nothing lost
    // A save must write the edited bytes. Without one, a loaded room.SPD keeps its seed-2 content.
    if (!savedTo.isEmpty())
        QCOMPARE(Read(path(savedTo)), edited);
    else if (fileInUse)
        QCOMPARE(Read(room), Pattern(512, 2));
}

// QTEST_MAIN creates the application and runs every private slot. The .moc include is needed
// because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(FilesTest)
#include "test_files.moc"
