/*
 * Builds the main monitor window from dialog-unit positions, and on its first show creates the
 * CMonitorSession from the window's address, chart, database and any test seams, then starts both
 * timers and capture. Each one-second tick makes the session compute a second, then repaints the
 * rate cells, the other-traffic line and the status line; each one-minute tick closes a minute and
 * shows its three figures. A threshold-changed event sent by the threshold dialog makes the
 * session reload its thresholds. done() runs OnDestroy once, stopping timers, capture and chart
 * refresh before the modal run ends; the destructor stops capture when done() never ran.
 */
#include "app/windows/vellmark_dlg.h"

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "app/gui/dialog_units.h"
#include "app/gui/message_boxes.h"
#include "app/product_info.h"
#include "app/windows/about_dlg.h"
#include "app/windows/app_icon.h"
#include "app/app_directory.h"
#include "app/windows/hyper_link.h"
#include "app/windows/tcpconn_dlg.h"
#include "app/windows/threshold_changed_event.h"
#include "app/windows/threshold_setting_dlg.h"
#include "chart/line_chart_ctrl.h"
#include "report/history_dialog.h"

namespace vellmark {

namespace {

// A null name leaves the object name unset, as for the caption labels beside the minute figures;
// the label is placed in dialog units.
QLabel* AddLabel(QWidget* parent, const gui::DialogUnits& du, const QString& text, const char* name, int x, int y,
                 int w, int h) {
    auto* label = new QLabel(text, parent);
    if (name != nullptr) {
        label->setObjectName(QString::fromLatin1(name));
    }
    du.Place(label, x, y, w, h);
    return label;
}

// Auto-default is off, so none of the three buttons becomes the default when it takes focus; each
// is 50 by 14 units, with its id as object name.
QPushButton* AddButton(QWidget* parent, const gui::DialogUnits& du, const QString& text, const char* id, int x,
                       int y) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(id));
    button->setAutoDefault(false);
    du.Place(button, x, y, 50, 14);
    return button;
}

}  // namespace

// Only builds the controls and sets the timer intervals; nothing starts until the first show, so
// the creator can still set m_strIpAddress and the seams after construction.
CvellmarkDlg::CvellmarkDlg(CADODatabase* database, QWidget* parent)
    : QDialog(parent), m_pDatabase(database), m_hIcon(AppIcon()) {
    setObjectName(QStringLiteral("102"));
    setWindowTitle(QStringLiteral("Vellmark  v1.1"));
    // Caption, system menu and close box; no minimise or maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(gui::DialogFont());
    DoDataExchange();
    m_timerRates.setInterval(kRatesMs);
    m_timerMinute.setInterval(kMinuteMs);
    // Both timers funnel into OnTimer with their id, the same entry tests call directly.
    connect(&m_timerRates, &QTimer::timeout, this, [this] { OnTimer(TIMER_RATES); });
    connect(&m_timerMinute, &QTimer::timeout, this, [this] { OnTimer(TIMER_MINUTE); });
}

CvellmarkDlg::~CvellmarkDlg() {
    // Closed without done(): the capture must still end before the members go.
    if (m_session) {
        m_session->StopCapture();
    }
}

