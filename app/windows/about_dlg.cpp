/*
 * Builds the fixed-size About dialog: the application icon, three plain-text lines from the
 * product settings, and a default OK button that accepts. Every position is in dialog units taken
 * from the dialog font, so the layout scales with it.
 */
#include "app/windows/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "app/gui/dialog_units.h"
#include "app/product_info.h"
#include "app/windows/app_icon.h"

namespace vellmark {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("100"));
    setWindowTitle(QStringLiteral("关于 Vellmark"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(gui::DialogFont());
    // Measured after setFont; built any earlier, it would scale everything by the old font.
    const gui::DialogUnits du(font());

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const QRect iconRect = du.Rect(11, 17, 20, 20);
    // The square pixmap uses the shorter side, so the icon is not stretched when the units make
    // the rect uneven.
    const int side = std::min(iconRect.width(), iconRect.height());
    icon->setPixmap(AppIcon().pixmap(side, side));
    icon->setGeometry(iconRect);

    auto addText = [&](const char* name, const QString& text, int y) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);  // no mnemonic or markup processing
        du.Place(label, 40, y, 119, 8);
        return label;
    };
    addText("version", QString::fromUtf8(product::kVersionText), 10);
    addText("rights", QString::fromUtf8(product::kRightsNotice), 25);
    addText("maker", QString::fromUtf8(product::kMakerName), 42);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    du.Place(ok, 178, 7, 50, 16);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(du.Size(235, 63));
}

}  // namespace vellmark
