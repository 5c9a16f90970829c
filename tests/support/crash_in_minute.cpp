// Test-only fault injection, loaded with LD_PRELOAD into the program under
// test; the program itself has no such path. It wraps sqlite3_step and kills
// the process (SIGKILL, as a crash) right after the first AttackStatics row
// of a minute that has more rows to come, once VELLMARK_CRASH_AFTER_MINUTES
// minutes have been stored. A minute's rows go in category order and end
// with the total row (AttackID 6), so a first row other than 6 has others
// after it.
#include <dlfcn.h>
#include <signal.h>
#include <sqlite3.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace {

using StepFunction = int (*)(sqlite3_stmt*);

int AttackIdOfInsert(const char* sql) {
    static constexpr char kInsert[] = "insert into attackstatics";
    if (sql == nullptr || strncasecmp(sql, kInsert, sizeof kInsert - 1) != 0) {
        return 0;
    }
    const char* values = strcasestr(sql, "values(");
    return values != nullptr ? std::atoi(values + 7) : 0;
}

}  // namespace

extern "C" int sqlite3_step(sqlite3_stmt* statement) {
    static const auto real = reinterpret_cast<StepFunction>(dlsym(RTLD_NEXT, "sqlite3_step"));
    static const char* const limitText = std::getenv("VELLMARK_CRASH_AFTER_MINUTES");
    static int minutesStored = 0;
    static bool inMinute = false;

    const int rc = real(statement);
    if (limitText == nullptr || rc != SQLITE_DONE) {
        return rc;
    }
    const int attackId = AttackIdOfInsert(sqlite3_sql(statement));
    if (attackId == 6) {
        ++minutesStored;
        inMinute = false;
    } else if (attackId != 0 && !inMinute) {
        inMinute = true;
        if (minutesStored >= std::atoi(limitText)) {
            raise(SIGKILL);
        }
    }
    return rc;
}
