// The document engine on a new installation: numbers of every kind drawn from the parameter record's
// counters (also by two processes at once), the shared line table WPOSTEN with its key, scope, new and
// reused lines under the engine's lock rule, the line browse kept on the header's document, line totals
// with the header's total and weight, stock movement, line deletion and cell write-back.
#include "W32/documents/dockinds.h"
#include "W32/documents/doclocks.h"
#include "W32/documents/lineappend.h"
#include "W32/documents/lineedits.h"
#include "W32/documents/linescope.h"
#include "W32/documents/linetotals.h"
#include "W32/documents/numbering.h"
#include "W32/documents/stock.h"
#include "W32/tests/docfixture.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/columns.h"
#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/quiettable.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/date.h"
#include "platform/value/text.h"

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace slot = zem::slot;
using namespace w32::documents;
using zem::NeAppend;
using zem::NeCommit;
using zem::NeUnlock;
using zem::NeUse;
using zem::ZD;
using zem::ZemDef;

// Header tables as the document lists will have them: every field the engine reads or writes.
const dbe::Structure kHeaderFields{
    {"DATAREFNR", 'C', 10, 0}, {"RECHNUNG", 'C', 6, 0},   {"GUTSCHRIFT", 'C', 6, 0}, {"KBELEG", 'C', 6, 0},
    {"NUMMER", 'C', 6, 0},     {"BESTNR", 'C', 6, 0},     {"DATUM", 'D', 8, 0},      {"LIEFDATUM", 'D', 8, 0},
    {"BELEGDAT", 'D', 8, 0},   {"VERNR", 'C', 5, 0},      {"DATAREFNRV", 'C', 10, 0}, {"LPOSITION", 'N', 16, 6},
    {"LPOSREC", 'N', 10, 0},   {"SUMME", 'N', 12, 2},     {"VERBREF", 'C', 10, 0},   {"DLAGER", 'N', 1, 0},
    {"GEWICHT", 'N', 12, 2},
};

class DocumentsTest : public DocSession {
protected:
    void setCounters(std::initializer_list<std::pair<const char*, Value>> counters)
    {
        area(values).goTop();
        set(values, counters);
    }
    double counter(const char* name) { return get(values, name).toNum(); }
    bool valuesLocked() { return !area(values).lockedRecords().empty(); }

    // A header table of the fixture's own in the client's folder, opened and registered under the slot of
    // each browse number.
    std::string openHeader(const std::string& table, int headerSlot, std::initializer_list<int> browseNrs)
    {
        const std::string path = zem::GenFname(table);
        if (!std::filesystem::exists(path)) {
            EXPECT_TRUE(dbe::DbCreate(path, kHeaderFields)) << path;
        }
        EXPECT_TRUE(NeUse(Value(table)));
        const std::string alias = dbe::Alias();
        for (int nr : browseNrs)
            zem::MskAliasAdd(Value(nr), Value(alias), Value(headerSlot));
        return alias;
    }
    // A new header as a list appends it: current, locked, with its identity.
    static void appendHeader(const std::string& alias)
    {
        ASSERT_TRUE(NeAppend(Value(alias)));
        dbe::DbSelectArea(alias);
    }

    // The line table of the installation under slot 7 of the browse numbers.
    std::string openLines(std::initializer_list<int> browseNrs)
    {
        EXPECT_TRUE(NeUse(Value("WPosten")));
        const std::string alias = dbe::Alias();
        for (int nr : browseNrs)
            zem::MskAliasAdd(Value(nr), Value(alias), Value(slot::WPosten));
        return alias;
    }
    // A line written straight into the table; its record number.
    static uint32_t addLine(const std::string& alias, const std::string& key, double position, double total = 0,
                            bool textLine = false)
    {
        EXPECT_TRUE(NeAppend(Value(alias)));
        dbe::WorkArea& wa = area(alias);
        EXPECT_TRUE(wa.fieldPut(wa.fieldPos("NUMMER"), Value(key)));
        EXPECT_TRUE(wa.fieldPut(wa.fieldPos("LPOSITION"), Value(position)));
        EXPECT_TRUE(wa.fieldPut(wa.fieldPos("GESAMT"), Value(total)));
        EXPECT_TRUE(wa.fieldPut(wa.fieldPos("PTEXT"), Value(textLine)));
        EXPECT_TRUE(wa.fieldPut(wa.fieldPos("ARTNR"), Value(textLine ? "" : "BUCH-1")));
        EXPECT_TRUE(wa.fieldPut(wa.fieldPos("TEXT"), Value(textLine ? "Nur Text" : "Ein Buch")));
        const uint32_t rec = wa.recNo();
        EXPECT_TRUE(NeCommit(Value(alias)));
        NeUnlock(Value(alias));
        return rec;
    }
    // The lines of a scope in order: {position, record number}.
    static std::vector<std::pair<double, uint32_t>> linesOf(const std::string& alias, const std::string& key)
    {
        dbe::WorkArea& wa = area(alias);
        dbe::OrderLayer* orders = dbe::OrderLayer::of(wa);
        const Value top = orders->scope(dbe::ScopeEnd::Top), bottom = orders->scope(dbe::ScopeEnd::Bottom);
        const uint32_t keep = wa.recNo();
        orders->setScope(dbe::ScopeEnd::Top, Value(key));
        orders->setScope(dbe::ScopeEnd::Bottom, Value(key));
        std::vector<std::pair<double, uint32_t>> out;
        for (wa.goTop(); !wa.eof(); wa.skip(1))
            out.emplace_back(wa.fieldGet(wa.fieldPos("LPOSITION")).toNum(), wa.recNo());
        orders->setScope(dbe::ScopeEnd::Top, top);
        orders->setScope(dbe::ScopeEnd::Bottom, bottom);
        wa.goTo(keep);
        return out;
    }
    static std::string identityOf(const std::string& alias, uint32_t rec)
    {
        dbe::WorkArea& wa = area(alias);
        const uint32_t keep = wa.recNo();
        wa.goTo(rec);
        std::string id = text(alias, "DATAREFNR");
        wa.goTo(keep);
        return id;
    }
};

// --- Numbers ---------------------------------------------------------------------------------------------

// One kind after the other: number field, dates, counter. Invoices, credit notes and kind K share a range.
TEST_F(DocumentsTest, EachKindGetsTheNextNumberOfItsCounterAndItsDates)
{
    setCounters({{"L_RECHNUNG", Value(41)}, {"L_ANGEBOT", Value(7)}, {"L_AUFTRAG", Value(0)},
                 {"L_LSCHEIN", Value(99)}, {"L_BESTELL", Value(123455)}, {"L_GUTSCHRI", Value(500)}});
    const std::map<char, std::string> headers{
        {'R', openHeader("Wrech", slot::Wrech, {551})},      {'G', openHeader("Wgut", slot::Wgut, {554})},
        {'K', openHeader("WBelegK", slot::WBelegK, {999})},  {'A', openHeader("WAngebot", slot::WAngebot, {522})},
        {'B', openHeader("WAuftrag", slot::WAuftrag, {524})}, {'L', openHeader("WLsch", slot::WLSCH, {520})},
        {'E', openHeader("WBestell", slot::WBestell, {540, 545})},
    };
    struct Case {
        char kind;
        int browse;
        const char* field;
        std::vector<const char*> today, empty;
        const char* counter;
        const char* number;
        double after;
    };
    const Case cases[] = {
        {'G', 554, "GUTSCHRIFT", {"DATUM"}, {"LIEFDATUM", "BELEGDAT"}, "L_RECHNUNG", "000042", 42},
        {'R', 551, "RECHNUNG", {"DATUM", "LIEFDATUM"}, {"BELEGDAT"}, "L_RECHNUNG", "000043", 43},
        {'K', 999, "KBELEG", {"BELEGDAT"}, {"DATUM", "LIEFDATUM"}, "L_RECHNUNG", "000044", 44},
        {'A', 522, "NUMMER", {"DATUM"}, {"LIEFDATUM"}, "L_ANGEBOT", "000008", 8},
        {'B', 524, "NUMMER", {"DATUM"}, {"LIEFDATUM"}, "L_AUFTRAG", "000001", 1},
        {'L', 520, "NUMMER", {"DATUM"}, {"LIEFDATUM"}, "L_LSCHEIN", "000100", 100},
        {'E', 540, "BESTNR", {"DATUM"}, {"LIEFDATUM"}, "L_BESTELL", "123456", 123456},
        {'E', 545, "BESTNR", {"DATUM"}, {"LIEFDATUM"}, "L_BESTELL", "123457", 123457},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.kind) + " " + std::to_string(c.browse));
        const std::string alias = headers.at(c.kind);
        appendHeader(alias);
        const std::string identity = text(alias, "DATAREFNR");
        ASSERT_TRUE(WuBelegAppend(Value(std::string(1, c.kind)), Value(c.browse)));
        EXPECT_EQ(text(alias, c.field), c.number);
        for (const char* d : c.today)
            EXPECT_EQ(get(alias, d).toDate(), xb::Date::today()) << d;
        for (const char* d : c.empty)
            EXPECT_TRUE(get(alias, d).toDate().empty()) << d;
        EXPECT_EQ(counter(c.counter), c.after);
        EXPECT_EQ(text(alias, "DATAREFNR"), identity) << "the new header keeps its identity";
        EXPECT_FALSE(valuesLocked());
        EXPECT_TRUE(area(alias).isLocked(area(alias).recNo())) << "the caller's header stays locked";
        NeUnlock(Value(alias));
    }
    EXPECT_EQ(counter("L_GUTSCHRI"), 500) << "the credit-note counter is not the credit notes' range";

    // Without arguments: an invoice under 551.
    appendHeader(headers.at('R'));
    EXPECT_TRUE(WuBelegAppend());
    EXPECT_EQ(text(headers.at('R'), "RECHNUNG"), "000045");
    EXPECT_EQ(get(headers.at('R'), "LIEFDATUM").toDate(), xb::Date::today());
    NeUnlock(Value(headers.at('R')));

    // As a generator calls it by name, with a third argument that means nothing.
    appendHeader(headers.at('G'));
    Value args[] = {Value("G"), Value(554), Value(753)};
    EXPECT_TRUE(xb::callFunction("WuBelegAppend", xb::Args(args)).toBool());
    EXPECT_EQ(text(headers.at('G'), "GUTSCHRIFT"), "000046");
    NeUnlock(Value(headers.at('G')));

    // F and an unknown letter: true, nothing written, no lock left.
    const std::string f = openHeader("WBelegF", slot::WBelegF, {999});
    appendHeader(f);
    for (const char* letter : {"F", "Q"}) {
        EXPECT_TRUE(WuBelegAppend(Value(letter), Value(999))) << letter;
        EXPECT_EQ(text(f, "NUMMER"), "      ");
        EXPECT_TRUE(get(f, "DATUM").toDate().empty());
        EXPECT_FALSE(valuesLocked());
    }
    EXPECT_EQ(counter("L_RECHNUNG"), 46);
    EXPECT_TRUE(shown.empty());
}

