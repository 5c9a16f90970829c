#include "app/gui/dialog_units.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QWidget>
#include <cmath>

namespace vellmark::gui {

QFont DialogFont() {
    QFont font = QApplication::font();
    // The face the desktop uses, then CJK faces whose glyphs also extract
    // correctly when the same text is written to a PDF.
    QStringList families{font.family()};
    families << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("Droid Sans Fallback");
    font.setFamilies(families);
    font.setPointSizeF(9.0);
    return font;
}

DialogUnits::DialogUnits(double averageCharWidth, double charHeight)
    : m_baseX(averageCharWidth), m_baseY(charHeight) {}

namespace {

double AverageCharWidth(const QFontMetricsF& metrics) {
    static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return metrics.horizontalAdvance(kLetters) / 52.0;
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font)
    : DialogUnits(AverageCharWidth(QFontMetricsF(font)), QFontMetricsF(font).height()) {}

// Rounded to the nearest pixel, as MulDiv does, so that adjacent controls laid
// out edge to edge in units stay edge to edge in pixels.
int DialogUnits::X(int units) const { return static_cast<int>(std::lround(units * m_baseX / 4.0)); }
int DialogUnits::Y(int units) const { return static_cast<int>(std::lround(units * m_baseY / 8.0)); }

QSize DialogUnits::Size(int width, int height) const { return {X(width), Y(height)}; }

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    const int left = X(x);
    const int top = Y(y);
    return {left, top, X(x + width) - left, Y(y + height) - top};
}

void DialogUnits::Place(QWidget* widget, int x, int y, int width, int height) const {
    widget->setGeometry(Rect(x, y, width, height));
}

}  // namespace vellmark::gui
