#include "overwrite_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "ui/widgets.h"

namespace keyloom {

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setFont(DesignFont(8));
    // Neither button answers Enter by itself: the user picks one.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

OverwriteDialog::OverwriteDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(tr("Keyloom - overwrite file?"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    move(308, 259);
    resize(260, 165);

    m_fileNameLabel = MakeLabel(this, "Label1", QString(), {16, 16, 209, 25}, 10);
    m_questionLabel = MakeLabel(this, "Label2", QString(), {8, 48, 217, 25}, 10);
    for (QLabel* label : {m_fileNameLabel, m_questionLabel}) {
        label->setWordWrap(false);
        // A longer text is cut at the label's width, never widens the label.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    m_confirmButton = MakeButton(this, "Button1", QStringLiteral("確認"), {40, 88, 65, 33});
    m_abandonButton = MakeButton(this, "Button2", QStringLiteral("放棄"), {136, 88, 65, 33});
    QWidget::setTabOrder(m_confirmButton, m_abandonButton);
    connect(m_confirmButton, &QPushButton::clicked, this, [this] { onConfirmClicked(); });
    connect(m_abandonButton, &QPushButton::clicked, this, [this] { onAbandonClicked(); });
}

void OverwriteDialog::ask(const QString& fileName, const QString& question) {
    m_fileNameLabel->setText(fileName);
    m_questionLabel->setText(question);
    exec(); // the answer's work is done by then; its result tells nothing more
}

void OverwriteDialog::onConfirmClicked() {
    if (m_overwrite)
        m_overwrite();
    accept();
}

void OverwriteDialog::onAbandonClicked() {
    reject();
}

void OverwriteDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    // 260 x 165 is the outer size, frame included; take the frame off the client.
    const QSize frame = frameGeometry().size() - size();
    if (!frame.isEmpty())
        resize(QSize(260, 165) - frame);
}

} // namespace keyloom
