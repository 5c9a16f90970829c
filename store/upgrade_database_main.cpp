// Upgrades a statistics database in place to this program's schema; the
// build runs it on the statis.mdb beside the program.
//   vellmark_upgrade_database FILE
// Exit 0: up to date (upgraded or already); 1: the file was refused, left as
// it is; 2: usage.
#include <iostream>

#include "store/connection_string.h"
#include "store/com_error.h"
#include "store/sqlite_connection.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vellmark_upgrade_database FILE\n";
        return 2;
    }
    const std::string file = argv[1];
    try {
        vellmark::SqliteConnection connection;
        connection.Open("Dbq=" + vellmark::OdbcValue(file) + ";");
        if (!connection.ReadOnlyReason().empty()) {
            std::cerr << file << ": not upgraded: " << connection.ReadOnlyReason() << '\n';
            return 1;
        }
        const vellmark::SchemaUpgrade upgrade = connection.LastUpgrade();
        if (upgrade.from != upgrade.to) {
            std::cout << file << ": schema version " << upgrade.from << " upgraded to " << upgrade.to
                      << " in place\n";
        } else {
            std::cout << file << ": schema version " << upgrade.to << ", up to date\n";
        }
        return 0;
    } catch (const vellmark::CComError& error) {
        std::cerr << file << ": left as it is: " << error.Description() << '\n';
        return 1;
    }
}
