// A power cut at each point where a run forced a file to the disk: while a PowerCuts lives, every file the
// run syncs is kept as that sync left it. The disk after the n-th sync holds each file as its last sync
// before that point left it, and every other table file as it was when the recording began (a power cut
// keeps what was forced and perhaps nothing more). tableFaults then opens each table of such a disk as the
// next station would (the open repairs what it finds) and checks it as "oxatool dbf check" does.
#pragma once

#include "platform/dbe/check.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace w32test {

class PowerCuts {
public:
    // Records from now on; root: the installation (every file below it as the disk holds it now).
    explicit PowerCuts(std::filesystem::path root) : root_(std::move(root)), base_(snapshotOf(root_))
    {
        synced().clear();
        recorded() = root_.string() + "/";
        xb::dbe::setCrashHook(&note);
    }
    ~PowerCuts()
    {
        xb::dbe::setCrashHook(nullptr);
        synced().clear();
    }
    PowerCuts(const PowerCuts&) = delete;
    PowerCuts& operator=(const PowerCuts&) = delete;

    // The syncs recorded.
    size_t points() const { return synced().size(); }
    // The file the n-th sync (from 0) forced, below the installation.
    std::string fileOf(size_t n) const { return synced()[n].path.lexically_relative(root_).string(); }
    // The disk after the first n syncs, written into dir (made anew): the installation as the recording
    // began it, each file the first n syncs forced as the last of them left it. The tables (.dbf) whose
    // files those syncs touched.
    std::vector<std::filesystem::path> build(size_t n, const std::filesystem::path& dir) const
    {
        namespace fs = std::filesystem;
        fs::remove_all(dir);
        for (const auto& [rel, bytes] : base_)
            write(dir / rel, bytes);
        std::map<fs::path, const std::string*> last;
        for (size_t i = 0; i < n && i < synced().size(); ++i)
            last[synced()[i].path.lexically_relative(root_)] = &synced()[i].bytes;
        std::set<fs::path> tables;
        for (const auto& [rel, bytes] : last) {
            write(dir / rel, *bytes);
            fs::path table = dir / rel;
            table.replace_extension(upper(rel) ? ".DBF" : ".dbf");
            if (fs::exists(table))
                tables.insert(table);
        }
        return {tables.begin(), tables.end()};
    }
    // Every table below dir.
    static std::vector<std::filesystem::path> tablesBelow(const std::filesystem::path& dir)
    {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            if (e.is_regular_file() && lower(e.path().extension().string()) == ".dbf")
                out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    struct Synced {
        std::filesystem::path path;
        std::string bytes;
    };
    static std::vector<Synced>& synced()
    {
        static std::vector<Synced> s;
        return s;
    }
    static std::string& recorded()
    {
        static std::string root;
        return root;
    }
    // Files of the installation only: the checks of a disk built elsewhere sync what they repair.
    static void note(const char* step)
    {
        if (std::strncmp(step, "synced ", 7) == 0 && std::string_view(step + 7).starts_with(recorded()))
            synced().push_back({std::filesystem::path(step + 7), read(step + 7)});
    }
    static std::string read(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write(const std::filesystem::path& p, const std::string& bytes)
    {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    }
    static std::map<std::filesystem::path, std::string> snapshotOf(const std::filesystem::path& root)
    {
        std::map<std::filesystem::path, std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            const std::string ext = lower(e.path().extension().string());
            if (e.is_regular_file() && (ext == ".dbf" || ext == ".cdx" || ext == ".fpt"))
                out[e.path().lexically_relative(root)] = read(e.path());
        }
        return out;
    }
    static std::string lower(std::string s)
    {
        for (char& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    static bool upper(const std::filesystem::path& p)
    {
        const std::string e = p.extension().string();
        return !e.empty() && std::isupper(static_cast<unsigned char>(e.back()));
    }

    std::filesystem::path root_;
    std::map<std::filesystem::path, std::string> base_;
};

// What "oxatool dbf check" reports of each table, opened as the next station opens it (shared, its
// structural index with it, repaired at the open where the engine finds cause): one line per fault,
// headed by the table's name.
inline std::vector<std::string> tableFaults(const std::vector<std::filesystem::path>& tables)
{
    namespace dbe = xb::dbe;
    std::vector<std::string> out;
    const int selected = dbe::Select();
    for (const auto& table : tables) {
        const std::string name = table.filename().string();
        for (const std::string& p : dbe::checkTable(table.string()))
            out.push_back(name + ": " + p);
        if (!dbe::DbUseArea(true, "FOXCDX", table.string(), "PCUTCHECK", true, false)) {
            out.push_back(name + ": cannot be opened");
            continue;
        }
        if (dbe::OrderLayer* layer = dbe::OrderLayer::of(*dbe::current())) {
            std::vector<std::string> faults;
            layer->verify(*dbe::current(), faults);
            for (const std::string& f : faults)
                out.push_back(name + ": " + f);
        }
        dbe::DbCloseArea();
    }
    dbe::DbSelectArea(selected);
    return out;
}

// The faults of every table on the disk after each sync recorded (and before the first: every table), each
// line headed by its cut point and the file that sync forced; dir: scratch room for the disks.
inline std::vector<std::string> faultsAtEveryCut(const PowerCuts& cuts, const std::filesystem::path& dir)
{
    std::vector<std::string> out;
    const size_t points = cuts.points();
    for (size_t n = 0; n <= points; ++n) {
        std::vector<std::filesystem::path> tables = cuts.build(n, dir);
        if (n == 0 || n == points)
            tables = PowerCuts::tablesBelow(dir);
        const std::string at =
            "after sync " + std::to_string(n) + (n ? " (" + cuts.fileOf(n - 1) + ")" : std::string());
        for (const std::string& f : tableFaults(tables))
            out.push_back(at + ": " + f);
    }
    return out;
}

}  // namespace w32test