// An order takes its representative's identity from VERNR; an empty VERNR leaves DATAREFNRV alone.
TEST_F(DocumentsTest, AnOrderLooksUpItsRepresentative)
{
    if (!xb::isFunctionRegistered("WuGetVnrRefNr"))
        // Until the article subsystem's lookup is there: the same seek through the representatives' order.
        xb::registerFunction("WuGetVnrRefNr", [](xb::Args a) {
            const std::string alias = xb::arg(a, 1).toStr();
            dbe::WorkArea* wa = dbe::areaByAlias(alias);
            dbe::OrderLayer* orders = wa ? dbe::OrderLayer::of(*wa) : nullptr;
            if (!orders)
                return Value("");
            const int before = orders->focus();
            orders->setFocus(*wa, orders->orderByName("ADRFLAGV"));
            const bool found = wa->seek(Value("J" + xb::arg(a, 0).toStr()));
            const Value ref = found ? wa->fieldGet(wa->fieldPos("DATAREFNR")) : Value("");
            orders->setFocus(*wa, before);
            return ref;
        });
    ASSERT_TRUE(NeUse(Value("Adressen")));
    zem::MskAliasAdd(Value(524), Value(dbe::Alias()), Value(slot::Adressen));
    const std::string orders = openHeader("WAuftrag", slot::WAuftrag, {524});
    struct Case {
        const char* vernr;
        const char* expected;
    };
    for (const Case& c : {Case{"1", "0000000112"}, Case{"77", ""}, Case{"", "VORHER"}}) {
        SCOPED_TRACE(c.vernr);
        appendHeader(orders);
        put(orders, {{"VERNR", Value(c.vernr)}, {"DATAREFNRV", Value("VORHER")}});
        ASSERT_TRUE(WuBelegAppend(Value("B"), Value(524)));
        EXPECT_EQ(xb::trimBlanks(text(orders, "DATAREFNRV")), c.expected);
        EXPECT_FALSE(text(orders, "NUMMER").starts_with(" "));
        NeUnlock(Value(orders));
    }
}

// The parameter record held by another workstation, or a counter at its end: false, nothing changed.
TEST_F(DocumentsTest, NoNumberWhileTheCounterIsHeldOrExhausted)
{
    setCounters({{"L_RECHNUNG", Value(41)}, {"L_LSCHEIN", Value(999999)}});
    const std::string invoices = openHeader("Wrech", slot::Wrech, {551});
    const std::string notes = openHeader("WLsch", slot::WLSCH, {520});
    {
        oxa::test::HeldElsewhere other(area(values).path(), 1);
        ASSERT_TRUE(other.held());
        appendHeader(invoices);
        EXPECT_FALSE(WuBelegAppend(Value("R"), Value(551)));
        EXPECT_EQ(shown, std::vector<int>{zem::msg::RecordLockFailed});
        EXPECT_EQ(text(invoices, "RECHNUNG"), "      ");
        EXPECT_TRUE(get(invoices, "DATUM").toDate().empty());
        EXPECT_FALSE(valuesLocked());
        NeUnlock(Value(invoices));
    }
    area(values).refresh();
    EXPECT_EQ(counter("L_RECHNUNG"), 41);

    shown.clear();
    appendHeader(notes);
    EXPECT_FALSE(WuBelegAppend(Value("L"), Value(520)));
    EXPECT_EQ(shown, std::vector<int>{kCounterExhausted});
    EXPECT_EQ(text(notes, "NUMMER"), "      ");
    EXPECT_EQ(counter("L_LSCHEIN"), 999999);
    EXPECT_FALSE(valuesLocked());
    NeUnlock(Value(notes));
}

// Numbers drawn by one workstation, or one thread, with work areas of its own: invoices and credit notes
// in turn. False when a number was refused.
bool drawNumbers(int who, int draws)
{
    if (!NeUse(Value("MValues")) || !NeUse(Value("Wrech")) || !NeUse(Value("Wgut")))
        return false;
    // A new process registers its header tables; threads find them registered under the same aliases.
    if (zem::MskAliasget(Value(551), Value(slot::Wrech)).isNil()) {
        zem::MskAliasAdd(Value(551), Value("WRECH"), Value(slot::Wrech));
        zem::MskAliasAdd(Value(554), Value("WGUT"), Value(slot::Wgut));
    }
    for (int i = 0; i < draws; ++i) {
        const bool invoice = (i + who) % 2 == 0;
        const char* alias = invoice ? "WRECH" : "WGUT";
        if (!NeAppend(Value(alias)))
            return false;
        dbe::DbSelectArea(alias);
        const bool drawn = WuBelegAppend(Value(invoice ? "R" : "G"), Value(invoice ? 551 : 554));
        NeUnlock(Value(alias));
        if (!drawn)
            return false;
    }
    for (const char* alias : {"MVALUES", "WRECH", "WGUT"})
        NeUse(Value(), Value(alias));
    return true;
}

class ConcurrentNumbers : public DocumentsTest {
protected:
    void SetUp() override
    {
        DocumentsTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(values, "MVALUES");
        setCounters({{"L_RECHNUNG", Value(0)}});
        openHeader("Wrech", slot::Wrech, {551});
        openHeader("Wgut", slot::Wgut, {554});
        ZemDef().set(ZD::NetDelay, Value(0));  // no limit: a draw waits for the other one
    }
    // Every header holds its own number of the one range, from 1 to n without a gap.
    void expectOneRange(int n)
    {
        std::set<std::string> numbers;
        for (const auto& [table, field] : {std::pair{"Wrech", "RECHNUNG"}, std::pair{"Wgut", "GUTSCHRIFT"}}) {
            ASSERT_TRUE(NeUse(Value(table), Value("READ")));
            for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip())
                EXPECT_TRUE(numbers.insert(dbe::FieldGet(field).toStr()).second)
                    << "twice: " << dbe::FieldGet(field).toStr();
            NeUse(Value(), Value("READ"));
        }
        ASSERT_EQ(numbers.size(), size_t(n));
        EXPECT_EQ(*numbers.begin(), "000001");
        EXPECT_EQ(*numbers.rbegin(), numberText(n)) << "without a gap";
        area(values).refresh();
        EXPECT_EQ(counter("L_RECHNUNG"), n);
    }
};

// Two workstations drawing 500 numbers each, invoices and credit notes mixed: 1,000 numbers of the one
// range, each once, without a gap.
TEST_F(ConcurrentNumbers, TwoProcessesDrawDistinctNumbersWithoutGaps)
{
    constexpr int kDraws = 500;
    OtherProcess first([] { return drawNumbers(0, kDraws); }), second([] { return drawNumbers(1, kDraws); });
    EXPECT_TRUE(first.succeeded());
    EXPECT_TRUE(second.succeeded());
    expectOneRange(2 * kDraws);
}

