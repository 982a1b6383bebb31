// The lists edited in their cells beside the article list: the special sales of the current article and
// the components of a set article, both reached from the list's menu "Auswertungen", typed by keys; and
// the article-number check of number fields (WArtnrchk).
#include "W32/articles/articlesets.h"
#include "W32/articles/specialsales.h"
#include "W32/tests/articlesfixture.h"
#include "W32/tests/demorefs.h"
#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/order.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"
#include "platform/xbp/column.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/menu.h"
#include "platform/value/block.h"

#include <QFileInfo>

#include <chrono>
#include <set>
#include <string>
#include <tuple>

namespace {

using xb::Value;
using zem::XbpGetColumn;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace slot = zem::slot;

constexpr const char* kSalesMask = "560_AUSV";
constexpr const char* kSetsMask = "560_ARTIKEL_P";
constexpr const char* kPilze = "0000000204";    // 1005

class ArticleCells : public w32test::ArticleSession {
protected:
    void SetUp() override
    {
        ArticleSession::SetUp();
        // A lock or an open refused elsewhere is reported after one try.
        zem::ZemDef().set(zem::ZD::NetDelay, Value(0.5));
    }
    static bool chooseMenu(const std::string& head, const std::string& entry)
    {
        return Session::chooseMenu(list(), head, entry);
    }
    static std::shared_ptr<XbpZemBrowse> listOf(const char* mask) { return XbpZemBrowse::of(zem::MskGetTb(Value(mask))); }
    static std::string aliasOf(const char* mask)
    {
        auto w = window(mask);
        return w ? w->cargo[2].toStr() : std::string();
    }
    // The codes of the browse's columns, those with a cell editor and the others.
    static std::pair<std::set<std::string>, std::set<std::string>> columns(XbpZemBrowse& b)
    {
        std::set<std::string> edited, shownOnly;
        for (int c = 1; c <= b.colCount(); ++c) {
            auto zc = std::dynamic_pointer_cast<zem::XbpZemColumn>(b.getColumn(c));
            auto gc = std::dynamic_pointer_cast<XbpGetColumn>(zc);
            (gc && gc->editor() ? edited : shownOnly).insert(xb::upperAscii(xb::trimBlanks(zc->orgItem.toStr())));
        }
        return {edited, shownOnly};
    }
    // Text typed into the open editor of the cell, which then is left by the key.
    // Keys go to the window, as a keyboard gives them to whatever has the focus there: the open editor.
    static void typeInto(const std::shared_ptr<XbpGetColumn>& c, const std::string& text, Qt::Key leave)
    {
        ASSERT_TRUE(c && c->isOpen());
        QWindow* w = keytest::keyWindow(c->editor()->widget());
        for (char ch : text) {
            QTest::keyClick(w, ch);
            settle();
        }
        QTest::keyClick(w, leave);
        settle();
    }
    static std::string textOf(const Value& v) { return xb::trimBlanks(v.isNumeric() ? xb::xbStr(v) : v.toStr()); }
    // The rows of a table as the text of a field of each (deleted ones left out), in record order.
    static std::vector<std::string> rowsOf(const std::string& alias, const char* field, const char* whereField = nullptr,
                                           const std::string& equals = {})
    {
        std::vector<std::string> out;
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        if (!wa)
            return out;
        const uint32_t keep = wa->recNo();
        for (uint32_t r = 1; r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && !wa->deleted() &&
                (!whereField || xb::trimBlanks(wa->fieldGet(wa->fieldPos(whereField)).toStr()) == equals))
                out.push_back(textOf(wa->fieldGet(wa->fieldPos(field))));
        wa->goTo(keep);
        return out;
    }
    static std::string fieldOf(const std::string& alias, const char* name)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        if (!wa || wa->eof())
            return "(none)";
        return textOf(wa->fieldGet(wa->fieldPos(name)));
    }
};

// --- Special sales ---------------------------------------------------------------------------------------

