// The shared table of the table-browser benchmarks: 1,000,000 customer records with a name tag and a
// group tag whose group "A" holds half of them (500,000 keys). OXA_BENCH_DIR keeps it between runs
// (and between the browser benchmarks); otherwise it is built in a scratch directory and removed.
#pragma once

#include "bench/benchwrite.h"
#include "bench/benchdir.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/tools.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchtable {

inline uint32_t records()
{
    return getenv("OXA_BENCH_RECORDS") ? uint32_t(std::atol(getenv("OXA_BENCH_RECORDS"))) : 1000000;
}

inline std::string directory() { return benchdir::directory("oxa-bench-browse"); }

inline std::string tablePath() { return directory() + "/kunden1m.dbf"; }

inline std::string nameOf(uint32_t i)
{
    static const char* stems[] = {"Müller", "Maier", "Schröder", "Öztürk", "Zimmermann", "Bauer", "Straßer"};
    return std::string(stems[i % 7]) + std::to_string((i * 2654435761u) % 1000003u);
}

// Builds the table unless a kept one of the right size is there; opens it shared under alias KUNDEN
// with the name order in control, deleted records hidden (as oxa runs).
inline void open()
{
    using namespace xb::dbe;
    static bool ready = [] {
        dbeSys();
        xb::registerToolsFunctions();
        bool have = std::filesystem::exists(tablePath());
        if (have) {
            DbUseArea(true, "FOXCDX", tablePath(), "KUNDEN", true, true);
            have = LastRec() == records() && OrderLayer::of(*current()) && OrderLayer::of(*current())->orderCount() == 2;
            DbCloseArea();
        }
        if (have)
            return true;
        std::filesystem::remove(tablePath());
        std::filesystem::remove(std::filesystem::path(tablePath()).replace_extension(".cdx"));
        DbCreate(tablePath(), Structure{{"NAME", 'C', 20, 0}, {"GRP", 'C', 2, 0}, {"ORT", 'C', 20, 0}});
        DbUseArea(true, "FOXCDX", tablePath(), "KUNDEN", false, false);
        for (uint32_t i = 0; i < records(); ++i) {
            benchwrite::must(DbAppend());
            FieldPut(1, xb::Value(nameOf(i)));
            FieldPut(2, xb::Value(i % 2 ? "B" : "A"));
            FieldPut(3, xb::Value(i % 3 ? "Berlin" : "Hamburg"));
        }
        DbCommit();
        // Tags built in one pass over the finished table.
        for (auto [tag, key] : {std::pair{"NAME", "UPPER(NAME)"}, std::pair{"GRUPPE", "GRP+UPPER(NAME)"}}) {
            OrderCreateSpec request;
            request.tag = tag;
            request.keyText = key;
            OrderLayer::ensure(*current()).create(*current(), request);
        }
        DbCloseArea();
        return true;
    }();
    (void)ready;
    setDeletedHidden(true);
    DbUseArea(true, "FOXCDX", tablePath(), "KUNDEN", true, false);
    auto* l = OrderLayer::of(*current());
    l->setFocus(*current(), l->orderByName("NAME"));
}

}  // namespace benchtable
