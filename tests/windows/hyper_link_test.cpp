// The link label: attaching, colours while hovering and once visited, the
// underline modes, and the beep-and-message of a failed open.
#include <QMouseEvent>
#include <QtTest>

#include "app/gui/message_boxes.h"
#include "app/windows/hyper_link.h"

using vellmark::CHyperLink;
using vellmark::gui::MessageBoxes;

namespace {

// Expected text colours the label sets on its palette's WindowText role: plain link, visited, and
// hover.
const QColor kLink(0, 0, 238);
const QColor kVisited(85, 26, 139);
const QColor kHover(255, 0, 0);

// Sent synchronously with sendEvent, so the hover state has changed when this returns. The real
// pointer does not move, so the hover timer later finds it outside.
void MoveOver(CHyperLink& link) {
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), link.mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&link, &move);
}

void Click(CHyperLink& link) {
    // (2, 2) lies inside the label, whatever size it shrinks to.
    QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
}

}  // namespace

class HyperLinkTest final : public QObject {
    Q_OBJECT

private:
    // A label in a shown 400 x 100 parent. Text and a 400 x 40 centred box are set before
    // PreSubclassWindow, which attaches the link and fits the box to the text. The pointer is
    // parked at y = 90, below the label, so hovering ends only because of the timer.
    struct Fixture {
        Fixture() {
            link = new CHyperLink(&parent);
            link->setText(QStringLiteral("Vellmark"));
            link->setAlignment(Qt::AlignCenter);
            link->setGeometry(0, 0, 400, 40);
            link->PreSubclassWindow();
            link->SetLinkUrl(QStringLiteral("https://vellmark.example.org/"));
            parent.resize(400, 100);
            parent.show();
            QCursor::setPos(parent.mapToGlobal(QPoint(300, 90)));  // away from the label
        }
        QWidget parent;
        // Owned and deleted by parent through Qt's parent-child ownership.
        CHyperLink* link;
    };

private slots:
    void init() {
        MessageBoxes::SetTestMode(true);
        MessageBoxes::ClearHistory();
    }

    // Text set before attaching becomes the address and tooltip; a later SetLinkUrl updates the
    // tooltip too.
    void attachTakesTextAsAddressAndTheReverse() {
        QWidget parent;
        CHyperLink withText(&parent);
        withText.setText(QStringLiteral("https://a.example/"));
        withText.PreSubclassWindow();
        QCOMPARE(withText.GetLinkUrl(), QStringLiteral("https://a.example/"));
        QCOMPARE(withText.toolTip(), QStringLiteral("https://a.example/"));
        withText.SetLinkUrl(QStringLiteral("https://b.example/"));
        QCOMPARE(withText.toolTip(), QStringLiteral("https://b.example/"));

        // An address set before attaching, with no text, becomes the text, and the cursor turns to
        // a pointing hand.
        CHyperLink withAddress(&parent);
        withAddress.SetLinkUrl(QStringLiteral("https://c.example/"));
        withAddress.PreSubclassWindow();
        QCOMPARE(withAddress.text(), QStringLiteral("https://c.example/"));
        QCOMPARE(withAddress.cursor().shape(), Qt::PointingHandCursor);
    }

    void fitsACentredBoxToItsText() {
        Fixture f;
        // Shrunk evenly about the centre of the 400 x 40 box it was given.
        QVERIFY(f.link->width() < 400);
        // Within one pixel, since halving the width difference rounds.
        QVERIFY(qAbs(f.link->geometry().center().x() - 200) <= 1);
        QVERIFY(qAbs(f.link->geometry().center().y() - 20) <= 1);
    }

