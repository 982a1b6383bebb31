// A customer's own article prices and its article-group discounts, on a new installation with its demo
// addresses and articles: opened from the customer options of the address mask, each window's title,
// browse, slots and rights; following the address list; the price mask's article number checked, stored
// with the article's identity and filling the price, F1 choosing from the article pick list; the discounts
// typed into their cells.
#include "W32/addresses/customerprices.h"
#include "W32/tests/addresssublists.h"
#include "W32/tests/demorefs.h"
#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/genfname.h"
#include "platform/dbe/order.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/xbp/browsegrid.h"
#include "platform/xbp/menu.h"

#include <QFileInfo>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using Texts = std::vector<std::string>;

constexpr const char* kNewArticle = "0000000299";

class CustomerPrices : public w32test::AddressSublists {
protected:
    void SetUp() override
    {
        AddressSublists::SetUp();
        if (HasFatalFailure())
            return;
        // The warehouses, as the start of the program sets them: the address mask offers them.
        zem::ZemDef().set(zem::ZD::ZemDummy1, Value::array({Value("1 - Verlag"), Value("2 - DivEri")}));
        // An article whose number has letters, to be typed in lower case.
        ASSERT_TRUE(zem::NeUse(Value("Wartikel"), Value("SEED"), Value("G")));
        dbe::WorkArea* wa = dbe::areaByAlias("SEED");
        ASSERT_TRUE(wa->append());
        for (const auto& [name, v] : {std::pair<const char*, Value>{"DATAREFNR", Value(kNewArticle)},
                                      {"ARTNR", Value("AB-7")},
                                      {"ARTBEZ1", Value("Atlas der Lausitz")},
                                      {"VK", Value(9.8)}})
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos(name), v));
        EXPECT_TRUE(wa->commit());
        wa->unlock();
        zem::NeUse(Value(), Value("SEED"));
    }
    static std::shared_ptr<zem::XbpZemDialog> addressMask() { return window("2000M"); }
    // The address mask opened on the list's current address by Enter, its page "Kunde" clicked to the
    // front, the options button clicked and the entry chosen from the menu that pops up.
    static void fromCustomerOptions(const std::string& entry)
    {
        if (!addressMask() || !addressMask()->isVisible())
            press(browseOf("2000"), Qt::Key_Return);
        auto m = addressMask();
        ASSERT_TRUE(m && m->isVisible()) << "Enter opens the address mask";
        std::shared_ptr<zem::XbpZemTabPage> page;
        for (const auto& c : m->drawingArea()->childList())
            if (auto p = std::dynamic_pointer_cast<zem::XbpZemTabPage>(c); p && p->caption == "Kunde")
                page = p;
        ASSERT_TRUE(page) << "the page Kunde";
        auto* tab = page->widget()->findChild<QToolButton*>();
        auto options = std::dynamic_pointer_cast<xbp::XbpPushButton>(xbp::partFromValue(m->m(zem::ZM::OptionsMenue)));
        ASSERT_TRUE(tab && options);
        QTest::mouseClick(tab, Qt::LeftButton);
        settle();
        ASSERT_TRUE(options->isEnabled());
        click(options);
        auto menu = std::dynamic_pointer_cast<xbp::XbpMenu>(xbp::partFromValue(page->TabOptions));
        ASSERT_TRUE(menu && menu->isPoppedUp()) << "the options pop up";
        std::vector<std::string> captions;
        for (int j = 1; j <= menu->numItems(); ++j) {
            std::string caption = menu->getItem(j)[0].toStr();
            std::erase(caption, '~');
            captions.push_back(caption);
        }
        const auto at = std::find(captions.begin(), captions.end(), entry);
        ASSERT_NE(at, captions.end()) << entry << " not among " << ::testing::PrintToString(captions);
        // Down to the entry and Enter, as in the popup.
        QWindow* w = keytest::keyWindow(menu->widget());
        for (auto i = captions.begin(); i <= at; ++i)
            QTest::keyClick(w, Qt::Key_Down);
        QTest::keyClick(w, Qt::Key_Return);
        settle();
        EXPECT_FALSE(menu->isPoppedUp());
    }
    static std::string fieldOf(const std::string& alias, const char* name)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        if (!wa || wa->eof())
            return "(none)";
        wa->goTo(wa->recNo());
        const Value v = wa->fieldGet(wa->fieldPos(name));
        return xb::trimBlanks(v.isNumeric() ? xb::xbStr(v, 12, 2) : v.toStr());
    }
    // The prices of the address, Alt+N in their list: the record mask on a new row, focus on the article.
    void newPrice()
    {
        press(browseOf("565"), Qt::Key_N, Qt::AltModifier);
        auto m = window("565M");
        ASSERT_TRUE(m && m->isVisible());
        ASSERT_EQ(xbp::appFocus(), fieldIn("565M", "ARTNR")) << "the article number first";
    }
    static std::string shownIn(const char* name)
    {
        auto f = fieldIn("565M", name);
        return f ? xb::trimBlanks(f->editBuffer()) : std::string("(no field)");
    }
    static void save() { press(xbp::appFocus(), Qt::Key_S, Qt::ControlModifier); }
    static int count(const std::vector<int>& v, int n) { return int(std::count(v.begin(), v.end(), n)); }
};

