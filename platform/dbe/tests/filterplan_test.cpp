// Filters answered from the index tags: every case gives the records the record-by-record filter gives,
// in every order, with deleted records hidden and within scopes, and reads only the records it must.
#include "platform/dbe/filterplan.h"
#include "platform/dbe/order.h"
#include "platform/dbe/tests/dbftestutil.h"
#include "platform/macro/macro.h"
#include "platform/tools/tools.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

#include <gtest/gtest.h>

using namespace xb;
using namespace xb::dbe;

namespace {

struct DeletedHidden {
    explicit DeletedHidden(bool on) : prev(setDeletedHidden(on)) {}
    ~DeletedHidden() { setDeletedHidden(prev); }
    bool prev;
};

const char* const kNames[] = {"Müller", "Meier", "müller", "Mueller", "Adler", "Öztürk", "Zander", "Maier", "MÜLLER", "Berg"};
const char* const kTowns[] = {"Berlin", "Bonn", "Köln", "München", "Aachen"};

// ADR: NAME, ORT, PLZ, AUTOR (L), UMSATZ, DATUM, NOTIZ (untagged); 300 records, every 7th deleted.
// Tags: NAME on UPPER(NAME), ORT, PLZ descending, AUTOR, UMSATZ, DATUM, and two a filter must not use:
// NAMEF (FOR AUTOR) and ORTU (unique).
std::string makeAddresses(const test::ScratchDir& dir, bool shared)
{
    const std::string path = dir.file("adr.dbf");
    EXPECT_TRUE(DbCreate(path, Structure{{"NAME", 'C', 12, 0}, {"ORT", 'C', 10, 0}, {"PLZ", 'C', 5, 0},
                                         {"AUTOR", 'L', 1, 0}, {"UMSATZ", 'N', 8, 2}, {"DATUM", 'D', 8, 0},
                                         {"NOTIZ", 'C', 6, 0}}));
    EXPECT_TRUE(DbUseArea(true, "FOXCDX", path, "ADR", false, false));
    for (int i = 1; i <= 300; ++i) {
        EXPECT_TRUE(DbAppend());
        FieldPut("NAME", Value(std::string(kNames[i % 10]) + (i % 3 ? "" : " " + std::to_string(i))));
        FieldPut("ORT", Value(kTowns[i % 5]));
        FieldPut("PLZ", Value(std::to_string(10000 + (i * 37) % 900)));
        FieldPut("AUTOR", Value(i % 11 == 0));
        FieldPut("UMSATZ", Value(double((i * 13) % 500) / 4));
        FieldPut("DATUM", Value(Date::fromYmd(2024, 1 + i % 12, 1 + i % 28)));
        FieldPut("NOTIZ", Value(i % 4 ? "x" : "Notiz"));
        if (i % 7 == 0)
            DbDelete();
    }
    auto tag = [](const char* name, const char* key, const char* forText = "", bool unique = false, bool desc = false) {
        OrderCreateSpec r;
        r.tag = name;
        r.keyText = key;
        r.forText = forText;
        r.unique = unique;
        r.descending = desc;
        EXPECT_TRUE(OrderLayer::ensure(*current()).create(*current(), r)) << name;
    };
    tag("NAME", "UPPER(NAME)");
    tag("ORT", "ORT");
    tag("PLZ", "PLZ", "", false, true);
    tag("AUTOR", "AUTOR");
    tag("UMSATZ", "UMSATZ");
    tag("DATUM", "DATUM");
    tag("NAMEF", "NOTIZ", "AUTOR");
    tag("ORTU", "NOTIZ", "", true);
    DbCloseAll();
    EXPECT_TRUE(DbUseArea(true, "FOXCDX", path, "ADR", shared, false));
    return path;
}

enum class Cover { Full, Part, None };

struct Case {
    const char* text;
    Cover cover;
};

const Case kCases[] = {
    {"ORT = 'Köln'", Cover::Full},
    {"ORT == 'Köln      '", Cover::Full},
    {"ORT == 'Köln'", Cover::Full},  // shorter than the field: no record
    {"ORT = 'B'", Cover::Full},
    {"ORT = ''", Cover::Full},
    {"ORT <> 'Bonn'", Cover::Full},
    {"ORT # 'Bonn' .AND. ORT >= 'Bo'", Cover::Full},
    {"ORT < 'Bonn'", Cover::Full},
    {"ORT <= 'Bo'", Cover::Full},
    {"ORT > 'Bonn'", Cover::Full},
    {"ORT >= 'Köln'", Cover::Full},
    {"ADR->ORT = 'Aachen' .OR. FIELD->ORT = 'Bonn'", Cover::Full},
    {"UPPER(NAME) = 'MÜ'", Cover::Full},
    {"UPPER(NAME) == 'MÜLLER      '", Cover::Full},
    {".NOT. UPPER(NAME) = 'M'", Cover::Full},
    {"!(ORT = 'Bonn' .OR. ORT = 'Köln')", Cover::Full},
    {"AUTOR", Cover::Full},
    {".NOT. AUTOR", Cover::Full},
    {"AUTOR = .T. .AND. ORT = 'Berlin'", Cover::Full},
    {"AUTOR .OR. UMSATZ > 100", Cover::Full},
    {"UMSATZ = 12.5", Cover::Full},
    {"UMSATZ >= 50 .AND. UMSATZ < 60.25", Cover::Full},
    {"DATUM = STOD('20240315')", Cover::Full},
    {"DATUM >= CTOD('01.06.2024') .AND. PLZ = '103'", Cover::Full},
    {"PLZ > '10500'", Cover::Full},
    {"PLZ = '1012345'", Cover::Full},  // longer than the key: no record
    {"NAME = 'Mü'", Cover::Part},     // through UPPER(NAME): a superset
    {"NAME == 'Müller'", Cover::Full},  // shorter than the field: no record
    {"NAME == 'Müller      '", Cover::Part},
    {".NOT. NAME = 'Mü'", Cover::Part},
    {"ORT = 'Bonn' .AND. NOTIZ = 'N'", Cover::Part},
    {"AUTOR .AND. 'll' $ NAME", Cover::Part},
    {"(ORT = 'Bonn' .OR. ORT = 'Berlin') .AND. !(NOTIZ = 'x')", Cover::Part},
    {"NOTIZ = 'N' .OR. ORT = 'Bonn'", Cover::Part},
    {"NOTIZ = 'Notiz'", Cover::None},  // NAMEF has a FOR condition, ORTU is unique
    {"ORT = NOTIZ", Cover::None},
    {"LEN(TRIM(NAME)) > 5", Cover::None},
};

// The orders and scopes each case is walked in.
struct View {
    const char* order;
    const char* top;
    const char* bottom;
};
const View kViews[] = {{"", nullptr, nullptr}, {"NAME", nullptr, nullptr}, {"PLZ", nullptr, nullptr},
                       {"ORT", "B", "Köln"},   {"PLZ", "10800", "10200"}, {"UMSATZ", nullptr, nullptr}};

// Puts the order and scope of a view in place; the case and view for messages.
std::string show(WorkArea& wa, const View& v, const char* text)
{
    OrderLayer& layer = *OrderLayer::of(wa);
    layer.setFocus(wa, layer.orderByName(v.order));
    layer.setScope(ScopeEnd::Top, v.top ? Value(v.top) : Value());
    layer.setScope(ScopeEnd::Bottom, v.bottom ? Value(v.bottom) : Value());
    return std::string(text) + " in order '" + v.order + "'" + (v.top ? " with a scope" : "");
}

// Record numbers the area shows from the top (or, backwards, from the bottom), and the records read.
std::vector<uint32_t> walk(WorkArea& wa, bool backward, uint64_t& reads)
{
    std::vector<uint32_t> out;
    const uint64_t before = wa.recordsRead();
    for (backward ? wa.goBottom() : wa.goTop(); !wa.eof() && !wa.bof(); wa.skip(backward ? -1 : 1))
        out.push_back(wa.recNo());
    reads = wa.recordsRead() - before;
    return out;
}

// The same filter as a block without its text: the area decides record by record.
Value recordByRecord(const std::string& text)
{
    Value compiled = compileText(text).block;
    return Value(makeBlock([compiled](Args) { return evalBlock(compiled); }));
}

}  // namespace

