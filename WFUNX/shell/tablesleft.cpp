/*
 * Keeps one process-wide list of paths behind a mutex, which every access takes first, and
 * searches it by file identity, not by spelling.
 */
#include "WFUNX/shell/tablesleft.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

namespace zem {

namespace {

struct TablesLeft {
    std::mutex lock;
    std::vector<std::string> paths;
};

TablesLeft& tablesLeft()
{
    static TablesLeft left;
    return left;
}

}  // namespace

void clearTablesLeft()
{
    std::lock_guard<std::mutex> guard(tablesLeft().lock);
    tablesLeft().paths.clear();
}

void noteTableLeft(const std::string& path)
{
    std::lock_guard<std::mutex> guard(tablesLeft().lock);
    tablesLeft().paths.push_back(path);
}

bool tableLeft(const std::string& path)
{
    std::lock_guard<std::mutex> guard(tablesLeft().lock);
    std::error_code ec;
    // With the error code a path that cannot be examined does not throw but counts as no match.
    return std::any_of(tablesLeft().paths.begin(), tablesLeft().paths.end(), [&](const std::string& left) {
        return !left.empty() && std::filesystem::equivalent(left, path, ec);
    });
}

}  // namespace zem