// Nothing without the article list. From its menu: the rows of the current article only, in the cells of the
// six fields and no other; they follow the list as it moves by key; a second call fronts the one window;
// the window closes with the list.
TEST_F(ArticleCells, TheSpecialSalesFollowTheArticleList)
{
    const int before = openAreas();
    w32::articles::WAAuSv(Value("5200140"));
    settle();
    EXPECT_FALSE(window(kSalesMask)) << "no article list, nothing";
    EXPECT_EQ(openAreas(), before);
    EXPECT_TRUE(shown.empty());

    const xb::Date may = xb::Date::fromYmd(2026, 5, 4);
    seed("WaAuSv", {{{"DATAREFNRA", Value(kStadt)}, {"DATUM", Value(may)}, {"MENGE", Value(40)}, {"VK", Value(9.5)}, {"BEMERKUNG", Value("Messe")}},
                    {{"DATAREFNRA", Value(kGruesse)}, {"DATUM", Value(may)}, {"MENGE", Value(7)}, {"VK", Value(5.0)}, {"BEMERKUNG", Value("Schule")}},
                    {{"DATAREFNRA", Value(kStadt)}, {"DATUM", Value(xb::Date(may.jd + 30))}, {"MENGE", Value(12)}, {"VK", Value(8.0)},
                     {"PROZP", Value(0)}, {"BEMERKUNG", Value("Bibliothek")}}});
    open();
    moveTo("1001");
    ASSERT_TRUE(chooseMenu("Auswertungen", "Sonderverkäufe"));
    auto w = window(kSalesMask);
    ASSERT_TRUE(w && w->isVisible());
    EXPECT_EQ(w->getTitle(), "Sonderverkäufe");
    EXPECT_EQ(w->owner(), list()) << "a child of the article list";
    expectTablesInSlots(2622, {{slot::WaAuSv, "WaAuSv"}});
    auto b = listOf(kSalesMask);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->m(zem::TB::TBRights).toStr(), zem::GetKeyRights("5200140"));
    const auto [edited, shownOnly] = columns(*b);
    EXPECT_EQ(edited, (std::set<std::string>{"PROZP", "BEMERKUNG", "DATUM", "VK", "MENGE", "KUNR"}));
    EXPECT_EQ(shownOnly, (std::set<std::string>{"CHANGEUSER"})) << "who changed a row is shown, not edited";
    using Texts = std::vector<std::string>;
    EXPECT_EQ(shownIn(*b, 6), (Texts{"Messe", "Bibliothek"})) << "the rows of 1001 by date";

    moveTo("1002");
    EXPECT_EQ(shownIn(*b, 6), Texts{"Schule"}) << "the row of 1002";
    moveTo("1003");
    EXPECT_EQ(shownIn(*b, 6), Texts{});
    moveTo("1001");
    EXPECT_EQ(shownIn(*b, 6), (Texts{"Messe", "Bibliothek"}));

    const size_t windows = xbp::topLevelParts().size();
    const int areas = openAreas();
    w32::articles::WAAuSv(Value("5200140"));
    settle();
    EXPECT_EQ(window(kSalesMask), w);
    EXPECT_EQ(xbp::topLevelParts().size(), windows);
    EXPECT_EQ(openAreas(), areas);
    EXPECT_TRUE(xb::isFunctionRegistered("WAAuSv"));

    press(browse(), Qt::Key_Escape);
    EXPECT_FALSE(window(kSalesMask)) << "closed with the list";
    EXPECT_EQ(openAreas(), before);
    EXPECT_TRUE(zem::MskAliasget(Value(2622)).isNil());
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// A new row by Alt+N belongs to the current article and is dated today; its quantity, price and percentage
// are typed into their cells and stored.
TEST_F(ArticleCells, ANewSpecialSaleBelongsToTheArticleAndIsDatedToday)
{
    open();
    moveTo("1003");
    ASSERT_TRUE(chooseMenu("Auswertungen", "Sonderverkäufe"));
    auto b = listOf(kSalesMask);
    ASSERT_TRUE(b);
    const std::string alias = aliasOf(kSalesMask);
    press(b, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), kLausitz);
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    EXPECT_EQ(wa->fieldGet(wa->fieldPos("DATUM")).asDate(), xb::Date::today());
    auto date = cell(*b, "DATUM");
    ASSERT_TRUE(date);
    EXPECT_TRUE(date->isOpen()) << "the first cell is open for typing";
    press(date->editor(), Qt::Key_Escape);
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"MENGE", "25"}, {"VK", "12,40"}, {"PROZP", "7,5"}, {"KUNR", "10000"}, {"BEMERKUNG", "Messe Leipzig"}}) {
        SCOPED_TRACE(name);
        auto c = cell(*b, name);
        ASSERT_TRUE(c);
        c->read();
        settle();
        typeInto(c, text, Qt::Key_Return);
    }
    EXPECT_EQ(fieldOf(alias, "MENGE"), "25");
    EXPECT_EQ(fieldOf(alias, "VK"), "12.40");
    EXPECT_EQ(fieldOf(alias, "PROZP"), "7.50");
    EXPECT_EQ(fieldOf(alias, "KUNR"), "10000");
    EXPECT_EQ(fieldOf(alias, "BEMERKUNG"), "Messe Leipzig");
    EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), kLausitz);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    grab(kSalesMask, "articles_special_sales.png");
}

