/*
 * Renders a built report into a PDF file one page at a time. Each page is drawn at 1200 dots per
 * inch, with the painter scaled so the renderer works in the template's points. The row cursor is
 * read one page's rows at a time. A failure to open the file, start the painter or read rows from
 * the database becomes a CReportError, and the partial output is discarded first.
 */
#include "report/pdf_export.h"

#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include "report/report.h"
#include "report/report_error.h"
#include "report/report_renderer.h"
#include "store/com_error.h"

namespace vellmark::report {

namespace {

constexpr int kResolution = 1200;

// Failing to open the file in an existing directory is reported as access denied; a missing
// directory is reported as path not found.
uint32_t OpenFailureStatus(const QString& path) {
    return QFileInfo(path).absoluteDir().exists() ? kStatusAccessDenied : kStatusPathNotFound;
}

}  // namespace

void WritePdf(CReport& report, const QString& path) {
    if (path.isEmpty()) {
        throw CReportError(kStatusInvalidArg, "no file name for the export");
    }
    // Written beside the target and renamed at the end, so a failed export
    // never leaves a half-written file, nor spoils one that was there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw CReportError(OpenFailureStatus(path), file.errorString().toStdString());
    }
    const ReportTemplate& t = report.Template();
    const PageLayout& layout = report.Layout();
    {
        QPdfWriter writer(&file);
        writer.setResolution(kResolution);
        writer.setPageSize(QPageSize(QSizeF(t.pageWidthPt, t.pageHeightPt), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(t.title);
        writer.setCreator(QStringLiteral("Vellmark"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            throw CReportError(kStatusWriteFault, "cannot start the PDF");
        }
        CReportRenderer renderer(report);
        std::unique_ptr<RecordCursor> cursor;
        try {
            // With no rows the cursor is never opened, so an empty report draws its pages without
            // touching the database.
            if (layout.rows > 0) {
                cursor = report.OpenRowCursor();
            }
            for (int64_t page = 0; page < layout.pages; ++page) {
                if (page > 0) {
                    writer.newPage();
                }
                std::vector<RowTexts> rows;
                if (cursor) {
                    rows = cursor->Read(static_cast<size_t>(layout.RowsOn(page)));
                }
                painter.save();
                // kResolution / 72 device units make one point, which is about 16.67 units at 1200
                // dpi.
                painter.scale(kResolution / 72.0, kResolution / 72.0);
                renderer.DrawPage(painter, page, rows);
                painter.restore();
            }
        } catch (const CComError& error) {
            // Only a CComError from reading rows is caught here. The painter is ended and the
            // temporary file dropped before the error is thrown again as a CReportError.
            painter.end();
            file.cancelWriting();
            throw CReportError(error.Error(), error.Description());
        }
        painter.end();
    }
    // When a write error is already set, commit() is not reached. QSaveFile then discards the
    // temporary file, and a file already at the target keeps its old content.
    if (file.error() != QFileDevice::NoError || !file.commit()) {
        throw CReportError(kStatusWriteFault, file.errorString().toStdString());
    }
}

}  // namespace vellmark::report
