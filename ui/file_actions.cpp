// .SPD files from the data page: load, save, and the overwrite after the user
// has confirmed it.
#include "file_actions.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QToolButton>

#include "report/handover_report.h"
#include "storage/settings_store.h"
#include "storage/spd_file.h"
#include "storage/utf8.h"
#include "ui/image_document.h"
#include "ui/overwrite_dialog.h"
#include "ui/pictures.h"
#include "ui/recent_files.h"
#include "ui/widgets.h"
#include "ui/window_keys.h"

namespace keyloom {

namespace {

// The window words file failures itself, in its own language; what storage/
// reports is for keyloom-cli and the logs.
QString LoadProblem(const QString& path) {
    const QFileInfo info(path);
    const QString name = SpdFileName(path);
    // A name that was not UTF-8 reaches the window with U+FFFD for its bytes:
    // the file may well exist, under a name this one cannot stand for.
    if (path.contains(QChar(0xFFFD)))
        return FileActions::tr("The name \"%1\" is not UTF-8: which file it means cannot be "
                               "told. Rename the file (or its folder) to a UTF-8 name, then open "
                               "it again.")
            .arg(name);
    // Checked from the plainest cause down: a path that exists, is no folder and is readable but
    // still failed to load gets the last, general text.
    if (!info.exists())
        return FileActions::tr("\"%1\" does not exist.").arg(name);
    if (info.isDir())
        return FileActions::tr("\"%1\" is a folder.").arg(name);
    if (!info.isReadable())
        return FileActions::tr("You have no permission to read \"%1\".").arg(name);
    return FileActions::tr("\"%1\" could not be read.").arg(name);
}

// The storage layer's refusal of the target itself comes first. Only when it has none do the
// folder and permission tests run, and a target that passes them all is taken to have failed while
// being written.
QString SaveProblem(const QString& path) {
    const QFileInfo info(path);
    const QString name = SpdFileName(path);
    switch (SaveTargetRefusal(path)) {
    case SaveRefusal::None:
        break;
    case SaveRefusal::NotUtf8:
        return FileActions::tr("The name \"%1\" is not UTF-8: which file it means cannot be "
                               "told. Choose a name in UTF-8.")
            .arg(name);
    case SaveRefusal::LinkToNothing:
        return FileActions::tr("\"%1\" is a link to %2, which does not exist.")
            .arg(name, QDir::toNativeSeparators(info.symLinkTarget()));
    case SaveRefusal::Folder:
        return FileActions::tr("\"%1\" is a folder.").arg(name);
    case SaveRefusal::NamedPipe:
        return FileActions::tr("\"%1\" is a named pipe; a save only replaces a regular file.")
            .arg(name);
    case SaveRefusal::Socket:
        return FileActions::tr("\"%1\" is a socket; a save only replaces a regular file.")
            .arg(name);
    case SaveRefusal::Device:
        return FileActions::tr("\"%1\" is a device; a save only replaces a regular file.")
            .arg(name);
    case SaveRefusal::NotRegular:
        return FileActions::tr("\"%1\" is no ordinary file (a folder, a device or a pipe).")
            .arg(name);
    }
    // The folder's existence is tested before permissions, since a missing folder would also read
    // as not writable.
    if (!QFileInfo(info.absolutePath()).isDir())
        return FileActions::tr("The folder for \"%1\" does not exist.").arg(name);
    // Either the folder refuses new files, or an existing file refuses writing; a file not there
    // yet needs only the folder's permission.
    if (!QFileInfo(info.absolutePath()).isWritable() || (info.exists() && !info.isWritable()))
        return FileActions::tr("You have no permission to write \"%1\" in its folder.").arg(name);
    return FileActions::tr("\"%1\" could not be written in full (is the disk full?).").arg(name);
}

} // namespace

// m_dialogParent starts as the tool panel's window; createOverwriteDialog() later replaces it with
// the window passed there.
FileActions::FileActions(QWidget* toolPanel, ImageDocument& document)
    : QObject(toolPanel), m_document(document), m_dialogParent(toolPanel->window()) {
    m_openButton =
        MakePictureButton(toolPanel, "SpeedButtonOpen", {208, 24, 50, 60},
                          DrawToolButtonPicture(ButtonPicture::OpenFolder, QStringLiteral("開檔")),
                          tr("Open an .SPD file (%1)").arg(KeyText(keys::kOpen)));
    m_saveButton = MakePictureButton(
        toolPanel, "SpeedButtonSave", {260, 24, 50, 60},
        DrawToolButtonPicture(ButtonPicture::Diskette, QStringLiteral("存檔")),
        tr("Save the image to a file you choose (%1). %2 saves to the file in use.")
            .arg(KeyText(keys::kSaveAs), KeyText(keys::kSave)));
    connect(m_openButton, &QToolButton::clicked, this, [this] { onOpenClicked(); });
    connect(m_saveButton, &QToolButton::clicked, this, [this] { onSaveClicked(); });
    // The recent-files control hangs on the open button and reports through this object's own
    // signals, so whoever uses FileActions connects only to it.
    m_recentFiles = new RecentFiles(toolPanel, m_openButton);
    connect(m_recentFiles, &RecentFiles::openWanted, this, &FileActions::openWanted);
    connect(m_recentFiles, &RecentFiles::userMessage, this, &FileActions::userMessage);

    // The save button's right click: the other ways of putting the image on paper.
    auto* saveMenu = new QMenu(toolPanel);
    // Parented to the tool panel, the menu lives as long as the panel, which keeps the pointer
    // captured by the lambda below valid.
    saveMenu->setObjectName(QStringLiteral("SaveMenu"));
    connect(saveMenu->addAction(tr("Handover sheet (PDF)…")), &QAction::triggered, this,
            [this] { writeHandoverSheet(); });
    m_saveButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_saveButton, &QWidget::customContextMenuRequested, this,
            [this, saveMenu](const QPoint& at) { saveMenu->popup(m_saveButton->mapToGlobal(at)); });
}

