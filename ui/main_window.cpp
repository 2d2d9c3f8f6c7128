#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>

#include "storage/spd_file.h"
#include "ui/byte_grid.h"
#include "ui/file_actions.h"
#include "ui/file_drop.h"
#include "ui/image_comparison.h"
#include "ui/image_document.h"
#include "ui/key_settings_group.h"
#include "ui/open_requests.h"
#include "ui/pages.h"
#include "ui/port_selector.h"
#include "ui/recent_files.h"
#include "ui/tab_control.h"
#include "ui/transfer_controller.h"
#include "ui/widgets.h"
#include "ui/window_keys.h"

namespace keyloom {

MainWindow::MainWindow(UserMessage userMessage, QWidget* parent, const StartOptions& options)
    : QWidget(parent), m_userMessage(std::move(userMessage)), m_demo(options.demo != nullptr) {
    setObjectName(QStringLiteral("Form1"));
    m_document = new ImageDocument(this);
    setUpFrame();

    // The components, in the order their controls were designed (it is the
    // stacking order).
    m_portSelector = new PortSelector(this);
    m_pages = new Pages(this);
    QWidget* page = m_pages->tabs();
    m_transfers = new TransferController(page, *m_document, m_portSelector->line());
    m_keySettings = new KeySettingsGroup(page, *m_document);
    m_pages->buildDataFrames();
    m_fileActions = new FileActions(m_pages->toolFrame(), *m_document);
    m_byteGrid = new ByteGrid(page, m_pages->toolFrame(), *m_document);

    // What shows on which page:  main   data   notes
    m_pages->addRow(
        {[this](bool shown) { m_byteGrid->setCellsVisible(shown); }, {false, true, true}});
    m_pages->addRow(m_transfers->headerFrame(), true, false, false);
    m_pages->addRow(m_transfers->transferFrame(), true, true, true);
    m_pages->addRow(m_keySettings->widget(), true, false, false);
    m_pages->addDataFrameRows();

    connect(m_document, &ImageDocument::modifiedChanged, this, &MainWindow::updateTitle);
    connect(m_portSelector, &PortSelector::userMessage, this, &MainWindow::tellUser);
    connect(m_fileActions, &FileActions::userMessage, this, &MainWindow::tellUser);
    connect(m_byteGrid, &ByteGrid::userMessage, this, &MainWindow::tellUser);
    connect(m_fileActions, &FileActions::openWanted, this, &MainWindow::openFile);
    connect(m_fileActions, &FileActions::titleChanged, this, &MainWindow::showTitle);
    connect(m_pages, &Pages::pageChanged, this, &MainWindow::onPageChanged);
    connect(m_transfers, &TransferController::runningChanged, this, &MainWindow::onTransferRunning);
    connect(m_transfers, &TransferController::exitClicked, this, &QWidget::close);
    connect(m_transfers, &TransferController::userMessage, this, &MainWindow::tellUser);
    connect(m_transfers, &TransferController::deviceLost, m_portSelector, &PortSelector::markLost);
    m_transfers->setStopQuestion([this] { return askStopWrite(); });
    m_transfers->setBlankImageQuestion([this] { return askWriteBlank(); });
    m_transfers->setPlace([this] {
        return TransferPlace{m_portSelector->portName(), m_portSelector->device(),
                             m_portSelector->adapter()};
    });
    setUpComparison();
    setUpKeys();

    if (m_demo) {
        // A first look leaves no trace: no port choice, no folder, no recent
        // files in the settings.
        m_portSelector->setDemo(options.demo);
        m_fileActions->setKeepBetweenRuns(false);
        m_transfers->setKeepHistory(false);
    }
    startUp();
    setUpFocusOrder();
    // The overwrite dialog comes right after the main window and stays hidden.
    m_fileActions->createOverwriteDialog(this);

    // Once every control exists: files dropped on any of them are the window's.
    m_fileDrops = new FileDropTarget(this);
    connect(m_fileDrops, &FileDropTarget::openWanted, this, &MainWindow::openFile);
    connect(m_fileDrops, &FileDropTarget::userMessage, this, &MainWindow::tellUser);
    if (!options.openRequestServer.isEmpty()) {
        m_openRequests = new OpenRequestServer(this);
        connect(m_openRequests, &OpenRequestServer::fileHandedOver, this,
                &MainWindow::openFromOutside);
        m_openRequests->listen(options.openRequestServer);
    }
    if (!options.fileToOpen.isEmpty())
        openFile(options.fileToOpen);
}

MainWindow::~MainWindow() {
    // The worker goes before the port and the image it uses.
    m_transfers->stopWorker();
}

const SpdImage& MainWindow::image() const {
    return m_document->image();
}

bool MainWindow::hasUnsavedEdits() const {
    return m_document->isModified();
}

void MainWindow::showTitle(const QString& title) {
    m_title = title;
    updateTitle();
}

void MainWindow::updateTitle() {
    // The designed titles stay exactly as they are while nothing is unsaved;
    // the mark's placeholder is there only while something is.
    const bool modified = m_document->isModified();
    QString title = m_title;
    if (modified)
        title += QStringLiteral("[*]");
    if (m_demo)
        title = tr("%1 - demo with a virtual panel").arg(title);
    setWindowTitle(title);
    setWindowModified(modified);
}

void MainWindow::setUpFrame() {
    updateTitle();
    setFont(DesignFont(8));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    move(193, 110);
    resize(913, 662);
    // Pointer moves over the bare surface commit the views.
    setMouseTracking(true);
}

void MainWindow::setUpComparison() {
    m_comparison = new ImageComparison(*m_document, this);
    m_byteGrid->showComparison(*m_comparison);
    m_keySettings->showComparison(*m_comparison);
    MakeComparisonSummary(m_transfers->transferFrame(), *m_comparison);
    connect(m_transfers, &TransferController::panelCompared, this, [this](const SpdImage& image) {
        m_comparison->start(image, ImageComparison::Side::Panel);
    });
    connect(m_fileActions, &FileActions::compareWanted, this,
            [this](const SpdImage& image, const QString& name) {
                m_comparison->start(image, ImageComparison::Side::File, name);
            });

    auto* end = new QAction(ImageComparison::tr("End the comparison"), this);
    connect(end, &QAction::triggered, m_comparison, &ImageComparison::end);

    // The read button's right click: the panel, read apart from the image.
    auto* readMenu = new QMenu(this);
    readMenu->setObjectName(QStringLiteral("ReadMenu"));
    QAction* compare = readMenu->addAction(tr("Compare with the panel"));
    connect(compare, &QAction::triggered, m_transfers, &TransferController::onCompareWithPanel);
    readMenu->addAction(end);
    connect(readMenu, &QMenu::aboutToShow, this, [this, compare, end] {
        compare->setEnabled(!m_transfers->isRunning());
        end->setVisible(m_comparison->isActive());
    });
    QWidget* readButton = m_transfers->buttons()[1];
    readButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(
        readButton, &QWidget::customContextMenuRequested, this,
        [readMenu, readButton](const QPoint& at) { readMenu->popup(readButton->mapToGlobal(at)); });

    // The open button's right click (and the recent files' drop-down): a file.
    RecentFiles& recent = m_fileActions->recentFiles();
    auto* compareFile = new QAction(tr("Compare with a file…"), this);
    connect(compareFile, &QAction::triggered, m_fileActions,
            &FileActions::onCompareWithFileClicked);
    recent.addEntry(compareFile);
    recent.addEntry(end);
    connect(recent.menu(), &QMenu::aboutToShow, this,
            [this, end] { end->setVisible(m_comparison->isActive()); });
}

void MainWindow::setUpKeys() {
    const auto onKey = [this](const QKeySequence& key, auto&& handler) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, std::forward<decltype(handler)>(handler));
        return shortcut;
    };
    onKey(keys::kUndo, [this] { undo(); });
    onKey(keys::kRedo, [this] { redo(); });
    onKey(keys::kRedoAlso, [this] { redo(); });
    onKey(keys::kOpen, [this] {
        if (!m_transfers->isRunning())
            m_fileActions->onOpenClicked();
    });
    onKey(keys::kSave, [this] { m_fileActions->save(); });
    onKey(keys::kSaveAs, [this] { m_fileActions->saveAs(); });
    // As a click: a disabled button (the other transfer's, while one runs) does nothing.
    const QList<QWidget*> buttons = m_transfers->buttons();
    const QKeySequence buttonKeys[] = {keys::kWrite, keys::kRead, keys::kExit};
    for (int i = 0; i < 3; ++i) {
        auto* button = static_cast<QPushButton*>(buttons[i]);
        onKey(buttonKeys[i], [button] { button->click(); });
    }
    m_stopShortcut = onKey(keys::kStop, [this] { m_transfers->onStopWanted(); });
    m_stopShortcut->setEnabled(false);
}

