#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QString>

#include "core/spd_image.h"

class QFileDialog;
class QToolButton;
class QWidget;

namespace keyloom {

class ImageDocument;
class OverwriteDialog;
class RecentFiles;

// The open and save buttons of the data page, their file dialogs, and the
// overwrite dialog that asks before an existing file is replaced. Loads go
// into the document as one step; saves take the document's image and keep it.
class FileActions : public QObject {
    Q_OBJECT
public:
    // Builds the two buttons on `toolPanel`.
    FileActions(QWidget* toolPanel, ImageDocument& document);

    // "Form2", a child of `window`; built last, after the window's own controls.
    void createOverwriteDialog(QWidget* window);
    OverwriteDialog* overwriteDialog() const { return m_overwriteDialog; }

    // Where the file dialogs come from: the toolkit's, unless a test answers them.
    // Each returns the chosen path, or an empty text when the user cancelled.
    struct FileDialogs {
        std::function<QString()> open;
        std::function<QString()> save;
        std::function<QString()> sheet = {}; // the handover sheet's PDF
    };
    void setFileDialogs(FileDialogs dialogs) { m_fileDialogs = std::move(dialogs); }

    // The folder both file dialogs start in: the one used last (kept between
    // runs), else the user's documents folder; never the program's own folder.
    QString dialogFolder() const;
    // The open dialog's filters: "*.SPD" first, then every file.
    static QString openFilters();
    // The save dialog as the toolkit shows it: the same filters, ".SPD" added to
    // a name without an extension, the file in use suggested.
    void prepareSaveDialog(QFileDialog& dialog) const;
    // `path` with ".SPD" added when its name has no extension.
    static QString withSpdSuffix(const QString& path);
    // Off: the folder used and the recent files are remembered for this run only
    // (the demo stores nothing).
    void setKeepBetweenRuns(bool keep);
    // The files opened or saved last, and the drop-down that offers them.
    RecentFiles& recentFiles() const { return *m_recentFiles; }

    // The open button and Ctrl+O: the open dialog; the file chosen goes to
    // openWanted, where the window asks about unsaved edits before it loads.
    void onOpenClicked();
    // Loads `path` into the document; false, with the reason told, when it
    // cannot be read (the image and the title stay as they were).
    bool load(const QString& path);
    // The save button and Ctrl+Shift+S: always the save dialog.
    void onSaveClicked() { saveAs(); }
    bool saveAs();
    // Ctrl+S: over the file in use, without the overwrite question; with no
    // such file, the save dialog. True when the image was saved.
    bool save();
    // The open button's menu, "Compare with a file…": the open dialog; the file
    // chosen is loaded apart from the document and goes to compareWanted.
    void onCompareWithFileClicked();
    // The save button's right-click, "Handover sheet (PDF)…": the image on
    // screen as the page of an as-built sheet, into a PDF the user names.
    bool writeHandoverSheet();
    void setOpenEnabled(bool enabled); // no load while a transfer runs
    QList<QWidget*> buttons() const;   // open, recent files, save: in keyboard order

signals:
    void openWanted(const QString& path);
    // A file to compare the image with, as its load gives it (zeros after a
    // short file), and its name.
    void compareWanted(const SpdImage& image, const QString& name);
    void titleChanged(const QString& title);
    void userMessage(const QString& title, const QString& text);

private:
    QString askOpenPath();
    QString askSavePath();
    QString askSheetPath();
    bool readyToSave();
    bool writeFile(const QString& path, bool replacing);
    void folderUsed(const QString& path);

    ImageDocument& m_document;
    QWidget* m_dialogParent = nullptr;
    QToolButton* m_openButton = nullptr; // "SpeedButtonOpen": 開檔
    QToolButton* m_saveButton = nullptr; // "SpeedButtonSave": 存檔
    OverwriteDialog* m_overwriteDialog = nullptr;
    RecentFiles* m_recentFiles = nullptr;
    FileDialogs m_fileDialogs;
    QString m_lastFolder; // where the file dialogs open next; empty: as stored
    bool m_rememberFolder = true;
};

} // namespace keyloom