// saveAs() dereferences m_overwriteDialog when the chosen path is taken, so this must run before
// any save onto an existing file.
void FileActions::createOverwriteDialog(QWidget* window) {
    m_dialogParent = window;
    m_overwriteDialog = new OverwriteDialog(window);
}

// The recent-files list is switched together with the open button, so neither way of opening stays
// available while the other is off.
void FileActions::setOpenEnabled(bool enabled) {
    m_openButton->setEnabled(enabled);
    m_recentFiles->setEnabled(enabled);
}

// With keep off, folderUsed() still tracks the folder for this run but no longer writes it to the
// settings.
void FileActions::setKeepBetweenRuns(bool keep) {
    m_rememberFolder = keep;
    m_recentFiles->setKeepBetweenRuns(keep);
}

QList<QWidget*> FileActions::buttons() const {
    return {m_openButton, m_recentFiles->button(), m_saveButton};
}

// Tries the folder used this run, else the stored one, and takes it only if it is still a folder.
// A run folder that has since gone is not replaced by the stored one: the choice falls through to
// documents, then home.
QString FileActions::dialogFolder() const {
    const QString used = m_lastFolder.isEmpty() ? SettingsStore().lastFolder() : m_lastFolder;
    if (!used.isEmpty() && QFileInfo(used).isDir())
        return used;
    // An empty start folder would make the dialog open in the working folder,
    // which for a menu entry is wherever the program happens to be.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString FileActions::openFilters() {
    // A file saved without the extension can still be found.
    return QStringLiteral("*.SPD;;") + tr("All files (*)");
}