TEST(FilterPlan, OptimizedFiltersEqualTheRecordByRecordFilter)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    makeAddresses(dir, false);
    DeletedHidden hide(true);
    WorkArea& wa = *current();
    for (const Case& c : kCases) {
        Value block = compileText(c.text).block;
        ASSERT_FALSE(block.isNil()) << c.text;
        for (const View& v : kViews) {
            const std::string what = show(wa, v, c.text);
            wa.setFilter(recordByRecord(c.text), c.text);
            ASSERT_EQ(wa.filterPlan(), nullptr) << what;
            uint64_t plainReads = 0, reads = 0, backReads = 0;
            const std::vector<uint32_t> want = walk(wa, false, plainReads);
            std::vector<uint32_t> wantBack = walk(wa, true, plainReads);
            std::reverse(wantBack.begin(), wantBack.end());
            EXPECT_EQ(want, wantBack) << what;
            EXPECT_EQ(wa.countVisible(), want.size()) << what;

            wa.setFilter(block, c.text);
            FilterPlan* plan = wa.filterPlan();
            EXPECT_EQ(plan != nullptr, c.cover != Cover::None) << what;
            EXPECT_EQ(plan && plan->covered(), c.cover == Cover::Full) << what;
            EXPECT_EQ(walk(wa, false, reads), want) << what;
            std::vector<uint32_t> back = walk(wa, true, backReads);
            std::reverse(back.begin(), back.end());
            EXPECT_EQ(back, want) << what;
            const uint64_t beforeCount = wa.recordsRead();
            EXPECT_EQ(wa.countVisible(), want.size()) << what;
            if (c.cover == Cover::Full) {
                EXPECT_EQ(reads, 0u) << what;
                EXPECT_EQ(backReads, 0u) << what;
                EXPECT_EQ(wa.recordsRead() - beforeCount, 0u) << what;
            } else if (plan) {
                // Only the records the sets leave open are read.
                EXPECT_LE(reads, plan->candidates().count() - plan->sure().count()) << what;
            }
        }
    }
    wa.clearFilter();
    EXPECT_EQ(wa.filterPlan(), nullptr);
}

