#include <QApplication>

#include <QIcon>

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
    keyloom::MainWindow window;
    window.show();
    return QApplication::exec();
}
