#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vellmark {

class SqliteConnection;
class CComError;

// The one connection of the application to the statistics database (an SQLite
// file, named by an Access-style connection string). Used on one thread.
//
// Open and Execute catch every database error, record it and return false;
// IsOpen and Close let errors pass as CComError.
class CADODatabase final {
public:
    CADODatabase();
    ~CADODatabase();
    CADODatabase(const CADODatabase&) = delete;
    CADODatabase& operator=(const CADODatabase&) = delete;

    // Closes first if open. An empty connection string reuses the last one.
    // User and password mean nothing to SQLite and are not used.
    bool Open(const std::string& connection, const std::string& user = "", const std::string& password = "");
    bool IsOpen() const;
    void Close();

    // Runs one statement (Jet dialect) and discards any rows it gives.
    bool Execute(const std::string& statement);

    // A transaction over several Execute calls, as the Connection's
    // BeginTrans/CommitTrans/RollbackTrans. False after an error, recorded.
    // RollbackTrans is harmless when SQLite already rolled back (a full disk).
    bool BeginTrans();
    bool CommitTrans();
    bool RollbackTrans();

    // An open file that can be read but not written (a read-only install):
    // thresholds and history are read, every write fails. The reason names
    // the file or folder and the system's words, for the operator.
    bool IsReadOnly() const;
    std::string ReadOnlyReason() const;

    // "Connection String = ...\nCADODataBase Error\n\tCode = ..." of the last failure.
    const std::string& GetLastErrorString() const { return m_strLastError; }
    const std::string& GetErrorDescription() const { return m_strErrorDescription; }
    uint32_t GetLastError() const { return m_dwLastError; }
    const std::string& GetConnectionString() const { return m_strConnection; }

private:
    friend class CADORecordset;

    void RecordError(const CComError& error);

    std::shared_ptr<SqliteConnection> m_pConnection;
    std::string m_strConnection;
    std::string m_strLastError;
    std::string m_strErrorDescription;
    uint32_t m_dwLastError = 0;
};

}  // namespace vellmark
