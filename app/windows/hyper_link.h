#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <functional>

#include "chart/axis.h"

namespace vellmark {

// A static text that behaves like a web link: link colours, an underline by
// mode, a hand cursor, a tooltip with the address, and a click that opens the
// address in the user's browser (a beep and a message box when it cannot).
class CHyperLink final : public QLabel {
    Q_OBJECT

public:
    enum UnderlineMode { UnderlineNever = 0, UnderlineAlways = 1, UnderlineOnHover = -1 };

    // Opens an address; the result code counts as success above 32.
    using Opener = std::function<int(const QString& url)>;

    // What a successful open through the desktop returns, and a failed one:
    // the desktop says only yes or no, and "no application associated" is
    // what a missing browser amounts to.
    static constexpr int kOpenSucceeded = 33;
    static constexpr int kOpenNoAssociation = 31;

    explicit CHyperLink(QWidget* parent = nullptr);
    ~CHyperLink() override;

    // Attach to the control as its owner laid it out (text, font, alignment):
    // takes the text as the address when none is set, and the reverse.
    void PreSubclassWindow();

    void SetLinkUrl(const QString& url);
    const QString& GetLinkUrl() const { return m_strUrl; }
    void SetUnderlineMode(int mode);
    int GetUnderlineMode() const { return m_nUnderlineMode; }

    bool IsHovering() const { return m_bHovering != 0; }
    bool IsVisited() const { return m_bVisited != 0; }
    // The colour the text is drawn in now.
    QColor TextColour() const;

    // Test seam: replaces the desktop's opener.
    void SetOpener(Opener opener) { m_opener = std::move(opener); }

    // The message shown for a failed open's result code (without the prefix).
    static QString OpenErrorReason(int code);

    // The 100 ms hover check: ends the hover when the pointer has left.
    void OnTimer();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static QColor FromColorRef(ColorRef colour);
    int OpenUrl(const QString& url);
    void ShowOpenError(int code);
    void MarkVisited(bool visited);
    void FitToText();
    void LoadLinkCursor();
    void OnClicked();
    void ApplyColour();

    ColorRef m_colorLink = 0x00EE0000;
    ColorRef m_colorVisited = 0x008B1A55;
    ColorRef m_colorHover = 0x000000FF;
    int m_bHovering = 0;
    int m_bVisited = 0;
    int m_nUnderlineMode = UnderlineOnHover;
    int m_bFitToText = 1;
    QString m_strUrl;
    QFont m_fontUnderlined;
    QFont m_fontPlain;
    bool m_bAttached = false;
    bool m_bLinkCursor = false;
    QTimer m_hoverTimer;
    static constexpr int m_nHoverTimerMs = 100;
    Opener m_opener;
};

}  // namespace vellmark