void FileActions::prepareSaveDialog(QFileDialog& dialog) const {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The same filter string, split at ";;", gives the dialog its two filters.
    dialog.setNameFilters(openFilters().split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(QStringLiteral("SPD"));
    // The existence test and the dialog of our own take the place of the
    // toolkit's prompt.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDirectory(dialogFolder());
    // With a file in use the dialog starts on it, so Save As proposes the current name.
    if (!m_document.filePath().isEmpty())
        dialog.selectFile(m_document.filePath());
}

// Only a name with no dot at all gets ".SPD": "room" becomes "room.SPD", while "room.bak" stays as
// it is; an empty name (a path ending in a separator) is left alone.
QString FileActions::withSpdSuffix(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty() || name.contains(u'.'))
        return path;
    return path + QStringLiteral(".SPD");
}

// Runs before any file is read or written, so even a failed load or save moves the next dialog to
// that folder.
void FileActions::folderUsed(const QString& path) {
    m_lastFolder = QFileInfo(path).absolutePath();
    if (m_rememberFolder)
        SettingsStore().setLastFolder(m_lastFolder);
}

QString FileActions::askOpenPath() {
    // A function set in m_fileDialogs takes the place of the system dialog; its empty answer
    // counts as a cancel, like the dialog's.
    if (m_fileDialogs.open)
        return m_fileDialogs.open();
    return QFileDialog::getOpenFileName(m_dialogParent, tr("Open SPD file"), dialogFolder(),
                                        openFilters());
}

QString FileActions::askSheetPath() {
    if (m_fileDialogs.sheet)
        return m_fileDialogs.sheet();
    // completeBaseName drops only the last suffix: "hall.v2.SPD" proposes "hall.v2.pdf".
    const QString name = m_document.filePath().isEmpty()
                             ? tr("handover sheet")
                             : QFileInfo(m_document.filePath()).completeBaseName();
    QString path = QFileDialog::getSaveFileName(
        m_dialogParent, tr("Handover sheet"),
        QDir(dialogFolder()).filePath(name + QStringLiteral(".pdf")), tr("PDF documents (*.pdf)"));
    // A name typed without a suffix gets ".pdf"; one with any suffix keeps it.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    return path;
}

QString FileActions::askSavePath() {
    if (m_fileDialogs.save)
        return m_fileDialogs.save();
    QFileDialog dialog(m_dialogParent, tr("Save SPD file"));
    prepareSaveDialog(dialog);
    // A cancelled dialog, or one accepted with no file, gives the empty path that every caller
    // reads as "do nothing".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // A system dialog may not add the suffix itself.
    return withSpdSuffix(dialog.selectedFiles().first());
}

// Only asks for a path; the load itself happens wherever openWanted is handled.
void FileActions::onOpenClicked() {
    const QString path = askOpenPath();
    if (!path.isEmpty())
        emit openWanted(path);
}

// Unlike load(), this leaves the document untouched: the image read here leaves only through
// compareWanted.
void FileActions::onCompareWithFileClicked() {
    const QString path = askOpenPath();
    if (path.isEmpty())
        return;
    folderUsed(path);
    // The file as its load alone gives it: its bytes, then zeros.
    SpdImage image{};
    if (!LoadSpdFile(path, image)) {
        emit userMessage(tr("File not compared"), LoadProblem(path));
        return;
    }
    emit compareWanted(image, SpdFileName(path));
}

