#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "report/record_cursor.h"
#include "report/report_elements.h"
#include "report/report_events.h"
#include "report/report_template.h"

namespace vellmark::report {

class CGridppReportEventImpl;

// Export kinds; this report writes PDF only.
inline constexpr int kExportPdf = 5;

// Where the rows fall on the pages. Every detail row has the same height, so
// any page's rows follow from the row count alone: no page is laid out to
// find another.
struct PageLayout {
    int64_t rows = 0;
    int64_t rowsFirstPage = 1;   // below the title, subtitle and chart
    int64_t rowsOtherPage = 1;
    int64_t pages = 1;

    int64_t FirstRow(int64_t page) const { return page == 0 ? 0 : rowsFirstPage + (page - 1) * rowsOtherPage; }
    int64_t RowsOn(int64_t page) const;
};

class CExportOptions final {
public:
    void SetFileName(const QString& path) { m_fileName = path; }
    const QString& FileName() const { return m_fileName; }

private:
    QString m_fileName;
};

// The report: a template, its named elements, the detail grid with its record
// source, the event sinks connected to it, and the last build.
//
// Build reads the record source's row count and raises the events (the sinks
// fill the charts then); the rows themselves are read only for the pages that
// are drawn, through a cursor over a connection of the report's own. Failures
// are thrown as CReportError.
class CReport final {
public:
    CReport();
    ~CReport();
    CReport(const CReport&) = delete;
    CReport& operator=(const CReport&) = delete;

    // Loads the template; false when the file is missing or not a template,
    // which leaves the report without elements.
    bool LoadFromFile(const QString& path);
    bool IsLoaded() const { return m_template.has_value(); }
    const ReportTemplate& Template() const;

    CDetailGrid& DetailGrid() { return m_detailGrid; }
    // The element of that name; raises kStatusPointer when there is none.
    CReportElement& ElementByName(const QString& name);
    const CReportElement* FindElement(const QString& name) const;

    // Event sinks. Advise takes a reference of the report's own and gives the
    // connection's cookie; Unadvise drops it.
    uint32_t Advise(CGridppReportEventImpl* sink, uint32_t& cookie);
    uint32_t Unadvise(uint32_t cookie);
    // Raises one event on every connected sink; gives the first failure status.
    uint32_t Raise(int dispid, const EventArguments& arguments = {});

    // Builds the report from the record source: counts the rows, lays out the
    // pages and raises the build's events.
    void Build();
    bool IsBuilt() const { return m_built; }
    const PageLayout& Layout() const { return m_layout; }
    // Why the rows could not be read at the last build; empty when they could.
    const QString& DataError() const { return m_dataError; }
    // The detail rows of one page.
    std::vector<RowTexts> PageRows(int64_t page);
    // A cursor of its own over every detail row, for a pass from the first
    // page to the last (export).
    std::unique_ptr<RecordCursor> OpenRowCursor() const;

    // Export: begin one of a kind (only kExportPdf) and get its options, run
    // it (builds the report again and writes the file page by page), end it.
    // A failed export raises CReportError; it never passes for a success.
    CExportOptions& ExportBegin(int kind);
    bool ExportRun(int flag);
    void ExportEnd();

private:
    void Unload();

    std::optional<ReportTemplate> m_template;
    std::vector<std::unique_ptr<CReportElement>> m_elements;
    CDetailGrid m_detailGrid;
    std::vector<std::pair<uint32_t, CGridppReportEventImpl*>> m_sinks;
    uint32_t m_nextCookie = 1;

    bool m_built = false;
    PageLayout m_layout;
    QString m_dataError;
    std::unique_ptr<RecordCursor> m_cursor;  // for the pages on screen

    std::optional<CExportOptions> m_export;
};

}  // namespace vellmark::report
