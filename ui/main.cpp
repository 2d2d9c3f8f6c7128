#include <QApplication>

#include <QCommandLineParser>
#include <QIcon>
#include <QMessageBox>

#include "ui/demo_setup.h"
#include "ui/main_window.h"
#include "ui/pictures.h"
#include "ui/translations.h"
#include "ui/widgets.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Keyloom"));
    keyloom::InstallFontSubstitutes();
    keyloom::InstallTranslations();
    QApplication::setWindowIcon(QIcon(keyloom::DrawPanelPicture()));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption demoOption(QStringLiteral("demo"), keyloom::DemoSetup::optionHelp());
    parser.addOption(demoOption);
    parser.process(app);

    // The demo outlives the window that talks to it.
    keyloom::DemoSetup demo;
    keyloom::MainWindow::StartOptions options;
    if (parser.isSet(demoOption)) {
        if (const QString problem = demo.start(); !problem.isEmpty()) {
            QMessageBox::critical(nullptr, QStringLiteral("Keyloom"), problem);
            return 1;
        }
        options.demoDevice = demo.device();
    }
    keyloom::MainWindow window({}, nullptr, options);
    window.show();
    return QApplication::exec();
}
