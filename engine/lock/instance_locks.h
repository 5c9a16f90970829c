#pragma once

#include <optional>
#include <string>

#include "engine/lock/file_lock.h"

namespace vellmark {

// The one-per-logon-session lock's name.
inline constexpr const char* kInstanceLockName = "Vellmark";

// Where the session's lock files live: $XDG_RUNTIME_DIR when it is set to an
// absolute path, else /tmp/vellmark-<uid> (made 0700 here and refused unless
// it is a directory of this user's that nobody else can write, so that no
// other user can plant or hold our lock). `runtimeDir` stands for the
// environment variable (null when unset). Nothing when no such directory can
// be had; `why` then says why.
std::optional<std::string> SessionLockDirectory(const char* runtimeDir, std::string* why);

// The single-instance lock: "Vellmark" in the session's lock directory.
// Unavailable (not refused) when that directory cannot be had: start-up then
// goes on, as a failure to create the named object would.
CFileLock AcquireInstanceLock(const char* runtimeDir);

// The lock file that stands for a database: "<file>.lock" beside it, after
// resolving links, so that two monitors reaching one file by different paths
// meet at one lock. A separate file, not the database itself: closing any
// descriptor of the database would drop SQLite's own locks on it.
std::string DatabaseLockPath(const std::string& databaseFile);

// Every monitor (window or headless) holds this while it may write minute rows
// into `databaseFile`, so that no minute is stored twice.
CFileLock AcquireDatabaseLock(const std::string& databaseFile);

}  // namespace vellmark
