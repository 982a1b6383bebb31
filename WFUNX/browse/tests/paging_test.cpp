#include "WFUNX/browse/tests/browsefixture.h"

#include <cstdio>
#include <cstdlib>

namespace browsetest {
namespace {

using PagingTest = BrowseFixture;

// Group B in name order: Bernd, Berta, Birte, Bodo, Boris; group A: Alma, Anna, Axel.
TEST_F(PagingTest, SkipsStayInsideTheScope)
{
    auto b = browse(10, false);
    b->TbSetFilter(Value(), Value("B"));
    struct Case {
        const char* scope;
        const char* from;  // "" = at end of file
        int n;
        int moved;
        const char* at;
    } cases[] = {
        {"B", "Birte", 5, 2, "Boris"},     // only two follow: stops on the last of the scope
        {"B", "Bernd", 4, 4, "Boris"},
        {"B", "Bernd", -2, 0, "Bernd"},    // already the first of the scope
        {"B", "Bodo", -2, -2, "Berta"},
        {"B", "Boris", 1, 0, "Boris"},
        {"B", "Berta", -5, -1, "Bernd"},
        {"B", "", 1, 0, "<eof>"},          // from end of file nothing moves forward
        {"B", "", -1, -1, "Boris"},        // backwards onto the last of the scope
        {"Z", "", -1, 0, "<eof>"},
        {"A", "Anna", 2, 1, "Axel"},       // the other end of another scope
        {"C", "Carl", 1, 0, "Carl"},       // a scope of one record
        {"Z", "", 3, 0, "<eof>"},          // an empty scope
    };
    for (const auto& c : cases) {
        b->TbSetFilter(Value(), Value(c.scope), Value(), Value(false));
        if (*c.from)
            goName(c.from);
        else
            dbe::areaByAlias("KUNDEN")->goTo(dbe::areaByAlias("KUNDEN")->lastRec() + 1);
        const std::string label = std::string(c.scope) + " from " + c.from + " by " + std::to_string(c.n);
        EXPECT_EQ(b->TBSKIPPER(c.n), c.moved) << label;
        EXPECT_EQ(name(), c.at) << label;
    }
}

TEST_F(PagingTest, EndsPositionsAndTheScrollBar)
{
    auto b = browse(10, false);
    b->TbSetFilter(Value(), Value("B"));
    EXPECT_EQ(name(), "Bernd") << "setting the scope goes to its top";
    b->TBGOBot();
    EXPECT_EQ(name(), "Boris");
    EXPECT_FALSE(b->TBGOTop());
    EXPECT_EQ(name(), "Bernd");
    struct Case {
        double pos;
        const char* at;
        double bar;  // the scroll bar afterwards
    } cases[] = {{0, "Bernd", 0}, {50, "Birte", 50}, {100, "Boris", 100}, {25, "Berta", 25}, {75, "Bodo", 75},
                 {150, "Boris", 100}, {-5, "Bernd", 0}};
    for (const auto& c : cases) {
        b->TBGOPOSITION(c.pos);
        EXPECT_EQ(name(), c.at) << c.pos;
        EXPECT_DOUBLE_EQ(b->scopePosition(), c.bar) << c.pos;
        EXPECT_DOUBLE_EQ(xb::evalBlock(b->posBlock).toNum(), c.bar) << "posBlock at " << c.pos;
    }
    EXPECT_EQ(xb::evalBlock(b->lastPosBlock).toNum(), 100);
    EXPECT_EQ(xb::evalBlock(b->firstPosBlock).toNum(), 0);

    b->TbSetFilter(Value(), Value("Z"));
    b->TBGOPOSITION(100);
    EXPECT_TRUE(dbe::areaByAlias("KUNDEN")->eof()) << "an empty scope has no record to go to";
    EXPECT_EQ(b->scopePosition(), 0);
    EXPECT_TRUE(b->TBCheckEof());
}

// On a table of many pages the scroll bar may estimate, but a position asked for is reached within five
// points of the records in order (appended in key order, the tree's right edge is thinner than its left).
TEST_F(PagingTest, APositionLandsNearItsShareOfTheRecords)
{
    dbe::WorkArea* wa = dbe::areaByAlias("KUNDEN");
    for (int i = 0; i < 20000; ++i) {
        ASSERT_TRUE(wa->append(true));
        char name[16];
        std::snprintf(name, sizeof name, "N%07d", i);
        EXPECT_TRUE(wa->fieldPut(wa->fieldPos("GRP"), Value(i < 3000 ? "D" : "E")));
        EXPECT_TRUE(wa->fieldPut(wa->fieldPos("NAME"), Value(name)));
    }
    EXPECT_TRUE(wa->commit());
    wa->unlock();
    auto b = browse(10, false);
    for (const char* scope : {"", "E", "D"}) {
        b->TbSetFilter(Value(), Value(scope), Value(), Value(false));
        auto* l = dbe::OrderLayer::of(*wa);
        for (double pos : {5.0, 25.0, 50.0, 75.0, 95.0}) {
            b->TBGOPOSITION(pos);
            EXPECT_NEAR(l->position(*wa), pos, 5.0) << "scope '" << scope << "' at " << pos;
        }
    }
}

TEST_F(PagingTest, CallersSelectedAreaIsKept)
{
    auto b = browse(10, false);
    ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", table, "ANDERE", true, false));
    const int other = dbe::Select();
    ASSERT_NE(other, dbe::Select("KUNDEN"));
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"TbSetFilter", [&] { b->TbSetFilter(Value(), Value("A")); }},
        {"TBSKIPPER", [&] { b->TBSKIPPER(1); }},
        {"TBGOBot", [&] { b->TBGOBot(); }},
        {"TBGOTop", [&] { b->TBGOTop(); }},
        {"TBGOPOSITION", [&] { b->TBGOPOSITION(50); }},
        {"TBCheckEof", [&] { b->TBCheckEof(); }},
        {"posBlock", [&] { xb::evalBlock(b->posBlock); }},
        {"phyPosBlock", [&] { xb::evalBlock(b->phyPosBlock); }},
    };
    for (auto& [label, call] : calls) {
        call();
        EXPECT_EQ(dbe::Select(), other) << label;
    }
    EXPECT_EQ(name(), "Anna");
}

