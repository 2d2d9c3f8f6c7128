#pragma once

#include <QLineEdit>

#include "ui/grid_geometry.h"

namespace keyloom {

// One cell of the byte grid: two characters at most, blue text, a flat
// one-pixel border (red while its text is no byte), and an edited mark that
// tells the commit which cells the user changed since they last showed a byte.
//
// It edits like a hex editor: focus coming in (by click or key) selects the
// text, so typing replaces it; the arrow keys and Enter ask to move on; undo
// and redo go to the window, which takes back a half-typed text itself.
class CellEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CellEdit(QWidget* parent = nullptr);

    bool isEdited() const { return m_edited; }
    bool isInvalid() const { return m_invalid; }
    void setInvalid(bool invalid, const QString& why = {});

    // Shows a byte's text (and what it stands for, when the text alone does not
    // say it); clears the edited and invalid marks.
    void showRefreshed(const QString& text, const QString& tip = {});
    // While the image is compared with another: the other side's byte, when it
    // differs (the cell turns blue and its tooltip says it); empty: the same.
    void setDifference(const QString& tip);
    bool isMarkedDifferent() const { return !m_differenceTip.isEmpty(); }
    // The text is in the image now: no longer edited, though it stays as typed
    // while the user is still in the cell.
    void markTaken() { m_edited = false; }

signals:
    // The user changed the text (never a refresh).
    void userEdited(CellEdit* cell);
    // The focus went to another control of the window: the edit is done.
    void left(CellEdit* cell);
    // An arrow key: the neighbour in that direction, please.
    void stepWanted(CellEdit* cell, CellStep step);
    // Enter: take the text and go on to the next cell.
    void enterPressed(CellEdit* cell);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateLook();

    bool m_edited = false;
    bool m_invalid = false;
    QString m_tip;                // what the byte's text alone does not say
    QString m_invalidWhy;         // why the text is no byte
    QString m_differenceTip;      // the other side's byte, while compared
    bool m_selectOnPress = false; // focus came by a click, whose press would place the caret
};

} // namespace keyloom