// Each list from the customer options of the address mask: its window (a child of the address list),
// browse, slots, rights, record mask or cells; a second call fronts it and opens no table; it closes with
// the address list and its tables with it. Without the address list neither opens.
TEST_F(CustomerPrices, EachListFromTheCustomerOptions)
{
    const struct {
        const char* entry;
        const char* function;
        const char* title;
        const char* mask;
        int browse;
        const char* rightsKey;
        std::vector<SlotTable> areas;
        Texts rows;  // of the record mask, none without one
        std::set<std::string> cells;
    } cases[] = {
        {"Kundenspezifische Preise", "WArtPrKu", "Kundenspezifische Preise", "565", 565, "702010817",
         {{17, "WartPrku"}, {8, "Wartikel", "G"}},
         {"Artikel Nr. :|ARTNR:15:", "Kunden-Artikel Nr. :|KUNARTNR:30:", "", "VK Netto :|VK:12:@Z 99,999,999.99",
          "% :|PROZENT:12:@Z 9,999.99%", "Preisgruppe :|GRUPPE:5:!!!!!", "", "", ""},
         {}},
        {"Artikelgruppen Rabatt", "WArtGrKu", "Artkikelgruppen Rabatt", "566", 566, "702010823",
         {{55, "WArtGrpR"}}, {}, {"GRUPPE", "RABATT", "PGRUPPE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const int before = openAreas();
        xb::callFunction(c.function, xb::Args());
        settle();
        EXPECT_FALSE(window(c.mask)) << "no address list, nothing";
        EXPECT_EQ(openAreas(), before);

        openAddresses();
        moveTo(kMueller);
        const int withList = openAreas();
        ASSERT_NO_FATAL_FAILURE(fromCustomerOptions(c.entry));
        auto w = window(c.mask);
        ASSERT_TRUE(w && w->isVisible());
        EXPECT_EQ(w->getTitle(), c.title);
        EXPECT_EQ(w->owner(), window("2000"));
        EXPECT_EQ(openAreas(), withList + int(c.areas.size()));
        for (const SlotTable& s : c.areas)
            expectTablesInSlots(c.browse, {s});
        auto b = browseOf(c.mask);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->m(TB::TBProNr).toNum(), c.browse);
        EXPECT_EQ(b->m(TB::TBRights).toStr(), zem::GetKeyRights(c.rightsKey));
        EXPECT_EQ(edited(*b), c.cells);
        EXPECT_EQ(b->cursorMode == xb::xbe::BRW_CURSOR_CELL, !c.cells.empty()) << "a cell cursor for the cells";
        EXPECT_TRUE(xb::isFunctionRegistered(c.function));
        const std::string recordMask = std::string(c.mask) + "M";
        if (c.rows.empty()) {
            EXPECT_FALSE(window(recordMask.c_str()));
        } else {
            EXPECT_EQ(b->m(TB::TbMAske).toStr(), recordMask);
            auto m = window(recordMask.c_str());
            ASSERT_TRUE(m);
            EXPECT_EQ(m->getTitle(), std::string("Maske ") + c.title);
            EXPECT_EQ(w32test::rowTexts(*m->drawingArea(), aliasOf(c.mask)), c.rows);
            auto first = zem::XbpGet::of(zem::MskGetFirstget(Value(recordMask)));
            ASSERT_TRUE(first);
            EXPECT_TRUE(first->m(zem::GM::OrgField).toStr().ends_with("->ARTNR"));
        }
        // Called again: the same window, no table more.
        const int open = openAreas();
        xb::callFunction(c.function, xb::Args());
        settle();
        EXPECT_EQ(window(c.mask), w);
        EXPECT_EQ(openAreas(), open);

        press(addressMask()->drawingArea()->childList().front(), Qt::Key_Escape);
        press(browseOf("2000"), Qt::Key_Escape);
        EXPECT_FALSE(window("2000"));
        EXPECT_FALSE(window(c.mask)) << "closed with the address list";
        EXPECT_FALSE(window(recordMask.c_str()));
        EXPECT_EQ(openAreas(), before) << "and its tables with it";
        EXPECT_TRUE(zem::MskAliasget(Value(c.browse)).isNil());
    }
    EXPECT_TRUE(xb::isFunctionRegistered("WKunArtPrm"));
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// Both lists show the rows of the address list's current address and follow it as it moves by key.
TEST_F(CustomerPrices, BothFollowTheAddressList)
{
    seed("WartPrku", {{{"DATAREFNRK", Value(kSchaefer)}, {"KUNR", Value("10001")}, {"ARTNR", Value("1003")},
                       {"DATAREFNRA", Value("0000000203")}, {"VK", Value(30.0)}}});
    seed("WArtGrpR", {{{"DATAREFNRK", Value(kSchaefer)}, {"KUNR", Value("10001")}, {"GRUPPE", Value("BEL")},
                       {"RABATT", Value(3.0)}}});
    openAddresses();
    moveTo(kMueller);
    w32::addresses::WArtPrKu();
    w32::addresses::WArtGrKu();
    settle();
    auto prices = browseOf("565");
    auto discounts = browseOf("566");
    ASSERT_TRUE(prices && discounts);
    EXPECT_EQ(shownRows("565", "ARTNR"), Texts{"1001"});
    EXPECT_EQ(shownRows("566", "GRUPPE"), Texts{"SACH"});
    moveTo(kSchaefer);
    EXPECT_EQ(shownRows("565", "ARTNR"), Texts{"1003"});
    EXPECT_EQ(shownRows("566", "GRUPPE"), Texts{"BEL"});
    press(browseOf("2000"), Qt::Key_Down);
    EXPECT_EQ(shownRows("565", "ARTNR"), Texts{}) << "an address without prices";
    EXPECT_EQ(shownRows("566", "GRUPPE"), Texts{});
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// A new price by keys: it belongs to the address; the article number typed in lower case with leading
// blanks is stored normalised with the article's identity, and the empty price takes the article's; the
// price group in capitals. An
// unknown number is refused with a message and the row keeps its article; a price that is set stays, one
// of zero takes the new article's; every save keeps DATAREFNRA the identity of ARTNR's article.
TEST_F(CustomerPrices, TheArticleNumberIsCheckedAndFillsThePrice)
{
    openAddresses();
    moveTo(kMueller);
    ASSERT_NO_FATAL_FAILURE(fromCustomerOptions("Kundenspezifische Preise"));
    const std::string alias = aliasOf("565");
    newPrice();
    EXPECT_EQ(fieldOf(alias, "DATAREFNRK"), kMueller);
    EXPECT_EQ(fieldOf(alias, "KUNR"), "10000");
    EXPECT_TRUE(typeInto(fieldIn("565M", "ARTNR"), "  ab-7"));
    EXPECT_EQ(shownIn("ARTNR"), "AB-7");
    EXPECT_EQ(shownIn("VK"), "9,80");
    EXPECT_TRUE(typeInto(fieldIn("565M", "KUNARTNR"), "MUE-ATL"));
    EXPECT_TRUE(typeInto(fieldIn("565M", "GRUPPE"), "b2"));
    save();
    EXPECT_EQ(fieldOf(alias, "ARTNR"), "AB-7");
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    EXPECT_EQ(wa->fieldGet(wa->fieldPos("ARTNR")).toStr(), "AB-7           ") << "padded to 15";
    EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), kNewArticle);
    EXPECT_EQ(fieldOf(alias, "VK"), "9.80");
    EXPECT_EQ(fieldOf(alias, "KUNARTNR"), "MUE-ATL");
    EXPECT_EQ(fieldOf(alias, "GRUPPE"), "B2") << "the price group in capitals, as the group prices are keyed";
    EXPECT_EQ(fieldOf(alias, "DATAREFNRK"), kMueller);

    // Unknown: refused, said once, the field shows the row's article; the save keeps it.
    EXPECT_FALSE(typeInto(fieldIn("565M", "ARTNR"), "xyz"));
    EXPECT_EQ(shown, std::vector<int>{w32::addresses::kNoArticleForPrice});
    EXPECT_EQ(shownIn("ARTNR"), "AB-7");
    save();
    EXPECT_EQ(fieldOf(alias, "ARTNR"), "AB-7");
    EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), kNewArticle);
    EXPECT_EQ(count(shown, w32::addresses::kNoArticleForPrice), 1);

    // A price that is set stays with another article.
    EXPECT_TRUE(typeInto(fieldIn("565M", "VK"), "12"));
    EXPECT_TRUE(typeInto(fieldIn("565M", "ARTNR"), "1003"));
    EXPECT_EQ(shownIn("VK"), "12,00");
    save();
    EXPECT_EQ(fieldOf(alias, "ARTNR"), "1003");
    EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), "0000000203");
    EXPECT_EQ(fieldOf(alias, "VK"), "12.00");
    // A price of zero takes the article's.
    EXPECT_TRUE(typeInto(fieldIn("565M", "VK"), "0"));
    EXPECT_TRUE(typeInto(fieldIn("565M", "ARTNR"), "1002"));
    save();
    EXPECT_EQ(fieldOf(alias, "ARTNR"), "1002");
    EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), "0000000202");
    EXPECT_EQ(fieldOf(alias, "VK"), "11.12");
    EXPECT_EQ(shownRows("565", "ARTNR"), (Texts{"1001", "1002"}));
    grab("565M", "addresses_customer_price_mask.png");
    grab("565", "addresses_customer_prices.png");
    press(xbp::appFocus(), Qt::Key_Escape);
    EXPECT_FALSE(window("565M") && window("565M")->isVisible()) << "Esc closes the mask";
    EXPECT_EQ(count(shown, w32::addresses::kNoArticleForPrice), 1);
    EXPECT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
}

