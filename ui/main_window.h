#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "core/spd_image.h"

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

    explicit MainWindow(UserMessage userMessage = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    SpdImage& image() { return m_image; }
    const SpdImage& image() const { return m_image; }

    void refreshViews(); // image -> grid and lists
    void commitViews();  // grid (on the data page) and lists -> image

    PortSelector& portSelector() const { return *m_portSelector; }
    ByteGrid& byteGrid() const { return *m_byteGrid; }
    FileActions& fileActions() const { return *m_fileActions; }
    TransferController& transfers() const { return *m_transfers; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void setUpFrame();
    void startUp();
    void onPageChanged();
    void onTransferRunning(bool running);
    void tellUser(const QString& title, const QString& text);

    SpdImage m_image{};
    UserMessage m_userMessage;
    bool m_startingUp = false;
    bool m_closed = false;
    bool m_closeAfterTransfer = false;

    PortSelector* m_portSelector = nullptr;
    Pages* m_pages = nullptr;
    TransferController* m_transfers = nullptr;
    KeySettingsPanel* m_keySettings = nullptr;
    FileActions* m_fileActions = nullptr;
    ByteGrid* m_byteGrid = nullptr;
};

} // namespace keyloom
