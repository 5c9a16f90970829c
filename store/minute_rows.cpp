/*
 * Stores one minute's statistics rows through the ADO database as a single transaction. An empty
 * list does nothing. A read-only database, or a failed begin, refuses every row with the reason. A
 * failed insert or commit rolls the transaction back and refuses the whole list, so the result
 * counts either every row stored or every row refused.
 */
#include "store/minute_rows.h"

#include "store/ado_database.h"
#include "store/statements.h"

namespace vellmark {

namespace {

// Every row is counted as refused and stored stays 0, because each caller path gives up the whole
// list at once.
MinuteStoreResult Refused(const std::vector<MinuteRow>& rows, std::string reason) {
    MinuteStoreResult result;
    result.refused = static_cast<int>(rows.size());
    result.reason = std::move(reason);
    return result;
}

}  // namespace

MinuteStoreResult StoreMinuteRows(CADODatabase& database, const std::vector<MinuteRow>& rows) {
    if (rows.empty()) {
        return {};
    }
    if (database.IsReadOnly()) {
        return Refused(rows, "minute rows cannot be stored: " + database.ReadOnlyReason());
    }
    if (!database.BeginTrans()) {
        return Refused(rows, database.GetLastErrorString());
    }
    for (const MinuteRow& row : rows) {
        const std::string statement = InsertAttackStaticsStatement(row.attackId, row.rate, row.packetLength,
                                                                   row.destIp, row.destPort, row.attackTime);
        if (!database.Execute(statement)) {
            MinuteStoreResult result = Refused(rows, database.GetLastErrorString());
            database.RollbackTrans();
            return result;
        }
    }
    if (!database.CommitTrans()) {
        MinuteStoreResult result = Refused(rows, database.GetLastErrorString());
        database.RollbackTrans();
        return result;
    }
    MinuteStoreResult result;
    result.stored = static_cast<int>(rows.size());
    return result;
}

}  // namespace vellmark
