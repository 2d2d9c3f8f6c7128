#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace keyloom {

bool InstallTranslations() {
    // The window's captions are Traditional Chinese whatever the system
    // language, so its added texts and Qt's dialogs follow them.
    auto* own = new QTranslator(QCoreApplication::instance());
    const bool ownLoaded = own->load(QStringLiteral(":/i18n/keyloom_zh_TW.qm"));
    if (ownLoaded)
        QCoreApplication::installTranslator(own);
    // Qt's catalogue comes from the system (Debian: qt6-translations-l10n), or
    // from beside the program where Qt is shipped with it.
    auto* qt = new QTranslator(QCoreApplication::instance());
    bool qtLoaded = qt->load(QStringLiteral("qtbase_zh_TW"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (!qtLoaded)
        qtLoaded = qt->load(QStringLiteral("qtbase_zh_TW"), QCoreApplication::applicationDirPath() +
                                                                QStringLiteral("/translations"));
    if (qtLoaded)
        QCoreApplication::installTranslator(qt);
    return ownLoaded && qtLoaded;
}

} // namespace keyloom