// F1 in the article number opens the article pick list with the mask waiting; Enter on an article hands its
// number back, and the save checks it, fills the price and stores both; the article's list of customer
// prices shows the row.
TEST_F(CustomerPrices, F1ChoosesTheArticleFromThePickList)
{
    openAddresses();
    moveTo(kSchaefer);
    w32::addresses::WArtPrKu();
    settle();
    const std::string alias = aliasOf("565");
    newPrice();
    auto number = fieldIn("565M", "ARTNR");
    press(number, Qt::Key_F1);
    auto pick = browseOf("560");
    ASSERT_TRUE(pick) << "the article pick list";
    EXPECT_FALSE(window("565M")->isEnabled()) << "the mask waits";
    if (auto search = window("560S"))
        search->destroy();
    settle();
    const std::string articles = aliasOf("560");
    for (int i = 0; i < 20 && fieldOf(articles, "ARTNR") != "1005"; ++i)
        press(pick, Qt::Key_Down);
    ASSERT_EQ(fieldOf(articles, "ARTNR"), "1005");
    press(pick, Qt::Key_Return);
    EXPECT_FALSE(window("560")) << "the pick list closed";
    EXPECT_TRUE(window("565M")->isEnabled());
    EXPECT_EQ(shownIn("ARTNR"), "1005");
    // Ctrl+S checks the number: it fills the price and stores both.
    save();
    EXPECT_EQ(shownIn("VK"), "15,89");
    EXPECT_EQ(fieldOf(alias, "ARTNR"), "1005");
    EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), "0000000204");
    EXPECT_EQ(fieldOf(alias, "KUNR"), "10001");
    EXPECT_EQ(fieldOf(alias, "VK"), "15.89");
    press(xbp::appFocus(), Qt::Key_Escape);

    // The article side: the customer prices of article 1005 show the customer's row.
    xb::callFunction("Wartikel", xb::Args());
    settle();
    auto list = browseOf("560");
    ASSERT_TRUE(list);
    if (auto search = window("560S"))
        search->destroy();
    for (int i = 0; i < 20 && fieldOf(aliasOf("560"), "ARTNR") != "1005"; ++i)
        press(list, Qt::Key_Down);
    ASSERT_EQ(fieldOf(aliasOf("560"), "ARTNR"), "1005");
    xb::callFunction("WArtKunPr", xb::Args());
    settle();
    ASSERT_TRUE(browseOf("564"));
    EXPECT_EQ(shownRows("564", "KUNR"), Texts{"10001"});
    EXPECT_EQ(fieldOf(aliasOf("564"), "VK"), "15.89");
    EXPECT_EQ(fieldOf(aliasOf("564"), "DATAREFNRK"), kSchaefer);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// A table of prices without PROZENT: the mask has no "% :" row, and the rest works alike.