// Changes of the area's own records and new records are seen at the next move: the sets are built
// again when an index file changed, and records past the sets are asked.
TEST(FilterPlan, OwnChangesAndNewRecordsAreSeen)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    makeAddresses(dir, true);
    DeletedHidden hide(true);
    WorkArea& wa = *current();
    OrderLayer::of(wa)->setFocus(wa, 0);
    const std::string text = "ORT = 'Bonn' .AND. AUTOR";
    wa.setFilter(compileText(text).block, text);
    ASSERT_TRUE(wa.filterPlan());
    uint64_t reads = 0;
    const std::vector<uint32_t> before = walk(wa, false, reads);
    ASSERT_FALSE(before.empty());
    const uint32_t builds = wa.filterPlan()->builds();

    // A record leaves the filter, another enters it, one is appended that passes.
    ASSERT_TRUE(wa.goTo(before.front()) && wa.rlock());
    EXPECT_TRUE(wa.fieldPut(wa.fieldPos("ORT"), Value("Berlin")));
    ASSERT_TRUE(wa.unlock());
    ASSERT_TRUE(wa.goTo(2) && wa.rlock());
    EXPECT_TRUE(wa.fieldPut(wa.fieldPos("ORT"), Value("Bonn")));
    EXPECT_TRUE(wa.fieldPut(wa.fieldPos("AUTOR"), Value(true)));
    ASSERT_TRUE(wa.unlock());
    ASSERT_TRUE(wa.append());
    EXPECT_TRUE(wa.fieldPut(wa.fieldPos("ORT"), Value("Bonn")));
    EXPECT_TRUE(wa.fieldPut(wa.fieldPos("AUTOR"), Value(true)));
    ASSERT_TRUE(wa.unlock());
    const uint32_t added = wa.recNo();

    std::vector<uint32_t> want(before.begin() + 1, before.end());
    want.push_back(2);
    want.push_back(added);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(walk(wa, false, reads), want);
    EXPECT_GT(wa.filterPlan()->builds(), builds);
    EXPECT_EQ(reads, 0u);
    // A deleted record is hidden by its flag.
    ASSERT_TRUE(wa.goTo(2) && wa.rlock() && wa.deleteRecord() && wa.unlock());
    want.erase(std::find(want.begin(), want.end(), 2u));
    EXPECT_EQ(walk(wa, false, reads), want);
}