TEST_F(PagingTest, RecordTestMarksRowsThatDoNotBelong)
{
    auto b = browse(10, false);
    // Bernd left group B in a way the index does not know: the record test says so.
    b->TbSetFilter(Value(xb::makeBlock([](xb::Args) { return Value(name() != "Bernd"); })), Value("B"));
    struct Case {
        const char* at;
        bool invalid;
    } cases[] = {{"Berta", false}, {"Bernd", true}, {"Birte", false}, {"", true}};
    for (const auto& c : cases) {
        if (*c.at)
            goName(c.at);
        else
            dbe::areaByAlias("KUNDEN")->goTo(dbe::areaByAlias("KUNDEN")->lastRec() + 1);
        EXPECT_EQ(b->TBCheckEof(), c.invalid) << c.at;
    }
    goName("Bernd");
    EXPECT_EQ(b->TBSKIPPER(2), 2) << "paging still moves over it";
    EXPECT_EQ(name(), "Birte");

    // Without an alias there is nothing to check.
    auto none = std::make_shared<XbpZemBrowse>();
    EXPECT_FALSE(none->TBCheckEof());
}

TEST_F(PagingTest, DeletedRecordClosedAliasAndEmptyScopePageWithoutError)
{
    dbe::setDeletedHidden(true);
    auto b = browse(10);
    b->TbSetFilter(Value(), Value("B"));
    goName("Birte");
    // Another station deletes the record under the cursor.
    ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", table, "ANDERE", true, false));
    dbe::WorkArea* other = dbe::current();
    other->goTo(dbe::areaByAlias("KUNDEN")->recNo());
    ASSERT_TRUE(other->rlock());
    ASSERT_TRUE(other->deleteRecord());
    EXPECT_TRUE(other->commit());
    other->unlock();
    dbe::DbCloseArea();
    dbe::areaByAlias("KUNDEN")->refresh();
    EXPECT_EQ(b->TBSKIPPER(1), 1);
    EXPECT_EQ(name(), "Bodo");
    EXPECT_EQ(b->TBSKIPPER(-1), -1);
    EXPECT_EQ(name(), "Berta") << "the deleted record is passed over";
    b->refreshAll();
    EXPECT_EQ(b->filledRows(), 4);

    b->TbSetFilter(Value(), Value("Z"));
    EXPECT_LE(b->filledRows(), 1) << "at most the grid's empty row";
    EXPECT_EQ(std::string(xb::alltrim(b->cellText(1, 1))), "");
    EXPECT_EQ(b->TBSKIPPER(1), 0);
    EXPECT_TRUE(b->TBCheckEof());

    dbe::DbSelectArea("KUNDEN");
    dbe::DbCloseArea();
    EXPECT_EQ(b->TBSKIPPER(1), 0);
    EXPECT_EQ(b->TBSKIPPER(-1), 0);
    b->TBGOTop(Value(true));
    b->TBGOBot(Value(true));
    b->TBGOPOSITION(50);
    EXPECT_TRUE(b->TBCheckEof());
    EXPECT_EQ(b->scopePosition(), 0);
    EXPECT_EQ(b->recordNumber(), 0);
    b->TbCheckAcess();
    dbe::setDeletedHidden(false);
}

