#pragma once

// Shared pieces of the window tests: a private config folder, pseudo-terminals to
// stand in for serial ports (tests/support/pty.h), and ways to reach widgets by
// their designer names.

#include <memory>
#include <optional>

#include <QComboBox>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "tests/support/pty.h"
#include "tests/support/temp_config.h"
#include "ui/byte_grid.h"
#include "ui/file_actions.h"
#include "ui/image_document.h"
#include "ui/main_window.h"
#include "ui/port_selector.h"
#include "ui/transfer_controller.h"

namespace keyloom::test {

template <class T = QWidget> T* Child(const QWidget& parent, const QString& name) {
    T* child = parent.findChild<T*>(name);
    if (!child)
        qWarning("no child named %s", qPrintable(name));
    return child;
}

// The key goes to what has the focus in `window`, through the shortcut check
// first, as a real key press does. The window must be active for its keys; the
// offscreen platform does not give it back after a dialog, as a desktop does.
inline void Press(QWidget& window, const QKeySequence& key) {
    if (!window.isActiveWindow()) {
        window.activateWindow();
        QTRY_VERIFY(window.isActiveWindow());
    }
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
    const QKeyCombination k = key[0];
    QTest::keyClick(target, k.key(), k.keyboardModifiers());
}

// Whether `text` holds English words, besides the names that stay as they are
// in every language: commands and settings keys are typed as they are, and so
// are the keys named in tooltips.
inline bool HasEnglish(QString text) {
    for (const char* name :
         {"keyloom --demo", "Linux", "sudo adduser $USER dialout", "dialout", "keyloom-cli",
          "Ports/COMn", "Keyloom", "SPD", "PDF", "Big5", "COM", "Ctrl", "Shift"})
        text.remove(QLatin1String(name));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
    return latin.match(text).hasMatch();
}

// Puts `image` into the window's document as an image kept somewhere (as a
// read would), so a test starts from bytes of its own.
inline void PutImage(MainWindow& form, const SpdImage& image) {
    form.document().replaceImage(image, QStringLiteral("test image"));
}
inline void PutByte(MainWindow& form, int offset, std::uint8_t value) {
    SpdImage image = form.image();
    image[std::size_t(offset)] = value;
    PutImage(form, image);
}

// The window, built the way start-up builds it; messages for the user are kept.
struct Window {
    using Button = QMessageBox::StandardButton;
    QStringList messages;
    QStringList questions; // every question asked
    // Yes or No; for the unsaved-edits question Discard or Cancel.
    bool answer = true;
    std::optional<Button> choice; // set: the answer to any question
    QMessageBox::StandardButtons lastButtons;
    Button lastDefault = QMessageBox::NoButton;
    std::unique_ptr<MainWindow> form;

    explicit Window(const MainWindow::StartOptions& options = {})
        : form(std::make_unique<MainWindow>(
              [this](const QString&, const QString& text) { messages << text; }, nullptr,
              options)) {
        form->setUserQuestion([this](const QString&, const QString& text,
                                     QMessageBox::StandardButtons buttons, Button defaultButton) {
            questions << text;
            lastButtons = buttons;
            lastDefault = defaultButton;
            if (choice)
                return *choice;
            if (buttons.testFlag(QMessageBox::Discard))
                return answer ? QMessageBox::Discard : QMessageBox::Cancel;
            return answer ? QMessageBox::Yes : QMessageBox::No;
        });
    }

    // The file dialogs answer these paths (empty: cancelled), counted in `fileDialogs`.
    int fileDialogs = 0;
    void answerFileDialogs(const QString& openPath, const QString& savePath) {
        form->fileActions().setFileDialogs({[this, openPath] {
                                                ++fileDialogs;
                                                return openPath;
                                            },
                                            [this, savePath] {
                                                ++fileDialogs;
                                                return savePath;
                                            }});
    }

    MainWindow* operator->() const { return form.get(); }
    template <class T = QWidget> T* child(const QString& name) const {
        return Child<T>(*form, name);
    }
    void show() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // The user picks item `index` of the port list.
    void pickPort(int index) {
        auto* list = child<QComboBox>(QStringLiteral("ComboBox1"));
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    // The pointer moves to `pos` in window coordinates, through the real window
    // system path (so Qt decides which widget is under it).
    void hover(QPoint pos) {
        QTest::mouseMove(form->windowHandle(), pos);
        QTest::mouseMove(form->windowHandle(), pos + QPoint(1, 0));
    }
    // A point of the window's own surface: the strip above the page control.
    void hoverMargin() { hover(QPoint(500, 50)); }
};

} // namespace keyloom::test
