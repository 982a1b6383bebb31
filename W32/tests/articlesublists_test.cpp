// The lists of the article list's current article reached from its menu "Auswertungen" and driven by
// keys: its language texts, its price-list prices and its suppliers, each with its record mask. Each
// follows the article list, opens once, closes its own tables with its window; the supplier field shows
// and takes supplier numbers, refusing numbers no supplier carries.
#include "W32/articles/articlesublists.h"
#include "W32/tests/articlesfixture.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/maskrows.h"
#include "WFUNX/params/textshortcuts.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/startup.h"
#include "platform/dbe/order.h"
#include "platform/tools/files.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"

#include <QFileInfo>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace slot = zem::slot;
using Texts = std::vector<std::string>;

constexpr const char* kKraemer = "0000000111";   // no supplier; given a supplier number below
constexpr const char* kBlankRef = "          ";

class ArticleSubLists : public w32test::ArticleSession {
protected:
    void SetUp() override
    {
        ArticleSession::SetUp();
        // The language codes as the program's start collects them, in this test three languages.
        zem::ZemDef().set(zem::ZD::SprachCodes,
                          Value::array({Value("DEU - Deutsch"), Value("ENG - Englisch"), Value("FRA - Französisch")}));
    }
    static std::shared_ptr<XbpZemBrowse> listOf(const char* mask) { return XbpZemBrowse::of(zem::MskGetTb(Value(mask))); }
    static std::string aliasOf(const char* mask)
    {
        auto w = window(mask);
        return w ? w->cargo[2].toStr() : std::string();
    }
    static bool fromList(const std::string& entry) { return chooseMenu(list(), "Auswertungen", entry); }
    // A field of the current row of an area as stored (text, dates as yyyymmdd), untrimmed.
    static std::string raw(const std::string& alias, const char* name)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        if (!wa || wa->eof())
            return "(none)";
        wa->goTo(wa->recNo());
        const Value v = wa->fieldGet(wa->fieldPos(name));
        return v.isDate() ? v.asDate().toDtos() : v.isNumeric() ? xb::trimBlanks(xb::xbStr(v)) : v.toStr();
    }
    static std::string stored(const std::string& alias, const char* name) { return xb::trimBlanks(raw(alias, name)); }
    static uint32_t recordsOf(const std::string& alias)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        return wa ? wa->lastRec() : 0;
    }
    template <class T>
    static std::shared_ptr<T> first(xbp::XbpPart& part)
    {
        for (const auto& c : part.childList()) {
            if (auto t = std::dynamic_pointer_cast<T>(c))
                return t;
            if (auto inner = first<T>(*c))
                return inner;
        }
        return nullptr;
    }
    static std::vector<std::string> itemsOf(zem::XbpGetCombobox& c)
    {
        std::vector<std::string> out;
        for (int i = 1; i <= c.numItems(); ++i)
            out.push_back(c.getItem(i));
        return out;
    }
    // The supplier field of the supplier mask: the top edit field, bound to no table field.
    static std::shared_ptr<zem::XbpGet> supplierField()
    {
        return zem::XbpGet::of(zem::MskGetFirstget(Value("2592M")));
    }
    static void grab(const char* mask, const char* file)
    {
        auto w = window(mask);
        ASSERT_TRUE(w);
        if (!std::string(mask).ends_with("M"))
            w->setSize({720, 260});
        settle();
        const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/")) + file;
        ASSERT_TRUE(w->widget()->grab().save(path));
        EXPECT_GT(QFileInfo(path).size(), 2000);
    }
    // A supplier number for an address that is no supplier.
    static void numberWithoutSupplierFlag()
    {
        ASSERT_TRUE(zem::NeUse(Value("Adressen"), Value("SEEDADR")));
        dbe::WorkArea* wa = dbe::areaByAlias("SEEDADR");
        for (uint32_t r = 1; r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr()) == kKraemer)
                storeField(wa, "LNR", Value("70009"));
        zem::NeUse(Value(), Value("SEEDADR"));
    }
    static void removeTable(const char* table)
    {
        std::filesystem::path p(xb::resolvePath(zem::GenFname(table)));
        for (const char* ext : {".dbf", ".cdx", ".fpt", ".DBF", ".CDX", ".FPT"})
            std::filesystem::remove(p.replace_extension(ext));
    }
};

