#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include "core/spd_image.h"

class QToolButton;
class QWidget;

namespace keyloom {

class OverwriteDialog;

// The open and save buttons of the data page, their file dialogs, and the
// overwrite dialog that asks before an existing file is replaced.
class FileActions : public QObject {
    Q_OBJECT
public:
    // Builds the two buttons on `toolPanel`; loads go into `image`, saves take it.
    FileActions(QWidget* toolPanel, SpdImage& image);

    // "Form2", a child of `window`; built last, after the window's own controls.
    void createOverwriteDialog(QWidget* window);
    OverwriteDialog* overwriteDialog() const { return m_overwriteDialog; }

    // Where the file dialogs come from: the toolkit's, unless a test answers them.
    // Each returns the chosen path, or an empty text when the user cancelled.
    struct FileDialogs {
        std::function<QString()> open;
        std::function<QString()> save;
    };
    void setFileDialogs(FileDialogs dialogs) { m_fileDialogs = std::move(dialogs); }

    // The folder both file dialogs start in: the one used last (kept between
    // runs), else the user's documents folder; never the program's own folder.
    QString dialogFolder() const;
    // The open dialog's filters: "*.SPD" first, then every file.
    static QString openFilters();
    // Off: the folder used is remembered for this run only (the demo stores nothing).
    void setRememberFolder(bool remember) { m_rememberFolder = remember; }

    void onOpenClicked();
    void onSaveClicked();
    void setOpenEnabled(bool enabled); // no load while a transfer runs

signals:
    // About to save the image: whatever the views hold must be in it now.
    void imageWanted();
    void imageLoaded();
    void imageSaved();
    void titleChanged(const QString& title);
    void userMessage(const QString& title, const QString& text);

private:
    QString askOpenPath();
    QString askSavePath();
    void overwrite();
    void folderUsed(const QString& path);

    SpdImage& m_image;
    QWidget* m_dialogParent = nullptr;
    QToolButton* m_openButton = nullptr; // "SpeedButtonOpen": 開檔
    QToolButton* m_saveButton = nullptr; // "SpeedButtonSave": 存檔
    OverwriteDialog* m_overwriteDialog = nullptr;
    FileDialogs m_fileDialogs;
    QString m_savePath;   // the path the save dialog gave, for the overwrite
    QString m_lastFolder; // where the file dialogs open next; empty: as stored
    bool m_rememberFolder = true;
};

} // namespace keyloom
