/*
 * Shows a built report as a vertical strip of pages in a scroll area, each page taking one stride
 * of scaled page height plus a gap. Scroll positions are in pixels, and the page at a position is
 * position / stride. Each paint draws only the pages between the top and bottom of the viewport,
 * fetching their rows through a cache that is pruned to those pages first. Start and Refresh build
 * the report, drop the cache and return to the top, and a resize keeps the current top page in
 * view.
 */
#include "report/report_viewer.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "report/report.h"
#include "report/report_renderer.h"

namespace vellmark::report {

namespace {

constexpr int kGapPx = 8;          // between pages and around them
constexpr double kMinScale = 0.4;  // pixels per point, below which the view scrolls sideways

}  // namespace

CReportViewer::CReportViewer(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // A grey viewport background fills the gaps around and between the pages.
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    viewport()->setPalette(palette);
    verticalScrollBar()->setSingleStep(20);
}

// Binding does not build the report; pages show only if it is already built, otherwise after
// Start.
void CReportViewer::SetReport(CReport* report) {
    m_pReport = report;
    m_rows.clear();
    UpdateScrollBars();
    viewport()->update();
}

void CReportViewer::Start() {
    if (m_pReport == nullptr) {
        return;
    }
    m_pReport->Build();
    // Rows cached from the previous build are dropped because the new build may lay out pages
    // differently.
    m_rows.clear();
    UpdateScrollBars();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void CReportViewer::Refresh() { Start(); }

int64_t CReportViewer::PageCount() const {
    return m_pReport != nullptr && m_pReport->IsBuilt() ? m_pReport->Layout().pages : 0;
}

// Fits the page width inside the viewport less a gap on each side, but never below kMinScale. For
// example, 611 px across an A4 width of 595.28 pt gives (611 - 16) / 595.28 ≈ 1.0. At 200 px the
// result would be ≈ 0.31, so it is raised to 0.4 and the horizontal scroll bar takes over.
double CReportViewer::Scale() const {
    if (m_pReport == nullptr || !m_pReport->IsLoaded()) {
        return 1.0;
    }
    const double width = m_pReport->Template().pageWidthPt;
    return std::max(kMinScale, (viewport()->width() - 2.0 * kGapPx) / width);
}

int CReportViewer::PageStridePx() const {
    const double height = m_pReport != nullptr && m_pReport->IsLoaded() ? m_pReport->Template().pageHeightPt : 842;
    // The height is rounded up so that neighbouring pages never overlap: 841.89 pt at scale 1.0
    // gives 842 px, plus 8, for a stride of 850 px.
    return static_cast<int>(std::ceil(height * Scale())) + kGapPx;
}

void CReportViewer::UpdateScrollBars() {
    const int64_t pages = PageCount();
    const int64_t total = pages * PageStridePx() + kGapPx;
    // Clamped to 0 when every page fits, and to the int range that QScrollBar accepts.
    const int64_t range = std::clamp<int64_t>(total - viewport()->height(), 0, INT32_MAX);
    verticalScrollBar()->setRange(0, static_cast<int>(range));
    verticalScrollBar()->setPageStep(viewport()->height());
    const int width = m_pReport != nullptr && m_pReport->IsLoaded()
                          ? static_cast<int>(std::ceil(m_pReport->Template().pageWidthPt * Scale())) + 2 * kGapPx
                          : 0;
    // The range is positive only when the page plus its gaps is wider than the viewport, which
    // happens once the scale is held at kMinScale.
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

int64_t CReportViewer::CurrentPage() const {
    // For example, a scroll value of 1700 with a stride of 850 gives page 2; min keeps the result
    // on the last page.
    return PageCount() == 0 ? 0 : std::min<int64_t>(verticalScrollBar()->value() / PageStridePx(), PageCount() - 1);
}

void CReportViewer::ShowPage(int64_t page) {
    // A negative page clamps to the top, for example End on an empty report.
    verticalScrollBar()->setValue(static_cast<int>(std::clamp<int64_t>(page * PageStridePx(), 0, INT32_MAX)));
}

// Reads a page's rows from the report on first request only. The returned reference stays valid
// while paintEvent uses it, because pruning happens before the draw loop and std::map insertion
// moves no elements.
const std::vector<RowTexts>& CReportViewer::RowsOf(int64_t page) {
    auto it = m_rows.find(page);
    if (it == m_rows.end()) {
        it = m_rows.emplace(page, m_pReport->PageRows(page)).first;
    }
    return it->second;
}

void CReportViewer::paintEvent(QPaintEvent* /*event*/) {
    ++m_nPaints;
    m_nDrawnLastPaint = 0;
    if (PageCount() == 0) {
        return;
    }
    QPainter painter(viewport());
    const double scale = Scale();
    const int stride = PageStridePx();
    const int top = verticalScrollBar()->value();
    const int64_t first = top / stride;
    // With top 1000, stride 850 and a viewport 600 px high, first = 1 and last = 1600 / 850 = 1,
    // so one page is drawn.
    const int64_t last = std::min<int64_t>(PageCount() - 1, (top + viewport()->height()) / stride);
    const QSizeF page = CReportRenderer(*m_pReport).PageSizePt();
    // Centres the page when it is narrower than the viewport; otherwise it starts one gap in and
    // moves with the horizontal scroll bar.
    const double left = std::max<double>(kGapPx, (viewport()->width() - page.width() * scale) / 2) -
                        horizontalScrollBar()->value();

    // Rows kept for the pages in view only.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        // Pages that left the view lose their rows, so memory stays bounded by the pages on
        // screen.
        it = it->first < first || it->first > last ? m_rows.erase(it) : std::next(it);
    }
    CReportRenderer renderer(*m_pReport);
    for (int64_t p = first; p <= last; ++p) {
        const std::vector<RowTexts>& rows = RowsOf(p);
        painter.save();
        // Page p's top edge in viewport pixels is its strip position less the scroll value, plus
        // the leading gap.
        painter.translate(left, static_cast<double>(p * stride - top + kGapPx));
        // The shadow is drawn 2 px down and right in pixels, before scaling, so the page drawn
        // over it leaves a thin dark edge.
        painter.fillRect(QRectF(2, 2, page.width() * scale, page.height() * scale), QColor(0x50, 0x50, 0x50));
        painter.scale(scale, scale);
        // After scaling, one unit is one point; the clip keeps the renderer's drawing inside the
        // page.
        painter.setClipRect(QRectF(QPointF(0, 0), page));
        renderer.DrawPage(painter, p, rows);
        painter.restore();
        ++m_nDrawnLastPaint;
    }
}

void CReportViewer::resizeEvent(QResizeEvent* event) {
    // The top page is taken before the resize, because the stride changes with the width; ShowPage
    // then puts that same page back at the top under the new stride.
    const int64_t page = CurrentPage();
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    ShowPage(page);
}

void CReportViewer::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Home: ShowPage(0); return;
        case Qt::Key_End: ShowPage(PageCount() - 1); return;
        default: QAbstractScrollArea::keyPressEvent(event);
    }
}

}  // namespace vellmark::report
