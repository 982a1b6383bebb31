// Positioning rules: phantom record, Bof/Eof, the deleted setting and filters, work areas per thread.
#include "dbftestutil.h"

#include "platform/macro/fieldaccess.h"
#include "platform/value/block.h"

#include <thread>

namespace xb::dbe {
namespace {

using test::ScratchDir;

// NUM 1..n; the records in deletedOnes are deleted.
std::string makeTable(const ScratchDir& dir, const std::string& name, int n, std::vector<int> deletedOnes = {})
{
    // Record i gets NUM i, and the table starts empty, so NUM always equals the record number. The
    // tests rely on this when they compare a field value with a position.
    std::string path = dir.file(name + ".dbf");
    EXPECT_TRUE(DbCreate(path, Structure{{"NUM", 'N', 5, 0}, {"NAME", 'C', 10, 0}}));
    auto wa = test::openTable(path, false);
    for (int i = 1; i <= n; ++i) {
        EXPECT_TRUE(wa->append());
        EXPECT_TRUE(wa->fieldPut(1, Value(i)));
        EXPECT_TRUE(wa->fieldPut(2, Value("r" + std::to_string(i))));
        // The deletion mark is set while the new record is still the current one. Numbers in
        // deletedOnes beyond n have no effect.
        if (std::find(deletedOnes.begin(), deletedOnes.end(), i) != deletedOnes.end()) {
            EXPECT_TRUE(wa->deleteRecord());
        }
    }
    // The work area is a local and goes out of scope here, so callers get only the path and open
    // the table again themselves.
    return path;
}

// Sets the deleted setting for one scope. setDeletedHidden returns the value it replaces, which
// the destructor puts back, so nested instances unwind in reverse order, even when an ASSERT
// leaves the test early.
struct DeletedSetting {
    explicit DeletedSetting(bool on) : prev(setDeletedHidden(on)) {}
    ~DeletedSetting() { setDeletedHidden(prev); }
    bool prev;
};

// Expected position after a move. The phantom record has the number after the last one: with 5
// records it is recno 6 with eof set.
struct Pos {
    uint32_t recno;
    bool bof;
    bool eof;
};
// Uses EXPECT for all three parts, so a wrong step reports its record number and both flags
// together.
void expectPos(WorkArea& wa, Pos want, const std::string& step)
{
    EXPECT_EQ(wa.recNo(), want.recno) << step;
    EXPECT_EQ(wa.bof(), want.bof) << step;
    EXPECT_EQ(wa.eof(), want.eof) << step;
}

// Each step starts where the one before it ended, so the steps can't be reordered or removed
// singly without new expected positions.
TEST(DbfNavigation, MovesFollowTheXbaseRules)
{
    ScratchDir dir;
    struct Step {
        const char* name;
        std::function<void(WorkArea&)> move;
        Pos after;
    };
    auto run = [](WorkArea& wa, const std::vector<Step>& steps) {
        for (auto& s : steps) {
            s.move(wa);
            expectPos(wa, s.after, s.name);
        }
    };
    {
        auto wa = test::openTable(makeTable(dir, "five", 5));
        // For example, "skip several" goes from 5 to 2, and "skip far back" then asks for -8,
        // stops at record 1 and sets bof. Moving to record 0 or 99 lands on the phantom, 6.
        run(*wa, {
                     {"top", [](WorkArea& w) { w.goTop(); }, {1, false, false}},
                     {"skip back before first", [](WorkArea& w) { w.skip(-1); }, {1, true, false}},
                     {"skip forward clears bof", [](WorkArea& w) { w.skip(1); }, {2, false, false}},
                     {"bottom", [](WorkArea& w) { w.goBottom(); }, {5, false, false}},
                     {"skip past last", [](WorkArea& w) { w.skip(1); }, {6, false, true}},
                     {"skip at eof stays", [](WorkArea& w) { w.skip(1); }, {6, false, true}},
                     {"back from phantom", [](WorkArea& w) { w.skip(-1); }, {5, false, false}},
                     {"skip several", [](WorkArea& w) { w.skip(-3); }, {2, false, false}},
                     {"skip far back", [](WorkArea& w) { w.skip(-10); }, {1, true, false}},
                     {"goto 0", [](WorkArea& w) { w.goTo(0); }, {6, false, true}},
                     {"goto beyond", [](WorkArea& w) { w.goTo(99); }, {6, false, true}},
                     {"goto 3", [](WorkArea& w) { w.goTo(3); }, {3, false, false}},
                 });
        // The steps ended on record 3, so the phantom has to be reached again before its fields
        // are read.
        wa->goTo(99);
        EXPECT_EQ(wa->fieldGet(2).asStr(), std::string(10, ' ')) << "phantom record reads blank";
        EXPECT_DOUBLE_EQ(wa->fieldGet(1).asNum(), 0);
    }
    {
        auto wa = test::openTable(makeTable(dir, "empty", 0));
        // With no records the phantom is record 1. Top, bottom and a backward skip set both flags;
        // a forward skip clears bof and leaves eof set.
        run(*wa, {
                     {"top of empty", [](WorkArea& w) { w.goTop(); }, {1, true, true}},
                     {"bottom of empty", [](WorkArea& w) { w.goBottom(); }, {1, true, true}},
                     {"skip back in empty", [](WorkArea& w) { w.skip(-1); }, {1, true, true}},
                     {"skip in empty", [](WorkArea& w) { w.skip(1); }, {1, false, true}},
                 });
    }
}

// Of six records 1, 3 and 6 are deleted, so 2, 4 and 5 remain visible while the setting is on.
TEST(DbfNavigation, HiddenRecordsAreSkipped)
{
    ScratchDir dir;
    std::string path = makeTable(dir, "hidden", 6, {1, 3, 6});
    auto wa = test::openTable(path);
    {
        DeletedSetting on(true);
        wa->goTop();
        EXPECT_EQ(wa->recNo(), 2u);
        wa->skip(1);
        EXPECT_EQ(wa->recNo(), 4u);
        wa->goBottom();
        EXPECT_EQ(wa->recNo(), 5u);
        // Only the hidden record 6 follows 5, so this skip reaches the end, and the skip back
        // passes over 6 again.
        wa->skip(1);
        EXPECT_TRUE(wa->eof());
        wa->skip(-1);
        EXPECT_EQ(wa->recNo(), 5u);
        wa->goTop();
        wa->skip(-1);
        expectPos(*wa, {2, true, false}, "before the first visible");
        // A goto reaches hidden records; they stay readable.
        wa->goTo(3);
        EXPECT_TRUE(wa->deleted());
        EXPECT_FALSE(wa->visible());
    }
    DeletedSetting off(false);
    wa->goTop();
    EXPECT_EQ(wa->recNo(), 1u);

    // A filter hides records as well, with the deleted setting on top of it.
    wa->setFilter(Value(makeBlock([&](Args) { return Value(int(wa->fieldGet(1).asNum()) % 2 == 0); })), "NUM % 2 = 0");
    // The filter block reads NUM through the work area itself, so it judges the record the area
    // stands on when it is called. It leaves 2, 4 and 6.
    wa->goTop();
    EXPECT_EQ(wa->recNo(), 2u);
    // The count is in visible records: 2 to 4 to 6. Record 6 is deleted but shows, because the
    // setting is off here.
    wa->skip(2);
    EXPECT_EQ(wa->recNo(), 6u);
    {
        // A record must now pass both tests: 6 meets the filter but is deleted, which makes 4 the
        // last one.
        DeletedSetting on(true);
        wa->goBottom();
        EXPECT_EQ(wa->recNo(), 4u);
    }
    // A filter that rejects every record gives the same flags as an empty table, with the phantom
    // still at 7, after the six stored records.
    wa->setFilter(Value(makeBlock([](Args) { return Value(false); })), ".F.");
    wa->goTop();
    expectPos(*wa, {7, true, true}, "nothing visible");
    wa->clearFilter();
    EXPECT_EQ(wa->filterText(), "");
}

TEST(DbfNavigation, WorkAreasAliasesAndFieldAccess)
{
    ScratchDir dir;
    dbeSys();
    std::string a = makeTable(dir, "Kunden", 3);
    std::string b = makeTable(dir, "artikel", 4);
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", dir.file("KUNDEN"), "", true));  // any case, no extension
    EXPECT_EQ(Alias(), "KUNDEN");
    EXPECT_EQ(Select(), 1);
    ASSERT_TRUE(DbUseArea(true, "", b, "ART", true));
    EXPECT_EQ(Select(), 2);
    // Looking up an alias ignores case and does not change the selection: LastRec below still
    // counts the 4 records of the second table.
    EXPECT_EQ(Select("kunden"), 1);
    EXPECT_EQ(LastRec(), 4u);
    // A taken alias raises an error instead of returning false, and "art" collides with "ART".
    ErrorRef dup = test::raisedBy([&] { DbUseArea(true, "", a, "art"); });
    ASSERT_TRUE(dup);
    EXPECT_EQ(dup->genCode, eg::DUPALIAS);
    EXPECT_EQ(Select(), 3) << "the failed open leaves the new area selected and unused";
    EXPECT_FALSE(Used());

    // Compiled texts reach fields through the installed access: alias->field and the current area.
    FieldAccess* fa = fieldAccess();
    ASSERT_TRUE(fa);
    DbSelectArea("KUNDEN");
    // Moves KUNDEN only. ART still stands on its first record, so the same field position reads 1
    // there and 3 in the current area.
    DbGoBottom();
    int area = fa->areaOf("art");
    EXPECT_EQ(area, 2);
    // The position found in ART is used for KUNDEN too, which works because makeTable gives both
    // tables the same structure.
    int pos = fa->fieldPos(area, "num");
    Value v;
    ASSERT_TRUE(fa->fieldGet(area, pos, v));
    EXPECT_DOUBLE_EQ(v.asNum(), 1);
    ASSERT_TRUE(fa->fieldGet(fa->areaOf(""), pos, v));
    EXPECT_DOUBLE_EQ(v.asNum(), 3);
    EXPECT_EQ(fa->areaOf("nothere"), 0);

    // DbEval with FOR and WHILE.
    double sum = 0;
    // Starts from the first record although the area stood on the last. The FOR block passes over
    // record 2 and the run continues, giving 1 + 3.
    DbEval(Value(makeBlock([&](Args) { sum += FieldGet(1).asNum(); return Value(); })),
           Value(makeBlock([](Args) { return Value(FieldGet(1).asNum() != 2); })));
    EXPECT_DOUBLE_EQ(sum, 1 + 3);
    sum = 0;
    // The WHILE block ends the run at the first record that fails it, here record 3, giving 1 + 2.
    DbEval(Value(makeBlock([&](Args) { sum += FieldGet(1).asNum(); return Value(); })), Value(),
           Value(makeBlock([](Args) { return Value(FieldGet(1).asNum() < 3); })));
    EXPECT_DOUBLE_EQ(sum, 1 + 2);

    // Areas belong to their thread: another thread sees none of them.
    bool otherSees = true;
    // join comes before otherSees is read, since the thread writes it by reference. It starts as
    // true, so the check can pass only if the thread has cleared it.
    std::thread([&] { otherSees = Used() || Select("KUNDEN") != 0; }).join();
    EXPECT_FALSE(otherSees);

    // Taken before the close. Area number 1 can still be selected afterwards, but its stamp no
    // longer matches.
    uint64_t stamp = fa->areaStamp(1);
    DbSelectArea(1);
    DbCloseArea();
    EXPECT_FALSE(Used());
    EXPECT_NE(fa->areaStamp(1), stamp);
    DbCloseAll();
    EXPECT_EQ(Select("ART"), 0);
    ErrorRef none = test::raisedBy([] { DbGoTop(); });
    ASSERT_TRUE(none);
    EXPECT_EQ(none->genCode, eg::NOTABLE);
}

TEST(DbfNavigation, BufferIsWrittenOnMoveOrDropped)
{
    ScratchDir dir;
    std::string path = makeTable(dir, "buf", 3);
    auto wa = test::openTable(path, false);
    wa->goTo(1);
    EXPECT_TRUE(wa->fieldPut(2, Value("changed")));
    // Nothing has moved since the assignment, so the change is still only in the buffer and can be
    // dropped.
    wa->rollback();
    EXPECT_EQ(wa->fieldGet(2).asStr().substr(0, 2), "r1") << "rollback drops the change";
    EXPECT_TRUE(wa->fieldPut(2, Value("kept")));
    // Leaving the record writes the buffer; coming back then shows the new value.
    wa->skip(1);
    wa->goTo(1);
    EXPECT_EQ(wa->fieldGet(2).asStr().substr(0, 4), "kept");
    EXPECT_TRUE(wa->deleteRecord());
    EXPECT_TRUE(wa->deleted());
    EXPECT_TRUE(wa->recall());
    EXPECT_FALSE(wa->deleted());
}

}  // namespace
}  // namespace xb::dbe

