// A customer's article history over lines the posting archived: opened from the address list's "Aktionen"
// → "Kunde" → "Belege" → "Artikelhistorie", it shows the customer's history lines (credit notes negative),
// follows the list with its rows and title, opens once, and closes its tables and display actions.
#include "W32/statistics/articlehistory.h"
#include "W32/tests/postedfixture.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/rights.h"
#include "platform/macro/macro.h"
#include "platform/tools/dates.h"
#include "platform/xbp/part.h"

#include <string>
#include <vector>

namespace {

using w32test::Line;
using xb::Value;
using zem::XbpZemBrowse;
namespace slot = zem::slot;
using Texts = std::vector<std::string>;

constexpr const char* kHistory = "2000_ARTIKEL_H";

class ArticleHistory : public w32test::PostedDocs {
protected:
    void SetUp() override
    {
        PostedDocs::SetUp();
        if (HasFatalFailure())
            return;
        const w32test::Fields history{{"AHISTORIE", Value(true)}};
        // Kempe: 3 of 1002 invoiced and 1 given back, 4 of 1001 outside the history; Lorenz: 5 of 1003.
        posted(w32test::kInvoices, "000500", w32test::kKempe,
               {{"1002", 3, 33.36, 2, history}, {"1001", 4, 82.24, 2}});
        posted(w32test::kCredits, "000501", w32test::kKempe, {{"1002", 1, 11.12, 2, history}});
        posted(w32test::kInvoices, "000502", w32test::kLorenz, {{"1003", 5, 163.55, 2, history}},
               {{"KUNR", Value("20002")}});
        shown.clear();
    }

    static std::shared_ptr<XbpZemBrowse> browseOf(const char* mask) { return XbpZemBrowse::of(zem::MskGetTb(Value(mask))); }
    static std::string addressAlias()
    {
        auto w = window("2000");
        return w ? w->cargo[2].toStr() : std::string();
    }
    void openAddresses()
    {
        xb::callFunction("Adressen", xb::Args());
        settle();
        ASSERT_TRUE(browseOf("2000"));
    }
    // The address list moved by keys onto the address of that identity.
    void moveTo(const std::string& ref)
    {
        auto b = browseOf("2000");
        ASSERT_TRUE(b);
        press(b, Qt::Key_PageUp, Qt::ControlModifier);
        for (int i = 0; i < 40 && w32test::trim(get(addressAlias(), "DATAREFNR")) != ref; ++i)
            press(b, Qt::Key_Down);
        ASSERT_EQ(w32test::trim(get(addressAlias(), "DATAREFNR")), ref);
    }
    // The rows shown: those with a text in the first column.
    static int rowsOf(XbpZemBrowse& b)
    {
        int n = 0;
        for (int r = 1; r <= b.filledRows(); ++r)
            n += !xb::trimBlanks(b.getColumn(1)->dataArea()->getCell(r).toStr()).empty();
        return n;
    }
    // The display actions of the address list that belong to the history.
    static int historyActions()
    {
        auto rec = zem::ZemMasken::find(Value("2000"));
        int n = 0;
        for (const Value& pair : rec ? rec->items(zem::MK::ZemDispCodeblocks) : std::vector<Value>{})
            n += pair.isArray() && pair.arrayLen() >= 2 && pair[1].toStr() == kHistory;
        return n;
    }
};

TEST_F(ArticleHistory, TheHistoryOfTheCustomerFollowsTheAddressList)
{
    const int before = openAreas();
    w32::statistics::WkunArtH();
    settle();
    EXPECT_FALSE(window(kHistory)) << "no address list, nothing";
    EXPECT_EQ(openAreas(), before);
    EXPECT_EQ(w32::statistics::WKunS(Value("1002")), "") << "no address list, no key";

    openAddresses();
    moveTo(w32test::kKempe);
    const int withList = openAreas();
    ASSERT_TRUE(chooseMenuPath(window("2000"), {"Aktionen", "Kunde", "Belege", "Artikelhistorie"}));
    auto w = window(kHistory);
    ASSERT_TRUE(w && w->isVisible());
    EXPECT_EQ(w->getTitle(), "Archiv für 20001 Buchhandlung Kempe");
    EXPECT_EQ(w->owner(), window("2000")) << "a child of the address list";
    EXPECT_EQ(w->m(zem::ZM::ZemSynchAlias).toStr(), addressAlias());
    auto b = browseOf(kHistory);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->proNr(), 576);
    std::string rights = zem::GetKeyRights("70201081601");
    std::erase_if(rights, [](char c) { return std::string_view("KLMN").find(c) != std::string_view::npos; });
    EXPECT_EQ(b->m(zem::TB::TBRights).toStr(), rights);
    expectTablesInSlots(576, {{slot::WhRePos, "WhRePos"}, {slot::WArtikel, "Wartikel", "G"}, {slot::WhRech, "WhRech"}});
    EXPECT_EQ(historyActions(), 2) << "the scope and the title follow the list";

