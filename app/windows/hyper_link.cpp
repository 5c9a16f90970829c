/*
 * Turns a QLabel into a clickable link whose colour, underline and cursor follow its hover and
 * visited state. The owner lays out the label, then calls PreSubclassWindow. That call caches a
 * plain and an underlined copy of the font, fits the geometry to the text and marks the link
 * attached; before it, SetLinkUrl and SetUnderlineMode only store their values. A first mouse move
 * starts the hover and a 100 ms timer, whose ticks end it once the pointer is outside. A
 * left-button release inside opens the address through the test opener or the desktop, marking it
 * visited on a code above 32 and showing an error otherwise.
 */
#include "app/windows/hyper_link.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QUrl>

#include "app/gui/message_boxes.h"

namespace vellmark {

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent) {
    m_hoverTimer.setInterval(m_nHoverTimerMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CHyperLink::OnTimer);
    setMouseTracking(true);
    ApplyColour();
}

CHyperLink::~CHyperLink() { m_hoverTimer.stop(); }

// ColorRef keeps red in the low byte, then green, then blue, and the top byte is dropped. Example:
// 0x00123456 gives red 0x56, green 0x34 and blue 0x12.
QColor CHyperLink::FromColorRef(ColorRef colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

QColor CHyperLink::TextColour() const {
    // Hover wins over visited, and visited wins over the plain link colour.
    return FromColorRef(m_bHovering ? m_colorHover : m_bVisited ? m_colorVisited : m_colorLink);
}

void CHyperLink::ApplyColour() {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, TextColour());
    setPalette(p);
    update();
}

void CHyperLink::PreSubclassWindow() {
    if (m_strUrl.isEmpty()) {
        m_strUrl = text();
    }
    if (text().isEmpty()) {
        setText(m_strUrl);
    }
    // The label keeps the font it has until the mode changes or the pointer enters.
    m_fontPlain = font();
    m_fontPlain.setUnderline(false);
    m_fontUnderlined = m_fontPlain;
    m_fontUnderlined.setUnderline(true);
    // Set before FitToText, which does nothing on a detached link.
    m_bAttached = true;
    FitToText();
    LoadLinkCursor();
    setToolTip(m_strUrl);
}

void CHyperLink::SetLinkUrl(const QString& url) {
    m_strUrl = url;
    if (m_bAttached) {
        FitToText();
        setToolTip(url);
    }
}

void CHyperLink::SetUnderlineMode(int mode) {
    if (mode == m_nUnderlineMode) {
        return;
    }
    if (m_bAttached) {
        setFont(mode == UnderlineAlways ? m_fontUnderlined : m_fontPlain);
        update();
    }
    m_nUnderlineMode = mode;
}

void CHyperLink::FitToText() {
    // Runs only when attached, in fit mode and with a parent, since geometry() is in the parent's
    // coordinates.
    if (!m_bAttached || m_bFitToText != 1 || parentWidget() == nullptr) {
        return;
    }
    QRect r = geometry();
    const QFontMetrics metrics(m_fontUnderlined);
    const QMargins m = contentsMargins();
    const int border = 2 * frameWidth();
    const int width = metrics.horizontalAdvance(text()) + border + m.left() + m.right() + 2 * margin();
    const int height = metrics.height() + border + m.top() + m.bottom() + 2 * margin();
    const Qt::Alignment align = alignment();
    if (align & Qt::AlignVCenter) {
        const int shrink = (r.height() - height) / 2;
        r.adjust(0, shrink, 0, -shrink);
    } else {
        r.setHeight(height);
    }
    if (align & Qt::AlignHCenter) {
        // An odd difference keeps one extra pixel: a 201-wide rect with 120-wide text shrinks by
        // 40 on each side, to 121.
        const int shrink = (r.width() - width) / 2;
        r.adjust(shrink, 0, -shrink, 0);
    } else if (align & Qt::AlignRight) {
        // right() is inclusive, so right()+1 is the edge to keep. With left 10 and width 200,
        // right is 209, and a width of 120 moves left to 90.
        r.setLeft(r.right() + 1 - width);
    } else {
        r.setWidth(width);
    }
    setGeometry(r);
}