bool FileActions::writeHandoverSheet() {
    // gatherEdits() commits every typed cell and returns the offsets whose text was no byte; any
    // such offset stops the sheet before a path is asked for.
    const QList<int> unreadable = m_document.gatherEdits();
    if (!unreadable.isEmpty()) {
        emit userMessage(tr("No handover sheet"),
                         tr("No sheet was made: the cells of bytes %1 hold text that is not a "
                            "byte, so the sheet would not show what the window shows. Correct "
                            "them first.")
                             .arg(UnreadableCellsText(unreadable)));
        return false;
    }
    const QString path = askSheetPath();
    if (path.isEmpty())
        return false;
    folderUsed(path);
    HandoverPage page;
    // Named after the file only when the file holds what the sheet shows.
    const QString file = m_document.fileHolding(m_document.image());
    // An empty answer from fileHolding() gets the placeholder instead of a file name.
    page.fileName = file.isEmpty() ? tr("(not saved to a file)") : SpdFileName(file);
    page.image = m_document.image();
    page.date = QDate::currentDate();
    // The report takes a list of pages; this sheet is always the one page.
    if (!WriteHandoverReport(path, {page})) {
        emit userMessage(tr("No handover sheet"),
                         tr("\"%1\" could not be written: check the folder and that the file is "
                            "not open in another program.")
                             .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    return true;
}

bool FileActions::load(const QString& path) {
    folderUsed(path);
    // A shorter file leaves the rest of the image as it is, edits included.
    m_document.gatherEdits();
    // The load writes into a copy, so the document changes only through replaceImage(), and only
    // after the load succeeded.
    SpdImage image = m_document.image();
    if (!LoadSpdFile(path, image)) {
        emit userMessage(tr("File not loaded"), LoadProblem(path));
        return false;
    }
    // The step text names the file, and the path goes along as the file now in use.
    m_document.replaceImage(image, tr("Open %1").arg(SpdFileName(path)), path);
    m_recentFiles->add(path);
    emit titleChanged(QStringLiteral("Farrowlink - ") + SpdFileName(path));
    return true;
}

// Commits typed cells first; when any cell held text that is no byte, the user is told which and
// the save goes no further.
bool FileActions::readyToSave() {
    const QList<int> unreadable = m_document.gatherEdits();
    if (unreadable.isEmpty())
        return true;
    emit userMessage(tr("File not saved"),
                     tr("Nothing was saved: the cells of bytes %1 hold text that is not a byte, "
                        "so the file would not get what the window shows. Correct them first.")
                         .arg(UnreadableCellsText(unreadable)));
    return false;
}

bool FileActions::saveAs() {
    if (!readyToSave())
        return false;
    const QString path = askSavePath();
    if (path.isEmpty())
        return false;
    folderUsed(path);
    // A free path is written at once; a taken one goes through the overwrite dialog.
    if (!SpdPathTaken(path))
        return writeFile(path, false);
    bool saved = false;
    // The file is written only from this callback, so `saved` stays false when the user declines;
    // the callback is cleared after ask() so the dialog keeps no reference to this call's locals.
    m_overwriteDialog->setOverwrite([this, path, &saved] { saved = writeFile(path, true); });
    m_overwriteDialog->ask(SpdFileName(path), QStringLiteral("檔案已經存在,您要覆蓋它嗎?"));
    m_overwriteDialog->setOverwrite({});
    return saved;
}

bool FileActions::save() {
    // With no file in use, Save does what Save As does.
    const QString path = m_document.filePath();
    if (path.isEmpty())
        return saveAs();
    if (!readyToSave())
        return false;
    // The file being edited: replacing it is what the key means.
    return writeFile(path, SpdPathTaken(path));
}

// `replacing` shapes only the texts: the failure message gets the note about the existing file,
// and the title takes the other prefix.
bool FileActions::writeFile(const QString& path, bool replacing) {
    // On failure the cause is worked out afterwards from the path alone, by SaveProblem, not from
    // the returned Status.
    if (const Status saved = SaveSpdFile(path, m_document.image()); !saved) {
        QString why = SaveProblem(path);
        if (replacing)
            why += tr("\n\nThe existing file was left as it was.");
        emit userMessage(tr("File not saved"), why);
        return false;
    }
    // Only a completed write marks the document saved and adds the path to the recent files.
    m_document.markSaved(path);
    m_recentFiles->add(path);
    // As designed: a replaced file names the program, a new one the product.
    emit titleChanged((replacing ? QStringLiteral("Keyloom - ") : QStringLiteral("Farrowlink - ")) +
                      SpdFileName(path));
    return true;
}

} // namespace keyloom