    // The invoice's and the credit note's line of 1002, the credit note negative; 1001 is not in the history.
    EXPECT_EQ(columnTexts(*b, "Artikel-Nr."), (Texts{"1002", "1002"}));
    EXPECT_EQ(columnTexts(*b, "Menge"), (Texts{"3,00", "-1,00"}));
    EXPECT_EQ(columnTexts(*b, "Bezeichnung"), (Texts{"Schöne Grüße aus Görlitz", "Schöne Grüße aus Görlitz"}));
    EXPECT_EQ(columnTexts(*b, "Rechnung"), (Texts{"000500 20.03.2026", "000501 20.03.2026"}));
    const std::string today = xb::dtoc(xb::Date::today());
    EXPECT_EQ(columnTexts(*b, "angelegt am"), (Texts{today, today})) << "the day the lines were archived";
    EXPECT_EQ(w32::statistics::WKunS(Value("  ab-12 ")), std::string("J") + w32test::kKempe + "AB-12");
    EXPECT_EQ(w32::statistics::WKunS(Value("1002"), Value("9999")), "") << "a mask that is not open";

    moveTo(w32test::kLorenz);
    EXPECT_EQ(w->getTitle(), "Archiv für 20002 Lorenz Verlag");
    EXPECT_EQ(columnTexts(*b, "Menge"), Texts{"5,00"});
    EXPECT_EQ(w32::statistics::WKunS(Value("1003")), std::string("J") + w32test::kLorenz + "1003");
    moveTo(w32test::kNoAccount);
    EXPECT_EQ(rowsOf(*b), 0) << "a customer without history";
    moveTo(w32test::kKempe);
    EXPECT_EQ(columnTexts(*b, "Menge"), (Texts{"3,00", "-1,00"}));

    // A second call fronts the one window.
    const size_t windows = xb::xbp::topLevelParts().size();
    const int areas = openAreas();
    w32::statistics::WkunArtH();
    xb::macroEval("WkunArtH('2000')");
    settle();
    EXPECT_EQ(xb::xbp::topLevelParts().size(), windows);
    EXPECT_EQ(openAreas(), areas);
    EXPECT_EQ(historyActions(), 2);

    // Read only: Delete and Enter change nothing.
    const uint32_t lines = area(zem::MskAliasget(Value(576), Value(slot::WhRePos)).toStr()).lastRec();
    press(b, Qt::Key_Delete);
    press(b, Qt::Key_Return);
    EXPECT_EQ(area(zem::MskAliasget(Value(576), Value(slot::WhRePos)).toStr()).lastRec(), lines);
    EXPECT_TRUE(window(kHistory));
    EXPECT_EQ(xb::xbp::topLevelParts().size(), windows);

    w->setSize({760, 260});
    settle();
    ASSERT_TRUE(w->widget()->grab().save((QString(W32_GALLERY_DIR) + QStringLiteral("/statistics_article_history.png"))));

    // Esc closes the window, its tables and its display actions; the list goes on without them.
    press(b, Qt::Key_Escape);
    EXPECT_FALSE(window(kHistory));
    EXPECT_EQ(openAreas(), withList);
    EXPECT_TRUE(zem::MskAliasget(Value(576)).isNil());
    EXPECT_EQ(historyActions(), 0);
    moveTo(w32test::kLorenz);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

}  // namespace