// The same between two threads of one workstation, each with its own work areas.
TEST_F(ConcurrentNumbers, TwoThreadsDrawDistinctNumbersWithoutGaps)
{
    constexpr int kDraws = 200;
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([t, &failed] {
            if (!drawNumbers(t, kDraws))
                ++failed;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failed, 0);
    expectOneRange(2 * kDraws);
}

// --- Lines -----------------------------------------------------------------------------------------------

TEST_F(DocumentsTest, TheDocumentKeyByBrowseNumber)
{
    struct Case {
        const char* table;
        int headerSlot;
        int browse;
        const char* field;
        const char* key;
    };
    const Case cases[] = {
        {"Wrech", slot::Wrech, 551, "RECHNUNG", "R000011"},      {"WLsch", slot::WLSCH, 520, "NUMMER", "L000012"},
        {"WAuftrag", slot::WAuftrag, 524, "NUMMER", "B000013"},  {"WAngebot", slot::WAngebot, 522, "NUMMER", "A000014"},
        {"Wgut", slot::Wgut, 554, "GUTSCHRIFT", "G000015"},      {"WBestell", slot::WBestell, 540, "BESTNR", "E000016"},
        {"WBestell", slot::WBestell, 545, "BESTNR", "E000016"},
    };
    for (const Case& c : cases) {
        const std::string alias = openHeader(c.table, c.headerSlot, {c.browse});
        // The demo orders and purchase orders stand first: the case's header is appended after them.
        if (xb::trimBlanks(text(alias, c.field)) != std::string(c.key).substr(1)) {
            appendHeader(alias);
            set(alias, {{c.field, Value(std::string(c.key).substr(1))}});
        }
        EXPECT_EQ(WposAcess(Value(c.browse)), c.key) << c.browse;
    }
    for (int other : {0, 552, 2583, 999})
        EXPECT_EQ(WposAcess(Value(other)), "XXXXXX") << other;
    EXPECT_EQ(WposAcess(Value("551")), "R000011") << "as a stored text passes it";

    // The scope of the freed key holds exactly the freed lines.
    const std::string lines = openLines({551});
    addLine(lines, "R000011", 2000);
    for (double p : {3.0, 1.0, 2.0})
        addLine(lines, kFreedKey, p);
    addLine(lines, "R000012", 2000);
    const auto freed = linesOf(lines, WposAcess(Value(999)));
    ASSERT_EQ(freed.size(), 3u);
    EXPECT_EQ(freed.front().first, 1.0);
}

// Positions: appended lines step 2000 from the header's last one, inserted lines take the midpoint of
// their neighbours or half the first one's; the header follows appends only.
TEST_F(DocumentsTest, AppendAndInsertPositions)
{
    const std::string header = openHeader("Wrech", slot::Wrech, {551});
    appendHeader(header);
    set(header, {{"RECHNUNG", Value("000001")}, {"LPOSITION", Value(6000)}});
    const std::string lines = openLines({551});
    std::map<double, uint32_t> at;
    for (double p : {2000.0, 4000.0, 6000.0})
        at[p] = addLine(lines, "R000001", p);
    addLine(lines, "R000002", 2000);  // the next document's line: an insert never reaches it

    struct Case {
        bool insert;
        double cursorAt;
        double expected;
        double headerAfter;
    };
    const Case cases[] = {
        {false, 2000, 8000, 8000},  // append wherever the cursor is
        {true, 8000, 7000, 8000},   // between 6000 and 8000
        {true, 2000, 1000, 8000},   // before the first line
        {true, 4000, 3000, 8000},   // between 2000 and 4000
        {false, 1000, 10000, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.insert) + " at " + std::to_string(c.cursorAt));
        dbe::DbSelectArea(lines);
        dbe::OrderLayer* orders = dbe::OrderLayer::of(area(lines));
        orders->setScope(dbe::ScopeEnd::Top, Value("R000001"));
        orders->setScope(dbe::ScopeEnd::Bottom, Value("R000001"));
        area(lines).goTo(at.at(c.cursorAt));
        const uint32_t count = area(lines).lastRec();
        EXPECT_TRUE(WpostenAppend(Value("R"), Value(lines), Value(header), Value(), Value(c.insert), Value(551)));
        EXPECT_EQ(area(lines).lastRec(), count + 1);
        EXPECT_EQ(get(lines, "LPOSITION").toNum(), c.expected);
        EXPECT_EQ(text(lines, "NUMMER"), "R000001");
        at[c.expected] = area(lines).recNo();
        area(header).refresh();
        EXPECT_EQ(get(header, "LPOSITION").toNum(), c.headerAfter);
        if (!c.insert) {
            EXPECT_EQ(get(header, "LPOSREC").toNum(), area(lines).recNo());
        }
        EXPECT_FALSE(area(lines).isLocked(area(lines).recNo()));
        EXPECT_FALSE(area(header).isLocked(area(header).recNo()));
        EXPECT_EQ(orders->scope(dbe::ScopeEnd::Top).toStr(), "R000001") << "the scope of the document";
    }
    std::vector<double> positions;
    for (const auto& [p, rec] : linesOf(lines, "R000001"))
        positions.push_back(p);
    EXPECT_EQ(positions, (std::vector<double>{1000, 2000, 3000, 4000, 6000, 7000, 8000, 10000}));
    EXPECT_EQ(linesOf(lines, "R000002").size(), 1u);

    // The values of a new line.
    area(lines).goTo(at.at(10000));
    EXPECT_EQ(text(lines, "LIEFERBAR"), "J");
    EXPECT_EQ(text(lines, "PSTATUS"), "  ");
    EXPECT_EQ(xb::trimBlanks(text(lines, "ARTNR")), "");
    EXPECT_EQ(xb::trimBlanks(text(lines, "DATAREFNRA")), "");
    for (const char* f : {"MENGE", "VK", "VK_BRUTTO", "GESAMT", "RABATT", "MWST"})
        EXPECT_EQ(get(lines, f).toNum(), 0) << f;
    for (const char* f : {"PTEXT", "LAGER", "RABATTF", "AHISTORIE"})
        EXPECT_FALSE(get(lines, f).toBool()) << f;
    EXPECT_FALSE(xb::trimBlanks(text(lines, "DATAREFNR")).empty());
}

// The first freed line in the order is taken over, with an identity of its own; without one the table
// grows; one held by another workstation is passed over.
TEST_F(DocumentsTest, FreedLinesAreTakenOverWithANewIdentity)
{
    const std::string header = openHeader("Wrech", slot::Wrech, {551});
    appendHeader(header);
    set(header, {{"RECHNUNG", Value("000001")}});
    const std::string lines = openLines({551});
    const uint32_t third = addLine(lines, kFreedKey, 30);
    const uint32_t first = addLine(lines, kFreedKey, 10);
    const uint32_t second = addLine(lines, kFreedKey, 20);
    std::set<std::string> identities;
    for (uint32_t r : {first, second, third})
        identities.insert(identityOf(lines, r));
    const uint32_t count = area(lines).lastRec();

    auto append = [&] {
        dbe::DbSelectArea(lines);
        EXPECT_TRUE(WpostenAppend(Value("R"), Value(lines), Value(header), Value(), Value(false), Value(551)));
        return area(lines).recNo();
    };
    EXPECT_EQ(append(), first);
    EXPECT_EQ(area(lines).lastRec(), count);
    const std::string renewed = identityOf(lines, first);
    EXPECT_FALSE(identities.contains(renewed)) << "a reused line is a new line";
    identities.insert(renewed);

    {
        oxa::test::HeldElsewhere other(area(lines).path(), second);
        ASSERT_TRUE(other.held());
        EXPECT_EQ(append(), third) << "the freed line another workstation holds is passed over";
    }
    EXPECT_EQ(append(), second);
    EXPECT_EQ(area(lines).lastRec(), count);
    EXPECT_TRUE(linesOf(lines, kFreedKey).empty());

    const uint32_t grown = append();
    EXPECT_EQ(grown, count + 1);
    EXPECT_FALSE(identities.contains(identityOf(lines, grown)));
    EXPECT_EQ(linesOf(lines, "R000001").size(), 4u);
    EXPECT_TRUE(shown.empty());
}

// The lock rule: a header another workstation holds, or one being posted, gets no line and loses no
// freed line.
TEST_F(DocumentsTest, NoLineWhileTheHeaderIsHeldOrBeingPosted)
{
    const std::string header = openHeader("Wrech", slot::Wrech, {551});
    appendHeader(header);
    set(header, {{"RECHNUNG", Value("000001")}, {"LPOSITION", Value(2000)}});
    const std::string lines = openLines({551});
    const uint32_t kept = addLine(lines, "R000001", 2000);
    addLine(lines, kFreedKey, 1);
    const uint32_t count = area(lines).lastRec();
    auto unchanged = [&] {
        EXPECT_EQ(area(lines).lastRec(), count);
        EXPECT_EQ(linesOf(lines, kFreedKey).size(), 1u);
        EXPECT_EQ(linesOf(lines, "R000001").size(), 1u);
        EXPECT_EQ(area(lines).recNo(), kept) << "the cursor goes back";
        area(header).refresh();
        EXPECT_EQ(get(header, "LPOSITION").toNum(), 2000);
        EXPECT_FALSE(area(header).isLocked(area(header).recNo()));
    };
    auto append = [&](bool insert) {
        dbe::DbSelectArea(lines);
        area(lines).goTo(kept);
        EXPECT_TRUE(WpostenAppend(Value("R"), Value(lines), Value(header), Value(), Value(insert), Value(551)));
    };
    {
        oxa::test::HeldElsewhere other(area(header).path(), area(header).recNo());
        ASSERT_TRUE(other.held());
        for (bool insert : {false, true}) {
            shown.clear();
            append(insert);
            EXPECT_EQ(shown, std::vector<int>{zem::msg::RecordLockFailed});
            unchanged();
        }
    }
    set(header, {{"VERBREF", Value("0000004711")}});
    for (bool insert : {false, true}) {
        shown.clear();
        append(insert);
        EXPECT_EQ(shown, std::vector<int>{kBeingPosted});
        unchanged();
    }
    DocumentLocks locks;
    EXPECT_FALSE(locks.acquire(header, "", lines, true));
    EXPECT_TRUE(locks.refusedForPosting());
    EXPECT_FALSE(area(lines).isLocked(kept)) << "refused: nothing stays locked";

    set(header, {{"VERBREF", Value("")}});
    append(false);
    EXPECT_EQ(linesOf(lines, "R000001").size(), 2u);
}

// Two workstations appending to two documents while three freed lines exist: every line in its own
// document, none lost or shared.
TEST_F(DocumentsTest, TwoProcessesAppendToTwoDocuments)
{
    constexpr int kLines = 25;
    const std::string header = openHeader("Wrech", slot::Wrech, {551});
    for (const char* nr : {"000001", "000002"}) {
        appendHeader(header);
        set(header, {{"RECHNUNG", Value(nr)}});
    }
    const std::string lines = openLines({551});
    for (double p : {1.0, 2.0, 3.0})
        addLine(lines, kFreedKey, p);
    const uint32_t before = area(lines).lastRec();
    auto work = [](uint32_t headerRec) {
        ZemDef().set(ZD::NetDelay, Value(0));
        if (!NeUse(Value("Wrech"), Value("H")) || !NeUse(Value("WPosten"), Value("P")))
            return false;
        zem::MskAliasAdd(Value(551), Value("H"), Value(slot::Wrech));
        zem::MskAliasAdd(Value(551), Value("P"), Value(slot::WPosten));
        dbe::DbSelectArea("H");
        dbe::DbGoto(headerRec);
        for (int i = 0; i < kLines; ++i) {
            dbe::DbSelectArea("P");
            WpostenAppend(Value("R"), Value("P"), Value("H"), Value(), Value(false), Value(551));
        }
        return true;
    };
    OtherProcess first([&] { return work(1); }), second([&] { return work(2); });
    EXPECT_TRUE(first.succeeded());
    EXPECT_TRUE(second.succeeded());

    NeUse(Value(), Value(lines));
    const std::string again = openLines({});
    EXPECT_EQ(area(again).lastRec(), before + 2 * kLines - 3);
    EXPECT_TRUE(linesOf(again, kFreedKey).empty());
    std::set<std::string> identities;
    for (const char* key : {"R000001", "R000002"}) {
        SCOPED_TRACE(key);
        const auto own = linesOf(again, key);
        ASSERT_EQ(own.size(), size_t(kLines));
        for (int i = 0; i < kLines; ++i)
            EXPECT_EQ(own[size_t(i)].first, 2000.0 * (i + 1));
        for (const auto& [p, rec] : own)
            identities.insert(identityOf(again, rec));
    }
    EXPECT_EQ(identities.size(), size_t(2 * kLines)) << "no line shared";
}