void CHyperLink::LoadLinkCursor() {
    if (!m_bLinkCursor) {
        setCursor(Qt::PointingHandCursor);
        m_bLinkCursor = true;
    }
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event) {
    // Only the first move of a hover changes anything; later moves just reach QLabel.
    if (!m_bHovering) {
        m_bHovering = 1;
        if (m_nUnderlineMode == UnderlineOnHover) {
            setFont(m_fontUnderlined);
        }
        ApplyColour();
        m_hoverTimer.start();
    }
    QLabel::mouseMoveEvent(event);
}

void CHyperLink::OnTimer() {
    // QCursor::pos() is global, so it is mapped into the label to test against rect().
    const QPoint where = mapFromGlobal(QCursor::pos());
    if (!rect().contains(where)) {
        m_bHovering = 0;
        m_hoverTimer.stop();
        if (m_nUnderlineMode != UnderlineAlways) {
            setFont(m_fontPlain);
        }
        ApplyColour();
    }
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the label, after dragging away, opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        OnClicked();
    }
    QLabel::mouseReleaseEvent(event);
}

void CHyperLink::hideEvent(QHideEvent* event) {
    m_hoverTimer.stop();
    QLabel::hideEvent(event);
}

// A click clears the hover state but leaves the timer running: the next move
// brings the hover colour back, the next tick outside stops it.
void CHyperLink::OnClicked() {
    m_bHovering = 0;
    const int code = OpenUrl(m_strUrl);
    // Example: the desktop opener returns 33 on success and 31 on failure, and 31 shows the
    // no-associated-application message.
    m_bVisited = code > 32 ? 1 : 0;
    if (code > 32) {
        MarkVisited(true);
    } else {
        ApplyColour();
        QApplication::beep();
        ShowOpenError(code);
    }
}

int CHyperLink::OpenUrl(const QString& url) {
    // A set opener replaces the desktop entirely.
    if (m_opener) {
        return m_opener(url);
    }
    // xdg-open through the desktop; it falls back to the user's browser itself.
    return QDesktopServices::openUrl(QUrl(url)) ? kOpenSucceeded : kOpenNoAssociation;
}

void CHyperLink::MarkVisited(bool visited) {
    m_bVisited = visited ? 1 : 0;
    ApplyColour();
}

QString CHyperLink::OpenErrorReason(int code) {
    switch (code) {
    case 0: return QStringLiteral("The operating system is out\nof memory or resources.");
    case 2: return QStringLiteral("The specified file was not found.");
    case 3: return QStringLiteral("The specified path was not found.");
    case 5: return QStringLiteral("The operating system denied\naccess to the specified file.");
    case 8: return QStringLiteral("There was not enough memory to complete the operation.");
    case 11: return QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
    case 26: return QStringLiteral("A sharing violation occurred. ");
    case 27: return QStringLiteral("The filename association is\nincomplete or invalid.");
    case 28: return QStringLiteral("The DDE transaction could not\nbe completed because the request timed out.");
    case 29: return QStringLiteral("The DDE transaction failed.");
    case 30:
        return QStringLiteral(
            "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.");
    case 31: return QStringLiteral("There is no application associated\nwith the given filename extension.");
    case 32: return QStringLiteral("The specified dynamic-link library was not found.");
    // Any other code is reported by number, including 1 and negative codes.
    default: return QStringLiteral("Unknown Error (%1) occurred.").arg(code);
    }
}

void CHyperLink::ShowOpenError(int code) {
    // Goes through MessageBoxes, so test mode records this box instead of blocking on it; window()
    // owns it.
    gui::MessageBoxes::Show(window(), QStringLiteral("Unable to open hyperlink:\n\n") + OpenErrorReason(code),
                            QApplication::applicationName(), QMessageBox::Warning);
}

}  // namespace vellmark
