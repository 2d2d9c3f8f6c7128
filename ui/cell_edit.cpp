#include "cell_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/window_keys.h"

namespace keyloom {

namespace {
const QColor kBorder(0x70, 0x70, 0x70);
const QColor kInvalidBorder(0xD0, 0x00, 0x00);
const QColor kInvalidBase(0xFF, 0xD8, 0xD8);

// Focus that comes back after a menu or from another window is the user
// returning to a half-typed text: it keeps its caret.
bool ReturnsFocus(Qt::FocusReason reason) {
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}
} // namespace

CellEdit::CellEdit(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setTextMargins(2, 0, 1, 0);
    connect(this, &QLineEdit::textEdited, this, [this] {
        m_edited = true;
        emit userEdited(this);
    });
}

void CellEdit::setInvalid(bool invalid, const QString& why) {
    if (invalid || m_invalid)
        setToolTip(invalid ? why : QString());
    if (invalid == m_invalid)
        return;
    m_invalid = invalid;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, invalid ? kInvalidBase : QColor(Qt::white));
    setPalette(pal);
}

void CellEdit::showRefreshed(const QString& text, const QString& tip) {
    m_edited = false;
    setInvalid(false);
    if (toolTip() != tip)
        setToolTip(tip);
    if (this->text() != text)
        setText(text);
}

bool CellEdit::event(QEvent* event) {
    // A line edit claims undo and redo for its own text; the cell's text is
    // not what the user undoes, the image is.
    if (LeaveHistoryKeyToWindow(event))
        return true;
    return QLineEdit::event(event);
}

void CellEdit::keyPressEvent(QKeyEvent* event) {
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Left:
            emit stepWanted(this, CellStep::Left);
            return;
        case Qt::Key_Right:
            emit stepWanted(this, CellStep::Right);
            return;
        case Qt::Key_Up:
            emit stepWanted(this, CellStep::Up);
            return;
        case Qt::Key_Down:
            emit stepWanted(this, CellStep::Down);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit enterPressed(this);
            return;
        default:
            break;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void CellEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (ReturnsFocus(event->reason()))
        return;
    if (event->reason() == Qt::MouseFocusReason)
        m_selectOnPress = true;
    else
        selectAll();
}

void CellEdit::focusOutEvent(QFocusEvent* event) {
    m_selectOnPress = false;
    QLineEdit::focusOutEvent(event);
    if (!ReturnsFocus(event->reason()))
        emit left(this);
}

void CellEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    if (m_selectOnPress) {
        m_selectOnPress = false;
        selectAll();
    }
}

void CellEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter p(this);
    p.setPen(m_invalid ? kInvalidBorder : kBorder);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace keyloom