// The controls of layout 102, in its order (group boxes first, so that they
// lie beneath what they frame). The list stops short of the layout's height
// to leave room for the status line inside its frame.
void CvellmarkDlg::DoDataExchange() {
    // Every position below is in dialog units scaled by this font, so the window's pixel size
    // follows the dialog font.
    const gui::DialogUnits du(font());

    auto* rates = new QGroupBox(QStringLiteral("攻击频率"), this);
    du.Place(rates, 7, 6, 386, 132);
    auto* chartBox = new QGroupBox(QStringLiteral("图表"), this);
    du.Place(chartBox, 7, 143, 386, 127);

    m_listRates = new QTableWidget(this);
    m_listRates->setObjectName(QStringLiteral("1000"));
    du.Place(m_listRates, 9, 19, 380, 96);

    // Wraps and stays top-left aligned so a long health message grows downward inside the rate
    // frame, drawn in dark red.
    m_status = AddLabel(this, du, QString(), "status", 9, 117, 380, 19);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the fix can be copied
    QPalette warning = m_status->palette();
    warning.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x00));
    m_status->setPalette(warning);

    m_linkHome = new CHyperLink(this);
    m_linkHome->setObjectName(QStringLiteral("1002"));
    m_linkHome->setText(QString::fromUtf8(product::kFooterText));
    m_linkHome->setAlignment(Qt::AlignCenter);
    du.Place(m_linkHome, 7, 291, 386, 8);

    connect(AddButton(this, du, QStringLiteral("TCP连接监控"), "1025", 23, 274), &QPushButton::clicked, this,
            &CvellmarkDlg::OnBnClickedTcpMonitor);
    connect(AddButton(this, du, QStringLiteral("历史数据查看"), "1009", 175, 274), &QPushButton::clicked, this,
            &CvellmarkDlg::OnBnClickedHistory);
    connect(AddButton(this, du, QStringLiteral("阀值设置"), "1010", 323, 274), &QPushButton::clicked, this,
            &CvellmarkDlg::OnBnClickedThreshold);

    // Other traffic sits on the rate list's frame line, apart from the six
    // rows: it is shown and graded, never stored or charted.
    m_other = AddLabel(this, du, QString(), "other", 150, 6, 238, 9);
    m_other->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_other->setToolTip(QStringLiteral(
        "IPv4 datagrams in none of the five categories (SYN-ACK, RST, FIN, data, GRE, ESP, ...) in the last "
        "second, graded with the packet thresholds. Not stored and not part of the chart."));

    AddLabel(this, du, QStringLiteral("每分钟最大报文频率："), nullptr, 11, 259, 70, 8);
    m_minuteMax = AddLabel(this, du, QStringLiteral("0"), "1026", 86, 259, 44, 8);
    AddLabel(this, du, QStringLiteral("每分钟平均报文频率："), nullptr, 140, 259, 70, 8);
    m_minuteAverage = AddLabel(this, du, QStringLiteral("0"), "1027", 209, 259, 52, 8);
    AddLabel(this, du, QStringLiteral("每分钟端口连接最大值："), nullptr, 262, 259, 76, 8);
    m_minutePorts = AddLabel(this, du, QStringLiteral("0"), "1029", 341, 259, 52, 8);

    m_chart = new CLineChartCtrl(this);
    m_chart->setObjectName(QStringLiteral("1028"));
    du.Place(m_chart, 9, 157, 380, 100);

    // Runs after the link has its text and place; its URL and underline mode are set later in
    // OnInitDialog.
    m_linkHome->PreSubclassWindow();
    // The fixed size keeps the hard-coded unit positions valid, since the window cannot be
    // resized.
    setFixedSize(du.Size(399, 312));
}