TEST_F(DocumentsTest, TextLinesShowOnlyTheirText)
{
    const std::string lines = openLines({551});
    const uint32_t article = addLine(lines, "R000001", 2000, 10);
    const uint32_t textLine = addLine(lines, "R000001", 4000, 0, true);
    struct Case {
        uint32_t rec;
        const char* expr;
        Value value;
        Value expected;
    };
    const Case cases[] = {
        {article, "WPOSTEN->ARTNR", Value("BUCH-1"), Value("BUCH-1")},
        {article, "WPOSTEN->TEXT", Value("Ein Buch"), Value("Ein Buch")},
        {article, "GESAMT", Value(10.0), Value(10.0)},
        {textLine, "wposten->text", Value("Nur Text"), Value("Nur Text")},
        {textLine, "WPOSTEN->ARTNR", Value("BUCH-1"), Value("")},
        {textLine, "WPOSTEN->GESAMT", Value(0.0), Value("")},
        {textLine, "TEXT", Value("Nur Text"), Value("")},  // the filter asks for the alias arrow
    };
    for (const Case& c : cases) {
        area(lines).goTo(c.rec);
        const Value v = WposRetdata(Value(lines), c.value, Value(c.expr));
        EXPECT_TRUE(v.identical(c.expected)) << c.rec << " " << c.expr;
    }
    // As a stored column expression calls it.
    area(lines).goTo(textLine);
    Value args[] = {Value(lines), Value("x"), Value("WPOSTEN->ARTNR")};
    EXPECT_EQ(xb::callFunction("WposRetdata", xb::Args(args)).toStr(), "");
}

// A table open once more in the same thread without an alias gets a further work area: a second document
// list beside the first keeps its own line scope. An alias another table has is still refused.
TEST_F(DocumentsTest, TheLineTableOpenTwiceAndThrice)
{
    std::vector<std::string> aliases;
    std::set<int> areas;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(NeUse(Value("WPosten")));
        aliases.push_back(dbe::Alias());
        areas.insert(dbe::Select());
    }
    EXPECT_EQ(aliases, (std::vector<std::string>{"WPOSTEN", "WPOSTEN_2", "WPOSTEN_3"}));
    EXPECT_EQ(areas.size(), 3u);

    // Invoices in the first area, delivery notes in the second: each list its own document's lines.
    zem::MskAliasAdd(Value(551), Value(aliases[0]), Value(slot::WPosten));
    zem::MskAliasAdd(Value(520), Value(aliases[1]), Value(slot::WPosten));
    const std::string invoices = openHeader("Wrech", slot::Wrech, {551});
    appendHeader(invoices);
    set(invoices, {{"RECHNUNG", Value("000001")}});
    const std::string notes = openHeader("WLsch", slot::WLSCH, {520});
    appendHeader(notes);
    set(notes, {{"NUMMER", Value("000007")}});
    addLine(aliases[0], "R000001", 2000);
    addLine(aliases[0], "L000007", 2000);
    addLine(aliases[0], "L000007", 4000);
    for (int i = 0; i < 2; ++i) {
        dbe::OrderLayer* orders = dbe::OrderLayer::of(area(aliases[size_t(i)]));
        const std::string key = WposAcess(Value(i == 0 ? 551 : 520));
        orders->setScope(dbe::ScopeEnd::Top, Value(key));
        orders->setScope(dbe::ScopeEnd::Bottom, Value(key));
    }
    EXPECT_EQ(dbe::OrderLayer::of(area(aliases[0]))->keyCount(area(aliases[0])), 1u);
    EXPECT_EQ(dbe::OrderLayer::of(area(aliases[1]))->keyCount(area(aliases[1])), 2u);

    // Each closes on its own.
    NeUse(Value(), Value(aliases[1]));
    EXPECT_EQ(dbe::Select(aliases[1]), 0);
    EXPECT_GT(dbe::Select(aliases[0]), 0);
    EXPECT_GT(dbe::Select(aliases[2]), 0);
    NeUse(Value(), Value(aliases[0]));
    EXPECT_GT(dbe::Select(aliases[2]), 0);

    shown.clear();
    EXPECT_FALSE(NeUse(Value("WPosten"), Value(values))) << "the alias of the parameter record";
    EXPECT_EQ(shown, std::vector<int>{zem::msg::OpenError});
    EXPECT_GT(dbe::Select(values), 0);
}

// --- The line browse follows the header --------------------------------------------------------------------

class LineBrowseTest : public DocumentsTest {
protected:
    void SetUp() override
    {
        DocumentsTest::SetUp();
        if (HasFatalFailure())
            return;
        header = openHeader("Wrech", slot::Wrech, {551});
        lines = openLines({551});
        const std::vector<std::vector<double>> totals{{10, 20}, {5}, {1, 2, 3}};
        for (size_t d = 0; d < totals.size(); ++d) {
            const std::string nr = numberText(double(d + 1));
            appendHeader(header);
            set(header, {{"RECHNUNG", Value(nr)}});
            for (size_t l = 0; l < totals[d].size(); ++l)
                addLine(lines, "R" + nr, 2000.0 * double(l + 1), totals[d][l]);
        }
        zem::GuiOpen o;
        o.titel = Value("Positionen");
        o.disp = Value(true);
        o.profil = Value(kMask);
        o.ualias = Value(lines);
        window = zem::GuiStdOPen(o);
        ASSERT_TRUE(window);
        window->cargo = Value::array({Value(1), Value(1), Value(lines)});
        zem::ZemMskNew(*window);
        zem::TbNewArgs t;
        t.tbProNr = Value(552);
        t.alias = Value(lines);
        t.file = Value("WPosten");
        t.rights = Value("KLMNS");
        browse = zem::XbpZemBrowse::of(zem::ZemTbNew(*window, t));
        ASSERT_TRUE(browse);
        browse->TbGenColumns(Value::array({Value::array({
                                 Value::array({Value("ARTNR"), Value(""), Value("Artikel")}),
                                 Value::array({Value("GESAMT"), Value(""), Value("Gesamt")}),
                             })}),
                             Value(true), Value(true), Value(false));
        ASSERT_EQ(browse->colCount(), 2);
        browse->TBShowAtStart();
        drain();
    }
    void showDocument(uint32_t rec)
    {
        area(header).goTo(rec);
        WposCheckAcess(Value(window->self()), Value(browse->self()), Value(551), Value(lines));
        waitForSums();
    }
    Value scopeKey()
    {
        Value v;
        window->getMember("INdeXFilter", v);
        return v;
    }
    std::shared_ptr<zem::XbpZemColumn> column(int i)
    {
        return std::dynamic_pointer_cast<zem::XbpZemColumn>(browse->getColumn(i));
    }
    std::string footer() { return xb::trimBlanks(column(2)->footing()->getCell(1).toStr()); }
    // The total's job runs in a thread and hands its result to the event loop.
    static void waitForSums()
    {
        const std::string job = std::string("SUM_GESAMT") + kMask;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ZemDef().GetPointer(Value(job)) != 0 && std::chrono::steady_clock::now() < end)
            zem::ZemAppEvent(Value(0.05));
        for (int i = 0; i < 200 && zem::ZemAppEvent(Value(0.05))[0].toNum() != 0; ++i) {
        }
    }
    std::vector<std::string> shownArticles()
    {
        std::vector<std::string> out;
        for (int r = 1; r <= browse->filledRows(); ++r)
            out.push_back(xb::trimBlanks(browse->cellText(r, 1)));
        return out;
    }

    static constexpr const char* kMask = "552";
    std::string header, lines;
    std::shared_ptr<zem::XbpZemDialog> window;
    std::shared_ptr<zem::XbpZemBrowse> browse;
};

TEST_F(LineBrowseTest, TheScopeFollowsTheHeaderAndTheSumsFollowTheScope)
{
    // Without a scope key of the window nothing happens.
    area(header).goTo(1);
    WposCheckAcess(Value(window->self()), Value(browse->self()), Value(551), Value(lines));
    EXPECT_TRUE(scopeKey().isNil());

    window->setMember("INdeXFilter", Value(""));
    showDocument(1);
    EXPECT_EQ(scopeKey().toStr(), "R000001");
    EXPECT_EQ(browse->filledRows(), 2);
    // The user asks for the total by a click on the footer.
    xb::evalBlockWith(column(2)->footing()->slot("lbClick").asValue(), Value(), Value(),
                      Value(xb::ObjectRef(column(2)->footing())));
    waitForSums();
    EXPECT_EQ(footer(), "30.00");

    struct Step {
        uint32_t header;
        const char* key;
        int rows;
        const char* total;
    };
    for (const Step& s : {Step{3, "R000003", 3, "6.00"}, Step{2, "R000002", 1, "5.00"}, Step{1, "R000001", 2, "30.00"}}) {
        SCOPED_TRACE(s.key);
        showDocument(s.header);
        EXPECT_EQ(scopeKey().toStr(), s.key);
        EXPECT_EQ(browse->filledRows(), s.rows);
        EXPECT_EQ(footer(), s.total);
    }

    // The same document again: only the current row is redrawn, the cursor stays where it is.
    browse->down();
    browse->stabilize();
    ASSERT_EQ(browse->rowPos(), 2);
    const uint32_t onSecond = area(lines).recNo();
    showDocument(1);
    EXPECT_EQ(browse->rowPos(), 2);
    EXPECT_EQ(area(lines).recNo(), onSecond);
    EXPECT_EQ(footer(), "30.00");

    // A header browse number without documents scopes the browse to the freed lines (there are none).
    window->setMember("INdeXFilter", Value("R000001"));
    WposCheckAcess(Value(window->self()), Value(browse->self()), Value(999), Value(lines), Value(false));
    EXPECT_EQ(scopeKey().toStr(), "XXXXXX");
}