// The idle refresh of an empty list shows the first record another station adds to its scope.
TEST_F(PagingTest, AnEmptyScopeShowsWhatAnotherStationAdds)
{
    auto b = browse(10);
    b->m(TB::TbAutoRefresh) = Value(true);
    b->TbSetFilter(Value(), Value("Z"));
    EXPECT_TRUE(b->TBCheckEof());
    XbpZemBrowse::TbUpdate();
    EXPECT_TRUE(b->TBCheckEof());
    const std::string other = std::string(OXATOOL) + " eval \"{DbUseArea(.T., , '" + table +
                              "', 'K', .T.), DbAppend(), FieldPut(1, 'Z'), FieldPut(2, 'Zora'), DbCommit(), " +
                              "DbCloseArea()}\" >/dev/null";
    ASSERT_EQ(std::system(other.c_str()), 0) << other;
    XbpZemBrowse::TbUpdate();
    EXPECT_EQ(name(), "Zora");
    EXPECT_EQ(b->filledRows(), 1);
    EXPECT_EQ(std::string(xb::alltrim(b->cellText(1, 1))), "Zora");
    EXPECT_FALSE(b->TBCheckEof());
}

TEST_F(PagingTest, ReScopesOnlyWhenTheParentKeyChanged)
{
    auto b = browse(10);
    std::vector<std::string> log;
    auto win = recorder(log, {"ZemDispRootDetails"});
    b->m(TB::DialogObj) = Value(xb::ObjectRef(win));
    std::string parent = "B";
    auto combo = recorder(log, {"disable"});
    b->m(TB::TBComboIndex) = Value(xb::ObjectRef(combo));
    b->TbSetFilter(Value(), Value(xb::makeBlock([&](xb::Args) { return Value(parent); })), b->m(TB::DialogObj));
    Value filter;
    win->getMember("INdeXFilter", filter);
    EXPECT_EQ(filter.toStr(), "B");
    EXPECT_EQ(b->m(TB::TBFilterSeek).toStr(), "B");
    EXPECT_EQ(b->m(TB::TBFilterOrdFocus).toStr(), "GRUPPE");
    EXPECT_EQ(b->m(TB::TBFilterRootIndex).toStr(), "GRUPPE");
    EXPECT_EQ(std::count(log.begin(), log.end(), "disable"), 1) << "no index change while a scope is set";

    Value marks = b->m(TB::MArkArrTb);
    marks.asArray().items = {Value(1), Value(3)};
    b->TBGOBot();

    // Unchanged parent: the current row is only redrawn; cursor and marks stay.
    b->TbCheckAcess();
    EXPECT_EQ(name(), "Boris");
    EXPECT_EQ(marks.arrayLen(), 2u);

    // The parent moved to another group: the new scope from its top, marks dropped in the shared list.
    parent = "A";
    dbe::DbSelectArea("KUNDEN");
    focus("NAME");  // the order the scope was set in comes back
    b->TbCheckAcess();
    EXPECT_EQ(name(), "Alma");
    EXPECT_EQ(b->m(TB::TBFilterSeek).toStr(), "A");
    EXPECT_EQ(marks.arrayLen(), 0u);
    EXPECT_TRUE(b->m(TB::MArkArrTb).identical(marks));
    EXPECT_EQ(b->filledRows(), 3);
    EXPECT_EQ(b->TBSKIPPER(5), 2);
    EXPECT_EQ(name(), "Axel");

    // A plain scope value replaces the block: the parent no longer moves the scope.
    b->TbSetFilter(Value(), Value("C"));
    EXPECT_EQ(name(), "Carl");
    EXPECT_TRUE(b->m(TB::TBFilterSeekBlock).isNil());
    parent = "B";
    b->TbCheckAcess();
    EXPECT_EQ(name(), "Carl");
    EXPECT_EQ(b->TBSKIPPER(1), 0) << "still the scope of one record";
}

TEST_F(PagingTest, StableBlockShowsDetailsOnlyForAValidRow)
{
    auto b = browse(10);
    std::vector<std::string> log;
    auto win = recorder(log, {"ZemDispRootDetails"});
    b->m(TB::DialogObj) = Value(xb::ObjectRef(win));
    b->TbSetFilter(Value(), Value("A"));
    log.clear();
    b->TBMSKDISP();
    EXPECT_EQ(log, std::vector<std::string>{"ZemDispRootDetails:?"});
    b->TbSetFilter(Value(), Value("Z"));
    log.clear();
    b->TBMSKDISP();
    EXPECT_TRUE(log.empty()) << "an empty scope shows nothing";
}

}  // namespace
}  // namespace browsetest
