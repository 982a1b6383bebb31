// Filters on a shared table of addresses (NAME, ORT, PLZ and the role flags ROLLE_K, ROLLE_L, ROLLE_A with
// a tag each; authors are 0.5 % of the addresses), listed in name order with deleted records hidden, as
// the address list runs: the first page of 20 rows, the next page, and the count of the filter, each
// decided record by record and answered from the tags, side by side in one run.
//
//   bench_filter [records] [--keep DIR]
#include "platform/dbe/dbe.h"
#include "platform/dbe/filterplan.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/macro.h"
#include "platform/testsupport/tempdir.h"
#include "platform/tools/tools.h"
#include "platform/value/block.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

using namespace xb;
using namespace xb::dbe;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

const char* const kStems[] = {"Müller", "Maier", "Schröder", "Öztürk", "Zimmermann", "Bauer", "Straßer", "Abel"};
const char* const kTowns[] = {"München", "Köln", "Hamburg", "Düsseldorf", "Berlin", "Leipzig", "Essen"};

// Converts to CP850 before padding, because width counts bytes of the table: "Müller" is 7 bytes
// in UTF-8 but 6 in CP850. Padding first would leave the field a byte short and shift the rest of
// the record. Longer text is cut to width.
std::string padded(std::string_view utf8, size_t width)
{
    std::string s = fromUtf8(utf8, CodePage::CP850);
    s.resize(width, ' ');
    return s;
}

// The table written as one block, then its tags built; kept in DIR between runs when asked.
bool makeTable(const std::string& path, uint32_t n)
{
    // A kept table is taken over if it opens and holds exactly n records; otherwise table and
    // index are both removed and built anew.
    if (std::filesystem::exists(path)) {
        bool have = DbUseArea(true, "FOXCDX", path, "ADR", true, true) && LastRec() == n;
        DbCloseAll();
        if (have)
            return true;
    }
    std::filesystem::remove(path);
    std::filesystem::remove(std::filesystem::path(path).replace_extension(".cdx"));
    if (!DbCreate(path, Structure{{"NAME", 'C', 30, 0}, {"ORT", 'C', 20, 0}, {"PLZ", 'C', 5, 0},
                                  {"ROLLE_K", 'L', 1, 0}, {"ROLLE_L", 'L', 1, 0}, {"ROLLE_A", 'L', 1, 0}}))
        return false;
    std::string head(4096, '\0');
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // DbCreate has written a header without records. Bytes 8 and 9 give its length, low byte
    // first, which is also where the first record starts.
    head.resize(size_t(::pread(fd, head.data(), head.size(), 0)));
    const size_t headerLen = uint8_t(head[8]) | uint8_t(head[9]) << 8;
    head.resize(headerLen);
    // The rows bypass the engine, so the record count is put into the header by hand, low byte
    // first: 1,000,000 becomes the bytes 40 42 0F 00 in hex.
    head[4] = char(n), head[5] = char(n >> 8), head[6] = char(n >> 16), head[7] = char(n >> 24);
    std::string block;
    bool ok = ::pwrite(fd, head.data(), head.size(), 0) == ssize_t(head.size());
    uint64_t at = headerLen;
    for (uint32_t i = 0; i < n && ok; ++i) {
        // The product wraps at 32 bits and depends on i alone, so each build yields the same rows.
        // For i = 1, h is 2654435761: the row is "Öztürk 4430726", Köln, 15255, a customer,
        // neither supplier nor author.
        const uint32_t h = i * 2654435761u;
        // The blank is the deletion flag that precedes the fields. With it a record takes 1 + 30 +
        // 20 + 5 + 3 = 59 bytes; each part below must keep its exact width.
        block += ' ';
        block += padded(std::string(kStems[(h >> 7) % 8]) + " " + std::to_string(h % 10000019u), 30);
        block += padded(kTowns[i % 7], 20);
        // Runs from 10000 to 99998, so it fills the five characters without padding.
        block += std::to_string(10000 + h % 89999);
        block += (h >> 3) % 10 < 6 ? 'T' : 'F';  // customers
        block += (h >> 5) % 10 < 2 ? 'T' : 'F';  // suppliers
        block += (h >> 11) % 200 == 0 ? 'T' : 'F';  // authors
        // Writes about 1 MB at a time, which is 17,773 records; the second condition flushes the
        // remainder after the last record.
        if (block.size() > (size_t(1) << 20) || i + 1 == n) {
            ok = ::pwrite(fd, block.data(), block.size(), off_t(at)) == ssize_t(block.size());
            at += block.size();
            block.clear();
        }
    }
    ok = ok && ::pwrite(fd, "\x1A", 1, off_t(at)) == 1;
    ::close(fd);
    if (!ok || !DbUseArea(true, "FOXCDX", path, "ADR", false, false))
        return false;
    // ORT gets no tag, so the conditions on it in main find no order of their own, while the role
    // flags and PLZ do.
    for (auto [tag, key] : {std::pair{"NAME", "UPPER(NAME)"}, std::pair{"PLZ", "PLZ"}, std::pair{"ROLLE_K", "ROLLE_K"},
                            std::pair{"ROLLE_L", "ROLLE_L"}, std::pair{"ROLLE_A", "ROLLE_A"}}) {
        OrderCreateSpec r;
        r.tag = tag;
        r.keyText = key;
        ok = ok && OrderLayer::ensure(*current()).create(*current(), r);
    }
    DbCloseAll();
    return ok;
}