    void hoverColoursWithUnderlineAlways() {
        Fixture f;
        f.link->SetUnderlineMode(CHyperLink::UnderlineAlways);
        // TextColour and the palette both start at the plain link colour.
        QCOMPARE(f.link->TextColour(), kLink);
        QCOMPARE(f.link->palette().color(QPalette::WindowText), kLink);
        QVERIFY(f.link->font().underline());
        MoveOver(*f.link);
        QVERIFY(f.link->IsHovering());
        QCOMPARE(f.link->palette().color(QPalette::WindowText), kHover);
        QVERIFY(f.link->font().underline());
        // The 100 ms timer finds the pointer outside: the hover ends, the underline stays.
        QTRY_VERIFY(!f.link->IsHovering());
        QCOMPARE(f.link->palette().color(QPalette::WindowText), kLink);
        QVERIFY(f.link->font().underline());
    }

    void underlineOnHoverComesAndGoes() {
        Fixture f;
        // UnderlineOnHover is the default mode; no mode is set here.
        QCOMPARE(f.link->GetUnderlineMode(), static_cast<int>(CHyperLink::UnderlineOnHover));
        QVERIFY(!f.link->font().underline());
        MoveOver(*f.link);
        QVERIFY(f.link->font().underline());
        QTRY_VERIFY(!f.link->IsHovering());
        QVERIFY(!f.link->font().underline());
    }

    void successfulOpenTurnsVisited() {
        Fixture f;
        QString opened;
        // The injected opener records the address and reports success, so no real browser starts.
        f.link->SetOpener([&](const QString& url) {
            opened = url;
            return CHyperLink::kOpenSucceeded;
        });
        MoveOver(*f.link);
        Click(*f.link);
        QCOMPARE(opened, QStringLiteral("https://vellmark.example.org/"));
        QVERIFY(f.link->IsVisited());
        QVERIFY(!f.link->IsHovering());  // the click clears the hover
        QCOMPARE(f.link->palette().color(QPalette::WindowText), kVisited);
        MoveOver(*f.link);  // the next move brings the hover colour back
        QCOMPARE(f.link->palette().color(QPalette::WindowText), kHover);
        // A successful open shows no message.
        QVERIFY(MessageBoxes::History().empty());
    }

    void failedOpenBeepsShowsTheReasonAndClearsVisited() {
        Fixture f;
        int code = CHyperLink::kOpenSucceeded;
        // code is captured by reference, so the opener's result can change between clicks.
        f.link->SetOpener([&](const QString&) { return code; });
        Click(*f.link);
        QVERIFY(f.link->IsVisited());
        code = 32;  // exactly 32 is a failure
        Click(*f.link);
        // The failure undoes the visited state left by the successful click and returns to the
        // plain link colour.
        QVERIFY(!f.link->IsVisited());
        QCOMPARE(f.link->palette().color(QPalette::WindowText), kLink);
        QCOMPARE(MessageBoxes::History().size(), size_t{1});
        // The text is a fixed prefix followed by the reason OpenErrorReason gives for 32.
        QCOMPARE(MessageBoxes::History().front().text,
                 QStringLiteral("Unable to open hyperlink:\n\nThe specified dynamic-link library was not found."));
        QCOMPARE(MessageBoxes::History().front().icon, QMessageBox::Warning);
        QCOMPARE(MessageBoxes::History().front().caption, QApplication::applicationName());
    }

    // Known codes map to fixed texts, some with embedded line breaks or a trailing space. Any
    // other code, negative ones included, is put into the text as a number: 7 gives "Unknown Error
    // (7) occurred."
    void openErrorReasons() {
        const struct {
            int code;
            const char* reason;
        } cases[] = {
            {0, "The operating system is out\nof memory or resources."},
            {26, "A sharing violation occurred. "},
            {CHyperLink::kOpenNoAssociation, "There is no application associated\nwith the given filename extension."},
            {32, "The specified dynamic-link library was not found."},
            {7, "Unknown Error (7) occurred."},
            {-3, "Unknown Error (-3) occurred."},
        };
        for (const auto& c : cases) {
            // Texts are compared exactly, line breaks and the trailing space included.
            QCOMPARE(CHyperLink::OpenErrorReason(c.code), QString::fromUtf8(c.reason));
        }
    }
};

QTEST_MAIN(HyperLinkTest)
#include "hyper_link_test.moc"
