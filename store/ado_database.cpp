/*
 * Wraps one shared SqliteConnection in ADO-style calls that catch each CComError, record it and
 * return false. RecordError keeps the error's code and description and a text block headed by the
 * connection string. Recordsets made from this object share its connection pointer, so closing the
 * database here ends their rows too.
 */
#include "store/ado_database.h"

#include "store/com_error.h"
#include "store/error_record.h"
#include "store/sqlite_connection.h"

namespace vellmark {

// The connection exists from construction but is not opened until Open.
CADODatabase::CADODatabase() : m_pConnection(std::make_shared<SqliteConnection>()) {}

CADODatabase::~CADODatabase() {
    // Recordsets still holding the connection see it closed.
    m_pConnection->Close();
}

// An empty string reuses m_strConnection, which stays empty until a first non-empty Open.
bool CADODatabase::Open(const std::string& connection, const std::string& /*user*/, const std::string& /*password*/) {
    try {
        if (IsOpen()) {
            Close();
        }
        if (!connection.empty()) {
            m_strConnection = connection;
        }
        m_pConnection->Open(m_strConnection);
        return true;
    } catch (const CComError& error) {
        RecordError(error);
        return false;
    }
}

bool CADODatabase::IsOpen() const { return m_pConnection->IsOpen(); }

void CADODatabase::Close() {
    if (IsOpen()) {
        m_pConnection->Close();
    }
}

bool CADODatabase::Execute(const std::string& statement) {
    try {
        PreparedStatement prepared = m_pConnection->Prepare(statement);
        // Stepping until no row is left both runs the statement to completion and throws away any
        // rows it yields.
        while (m_pConnection->Step(prepared.get())) {
        }
        return true;
    } catch (const CComError& error) {
        RecordError(error);
        return false;
    }
}

bool CADODatabase::BeginTrans() {
    try {
        // IMMEDIATE takes SQLite's write lock at once, so a competing writer makes BeginTrans fail
        // instead of a later Execute.
        m_pConnection->ExecRaw("BEGIN IMMEDIATE");
        return true;
    } catch (const CComError& error) {
        RecordError(error);
        return false;
    }
}

bool CADODatabase::CommitTrans() {
    try {
        m_pConnection->ExecRaw("COMMIT");
        return true;
    } catch (const CComError& error) {
        RecordError(error);
        return false;
    }
}

bool CADODatabase::RollbackTrans() {
    try {
        // With no open transaction there is nothing to roll back, so a rollback after SQLite
        // already ended it still returns true.
        if (m_pConnection->InTransaction()) {
            m_pConnection->ExecRaw("ROLLBACK");
        }
        return true;
    } catch (const CComError& error) {
        RecordError(error);
        return false;
    }
}

// An empty reason means writable; a closed database never counts as read-only.
bool CADODatabase::IsReadOnly() const { return IsOpen() && !m_pConnection->ReadOnlyReason().empty(); }

std::string CADODatabase::ReadOnlyReason() const { return IsOpen() ? m_pConnection->ReadOnlyReason() : std::string(); }

void CADODatabase::RecordError(const CComError& error) {
    m_dwLastError = error.Error();
    m_strErrorDescription = error.Description();
    m_strLastError = "Connection String = " + m_strConnection + "\n" + ErrorRecordBlock("CADODataBase Error", error);
}

}  // namespace vellmark