struct Figures {
    double first = 0, next = 0, count = 0;
    uint64_t reads = 0;
    uint32_t counted = 0;
};

// A page is 20 rows: the top and 19 steps; the next page 20 steps more.
Figures measure(WorkArea& wa, const std::string& text, bool fromTags)
{
    // Both ways get the same text and evaluate the same compiled condition. For the
    // record-by-record way the block is wrapped in a native one, so only a call is left to make
    // for each record.
    Value compiled = compileText(text).block;
    if (fromTags)
        wa.setFilter(compiled, text);
    else
        wa.setFilter(Value(makeBlock([compiled](Args) { return evalBlock(compiled); })), text);
    Figures f;
    const uint64_t reads = wa.recordsRead();
    auto t = Clock::now();
    wa.goTop();
    // The end of file stops the steps early when a filter leaves fewer rows than a page.
    for (int i = 0; i < 19 && !wa.eof(); ++i)
        wa.skip(1);
    f.first = ms(t);
    t = Clock::now();
    for (int i = 0; i < 20 && !wa.eof(); ++i)
        wa.skip(1);
    f.next = ms(t);
    // Taken before the count starts, so the figure covers the reads of the two pages only.
    f.reads = wa.recordsRead() - reads;
    t = Clock::now();
    f.counted = wa.countVisible();
    f.count = ms(t);
    wa.clearFilter();
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    uint32_t records = 1000000;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--keep" && i + 1 < argc)
            dir = argv[++i];
        else
            records = uint32_t(std::atol(argv[i]));
    }
    // Declared outside the branch so that the temporary directory lasts until main ends, after the
    // table in it is closed.
    std::optional<oxa::test::TempDir> scratch;
    if (dir.empty()) {
        scratch.emplace("oxa-bench-filter");
        dir = scratch->path().string();
    }
    std::filesystem::create_directories(dir);
    dbeSys();
    registerToolsFunctions();
    const std::string table = dir + "/adressen.dbf";
    auto t = Clock::now();
    if (!makeTable(table, records)) {
        std::fprintf(stderr, "cannot build %s\n", table.c_str());
        return 1;
    }
    std::printf("%u addresses in %s (%.1f s to have them)\n", records, table.c_str(), ms(t) / 1000);
    // The rows are all written undeleted, so this adds the check to the work without lowering the
    // counts.
    setDeletedHidden(true);
    if (!DbUseArea(true, "FOXCDX", table, "ADR", true, false))
        return 1;
    WorkArea& wa = *current();
    OrderLayer* l = OrderLayer::of(wa);
    l->setFocus(wa, l->orderByName("NAME"));
    std::printf("%-40s %-17s %9s %9s %9s %10s %8s\n", "filter (name order, shared)", "decided", "page 1", "page 2",
                "count", "read", "counted");
    for (const char* text : {"ROLLE_A", "ROLLE_A .AND. ROLLE_K", "ROLLE_L .AND. .NOT. ROLLE_K", "ROLLE_A .AND. ORT = 'Köln'",
                             "ORT = 'Köln'", "PLZ = '5'"}) {
        // Both rows of a filter should show the same number counted; only times and reads may
        // differ.
        for (bool fromTags : {false, true}) {
            const Figures f = measure(wa, text, fromTags);
            std::printf("%-40s %-17s %7.2f ms %6.2f ms %6.1f ms %10llu %8u\n", text,
                        fromTags ? "from the tags" : "record by record", f.first, f.next, f.count,
                        (unsigned long long)f.reads, f.counted);
        }
    }
    DbCloseAll();
    return 0;
}
