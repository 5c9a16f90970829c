/*
 * Converts threshold field text to integers and moves the six threshold values between the
 * statistics database and a ThresholdValues array. Both database functions turn away a null or
 * closed database first. They report failures as message text in a ThresholdOutcome instead of
 * throwing. Rows map to array slots by ID minus one.
 */
#include "engine/monitor/threshold_settings.h"

#include <charconv>

#include "store/ado_database.h"
#include "store/ado_recordset.h"
#include "store/com_error.h"
#include "store/statements.h"

namespace vellmark {

namespace {

// Only space and tab count as surrounding blanks, so text with a newline or other whitespace fails
// to parse.
constexpr std::string_view kBlanks = " \t";

std::string NotOpenText(const char* what) {
    return std::string(what) + ": the statistics database is not open.";
}

// The message text of the code, then the layer's description where it says more.
std::string ReasonText(uint32_t code, const std::string& description) {
    std::string text = ErrorMessageText(code);
    if (!description.empty()) {
        text += " (" + description + ")";
    }
    return text;
}

}  // namespace

std::optional<int32_t> ParseInt32(std::string_view text) {
    // Empty or all-blank text has no first character and is rejected before trimming.
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    // Trims both ends: for "  42 " first is 2 and the last non-blank is 3, so the length is 3 - 2
    // + 1 = 2, leaving "42".
    text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    // from_chars takes a '-' but not a '+'; a sign must be followed by a digit.
    if (text.front() == '+') {
        text.remove_prefix(1);
        // Rejects a bare "+" and "+-5", which from_chars would otherwise read as empty or as a
        // negative number.
        if (text.empty() || text.front() == '-') {
            return std::nullopt;
        }
    }
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;  // not digits throughout, or out of range
    }
    return value;
}

ThresholdOutcome LoadThresholdValues(CADODatabase* database, ThresholdValues& values) {
    constexpr const char* kWhat = "The thresholds cannot be read";
    if (database == nullptr || !database->IsOpen()) {
        return {NotOpenText(kWhat)};
    }
    try {
        CADORecordset set(database);
        // A query that cannot run is reported with the recordset's error text, and values stays
        // untouched.
        if (!set.Open(SelectThresholdsStatement())) {
            return {std::string(kWhat) + ": " + ErrorMessageText(set.GetLastError())};
        }
        if (set.GetRecordCount() != 0) {
            while (!set.IsEOF()) {
                int32_t id = 0;  // an unreadable ID counts as 0 and is skipped
                set.GetFieldValue("ID", id);
                // IDs outside 1..kThresholdCount are skipped so they cannot index past the array.
                if (id >= 1 && id <= static_cast<int32_t>(kThresholdCount)) {
                    set.GetFieldValue("ThresholdValue", values[static_cast<size_t>(id - 1)]);
                }
                set.MoveNext();
            }
        }
        set.Close();
    } catch (const CComError& e) {
        return {e.ErrorMessage()};
    }
    return {};
}

ThresholdOutcome StoreThresholdValues(CADODatabase* database, const ThresholdValues& values) {
    if (database == nullptr || !database->IsOpen()) {
        return {NotOpenText("The thresholds were not stored")};
    }
    int failed = 0;
    std::string reason;
    for (size_t i = 0; i < kThresholdCount; ++i) {
        // Slot i is written under ID i + 1, the same mapping the load uses.
        if (!database->Execute(UpdateThresholdStatement(values[i], static_cast<int32_t>(i + 1)))) {
            // Only the first failure's reason is kept, and later failures only raise the count,
            // giving text such as "2 of the 6 thresholds were not stored: ...".
            if (failed++ == 0) {
                reason = ReasonText(database->GetLastError(), database->GetErrorDescription());
            }
        }
    }
    if (failed == 0) {
        return {};
    }
    return {std::to_string(failed) + " of the " + std::to_string(kThresholdCount) +
            " thresholds were not stored: " + reason};
}

}  // namespace vellmark
