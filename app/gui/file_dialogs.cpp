/*
 * Asks for a file name to save to, either through a modal Qt dialog or from a name staged
 * beforehand. SetNextSaveFileName stages one name; the next GetSaveFileName returns it without
 * showing a dialog, clears it and records the options it was given, which LastAnswered then
 * returns.
 */
#include "app/gui/file_dialogs.h"

#include <QFileDialog>

namespace vellmark::gui {

namespace {

// Function-local statics shared by every FileDialogs call in the process.
std::optional<QString>& NextName() {
    static std::optional<QString> name;
    return name;
}

std::optional<FileDialogs::SaveOptions>& Answered() {
    static std::optional<FileDialogs::SaveOptions> options;
    return options;
}

}  // namespace

QString FileDialogs::GetSaveFileName(QWidget* parent, const SaveOptions& options) {
    if (NextName()) {
        QString path = *NextName();
        // Cleared so the staged name answers one call only.
        NextName().reset();
        Answered() = options;
        return path;
    }
    QFileDialog dialog(parent, options.caption, options.directory, options.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(options.defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirmOverwrite);
    if (!options.fileName.isEmpty()) {
        dialog.selectFile(options.fileName);
    }
    // A cancelled dialog, or one with no selection, gives an empty QString.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

void FileDialogs::SetNextSaveFileName(const QString& path) { NextName() = path; }
std::optional<FileDialogs::SaveOptions> FileDialogs::LastAnswered() { return Answered(); }

}  // namespace vellmark::gui
