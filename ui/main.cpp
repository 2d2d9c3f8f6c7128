#include <cstdio>

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include "ui/command_line.h"
#include "ui/demo_setup.h"
#include "ui/main_window.h"
#include "ui/open_requests.h"
#include "ui/pictures.h"
#include "ui/translations.h"
#include "ui/widgets.h"

namespace {

void TellUsageProblem(const QString& text) {
#ifdef Q_OS_WIN
    // The window program has no console to write to.
    QMessageBox::warning(nullptr, QStringLiteral("Keyloom"), text);
#else
    std::fputs(qUtf8Printable(text + u'\n'), stderr);
#endif
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Keyloom"));
    keyloom::InstallFontSubstitutes();
    keyloom::InstallTranslations();
    QApplication::setWindowIcon(QIcon(keyloom::DrawPanelPicture()));

    keyloom::CommandLine commandLine(QApplication::arguments());
    if (!commandLine.problem().isEmpty()) {
        TellUsageProblem(commandLine.problem());
        return keyloom::CommandLine::kUsageExit;
    }
    if (commandLine.helpWanted())
        commandLine.showHelp();

    // A file goes to the window already running, if there is one; a demo is a
    // window of its own.
    const QString serverName = keyloom::OpenRequestServerName();
    keyloom::StartLock startLock(serverName);
    if (!commandLine.file().isEmpty() && !commandLine.demo() &&
        keyloom::HandOverFile(serverName, commandLine.file()))
        return 0;

    // The demo outlives the window that talks to it.
    keyloom::DemoSetup demo;
    keyloom::MainWindow::StartOptions options;
    if (commandLine.demo()) {
        if (const QString problem = demo.start(); !problem.isEmpty()) {
            QMessageBox::critical(nullptr, QStringLiteral("Keyloom"), problem);
            return 1;
        }
        options.demo = &demo;
    }
    options.fileToOpen = commandLine.file();
    // A demo takes no files from later starts: a double-clicked file written
    // there would reach only the virtual panel.
    if (!commandLine.demo())
        options.openRequestServer = serverName;
    keyloom::MainWindow window({}, nullptr, options);
    startLock.release();
    window.show();
    return QApplication::exec();
}
