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
    // Each set's new files take the names of its old ones (as spelled on disk) under a journal, which
    // the next open completes after a crash: the table is always the old one or the new one. The old
    // files keep a second name until every set is in place, so that a failure of a later set can put
    // the earlier ones back.
    struct Plan {
        std::vector<dbe::FileMove> moves;
        std::string journal;
        std::vector<std::pair<std::string, std::string>> kept;  // {second name, old file}
        std::vector<std::string> created;                       // names that had no old file
        std::vector<std::string> obsolete;                      // old files the new set has no match for
    };
    const std::string stem = uniqueStem();
    std::vector<Plan> plans;
    auto undo = [&](size_t upTo) {
        for (size_t i = 0; i < plans.size(); ++i) {
            for (const auto& [second, old] : plans[i].kept) {
                // (A rename onto a name of the same file does nothing: the second name goes either way.)
                if (i < upTo)
                    ::rename(second.c_str(), old.c_str());
                ::unlink(second.c_str());
            }
            if (i < upTo) {
                for (const std::string& f : plans[i].created)
                    ::unlink(f.c_str());
                ::unlink(plans[i].journal.c_str());
            }
        }
    };
    for (WorkFiles* s : sets) {
        const FileSet old = existingSet(s->target_);
        const FileSet neu = existingSet(s->table_);
        Plan& p = plans.emplace_back();
        const std::string table = old.table.empty() ? s->target_ : old.table;
        const std::string to[3] = {table, old.memo.empty() ? dbe::memoFileFor(table, true) : old.memo,
                                   old.index.empty() ? withExtension(table, ".CDX") : old.index};
        const std::string* from[3] = {&neu.table, &neu.memo, &neu.index};
        const std::string* was[3] = {&old.table, &old.memo, &old.index};
        for (int i = 0; i < 3; ++i) {
            if (!was[i]->empty()) {
                const std::string second = *was[i] + "." + stem + ".old";
                if (::link(was[i]->c_str(), second.c_str()) != 0) {
                    why = "link " + *was[i] + ": " + std::strerror(errno);
                    undo(0);
                    return false;
                }
                p.kept.emplace_back(second, *was[i]);
            }
            if (!from[i]->empty()) {
                p.moves.push_back({*from[i], to[i]});
                if (was[i]->empty())
                    p.created.push_back(to[i]);
            } else if (!was[i]->empty()) {
                p.obsolete.push_back(*was[i]);
            }
        }
        p.journal = dbe::moveJournal(table);
    }
    for (size_t i = 0; i < plans.size(); ++i)
        if (!plans[i].moves.empty() && !dbe::moveIntoPlace(plans[i].moves, plans[i].journal, why)) {
            undo(i + 1);
            return false;
        }
    for (const Plan& p : plans) {
        for (const auto& kept : p.kept)
            ::unlink(kept.first.c_str());
        for (const std::string& f : p.obsolete)
            ::unlink(f.c_str());
    }
    return true;
}

}  // namespace zem