namespace {

// The first two pages of ten records from the top, as a browse shows them.
std::vector<uint32_t> pages(WorkArea& wa)
{
    std::vector<uint32_t> out;
    for (wa.goTop(); !wa.eof() && out.size() < 20; wa.skip(1))
        out.push_back(wa.recNo());
    return out;
}

// Another process working on a shared table step by step: it opens the table as alias, then does
// step(n) for each n sent (a step returns 0 when it went well) and answers when it is done.
class OtherProcess {
public:
    OtherProcess(const std::string& path, const char* alias, std::function<int(uint32_t)> step)
    {
        int toChild[2], toParent[2];
        if (pipe(toChild) != 0 || pipe(toParent) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            int status = DbUseArea(true, "FOXCDX", path, alias, true, false) ? 0 : 10;
            for (uint32_t n = 0; status == 0 && ::read(toChild[0], &n, sizeof n) == sizeof n && n != 0;) {
                status = step(n);
                status = ::write(toParent[1], "k", 1) == 1 ? status : 13;
            }
            DbCloseAll();
            _exit(status);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        out_ = toChild[1];
        in_ = toParent[0];
    }
    // Step n (> 0) is done when this returns true.
    bool step(uint32_t n)
    {
        char ack = 0;
        return pid_ > 0 && ::write(out_, &n, sizeof n) == ssize_t(sizeof n) && ::read(in_, &ack, 1) == 1;
    }
    // The process ended well.
    bool finish()
    {
        const uint32_t stop = 0;
        int status = 0;
        if (pid_ <= 0 || ::write(out_, &stop, sizeof stop) != ssize_t(sizeof stop) || waitpid(pid_, &status, 0) != pid_)
            return false;
        ::close(out_);
        ::close(in_);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1, in_ = -1;
};

}  // namespace

// Another process moves records in and out of the filter while this one pages: each page equals the
// record-by-record filter at that moment.
TEST(FilterPlan, AnotherProcessChangingRecordsIsSeenAtTheNextPage)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const std::string path = makeAddresses(dir, true);
    DbCloseAll();
    // A record goes into the filter or out of it; every third step a new one comes.
    OtherProcess other(path, "ADR", [](uint32_t n) {
        const uint32_t i = n - 1;
        int status = 0;
        if (i % 3 == 2) {
            status = DbAppend() ? 0 : 11;
            FieldPut("NAME", Value("Aaron " + std::to_string(i)));
        } else {
            DbGoto(1 + (i * 37) % 300);
            status = RLock() ? 0 : 12;
        }
        const bool bonn = trimBlanks(FieldGet("ORT").asStr()) == "Bonn";
        FieldPut("ORT", Value(bonn ? "Berlin" : "Bonn"));
        DbUnlock();
        return status;
    });
    DeletedHidden hide(true);
    const std::string text = "ORT = 'Bonn' .AND. .NOT. AUTOR";
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", path, "A", true, false));
    WorkArea& fast = *current();
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", path, "B", true, false));
    WorkArea& plain = *current();
    for (WorkArea* wa : {&fast, &plain})
        OrderLayer::of(*wa)->setFocus(*wa, OrderLayer::of(*wa)->orderByName("NAME"));
    fast.setFilter(compileText(text).block, text);
    plain.setFilter(recordByRecord(text), text);
    ASSERT_TRUE(fast.filterPlan() && fast.filterPlan()->covered());
    uint32_t builds = fast.filterPlan()->builds();
    for (uint32_t i = 0; i < 24; ++i) {
        ASSERT_TRUE(other.step(i + 1));
        const uint64_t reads = fast.recordsRead();
        const std::vector<uint32_t> want = pages(plain);
        EXPECT_EQ(pages(fast), want) << "step " << i;
        EXPECT_EQ(fast.recordsRead(), reads) << "step " << i;
        EXPECT_EQ(fast.countVisible(), plain.countVisible()) << "step " << i;
        EXPECT_GT(fast.filterPlan()->builds(), builds) << "step " << i;
        builds = fast.filterPlan()->builds();
    }
    EXPECT_TRUE(other.finish());
}

namespace {

// What the records of a table hold: the deletion flag and the key NR (index 0 unused).
struct Model {
    std::vector<bool> gone;
    std::vector<double> nr;
    void add(bool del, double key)
    {
        gone.push_back(del);
        nr.push_back(key);
    }
};

// Records 1..n of a table with a numeric tag NR (descending record numbers, so that the walk in key
// order runs backwards through the file); every fifth deleted.
std::string makeNumbered(const test::ScratchDir& dir, uint32_t n, Model& m)
{
    const std::string path = dir.file("nr.dbf");
    EXPECT_TRUE(DbCreate(path, Structure{{"NR", 'N', 8, 0}, {"TEXT", 'C', 20, 0}}));
    EXPECT_TRUE(DbUseArea(true, "FOXCDX", path, "NR", false, false));
    OrderCreateSpec r;
    r.tag = "NR";
    r.keyText = "NR";
    EXPECT_TRUE(OrderLayer::ensure(*current()).create(*current(), r));
    m = Model{};
    m.add(false, 0);
    for (uint32_t i = 1; i <= n; ++i) {
        EXPECT_TRUE(DbAppend());
        FieldPut("NR", Value(double(n + 1 - i)));
        m.add(i % 5 == 0, n + 1 - i);
        if (m.gone.back())
            DbDelete();
    }
    DbCloseAll();
    return path;
}

// The records a walk should show: those whose flag the model says is clear, in the order's sequence.
std::vector<uint32_t> undeleted(const Model& m, bool keyOrder)
{
    std::vector<uint32_t> out;
    for (uint32_t r = 1; r < m.gone.size(); ++r)
        if (!m.gone[r])
            out.push_back(r);
    if (keyOrder)
        std::stable_sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) { return m.nr[a] < m.nr[b]; });
    return out;
}

}  // namespace