// Each window from the article list's "Auswertungen": a child of the list, its title, mask, browse,
// rights (those of its own menu entry), tables in their slots, the record mask's rows from the top and its
// first control; a new row by Alt+N belongs to the article before anything is typed. A second call
// fronts the window and opens nothing; Esc closes it with its tables. Without the list nothing opens.
TEST_F(ArticleSubLists, EachWindowFromTheArticleList)
{
    const struct {
        const char* entry;
        const char* function;
        const char* title;
        const char* mask;
        int browse;
        const char* rightsKey;
        std::vector<SlotTable> tables;
        bool task;
        Texts rows;
        const char* first;  // the field of the first control; "": the unbound supplier field
        std::vector<std::pair<const char*, const char*>> newRow;
    } cases[] = {
        {"Sprachtexte", "WartEntWsp", "Spracheingaben Artikel", "560_SP", 202, "5200125", {}, true,
         {"Sprache :|<SPRACHE>", "", "Bezeichnung :|{TEXT:50x5}"}, "SPRACHE", {{"ZUGRIFF", kGruesse}}},
        {"Preisgruppen", "WArtPrGr", "Artikel Preisgruppen", "590", 590, "5200126", {{slot::WartPrGr, "WartPrGr"}},
         false, {"Preisliste :|<GRUPPE>", "VK Netto :|VK:12:@Z 99,999,999.99"}, "GRUPPE",
         {{"ARTNR", "1002           "}, {"DATAREFNRA", kGruesse}}},
        {"Lieferanten", "WartLief", "Artikel Lieferanten", "2592", 2592, "5200127",
         {{slot::WArtlief, "WartLief"}, {slot::Adressen, "Adressen"}}, true,
         {"Lieferant :|:11:", "", "Bestell-Nr. :|BESTNR:20:", "Bestell-Text :|BESTTEXT:50:", ":|BESTTEXT2:50:",
          ":|BESTTEXT3:50:", ":|BESTTEXT4:50:", "", "Mindest Menge :|MINMENGE:12:@Z 99,999,999.99",
          "Letzer EK :|LEK:12:@Z 99,999,999.99", "Letzer EK inkl. Fracht :|LEKFRACHT:12:@Z 99,999,999.99",
          "vom :|DATUM:10:", "", "Rabatt :|RABATT:16:@Z 9,999.99%", ""},
         "", {{"DATAREFNRA", kGruesse}, {"DATAREFNRL", kBlankRef}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const int before = openAreas();
        xb::callFunction(c.function, xb::Args());
        settle();
        EXPECT_FALSE(window(c.mask)) << "no article list, nothing";
        EXPECT_EQ(openAreas(), before);

        open();
        moveTo("1002");
        const int withList = openAreas();
        ASSERT_TRUE(fromList(c.entry));
        auto w = window(c.mask);
        ASSERT_TRUE(w && w->isVisible());
        EXPECT_EQ(w->getTitle(), c.title);
        EXPECT_EQ(w->owner(), list()) << "a child of the article list";
        EXPECT_EQ(openAreas(), withList + int(std::max<size_t>(1, c.tables.size())));
        auto b = listOf(c.mask);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->m(TB::TBProNr).toNum(), c.browse);
        EXPECT_EQ(b->m(TB::TBRights).toStr(), zem::GetKeyRights(c.rightsKey));
        EXPECT_FALSE(b->m(TB::TBRights).toStr().empty());
        for (const SlotTable& s : c.tables)
            expectTablesInSlots(c.browse, {s});
        if (c.tables.empty()) {
            EXPECT_TRUE(zem::MskAliasget(Value(c.browse)).isNil()) << "the text area is filed nowhere";
        }
        EXPECT_TRUE(xb::isFunctionRegistered(c.function));
        EXPECT_TRUE(xb::isFunctionRegistered(std::string(c.function) + (c.browse == 590 ? "m" : "M")));

        const std::string recordMask = std::string(c.mask) + "M";
        EXPECT_EQ(b->m(TB::TbMAske).toStr(), recordMask);
        auto m = window(recordMask.c_str());
        ASSERT_TRUE(m);
        EXPECT_EQ(m->getTitle(), std::string("Maske ") + c.title);
        const std::string alias = aliasOf(c.mask);
        EXPECT_EQ(w32test::rowTexts(*m->drawingArea(), alias), c.rows);
        const xbp::PartRef firstControl = xbp::partFromValue(zem::MskGetFirstget(Value(recordMask)));
        ASSERT_TRUE(firstControl);
        Value org;
        firstControl->getMember("OrgField", org);
        EXPECT_EQ(org.toStr(), *c.first ? alias + "->" + c.first : std::string()) << firstControl->className();

        // Alt+N: the row belongs to the article at once, and the first control has the focus.
        const uint32_t records = recordsOf(alias);
        press(b, Qt::Key_N, Qt::AltModifier);
        ASSERT_EQ(recordsOf(alias), records + 1);
        EXPECT_TRUE(m->isVisible());
        EXPECT_EQ(xbp::appFocus(), firstControl);
        for (const auto& [name, value] : c.newRow)
            EXPECT_EQ(raw(alias, name), value) << name;
        press(xbp::appFocus(), Qt::Key_Escape);

        const size_t windows = xbp::topLevelParts().size();
        const int areas = openAreas();
        xb::callFunction(c.function, xb::Args());
        settle();
        EXPECT_EQ(xbp::topLevelParts().size(), windows) << "one window";
        EXPECT_EQ(openAreas(), areas);
        EXPECT_EQ(window(c.mask), w);

        press(b, Qt::Key_Escape);
        EXPECT_FALSE(window(c.mask)) << "Esc closes the list";
        EXPECT_FALSE(window(recordMask.c_str()));
        EXPECT_EQ(openAreas(), withList) << "and its tables";
        EXPECT_TRUE(zem::MskAliasget(Value(c.browse)).isNil());
        ASSERT_TRUE(list());
        press(browse(), Qt::Key_Escape);
        ASSERT_FALSE(list());
    }
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// Open side by side, the three follow the article list: another article shows its rows, an article
// without rows none; a redisplay of the same article shows what another station changed. The price
// window holds the article as its index filter.
TEST_F(ArticleSubLists, TheListsFollowTheArticleList)
{
    seed("WTxtSp", {{{"ZUGRIFF", Value(kGruesse)}, {"SPRACHE", Value("ENG")}, {"TEXT", Value("Greetings")}},
                    {{"ZUGRIFF", Value(kLausitz)}, {"SPRACHE", Value("FRA")}, {"TEXT", Value("Histoire")}},
                    {{"ZUGRIFF", Value(kGruesse)}, {"SPRACHE", Value("DEU")}, {"TEXT", Value("Grüße")}}});
    seed("WartPrGr", {{{"DATAREFNRA", Value(kGruesse)}, {"ARTNR", Value("1002")}, {"GRUPPE", Value("1")}, {"VK", Value(12.5)}},
                      {{"DATAREFNRA", Value(kLausitz)}, {"ARTNR", Value("1003")}, {"GRUPPE", Value("1")}, {"VK", Value(30.0)}}});
    seed("WartLief", {{{"DATAREFNRA", Value(kGruesse)}, {"DATAREFNRL", Value(kHoffmann)}, {"LEK", Value(4.2)}},
                      {{"DATAREFNRA", Value(kGruesse)}, {"DATAREFNRL", Value(kKoehler)}, {"LEK", Value(4.5)}},
                      {{"DATAREFNRA", Value(kLausitz)}, {"DATAREFNRL", Value(kKoehler)}, {"LEK", Value(9.0)}}});
    open();
    moveTo("1002");
    for (const char* entry : {"Sprachtexte", "Preisgruppen", "Lieferanten"})
        ASSERT_TRUE(fromList(entry)) << entry;
    auto texts = listOf("560_SP");
    auto prices = listOf("590");
    auto suppliers = listOf("2592");
    ASSERT_TRUE(texts && prices && suppliers);
    auto expectShown = [&](const Texts& t, const Texts& p, const Texts& s) {
        EXPECT_EQ(shownIn(*texts, 1), t);
        EXPECT_EQ(shownIn(*prices, 2), p);
        EXPECT_EQ(shownIn(*suppliers, 1), s);
    };
    expectShown({"DEU", "ENG"}, {"12,50"}, {"70001", "70002"});
    EXPECT_EQ(shownIn(*suppliers, 2), (Texts{"Druckerei Hoffmann GmbH", "Papier Köhler KG"}));
    EXPECT_EQ(window("590")->m(zem::ZM::INdeXFilter).toStr(), kGruesse);
    moveTo("1003");
    expectShown({"FRA"}, {"30,00"}, {"70002"});
    EXPECT_EQ(window("590")->m(zem::ZM::INdeXFilter).toStr(), kLausitz);
    moveTo("1005");
    expectShown({}, {}, {});
    moveTo("1003");
    // Another station changes a price: the list's redisplay of the same article shows it.
    dbe::WorkArea* wa = dbe::areaByAlias(aliasOf("590"));
    ASSERT_TRUE(wa && !wa->eof());
    storeField(wa, "VK", Value(31.0));
    zem::MskDisp(Value("560"));
    settle();
    expectShown({"FRA"}, {"31,00"}, {"70002"});
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The language texts: a new text by keys, its language chosen as "code - name" and stored as the code,
// Tab leaving the memo without a tab character, saved by Ctrl+S and shown again by Enter.
TEST_F(ArticleSubLists, ALanguageTextByKeys)
{
    open();
    moveTo("1002");
    ASSERT_TRUE(fromList("Sprachtexte"));
    auto b = listOf("560_SP");
    const std::string alias = aliasOf("560_SP");
    press(b, Qt::Key_N, Qt::AltModifier);
    auto m = window("560_SPM");
    ASSERT_TRUE(m && m->isVisible());
    auto language = std::dynamic_pointer_cast<zem::XbpGetCombobox>(xbp::appFocus());
    ASSERT_TRUE(language) << "the language has the focus";
    EXPECT_EQ(itemsOf(*language), (Texts{"DEU - Deutsch", "ENG - Englisch", "FRA - Französisch"}));
    language->setCurrentItem(2);
    language->setChanged(true);
    press(language, Qt::Key_Tab);
    auto memo = std::dynamic_pointer_cast<zem::XbpGetMemo>(xbp::appFocus());
    ASSERT_TRUE(memo) << "Tab runs down to the text";
    type(memo, "Greetings");
    press(memo, Qt::Key_Tab);
    EXPECT_NE(xbp::appFocus(), memo) << "Tab leaves the text";
    press(memo, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(raw(alias, "SPRACHE"), "ENG");
    EXPECT_EQ(stored(alias, "TEXT"), "Greetings");
    EXPECT_EQ(raw(alias, "ZUGRIFF"), kGruesse);
    grab("560_SPM", "articles_language_text_mask.png");
    press(xbp::appFocus(), Qt::Key_Escape);
    EXPECT_FALSE(m->isVisible());
    EXPECT_EQ(shownIn(*b, 1), Texts{"ENG"});
    grab("560_SP", "articles_language_texts.png");

    // Read back: Enter shows the stored text and language.
    press(b, Qt::Key_Return);
    ASSERT_TRUE(m->isVisible());
    EXPECT_EQ(xb::trimBlanks(memo->editBuffer()), "Greetings");
    EXPECT_EQ(xb::trimBlanks(language->editBuffer()).substr(0, 3), "ENG");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The text-shortcut languages share browse 202 and the table: both open at once, each closes only its
// own work area, and the one left open keeps following its parent.
TEST_F(ArticleSubLists, ArticleTextsAndShortcutLanguagesSideBySide)
{
    seed("WTxtSp", {{{"ZUGRIFF", Value(kGruesse)}, {"SPRACHE", Value("ENG")}},
                    {{"ZUGRIFF", Value(kLausitz)}, {"SPRACHE", Value("FRA")}}});
    for (bool articleFirst : {true, false}) {
        SCOPED_TRACE(articleFirst ? "the article texts closed first" : "the shortcut languages closed first");
        open();
        moveTo("1002");
        ASSERT_TRUE(fromList("Sprachtexte"));
        zem::TxtSCconfig();
        settle();
        zem::TxtEntWsp(Value("10501"));
        settle();
        auto articleTexts = listOf("560_SP");
        auto shortcutTexts = listOf("903_SP");
        ASSERT_TRUE(articleTexts && shortcutTexts);
        ASSERT_NE(articleTexts, shortcutTexts);
        const std::string articleAlias = aliasOf("560_SP"), shortcutAlias = aliasOf("903_SP");
        ASSERT_NE(articleAlias, shortcutAlias);
        EXPECT_EQ(shownIn(*articleTexts, 1), Texts{"ENG"});

        auto [closing, staying] = articleFirst ? std::pair{articleTexts, shortcutTexts} : std::pair{shortcutTexts, articleTexts};
        const std::string stayingAlias = articleFirst ? shortcutAlias : articleAlias;
        const std::string closingAlias = articleFirst ? articleAlias : shortcutAlias;
        // The text-shortcut list holds the other windows: the article texts close as their parent's close
        // would close them.
        if (articleFirst)
            window("560_SP")->callSlot("close", Value(), Value());
        else
            press(closing, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(window(articleFirst ? "560_SP" : "903_SP"));
        EXPECT_FALSE(dbe::areaByAlias(closingAlias));
        EXPECT_TRUE(dbe::areaByAlias(stayingAlias)) << "the other's area stays open";
        EXPECT_TRUE(staying->m(TB::TbAutoRefresh).toBool());
        if (!articleFirst) {
            // The text-shortcut list held the others; gone, the article list moves again.
            press(listOf("903"), Qt::Key_Escape);
            ASSERT_FALSE(window("903"));
            moveTo("1003");
            EXPECT_EQ(shownIn(*articleTexts, 1), Texts{"FRA"}) << "the article texts still follow";
            press(articleTexts, Qt::Key_Escape);
        } else {
            press(listOf("903"), Qt::Key_Escape);
        }
        EXPECT_FALSE(window("560_SP"));
        EXPECT_FALSE(window("903_SP"));
        EXPECT_FALSE(window("903"));
        ASSERT_TRUE(list());
        press(browse(), Qt::Key_Escape);
    }
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The price lists: the combo offers exactly the context's price lists; a zero price shows blank; a new
// price by keys stores the list's code and the price.
TEST_F(ArticleSubLists, PricesPerPriceList)
{
    seed("Agrp", {{{"KENNUNG", Value("P")}, {"GRUPPE", Value("2")}, {"GRUPPENBEZ", Value("Schulbuchpreis")}}});
    zem::fillAppLists();
    seed("WartPrGr", {{{"DATAREFNRA", Value(kGruesse)}, {"ARTNR", Value("1002")}, {"GRUPPE", Value("1")}, {"VK", Value(0.0)}}});
    open();
    moveTo("1002");
    ASSERT_TRUE(fromList("Preisgruppen"));
    auto b = listOf("590");
    const std::string alias = aliasOf("590");
    press(b, Qt::Key_Return);
    auto m = window("590M");
    ASSERT_TRUE(m && m->isVisible());
    auto vk = field(*m->drawingArea(), "->VK");
    ASSERT_TRUE(vk);
    EXPECT_EQ(xb::trimBlanks(vk->editBuffer()), "") << "zero shows blank";
    auto lists = std::dynamic_pointer_cast<zem::XbpGetCombobox>(xbp::appFocus());
    ASSERT_TRUE(lists) << "the price list has the focus";
    EXPECT_EQ(itemsOf(*lists), (Texts{"1     - Ladenpreis", "2     - Schulbuchpreis"})) << "code and name of each";
    press(lists, Qt::Key_Escape);

    press(b, Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(m->isVisible());
    lists->setCurrentItem(2);
    lists->setChanged(true);
    EXPECT_TRUE(typeInto(vk, "14,90"));
    press(vk, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(raw(alias, "GRUPPE"), "2    ");
    EXPECT_EQ(stored(alias, "VK"), "14.90");
    EXPECT_EQ(raw(alias, "ARTNR"), "1002           ");
    grab("590M", "articles_price_group_mask.png");
    press(xbp::appFocus(), Qt::Key_Escape);
    EXPECT_EQ(shownIn(*b, 1), (Texts{"1", "2"}));
    grab("590", "articles_price_groups.png");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The supplier field: the stored supplier's number; a number typed with blanks is found; an unknown
// number, the start of one and a number of an address that is no supplier are refused with 2687 and the
// row keeps its supplier; an emptied field takes the supplier away; F1 picks from the address list.
TEST_F(ArticleSubLists, TheSupplierFieldTakesSupplierNumbers)
{
    numberWithoutSupplierFlag();
    seed("WartLief", {{{"DATAREFNRA", Value(kGruesse)}, {"DATAREFNRL", Value(kHoffmann)}, {"LEK", Value(4.2)},
                       {"BESTNR", Value("H-1002")}}});
    open();
    moveTo("1002");
    ASSERT_TRUE(fromList("Lieferanten"));
    auto b = listOf("2592");
    const std::string alias = aliasOf("2592");
    press(b, Qt::Key_Return);
    auto m = window("2592M");
    ASSERT_TRUE(m && m->isVisible());
    auto supplier = supplierField();
    ASSERT_TRUE(supplier);
    EXPECT_EQ(xbp::appFocus(), supplier);
    EXPECT_EQ(xb::trimBlanks(supplier->editBuffer()), "70001");
    EXPECT_TRUE(supplier->m(zem::GM::HelpFunc).isBlock()) << "a lookup";

    EXPECT_TRUE(typeInto(supplier, " 70002 "));
    press(supplier, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(raw(alias, "DATAREFNRL"), kKoehler);
    EXPECT_EQ(shownIn(*b, 2), Texts{"Papier Köhler KG"});

    for (const char* refused : {"99999", "700", "70009"}) {
        SCOPED_TRACE(refused);
        shown.clear();
        EXPECT_FALSE(typeInto(supplier, refused)) << "the focus stays";
        EXPECT_EQ(shown, std::vector<int>{w32::articles::kUnknownSupplier});
        press(supplier, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(raw(alias, "DATAREFNRL"), kKoehler) << "the row keeps its supplier";
    }
    shown.clear();
    EXPECT_TRUE(typeInto(supplier, ""));
    press(supplier, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(raw(alias, "DATAREFNRL"), kBlankRef);
    EXPECT_EQ(stored(alias, "BESTNR"), "H-1002");

    // F1: the address list as pick list; Enter hands back the supplier number.
    press(supplier, Qt::Key_F1);
    auto addresses = window("2000");
    ASSERT_TRUE(addresses);
    auto pick = listOf("2000");
    ASSERT_TRUE(pick);
    const std::string addressAlias = aliasOf("2000");
    for (int i = 0; i < 20 && stored(addressAlias, "DATAREFNR") != kHoffmann; ++i)
        press(pick, Qt::Key_Down);
    ASSERT_EQ(stored(addressAlias, "DATAREFNR"), kHoffmann);
    press(pick, Qt::Key_Return);
    EXPECT_FALSE(window("2000")) << "the pick list closed";
    EXPECT_EQ(xb::trimBlanks(supplier->editBuffer()), "70001");
    press(supplier, Qt::Key_Tab);
    press(xbp::appFocus(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(raw(alias, "DATAREFNRL"), kHoffmann);
    // The button beside the field opens the same pick list; Esc hands back nothing.
    auto button = first<xbp::XbpPushButton>(*supplier->parent());
    ASSERT_TRUE(button);
    click(button);
    ASSERT_TRUE(window("2000")) << "the button opens the address list";
    press(listOf("2000"), Qt::Key_Escape);
    EXPECT_FALSE(window("2000"));
    EXPECT_EQ(xb::trimBlanks(supplier->editBuffer()), "70001");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    grab("2592M", "articles_supplier_mask.png");
    press(xbp::appFocus(), Qt::Key_Escape);
    grab("2592", "articles_suppliers.png");
}

// A table without LEKFRACHT: the mask without the freight row, the other rows unchanged. Without a
// rights key nothing takes input: no new row, the fields read only.
TEST_F(ArticleSubLists, SuppliersWithoutFreightPriceAndWithoutRights)
{
    removeTable("WartLief");
    const std::string path = zem::GenFname("WartLief");
    ASSERT_TRUE(dbe::DbCreate(path, dbe::Structure{{"DATAREFNR", 'C', 10, 0}, {"DATAREFNRA", 'C', 10, 0},
                                                    {"DATAREFNRL", 'C', 10, 0}, {"RABATT", 'N', 7, 2},
                                                    {"DATUM", 'D', 8, 0}, {"LEK", 'N', 11, 2},
                                                    {"MINMENGE", 'N', 11, 2}, {"BESTNR", 'C', 20, 0},
                                                    {"BESTTEXT", 'C', 50, 0}, {"BESTTEXT2", 'C', 50, 0},
                                                    {"BESTTEXT3", 'C', 50, 0}, {"BESTTEXT4", 'C', 50, 0}}));
    ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", path, "NEWTABLE", false, false));
    dbe::OrderCreateSpec order;
    order.tag = "WALANLN";
    order.keyText = "DATAREFNRA+DATAREFNRL";
    ASSERT_TRUE(dbe::OrderLayer::ensure(*dbe::current()).create(*dbe::current(), order));
    dbe::DbCloseArea();
    seed("WartLief", {{{"DATAREFNRA", Value(kGruesse)}, {"DATAREFNRL", Value(kHoffmann)}, {"LEK", Value(4.2)}}});

    open();
    moveTo("1002");
    w32::articles::WartLief();
    settle();
    auto b = listOf("2592");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->m(TB::TBRights).toStr(), "") << "no rights without a key";
    const std::string alias = aliasOf("2592");
    auto m = window("2592M");
    ASSERT_TRUE(m);
    EXPECT_EQ(w32test::rowTexts(*m->drawingArea(), alias),
              (Texts{"Lieferant :|:11:", "", "Bestell-Nr. :|BESTNR:20:", "Bestell-Text :|BESTTEXT:50:",
                     ":|BESTTEXT2:50:", ":|BESTTEXT3:50:", ":|BESTTEXT4:50:", "",
                     "Mindest Menge :|MINMENGE:12:@Z 99,999,999.99", "Letzer EK :|LEK:12:@Z 99,999,999.99",
                     "vom :|DATUM:10:", "", "Rabatt :|RABATT:16:@Z 9,999.99%", ""}));
    const uint32_t records = recordsOf(alias);
    press(b, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(recordsOf(alias), records) << "no new row";
    // The mask shown for the row takes no input.
    zem::MskDisp(Value("2592M"));
    settle();
    auto supplier = supplierField();
    ASSERT_TRUE(supplier);
    EXPECT_EQ(xb::trimBlanks(supplier->editBuffer()), "70001");
    typeInto(supplier, "70002");
    press(supplier, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(raw(alias, "DATAREFNRL"), kHoffmann);
    auto lek = field(*m->drawingArea(), "->LEK");
    ASSERT_TRUE(lek);
    typeInto(lek, "9");
    press(lek, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored(alias, "LEK"), "4.20");
}

}  // namespace
