#include "main_window.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QMouseEvent>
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

MainWindow::MainWindow(UserMessage userMessage, QWidget* parent)
    : QWidget(parent), m_userMessage(std::move(userMessage)) {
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
    m_pages->addRow({[this](bool shown) { m_byteGrid->setCellsVisible(shown); }, {false, true, true}});
    m_pages->addRow(m_transfers->headerPanel(), true, false, false);
    m_pages->addRow(m_transfers->transferPanel(), true, true, true);
    m_pages->addRow(m_keySettings->widget(), true, false, false);
    m_pages->addDataPanelRows();

    connect(m_portSelector, &PortSelector::userMessage, this, &MainWindow::tellUser);
    connect(m_fileActions, &FileActions::userMessage, this, &MainWindow::tellUser);
    connect(m_pages, &Pages::pageChanged, this, &MainWindow::onPageChanged);
    connect(m_byteGrid, &ByteGrid::modeChanged, this, &MainWindow::refreshViews);
    connect(m_fileActions, &FileActions::imageLoaded, this, &MainWindow::refreshViews);
    connect(m_fileActions, &FileActions::titleChanged, this, &QWidget::setWindowTitle);
    connect(m_transfers, &TransferController::imageRead, this, &MainWindow::refreshViews);
    connect(m_transfers, &TransferController::runningChanged, this,
            &MainWindow::onTransferRunning);
    connect(m_transfers, &TransferController::exitClicked, this, &QWidget::close);

    startUp();
    // The overwrite dialog comes right after the main window and stays hidden.
    m_fileActions->createOverwriteDialog(this);
}

MainWindow::~MainWindow() {
    // The worker goes before the port and the image it uses.
    m_transfers->stopWorker();
}

void MainWindow::setUpFrame() {
    setWindowTitle(QStringLiteral("Keyloom"));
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
    m_portSelector->fillList();         // 1
    m_portSelector->loadPortChoice();   // 2
    m_portSelector->openChosenPort();   // 3
    m_byteGrid->buildCells();           // 4
    refreshViews();                     // 5
    if (m_portSelector->isOpen())       // 6
        m_portSelector->closePort();
    m_portSelector->openPort();         // 7
    m_transfers->useLargeButtonFont();  // 8
    m_pages->placeDataPanels();         // 9
    m_keySettings->selectFirstActions(); // 10
    m_pages->showCurrentPage();         // 11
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

void MainWindow::onPageChanged() {
    m_pages->showCurrentPage();
}

void MainWindow::onTransferRunning(bool running) {
    m_portSelector->setListEnabled(!running);
    m_fileActions->setOpenEnabled(!running);
    if (!running && m_closeAfterTransfer)
        close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_transfers->isRunning()) {
        // A transfer is never cut off half way: the window closes when it ends.
        m_closeAfterTransfer = true;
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
