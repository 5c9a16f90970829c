#pragma once

#include <QString>

namespace vellmark::report {

class CReport;

// Writes a built report to `path` as PDF, one page at a time: each page's rows
// are read, drawn and left behind before the next, so memory does not grow
// with the page count. The file appears only when complete. Raises
// CReportError when it cannot be written.
void WritePdf(CReport& report, const QString& path);

}  // namespace vellmark::report
