#pragma once

#include <functional>

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/spd_image.h"

class QShortcut;

namespace keyloom {

class ByteGrid;
class FileActions;
class FileDropTarget;
class ImageComparison;
class ImageDocument;
class DemoSetup;
class KeySettingsGroup;
class OpenRequestServer;
class Pages;
class PortSelector;
class TransferController;

// How the window starts (MainWindow::StartOptions).
struct WindowStartOptions {
    // `keyloom --demo`: the started demo panel, put behind the chosen COM
    // number for this run; it must outlive the window. Null: no demo.
    DemoSetup* demo = nullptr;
    // `keyloom FILE`: opened once the window is built; a file that cannot be
    // read is told, and the window starts empty.
    QString fileToOpen = {};
    // Where files handed over by later starts arrive (one window per user);
    // empty: nowhere.
    QString openRequestServer = {};
};

// The main window ("Form1"): owns the image document and the components that
// show and change it, wires them together, gives the window its keys and runs
// start-up and closing.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // How the window tells the user something that needs reading (a setting
    // that could not be stored, a file that could not be read). Empty: a message
    // box. Tests pass their own.
    using UserMessage = std::function<void(const QString& title, const QString& text)>;

    // A question with standard buttons (stop a write, write a blank image, save
    // the edits first); the button chosen. Empty: a message box.
    using UserQuestion = std::function<QMessageBox::StandardButton(
        const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton)>;

    using StartOptions = WindowStartOptions;

    explicit MainWindow(UserMessage userMessage = {}, QWidget* parent = nullptr,
                        const StartOptions& options = {});
    void setUserQuestion(UserQuestion ask) { m_userQuestion = std::move(ask); }
    ~MainWindow() override;

    ImageDocument& document() const { return *m_document; }
    const SpdImage& image() const;
    // Edits since the image was last loaded, saved, read or confirmed in the panel.
    bool hasUnsavedEdits() const;

    // Every way of opening a file comes here: with edits not kept anywhere it
    // asks first (save, discard or cancel), then loads. True when loaded.
    bool openFile(const QString& path);
    // A file from outside while the window runs (a double-click, a second
    // `keyloom FILE`): the window comes to the front and opens it as above,
    // once no dialog of its own is open; during a transfer it says why not.
    void openFromOutside(const QString& path);
    // Whether files handed over from later starts reach this window.
    bool servesOpenRequests() const;

    // The commit the pointer makes over the window's bare surface: the cells
    // the user edited (on the data page), then what every list shows.
    void commitViews();

    // Ctrl+Z and Ctrl+Y (or Ctrl+Shift+Z). Undo first takes back a half-typed
    // cell or list text; neither does anything while a transfer runs.
    void undo();
    void redo();

    PortSelector& portSelector() const { return *m_portSelector; }
    ByteGrid& byteGrid() const { return *m_byteGrid; }
    FileActions& fileActions() const { return *m_fileActions; }
    TransferController& transfers() const { return *m_transfers; }
    KeySettingsGroup& keySettings() const { return *m_keySettings; }
    ImageComparison& comparison() const { return *m_comparison; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void setUpFrame();
    void setUpKeys();
    void setUpFocusOrder();
    void showTitle(const QString& title);
    void updateTitle();
    void startUp();
    void onPageChanged();
    void onTransferRunning(bool running);
    void setUpComparison();
    void openPendingFromOutside();
    void bringToFront();
    // Edits not kept anywhere: asks whether to save them first. True: go on.
    bool settleUnsavedEdits(const QString& question);
    void tellUser(const QString& title, const QString& text);
    QMessageBox::StandardButton ask(const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton,
                                    bool endsWithTransfer = false);
    bool askStopWrite();
    bool askWriteBlank();

    UserMessage m_userMessage;
    UserQuestion m_userQuestion;
    QPointer<QMessageBox> m_transferQuestion; // open while it waits; closed when the transfer ends
    QShortcut* m_stopShortcut = nullptr;      // Esc while a transfer runs
    QString m_title = QStringLiteral("Keyloom"); // as designed, without the modified mark
    bool m_demo = false;
    bool m_startingUp = false;
    bool m_closed = false;
    bool m_closeAfterTransfer = false;
    QString m_pendingFromOutside; // handed over while a dialog was open

    ImageDocument* m_document = nullptr;
    PortSelector* m_portSelector = nullptr;
    Pages* m_pages = nullptr;
    TransferController* m_transfers = nullptr;
    KeySettingsGroup* m_keySettings = nullptr;
    FileActions* m_fileActions = nullptr;
    ByteGrid* m_byteGrid = nullptr;
    FileDropTarget* m_fileDrops = nullptr;
    OpenRequestServer* m_openRequests = nullptr;
    ImageComparison* m_comparison = nullptr;
};

} // namespace keyloom
