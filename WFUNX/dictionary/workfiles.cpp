#include "WFUNX/dictionary/workfiles.h"

#include "platform/macro/guarded.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/tablefiles.h"
#include "platform/tools/files.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace zem {

namespace dbe = xb::dbe;
namespace fsys = std::filesystem;

namespace {

std::atomic<unsigned> g_serial{0};

// "TEMP" + user number (as the runs always named it) + process id + a serial, so that two stations of
// one user, or two threads of one process, never share a work file.
std::string uniqueStem()
{
    std::string user(xb::alltrim(ZemDef().getStr(ZD::UserNr)));
    return "TEMP" + user + "_" + std::to_string(::getpid()) + "_" + std::to_string(++g_serial);
}

std::string withExtension(const std::string& path, const char* ext)
{
    fsys::path p(path);
    p.replace_extension(ext);
    return p.string();
}

// The three files of a table: DBF, memo, structural index.
struct FileSet {
    std::string table, memo, index;
};

FileSet existingSet(const std::string& table)
{
    std::string t = existingFile(table);
    if (t.empty())
        t = table;
    std::string index = existingFile(withExtension(t, ".cdx"));
    if (index.empty())
        index = existingFile(withExtension(t, ".CDX"));
    return {existingFile(t), existingFile(dbe::memoFileFor(t, false)), index};
}

}  // namespace

std::string existingFile(const std::string& path)
{
    std::string r = xb::resolvePath(path);
    return fsys::is_regular_file(r) ? r : std::string();
}

ExclusiveArea::ExclusiveArea(std::string path, std::string alias) : path_(std::move(path)), alias_(std::move(alias))
{
}

ExclusiveArea::~ExclusiveArea()
{
    if (open_ && dbe::Select(alias_) > 0) {
        dbe::DbSelectArea(alias_);
        dbe::DbCloseArea();
    }
    dbe::DbSelectArea(previous_);
}

bool ExclusiveArea::open(std::string& why)
{
    previous_ = dbe::Select();
    if (alias_.empty())
        alias_ = "DICTRUN" + std::to_string(++g_serial);
    dbe::setNetErr(false);
    open_ = xb::runGuarded([&] { return dbe::DbUseArea(true, "", path_, alias_, false, false); }, &why) && !dbe::NetErr();
    if (!open_ && why.empty())
        why = path_ + " cannot be opened exclusively";
    return open_;
}

dbe::WorkArea* ExclusiveArea::area() const { return open_ ? dbe::areaByAlias(alias_) : nullptr; }

WorkFiles::WorkFiles(std::string target) : target_(std::move(target))
{
    fsys::path p(target_);
    table_ = (p.parent_path() / (uniqueStem() + p.extension().string())).string();
}

WorkFiles::~WorkFiles() { removeWork(); }

void WorkFiles::removeWork()
{
    FileSet set = existingSet(table_);
    for (const std::string& f : {set.table, set.memo, set.index})
        if (!f.empty())
            ::unlink(f.c_str());
}

bool WorkFiles::prepare(std::string& why)
{
    std::error_code ec;
    fsys::path dir = fsys::path(table_).parent_path();
    if (!dir.empty() && !fsys::is_directory(dir)) {
        fsys::create_directories(dir, ec);
        if (ec) {
            why = dir.string() + ": " + ec.message();
            return false;
        }
    }
    removeWork();
    return true;
}

void WorkFiles::keepModes() const
{
    FileSet old = existingSet(target_), neu = existingSet(table_);
    dbe::keepModeOf(old.memo.empty() ? old.table : old.memo, neu.memo);
    dbe::keepModeOf(old.index.empty() ? old.table : old.index, neu.index);
    dbe::keepModeOf(old.table, neu.table);
}

bool WorkFiles::replaceAll(const std::vector<WorkFiles*>& sets, std::string& why)
{
    struct Move {
        std::string from, to;
    };
    std::vector<Move> done;
    std::vector<std::string> aside;
    auto move = [&](const std::string& from, const std::string& to) {
        if (::rename(from.c_str(), to.c_str()) != 0) {
            why = "rename " + from + " -> " + to + ": " + std::strerror(errno);
            return false;
        }
        done.push_back({from, to});
        return true;
    };
    bool ok = true;
    std::string stem = uniqueStem();
    for (WorkFiles* s : sets) {
        FileSet old = existingSet(s->target_);
        FileSet neu = existingSet(s->table_);
        for (const std::string& f : {old.table, old.memo, old.index})
            if (ok && !f.empty()) {
                std::string bak = f + "." + stem + ".old";
                ok = move(f, bak);
                if (ok)
                    aside.push_back(bak);
            }
        std::string target = s->target_;
        if (ok && !neu.table.empty())
            ok = move(neu.table, target);
        if (ok && !neu.memo.empty())
            ok = move(neu.memo, dbe::memoFileFor(target, true));
        if (ok && !neu.index.empty())
            ok = move(neu.index, withExtension(target, ".CDX"));
        if (!ok)
            break;
    }
    if (!ok) {
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            ::rename(it->to.c_str(), it->from.c_str());
        return false;
    }
    for (const std::string& f : aside)
        ::unlink(f.c_str());
    return true;
}

}  // namespace zem
