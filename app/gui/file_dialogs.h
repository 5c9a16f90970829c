#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace vellmark::gui {

// The program's save-as dialog, behind a hook a test can answer in advance.
class FileDialogs final {
public:
    struct SaveOptions {
        QString caption;
        QString directory;
        QString fileName;        // proposed name
        QString filter;          // e.g. "PDF Files (*.pdf)"
        QString defaultSuffix;   // added when the name typed has none
        bool confirmOverwrite = true;
    };

    // The chosen path, or an empty string when the user cancelled.
    static QString GetSaveFileName(QWidget* parent, const SaveOptions& options);

    // Test hook: the next call returns `path` without showing a dialog; an
    // empty path stands for Cancel.
    static void SetNextSaveFileName(const QString& path);
    // The options of the last call answered through the hook.
    static std::optional<SaveOptions> LastAnswered();
};

}  // namespace vellmark::gui