// An exclusively opened table keeps the deletion flags it read: deletions, recalls, appends into a block
// read in part, pack and zap leave the walk with deleted records hidden equal to the flags as stored.
TEST(FilterPlan, KeptDeletionFlagsFollowEveryChange)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    Model m;
    const std::string path = makeNumbered(dir, 1300, m);  // blocks of flags: 1-512, 513-1024, 1025-1536
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", path, "NR", false, false));
    WorkArea& wa = *current();
    OrderLayer& layer = *OrderLayer::of(wa);
    DeletedHidden hide(true);
    auto toggle = [&](uint32_t r, bool del) {
        ASSERT_TRUE(wa.goTo(r));
        ASSERT_TRUE(del ? wa.deleteRecord() : wa.recall());
        m.gone[r] = del;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"as made", [] {}},
        {"deleted and recalled in every block",
         [&] {
             for (uint32_t r : {1u, 2u, 5u, 511u, 512u, 513u, 900u, 1025u, 1299u, 1300u})
                 toggle(r, !m.gone[r]);
         }},
        {"appended into the block read in part, some deleted",
         [&] {
             for (uint32_t i = 0; i < 300; ++i) {
                 ASSERT_TRUE(wa.append());
                 EXPECT_TRUE(wa.fieldPut(1, Value(double(5000 - i))));
                 m.add(i % 3 == 0, 5000 - i);
                 if (m.gone.back()) {
                     ASSERT_TRUE(wa.deleteRecord());
                 }
             }
             ASSERT_TRUE(wa.goTo(1));
         }},
        {"a deletion left in the buffer", [&] { toggle(1590, true); }},
        {"packed",
         [&] {
             ASSERT_TRUE(wa.pack());
             Model kept;
             kept.add(false, 0);
             for (uint32_t r = 1; r < m.gone.size(); ++r)
                 if (!m.gone[r])
                     kept.add(false, m.nr[r]);
             m = kept;
             toggle(3, true);
         }},
        {"zapped and filled anew",
         [&] {
             ASSERT_TRUE(wa.zap());
             m = Model{};
             m.add(false, 0);
             for (uint32_t i = 0; i < 40; ++i) {
                 ASSERT_TRUE(wa.append());
                 EXPECT_TRUE(wa.fieldPut(1, Value(double(100 - i))));
                 m.add(i % 4 == 1, 100 - i);
                 if (m.gone.back()) {
                     ASSERT_TRUE(wa.deleteRecord());
                 }
             }
         }},
    };
    for (const Step& s : steps) {
        s.change();
        for (int order : {0, layer.orderByName("NR")}) {
            layer.setFocus(wa, order);
            uint64_t reads = 0;
            EXPECT_EQ(walk(wa, false, reads), undeleted(m, order != 0)) << s.what << ", order " << order;
            std::vector<uint32_t> back = walk(wa, true, reads);
            std::reverse(back.begin(), back.end());
            EXPECT_EQ(back, undeleted(m, order != 0)) << s.what << " backwards, order " << order;
        }
    }
    // The file says the same as the walk.
    DbCloseAll();
    const std::string bytes = test::readAll(path);
    const uint32_t headerLen = uint8_t(bytes[8]) | uint8_t(bytes[9]) << 8, recordLen = uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8;
    ASSERT_EQ(bytes.size(), headerLen + (m.gone.size() - 1) * recordLen + 1);
    for (uint32_t r = 1; r < m.gone.size(); ++r)
        EXPECT_EQ(bytes[headerLen + (r - 1) * recordLen] == '*', m.gone[r]) << r;
}