// --- Article sets ----------------------------------------------------------------------------------------

class ArticleSets : public ArticleCells {
protected:
    void SetUp() override
    {
        ArticleCells::SetUp();
        if (HasFatalFailure())
            return;
        beforeList = openAreas();
        open();
        moveTo("1001");
        parentRec = area()->recNo();
        ASSERT_TRUE(chooseMenu("Auswertungen", "Artikel-Sets"));
        w = window(kSetsMask);
        b = listOf(kSetsMask);
        ASSERT_TRUE(w && b);
        alias = aliasOf(kSetsMask);
    }
    // A new component row by Alt+N: the article-number cell is open.
    std::shared_ptr<XbpGetColumn> newRow()
    {
        press(b, Qt::Key_N, Qt::AltModifier);
        auto c = cell(*b, "ARTNRE");
        EXPECT_TRUE(c && c->isOpen()) << "the number cell is open at once";
        EXPECT_EQ(b->colPos(), 1);
        return c;
    }
    // The parent's article stays where it was, whatever the components look up.
    void expectParentUnmoved()
    {
        EXPECT_EQ(area()->recNo(), parentRec);
        EXPECT_EQ(current("ARTNR"), "1001");
    }

    std::shared_ptr<zem::XbpZemDialog> w;
    std::shared_ptr<XbpZemBrowse> b;
    std::string alias;
    uint32_t parentRec = 0;
    int beforeList = 0;
};

// The window and its two work areas; a new row opens its number cell at once; a known number stores the
// component's identity, an unknown one (also one that only begins like a number, or whose first ten
// characters are another's) is refused with 2615 and the cell keeps the focus; the parent never moves.
TEST_F(ArticleSets, AComponentIsStoredByItsWholeNumber)
{
    EXPECT_EQ(w->getTitle(), "Artikel-Sets");
    EXPECT_EQ(w->owner(), list());
    expectTablesInSlots(578, {{slot::WartSets, "WartSets"}, {slot::WArtikel, "Wartikel", "G"}});
    const std::string second = zem::MskAliasget(Value(578), Value(slot::WArtikel)).toStr();
    EXPECT_NE(second, alias) << "a work area of its own";
    EXPECT_NE(second, ArticleSession::alias());
    dbe::WorkArea* art = dbe::areaByAlias(second);
    ASSERT_TRUE(art);
    EXPECT_EQ(xb::upperAscii(dbe::OrderLayer::of(*art)->orderName(dbe::OrderLayer::of(*art)->focus())), "WADREF");
    EXPECT_EQ(b->m(zem::TB::TBRights).toStr(), zem::GetKeyRights("5200141"));
    EXPECT_EQ(w->m(zem::ZM::ZemSynchAlias).toStr(), ArticleSession::alias());
    EXPECT_TRUE(b->m(zem::TB::MArkArrTb).isArray()) << "rows can be marked";
    const auto [edited, shownOnly] = columns(*b);
    EXPECT_EQ(edited, (std::set<std::string>{"ARTNRE", "MENGE", "POSITION"}));
    EXPECT_EQ(shownOnly, (std::set<std::string>{"WUARTBEZ(578, ALIAS)"})) << "the description is shown, not edited";

    // Two long numbers alike in their first ten characters.
    ASSERT_TRUE(art->append());
    EXPECT_TRUE(art->fieldPut(art->fieldPos("ARTNR"), Value("978392745101A")));
    EXPECT_TRUE(art->fieldPut(art->fieldPos("DATAREFNR"), Value("0000000299")));
    EXPECT_TRUE(art->commit());
    art->unlock();

    auto c = newRow();
    ASSERT_TRUE(c);
    EXPECT_EQ(fieldOf(alias, "DATAREFNRR"), kStadt);
    typeInto(c, "1003", Qt::Key_Tab);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    EXPECT_EQ(fieldOf(alias, "ARTNRE"), "1003");
    EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), kLausitz);
    EXPECT_EQ(b->colPos(), 2) << "on to the next column";
    expectParentUnmoved();

    struct Case {
        const char* typed;
        const char* why;
    };
    for (const Case& k : {Case{"9999", "no article has it"}, Case{"100", "only begins like 1001"},
                          Case{"978392745101B", "its first ten characters are another's"}}) {
        SCOPED_TRACE(k.why);
        c = newRow();
        ASSERT_TRUE(c);
        shown.clear();
        typeInto(c, k.typed, Qt::Key_Tab);
        EXPECT_EQ(shown, std::vector<int>{2615});
        EXPECT_TRUE(c->isOpen()) << "the cell keeps the focus";
        EXPECT_EQ(b->colPos(), 1);
        EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), "") << "no identity";
        EXPECT_EQ(fieldOf(alias, "ARTNRE"), "") << "nothing stored";
        // The refused number is marked: the next one types over it.
        shown.clear();
        typeInto(c, "1005", Qt::Key_Return);
        EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
        EXPECT_EQ(fieldOf(alias, "ARTNRE"), "1005");
        EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), kPilze);
        expectParentUnmoved();
    }
    // A lower-case number finds its article: the index keys numbers in upper case.
    c = newRow();
    typeInto(c, "978392745101a", Qt::Key_Return);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), "0000000299");
    EXPECT_EQ(rowsOf(alias, "DATAREFNRA", "DATAREFNRR", kStadt).size(), 5u);
    EXPECT_EQ(rowsOf(alias, "DATAREFNRR").size(), 5u) << "every row belongs to the set article";
    expectParentUnmoved();
    EXPECT_TRUE(xb::isFunctionRegistered("WArtprosaveRef"));
    grab(kSetsMask, "articles_sets.png");
}

