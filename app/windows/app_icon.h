#pragma once

#include <QIcon>

namespace vellmark {

// Icon 128, the application's icon, from the program's resources.
QIcon AppIcon();

}  // namespace vellmark
