#pragma once

#include <string>

namespace vellmark {

// The database file a connection string names: the value of its "Dbq" key
// (the ODBC driver's form) or its "Data Source" key (the OLE DB provider's
// form), keys matched without regard to case and surrounding blanks. A value
// may be wrapped in braces, which are removed. Backslashes become "/", so a
// string built with Windows separators names the same file. Other keys
// (Driver, Provider, Uid, Pwd, User ID) mean nothing to SQLite and are
// ignored. Empty when the string names no file.
std::string DatabaseFileFromConnectionString(const std::string& connection);

}  // namespace vellmark