// OnInitDialog runs once, before the window first shows.
void CvellmarkDlg::setVisible(bool visible) {
    // The flag is set before OnInitDialog runs, so a show triggered from inside it cannot run the
    // initialisation twice.
    if (visible && !m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

// The session must exist before the list is filled, because column 0 of each row takes its name
// from the session's monitor.
void CvellmarkDlg::OnInitDialog() {
    // The system menu's About entry, where a Linux user finds it: the window's
    // context menu and F1.
    m_aboutAction = new QAction(QStringLiteral("关于 vellmark(&A)..."), this);
    m_aboutAction->setObjectName(QStringLiteral("about"));
    m_aboutAction->setShortcut(QKeySequence(Qt::Key_F1));
    m_aboutAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_aboutAction, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    addAction(m_aboutAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    setWindowIcon(m_hIcon);

    // Empty seam members leave the session on its real capture, census and clocks.
    CMonitorSession::Options options;
    options.address = m_strIpAddress;
    options.chart = m_chart;
    options.database = m_pDatabase;
    options.showError = [this](const std::string& text) {
        gui::MessageBoxes::ShowError(this, QString::fromStdString(text));
    };
    options.takeAccumulators = m_seams.takeAccumulators;
    options.census = m_seams.census;
    options.clock = m_seams.clock;
    options.steadyClock = m_seams.steadyClock;
    m_session = std::make_unique<CMonitorSession>(std::move(options));

    // Timers fire only from the event loop, so starting them before capture and threshold loading
    // cannot tick a half-started session.
    m_timerRates.start();
    m_timerMinute.start();
    m_session->StartCapture();
    m_session->LoadThresholds();

    m_linkHome->SetLinkUrl(QString::fromUtf8(product::kWebAddress));
    m_linkHome->SetUnderlineMode(CHyperLink::UnderlineAlways);

    m_listRates->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listRates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listRates->setShowGrid(true);
    m_listRates->verticalHeader()->hide();
    m_listRates->setColumnCount(CTrafficMonitor::kColumnCount);
    m_listRates->setHorizontalHeaderLabels(
        {QStringLiteral("攻击类型"), QStringLiteral("报文频率"), QStringLiteral("警告状态")});
    m_listRates->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_listRates->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each column gets a third of the viewport width as measured before the first show, kept by
    // the Fixed resize mode; a 571-pixel viewport gives three 190-pixel columns and one pixel left
    // over.
    const int w = m_listRates->viewport()->width();
    for (int column = 0; column < CTrafficMonitor::kColumnCount; ++column) {
        m_listRates->setColumnWidth(column, w / 3);
    }
    // Every cell gets an item here, so ShowRates can use item(row, column) without a null check;
    // column 0 holds the fixed row name, the others start empty.
    m_listRates->setRowCount(CTrafficMonitor::kRowCount);
    for (int row = 0; row < CTrafficMonitor::kRowCount; ++row) {
        for (int column = 0; column < CTrafficMonitor::kColumnCount; ++column) {
            auto* item = new QTableWidgetItem(
                column == 0 ? QString::fromStdString(m_session->Monitor().RowText(row, 0)) : QString());
            item->setTextAlignment(Qt::AlignCenter);
            m_listRates->setItem(row, column, item);
        }
    }

    // One solid line, width 1; the layout is recomputed after each axis range is set, y from 0 to
    // 100 and x from 0 to 60.
    m_chart->AddLine(kPenSolid, 0x00FF00, 1);
    CAxis& y = m_chart->GetYAxis();
    y.color = 0;
    y.minValue = 0.0;
    y.maxValue = 100.0;
    m_chart->RecalcLayout();
    CAxis& x = m_chart->GetXAxis();
    x.color = 0;
    x.minValue = 0.0;
    x.maxValue = 60.0;
    m_chart->RecalcLayout();
    m_chart->SetRefreshInterval(1000);
    m_chart->StartRefresh();

    // Fills the other-traffic line and the status at once instead of leaving them blank until the
    // first tick.
    ShowOther();
    ShowStatus();
}

void CvellmarkDlg::OnTimer(int nIDEvent) {
    // Before the session exists or after OnDestroy, a queued timeout or a direct test call does
    // nothing.
    if (!m_session || m_bDestroyed) {
        return;
    }
    if (nIDEvent == TIMER_RATES) {
        // The session computes the second before the views read it, so they show the figures just
        // produced.
        m_session->Second();
        ShowRates();
        ShowOther();
        ShowStatus();
    } else if (nIDEvent == TIMER_MINUTE) {
        m_session->Minute();
        ShowMinute();
        ShowStatus();
    }
}

// Column 0 is skipped: the row names are written once in OnInitDialog.
void CvellmarkDlg::ShowRates() {
    const CTrafficMonitor& monitor = m_session->Monitor();
    for (int row = 0; row < CTrafficMonitor::kRowCount; ++row) {
        for (int column = 1; column < CTrafficMonitor::kColumnCount; ++column) {
            const QString text = QString::fromStdString(monitor.RowText(row, column));
            QTableWidgetItem* item = m_listRates->item(row, column);
            if (item->text() != text) {  // an unchanged cell costs no repaint
                item->setText(text);
            }
        }
    }
}

// Shows the first OtherText value, a full-width colon, then the second and third values two spaces
// apart; the label is only rewritten when the text differs.
void CvellmarkDlg::ShowOther() {
    const CTrafficMonitor& monitor = m_session->Monitor();
    const QString text = QStringLiteral("%1：%2  %3")
                             .arg(QString::fromStdString(monitor.OtherText(0)),
                                  QString::fromStdString(monitor.OtherText(1)),
                                  QString::fromStdString(monitor.OtherText(2)));
    if (m_other->text() != text) {
        m_other->setText(text);
    }
}

// Written without comparison, since these change at most once a minute.
void CvellmarkDlg::ShowMinute() {
    const CTrafficMonitor& monitor = m_session->Monitor();
    m_minuteMax->setText(QString::fromStdString(monitor.MinuteMaxText()));
    m_minuteAverage->setText(QString::fromStdString(monitor.MinuteAverageText()));
    m_minutePorts->setText(QString::fromStdString(monitor.MaxPortConnectionsText()));
}

// The tooltip repeats the text so a message cut off by the label's height can still be read in
// full.
void CvellmarkDlg::ShowStatus() {
    const QString text = QString::fromStdString(m_session->HealthText());
    if (m_status->text() != text) {
        m_status->setText(text);
        m_status->setToolTip(text);
    }
}

QString CvellmarkDlg::StatusText() const { return m_status->text(); }

void CvellmarkDlg::OnSysCommand(int nID) {
    // Only the bits above the low four are compared, so any ID from 0x10 to 0x1F opens the About
    // box.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.exec();
    }
}

// The three windows run modally over this one; its timers keep firing.
void CvellmarkDlg::OnBnClickedTcpMonitor() {
    // The TCP window gets the watched address before exec, since it reads it on its first show.
    CTcpconnDlg dlg(this);
    dlg.m_strIpAddress = m_strIpAddress;
    dlg.exec();
}

void CvellmarkDlg::OnBnClickedHistory() {
    // The history dialog borrows the same database and gets the program's directory.
    report::CHistroyDialog dlg(m_pDatabase, QString::fromStdString(GetAppDirectory()), this);
    dlg.exec();
}

// This window receives WM_THRESHOLD_CHANGED from the dialog, as its parent.
void CvellmarkDlg::OnBnClickedThreshold() {
    // With this window as parent, it is the dialog's default receiver, so the threshold event
    // reaches event() below before exec returns.
    CThreshHoldSettingDlg dlg(m_pDatabase, this);
    dlg.exec();
}

void CvellmarkDlg::OnThresholdChanged() {
    if (m_session) {
        m_session->LoadThresholds();
    }
}

bool CvellmarkDlg::event(QEvent* e) {
    // The event has a custom type QDialog does not handle; returning true ends its delivery here.
    if (e->type() == CThresholdChangedEvent::kType) {
        OnThresholdChanged();
        e->accept();
        return true;
    }
    return QDialog::event(e);
}

// OnDestroy runs before the base ends the modal run, so timers and capture are stopped by the time
// exec returns.
void CvellmarkDlg::done(int result) {
    OnDestroy();
    QDialog::done(result);
}

void CvellmarkDlg::OnDestroy() {
    // A second done() finds the flag set and does nothing; once set, OnTimer also ignores every
    // tick.
    if (m_bDestroyed) {
        return;
    }
    m_bDestroyed = true;
    m_timerRates.stop();
    // The minute timer stops too: this window object may outlive its run, and
    // the minute in progress must not be written.
    m_timerMinute.stop();
    if (m_session) {
        m_session->StopCapture();
    }
    m_chart->StopRefresh();
    // The adapter dialog that ran this window shows itself again when the run
    // returns (see CCardListDlg::exec): shown from here, outside its own
    // modal run, it would come back without being modal.
}

}  // namespace vellmark
