#pragma once

#include <QKeyEvent>
#include <QKeySequence>
#include <QList>

namespace keyloom {

// The window's keys, the same on every platform (Windows has no Ctrl+Shift+Z
// and Linux desktops no Ctrl+Y of their own, so both redo everywhere). None of
// them is a key a cell, a list or a code field uses for its own editing, apart
// from undo and redo, which the cells and lists hand to the window.
namespace keys {
inline const QKeySequence kUndo{Qt::CTRL | Qt::Key_Z};
inline const QKeySequence kRedo{Qt::CTRL | Qt::Key_Y};
inline const QKeySequence kRedoAlso{Qt::CTRL | Qt::SHIFT | Qt::Key_Z};
inline const QKeySequence kOpen{Qt::CTRL | Qt::Key_O};
inline const QKeySequence kSave{Qt::CTRL | Qt::Key_S}; // to the file in use, no question
inline const QKeySequence kSaveAs{Qt::CTRL | Qt::SHIFT | Qt::Key_S};
// Reading is harmless and undoable, so it has the refresh key; writing changes
// the panel, so it sits well apart from it.
inline const QKeySequence kRead{Qt::Key_F5};
inline const QKeySequence kWrite{Qt::Key_F9};
inline const QKeySequence kExit{Qt::CTRL | Qt::Key_Q};
inline const QKeySequence kStop{Qt::Key_Escape}; // while a transfer runs
} // namespace keys

// How a key is written in tooltips and texts.
inline QString KeyText(const QKeySequence& key) {
    return key.toString(QKeySequence::NativeText);
}

// Undo and redo: a line edit takes them for its own text unless it leaves them
// to the window.
inline bool IsHistoryKey(const QKeyEvent& event) {
    const QKeySequence pressed(
        QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
    return pressed == keys::kUndo || pressed == keys::kRedo || pressed == keys::kRedoAlso;
}

// In a line edit's (or its filter's) event handling: lets undo and redo go on to
// the window's keys. True when the event was one of them and is dealt with.
inline bool LeaveHistoryKeyToWindow(QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride || !IsHistoryKey(*static_cast<QKeyEvent*>(event)))
        return false;
    event->ignore(); // not claimed: the shortcut fires
    return true;
}

} // namespace keyloom
