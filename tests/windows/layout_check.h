#pragma once

// What a look at a window checks, done by the test as well: every text fits
// its control, no two controls overlap, every control lies inside its window.
// With VELLMARK_GRAB_DIR set, the window is also saved there as a PNG to be
// looked at (run once more with QT_SCALE_FACTOR=2 for the scaled picture).

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace vellmark::test {

// Texts that are clipped and controls that overlap; empty when the layout is sound.
inline QStringList LayoutProblems(const QWidget& window) {
    QStringList problems;
    const auto name = [](const QWidget* w) {
        return QStringLiteral("%1 '%2'").arg(QString::fromLatin1(w->metaObject()->className()),
                                             !w->objectName().isEmpty() ? w->objectName()
                                             : qobject_cast<const QLabel*>(w)
                                                 ? qobject_cast<const QLabel*>(w)->text()
                                                 : QString());
    };
    const QList<QWidget*> all = window.findChildren<QWidget*>();
    for (const QWidget* w : all) {
        // The window's controls and what group boxes hold, not the inner
        // parts of composite widgets (a list's scroll bars and header).
        const QWidget* holder = w->parentWidget();
        if (w->isWindow() || !w->isVisibleTo(&window) ||
            (holder != &window && qobject_cast<const QGroupBox*>(holder) == nullptr)) {
            continue;
        }
        const QFontMetrics fm(w->font());
        int needWidth = 0;
        int needHeight = 0;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            needWidth = label->sizeHint().width();
            needHeight = label->sizeHint().height();
        } else if (qobject_cast<const QCheckBox*>(w) != nullptr) {
            needWidth = w->sizeHint().width();
            needHeight = fm.height();
        } else if (const auto* button = qobject_cast<const QPushButton*>(w)) {
            // The text and a small margin either side; a button's size hint
            // also holds the style's minimum width, which the layout may undercut.
            needWidth = fm.horizontalAdvance(button->text()) + 8;
            needHeight = fm.height() + 4;
        } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
            needWidth = fm.horizontalAdvance(group->title()) + 16;
        }
        if (needWidth > w->width() || needHeight > w->height()) {
            problems << QStringLiteral("%1 needs %2x%3 px, has %4x%5")
                            .arg(name(w))
                            .arg(needWidth)
                            .arg(needHeight)
                            .arg(w->width())
                            .arg(w->height());
        }
        const QWidget* parent = w->parentWidget();
        if (!parent->rect().contains(w->geometry())) {
            problems << QStringLiteral("%1 reaches outside its parent").arg(name(w));
        }
        for (const QWidget* other : all) {
            if (other != w && other->parentWidget() == parent && other->isVisibleTo(&window) &&
                all.indexOf(other) < all.indexOf(w) &&
                w->geometry().intersects(other->geometry())) {
                problems << QStringLiteral("%1 overlaps %2").arg(name(w), name(other));
            }
        }
    }
    return problems;
}

// Saves the window as <VELLMARK_GRAB_DIR>/<file>-x<scale>.png when that variable is set.
inline void GrabForReview(QWidget& window, const QString& file) {
    const QString dir = qEnvironmentVariable("VELLMARK_GRAB_DIR");
    if (dir.isEmpty()) {
        return;
    }
    QDir().mkpath(dir);
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    window.grab().save(QDir(dir).filePath(QStringLiteral("%1-x%2.png").arg(file, scale)));
    // On a real display (Xvfb) also the screen, as a user sees the window.
    if (QGuiApplication::platformName() != QLatin1String("offscreen") && QGuiApplication::primaryScreen()) {
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(dir).filePath(QStringLiteral("%1-x%2-screen.png").arg(file, scale)));
    }
}

}  // namespace vellmark::test
