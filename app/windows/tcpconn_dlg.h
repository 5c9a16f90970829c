#pragma once

#include <QDialog>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QCheckBox;
class QTableWidget;
class QTimer;

namespace vellmark {

class CTcpTableBuffer;

// The TCP connection window (layout 129): each TCP port listening on the
// watched address or the wildcard address, with the connections it holds,
// refreshed on "刷新" and once a second while "自动刷新" is checked. Its census
// buffer and map are its own; it shares nothing with the monitor window's.
class CTcpconnDlg final : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 129;
    static constexpr int IDC_REFRESH = 1018;
    static constexpr int IDC_CONNECTIONS = 1004;
    static constexpr int IDC_AUTO_REFRESH = 1019;
    static constexpr int TIMER_REFRESH = 1;
    static constexpr int kRefreshIntervalMs = 1000;

    explicit CTcpconnDlg(QWidget* parent = nullptr);
    ~CTcpconnDlg() override;

    // The watched address as dotted text; set by the opener before exec().
    std::string m_strIpAddress;

    // Sets up the columns and fills the list the first time the dialog is
    // shown, once the opener has set the address.
    void setVisible(bool visible) override;

    // Rebuilds the list from a fresh census.
    void Refresh();

    bool IsAutoRefreshOn() const { return m_bAutoRefresh; }
    const QTimer* RefreshTimer() const { return m_pTimer; }

private:
    void OnInitDialog();
    void OnBnClickedRefresh();
    void OnBnClickedAutoRefresh(bool checked);
    void OnTimer();
    void UpdateTimer();

    QTableWidget* m_listConnections;
    QCheckBox* m_checkAutoRefresh;
    QTimer* m_pTimer;
    std::unique_ptr<CTcpTableBuffer> m_pTcpTable;
    std::map<uint16_t, int32_t> m_portCounts;
    uint32_t m_dwTcpTableSize;
    bool m_bAutoRefresh = false;
    bool m_bInitialised = false;
};

}  // namespace vellmark
