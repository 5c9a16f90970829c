#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vellmark::report {

class CTextElement;
class CChartElement;

// An element of the report, found by its name. Asking it for a kind it is
// not raises kStatusNoInterface.
class CReportElement {
public:
    explicit CReportElement(QString name) : m_name(std::move(name)) {}
    virtual ~CReportElement() = default;
    CReportElement(const CReportElement&) = delete;
    CReportElement& operator=(const CReportElement&) = delete;

    const QString& Name() const { return m_name; }
    CTextElement& AsTextElement();
    CChartElement& AsChartElement();

private:
    QString m_name;
};

class CTextElement final : public CReportElement {
public:
    using CReportElement::CReportElement;
    void SetText(const QString& text) { m_text = text; }
    const QString& Text() const { return m_text; }

private:
    QString m_text;
};

// A pie chart: categories (slices) with a label and one value per series.
// Slices are drawn for the categories that have a label or a value.
// Out-of-range indexes raise kStatusInvalidArg.
class CChartElement final : public CReportElement {
public:
    CChartElement(QString name, QString title) : CReportElement(std::move(name)), m_title(std::move(title)) {}

    void SetCategoryCount(int16_t count);
    void SetSeriesCount(int16_t count);
    void SetCategoryLabel(int16_t category, const QString& label);
    void SetValue(int16_t category, int16_t series, double value);

    // Back to no categories, before the report fills it again.
    void Clear();

    struct Slice {
        QString label;
        double value = 0.0;  // series 0
    };
    // The categories that were given a label or a value, in category order.
    std::vector<Slice> Slices() const;
    int16_t CategoryCount() const { return static_cast<int16_t>(m_categories.size()); }
    int16_t SeriesCount() const { return m_nSeries; }
    const QString& Title() const { return m_title; }

private:
    struct Category {
        std::optional<QString> label;
        std::vector<std::optional<double>> values;
    };
    Category& At(int16_t category);

    QString m_title;
    int16_t m_nSeries = 0;
    std::vector<Category> m_categories;
};

// Where the detail grid's rows come from: a connection string and a query.
class CRecordSource final {
public:
    void SetConnectionString(const QString& connection) { m_connection = connection; }
    void SetQuerySQL(const QString& query) { m_query = query; }
    const QString& ConnectionString() const { return m_connection; }
    const QString& QuerySQL() const { return m_query; }

private:
    QString m_connection;
    QString m_query;
};

class CDetailGrid final {
public:
    CRecordSource& RecordSource() { return m_source; }
    const CRecordSource& RecordSource() const { return m_source; }

private:
    CRecordSource m_source;
};

}  // namespace vellmark::report
