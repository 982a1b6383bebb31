/*
 * Checks how the table browser changes its index over the books table: by description, by number,
 * in descending order, under a scope, and with a remembered start index. Choices by description
 * run the blocks in TBIndexArr, so fillIndexArr comes before TBSetIndex; those blocks end in
 * TbColSetIndex, which the later tests also call directly. After a change the tests compare the
 * current order, the record the browse stands on and the titles it would show. The last test
 * follows the start index into the stored user record and back out, also while that record is
 * locked.
 */
#include "WFUNX/browse/tests/searchfixture.h"

#include "WFUNX/shell/userdef.h"
#include "platform/xbp/controls.h"

#include <algorithm>

namespace searchtest {
namespace {

using IndexChoiceTest = SearchFixture;

// TBIndexArr as the heading menu fills it: one block per index definition calling TbColSetIndex.
void fillIndexArr(XbpZemBrowse& b)
{
    Value blocks = Value::array();
    const Value defs = b.m(TB::SearchArr);
    // The number a block passes on is the definition's place in SearchArr, counted from 1, not its
    // place in the block list. A definition of another type gets no block but still uses up its
    // number: if the first and third of three definitions were "I", the two blocks would pass 1
    // and 3.
    for (size_t i = 0; i < defs.arrayLen(); ++i)
        if (xb::readMember(defs[i], "SearchTyp").toStr() == "I")
            blocks.asArray().items.push_back(Value(xb::makeBlock([i](xb::Args a) {
                return xb::sendMethod(xb::arg(a, 0), "TbColSetIndex", {Value(double(i + 1)), xb::arg(a, 1), xb::arg(a, 2)});
            })));
    b.m(TB::TBIndexArr) = blocks;
}

TEST_F(IndexChoiceTest, ChoosingByDescription)
{
    auto b = browse();
    fillIndexArr(*b);
    auto status = std::make_shared<StatusField>();
    dialog->m(zem::ZM::ZemStatusRowIndex) = Value(xb::ObjectRef(status));
    // The cases share one browse and run in order. An empty manualFocus keeps the order the case
    // before left, which is why "Nix" expects TITAUT from the "titel u" case. In the second case
    // TITEL is set by hand while the title is still "Autor": choosing "Autor" leaves TITEL, so the
    // choice is measured against the remembered title, not the order of the work area.
    struct Case {
        const char* what;
        const char* manualFocus;  // order set by hand before (to see whether the choice acts)
        const char* description;
        bool allCases;
        const char* tag;
        const char* title;  // index box, status row and window's index title afterwards
        const char* funktion;
        bool acted;  // a block ran and made its index current
    } cases[] = {
        {"another index", "TITEL", "autor", false, "AUTOR", "Autor", "TBTESTTRANS", true},
        {"the current index again: nothing", "TITEL", "Autor", false, "TITEL", "Autor", "TBTESTTRANS", false},
        {"the current index with the all-cases flag", "TITEL", "Autor", true, "AUTOR", "Autor", "TBTESTTRANS", true},
        {"an exact description before a longer one sorted first", "", "Titel", true, "TITEL", "Titel", "", true},
        {"a prefix as fallback", "", "titel u", true, "TITAUT", "Titel und Autor", "", true},
        {"no such description", "", "Nix", true, "TITAUT", "Titel und Autor", "", false},
        {"the keyword definition has no block", "", "Stichwort", true, "TITAUT", "Titel und Autor", "", false},
        {"empty: the first definition", "AUTOR", "", true, "TITAUT", "Titel und Autor", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.manualFocus)
            focus(c.manualFocus);
        goTitel("Effi Briest");
        // Stands in for the item a heading sort leaves at the end of the index box, so that its
        // removal can be seen.
        index->addItem("Preis (temp)");
        wild->show();
        b->TBSetIndex(Value(c.description), Value(c.allCases));
        EXPECT_EQ(focused(), c.tag);
        EXPECT_EQ(titel(), "Effi Briest") << "the record stays";
        EXPECT_EQ(dialog->m(zem::ZM::IndexTitle).toStr(), c.title);
        if (c.acted) {
            EXPECT_EQ(index->editBuffer(), c.title);
            EXPECT_EQ(status->caption, c.title);
            EXPECT_EQ(status->colour, 1);
            EXPECT_NE(index->getItem(index->numItems()), "Preis (temp)") << "the temporary item goes";
            EXPECT_EQ(b->m(TB::TbSearchGetFunktion).toStr(), c.funktion);
        }
        // A case that did not act leaves the temporary item behind. It is taken out here, or the
        // next case would add a second one and find one still at the end after the first was
        // removed.
        if (index->getItem(index->numItems()) == "Preis (temp)")
            index->delItem(index->numItems());
        EXPECT_EQ(wild->isVisible(), std::string(c.description) == "Nix" || std::string(c.description) == "Stichwort")
            << "the partial-search button hides whenever a block ran, also one that changed nothing";
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(IndexChoiceTest, ScopeRecordAndDescending)
{
    auto b = browse();
    fillIndexArr(*b);
    b->TbSetFilter(Value(), Value(xb::makeBlock([](xb::Args) { return Value("D"); })), Value(), Value(false));
    goTitel("Die Verwandlung");
    // Index 1 is TITAUT and 2 is TITEL, by the order of the definitions. The record found before
    // the change lies inside scope "D", so the browse must still stand on it afterwards.
    b->TbColSetIndex(1, Value(true));
    EXPECT_EQ(focused(), "TITAUT");
    EXPECT_EQ(titel(), "Die Verwandlung");
    EXPECT_EQ(titlesInOrder(), (std::vector<std::string>{"Das Schloss", "Der Process", "Die verlorene Ehre",
                                                          "Die Verwandlung"}))
        << "the scope holds in the new order";
    // A record outside the new scope: the first of the scope.
    b->TbSetFilter(Value(), Value(xb::makeBlock([](xb::Args) { return Value("F"); })), Value(), Value(false));
    // This title lies outside scope "F", so the index change cannot keep the record. In title
    // order the scope holds Fabeln and then Faust, hence Fabeln.
    goTitel("Die Verwandlung");
    b->TbColSetIndex(2, Value(true));
    EXPECT_EQ(titel(), "Fabeln");
    EXPECT_FALSE(b->m(TB::TBSwitchHeaderLastINdex).isBlock());
    b->TbColSetIndex(9, Value(true));
    EXPECT_EQ(focused(), "TITEL") << "out of range: unchanged";

    // Descending and back through the button's own action.
    b->TbSetFilter(Value(), Value(), Value(), Value(false));
    auto button = std::make_shared<xbp::XbpPushButton>();
    button->configure(dialog->drawingArea(), nullptr, {500, 320}, {24, 24}, {}, true);
    ASSERT_TRUE(button->create());
    // The browse must know the button before TbSetDecend runs, since that call sets its caption
    // and tooltip. The test gives the button no action of its own, so the ACTIVATE call below runs
    // what the browse attached.
    b->m(TB::TbDescendpush) = Value(xb::ObjectRef(button));
    b->TbSetDecend(Value(), Value(true));
    EXPECT_TRUE(b->m(TB::TbDescend).toBool());
    EXPECT_EQ(button->caption.toNum(), 22);
    EXPECT_EQ(button->toolTipText(), "Absteigend");
    EXPECT_EQ(titlesInOrder().front(), "Faust");
    button->callSlot("ACTIVATE", Value(), Value());
    EXPECT_FALSE(b->m(TB::TbDescend).toBool());
    EXPECT_EQ(button->caption.toNum(), 23);
    EXPECT_EQ(button->toolTipText(), "Aufsteigend");
    EXPECT_EQ(titlesInOrder().front(), "Das Schloss");
    b->TbSetDecend();  // no arguments: the state as it is
    EXPECT_EQ(titlesInOrder().front(), "Das Schloss");
}

// A scope holds through a heading sort and through an index change, whether it was set as a value or
// as a block; a later value replaces an earlier block.
TEST_F(IndexChoiceTest, AScopeHoldsThroughEveryOrderChange)
{
    // (In byte order: the tests sort what they see.)
    const std::vector<std::string> scoped{"Das Schloss", "Der Process", "Die Verwandlung", "Die verlorene Ehre"};
    struct Case {
        const char* what;
        Value seek;
    };
    const Case cases[] = {
        {"value", Value("D")},
        {"block", Value(xb::makeBlock([](xb::Args) { return Value("D"); }))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = browse();
        fillIndexArr(*b);
        // The scope value "D" is a start of the title key, so a title order has to be current
        // before the scope is set.
        b->TbColSetIndex(2, Value(true));
        b->TbSetFilter(Value(), c.seek, Value(), Value(false));
        // Sorting takes the order out of the comparison, as the scope is what counts here.
        // std::sort compares bytes, so "Die Verwandlung" comes before "Die verlorene Ehre": "V" is
        // smaller than "v".
        auto sorted = [&] {
            std::vector<std::string> t = titlesInOrder();
            std::sort(t.begin(), t.end());
            return t;
        };
        EXPECT_EQ(sorted(), scoped);
        // The temporary key starts with the author, so "D" can no longer be found as a start of
        // the key. The same four titles must come through all the same.
        b->TBgenTempIndex(Value("upper(BUECHER->AUTOR)"), Value("Autor (temp)"), Value("C"));
        EXPECT_EQ(focused(), "TEMP");
        EXPECT_EQ(sorted(), scoped) << "after a heading sort";
        b->TbColSetIndex(1, Value(true));
        EXPECT_EQ(focused(), "TITAUT");
        EXPECT_EQ(sorted(), scoped) << "after an index change";
        b->TBgenTempIndex(Value("upper(BUECHER->AUTOR)"), Value("Autor (temp)"), Value("C"));
        EXPECT_EQ(sorted(), scoped) << "after a second heading sort";
        b->TbColSetIndex(2, Value(true));
        b->TbSetFilter(Value(), Value(), Value(), Value(false));
        b->TbColSetIndex(3, Value(true));
        EXPECT_EQ(titlesInOrder().size(), std::size(kBooks)) << "a cleared scope stays cleared";
    }
}

TEST_F(IndexChoiceTest, StartIndexRememberedAndReset)
{
    auto b = browse();
    b->TBSetStdIndex();
    EXPECT_EQ(b->m(TB::TbStdIndex).toStr(), "TITEL");
    EXPECT_EQ(b->m(TB::TbStdName).toStr(), "Titel");
    EXPECT_EQ(b->m(TB::TbStdDef).toStr(), "UPPER(TITEL)");

    // Writes one value into the three start-index fields of the T39 record, appending the record
    // if the key is not found. An appended record is already locked, an existing one has to be
    // locked first. ASSERT_TRUE in here leaves just the lambda, so the caller checks stored()
    // itself.
    auto store = [](const char* value) {
        zem::UserDefArea ud;
        ASSERT_TRUE(ud.ok());
        const std::string key = ud.windowKey("T39");
        if (!ud.seek(key)) {
            ASSERT_TRUE(dbe::DbAppend());
            ud.put("USER", Value("DEMO"));
            ud.put("PROFIL", Value("T39"));
        } else {
            ASSERT_TRUE(dbe::DbRLock());
        }
        for (const char* f : {"TBSTDINDEX", "TBSTDNAME", "TBSTDDEF"})
            ud.put(f, Value(value));
        dbe::DbCommit();
        dbe::DbUnlock();
    };
    auto stored = [] {
        zem::UserDefArea ud;
        return ud.seek(ud.windowKey("T39")) ? ud.text("TBSTDINDEX") + "/" + ud.text("TBSTDNAME") + "/" +
                                                  ud.text("TBSTDDEF")
                                            : std::string("<none>");
    };
    store("X");
    ASSERT_EQ(stored(), "X/X/X");
    b->TBResetStdIndex();
    EXPECT_EQ(b->m(TB::TbStdIndex).toStr() + b->m(TB::TbStdName).toStr() + b->m(TB::TbStdDef).toStr(), "");
    EXPECT_EQ(stored(), "//");
    EXPECT_TRUE(messages.empty());

    // Locked by another station: only the members are cleared; the lock service reports.
    store("Y");
    // Fills the members again, so that the empty TbStdIndex after the locked reset is a real
    // change. The record keeps its "Y" values, as the last check of the fields shows.
    b->TBSetStdIndex();
    zem::ZemDef().set(zem::ZD::NetDelay, Value(0.5));
    {
        // This area keeps the record locked until the inner block ends, while TBResetStdIndex
        // tries to empty it. The fields are read after the block.
        zem::UserDefArea other;
        ASSERT_TRUE(other.seek(other.windowKey("T39")));
        ASSERT_TRUE(dbe::DbRLock());
        b->TBResetStdIndex();
        EXPECT_EQ(b->m(TB::TbStdIndex).toStr(), "");
    }
    EXPECT_EQ(stored(), "Y/Y/Y");
    EXPECT_EQ(messages, std::vector<int>{102});
}

}  // namespace
}  // namespace searchtest
