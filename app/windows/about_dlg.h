#pragma once

#include <QDialog>

namespace vellmark {

// The About box: product and version, the rights notice and the maker's name.
class CAboutDlg final : public QDialog {
    Q_OBJECT

public:
    enum { IDD = 100 };
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace vellmark
