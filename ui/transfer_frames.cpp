/*
 * Builds the two raised frames that the transfers show on, placing every widget at a fixed pixel
 * geometry, and returns the pointers the controller later updates in a TransferFrames value. Two
 * local helpers make a raised panel frame and a coloured push button that the keyboard can reach.
 * The builder fills the transfer frame first: the picture, the progress bar laid over it, the
 * captions, the status label and three buttons. It then fills the header frame with its captions
 * and eight line edits chained into one tab order. Every widget is parented to its frame and each
 * frame to `page`, so Qt deletes them with the page; captions not kept in the struct can only be
 * found by object name.
 */
#include "transfer_frames.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "ui/pictures.h"
#include "ui/transfer_words.h"
#include "ui/widgets.h"

namespace keyloom {

namespace {

// A raised panel with a one-pixel line; the object name keeps the designed name so the frame can
// be found with findChild.
QFrame* MakeFrame(QWidget* parent, const char* name, const QRect& geometry) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(1);
    frame->setGeometry(geometry);
    return frame;
}

// Every button gets the bold 12-point design face; only the palette's ButtonText role is changed,
// so the caption takes `colour` and the rest stays as the style draws it.
QPushButton* MakeSpeedButton(QWidget* parent, const char* name, const QString& caption,
                             const QRect& geometry, const QColor& colour) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    // Reachable from the keyboard: Tab, then Space or Enter.
    button->setFocusPolicy(Qt::StrongFocus);
    // A QPushButton reacts to Return or Enter only when it is auto-default (or a dialog's
    // default), so this is what makes Enter work on these buttons.
    button->setAutoDefault(true);
    button->setFont(DesignFont(12, true));
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, colour);
    button->setPalette(pal);
    return button;
}

} // namespace

TransferFrames BuildTransferFrames(QWidget* page) {
    TransferFrames frames;
    frames.transferFrame = MakeFrame(page, "Panel2", {688, 32, 178, 506});
    QWidget* p2 = frames.transferFrame;

    auto* picture = new QLabel(p2);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setGeometry(8, 8, 153, 113);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setPixmap(DrawPanelPicture());

    frames.progressBar = new QProgressBar(p2);
    frames.progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    // The bar's rows 100 to 116 lie inside the picture's rows 8 to 120, so the bar covers the
    // lower strip of the picture.
    frames.progressBar->setGeometry(10, 100, 160, 17);
    frames.progressBar->setRange(0, kProgressMax);
    frames.progressBar->setValue(0);
    frames.progressBar->setTextVisible(false);
    frames.progressBar->raise(); // drawn over the lower edge of the picture

    // Of these captions only "Label86" is kept, as the read's byte count; the rest are fixed text.
    frames.readCountLabel = MakeLabel(p2, "Label86", QStringLiteral("SPD FILE :"), {8, 128, 0, 0});
    MakeLabel(p2, "Label87", QStringLiteral("DEVIEC NAME :"), {8, 144, 0, 0});
    MakeLabel(p2, "Label88", QStringLiteral("Year  :"), {8, 160, 0, 0});
    MakeLabel(p2, "Label89", QStringLiteral("Week  :"), {8, 176, 0, 0});
    MakeLabel(p2, "Label90", QStringLiteral("Record :"), {8, 192, 0, 0});
    MakeLabel(p2, "Label91", QStringLiteral("Serial Number :"), {8, 208, 153, 13});
    frames.statusLabel = MakeLabel(p2, "Label6", QStringLiteral(":"), {10, 236, 119, 18}, 10, true);

    frames.writeButton = MakeSpeedButton(p2, "SpeedButton1", QStringLiteral("燒錄 SPD"),
                                         {8, 280, 164, 73}, Qt::black);
    frames.readButton = MakeSpeedButton(p2, "SpeedButton2", QStringLiteral("讀取 SPD"),
                                        {8, 352, 164, 73}, Qt::black);
    // Only the exit caption is red, which sets it apart from the two transfer buttons.
    frames.exitButton =
        MakeSpeedButton(p2, "SpeedButton3", QStringLiteral("離開"), {8, 424, 164, 65}, Qt::red);

    // The header fields below the key settings; nothing reads them, but the
    // "DEVIEC NAME" caption shows the handshake count of a write.
    frames.headerFrame = MakeFrame(page, "Panel1", {16, 432, 665, 105});
    // The frame's bold 8-point face is inherited by any child whose font is not set on its own.
    frames.headerFrame->setFont(DesignFont(8, true));
    QWidget* p1 = frames.headerFrame;
    MakeLabel(p1, "Label2", QStringLiteral("SPD FILE"), {18, 12, 81, 18}, 10, true);
    // The one header caption that is kept, because the handshake count of a write is shown in it.
    frames.handshakeCountLabel =
        MakeLabel(p1, "Label3", QStringLiteral("DEVIEC NAME "), {192, 12, 137, 18}, 10, true);
    MakeLabel(p1, "Label4", QStringLiteral("Year"), {368, 12, 57, 15}, 8, true);
    MakeLabel(p1, "Label5", QStringLiteral("Week"), {440, 12, 57, 18}, 10, true);
    MakeLabel(p1, "Label93", QStringLiteral("Record"), {18, 60, 81, 18}, 10, true);
    MakeLabel(p1, "Label94", QStringLiteral("Work Order"), {192, 60, 81, 18}, 10, true);
    MakeLabel(p1, "Label96", QStringLiteral("Serial Number"), {376, 60, 97, 18}, 10, true);
    MakeLabel(p1, "Label97", QStringLiteral("-"), {430, 78, 17, 15}, 8, true);
    // Created in the keyboard order the header fields are filled in.
    const struct {
        const char* name;
        QRect geometry;
    } edits[] = {
        {"Edit2", {16, 32, 161, 19}}, {"Edit3", {192, 32, 161, 19}}, {"Edit4", {368, 32, 57, 19}},
        {"Edit5", {440, 32, 49, 19}}, {"Edit1", {16, 78, 161, 19}},  {"Edit6", {192, 78, 161, 19}},
        {"Edit8", {376, 78, 49, 19}}, {"Edit9", {440, 78, 49, 19}},
    };
    // Each setTabOrder call puts the new edit straight after the previous one, so Tab follows the
    // array and not the numbers in the names ("Edit1" comes fifth). headerFields is filled in that
    // same order.
    QWidget* previous = nullptr;
    for (const auto& e : edits) {
        QLineEdit* edit = MakeFlatEdit(p1, e.name, e.geometry);
        edit->setFont(DesignFont(8, true));
        if (previous)
            QWidget::setTabOrder(previous, edit);
        previous = edit;
        frames.headerFields << edit;
    }
    // The struct only holds pointers; the widgets belong to their Qt parents.
    return frames;
}

} // namespace keyloom
