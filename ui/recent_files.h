#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

namespace keyloom {

// The files opened or saved last, newest first, kept in the settings, and the
// way to them on the data page's file tools: a small drop-down under the open
// button, and the same menu on the open button's right click. A file that is
// gone shows as gone; picking it takes it off the list.
class RecentFiles : public QObject {
    Q_OBJECT
public:
    // Builds the drop-down on `toolPanel`, under `openButton`, and gives the
    // open button the menu on its right click.
    RecentFiles(QWidget* toolPanel, QToolButton* openButton);

    // Newest first, at most SettingsStore::kRecentFileLimit.
    QStringList paths() const;
    // A file opened or saved: first in the list, once.
    void add(const QString& path);
    void clear();
    // Off: the list is shown as stored but changed for this run only (the demo
    // stores nothing).
    void setKeepBetweenRuns(bool keep);
    void setEnabled(bool enabled); // not while a transfer runs

    // An entry of another feature (a comparison, ...), shown below the files
    // each time the menu opens; the caller keeps it and may hide it.
    void addEntry(QAction* entry);
    const QList<QAction*>& entries() const { return m_entries; }

    QMenu* menu() const { return m_menu; }
    QToolButton* button() const { return m_button; }
    // Fills the menu from the list as it is now (done each time it opens).
    void updateMenu();

signals:
    void openWanted(const QString& path);
    void userMessage(const QString& title, const QString& text);

private:
    void store(const QStringList& paths);
    void onPicked(const QString& path);
    void addFiles();

    QToolButton* m_button = nullptr; // "RecentFilesButton"
    QMenu* m_menu = nullptr;
    QStringList m_paths; // this run's list, when it is not kept
    QList<QAction*> m_entries;
    bool m_keep = true;
};

// `path` as the list keeps it: absolute and clean, so one file is one entry.
QString RecentFileKey(const QString& path);

} // namespace keyloom
