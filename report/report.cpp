/*
 * Holds a loaded report template, its named text and chart elements, the connected event sinks and
 * the paging of the detail rows. LoadFromFile creates the elements. Build counts the rows through
 * a new cursor, works out how many rows fit on the first page and on later pages, and raises the
 * events that let sinks fill the charts. PageRows and WritePdf then read rows page by page. An
 * export runs ExportBegin, then ExportRun, which builds again before writing, then ExportEnd.
 */
#include "report/report.h"

#include <algorithm>
#include <cmath>

#include "report/pdf_export.h"
#include "report/report_error.h"
#include "report/report_event_impl.h"
#include "store/com_error.h"

namespace vellmark::report {

namespace {

std::vector<CursorColumn> CursorColumns(const ReportTemplate& t) {
    std::vector<CursorColumn> columns;
    for (const TemplateColumn& column : t.columns) {
        columns.push_back({column.field.toStdString(), column.format.toStdString()});
    }
    return columns;
}

}  // namespace

// Returns the rows left from the page's first row, capped by that page's capacity. A page outside
// the range gets 0.
int64_t PageLayout::RowsOn(int64_t page) const {
    if (page < 0 || page >= pages) {
        return 0;
    }
    const int64_t first = FirstRow(page);
    const int64_t capacity = page == 0 ? rowsFirstPage : rowsOtherPage;
    return std::clamp<int64_t>(rows - first, 0, capacity);
}

CReport::CReport() = default;

CReport::~CReport() {
    // Sinks still connected lose the report's reference.
    for (auto& [cookie, sink] : m_sinks) {
        sink->Release();
    }
}

void CReport::Unload() {
    m_template.reset();
    m_elements.clear();
    m_built = false;
    m_cursor.reset();
}

// The report is unloaded first, so after a failed load Template() throws. Only the exact kind
// "chart" makes a chart element; any other kind makes a text element.
bool CReport::LoadFromFile(const QString& path) {
    Unload();
    std::optional<ReportTemplate> loaded = LoadReportTemplate(path);
    if (!loaded) {
        return false;
    }
    m_template = std::move(loaded);
    for (const TemplateElement& element : m_template->elements) {
        if (element.kind == QLatin1String("chart")) {
            m_elements.push_back(std::make_unique<CChartElement>(element.name, element.text));
        } else {
            auto text = std::make_unique<CTextElement>(element.name);
            text->SetText(element.text);
            m_elements.push_back(std::move(text));
        }
    }
    return true;
}

const ReportTemplate& CReport::Template() const {
    if (!m_template) {
        throw CReportError(kStatusPointer, "no report template loaded");
    }
    return *m_template;
}

// Names match without regard to case. When names repeat, the first element in template order is
// returned.
const CReportElement* CReport::FindElement(const QString& name) const {
    for (const auto& element : m_elements) {
        if (element->Name().compare(name, Qt::CaseInsensitive) == 0) {
            return element.get();
        }
    }
    return nullptr;
}

CReportElement& CReport::ElementByName(const QString& name) {
    const CReportElement* found = FindElement(name);
    if (found == nullptr) {
        throw CReportError(kStatusPointer, "no report element " + name.toStdString());
    }
    return const_cast<CReportElement&>(*found);
}

// Each connection holds a reference, which Unadvise or the destructor releases. Cookies count up,
// so a sink advised twice gets two cookies and is invoked twice.
uint32_t CReport::Advise(CGridppReportEventImpl* sink, uint32_t& cookie) {
    if (sink == nullptr) {
        return kStatusPointer;
    }
    sink->AddRef();
    cookie = m_nextCookie++;
    m_sinks.emplace_back(cookie, sink);
    return kStatusOk;
}

uint32_t CReport::Unadvise(uint32_t cookie) {
    const auto it = std::find_if(m_sinks.begin(), m_sinks.end(), [cookie](const auto& s) { return s.first == cookie; });
    if (it == m_sinks.end()) {
        return kStatusNoConnection;
    }
    CGridppReportEventImpl* sink = it->second;
    m_sinks.erase(it);
    sink->Release();
    return kStatusOk;
}

// The status returned is the first result that is not OK, and later sinks still run after it.
uint32_t CReport::Raise(int dispid, const EventArguments& arguments) {
    uint32_t status = kStatusOk;
    // A handler may disconnect a sink: walk a copy, each held while it runs.
    const auto sinks = m_sinks;
    for (const auto& [cookie, sink] : sinks) {
        sink->AddRef();
        const uint32_t result = sink->Invoke(dispid, arguments);
        sink->Release();
        if (status == kStatusOk) {
            status = result;
        }
    }
    return status;
}

std::unique_ptr<RecordCursor> CReport::OpenRowCursor() const {
    const CRecordSource& source = m_detailGrid.RecordSource();
    return std::make_unique<RecordCursor>(source.ConnectionString().toStdString(), source.QuerySQL().toStdString(),
                                          CursorColumns(Template()));
}

// A failing query does not throw. Its message goes to m_dataError and the row count stays 0, which
// still gives one page.
void CReport::Build() {
    const ReportTemplate& t = Template();
    m_built = false;
    m_cursor.reset();
    m_dataError.clear();
    Raise(kEventBuildBegin);

    PageLayout layout;
    if (!m_detailGrid.RecordSource().QuerySQL().isEmpty()) {
        try {
            m_cursor = OpenRowCursor();
            layout.rows = m_cursor->Count();
        } catch (const CComError& error) {
            // The window does not hear of it; the report shows it where the rows go.
            m_cursor.reset();
            m_dataError = QString::fromStdString(error.ErrorMessage() + ": " + error.Description());
        }
    }
    double top = t.titleHeightPt;
    for (const TemplateElement& element : t.elements) {
        top += element.heightPt;
    }
    const double body = t.pageHeightPt - 2 * t.marginPt - t.footerHeightPt - t.headerHeightPt;
    // For example, with page 842, margin 36, header 20, footer 20, title plus elements 200 and row
    // 15, the body is 730. The first page takes floor(530 / 15) = 35 rows and later pages take
    // floor(730 / 15) = 48. Each capacity is at least 1, so paging never divides by zero.
    layout.rowsFirstPage = std::max<int64_t>(1, static_cast<int64_t>(std::floor((body - top) / t.rowHeightPt)));
    layout.rowsOtherPage = std::max<int64_t>(1, static_cast<int64_t>(std::floor(body / t.rowHeightPt)));
    // With 100 rows and those capacities, there are 1 + ceil(65 / 48) = 3 pages.
    layout.pages = layout.rows <= layout.rowsFirstPage
                       ? 1
                       : 1 + (layout.rows - layout.rowsFirstPage + layout.rowsOtherPage - 1) / layout.rowsOtherPage;
    m_layout = layout;
    // The count is capped at INT32_MAX because the event argument is 32-bit.
    Raise(kEventRowsCounted, {static_cast<int32_t>(std::min<int64_t>(layout.rows, INT32_MAX))});

    // Charts start empty at every build; the sinks fill them now.
    for (const auto& element : m_elements) {
        if (auto* chart = dynamic_cast<CChartElement*>(element.get())) {
            chart->Clear();
        }
    }
    Raise(kEventFillCharts);
    // m_built is set before BuildEnd, so handlers of that event see a built report.
    m_built = true;
    Raise(kEventBuildEnd);
}

// Page 0 uses ReadFirst, and later pages Seek and then Read. A read failure drops the cursor, so
// every later page is empty and m_dataError holds the message.
std::vector<RowTexts> CReport::PageRows(int64_t page) {
    const int64_t count = m_layout.RowsOn(page);
    if (!m_cursor || count == 0) {
        return {};
    }
    try {
        if (page == 0) {
            return m_cursor->ReadFirst(static_cast<size_t>(count));
        }
        m_cursor->Seek(m_layout.FirstRow(page));
        return m_cursor->Read(static_cast<size_t>(count));
    } catch (const CComError& error) {
        m_dataError = QString::fromStdString(error.ErrorMessage() + ": " + error.Description());
        m_cursor.reset();
        return {};
    }
}

// Any kind other than PDF throws. emplace replaces the options of an earlier export.
CExportOptions& CReport::ExportBegin(int kind) {
    if (kind != kExportPdf) {
        throw CReportError(kStatusInvalidArg, "export kind " + std::to_string(kind) + " is not PDF");
    }
    m_export.emplace();
    return *m_export;
}

// Only a CReportError raises the Failed event before it is thrown again. The flag argument is
// ignored.
bool CReport::ExportRun(int /*flag*/) {
    if (!m_export) {
        throw CReportError(kStatusPointer, "no export begun");
    }
    Raise(kEventExportBegin);
    try {
        Build();
        WritePdf(*this, m_export->FileName());
    } catch (const CReportError& error) {
        Raise(kEventFailed, {QString::fromStdString(error.ErrorMessage())});
        throw;
    }
    Raise(kEventExportEnd);
    return true;
}

void CReport::ExportEnd() { m_export.reset(); }

}  // namespace vellmark::report