void MainWindow::setUpFocusOrder() {
    // Reading order: port, tabs, key settings (in their designed order), the
    // header fields, the grid, the file and mode tools, the transfer buttons.
    QList<QWidget*> order{findChild<QComboBox*>(QStringLiteral("ComboBox1")),
                          m_pages->tabs()->tabBar()};
    order << m_keySettings->focusOrder() << m_transfers->headerFields()
          << m_byteGrid->cellFocusOrder() << m_fileActions->buttons() << m_byteGrid->modeButtons()
          << m_transfers->buttons();
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// Start-up in its designed order. Selecting the stored choice opens its port as
// any pick does (3); then the window is built, and the port is closed and
// opened once more (6, 7). Kept so: the second open is the one the transfers
// use and the status label shows, and a port that refused the first (still
// held by a program that is closing, an adapter still coming up) gets a
// second chance.
void MainWindow::startUp() {
    m_startingUp = true;
    m_portSelector->fillList();       // 1
    m_portSelector->loadPortChoice(); // 2
    m_portSelector->openChosenPort(); // 3
    m_byteGrid->buildCells();         // 4
    m_byteGrid->refresh();            // 5
    m_keySettings->refresh();
    if (m_portSelector->isOpen()) // 6
        m_portSelector->closePort();
    m_portSelector->openPort();          // 7
    m_transfers->useLargeButtonFont();   // 8
    m_pages->placeDataFrames();          // 9
    m_keySettings->selectFirstActions(); // 10
    m_pages->showCurrentPage();          // 11
    m_startingUp = false;
}

void MainWindow::commitViews() {
    // The lists as they show now, before a cell of theirs changes what they
    // show: stored after the cells, they win over them.
    const QList<ByteEdit> choices = m_keySettings->choices();
    if (m_pages->currentPage() == Pages::kDataPage)
        m_byteGrid->commit();
    m_document->setBytes(choices, tr("Key settings"));
}

void MainWindow::onPageChanged() {
    // What was typed on the page being left goes in; every view already shows
    // the document, and a text that is no byte stays as typed, still marked.
    m_document->gatherEdits();
    m_pages->showCurrentPage();
}

void MainWindow::undo() {
    // Undo is the image's, never the panel's: while a transfer runs the image
    // it started from must stay as the user sees it.
    if (m_transfers->isRunning())
        return;
    if (m_byteGrid->takeBackTyping() || m_keySettings->takeBackTyping())
        return;
    m_document->undo();
}

void MainWindow::redo() {
    if (m_transfers->isRunning())
        return;
    m_document->redo();
}

bool MainWindow::openFile(const QString& path) {
    if (m_transfers->isRunning())
        return false;
    if (!settleUnsavedEdits(tr("Save them before opening \"%1\"?").arg(SpdFileName(path))))
        return false;
    return m_fileActions->load(path);
}

bool MainWindow::servesOpenRequests() const {
    return m_openRequests && m_openRequests->isListening();
}

void MainWindow::openFromOutside(const QString& path) {
    bringToFront();
    // The newest wins: one image is open at a time.
    m_pendingFromOutside = path;
    QTimer::singleShot(0, this, &MainWindow::openPendingFromOutside);
}

void MainWindow::openPendingFromOutside() {
    if (m_pendingFromOutside.isEmpty())
        return;
    // A dialog still open (a file dialog, a question, the overwrite dialog)
    // works on the image as it is: the file waits until it is answered.
    if (QApplication::activeModalWidget() != nullptr) {
        QTimer::singleShot(250, this, &MainWindow::openPendingFromOutside);
        return;
    }
    const QString path = std::exchange(m_pendingFromOutside, QString());
    if (m_transfers->isRunning()) {
        tellUser(tr("File not opened"),
                 tr("\"%1\" was not opened: a transfer is running. Open it again once the "
                    "transfer has ended.")
                     .arg(SpdFileName(path)));
        return;
    }
    openFile(path);
}

void MainWindow::bringToFront() {
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

bool MainWindow::settleUnsavedEdits(const QString& question) {
    m_document->gatherEdits();
    if (!m_document->isModified())
        return true;
    const QString text = tr("The image has changes that were neither saved to a file nor "
                            "written to the panel.") +
                         QStringLiteral("\n\n") + question;
    switch (ask(tr("Save the changes?"), text,
                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                QMessageBox::Save)) {
    case QMessageBox::Save:
        // Through the dialog when there is no file; on only when it was saved.
        return m_fileActions->save();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void MainWindow::onTransferRunning(bool running) {
    m_portSelector->setListEnabled(!running);
    m_fileActions->setOpenEnabled(!running);
    m_fileDrops->setAccepting(!running);
    m_stopShortcut->setEnabled(running);
    if (running)
        return;
    // A question about the transfer that has just ended answers nothing any
    // more; the outcome is on the status label.
    if (m_transferQuestion)
        m_transferQuestion->done(QMessageBox::No);
    if (m_closeAfterTransfer) {
        m_closeAfterTransfer = false;
        // After the outcome has been told, not before.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

bool MainWindow::askStopWrite() {
    return ask(tr("Stop the write?"),
               tr("The panel will be left partly written and will not work as set until it "
                  "is written again.\n\nStop the write?"),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No, true) == QMessageBox::Yes;
}

bool MainWindow::askWriteBlank() {
    return ask(tr("Write a blank image?"),
               tr("This image was never read from a panel, loaded from a file or edited: every "
                  "byte is 00. Writing it clears all the panel's settings.\n\nWrite it anyway?"),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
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
    if (!m_closed && !settleUnsavedEdits(tr("Save them before closing?"))) {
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

QMessageBox::StandardButton MainWindow::ask(const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton,
                                            bool endsWithTransfer) {
    if (m_userQuestion)
        return m_userQuestion(title, text, buttons, defaultButton);
    QMessageBox box(QMessageBox::Question, title, text, buttons, this);
    box.setDefaultButton(defaultButton);
    if (endsWithTransfer)
        m_transferQuestion = &box;
    return QMessageBox::StandardButton(box.exec());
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
