#pragma once

#include <QDialog>
#include <QPointer>
#include <array>

#include "engine/monitor/threshold_settings.h"

class QLineEdit;
class QPushButton;

namespace vellmark {

class CADODatabase;

// The threshold settings dialog (layout 137): shows the six thresholds stored
// in the database, stores them on OK and tells the monitor window to reload
// them, and stores the defaults at once on "恢复默认值".
class CThreshHoldSettingDlg final : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 137;
    // Edit controls of IDs 1 to 6, in that order.
    static constexpr std::array<int, kThresholdCount> kEditIds{1024, 1025, 1026, 1028, 1029, 1030};
    static constexpr int IDC_RESTORE_DEFAULTS = 1034;

    // `database` is borrowed and may be null or closed. The parent window (the
    // monitor window) is the one told after OK, unless
    // SetThresholdReceiver names another.
    explicit CThreshHoldSettingDlg(CADODatabase* database, QWidget* parent = nullptr);
    ~CThreshHoldSettingDlg() override;

    // Who gets WM_THRESHOLD_CHANGED after OK; null tells no one.
    void SetThresholdReceiver(QObject* receiver) { m_pReceiver = receiver; }
    QObject* ThresholdReceiver() const { return m_pReceiver; }

    // The six values as last loaded, restored or accepted (index = ID - 1).
    const ThresholdValues& Values() const { return m_values; }

    // Loads the thresholds the first time the dialog is shown, as the old
    // dialog's initialisation did before it appeared.
    void setVisible(bool visible) override;

private:
    void OnInitDialog();
    void LoadThresholds();
    void OnBnClickedOk();
    void OnBnClickedRestoreDefaults();

    // The members into the edits.
    void ShowValues();
    // The edits into the members; on a field that is not an integer, says so,
    // puts the focus on it with its text selected and gives false.
    bool ReadValues();
    void ShowError(const std::string& text);

    CADODatabase* m_pDatabase;
    QPointer<QObject> m_pReceiver;
    ThresholdValues m_values{};  // 0 until loaded
    std::array<QLineEdit*, kThresholdCount> m_edits{};
    bool m_bInitialised = false;
};

}  // namespace vellmark
