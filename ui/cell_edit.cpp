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
// A byte the image being compared with holds otherwise: blue, far from the
// red of a text that is no byte.
const QColor kDifferenceBase(0xC8, 0xE0, 0xFF);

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
    m_invalidWhy = invalid ? why : QString();
    m_invalid = invalid;
    updateLook();
}

void CellEdit::showRefreshed(const QString& text, const QString& tip) {
    m_edited = false;
    m_tip = tip;
    setInvalid(false);
    if (this->text() != text)
        setText(text);
}

void CellEdit::setDifference(const QString& tip) {
    if (m_differenceTip == tip)
        return;
    m_differenceTip = tip;
    updateLook();
}

void CellEdit::updateLook() {
    QString tip = m_invalid ? m_invalidWhy : m_tip;
    if (!m_differenceTip.isEmpty())
        tip = tip.isEmpty() ? m_differenceTip : tip + QLatin1Char('\n') + m_differenceTip;
    if (toolTip() != tip)
        setToolTip(tip);
    // The red of a text that is no byte wins: it must be corrected first.
    const QColor base = m_invalid                    ? kInvalidBase
                        : !m_differenceTip.isEmpty() ? kDifferenceBase
                                                     : QColor(Qt::white);
    if (palette().color(QPalette::Base) != base) {
        QPalette pal = palette();
        pal.setColor(QPalette::Base, base);
        setPalette(pal);
    }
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
