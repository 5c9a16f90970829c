#include "app/windows/card_list_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/gui/dialog_units.h"
#include "app/gui/message_boxes.h"
#include "engine/lock/instance_locks.h"
#include "store/ado_database.h"

namespace vellmark {

CCardListDlg::CCardListDlg(CADODatabase* database, std::string databaseFile, AdapterSource source,
                           QWidget* parent)
    : QDialog(parent), m_pDatabase(database), m_strDatabaseFile(std::move(databaseFile)),
      m_source(std::move(source)) {
    setObjectName(QStringLiteral("140"));
    setWindowTitle(QStringLiteral("网卡列表"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QFont dialogFont = gui::DialogFont();
    dialogFont.setPointSizeF(8.0);  // this layout was drawn with the 8-point face
    setFont(dialogFont);
    const gui::DialogUnits du(font());

    auto* cardLabel = new QLabel(QStringLiteral("请选择网卡："), this);
    du.Place(cardLabel, 25, 17, 49, 8);
    m_cardList = new QComboBox(this);
    m_cardList->setObjectName(QStringLiteral("1036"));
    // A drop-down list's height is that of its closed box; the layout's 55
    // units are the open list's.
    du.Place(m_cardList, 88, 15, 200, 12);
    auto* addressLabel = new QLabel(QStringLiteral("请选择IP地址："), this);
    du.Place(addressLabel, 25, 73, 56, 8);
    m_addressList = new QComboBox(this);
    m_addressList->setObjectName(QStringLiteral("1037"));
    du.Place(m_addressList, 88, 71, 200, 12);
    for (QComboBox* box : {m_cardList, m_addressList}) {
        // Drop-down boxes with an edit field; typed text is never inserted.
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMaxVisibleItems(8);
    }
    cardLabel->setBuddy(m_cardList);
    addressLabel->setBuddy(m_addressList);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    du.Place(ok, 48, 135, 50, 14);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setAutoDefault(false);
    du.Place(cancel, 214, 135, 50, 14);

    connect(m_cardList, &QComboBox::activated, this, &CCardListDlg::OnCbnSelchangeCardList);
    connect(ok, &QPushButton::clicked, this, &CCardListDlg::OnBnClickedOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    setFixedSize(du.Size(313, 172));
}

CCardListDlg::~CCardListDlg() = default;

void CCardListDlg::setVisible(bool visible) {
    if (visible && !m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CCardListDlg::OnInitDialog() {
    EnumerateCards();
    FillLists();
}

// Filled once: adapters that appear later are offered at the next start.
void CCardListDlg::EnumerateCards() { m_cards = AcceptCards(m_source ? m_source() : std::vector<CardInfo>{}); }

void CCardListDlg::FillLists() {
    m_cardList->clear();
    for (const CardInfo& card : m_cards) {
        m_cardList->addItem(QString::fromStdString(card.description));
    }
    m_addressList->clear();
    if (m_cards.empty()) {
        return;
    }
    m_cardList->setCurrentIndex(0);
    FillAddresses(m_cards.front());
}

void CCardListDlg::FillAddresses(const CardInfo& card) {
    m_addressList->clear();
    for (const CardAddress& address : card.addresses) {
        m_addressList->addItem(QString::fromStdString(address.address));
    }
    m_addressList->setCurrentIndex(ProposedAddress(card));
}

void CCardListDlg::OnCbnSelchangeCardList(int index) {
    if (index < 0 || index >= static_cast<int>(m_cards.size())) {
        m_addressList->clear();
        return;
    }
    FillAddresses(m_cards[static_cast<size_t>(index)]);
}

void CCardListDlg::OnBnClickedOk() {
    // Only a selected entry counts: text typed into the edit field that is
    // not an entry selects nothing, and OK then starts nothing.
    const int index = m_addressList->currentIndex();
    const QString typed = m_addressList->lineEdit() != nullptr ? m_addressList->lineEdit()->text() : QString();
    if (index < 0 || typed != m_addressList->itemText(index)) {
        QApplication::beep();
        m_addressList->setFocus();
        return;
    }
    if (!LockDatabase()) {
        return;
    }
    m_strChosen = m_addressList->itemText(index).toStdString();
    // Ends this run of the dialog, which hides it; exec() runs the monitor
    // and then shows the dialog again.
    done(kRunMonitor);
}

// Two monitors must never write one database, or every minute would be
// stored twice: a headless monitor, or another window, may hold it.
bool CCardListDlg::LockDatabase() {
    if (m_strDatabaseFile.empty() || m_pDatabase == nullptr || !m_pDatabase->IsOpen()) {
        return true;  // nothing will be written
    }
    m_databaseLock = AcquireDatabaseLock(m_strDatabaseFile);
    if (m_databaseLock.GetState() == CFileLock::State::kRefused) {
        gui::MessageBoxes::Show(this,
                                QStringLiteral("另一个 Vellmark 监视程序正在向数据库写入数据：\n%1\n请先停止它。")
                                    .arg(QString::fromStdString(m_strDatabaseFile)),
                                QApplication::applicationName(), QMessageBox::Warning);
        return false;
    }
    return true;  // held, or no lock file can be made where the database is (then none can lock it)
}

int CCardListDlg::exec() {
    if (!m_strStartAddress.empty()) {
        const std::string address = std::exchange(m_strStartAddress, std::string());
        if (!m_bInitDone) {
            m_bInitDone = true;
            OnInitDialog();
        }
        if (LockDatabase()) {
            RunMonitor(address);
        }
    }
    for (;;) {
        const int result = QDialog::exec();
        if (result != kRunMonitor) {
            return result;
        }
        RunMonitor(m_strChosen);
    }
}

void CCardListDlg::RunMonitor(const std::string& address) {
    {
        CvellmarkDlg monitor(m_pDatabase);
        monitor.m_strIpAddress = address;
        monitor.SetSeams(m_seams);
        m_pMonitor = &monitor;
        monitor.exec();
        m_pMonitor = nullptr;
    }
    m_databaseLock.Release();
}

}  // namespace vellmark
