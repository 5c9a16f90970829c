#include "app/windows/threshold_setting_dlg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/gui/dialog_units.h"
#include "app/gui/message_boxes.h"
#include "app/windows/threshold_changed_event.h"

namespace vellmark {

namespace {

using gui::DialogUnits;
using gui::MessageBoxes;

QPushButton* AddButton(QWidget* parent, const DialogUnits& du, int id, const QString& text, int x, int y) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    du.Place(button, x, y, 50, 14);
    return button;
}

// Labels are 10 units high where the layout had 8 (one line of the font,
// rounded down it can lose a pixel of the glyphs), still centred on their edit.
QLabel* AddLabel(QWidget* parent, const DialogUnits& du, const QString& text, int x, int editY, int width) {
    auto* label = new QLabel(text, parent);
    du.Place(label, x, editY + 2, width, 10);
    return label;
}

QLineEdit* AddEdit(QWidget* parent, const DialogUnits& du, int id, int x, int y) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    du.Place(edit, x, y, 56, 14);
    return edit;
}

}  // namespace

CThreshHoldSettingDlg::CThreshHoldSettingDlg(CADODatabase* database, QWidget* parent)
    : QDialog(parent), m_pDatabase(database), m_pReceiver(parent) {
    setWindowTitle(QStringLiteral("阀值设置"));
    setFont(gui::DialogFont());
    const DialogUnits du(font());
    setFixedSize(du.Size(316, 180));

    // Controls in the layout's tab order. The labels of the right column are
    // 72 units wide where the layout had 83: those ran 10 units under the
    // edits beside them, and the texts fit in 72.
    QPushButton* ok = AddButton(this, du, 1, QStringLiteral("确定"), 41, 158);
    ok->setDefault(true);  // Enter in a field presses OK; on a button, that button
    QPushButton* cancel = AddButton(this, du, 2, QStringLiteral("取消"), 207, 158);
    struct Field {
        const char16_t* label;
        int labelX;
        int labelWidth;
        int editX;
        int y;
    };
    static constexpr std::array<Field, kThresholdCount> kFields{{
        {u"DDOS正常状态：", 15, 60, 76, 24},
        {u"DDOS轻度攻击：", 15, 60, 76, 54},
        {u"DDOS中度攻击：", 15, 60, 76, 86},
        {u"端口连接正常状态：", 153, 72, 226, 24},
        {u"端口连接轻度攻击：", 153, 72, 226, 54},
        {u"端口连接中度攻击：", 153, 72, 226, 86},
    }};
    for (size_t i = 0; i < kThresholdCount; ++i) {
        const Field& f = kFields[i];
        QLabel* label = AddLabel(this, du, QString::fromUtf16(f.label), f.labelX, f.y, f.labelWidth);
        m_edits[i] = AddEdit(this, du, kEditIds[i], f.editX, f.y);
        label->setBuddy(m_edits[i]);  // screen readers name the field by its label
    }
    QPushButton* restore =
        AddButton(this, du, IDC_RESTORE_DEFAULTS, QStringLiteral("恢复默认值"), 127, 158);

    connect(ok, &QPushButton::clicked, this, &CThreshHoldSettingDlg::OnBnClickedOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(restore, &QPushButton::clicked, this, &CThreshHoldSettingDlg::OnBnClickedRestoreDefaults);
}

CThreshHoldSettingDlg::~CThreshHoldSettingDlg() = default;

void CThreshHoldSettingDlg::setVisible(bool visible) {
    if (visible && !m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CThreshHoldSettingDlg::OnInitDialog() {
    LoadThresholds();
    ShowValues();
}

void CThreshHoldSettingDlg::LoadThresholds() {
    const ThresholdOutcome outcome = LoadThresholdValues(m_pDatabase, m_values);
    if (!outcome.Ok()) {
        ShowError(outcome.error);
    }
}

void CThreshHoldSettingDlg::OnBnClickedOk() {
    if (!ReadValues()) {
        return;  // nothing stored, no one told, the dialog stays open
    }
    const ThresholdOutcome outcome = StoreThresholdValues(m_pDatabase, m_values);
    if (!outcome.Ok()) {
        ShowError(outcome.error);
    }
    // Told even after a refused write: the monitor then reloads what the
    // database holds. Handled before this returns.
    SendThresholdChanged(m_pReceiver);
    accept();
}

void CThreshHoldSettingDlg::OnBnClickedRestoreDefaults() {
    m_values = kDefaultThresholds;
    const ThresholdOutcome outcome = StoreThresholdValues(m_pDatabase, m_values);
    ShowValues();
    if (!outcome.Ok()) {
        ShowError(outcome.error);
    }
    // The monitor is not told: it grades with its old thresholds until OK.
}

void CThreshHoldSettingDlg::ShowValues() {
    for (size_t i = 0; i < kThresholdCount; ++i) {
        m_edits[i]->setText(QString::number(m_values[i]));
    }
}

bool CThreshHoldSettingDlg::ReadValues() {
    ThresholdValues values{};
    for (size_t i = 0; i < kThresholdCount; ++i) {
        const std::optional<int32_t> value = ParseInt32(m_edits[i]->text().toStdString());
        if (!value) {
            MessageBoxes::Show(this, QStringLiteral("Enter an integer."), QGuiApplication::applicationDisplayName(),
                               QMessageBox::Warning);
            m_edits[i]->setFocus(Qt::OtherFocusReason);
            m_edits[i]->selectAll();
            return false;
        }
        values[i] = *value;
    }
    m_values = values;
    return true;
}

void CThreshHoldSettingDlg::ShowError(const std::string& text) {
    MessageBoxes::ShowError(this, QString::fromStdString(text));
}

}  // namespace vellmark
