/*
 * Keeps a newest-first list of file paths, stored in the settings or, when not kept between runs,
 * in memory for this run only. paths() reads whichever applies, and store() trims the list to the
 * limit and writes it. add() turns a path into its key, drops any earlier entry for the same file
 * and puts the key first. The menu, shared by the drop-down and the open button's right click, is
 * rebuilt from paths() each time it opens, with other features' entries after the files. Picking
 * an entry either asks for the file to be opened or removes a gone file and tells why.
 */
#include "recent_files.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

#include "storage/settings_store.h"
#include "storage/spd_file.h"
#include "ui/widgets.h"

namespace keyloom {

namespace {

// On Windows "C:\A.spd" and "c:\a.spd" count as one file. Elsewhere only the exact same text does.
bool SameFile(const QString& a, const QString& b) {
#ifdef Q_OS_WIN
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

// A folder as long as a menu entry can show: its middle gives way.
QString ShortFolder(const QString& folder) {
    constexpr int kKeep = 48;
    if (folder.size() <= kKeep)
        return folder;
    // A 60-character folder keeps its first 23 and last 23 characters around "…", which gives 47
    // characters.
    return folder.left(kKeep / 2 - 1) + QStringLiteral("…") + folder.right(kKeep / 2 - 1);
}

} // namespace

QString RecentFileKey(const QString& path) {
    // A relative path is taken against the current working folder, and "." and ".." steps are
    // removed. Links are not followed.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

RecentFiles::RecentFiles(QWidget* toolPanel, QToolButton* openButton) : QObject(toolPanel) {
    m_menu = new QMenu(toolPanel);
    m_menu->setObjectName(QStringLiteral("RecentFilesMenu"));
    m_menu->setToolTipsVisible(true);
    connect(m_menu, &QMenu::aboutToShow, this, &RecentFiles::updateMenu);

    // Below the open button, where the panel has room: the designed buttons stay put.
    m_button = new QToolButton(toolPanel);
    m_button->setObjectName(QStringLiteral("RecentFilesButton"));
    m_button->setGeometry(208, 86, 50, 18);
    m_button->setFont(DesignFont(8));
    m_button->setText(tr("Recent"));
    m_button->setToolTip(tr("The files opened or saved last (also on a right click on the "
                            "open button)"));
    m_button->setMenu(m_menu);
    m_button->setPopupMode(QToolButton::InstantPopup);

    // With the custom policy, a right click sends the click point in the button's own coordinates,
    // so it is mapped to screen coordinates for the popup.
    openButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(openButton, &QWidget::customContextMenuRequested, this,
            [this, openButton](const QPoint& at) { m_menu->popup(openButton->mapToGlobal(at)); });
}

QStringList RecentFiles::paths() const {
    // Read afresh: another Keyloom may have opened a file since.
    return m_keep ? SettingsStore().recentFiles() : m_paths;
}

void RecentFiles::store(const QStringList& paths) {
    // m_paths always takes the trimmed list, and with keeping on the settings get it too. Entries
    // past the limit are the oldest and are dropped.
    m_paths = paths.mid(0, SettingsStore::kRecentFileLimit);
    if (m_keep)
        SettingsStore().setRecentFiles(m_paths);
}

void RecentFiles::add(const QString& path) {
    const QString key = RecentFileKey(path);
    // A name that reached us damaged (not UTF-8) cannot be opened by it again.
    if (key.contains(QChar(QChar::ReplacementCharacter)))
        return;
    QStringList list = paths();
    // A file opened again moves to the front instead of showing twice.
    list.removeIf([&key](const QString& p) { return SameFile(p, key); });
    list.prepend(key);
    store(list);
}

void RecentFiles::clear() {
    store({});
}

void RecentFiles::setKeepBetweenRuns(bool keep) {
    // Turning keeping off first copies the stored list into m_paths, because paths() reads only
    // m_paths from then on.
    if (!keep)
        m_paths = paths();
    m_keep = keep;
}

void RecentFiles::setEnabled(bool enabled) {
    m_button->setEnabled(enabled);
    m_menu->setEnabled(enabled);
}

void RecentFiles::addEntry(QAction* entry) {
    m_entries.append(entry);
}

void RecentFiles::updateMenu() {
    // Clearing deletes the file actions the last fill created. The entries from addEntry belong to
    // their callers and are only added again.
    m_menu->clear();
    addFiles();
    if (m_entries.isEmpty())
        return;
    m_menu->addSeparator();
    m_menu->addActions(m_entries);
}

void RecentFiles::addFiles() {
    const QStringList list = paths();
    if (list.isEmpty()) {
        m_menu->addAction(tr("No recent files"))->setEnabled(false);
        return;
    }
    // "&1", "&2" and so on make the number the entry's shortcut. Doubling "&" in the name stops
    // "A&B.spd" from taking B as its shortcut.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString& path = list[i];
        const QFileInfo info(path);
        QString name = SpdFileName(path);
        if (!info.exists())
            name = tr("%1 (gone)").arg(name);
        // What follows the tab shows in the column keys usually take: the folder.
        QAction* entry = m_menu->addAction(
            QStringLiteral("&%1 %2\t%3")
                .arg(QString::number(i + 1), name.replace(u'&', QStringLiteral("&&")),
                     ShortFolder(QDir::toNativeSeparators(info.absolutePath()))));
        entry->setToolTip(QDir::toNativeSeparators(path));
        // The path is captured as text, so the entry opens what was listed when the menu was
        // filled.
        connect(entry, &QAction::triggered, this, [this, path] { onPicked(path); });
    }
    m_menu->addSeparator();
    connect(m_menu->addAction(tr("Clear the list")), &QAction::triggered, this,
            &RecentFiles::clear);
}

void RecentFiles::onPicked(const QString& path) {
    // A file can vanish after the menu was filled, so existence is checked again at the pick.
    if (QFileInfo::exists(path)) {
        emit openWanted(path);
        return;
    }
    QStringList list = paths();
    list.removeIf([&path](const QString& p) { return SameFile(p, path); });
    store(list);
    emit userMessage(tr("File not found"),
                     tr("\"%1\" is gone (moved, renamed or deleted), so it was taken off the list "
                        "of recent files.")
                         .arg(QDir::toNativeSeparators(path)));
}

} // namespace keyloom
