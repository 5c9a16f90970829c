/*
 * Gives report elements their checked casts and keeps a chart's data as a grid of categories by
 * series. The casts use dynamic_cast and throw kStatusNoInterface on the wrong kind. The chart
 * setters throw kStatusInvalidArg on a negative count or an index out of range. The two counts can
 * be set in either order, because each resize brings every category's value list to the current
 * series count. Slices reads back series 0 only.
 */
#include "report/report_elements.h"

#include "report/report_error.h"

namespace vellmark::report {

CTextElement& CReportElement::AsTextElement() {
    auto* text = dynamic_cast<CTextElement*>(this);
    if (text == nullptr) {
        throw CReportError(kStatusNoInterface, "element " + m_name.toStdString() + " is not a text element");
    }
    return *text;
}

CChartElement& CReportElement::AsChartElement() {
    auto* chart = dynamic_cast<CChartElement*>(this);
    if (chart == nullptr) {
        throw CReportError(kStatusNoInterface, "element " + m_name.toStdString() + " is not a chart element");
    }
    return *chart;
}

void CChartElement::SetCategoryCount(int16_t count) {
    if (count < 0) {
        throw CReportError(kStatusInvalidArg, "negative category count");
    }
    // New categories start with no label and unset values, and shrinking drops the last ones. Each
    // category's list is then sized to the series count already set.
    m_categories.resize(static_cast<size_t>(count));
    for (Category& category : m_categories) {
        category.values.resize(static_cast<size_t>(m_nSeries));
    }
}

void CChartElement::SetSeriesCount(int16_t count) {
    if (count < 0) {
        throw CReportError(kStatusInvalidArg, "negative series count");
    }
    m_nSeries = count;
    for (Category& category : m_categories) {
        category.values.resize(static_cast<size_t>(count));
    }
}

CChartElement::Category& CChartElement::At(int16_t category) {
    if (category < 0 || static_cast<size_t>(category) >= m_categories.size()) {
        throw CReportError(kStatusInvalidArg, "no chart category " + std::to_string(category));
    }
    return m_categories[static_cast<size_t>(category)];
}

void CChartElement::SetCategoryLabel(int16_t category, const QString& label) { At(category).label = label; }

void CChartElement::SetValue(int16_t category, int16_t series, double value) {
    Category& slot = At(category);
    // The category is checked first, so an index that is bad on both sides reports the category.
    if (series < 0 || series >= m_nSeries) {
        throw CReportError(kStatusInvalidArg, "no chart series " + std::to_string(series));
    }
    slot.values[static_cast<size_t>(series)] = value;
}

void CChartElement::Clear() {
    // The categories are dropped too, so the next fill must set both counts again before any label
    // or value.
    m_categories.clear();
    m_nSeries = 0;
}

std::vector<CChartElement::Slice> CChartElement::Slices() const {
    std::vector<Slice> slices;
    for (const Category& category : m_categories) {
        // A labelled category with no value yields a slice of 0. A category whose series 0 is
        // unset and that has no label is skipped. Example: with 6 categories and only 3 filled, 3
        // slices come back.
        const bool hasValue = !category.values.empty() && category.values.front().has_value();
        if (category.label || hasValue) {
            slices.push_back({category.label.value_or(QString()), hasValue ? *category.values.front() : 0.0});
        }
    }
    return slices;
}

}  // namespace vellmark::report