TEST_F(CustomerPrices, WithoutPercentTheMaskHasNoPercentRow)
{
    const std::string path = zem::GenFname("WartPrku");
    {
        std::filesystem::path p(xb::resolvePath(path));
        for (const char* ext : {".dbf", ".cdx", ".fpt", ".DBF", ".CDX", ".FPT"})
            std::filesystem::remove(p.replace_extension(ext));
    }
    ASSERT_TRUE(dbe::DbCreate(path, dbe::Structure{{"DATAREFNR", 'C', 10, 0}, {"DATAREFNRK", 'C', 10, 0},
                                                    {"KUNR", 'C', 5, 0}, {"ARTNR", 'C', 15, 0},
                                                    {"DATAREFNRA", 'C', 10, 0}, {"VK", 'N', 11, 2},
                                                    {"KUNARTNR", 'C', 30, 0}}));
    ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", path, "NEWTABLE", false, false));
    for (const auto& [tag, key] : {std::pair{"WAPRKUNR", "DATAREFNRK+ARTNR"}, std::pair{"WPRARTNR", "DATAREFNRA+KUNR"}}) {
        dbe::OrderCreateSpec order;
        order.tag = tag;
        order.keyText = key;
        ASSERT_TRUE(dbe::OrderLayer::ensure(*dbe::current()).create(*dbe::current(), order));
    }
    dbe::DbCloseArea();

    openAddresses();
    moveTo(kMueller);
    w32::addresses::WArtPrKu();
    settle();
    newPrice();
    EXPECT_EQ(w32test::rowTexts(*window("565M")->drawingArea(), aliasOf("565")),
              (Texts{"Artikel Nr. :|ARTNR:15:", "Kunden-Artikel Nr. :|KUNARTNR:30:", "",
                     "VK Netto :|VK:12:@Z 99,999,999.99", "", "", ""}));
    EXPECT_TRUE(typeInto(fieldIn("565M", "ARTNR"), "1001"));
    save();
    EXPECT_EQ(fieldOf(aliasOf("565"), "DATAREFNRA"), "0000000201");
    EXPECT_EQ(fieldOf(aliasOf("565"), "VK"), "20.56");
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](int n) { return n == 2054; }))
        << "at most the column PROZENT that this table cannot show: " << ::testing::PrintToString(shown);
}