// In shared use another process deletes and recalls records between the pages of a walk: each walk
// with deleted records hidden shows the flags as they are at that moment, with a filter from the tags too.
TEST(FilterPlan, AnotherProcessDeletingRecordsIsSeenAtTheNextWalk)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    Model m;
    const std::string path = makeNumbered(dir, 700, m);
    OtherProcess other(path, "NR", [](uint32_t r) {
        DbGoto(r);
        const int status = RLock() ? 0 : 12;
        if (Deleted())
            DbRecall();
        else
            DbDelete();
        DbUnlock();
        return status;
    });
    DeletedHidden hide(true);
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", path, "NR", true, false));
    WorkArea& wa = *current();
    OrderLayer& layer = *OrderLayer::of(wa);
    layer.setFocus(wa, layer.orderByName("NR"));
    const std::string text = "NR >= 100 .AND. NR < 600";
    for (uint32_t i = 0; i < 30; ++i) {
        const uint32_t r = 1 + (i * 97) % 700;
        ASSERT_TRUE(other.step(r));
        m.gone[r] = !m.gone[r];
        uint64_t reads = 0;
        wa.clearFilter();
        EXPECT_EQ(walk(wa, false, reads), undeleted(m, true)) << "step " << i;
        wa.setFilter(compileText(text).block, text);
        ASSERT_TRUE(wa.filterPlan() && wa.filterPlan()->covered());
        std::vector<uint32_t> want;
        for (uint32_t k : undeleted(m, true))
            if (701 - k >= 100 && 701 - k < 600)
                want.push_back(k);
        EXPECT_EQ(walk(wa, false, reads), want) << "step " << i;
        EXPECT_EQ(reads, 0u) << "step " << i;
        EXPECT_EQ(wa.countVisible(), want.size()) << "step " << i;
    }
    EXPECT_TRUE(other.finish());
}

