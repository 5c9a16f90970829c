#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

namespace vellmark::gui {

// The font every dialog is laid out with. Layouts are given in dialog units of
// an 8-point dialog font; the desktop's sans-serif face with a CJK face behind
// it, so the Chinese labels have glyphs.
QFont DialogFont();

// Dialog units to pixels, as the layouts were drawn: one horizontal unit is a
// quarter of the font's average character width, one vertical unit an eighth
// of its character height. Layouts keep their proportions at any font size or
// scale factor because both come from the same font.
class DialogUnits final {
public:
    // Base units in pixels: the average width of A–Z and a–z, and the height.
    DialogUnits(double averageCharWidth, double charHeight);
    explicit DialogUnits(const QFont& font);

    int X(int units) const;
    int Y(int units) const;
    QSize Size(int width, int height) const;
    QRect Rect(int x, int y, int width, int height) const;

    // Sets the widget's geometry from a layout position and size.
    void Place(QWidget* widget, int x, int y, int width, int height) const;

    double BaseX() const { return m_baseX; }
    double BaseY() const { return m_baseY; }

private:
    double m_baseX;
    double m_baseY;
};

}  // namespace vellmark::gui