// Ending cell edits: every column, one column, none beyond the count; the browse found by its number.
TEST_F(LineBrowseTest, EndingTheCellEdits)
{
    window->setMember("INdeXFilter", Value(""));
    showDocument(1);
    struct Case {
        Value browse;
        int column;
        bool ends;
    };
    const Case cases[] = {
        {Value(browse->self()), 0, true},  {Value(browse->self()), 2, true}, {Value(browse->self()), 1, false},
        {Value(browse->self()), 3, false}, {Value(), 0, true},               {Value(), 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + (c.browse.isNil() ? " by number" : ""));
        auto cell = std::dynamic_pointer_cast<zem::XbpGetColumn>(browse->getColumn(2));
        ASSERT_TRUE(cell);
        cell->read();
        drain();
        ASSERT_TRUE(cell->isOpen());
        WposGetEnd(c.browse, Value(), Value(false), Value(c.column), Value(552));
        drain();
        EXPECT_EQ(cell->isOpen(), !c.ends);
        cell->killRead();
    }
    // Neither a browse nor a registered number: nothing happens.
    WposGetEnd(Value(), Value(), Value(), Value(), Value(4711));
}

// A new line through the browse: the line appears at the end and the article cell is open for typing.
TEST_F(LineBrowseTest, AppendOpensTheArticleCellOfTheNewLine)
{
    window->setMember("INdeXFilter", Value(""));
    showDocument(3);
    set(header, {{"LPOSITION", Value(6000)}});
    dbe::DbSelectArea(lines);
    EXPECT_TRUE(WpostenAppend(Value("R"), Value(lines), Value(header), Value(browse->self()), Value(false),
                              Value(551)));
    drain();
    EXPECT_EQ(browse->filledRows(), 4);
    EXPECT_EQ(browse->rowPos(), 4);
    EXPECT_EQ(browse->colPos(), 1);
    EXPECT_EQ(get(lines, "LPOSITION").toNum(), 8000);
    auto cell = std::dynamic_pointer_cast<zem::XbpGetColumn>(browse->getColumn(1));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isOpen());
}


// --- Line totals, stock, deletion and cell write-back ------------------------------------------------------

// The demo article the stock cases move: "Die Stadt am Fluss", 540 g a copy.
constexpr const char* kArticle = "0000000201";
constexpr double kUnitWeight = 540;

class LineEngineTest : public DocumentsTest {
protected:
    struct List {
        int nr;
        const char* table;
        int headerSlot;
        const char* numberField;
    };
    static constexpr List kLists[] = {{551, "Wrech", slot::Wrech, "RECHNUNG"},
                                      {520, "WLsch", slot::WLSCH, "NUMMER"},
                                      {554, "Wgut", slot::Wgut, "GUTSCHRIFT"},
                                      {524, "WAuftrag", slot::WAuftrag, "NUMMER"}};

    void SetUp() override
    {
        DocumentsTest::SetUp();
        if (HasFatalFailure())
            return;
        area(values).goTop();
        set(values, {{"MWST_1", Value(7)}, {"MWST_2", Value(19)}});
        lines = openLines({551, 520, 554, 524});
        for (const List& l : kLists)
            headers[l.nr] = openHeader(l.table, l.headerSlot, {l.nr});
        ASSERT_TRUE(NeUse(Value("WArtikel")));
        articles = dbe::Alias();
        for (const List& l : kLists)
            zem::MskAliasAdd(Value(l.nr), Value(articles), Value(slot::WArtikel));
        dbe::DbSelectArea(lines);
    }

    // A new document of the list, its header current; its key.
    std::string newDocument(int nr, double warehouse = 1)
    {
        const std::string alias = headers.at(nr);
        const std::string number = numberText(++documents);
        appendHeader(alias);
        for (const List& l : kLists)
            if (l.nr == nr)
                put(alias, {{l.numberField, Value(number)}, {"DLAGER", Value(warehouse)}});
        EXPECT_TRUE(NeCommit(Value(alias)));
        NeUnlock(Value(alias));
        dbe::DbSelectArea(lines);
        return std::string(1, kindOfBrowse(nr)->letter) + number;
    }
    // A line of the document with these fields, the cursor on it.
    uint32_t lineWith(const std::string& key, std::initializer_list<std::pair<const char*, Value>> fields)
    {
        const uint32_t rec = addLine(lines, key, 2000.0 * double(++positions));
        area(lines).goTo(rec);
        set(lines, fields);
        return rec;
    }
    // A line of the demo article that moves stock, quantity 0 at 10.00.
    uint32_t stockLine(const std::string& key)
    {
        return lineWith(key, {{"LAGER", Value(true)}, {"DATAREFNRA", Value(kArticle)}, {"ARTNR", Value("1001")},
                              {"VK", Value(10)}});
    }
    void setStock(double n)
    {
        ASSERT_TRUE(seekArticle(area(articles), kArticle));
        set(articles, {{"BESTAND", Value(n)}, {"BESTAND2", Value(n)}, {"BESTAND3", Value(n)}, {"BESTAND4", Value(n)}});
    }
    double stock(const char* field)
    {
        EXPECT_TRUE(seekArticle(area(articles), kArticle));
        area(articles).refresh();
        return get(articles, field).toNum();
    }
    double lineValue(uint32_t rec, const char* field)
    {
        dbe::WorkArea& wa = area(lines);
        const uint32_t keep = wa.recNo();
        wa.goTo(rec);
        wa.refresh();
        const double v = get(lines, field).toNum();
        wa.goTo(keep);
        return v;
    }
    double headerValue(int nr, const char* field)
    {
        area(headers.at(nr)).refresh();
        return get(headers.at(nr), field).toNum();
    }
    double sumOfLines(const std::string& key)
    {
        double sum = 0;
        for (const auto& [position, rec] : linesOf(lines, key))
            sum += lineValue(rec, "GESAMT");
        return sum;
    }
    bool anyLocked()
    {
        for (const std::string& alias : {lines, articles, headers.at(551), headers.at(520), headers.at(554)})
            if (!area(alias).lockedRecords().empty())
                return true;
        return false;
    }
    // The quantity cell of the line editor: an edit field bound to the line's MENGE.
    std::shared_ptr<zem::XbpGet> quantityField()
    {
        if (!quantity) {
            auto grp = openCaller("Positionen");
            quantity = grp->GrpField({.field = Value(lines + "->MENGE"), .len = Value(12)});
            finishCaller();
        }
        return quantity;
    }
    // The cell with a text typed into it.
    Value typed(const std::string& text)
    {
        quantityField()->SetEditBuffer(Value(text));
        return Value(quantityField()->self());
    }
    // The texts of the event log's rows.
    static std::vector<std::string> eventTexts()
    {
        std::vector<std::string> out;
        zem::QuietTable events("RUNERROR", "EVENTS", "C");
        events.forEach([&] { out.push_back(xb::trimBlanks(dbe::FieldGet("DURCHF").toStr())); });
        return out;
    }
    bool logged(const std::string& start)
    {
        for (const std::string& t : eventTexts())
            if (t.starts_with(start))
                return true;
        return false;
    }

    std::string lines, articles;
    std::map<int, std::string> headers;
    std::shared_ptr<zem::XbpGet> quantity;
    int documents = 0, positions = 0;
};

