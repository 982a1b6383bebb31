// A SQLite database reached through the SQLite ODBC driver (Debian package libsqliteodbc), named by the
// driver's library path so that no odbcinst.ini is needed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace odbctest {

// The driver library: $OXA_SQLITE_ODBC, else the first libsqlite3odbc.so in the usual library
// directories; "" when there is none.
inline std::string sqliteOdbcDriver()
{
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("OXA_SQLITE_ODBC"); env && *env)
        return env;
    std::error_code ec;
    for (const char* root : {"/usr/lib", "/usr/local/lib", "/usr/lib64"}) {
        fs::path direct = fs::path(root) / "odbc" / "libsqlite3odbc.so";
        if (fs::exists(direct, ec))
            return direct.string();
        for (const auto& entry : fs::directory_iterator(root, ec)) {
            fs::path candidate = entry.path() / "odbc" / "libsqlite3odbc.so";
            if (entry.is_directory(ec) && fs::exists(candidate, ec))
                return candidate.string();
        }
        if (fs::exists(fs::path(root) / "libsqlite3odbc.so", ec))
            return (fs::path(root) / "libsqlite3odbc.so").string();
    }
    return "";
}

inline const char* kNoDriver = "the SQLite ODBC driver is missing: install libsqliteodbc (scripts/setup.sh)";

// The connection string of a database file; the driver creates the file on first use.
inline std::string sqliteConnect(const std::string& database)
{
    return "DRIVER=" + sqliteOdbcDriver() + ";DATABASE=" + database + ";SyncPragma=OFF";
}

}  // namespace odbctest