#include "platform/macro/macro.h"
#include "platform/tools/tools.h"

namespace xb::dbe {
namespace {

TEST(DbfNavigation, StoredTextsReadAndAssignFields)
{
    ScratchDir dir;
    dbeSys();
    registerToolsFunctions();
    std::string path = makeTable(dir, "texts", 3);
    ASSERT_TRUE(DbUseArea(true, "", path, "K", true));
    // This open selects the new area, so K has to be selected again before the texts run.
    ASSERT_TRUE(DbUseArea(true, "", makeTable(dir, "other", 1), "", true));
    DbSelectArea("K");
    DbGoto(2);
    // The cases share one position and run in order. The first four need record 2, for example 2 *
    // 10 = 20 and 2 + 1 = 3; TRIM must see "r2" before the next case stores "neu". The last two
    // move the record themselves, ending with 1 + 3 = 4.
    struct Case {
        const char* text;
        Value want;
    } cases[] = {
        {"NUM * 10", Value(20)},
        {"K->NUM + OTHER->NUM", Value(3)},
        {"TRIM(K->NAME) + '!'", Value("r2!")},
        {"(RLock(), K->NAME := 'neu', DbCommit(), DbUnlock(), TRIM(NAME))", Value("neu")},
        {"(DbGoTop(), DbSkip(5), Eof())", Value(true)},
        {"(DbGoto(1), RecNo() + LastRec())", Value(4)},
    };
    for (const Case& c : cases) {
        EvalOutcome r = evalTextSafely(c.text);
        // The message is read only when the assertion fails, which is when an error object exists.
        ASSERT_FALSE(r.error) << c.text << ": " << r.error->message();
        // Numbers may match by value alone, so a result that holds the same number in another
        // numeric form still passes.
        EXPECT_TRUE(r.value.identical(c.want) || (r.value.isNumeric() && r.value.asNum() == c.want.toNum()))
            << c.text;
    }
    // Assigning without the lock in a shared table is an error, and the record keeps its value.
    DbGoto(3);
    EvalOutcome r = evalTextSafely("NAME := 'nolock'");
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->genCode, eg::UNLOCKED);
    EXPECT_EQ(FieldGet("NAME").asStr().substr(0, 2), "r3");
}

}  // namespace
}  // namespace xb::dbe
