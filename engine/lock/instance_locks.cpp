/*
 * Finds the session's lock directory and takes the instance and database locks through
 * CFileLock::TryAcquire. The instance lock first needs SessionLockDirectory, which falls back to a
 * per-uid directory under /tmp and checks it before use. The database lock is named from the
 * database path by DatabaseLockPath and opened shared, so other users can read it.
 */
#include "engine/lock/instance_locks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vellmark {

std::optional<std::string> SessionLockDirectory(const char* runtimeDir, std::string* why) {
    // Only an absolute value is used; an empty or relative one falls back to /tmp.
    if (runtimeDir != nullptr && runtimeDir[0] == '/') {
        return std::string(runtimeDir);
    }
    const std::string dir = "/tmp/vellmark-" + std::to_string(getuid());
    // EEXIST is accepted because the directory may already exist; the lstat check below decides
    // whether it may be used.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (why != nullptr) {
            *why = "cannot make " + dir + ": " + std::strerror(errno);
        }
        return std::nullopt;
    }
    struct stat st {};
    // lstat, not stat, makes a symlink at that name fail S_ISDIR instead of being followed. The
    // owner and mode checks reject a directory made by another user or writable by others.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        if (why != nullptr) {
            *why = dir + " is not a private directory of this user";
        }
        return std::nullopt;
    }
    return dir;
}

CFileLock AcquireInstanceLock(const char* runtimeDir) {
    std::string why;
    const std::optional<std::string> dir = SessionLockDirectory(runtimeDir, &why);
    if (!dir) {
        // A default CFileLock is kUnavailable, and the text in `why` is dropped here.
        return CFileLock{};
    }
    return CFileLock::TryAcquire(*dir + "/" + kInstanceLockName);
}

std::string DatabaseLockPath(const std::string& databaseFile) {
    std::error_code error;
    // weakly_canonical resolves links in the part of the path that exists, so a database not yet
    // created still gets a path. On error, absolute at least prefixes the working directory.
    std::filesystem::path file = std::filesystem::weakly_canonical(databaseFile, error);
    if (error) {
        file = std::filesystem::absolute(databaseFile, error);
    }
    return file.string() + ".lock";
}

CFileLock AcquireDatabaseLock(const std::string& databaseFile) {
    // Readable by all: a monitor of another user on the same file must be able
    // to open it to find the lock taken.
    return CFileLock::TryAcquire(DatabaseLockPath(databaseFile), true);
}

}  // namespace vellmark