// The discounts: Enter and a double click open nothing; Alt+N makes a row of the address whose cells take
// the group, the discount and the price group by keys; the values are stored and read back.
TEST_F(CustomerPrices, TheDiscountsAreTypedIntoTheirCells)
{
    openAddresses();
    moveTo(kMueller);
    ASSERT_NO_FATAL_FAILURE(fromCustomerOptions("Artikelgruppen Rabatt"));
    auto b = browseOf("566");
    ASSERT_TRUE(b);
    const std::string alias = aliasOf("566");
    const size_t windows = xbp::topLevelParts().size();
    press(b, Qt::Key_Return);
    EXPECT_EQ(xbp::topLevelParts().size(), windows) << "Enter opens no record mask";
    // Enter may have opened the cell under the cursor: Esc leaves it, the list stays.
    for (int i = 1; i <= b->colCount(); ++i)
        if (auto gc = std::dynamic_pointer_cast<zem::XbpGetColumn>(b->getColumn(i)); gc && gc->isOpen())
            press(gc->editor(), Qt::Key_Escape);
    ASSERT_TRUE(window("566"));
    auto* grid = dynamic_cast<xbp::BrowseGrid*>(b->widget());
    for (QFrame* f : b->widget()->findChildren<QFrame*>())
        grid = grid ? grid : dynamic_cast<xbp::BrowseGrid*>(f);
    ASSERT_TRUE(grid);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 9));
    settle();
    EXPECT_EQ(xbp::topLevelParts().size(), windows) << "a double click opens no record mask";
    ASSERT_TRUE(window("566"));

    press(b, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(fieldOf(alias, "DATAREFNRK"), kMueller);
    EXPECT_EQ(fieldOf(alias, "KUNR"), "10000");
    // The row's first cell is open; Tab leaves it for the next one, which opens; Enter ends.
    for (const auto& [name, text, leave] : {std::tuple{"GRUPPE", "BEL", Qt::Key_Tab},
                                            std::tuple{"RABATT", "7", Qt::Key_Tab},
                                            std::tuple{"PGRUPPE", "2", Qt::Key_Return}}) {
        SCOPED_TRACE(name);
        std::shared_ptr<zem::XbpGetColumn> c;
        for (int i = 1; i <= b->colCount(); ++i)
            if (auto gc = std::dynamic_pointer_cast<zem::XbpGetColumn>(b->getColumn(i));
                gc && xb::upperAscii(xb::trimBlanks(gc->orgItem.toStr())) == name)
                c = gc;
        ASSERT_TRUE(c && c->isOpen());
        QWindow* w = keytest::keyWindow(c->editor()->widget());
        for (char ch : std::string(text))
            QTest::keyClick(w, ch);
        QTest::keyClick(w, leave);
        settle();
    }
    // The row as stored, wherever the list's cursor went.
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    ASSERT_TRUE(wa);
    std::vector<std::string> bel;
    for (uint32_t r = 1; r <= wa->lastRec(); ++r)
        if (wa->goTo(r) && !wa->deleted() && fieldOf(alias, "GRUPPE") == "BEL")
            for (const char* name : {"DATAREFNRK", "KUNR", "RABATT", "PGRUPPE"})
                bel.push_back(fieldOf(alias, name));
    EXPECT_EQ(bel, (Texts{kMueller, "10000", "7.00", "2"}));
    EXPECT_EQ(shownRows("566", "GRUPPE"), (Texts{"BEL", "SACH"}));
    grab("566", "addresses_group_discounts.png");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

}  // namespace
