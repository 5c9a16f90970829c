#pragma once

#include <string>

namespace vellmark {

// The database file a connection string names: the value of its "Dbq" key
// (the ODBC driver's form) or its "Data Source" key (the OLE DB provider's
// form), keys matched without regard to case and surrounding blanks. In a
// plain value backslashes become "/", so a string built with Windows
// separators names the same file. A value wrapped in braces ("}}" inside
// stands for "}") or in double quotes ("" inside stands for ") is taken
// literally, so it may hold ';', '\\' and blanks. Other keys (Driver,
// Provider, Uid, Pwd, User ID) mean nothing to SQLite and are ignored. Empty
// when the string names no file.
std::string DatabaseFileFromConnectionString(const std::string& connection);

// A path as the value of a connection string key: unchanged when the parser
// above reads it back as it is, else wrapped in braces (ODBC form) or double
// quotes (OLE DB form), so that any path names its own file.
std::string OdbcValue(const std::string& path);
std::string OleDbValue(const std::string& path);

}  // namespace vellmark
