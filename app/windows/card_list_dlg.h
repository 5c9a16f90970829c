#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "app/windows/vellmark_dlg.h"
#include "engine/lock/file_lock.h"
#include "engine/net/card_info.h"

class QComboBox;

namespace vellmark {

class CADODatabase;

// The adapter dialog, the application's main window: the host's adapters and
// the addresses of the chosen one, with the address in a gateway's subnet
// proposed. OK runs a monitor window on the chosen address; the dialog comes
// back, as the operator left it, when that window closes.
class CCardListDlg final : public QDialog {
    Q_OBJECT

public:
    enum { IDD = 140 };

    // `database` is the application's connection, borrowed (may be null);
    // `databaseFile` is the file it writes, locked while a monitor runs
    // (empty: no lock). `source` lists the host's adapters.
    CCardListDlg(CADODatabase* database, std::string databaseFile, AdapterSource source,
                 QWidget* parent = nullptr);
    ~CCardListDlg() override;

    // The modal run of the whole application: ends with Cancel or the close
    // box; each OK in between runs a monitor window.
    int exec() override;

    // Seams handed to each monitor window.
    void SetMonitorSeams(MonitorSeams seams) { m_seams = std::move(seams); }
    // Runs a monitor on `address` first, as if it had been chosen (--monitor).
    void SetStartAddress(std::string address) { m_strStartAddress = std::move(address); }

    void OnCbnSelchangeCardList(int index);
    void OnBnClickedOk();

    const std::vector<CardInfo>& Cards() const { return m_cards; }
    // The monitor window while one runs, else null.
    CvellmarkDlg* RunningMonitor() const { return m_pMonitor; }

    void setVisible(bool visible) override;

private:
    static constexpr int kRunMonitor = 0x4D4F;  // a result of our own: "run a monitor", not an ending

    void OnInitDialog();
    void EnumerateCards();
    void FillLists();
    void FillAddresses(const CardInfo& card);
    bool LockDatabase();
    void RunMonitor(const std::string& address);

    CADODatabase* m_pDatabase;
    std::string m_strDatabaseFile;
    AdapterSource m_source;
    MonitorSeams m_seams;
    std::vector<CardInfo> m_cards;
    QComboBox* m_cardList = nullptr;
    QComboBox* m_addressList = nullptr;
    bool m_bInitDone = false;
    std::string m_strChosen;
    std::string m_strStartAddress;
    CFileLock m_databaseLock;
    CvellmarkDlg* m_pMonitor = nullptr;
};

}  // namespace vellmark