// Ranges of keys over many leaves are read leaf by leaf: their record sets equal the records whose key
// lies in the range for bounds at the start, inside and at the end of leaves, before the first key and
// past the last, with the own changes of the area written and not yet flushed to the file.
TEST(FilterPlan, RangesOverManyLeavesHoldExactlyTheirRecords)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const std::string path = dir.file("keys.dbf");
    ASSERT_TRUE(DbCreate(path, Structure{{"NR", 'N', 6, 0}, {"NAME", 'C', 10, 0}}));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", path, "K", true, false));
    WorkArea& wa = *current();
    OrderLayer& layer = OrderLayer::ensure(wa);
    for (const char* key : {"NR", "UPPER(NAME)"}) {
        OrderCreateSpec r;
        r.tag = key[0] == 'N' ? "NR" : "NAME";
        r.keyText = key;
        ASSERT_TRUE(layer.create(wa, r));
    }
    // Each number four times, scattered over the file; names in 26 groups of a first letter.
    std::vector<int> nr(1, 0);
    std::vector<std::string> name(1);
    auto put = [&](uint32_t i) {
        nr.push_back(int((i * 7) % 1500));
        name.push_back(std::string(1, char('a' + (i * 11) % 26)) + std::to_string(i % 97));
        ASSERT_TRUE(wa.append());
        EXPECT_TRUE(wa.fieldPut(1, Value(double(nr.back()))));
        EXPECT_TRUE(wa.fieldPut(2, Value(name.back())));
        ASSERT_TRUE(wa.unlock());
    };
    for (uint32_t i = 0; i < 6000; ++i)
        put(i);
    auto check = [&](WorkArea& wa, const std::string& what) {
        struct Range {
            const char* op;
            std::function<bool(int, int)> holds;
        };
        const Range ranges[] = {{"=", [](int a, int b) { return a == b; }},  {"<", [](int a, int b) { return a < b; }},
                                {"<=", [](int a, int b) { return a <= b; }}, {">", [](int a, int b) { return a > b; }},
                                {">=", [](int a, int b) { return a >= b; }}};
        for (int k : {-1, 0, 1, 2, 97, 333, 749, 750, 1001, 1498, 1499, 1500}) {
            for (const Range& rg : ranges) {
                const std::string text = "NR " + std::string(rg.op) + " " + std::to_string(k);
                wa.setFilter(compileText(text).block, text);
                FilterPlan* plan = wa.filterPlan();
                ASSERT_TRUE(plan && plan->covered()) << text;
                RecordSet want(uint32_t(nr.size() - 1));
                for (uint32_t r = 1; r < nr.size(); ++r)
                    if (rg.holds(nr[r], k))
                        want.set(r);
                EXPECT_EQ(plan->sure().count(), want.count()) << what << ": " << text;
                EXPECT_TRUE(plan->sure() == want) << what << ": " << text;
            }
        }
        for (const char* prefix : {"A", "M", "Z", "Q5", "B9", "ZZ"}) {
            const std::string text = "UPPER(NAME) = '" + std::string(prefix) + "'";
            wa.setFilter(compileText(text).block, text);
            FilterPlan* plan = wa.filterPlan();
            ASSERT_TRUE(plan && plan->covered()) << text;
            RecordSet want(uint32_t(nr.size() - 1));
            for (uint32_t r = 1; r < nr.size(); ++r)
                if (upperAscii(name[r]).rfind(prefix, 0) == 0)
                    want.set(r);
            EXPECT_TRUE(plan->sure() == want) << what << ": " << text;
        }
        wa.clearFilter();
    };
    check(wa, "as appended");
    // Changed keys and new records, then the order as a reindex writes it.
    for (uint32_t r = 1; r < nr.size(); r += 13) {
        ASSERT_TRUE(wa.goTo(r) && wa.rlock());
        nr[r] = int((r * 31) % 1500);
        EXPECT_TRUE(wa.fieldPut(1, Value(double(nr[r]))));
        ASSERT_TRUE(wa.unlock());
    }
    for (uint32_t i = 6000; i < 6400; ++i)
        put(i);
    check(wa, "changed");
    DbCloseAll();
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", path, "K", false, false));
    ASSERT_TRUE(OrderLayer::of(*current())->rebuild(*current()));
    DbCloseAll();
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", path, "K", true, false));
    check(*current(), "rebuilt");
}

namespace {

// The records DbEval visits with a FOR condition (and WHILE, NEXT, REST as given), and the records read.
std::vector<uint32_t> evalFor(WorkArea& wa, const Value& forBlock, const Value& whileBlock, long next, bool rest,
                              uint64_t& reads)
{
    std::vector<uint32_t> out;
    const uint64_t before = wa.recordsRead();
    Value collect(makeBlock([&](Args) {
        out.push_back(RecNo());
        return Value();
    }));
    EXPECT_TRUE(DbEval(collect, forBlock, whileBlock, next, 0, rest));
    reads = wa.recordsRead() - before;
    return out;
}

}  // namespace

