/*
 * Reads a JSON report template file into a ReportTemplate and returns nothing at the first
 * problem, putting a reason in `why` when one is given. The file must open, parse as a JSON object
 * and carry the expected "format" string. The page, fonts, title, elements, detail and footer
 * sections are then read in that order. A size key that is absent or not a number keeps the
 * struct's default, so a template need only give what differs.
 */
#include "report/report_template.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vellmark::report {

namespace {

// Any other value, including a missing or misspelled one, gives left alignment, so an unknown
// align never fails the load.
Qt::Alignment AlignmentOf(const QString& text) {
    if (text == QLatin1String("right")) {
        return Qt::AlignRight;
    }
    if (text == QLatin1String("center")) {
        return Qt::AlignHCenter;
    }
    return Qt::AlignLeft;
}

// Lets every failure be written as `return Fail(...)`; `why` may be null when the caller does not
// want the reason.
std::optional<ReportTemplate> Fail(QString* why, const QString& text) {
    if (why != nullptr) {
        *why = text;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ReportTemplate> LoadReportTemplate(const QString& path, QString* why) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Fail(why, file.errorString());
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return Fail(why, QStringLiteral("not a report template: ") + error.errorString());
    }
    const QJsonObject root = document.object();
    if (root.value(QLatin1String("format")).toString() != QLatin1String("vellmark report template")) {
        return Fail(why, QStringLiteral("not a report template"));
    }

    ReportTemplate t;
    const QJsonObject page = root.value(QLatin1String("page")).toObject();
    // Landscape swaps the default A4 width and height; any other or missing orientation keeps
    // portrait. No page width or height key is read.
    if (page.value(QLatin1String("orientation")).toString() == QLatin1String("landscape")) {
        std::swap(t.pageWidthPt, t.pageHeightPt);
    }
    t.marginPt = page.value(QLatin1String("marginPt")).toDouble(t.marginPt);
    for (const QJsonValue& font : root.value(QLatin1String("fonts")).toArray()) {
        t.fonts << font.toString();
    }
    const QJsonObject title = root.value(QLatin1String("title")).toObject();
    t.title = title.value(QLatin1String("text")).toString();
    t.titleSizePt = title.value(QLatin1String("sizePt")).toDouble(t.titleSizePt);
    t.titleHeightPt = title.value(QLatin1String("heightPt")).toDouble(t.titleHeightPt);

    for (const QJsonValue& value : root.value(QLatin1String("elements")).toArray()) {
        const QJsonObject object = value.toObject();
        TemplateElement element;
        element.name = object.value(QLatin1String("name")).toString();
        element.kind = object.value(QLatin1String("kind")).toString();
        // A chart takes its shown text from its "title" key, while a text element takes it from
        // "text".
        element.text = object.value(element.kind == QLatin1String("chart") ? QLatin1String("title")
                                                                             : QLatin1String("text"))
                           .toString();
        element.sizePt = object.value(QLatin1String("sizePt")).toDouble(element.sizePt);
        element.heightPt = object.value(QLatin1String("heightPt")).toDouble(element.heightPt);
        // The check runs after the fields are read, so one bad element fails the whole template.
        // Kinds match case-sensitively, so "Chart" is rejected.
        if (element.name.isEmpty() || (element.kind != QLatin1String("text") && element.kind != QLatin1String("chart"))) {
            return Fail(why, QStringLiteral("an element without a name or of an unknown kind"));
        }
        t.elements.push_back(element);
    }

    const QJsonObject detail = root.value(QLatin1String("detail")).toObject();
    t.detailSizePt = detail.value(QLatin1String("sizePt")).toDouble(t.detailSizePt);
    t.headerHeightPt = detail.value(QLatin1String("headerHeightPt")).toDouble(t.headerHeightPt);
    t.rowHeightPt = detail.value(QLatin1String("rowHeightPt")).toDouble(t.rowHeightPt);
    for (const QJsonValue& value : detail.value(QLatin1String("columns")).toArray()) {
        const QJsonObject object = value.toObject();
        TemplateColumn column;
        column.field = object.value(QLatin1String("field")).toString();
        column.heading = object.value(QLatin1String("heading")).toString();
        // Unlike the other sizes, a column width has no default: a missing widthPt reads as 0.
        column.widthPt = object.value(QLatin1String("widthPt")).toDouble();
        column.format = object.value(QLatin1String("format")).toString();
        column.align = AlignmentOf(object.value(QLatin1String("align")).toString());
        t.columns.push_back(column);
    }
    // A zero or negative row height is rejected under the same message as an empty column list.
    if (t.columns.empty() || t.rowHeightPt <= 0) {
        return Fail(why, QStringLiteral("a template without detail columns"));
    }

    // The footer section is optional; without it the text is empty and the default sizes stand.
    const QJsonObject footer = root.value(QLatin1String("footer")).toObject();
    t.footer = footer.value(QLatin1String("text")).toString();
    t.footerSizePt = footer.value(QLatin1String("sizePt")).toDouble(t.footerSizePt);
    t.footerHeightPt = footer.value(QLatin1String("heightPt")).toDouble(t.footerHeightPt);
    return t;
}

}  // namespace vellmark::report
