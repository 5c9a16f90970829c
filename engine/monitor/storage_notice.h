#pragma once

#include <string>

namespace vellmark {

class CADODatabase;
class CTrafficMonitor;

// What an operator without windows is told about minute rows that were not
// stored: the reason once (again only when it changes), a count each minute
// rows are refused, and once that rows are stored again.
class CStorageNotice final {
public:
    // At start: a database that can be read but not written, else empty.
    static std::string AtOpen(const CADODatabase& database);
    // After each minute step; empty when there is nothing to say.
    std::string AfterMinute(const CTrafficMonitor& monitor);

private:
    std::string m_shownReason;
};

}  // namespace vellmark