// The totals of a line from quantity, price, pack size, VAT code and discount, values read back from the
// table; after each line the header's total is the sum of its lines.
TEST_F(LineEngineTest, LineTotals)
{
    const std::string key = newDocument(551);
    struct Case {
        const char* name;
        double menge, vk, colli, mwst, rabatt;
        double gesamt, brutto, gesamtb;
    };
    const Case cases[] = {
        {"per unit", 4, 12.50, 0, 0, 0, 50.00, 12.50, 50.00},
        {"pack of ten", 3, 25.00, 10, 0, 0, 7.50, 2.50, 7.50},
        {"first rate 7 %", 3, 10.00, 0, 1, 0, 30.00, 10.70, 32.10},
        {"second rate 19 %", 1, 9.99, 0, 2, 0, 9.99, 11.888, 11.89},
        {"another VAT code", 2, 4.00, 0, 5, 0, 8.00, 4.00, 8.00},
        {"discount 10 %", 2, 9.99, 0, 0, 10, 17.98, 9.99, 17.98},
        {"discount on a pack", 3, 25.00, 10, 0, 10, 6.75, 2.50, 6.75},
        {"half a cent up", 0.5, 0.05, 0, 0, 0, 0.03, 0.05, 0.03},
        {"half a cent binary", 0.5, 5.35, 0, 0, 0, 2.68, 5.35, 2.68},
        {"below half a cent", 0.49, 0.03, 0, 0, 0, 0.01, 0.03, 0.01},
        {"half a cent down", -0.5, 5.35, 0, 0, 0, -2.68, 5.35, -2.68},
        {"pack leaving a remainder", 1, 10.00, 3, 0, 0, 3.33, 3.333, 3.33},
        {"remainder with VAT", 2, 10.00, 3, 1, 0, 6.67, 3.567, 7.13},
        {"remainder without VAT, many", 300, 10.00, 3, 0, 0, 1000.00, 3.333, 1000.00},
        {"fractional quantity", 2.5, 3.99, 0, 0, 0, 9.98, 3.99, 9.98},
        {"discount on an odd price", 7, 3.33, 0, 2, 15, 19.81, 3.963, 23.59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t rec = lineWith(key, {{"MENGE", Value(c.menge)}, {"VK", Value(c.vk)}, {"COLLI", Value(c.colli)},
                                            {"MWST", Value(c.mwst)}, {"RABATT", Value(c.rabatt)}});
        ASSERT_TRUE(zem::NeRLock(Value(lines)));
        EXPECT_TRUE(WposUpDateGesamt(Value(lines), Value(551)) || c.gesamt == 0);
        NeUnlock(Value(lines));
        EXPECT_EQ(lineValue(rec, "GESAMT"), c.gesamt);
        EXPECT_EQ(lineValue(rec, "VK_BRUTTO"), c.brutto);
        EXPECT_EQ(lineValue(rec, "GESAMTB"), c.gesamtb);
        EXPECT_NEAR(headerValue(551, "SUMME"), sumOfLines(key), 1e-9);
        EXPECT_FALSE(anyLocked());
    }
    EXPECT_TRUE(shown.empty());
}

// The header's total is the sum of its lines: a change lost before is made good by the next; the weight
// moves by the change handed over, also on a line priced 0; a header held elsewhere keeps its values.
TEST_F(LineEngineTest, TheHeaderFollowsItsLines)
{
    const std::string key = newDocument(551);
    const std::string header = headers.at(551);
    const uint32_t other = lineWith(key, {{"MENGE", Value(1)}, {"VK", Value(4)}, {"GESAMT", Value(4)}});
    const uint32_t rec = lineWith(key, {{"MENGE", Value(2)}, {"VK", Value(3)}, {"GESAMT", Value(6)}});
    set(header, {{"SUMME", Value(10)}});
    auto recompute = [&](uint32_t line, Value weight = Value()) {
        area(lines).goTo(line);
        EXPECT_TRUE(zem::NeRLock(Value(lines)));
        const bool r = WposUpDateGesamt(Value(lines), Value(551), weight);
        NeUnlock(Value(lines));
        return r;
    };
    // 2 -> 5 at 3.00 raises the total by 9.00.
    set(lines, {{"MENGE", Value(5)}});
    EXPECT_TRUE(recompute(rec));
    EXPECT_EQ(headerValue(551, "SUMME"), 19);

    // A total another station left wrong is healed by the next change.
    set(header, {{"SUMME", Value(999)}});
    area(lines).goTo(rec);
    set(lines, {{"MENGE", Value(6)}});
    EXPECT_TRUE(recompute(rec));
    EXPECT_EQ(headerValue(551, "SUMME"), 22);

    // The same total without a weight: the header is left alone.
    area(lines).goTo(rec);
    set(lines, {{"MWST", Value(1)}});
    EXPECT_FALSE(recompute(rec));
    // A line priced 0 with a weight change: the weight moves, the total stays.
    const uint32_t free = lineWith(key, {{"MENGE", Value(3)}, {"VK", Value(0)}});
    EXPECT_TRUE(recompute(free, Value(3 * kUnitWeight)));
    EXPECT_EQ(headerValue(551, "GEWICHT"), 1620);
    EXPECT_EQ(headerValue(551, "SUMME"), 22);

    // The header held by another station: the line keeps its new total, the header its values; the next
    // change with the header free brings the total in step.
    {
        oxa::test::HeldElsewhere held(area(header).path(), area(header).recNo());
        ASSERT_TRUE(held.held());
        area(lines).goTo(other);
        set(lines, {{"MENGE", Value(2)}});
        shown.clear();
        EXPECT_FALSE(recompute(other, Value(kUnitWeight)));
        EXPECT_EQ(shown, std::vector<int>{zem::msg::RecordLockFailed});
        EXPECT_EQ(lineValue(other, "GESAMT"), 8);
        EXPECT_EQ(headerValue(551, "SUMME"), 22);
        EXPECT_EQ(headerValue(551, "GEWICHT"), 1620);
    }
    area(lines).goTo(rec);
    set(lines, {{"MENGE", Value(1)}});
    EXPECT_TRUE(recompute(rec));
    EXPECT_EQ(headerValue(551, "SUMME"), 11);
    EXPECT_FALSE(anyLocked());

    // As a stored text calls it.
    area(lines).goTo(rec);
    set(lines, {{"MENGE", Value(2)}});
    ASSERT_TRUE(zem::NeRLock(Value(lines)));
    Value args[] = {Value(lines), Value(551)};
    EXPECT_TRUE(xb::callFunction("WposUpDateGesamt", xb::Args(args)).toBool());
    NeUnlock(Value(lines));
    EXPECT_EQ(headerValue(551, "SUMME"), 14);
}

// A quantity typed into the cell moves the stock of the header's warehouse: out for invoices and
// delivery notes, in for credit notes, not at all for orders; the line, the header's weight and total
// follow.
TEST_F(LineEngineTest, StockByKindAndWarehouse)
{
    struct Warehouse {
        double dlager;
        const char* field;
    };
    const Warehouse warehouses[] = {{0, "BESTAND"},  {1, "BESTAND"},  {2, "BESTAND2"},
                                    {3, "BESTAND3"}, {4, "BESTAND4"}, {7, "BESTAND"}};
    struct Kind {
        int nr;
        int direction;
    };
    for (const Kind k : {Kind{551, -1}, Kind{520, -1}, Kind{554, 1}, Kind{524, 0}}) {
        for (const Warehouse& w : warehouses) {
            SCOPED_TRACE(std::to_string(k.nr) + " warehouse " + std::to_string(int(w.dlager)));
            setStock(100);
            const std::string key = newDocument(k.nr, w.dlager);
            const uint32_t rec = stockLine(key);
            for (const auto& [from, to] : {std::pair{0.0, 5.0}, std::pair{5.0, 3.0}}) {
                area(lines).goTo(rec);
                EXPECT_TRUE(WPosUpdateBestand(Value(k.nr), Value(k.direction ? from : 0.0), Value(), Value(),
                                              typed(xb::xbStr(to, -1, 0))));
                for (const char* f : {"BESTAND", "BESTAND2", "BESTAND3", "BESTAND4"})
                    EXPECT_EQ(stock(f), std::string(f) == w.field ? 100 + k.direction * to : 100) << f;
                EXPECT_EQ(lineValue(rec, "MENGE"), k.direction ? to : 0);
                EXPECT_EQ(headerValue(k.nr, "GEWICHT"), k.direction ? to * kUnitWeight : 0);
                EXPECT_EQ(headerValue(k.nr, "SUMME"), k.direction ? to * 10 : 0);
                if (k.direction) {
                    EXPECT_FALSE(quantityField()->Changed());
                    EXPECT_EQ(quantityField()->m(zem::GM::value).toNum(), to);
                }
                EXPECT_FALSE(anyLocked());
            }
        }
    }
    EXPECT_TRUE(shown.empty());
}

// Take-back, the same quantity again, typed texts, lines that move no stock, and articles that cannot
// move: on an invoice from warehouse 1.
TEST_F(LineEngineTest, StockCases)
{
    enum class Held { None, Article, Line };
    struct Case {
        const char* name;
        double stored;        // the line's quantity
        bool lager, text;     // the line's switches
        const char* article;  // its article identity
        double stockBefore;
        bool takeBack;
        const char* typedText;  // nullptr: no cell
        Held held;
        bool result;
        double stockAfter, mengeAfter, weightChange;
        int footerCalls;
        double gesamtAfter;
        std::vector<int> messages;
    };
    const Case cases[] = {
        {"take-back", 5, true, false, kArticle, 95, true, nullptr, Held::None, true, 100, 5, -5 * kUnitWeight, 1, 50, {}},
        {"the same quantity", 5, true, false, kArticle, 95, false, "5", Held::None, true, 95, 5, 0, 0, 0, {}},
        {"thousands point", 0, true, false, kArticle, 100, false, "1.000", Held::None, true, -900, 1000,
         1000 * kUnitWeight, 1, 10000, {}},
        {"decimal comma", 0, true, false, kArticle, 100, false, "2,5", Held::None, true, 97, 2.5, 2.5 * kUnitWeight, 1,
         25, {}},
        {"back to zero", 4, true, false, kArticle, 96, false, "0", Held::None, true, 100, 0, -4 * kUnitWeight, 1, 0, {}},
        {"no stock switch", 2, false, false, kArticle, 100, false, "4", Held::None, true, 100, 2, 0, 0, 20, {}},
        {"text line", 2, true, true, kArticle, 100, false, "4", Held::None, true, 100, 2, 0, 0, 20, {}},
        {"article unknown", 0, true, false, "0000009999", 100, false, "4", Held::None, false, 100, 0, 0, 1, 0, {}},
        {"article without identity", 0, true, false, "", 100, false, "4", Held::None, false, 100, 0, 0, 1, 0, {}},
        {"article held elsewhere", 0, true, false, kArticle, 100, false, "4", Held::Article, false, 100, 0, 0, 1, 0,
         {zem::msg::RecordLockFailed}},
        {"line held elsewhere", 0, true, false, kArticle, 100, false, "4", Held::Line, true, 100, 0, 0, 1, 0,
         {zem::msg::RecordLockFailed}},
        {"a stock the field cannot hold: 2637, nothing moves", 0, true, false, kArticle, 100, false, "9.999.999",
         Held::None, false, 100, 0, 0, 1, 0, {kStockTooWide}},
        {"taking back more than the field can hold", 5, true, false, kArticle, 9999998, true, nullptr, Held::None,
         false, 9999998, 5, 0, 1, 0, {kStockTooWide}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setStock(c.stockBefore);
        const std::string key = newDocument(551);
        const uint32_t rec = lineWith(key, {{"LAGER", Value(c.lager)}, {"PTEXT", Value(c.text)},
                                            {"DATAREFNRA", Value(c.article)}, {"VK", Value(10)},
                                            {"MENGE", Value(c.stored)}});
        const double weightBefore = headerValue(551, "GEWICHT");
        int footerCalls = 0;
        const Value footer(xb::makeBlock([&footerCalls](xb::Args a) {
            EXPECT_TRUE(xb::arg(a, 0).toBool());
            ++footerCalls;
            return Value();
        }));
        const Value cell = c.typedText ? typed(c.typedText) : Value();
        std::unique_ptr<oxa::test::HeldElsewhere> held;
        if (c.held == Held::Article) {
            ASSERT_TRUE(seekArticle(area(articles), kArticle));
            held = std::make_unique<oxa::test::HeldElsewhere>(area(articles).path(), area(articles).recNo());
        } else if (c.held == Held::Line) {
            held = std::make_unique<oxa::test::HeldElsewhere>(area(lines).path(), rec);
        }
        ASSERT_TRUE(!held || held->held());
        area(lines).goTo(rec);
        shown.clear();
        EXPECT_EQ(WPosUpdateBestand(Value(551), Value(c.stored), Value(c.takeBack), Value(), cell, footer), c.result);
        held.reset();
        EXPECT_EQ(stock("BESTAND"), c.stockAfter);
        EXPECT_EQ(lineValue(rec, "MENGE"), c.mengeAfter);
        EXPECT_EQ(headerValue(551, "GEWICHT") - weightBefore, c.weightChange);
        EXPECT_EQ(lineValue(rec, "GESAMT"), c.gesamtAfter);
        EXPECT_EQ(footerCalls, c.footerCalls);
        EXPECT_EQ(shown, c.messages);
        if (c.typedText && c.lager && !c.text && c.name != std::string("the same quantity")) {
            EXPECT_FALSE(quantityField()->Changed()) << "the cell shows what is stored";
            EXPECT_EQ(quantityField()->m(zem::GM::value).toNum(), c.mengeAfter);
        }
        EXPECT_FALSE(anyLocked());
    }
    // Another station changed the line's quantity from 0 to 5 since this one read it: typing 3 moves the
    // stock by the difference to what the line holds.
    {
        setStock(95);
        const uint32_t rec = stockLine("R" + numberText(documents));
        set(lines, {{"MENGE", Value(5)}});
        area(lines).goTo(rec);
        EXPECT_TRUE(WPosUpdateBestand(Value(551), Value(0), Value(), Value(), typed("3")));
        EXPECT_EQ(stock("BESTAND"), 97);
        EXPECT_EQ(lineValue(rec, "MENGE"), 3);
    }
    // As the article check calls it by name before it replaces an article: the stock goes back.
    setStock(95);
    newDocument(551);
    const uint32_t rec = stockLine("R" + numberText(documents));
    set(lines, {{"MENGE", Value(5)}});
    area(lines).goTo(rec);
    Value args[] = {Value(551), Value(5), Value(true), Value(kArticle)};
    EXPECT_TRUE(xb::callFunction("WPosUpdateBestand", xb::Args(args)).toBool());
    EXPECT_EQ(stock("BESTAND"), 100);
}

// An error in the middle of a movement (here the header's weight field too narrow for the new weight,
// after the stock field and the line were written): stock, quantity and totals as before, the cell shows
// the old quantity, message 2705 naming the field and the error in the event log; for an administrator as well, and the
// program goes on.
TEST_F(LineEngineTest, AnErrorPutsTheMovementBack)
{
    dbe::Structure narrow = kHeaderFields;
    for (dbe::FieldDesc& f : narrow)
        if (f.name == "GEWICHT")
            f.len = 5, f.dec = 0;
    ASSERT_TRUE(dbe::DbCreate(zem::GenFname("WLsNarr"), narrow));
    zem::MskAliasRemove(Value(520), Value(headers.at(520)));
    NeUse(Value(), Value(headers.at(520)));
    headers[520] = openHeader("WLsNarr", slot::WLSCH, {520});
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin ? "administrator" : "user");
        ZemDef().set(ZD::IsAdmin, Value(admin));
        setStock(100);
        const std::string key = newDocument(520);
        const uint32_t rec = stockLine(key);
        area(lines).goTo(rec);
        shown.clear();
        EXPECT_TRUE(WPosUpdateBestand(Value(520), Value(0), Value(), Value(), typed("5.000")));
        EXPECT_EQ(stock("BESTAND"), 100);
        EXPECT_EQ(lineValue(rec, "MENGE"), 0);
        EXPECT_EQ(lineValue(rec, "GESAMT"), 0);
        EXPECT_EQ(headerValue(520, "SUMME"), 0);
        EXPECT_EQ(headerValue(520, "GEWICHT"), 0);
        EXPECT_FALSE(quantityField()->Changed());
        EXPECT_EQ(quantityField()->m(zem::GM::value).toNum(), 0);
        EXPECT_EQ(shown, std::vector<int>{zem::msg::ValueTooLarge});
        EXPECT_TRUE(logged("Bestand nicht gebucht: ")) << testing::PrintToString(eventTexts());
        EXPECT_FALSE(anyLocked());
    }
    ZemDef().set(ZD::IsAdmin, Value(false));
}

