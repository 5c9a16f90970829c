#pragma once

#include <QDialog>
#include <QIcon>
#include <QTimer>
#include <memory>
#include <string>

#include "engine/monitor/monitor_session.h"

class QAction;
class QLabel;
class QPushButton;
class QTableWidget;

namespace vellmark {

class CADODatabase;
class CHyperLink;
class CLineChartCtrl;

// What a test puts in place of the live capture, census and clock; empty
// members keep the real ones.
struct MonitorSeams {
    std::function<TakenCounters()> takeAccumulators;
    std::function<void(CTrafficMonitor::PortCounts&)> census;
    std::function<int64_t()> clock;
    std::function<std::chrono::steady_clock::time_point()> steadyClock;
};

// The main monitor window: the rate list with grades, the chart, the minute
// figures and the status line. It owns the engine (a CMonitorSession) and
// drives it from its two timers.
class CvellmarkDlg final : public QDialog {
    Q_OBJECT

public:
    enum { IDD = 102 };
    static constexpr int TIMER_RATES = 1;
    static constexpr int TIMER_MINUTE = 2;
    static constexpr int IDM_ABOUTBOX = 0x10;
    static constexpr int kRatesMs = 1000;
    static constexpr int kMinuteMs = 60000;

    // `database` is the application's connection, borrowed (may be null).
    explicit CvellmarkDlg(CADODatabase* database, QWidget* parent = nullptr);
    ~CvellmarkDlg() override;

    // Set by the creator before the window runs.
    std::string m_strIpAddress;
    void SetSeams(MonitorSeams seams) { m_seams = std::move(seams); }

    // Handlers, public so that tests can tick the window without waiting.
    void OnTimer(int nIDEvent);
    void OnSysCommand(int nID);
    void OnThresholdChanged();
    void OnBnClickedTcpMonitor();
    void OnBnClickedHistory();
    void OnBnClickedThreshold();

    // Null before the window first shows.
    CMonitorSession* Session() { return m_session.get(); }
    QString StatusText() const;

    void setVisible(bool visible) override;
    void done(int result) override;

protected:
    bool event(QEvent* e) override;

private:
    void DoDataExchange();
    void OnInitDialog();
    void OnDestroy();
    void ShowRates();
    void ShowMinute();
    void ShowStatus();
    void ShowOther();

    CADODatabase* m_pDatabase;
    QIcon m_hIcon;
    MonitorSeams m_seams;
    std::unique_ptr<CMonitorSession> m_session;
    bool m_bInitDone = false;
    bool m_bDestroyed = false;

    QTableWidget* m_listRates = nullptr;
    CLineChartCtrl* m_chart = nullptr;
    CHyperLink* m_linkHome = nullptr;
    QLabel* m_minuteMax = nullptr;
    QLabel* m_minuteAverage = nullptr;
    QLabel* m_minutePorts = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_other = nullptr;  // traffic in none of the five categories
    QAction* m_aboutAction = nullptr;
    QTimer m_timerRates;
    QTimer m_timerMinute;
};

}  // namespace vellmark
