#include "main_window.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>

#include "ui/byte_grid.h"
#include "ui/file_actions.h"
#include "ui/key_settings_panel.h"
#include "ui/pages.h"
#include "ui/port_selector.h"
#include "ui/tab_control.h"
#include "ui/transfer_controller.h"
#include "ui/widgets.h"

namespace keyloom {

MainWindow::MainWindow(UserMessage userMessage, QWidget* parent, const StartOptions& options)
    : QWidget(parent), m_userMessage(std::move(userMessage)),
      m_demo(!options.demoDevice.isEmpty()) {
    setObjectName(QStringLiteral("Form1"));
    setUpFrame();

    // The components, in the order their controls were designed (it is the
    // keyboard order and the stacking order).
    m_portSelector = new PortSelector(this);
    m_pages = new Pages(this);
    QWidget* page = m_pages->tabs();
    m_transfers = new TransferController(page, m_image, m_portSelector->port());
    m_keySettings = new KeySettingsPanel(page, m_image);
    m_pages->buildDataPanels();
    m_fileActions = new FileActions(m_pages->toolPanel(), m_image);
    m_byteGrid = new ByteGrid(page, m_pages->toolPanel(), m_image);

    // What shows on which page:  main   data   notes
    m_pages->addRow(
        {[this](bool shown) { m_byteGrid->setCellsVisible(shown); }, {false, true, true}});
    m_pages->addRow(m_transfers->headerPanel(), true, false, false);
    m_pages->addRow(m_transfers->transferPanel(), true, true, true);
    m_pages->addRow(m_keySettings->widget(), true, false, false);
    m_pages->addDataPanelRows();

    connect(m_portSelector, &PortSelector::userMessage, this, &MainWindow::tellUser);
    connect(m_fileActions, &FileActions::userMessage, this, &MainWindow::tellUser);
    connect(m_pages, &Pages::pageChanged, this, &MainWindow::onPageChanged);
    connect(m_byteGrid, &ByteGrid::modeAboutToChange, this, &MainWindow::commitBeforeUse);
    connect(m_byteGrid, &ByteGrid::modeChanged, this, &MainWindow::refreshViews);
    connect(m_byteGrid, &ByteGrid::userEdited, this, &MainWindow::onUserEdited);
    connect(m_keySettings, &KeySettingsPanel::userEdited, this, &MainWindow::onUserEdited);
    connect(m_fileActions, &FileActions::imageWanted, this, &MainWindow::commitBeforeUse);
    connect(m_transfers, &TransferController::imageWanted, this, [this] {
        commitBeforeUse();
        m_generationAtWrite = m_editGeneration;
    });
    connect(m_fileActions, &FileActions::imageLoaded, this, [this] {
        refreshViews();
        markClean();
    });
    connect(m_fileActions, &FileActions::imageSaved, this, &MainWindow::markClean);
    connect(m_fileActions, &FileActions::titleChanged, this, &MainWindow::showTitle);
    connect(m_transfers, &TransferController::imageRead, this, [this] {
        refreshViews();
        markClean();
    });
    // Edits made while the write ran are not in the panel.
    connect(m_transfers, &TransferController::imageWritten, this,
            [this] { m_cleanGeneration = m_generationAtWrite; });
    connect(m_transfers, &TransferController::runningChanged, this, &MainWindow::onTransferRunning);
    connect(m_transfers, &TransferController::exitClicked, this, &QWidget::close);
    connect(m_transfers, &TransferController::userMessage, this, &MainWindow::tellUser);
    connect(m_transfers, &TransferController::deviceLost, m_portSelector, &PortSelector::markLost);
    m_transfers->setStopQuestion([this] { return askStopWrite(); });
    m_stopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_stopShortcut->setContext(Qt::WindowShortcut);
    m_stopShortcut->setEnabled(false);
    connect(m_stopShortcut, &QShortcut::activated, m_transfers, &TransferController::onStopWanted);

    if (m_demo) {
        // A first look leaves no trace: no port choice, no folder in the settings.
        m_portSelector->setDemoDevice(options.demoDevice);
        m_fileActions->setRememberFolder(false);
    }
    startUp();
    // The overwrite dialog comes right after the main window and stays hidden.
    m_fileActions->createOverwriteDialog(this);
}

MainWindow::~MainWindow() {
    // The worker goes before the port and the image it uses.
    m_transfers->stopWorker();
}

void MainWindow::showTitle(const QString& title) {
    setWindowTitle(m_demo ? tr("%1 - demo with a virtual panel").arg(title) : title);
}

void MainWindow::setUpFrame() {
    showTitle(QStringLiteral("Keyloom"));
    setFont(DesignFont(8));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    move(193, 110);
    resize(913, 662);
    // Pointer moves over the bare surface commit the views.
    setMouseTracking(true);
}

void MainWindow::startUp() {
    m_startingUp = true;
    m_portSelector->fillList();       // 1
    m_portSelector->loadPortChoice(); // 2
    m_portSelector->openChosenPort(); // 3
    m_byteGrid->buildCells();         // 4
    refreshViews();                   // 5
    if (m_portSelector->isOpen())     // 6
        m_portSelector->closePort();
    m_portSelector->openPort();          // 7
    m_transfers->useLargeButtonFont();   // 8
    m_pages->placeDataPanels();          // 9
    m_keySettings->selectFirstActions(); // 10
    m_pages->showCurrentPage();          // 11
    m_startingUp = false;
}

void MainWindow::refreshViews() {
    m_byteGrid->refresh();
    m_keySettings->refresh();
}

void MainWindow::commitViews() {
    if (m_pages->currentPage() == Pages::kDataPage)
        m_byteGrid->commit();
    m_keySettings->commit();
}

void MainWindow::commitBeforeUse() {
    commitFor(m_shownPage);
}

void MainWindow::commitFor(int page) {
    // Cells typed on either data page are on screen, so they go too.
    if (page == Pages::kDataPage || page == Pages::kNotesPage)
        m_byteGrid->commit();
    m_keySettings->commitEdited();
}

void MainWindow::onPageChanged() {
    // The page being left is committed, then both views show the image, so the
    // grid shows what the lists say and the lists what the grid says. A text that
    // is no byte stays as typed, still marked.
    commitFor(m_shownPage);
    m_byteGrid->refreshKeepingInvalid();
    m_keySettings->refresh();
    m_shownPage = m_pages->currentPage();
    m_pages->showCurrentPage();
}

void MainWindow::onTransferRunning(bool running) {
    m_portSelector->setListEnabled(!running);
    m_fileActions->setOpenEnabled(!running);
    m_stopShortcut->setEnabled(running);
    if (!running && m_closeAfterTransfer) {
        m_closeAfterTransfer = false;
        // After the outcome has been told, not before.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

bool MainWindow::askStopWrite() {
    return askUser(tr("Stop the write?"),
                   tr("The panel will be left partly written and will not work as set until it "
                      "is written again.\n\nStop the write?"));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_transfers->isRunning()) {
        // A write asks first; once stopped, the window closes when the engine
        // has let go of the port (within 100 ms).
        if (m_transfers->onStopWanted()) {
            if (m_transfers->isRunning())
                m_closeAfterTransfer = true;
            else // it ended while the question was open
                QTimer::singleShot(0, this, &QWidget::close);
        }
        event->ignore();
        return;
    }
    if (!m_closed && hasUnsavedEdits() &&
        !askUser(tr("Discard the changes?"),
                 tr("The image has changes that were neither saved to a file nor written to "
                    "the panel.\n\nClose and discard them?"))) {
        event->ignore();
        return;
    }
    if (!m_closed) {
        m_closed = true;
        m_portSelector->savePortChoice();
    }
    event->accept();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    // Qt hands moves that a child did not take up to its parents; only a point
    // that no control covers is the window's own surface, and a move there
    // commits the views.
    if (childAt(event->position().toPoint()) == nullptr)
        commitViews();
    QWidget::mouseMoveEvent(event);
}

bool MainWindow::askUser(const QString& title, const QString& text) {
    if (m_userQuestion)
        return m_userQuestion(title, text);
    return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void MainWindow::tellUser(const QString& title, const QString& text) {
    if (m_userMessage) {
        m_userMessage(title, text);
        return;
    }
    if (m_startingUp || !isVisible()) {
        // Start-up must run to its end: show the message once the window is up.
        QTimer::singleShot(0, this, [this, title, text] {
            auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        });
        return;
    }
    QMessageBox::warning(this, title, text);
}

} // namespace keyloom
