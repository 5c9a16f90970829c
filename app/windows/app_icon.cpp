/*
 * Gathers six resource PNG sizes into one icon, and Qt picks the closest size for each use.
 */
#include "app/windows/app_icon.h"

namespace vellmark {

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/vellmark/icons/vellmark-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace vellmark
