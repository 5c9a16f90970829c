#include "app/windows/tcpconn_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/gui/dialog_units.h"
#include "engine/census/census.h"

namespace vellmark {

CTcpconnDlg::CTcpconnDlg(QWidget* parent)
    : QDialog(parent),
      m_pTimer(new QTimer(this)),
      m_pTcpTable(std::make_unique<CTcpTableBuffer>()),
      m_dwTcpTableSize(kTcpTableSizeHint) {
    setWindowTitle(QStringLiteral("TCP连接监控"));
    setFont(gui::DialogFont());
    const gui::DialogUnits du(font());
    setFixedSize(du.Size(399, 312));

    // The layout laid the list over its group box, flush with the window's
    // right edge, and the button flush with its bottom edge. Here the group
    // box frames the list, and both end 7 units inside the window, as the
    // buttons below them do.
    QPushButton* refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setObjectName(QString::number(IDC_REFRESH));
    refresh->setDefault(true);
    du.Place(refresh, 270, 291, 50, 14);

    auto* group = new QGroupBox(QStringLiteral("tcp连接监控"), this);
    du.Place(group, 7, 7, 385, 280);
    m_listConnections = new QTableWidget(0, 2, group);
    m_listConnections->setObjectName(QString::number(IDC_CONNECTIONS));
    auto* frame = new QVBoxLayout(group);
    frame->setContentsMargins(du.X(4), du.Y(4), du.X(4), du.Y(4));
    frame->addWidget(m_listConnections);

    m_checkAutoRefresh = new QCheckBox(QStringLiteral("自动刷新"), this);
    m_checkAutoRefresh->setObjectName(QString::number(IDC_AUTO_REFRESH));
    du.Place(m_checkAutoRefresh, 78, 293, 48, 10);

    m_pTimer->setObjectName(QStringLiteral("refreshTimer"));
    m_pTimer->setInterval(kRefreshIntervalMs);

    connect(refresh, &QPushButton::clicked, this, &CTcpconnDlg::OnBnClickedRefresh);
    // Toggled, not clicked: the timer follows the box whoever changes it.
    connect(m_checkAutoRefresh, &QCheckBox::toggled, this, &CTcpconnDlg::OnBnClickedAutoRefresh);
    connect(m_pTimer, &QTimer::timeout, this, &CTcpconnDlg::OnTimer);
}

CTcpconnDlg::~CTcpconnDlg() = default;

void CTcpconnDlg::setVisible(bool visible) {
    if (visible && !m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
    UpdateTimer();
}

void CTcpconnDlg::OnInitDialog() {
    // A report list with grid lines and whole-row selection; two centred
    // columns sharing the width, so no horizontal scroll bar appears when a
    // long list brings the vertical one.
    QTableWidget& list = *m_listConnections;
    list.setHorizontalHeaderLabels({QStringLiteral("TCP Port"), QStringLiteral("Connect Count")});
    list.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    list.horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    list.horizontalHeader()->setSectionsClickable(false);
    list.verticalHeader()->setVisible(false);
    list.setShowGrid(true);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    list.setWordWrap(false);
    Refresh();
}

void CTcpconnDlg::Refresh() {
    m_portCounts.clear();
    m_listConnections->setRowCount(0);
    CountListeningPortConnections(m_pTcpTable, m_portCounts, m_dwTcpTableSize, m_strIpAddress);
    m_listConnections->setRowCount(static_cast<int>(m_portCounts.size()));
    int row = 0;
    for (const auto& [port, count] : m_portCounts) {
        const QString texts[2] = {QString::number(port), QString::number(count)};
        for (int column = 0; column < 2; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            item->setTextAlignment(Qt::AlignCenter);
            m_listConnections->setItem(row, column, item);
        }
        ++row;
    }
}

void CTcpconnDlg::OnBnClickedRefresh() { Refresh(); }

void CTcpconnDlg::OnBnClickedAutoRefresh(bool checked) {
    m_bAutoRefresh = checked;
    UpdateTimer();
}

void CTcpconnDlg::UpdateTimer() {
    // Only while checked, and only while shown: a closed window kept by its
    // opener does not go on reading the table every second.
    if (m_bAutoRefresh && isVisible()) {
        if (!m_pTimer->isActive()) {
            m_pTimer->start();
        }
    } else {
        m_pTimer->stop();
    }
}

void CTcpconnDlg::OnTimer() { Refresh(); }

}  // namespace vellmark
