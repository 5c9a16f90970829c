#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vellmark::report {

// The report template "vellmark.grf": a JSON text of our own that says what
// the report holds and how its pages are laid out. Sizes are in points.
struct TemplateColumn {
    QString field;    // result column of the detail query
    QString heading;
    double widthPt = 0;
    QString format;   // date format for date-time values, else empty
    Qt::Alignment align = Qt::AlignLeft;
};

struct TemplateElement {
    QString name;
    QString kind;     // "text" or "chart"
    QString text;     // a text element's first text; a chart's title
    double sizePt = 9;
    double heightPt = 18;
};

struct ReportTemplate {
    double pageWidthPt = 595.28;   // A4 portrait
    double pageHeightPt = 841.89;
    double marginPt = 36;
    QStringList fonts;
    QString title;
    double titleSizePt = 16;
    double titleHeightPt = 28;
    std::vector<TemplateElement> elements;
    double detailSizePt = 8;
    double headerHeightPt = 16;
    double rowHeightPt = 14;
    std::vector<TemplateColumn> columns;
    QString footer;                // %1 page number, %2 page count
    double footerSizePt = 8;
    double footerHeightPt = 16;
};

// Reads a template file; nothing when the file is missing or not a template
// (`why` then says what is wrong).
std::optional<ReportTemplate> LoadReportTemplate(const QString& path, QString* why = nullptr);

}  // namespace vellmark::report
