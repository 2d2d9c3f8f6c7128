/*
 * Builds the window's widgets in the designed look. Labels, flat line edits and picture-only tool
 * buttons each get their designer object name and a fixed geometry, and each is created under the
 * given parent, which owns it. Labels get their font from DesignFont, which names the design face
 * at a chosen size and weight. InstallFontSubstitutes maps that face, per platform, onto installed
 * faces that have Chinese glyphs; the header asks for it to run once before the first window.
 */
#include "widgets.h"

#include <QLabel>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QToolButton>

namespace keyloom {

QFont DesignFont(int pointSize, bool bold) {
    // Only the face name is asked for here; the substitutes registered by InstallFontSubstitutes
    // decide which installed face draws the text.
    QFont font{QLatin1String(kDefaultFace)};
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

QToolButton* MakePictureButton(QWidget* parent, const char* name, const QRect& geometry,
                               const QPixmap& picture, const QString& toolTip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setIcon(QIcon(picture));
    // Sizing the icon from the picture shows the picture at its own size instead of the button's
    // default icon size.
    button->setIconSize(picture.size());
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setToolTip(toolTip);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                  int pointSize, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(DesignFont(pointSize, bold));
    // adjustSize measures the text in the font set just above, so the font must be set first.
    if (geometry.width() == 0) {
        label->move(geometry.topLeft());
        label->adjustSize();
    } else {
        label->setGeometry(geometry);
    }
    return label;
}

QLineEdit* MakeFlatEdit(QWidget* parent, const char* name, const QRect& geometry) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(geometry);
    // The style sheet replaces the native sunken frame with a one-pixel grey border on a white
    // background.
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #707070; background: white; }"));
    return edit;
}

void InstallFontSubstitutes() {
    // The design face has no Chinese; the captions take the first of these that
    // has the glyphs.
#ifdef Q_OS_WIN
    // What a Traditional Chinese Windows has; the Noto faces stand in under Wine.
    QFont::insertSubstitutions(QLatin1String(kDefaultFace),
                               {QStringLiteral("Microsoft JhengHei"), QStringLiteral("PMingLiU"),
                                QStringLiteral("MingLiU"), QStringLiteral("Noto Sans CJK TC")});
#else
    // Outside Windows, the Traditional Chinese Noto face is tried first, then the Simplified one,
    // then DejaVu Sans.
    QFont::insertSubstitutions(QLatin1String(kDefaultFace),
                               {QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("DejaVu Sans")});
#endif
}

} // namespace keyloom