// Deleting a line after message 115: its stock goes back, the header loses its amount and weight, the
// line is freed. "No", a text line, a lock held elsewhere and a document being posted.
TEST_F(LineEngineTest, DeletingALine)
{
    enum class Held { None, Header, Article, Line, Posting };
    struct Case {
        const char* name;
        int nr;
        bool text;
        int answer;
        Held held;
        bool deleted;
        double stockAfter;
        std::vector<int> messages;
    };
    const Case cases[] = {
        {"invoice line", 551, false, 1, Held::None, true, 100, {zem::msg::DeleteQuestion}},
        {"credit-note line", 554, false, 1, Held::None, true, 100, {zem::msg::DeleteQuestion}},
        {"answered no", 551, false, 2, Held::None, false, 95, {zem::msg::DeleteQuestion}},
        {"text line", 551, true, 1, Held::None, true, 95, {zem::msg::DeleteQuestion}},
        {"header held elsewhere", 551, false, 1, Held::Header, false, 95,
         {zem::msg::DeleteQuestion, zem::msg::RecordLockFailed}},
        {"article held elsewhere", 551, false, 1, Held::Article, false, 95,
         {zem::msg::DeleteQuestion, zem::msg::RecordLockFailed}},
        {"line held elsewhere", 551, false, 1, Held::Line, false, 95,
         {zem::msg::DeleteQuestion, zem::msg::RecordLockFailed}},
        {"document being posted", 551, false, 1, Held::Posting, false, 95, {zem::msg::DeleteQuestion, kBeingPosted}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int direction = stockDirection(c.nr);
        setStock(100);
        const std::string key = newDocument(c.nr);
        const std::string header = headers.at(c.nr);
        lineWith(key, {{"MENGE", Value(1)}, {"VK", Value(2)}, {"GESAMT", Value(2)}});
        const uint32_t rec = stockLine(key);
        if (c.text)
            set(lines, {{"PTEXT", Value(true)}});
        // The line gets its quantity as the line editor gives it: 5 copies.
        ASSERT_TRUE(WPosUpdateBestand(Value(c.nr), Value(0), Value(), Value(), typed("5")));
        const double stockBefore = stock("BESTAND"), sumBefore = headerValue(c.nr, "SUMME");
        const double weightBefore = headerValue(c.nr, "GEWICHT");
        ASSERT_EQ(stockBefore, c.text ? 100 : 100 + direction * 5);
        std::unique_ptr<oxa::test::HeldElsewhere> held;
        if (c.held == Held::Header) {
            held = std::make_unique<oxa::test::HeldElsewhere>(area(header).path(), area(header).recNo());
        } else if (c.held == Held::Article) {
            ASSERT_TRUE(seekArticle(area(articles), kArticle));
            held = std::make_unique<oxa::test::HeldElsewhere>(area(articles).path(), area(articles).recNo());
        } else if (c.held == Held::Line) {
            held = std::make_unique<oxa::test::HeldElsewhere>(area(lines).path(), rec);
        } else if (c.held == Held::Posting) {
            set(header, {{"VERBREF", Value("0000004711")}});
        }
        ASSERT_TRUE(!held || held->held());
        area(lines).goTo(rec);
        shown.clear();
        answer = c.answer;
        EXPECT_EQ(WposDelete(Value(), Value(), Value(c.nr), Value(lines), Value(header)), c.deleted);
        answer = 1;
        held.reset();
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(linesOf(lines, key).size(), c.deleted ? 1u : 2u);
        area(lines).goTo(rec);
        EXPECT_EQ(text(lines, "NUMMER"), c.deleted ? "XXXXXX " : key);
        EXPECT_EQ(stock("BESTAND"), c.deleted && !c.text ? 100 : stockBefore);
        EXPECT_EQ(headerValue(c.nr, "SUMME"), c.deleted ? 2 : sumBefore);
        EXPECT_EQ(headerValue(c.nr, "GEWICHT"), c.deleted && !c.text ? weightBefore - 5 * kUnitWeight : weightBefore);
        EXPECT_NEAR(headerValue(c.nr, "SUMME"), sumOfLines(key), 1e-9);
        EXPECT_FALSE(anyLocked());
        if (c.held == Held::Posting)
            set(header, {{"VERBREF", Value("")}});
    }
}

// Where the cursor goes: the only line leaves an empty scope; the first of several its follower; any
// other the line before it. Freeing alone, as the article entry does, and a line held elsewhere.
TEST_F(LineEngineTest, TheCursorAfterADeletion)
{
    const std::string key = newDocument(551);
    const std::string next = newDocument(551);
    newDocument(551);
    auto scopeTo = [&](const std::string& k) {
        dbe::OrderLayer* orders = dbe::OrderLayer::of(area(lines));
        orders->setScope(dbe::ScopeEnd::Top, Value(k));
        orders->setScope(dbe::ScopeEnd::Bottom, Value(k));
    };
    std::vector<uint32_t> recs;
    for (int i = 0; i < 4; ++i)
        recs.push_back(lineWith(key, {{"MENGE", Value(1)}, {"VK", Value(i + 1)}, {"GESAMT", Value(i + 1)}}));
    const uint32_t only = lineWith(next, {{"MENGE", Value(1)}});
    struct Case {
        const char* name;
        std::string key;
        uint32_t deleted;
        uint32_t cursor;  // 0: the end of the scope
    };
    const Case cases[] = {
        {"the first of several", key, recs[0], recs[1]},
        {"the last", key, recs[3], recs[2]},
        {"one in the middle", key, recs[2], recs[1]},
        {"the only line", next, only, 0},
    };
    area(headers.at(551)).goTo(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area(headers.at(551)).goTo(c.key == key ? 1 : 2);
        scopeTo(c.key);
        area(lines).goTo(c.deleted);
        EXPECT_TRUE(WposDelete(Value(), Value(), Value(551), Value(lines), Value(headers.at(551))));
        if (c.cursor) {
            EXPECT_EQ(area(lines).recNo(), c.cursor);
        } else {
            EXPECT_TRUE(area(lines).eof());
        }
    }
    area(headers.at(551)).goTo(1);
    EXPECT_EQ(headerValue(551, "SUMME"), 2);

    // Freeing alone: the line held elsewhere stays; free, it goes and the cursor finds the document's
    // first line.
    scopeTo(key);
    area(lines).goTo(recs[1]);
    {
        oxa::test::HeldElsewhere held(area(lines).path(), recs[1]);
        ASSERT_TRUE(held.held());
        EXPECT_FALSE(WposDeleteHelp(Value(lines)));
    }
    EXPECT_EQ(text(lines, "NUMMER"), key);
    Value args[] = {Value(lines)};
    EXPECT_TRUE(xb::callFunction("WposDeleteHelp", xb::Args(args)).toBool());
    EXPECT_TRUE(area(lines).eof());
    EXPECT_TRUE(linesOf(lines, key).empty());
    EXPECT_FALSE(anyLocked());
}

// A cell written back: a number typed with thousands points and a decimal comma, a text, a line held
// elsewhere, and a value the field cannot take; the line totals and the header follow.
TEST_F(LineEngineTest, WritingACellBack)
{
    const std::string key = newDocument(551);
    const uint32_t rec = lineWith(key, {{"MENGE", Value(2)}, {"VK", Value(3)}});
    lineWith(key, {{"MENGE", Value(1)}, {"VK", Value(1)}, {"GESAMT", Value(1)}});
    struct Case {
        const char* name;
        const char* field;
        Value value;
        Value stored;  // as the field reads it afterwards (texts trimmed); NIL: no such field
        double gesamt;
        std::vector<int> messages;
    };
    const Case cases[] = {
        {"thousands point and comma", "MENGE", Value("1.234,50"), Value(1234.5), 3703.50, {}},
        {"a comma", "VK", Value("12,5"), Value(12.5), 15431.25, {}},
        {"a number", "MENGE", Value(2.0), Value(2.0), 25.00, {}},
        {"a text", "EINHEIT", Value("Stück"), Value("Stück"), 25.00, {}},
        // Refused with the message that names the field and what it holds.
        {"too wide for the field", "MENGE", Value("123.456.789"), Value(2.0), 25.00, {zem::msg::ValueTooLarge}},
        {"an unknown field", "FEHLT", Value("1"), Value(), 25.00, {zem::getmsg::WriteFailed}},
        {"no value", "MENGE", Value(), Value(2.0), 25.00, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area(lines).goTo(rec);
        shown.clear();
        const Value back = WposwriteData(Value(lines + "->" + c.field), c.value, Value(lines), Value(551));
        EXPECT_TRUE(back.identical(c.value)) << "the value comes back unchanged";
        EXPECT_EQ(shown, c.messages);
        area(lines).refresh();
        if (c.stored.isNumeric()) {
            EXPECT_EQ(get(lines, c.field).toNum(), c.stored.asNum());
        } else if (c.stored.isString()) {
            EXPECT_EQ(xb::trimBlanks(text(lines, c.field)), c.stored.asStr());
        }
        EXPECT_EQ(lineValue(rec, "GESAMT"), c.gesamt);
        EXPECT_NEAR(headerValue(551, "SUMME"), c.gesamt + 1, 1e-9);
        EXPECT_FALSE(anyLocked());
    }
    EXPECT_TRUE(logged("Feldwert MENGE nicht gespeichert: "));

    // A line held elsewhere: nothing stored.
    {
        oxa::test::HeldElsewhere held(area(lines).path(), rec);
        ASSERT_TRUE(held.held());
        area(lines).goTo(rec);
        shown.clear();
        WposwriteData(Value(lines + "->MENGE"), Value("7"), Value(lines), Value(551));
        EXPECT_EQ(shown, std::vector<int>{zem::msg::RecordLockFailed});
    }
    EXPECT_EQ(lineValue(rec, "MENGE"), 2);

    // As the data link calls it, with a fifth argument that means nothing; the line alias by default the
    // current work area.
    area(lines).goTo(rec);
    dbe::DbSelectArea(lines);
    Value args[] = {Value("MENGE"), Value("3"), Value(), Value(551), Value(4711)};
    EXPECT_EQ(xb::callFunction("WposwriteData", xb::Args(args)).toStr(), "3");
    EXPECT_EQ(lineValue(rec, "GESAMT"), 37.50);
    EXPECT_EQ(headerValue(551, "SUMME"), 38.50);
}

// Two workstations changing lines of one document, one of them refused the header's lock for a while:
// afterwards the header's total is the sum of the lines.
TEST_F(LineEngineTest, TwoProcessesKeepTheTotalInStep)
{
    constexpr int kWrites = 20;
    const std::string key = newDocument(551);
    const uint32_t headerRec = area(headers.at(551)).recNo();
    const uint32_t first = lineWith(key, {{"MENGE", Value(1)}, {"VK", Value(1.25)}});
    const uint32_t second = lineWith(key, {{"MENGE", Value(1)}, {"VK", Value(0.75)}});
    auto open = [headerRec] {
        if (!NeUse(Value("MValues"), Value("V")) || !NeUse(Value("Wrech"), Value("H")) ||
            !NeUse(Value("WPosten"), Value("P")))
            return false;
        ZemDef().set(ZD::ValAlias, Value("V"));
        zem::MskAliasAdd(Value(551), Value("H"), Value(slot::Wrech));
        zem::MskAliasAdd(Value(551), Value("P"), Value(slot::WPosten));
        dbe::DbSelectArea("H");
        return dbe::DbGoto(headerRec);
    };
    // The first station changes its line while the header is held elsewhere: the line is stored, the
    // header not.
    {
        oxa::test::HeldElsewhere held(area(headers.at(551)).path(), headerRec);
        ASSERT_TRUE(held.held());
        OtherProcess refused([&] {
            if (!open())
                return false;
            dbe::DbSelectArea("P");
            dbe::DbGoto(second);
            if (!zem::NeRLock(Value("P")))
                return false;
            dbe::FieldPut("MENGE", Value(9));
            const bool updated = WposUpDateGesamt(Value("P"), Value(551));
            NeUnlock(Value("P"));
            return !updated;
        });
        EXPECT_TRUE(refused.succeeded());
    }
    EXPECT_EQ(lineValue(second, "GESAMT"), 6.75);
    EXPECT_NE(headerValue(551, "SUMME"), sumOfLines(key));

    // Then both write quantities into their lines at once.
    auto writer = [&](uint32_t line) {
        return [&, line] {
            ZemDef().set(ZD::NetDelay, Value(0));
            if (!open())
                return false;
            for (int i = 1; i <= kWrites; ++i) {
                dbe::DbSelectArea("P");
                dbe::DbGoto(line);
                WposwriteData(Value("P->MENGE"), Value(std::to_string(i) + ",5"), Value("P"), Value(551));
            }
            return true;
        };
    };
    OtherProcess a(writer(first)), b(writer(second));
    EXPECT_TRUE(a.succeeded());
    EXPECT_TRUE(b.succeeded());
    EXPECT_EQ(lineValue(first, "MENGE"), kWrites + 0.5);
    EXPECT_EQ(lineValue(second, "MENGE"), kWrites + 0.5);
    EXPECT_NEAR(headerValue(551, "SUMME"), sumOfLines(key), 1e-9);
    EXPECT_NEAR(headerValue(551, "SUMME"), 25.63 + 15.38, 1e-9);
}

// The article list open beside the document shows the stock as it is after a movement.
TEST_F(LineEngineTest, TheArticleListShowsTheNewStock)
{
    setStock(100);
    xb::callFunction("Wartikel", xb::Args());
    settle();
    auto list = zem::XbpZemBrowse::of(zem::MskGetTb(Value("560")));
    ASSERT_TRUE(list);
    auto rowOf = [&] {
        std::vector<std::string> cells;
        for (int r = 1; r <= list->filledRows(); ++r)
            if (xb::trimBlanks(list->cellText(r, 1)) == "1001")
                for (int c = 1; c <= list->colCount(); ++c)
                    cells.push_back(xb::trimBlanks(list->cellText(r, c)));
        return cells;
    };
    const std::vector<std::string> before = rowOf();
    const auto warehouse1 = std::find(before.begin(), before.end(), "100");
    ASSERT_NE(warehouse1, before.end()) << "the stock column of warehouse 1";
    const std::string key = newDocument(551);
    area(lines).goTo(stockLine(key));
    EXPECT_TRUE(WPosUpdateBestand(Value(551), Value(0), Value(), Value(), typed("5")));
    settle();
    const std::vector<std::string> after = rowOf();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[size_t(warehouse1 - before.begin())], "95");
}

// A quantity typed by keys into the cell with a decimal comma moves that many copies (the stock field
// holds whole copies, so half a copy moves one).
TEST_F(LineEngineTest, AQuantityTypedByKeys)
{
    setStock(5000);
    const std::string key = newDocument(551);
    const uint32_t rec = stockLine(key);
    area(lines).goTo(rec);
    auto cell = quantityField();
    cell->SetData();
    xb::xbp::setAppFocus(cell);
    settle();
    for (char c : std::string("1234,5")) {
        QTest::keyClick(keytest::keyWindow(cell->widget()), c);
        settle();
    }
    ASSERT_EQ(xb::trimBlanks(cell->editBuffer()), "1234,50");
    EXPECT_TRUE(WPosUpdateBestand(Value(551), Value(0), Value(), Value(), Value(cell->self())));
    EXPECT_EQ(lineValue(rec, "MENGE"), 1234.5);
    EXPECT_EQ(stock("BESTAND"), 5000 - 1235);
    EXPECT_EQ(headerValue(551, "GEWICHT"), 1234.5 * kUnitWeight);
    EXPECT_FALSE(cell->Changed()) << "its data link stores nothing more";
}
}  // namespace
}  // namespace w32test