// DbEval and COPY TO with a FOR condition a tag covers visit the records the record-by-record condition
// visits, in every order, with deleted records hidden, within scopes, with WHILE, NEXT and REST; a
// covered condition reads no record to decide.
TEST(FilterPlan, ForConditionsEqualTheRecordByRecordOnes)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    makeAddresses(dir, false);
    DeletedHidden hide(true);
    WorkArea& wa = *current();
    const Value always = compileText(".T.").block;
    int copies = 0;
    for (const Case& c : kCases) {
        const Value fast = compileText(std::string("{|| ") + c.text + "}").block;
        const Value slow = recordByRecord(c.text);
        ASSERT_FALSE(fast.isNil()) << c.text;
        for (const View& v : kViews) {
            const std::string what = show(wa, v, c.text);
            uint64_t reads = 0, slowReads = 0;
            const std::vector<uint32_t> want = evalFor(wa, slow, Value(), 0, false, slowReads);
            EXPECT_EQ(evalFor(wa, fast, Value(), 0, false, reads), want) << what;
            if (c.cover == Cover::Full) {
                EXPECT_EQ(reads, 0u) << what;
            }
            EXPECT_EQ(evalFor(wa, fast, always, 0, false, reads), evalFor(wa, slow, always, 0, false, slowReads)) << what << " WHILE";
            EXPECT_EQ(evalFor(wa, fast, Value(), 40, false, reads), evalFor(wa, slow, Value(), 40, false, slowReads)) << what << " NEXT 40";
            DbGoTop();
            DbSkip(37);
            const uint32_t from = RecNo();
            const std::vector<uint32_t> rest = evalFor(wa, slow, Value(), 0, true, slowReads);
            DbGoto(from);
            EXPECT_EQ(evalFor(wa, fast, Value(), 0, true, reads), rest) << what << " REST";
            if (v.top || std::string(v.order) == "PLZ") {
                // COPY TO ... SDF FOR writes the same lines.
                TransferSpec copy;
                copy.format = TextFormat::Sdf;
                copy.forBlock = slow;
                copy.file = dir.file("slow.txt");
                ASSERT_TRUE(__dbCopy(copy)) << what;
                copy.forBlock = fast;
                copy.file = dir.file("fast.txt");
                ASSERT_TRUE(__dbCopy(copy)) << what;
                EXPECT_EQ(test::readAll(dir.file("fast.txt")), test::readAll(dir.file("slow.txt"))) << what;
                ++copies;
            }
        }
    }
    EXPECT_GT(copies, 0);
    // A block made inside another sees the outer block's parameter ORT, not the field of that name.
    show(wa, kViews[0], "");
    const Value inner = evalBlockWith(compileText("{|ORT| {|| ORT = 'Bonn'}}").block, Value("Köln"));
    ASSERT_TRUE(inner.isBlock());
    uint64_t reads = 0;
    EXPECT_TRUE(evalFor(wa, inner, Value(), 0, false, reads).empty());
}

// A walk whose block changes keys, or during which another process does, sees each record as it is when
// the walk reaches it: a record moved into the condition ahead of the walk is visited, one moved out is
// not.
TEST(FilterPlan, ForConditionsSeeKeysChangedDuringTheWalk)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const std::string path = makeAddresses(dir, true);
    DbCloseAll();
    // The other process moves record n into Bonn (n > 0) or out of it (n counted from 1000).
    OtherProcess other(path, "ADR", [](uint32_t n) {
        DbGoto(n % 1000);
        const int status = RLock() ? 0 : 12;
        FieldPut("ORT", Value(n > 1000 ? "Aachen" : "Bonn"));
        DbUnlock();
        return status;
    });
    DeletedHidden hide(false);
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", path, "ADR", true, false));
    WorkArea& wa = *current();
    OrderLayer::of(wa)->setFocus(wa, 0);
    const Value fast = compileText("{|| ORT = 'Bonn'}").block;
    for (bool ownChange : {true, false}) {
        // The first record in Bonn changes records 290 (into Bonn) and the next one in Bonn (out of it).
        std::vector<uint32_t> bonn;
        for (uint32_t r = 1; r <= 300; ++r) {
            DbGoto(r);
            if (trimBlanks(FieldGet("ORT").asStr()) == "Bonn")
                bonn.push_back(r);
        }
        ASSERT_GE(bonn.size(), 3u);
        const uint32_t into = ownChange ? 290 : 289, outOf = bonn[1];
        ASSERT_NE(trimBlanks((DbGoto(into), FieldGet("ORT").asStr())), "Bonn");
        std::vector<uint32_t> seen;
        Value visit(makeBlock([&](Args) {
            seen.push_back(RecNo());
            if (seen.size() == 1) {
                const uint32_t here = RecNo();
                if (ownChange) {
                    for (auto [r, town] : {std::pair{into, "Bonn"}, std::pair{outOf, "Aachen"}}) {
                        DbGoto(r);
                        EXPECT_TRUE(RLock());
                        FieldPut("ORT", Value(town));
                        DbUnlock();
                    }
                    DbGoto(here);
                } else {
                    EXPECT_TRUE(other.step(into));
                    EXPECT_TRUE(other.step(1000 + outOf));
                }
            }
            return Value();
        }));
        ASSERT_TRUE(DbEval(visit, fast));
        std::vector<uint32_t> want(bonn.begin(), bonn.end());
        want.erase(std::find(want.begin(), want.end(), outOf));
        want.push_back(into);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(seen, want) << (ownChange ? "own change" : "another process's change");
    }
    DbCloseAll();
    EXPECT_TRUE(other.finish());
}