// A component row locked by another workstation: the lock says so (102), the number is refused and the
// row keeps its identity; once free, the number is taken.
TEST_F(ArticleSets, ALockedRowKeepsItsIdentity)
{
    auto c = newRow();
    typeInto(c, "1002", Qt::Key_Return);
    ASSERT_EQ(fieldOf(alias, "DATAREFNRA"), kGruesse);
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    const uint32_t rec = wa->recNo();
    {
        oxa::test::HeldElsewhere held(wa->path(), rec);
        ASSERT_TRUE(held.held());
        c->read();
        settle();
        shown.clear();
        press(c->editor(), Qt::Key_A, Qt::ControlModifier);
        typeInto(c, "1003", Qt::Key_Tab);
        EXPECT_EQ(shown, std::vector<int>{102});
        EXPECT_TRUE(c->isOpen());
        EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), kGruesse);
        EXPECT_EQ(fieldOf(alias, "ARTNRE"), "1002");
    }
    shown.clear();
    press(c->editor(), Qt::Key_Tab);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), kLausitz);
    EXPECT_EQ(fieldOf(alias, "ARTNRE"), "1003");
    expectParentUnmoved();
}

// A changed quantity renews the shown footer total once it is stored; a changed position reads the rows
// again.
TEST_F(ArticleSets, QuantityRenewsTheTotalAndPositionTheRows)
{
    for (const auto& [number, quantity, position] :
         {std::tuple{"1002", "2", "1"}, std::tuple{"1003", "3", "2"}, std::tuple{"1005", "4", "3"}}) {
        auto c = newRow();
        typeInto(c, number, Qt::Key_Return);
        for (const auto& [name, text] : {std::pair{"MENGE", quantity}, std::pair{"POSITION", position}}) {
            auto cl = cell(*b, name);
            ASSERT_TRUE(cl);
            cl->read();
            settle();
            typeInto(cl, text, Qt::Key_Return);
        }
    }
    ASSERT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    ASSERT_EQ(rowsOf(alias, "MENGE"), (std::vector<std::string>{"2", "3", "4"}));
    ASSERT_EQ(rowsOf(alias, "POSITION"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(shownIn(*b, 1), (std::vector<std::string>{"1002", "1003", "1005"}));
    auto quantity = cell(*b, "MENGE");
    auto footer = [&] { return xb::trimBlanks(quantity->footing()->getCell(1).toStr()); };
    // The event loop itself runs the blocks the sums post.
    auto waitFor = [&](const std::string& total) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (footer() != total && std::chrono::steady_clock::now() < end)
            zem::ZemAppEvent(Value(0.05));
        return footer();
    };
    xb::evalBlockWith(quantity->footing()->slot("lbClick").asValue(), Value(), Value(), Value(quantity->footing()));
    EXPECT_EQ(waitFor("9"), "9");
    // The sum's job leaves the job registry after it posted its total.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (zem::ZemDef().GetPointer(Value("SUM_MENGE560_ARTIKEL_P")) != 0 && std::chrono::steady_clock::now() < end)
        zem::ZemAppEvent(Value(0.05));

    // The quantity of the row under the cursor typed anew: the total follows once it is stored.
    const int renewed = 9 - std::stoi(fieldOf(alias, "MENGE")) + 10;
    quantity->read();
    settle();
    ASSERT_TRUE(quantity->isOpen());
    xbp::setAppFocus(quantity->editor());
    settle();
    QTest::keyClick(keytest::keyWindow(quantity->editor()->widget()), Qt::Key_A, Qt::ControlModifier);
    for (char ch : std::string("10"))
        QTest::keyClick(keytest::keyWindow(quantity->editor()->widget()), ch);
    QTest::keyClick(keytest::keyWindow(quantity->editor()->widget()), Qt::Key_Return);
    EXPECT_EQ(waitFor(std::to_string(renewed)), std::to_string(renewed));

    // Another station changes the first row's quantity; leaving a position cell redraws every row.
    settle();
    {
        ASSERT_TRUE(zem::NeUse(Value("WartSets"), Value("OTHER")));
        dbe::WorkArea* other = dbe::areaByAlias("OTHER");
        ASSERT_TRUE(other->goTo(1) && other->rlock());
        EXPECT_TRUE(other->fieldPut(other->fieldPos("MENGE"), Value(7)));
        EXPECT_TRUE(other->commit());
        other->unlock();
        zem::NeUse(Value(), Value("OTHER"));
    }
    EXPECT_EQ(shownIn(*b, 3).front(), "2") << "the page as it was read";
    auto position = cell(*b, "POSITION");
    position->read();
    settle();
    typeInto(position, "5", Qt::Key_Return);
    EXPECT_EQ(shownIn(*b, 3).front(), "7") << "read again";
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    expectParentUnmoved();
}

// The sets follow the article list; a second call fronts the window; the list's Esc closes both work areas.
TEST_F(ArticleSets, TheSetsFollowTheListAndCloseWithIt)
{
    auto c = newRow();
    typeInto(c, "1002", Qt::Key_Return);
    EXPECT_EQ(shownIn(*b, 1), std::vector<std::string>{"1002"});
    moveTo("1002");
    EXPECT_EQ(shownIn(*b, 1), std::vector<std::string>{}) << "1002 is no set";
    moveTo("1001");
    EXPECT_EQ(shownIn(*b, 1), std::vector<std::string>{"1002"});
    const int areas = openAreas();
    w32::articles::WArtSets();
    settle();
    EXPECT_EQ(window(kSetsMask), w);
    EXPECT_EQ(openAreas(), areas);
    press(browse(), Qt::Key_Escape);
    EXPECT_FALSE(window(kSetsMask));
    EXPECT_TRUE(zem::MskAliasget(Value(578)).isNil());
    EXPECT_EQ(openAreas(), beforeList) << "the work areas of both windows closed";

    // Closed by its own Esc (its cell's editing ended by the first), then the list by its Esc.
    open();
    moveTo("1001");
    ASSERT_TRUE(chooseMenu("Auswertungen", "Artikel-Sets"));
    b = listOf(kSetsMask);
    ASSERT_TRUE(b);
    c = newRow();
    typeInto(c, "1003", Qt::Key_Return);
    press(c->editor(), Qt::Key_Escape);
    press(b, Qt::Key_Escape);
    EXPECT_FALSE(window(kSetsMask));
    ASSERT_TRUE(list());
    press(browse(), Qt::Key_Escape);
    EXPECT_FALSE(list()) << "the list closes by Esc after its child";
}

// Without the parent list no window. With its own WArtikel area not to be opened (the table held
// exclusively elsewhere, under a parent over another table) no window either, and WartSets closed again.
TEST_F(ArticleCells, NoSetsWithoutTheParentOrItsArticleTable)
{
    const int before = openAreas();
    w32::articles::WArtSets();
    settle();
    EXPECT_FALSE(window(kSetsMask));
    EXPECT_EQ(openAreas(), before);

    openCaller("Set-Artikel");
    finishCaller();
    ASSERT_TRUE(zem::NeUse(Value("Kdgrp"), Value("OWNER")));
    caller->cargo = Value::array({Value(1), Value(1), Value("OWNER")});
    const int withParent = openAreas();
    {
        oxa::test::HeldElsewhere held(zem::GenFname("Wartikel", Value("G"), Value("D")));
        ASSERT_TRUE(held.held());
        w32::articles::WArtSets(Value(kCallerMask), Value("5200141"));
        settle();
    }
    EXPECT_FALSE(window((std::string(kCallerMask) + "_ARTIKEL_P").c_str()));
    EXPECT_EQ(openAreas(), withParent);
    EXPECT_TRUE(zem::MskAliasget(Value(578)).isNil());
    EXPECT_FALSE(shown.empty()) << "the open says why";
}

// --- The article-number check ----------------------------------------------------------------------------

// WArtnrchk on a number field: the number trimmed, in upper case and padded to 15 goes back into the field,
// which counts as changed against what it read (it keeps that as its value before editing); found or not in
// order WAAN of slot 8, whose order is set back; false without an article area in slot 8. No message.
TEST_F(ArticleCells, TheArticleNumberCheck)
{
    constexpr int kWith = 7301, kWithout = 7302;
    ASSERT_TRUE(zem::NeUse(Value("Wartikel"), Value("CHKART"), Value("G")));
    dbe::WorkArea* art = dbe::areaByAlias("CHKART");
    ASSERT_TRUE(art->append());
    EXPECT_TRUE(art->fieldPut(art->fieldPos("ARTNR"), Value("AB-77")));
    EXPECT_TRUE(art->fieldPut(art->fieldPos("DATAREFNR"), Value("0000000298")));
    EXPECT_TRUE(art->commit());
    art->unlock();
    dbe::OrderLayer* orders = dbe::OrderLayer::of(*art);
    orders->setFocus(*art, orders->orderByName("AKNAME"));
    zem::MskAliasAdd(Value(kWith), Value("CHKART"), Value(slot::WArtikel));
    auto f = callerField("");

    struct Case {
        const char* typed;
        int browse;
        bool found;
        const char* ref;  // the article the area stands on after a find
    };
    const Case cases[] = {
        {"  ab-77  ", kWith, true, "0000000298"},
        {"1002", kWith, true, kGruesse},
        {"9999", kWith, false, nullptr},
        {"AB-7", kWith, false, nullptr},
        {"1002", kWithout, false, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.typed) + " under " + std::to_string(k.browse));
        const Value read = f->m(zem::GM::original);
        press(f, Qt::Key_A, Qt::ControlModifier);
        press(f, Qt::Key_Delete);
        type(f, k.typed);
        const Value result = w32::articles::WArtnrchk(Value(f), Value(k.browse));
        EXPECT_EQ(result.isLogical() && result.asBool(), k.found);
        const std::string expected = xb::padR(xb::upperUtf8(xb::trimBlanks(k.typed)), 15);
        EXPECT_EQ(f->m(zem::GM::value).toStr(), expected);
        EXPECT_EQ(f->editBuffer(), expected);
        EXPECT_TRUE(f->Changed());
        EXPECT_EQ(f->m(zem::GM::original).toStr(), read.toStr());
        EXPECT_EQ(xb::upperAscii(orders->orderName(orders->focus())), "AKNAME") << "the order set back";
        if (k.ref) {
            EXPECT_EQ(xb::trimBlanks(art->fieldGet(art->fieldPos("DATAREFNR")).toStr()), k.ref);
        }
    }
    // A number as read, left as it is, is no change.
    f->SetData(Value(xb::padR("1002", 15)));
    EXPECT_TRUE(w32::articles::WArtnrchk(Value(f), Value(kWith)).toBool());
    EXPECT_FALSE(f->Changed());
    EXPECT_FALSE(w32::articles::WArtnrchk(Value(), Value(kWith)).toBool()) << "no field";
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    EXPECT_TRUE(xb::isFunctionRegistered("WArtnrchk"));
}

}  // namespace
