#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "core/spd_image.h"

class QShortcut;

namespace keyloom {

class ByteGrid;
class FileActions;
class KeySettingsPanel;
class Pages;
class PortSelector;
class TransferController;

// The main window ("Form1"): owns the image and the components that show and
// change it, wires them together and runs start-up and closing.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // How the window tells the user something that needs reading (a setting
    // that could not be stored, a file that could not be read). Empty: a message
    // box. Tests pass their own.
    using UserMessage = std::function<void(const QString& title, const QString& text)>;

    // A yes/no question (stop a write, discard edits); true: yes. Empty: a message box.
    using UserQuestion = std::function<bool(const QString& title, const QString& text)>;

    struct StartOptions {
        // `keyloom --demo`: the device of the in-process virtual panel, put behind
        // the chosen COM number for this run; empty: no demo.
        QString demoDevice;
    };

    explicit MainWindow(UserMessage userMessage = {}, QWidget* parent = nullptr,
                        const StartOptions& options = {});
    void setUserQuestion(UserQuestion ask) { m_userQuestion = std::move(ask); }
    ~MainWindow() override;

    SpdImage& image() { return m_image; }
    const SpdImage& image() const { return m_image; }

    void refreshViews(); // image -> grid and lists
    void commitViews();  // grid (on the data page) and lists -> image
    // Before the image is used (write, save, mode or page switch): the grid
    // wherever it is shown, and the lists, -> image. What the user sees is what goes.
    void commitBeforeUse();
    // Edits since the last load, save, write or complete read.
    bool hasUnsavedEdits() const { return m_editGeneration != m_cleanGeneration; }

    PortSelector& portSelector() const { return *m_portSelector; }
    ByteGrid& byteGrid() const { return *m_byteGrid; }
    FileActions& fileActions() const { return *m_fileActions; }
    TransferController& transfers() const { return *m_transfers; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void setUpFrame();
    void showTitle(const QString& title); // marked as a demo when it is one
    void startUp();
    void onPageChanged();
    void onUserEdited() { ++m_editGeneration; }
    void markClean() { m_cleanGeneration = m_editGeneration; }
    void commitFor(int page);
    void onTransferRunning(bool running);
    void tellUser(const QString& title, const QString& text);
    bool askUser(const QString& title, const QString& text);
    bool askStopWrite();

    SpdImage m_image{};
    UserMessage m_userMessage;
    UserQuestion m_userQuestion;
    QShortcut* m_stopShortcut = nullptr; // Esc while a transfer runs
    bool m_demo = false;
    bool m_startingUp = false;
    bool m_closed = false;
    bool m_closeAfterTransfer = false;
    int m_shownPage = 0;            // the page whose views the user last saw
    unsigned m_editGeneration = 0;  // counts the user's edits
    unsigned m_cleanGeneration = 0; // m_editGeneration when the image was last kept
    unsigned m_generationAtWrite = 0;

    PortSelector* m_portSelector = nullptr;
    Pages* m_pages = nullptr;
    TransferController* m_transfers = nullptr;
    KeySettingsPanel* m_keySettings = nullptr;
    FileActions* m_fileActions = nullptr;
    ByteGrid* m_byteGrid = nullptr;
};

} // namespace keyloom
