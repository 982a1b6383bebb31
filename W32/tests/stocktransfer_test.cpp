// The stock transfers of an article ("Lagerumbuchungen" from the article list's "Bearbeiten"): the mask
// over the current article (stocks, in and out, new stocks, total, date), following the list; the print
// of the transfer to PDF and its posting (stocks, journal rows in WEin, cleared work fields), the question
// answered no, the article locked elsewhere, the designer and a cancelled print (no posting offered) and a
// journal append failing part way (nothing posted, no row left).
#include "W32/articles/stocktransfer.h"
#include "W32/tests/boxtext.h"
#include "W32/tests/articleprintfixture.h"
#include "W32/tests/demorefs.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/tools/dates.h"
#include "platform/xbp/controls.h"

#include <array>
#include <cctype>
#include <chrono>
#include <functional>
#include <optional>

namespace {

using xb::Value;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

constexpr const char* kMask = "560DIV_B";

// One journal row of a transfer as stored.
struct JournalRow {
    std::string article;
    int warehouse;
    double quantity;
    std::string date, supplier, supplierRef, user, postedBy, postedOn;
    bool operator==(const JournalRow&) const = default;
};
std::ostream& operator<<(std::ostream& os, const JournalRow& r)
{
    return os << r.article << " L" << r.warehouse << " " << r.quantity << " " << r.date << " " << r.supplier << " ["
              << r.supplierRef << "] " << r.user << " " << r.postedBy << " " << r.postedOn;
}

// The quantities (in, out) of the four warehouses.
using Quantities = std::array<std::pair<double, double>, 4>;
const char* const kIn[] = {"BESTANDZ", "BESTAND2Z", "BESTAND3Z", "BESTAND4Z"};
const char* const kOut[] = {"BESTANDA", "BESTAND2A", "BESTAND3A", "BESTAND4A"};
const char* const kStock[] = {"BESTAND", "BESTAND2", "BESTAND3", "BESTAND4"};
const char* const kFresh[] = {"BESTANDN", "BESTAND2N", "BESTAND3N", "BESTAND4N"};

class StockTransfer : public w32test::ArticlePrintSession {
protected:
    StockTransfer() : ArticlePrintSession("UMBUCHUNG.CRD") {}
    void SetUp() override
    {
        ArticlePrintSession::SetUp();
        if (HasFatalFailure())
            return;
        // A lock refused elsewhere is reported after one try.
        zem::ZemDef().set(zem::ZD::NetDelay, Value(0.5));
        setTransferSupplier("70001");
    }
    void TearDown() override
    {
        w32::articles::setTransferRowHook(nullptr);
        ArticlePrintSession::TearDown();
    }
    static void setTransferSupplier(const char* number)
    {
        storeField(dbe::areaByAlias(zem::ZemDef().get(zem::ZD::ValAlias).toStr()), "UMLNR", Value(number));
    }
    // The mask over the list's article artnr, opened from the list's menu.
    void openTransfer(const char* artnr)
    {
        open();
        moveTo(artnr);
        ASSERT_TRUE(chooseMenu(list(), "Bearbeiten", "Lagerumbuchungen"));
        ASSERT_TRUE(window(kMask));
    }
    static std::shared_ptr<zem::XbpGet> maskField(const char* name)
    {
        auto w = window(kMask);
        return w ? field(*w->drawingArea(), name) : nullptr;
    }
    static std::string shownIn(const char* name)
    {
        auto f = maskField(name);
        return f ? xb::trimBlanks(f->editBuffer()) : "(no field)";
    }
    static std::string totalShown()
    {
        auto w = window(kMask);
        std::string found = "(no total)";
        std::function<void(const xbp::XbpPart&)> walk = [&](const xbp::XbpPart& p) {
            for (const xbp::PartRef& c : p.childList()) {
                if (auto s = std::dynamic_pointer_cast<xbp::XbpStatic>(c); s && s->caption.isString()) {
                    const std::string t = xb::trimBlanks(s->caption.asStr());
                    if (!t.empty() && std::isdigit(static_cast<unsigned char>(t[0])))
                        found = t;
                }
                walk(*c);
            }
        };
        if (w)
            walk(*w->drawingArea());
        return found;
    }
    // The quantities and date of the pending transfer of the list's current article, as stored.
    static void enter(const Quantities& q, xb::Date date = {})
    {
        for (size_t i = 0; i < q.size(); ++i) {
            storeField(area(), kIn[i], Value(q[i].first));
            storeField(area(), kOut[i], Value(q[i].second));
        }
        storeField(area(), "WEDATUM", Value(date));
    }
    static double stored(const char* name) { return area()->fieldGet(area()->fieldPos(name)).toNum(); }
    static std::array<double, 4> stocks()
    {
        area()->refresh();
        return {stored(kStock[0]), stored(kStock[1]), stored(kStock[2]), stored(kStock[3])};
    }
    // Every transfer row of the journal that is not deleted, in the order appended.
    static std::vector<JournalRow> journal()
    {
        std::vector<JournalRow> rows;
        EXPECT_TRUE(zem::NeUse(Value("WEin"), Value("JRN")));
        dbe::WorkArea* wa = dbe::areaByAlias("JRN");
        auto text = [wa](const char* n) { return xb::trimBlanks(wa->fieldGet(wa->fieldPos(n)).toStr()); };
        auto date = [wa](const char* n) { return xb::dtoc(wa->fieldGet(wa->fieldPos(n)).toDate()); };
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r) {
            wa->goTo(r);
            if (wa->deleted() || text("RECHNUNG") != "Umbuchung")
                continue;
            rows.push_back(JournalRow{text("DATAREFNRA"), int(wa->fieldGet(wa->fieldPos("DLAGER")).toNum()),
                                      wa->fieldGet(wa->fieldPos("MENGE")).toNum(), date("DATUM"), text("LNR"),
                                      wa->fieldGet(wa->fieldPos("DATAREFNRL")).toStr(), text("BENUTZER"),
                                      text("WBENUTZER"), date("WDATUM")});
        }
        zem::NeUse(Value(), Value("JRN"));
        return rows;
    }
    // The mask's check-mark button.
    static std::shared_ptr<xbp::XbpPushButton> checkMark()
    {
        std::shared_ptr<xbp::XbpPushButton> button;
        if (auto w = window(kMask))
            for (const xbp::PartRef& c : w->drawingArea()->childList())
                if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(c))
                    button = b;
        return button;
    }
    void print(const Value& designer = Value(false))
    {
        seen.clear();
        shown.clear();
        w32::articles::WlWeQuvelFunc(Value(kMask), designer, Value("UMBUCHUNG"), Value("Lagerumbuchung"), Value(),
                                     Value(560.0));
        settle();
    }
};

// The mask shows the stocks of the current article, each quantity left is stored and the new stocks
// recalculated while the total stays the present stock; it follows the list; a second start fronts it;
// without the article list it does not open (2688).
TEST_F(StockTransfer, TheMaskFollowsTheListAndRecalculates)
{
    w32::articles::WartWeQuvel();
    settle();
    EXPECT_FALSE(window(kMask));
    EXPECT_EQ(shown, std::vector<int>{w32::articles::kPrintNeedsWindow});
    shown.clear();

    openTransfer("1001");
    auto w = window(kMask);
    EXPECT_EQ(w->getTitle(), "Lagerumbuchungen");
    EXPECT_EQ(shownIn("BESTAND"), "1.250");
    EXPECT_EQ(shownIn("BESTAND2"), "310");
    EXPECT_EQ(shownIn("BESTAND4"), "12");
    EXPECT_EQ(totalShown(), "1.572");
    EXPECT_FALSE(maskField("BESTAND")->isEnabled()) << "the stock is posted, not typed";
    EXPECT_FALSE(maskField("BESTANDN")->isEnabled());
    EXPECT_EQ(xbp::appFocus(), maskField("BESTANDZ")) << "the first field is warehouse 1's in";

    EXPECT_TRUE(typeInto(maskField("BESTANDZ"), "5"));
    EXPECT_TRUE(typeInto(maskField("BESTANDA"), "3"));
    EXPECT_TRUE(typeInto(maskField("BESTAND4Z"), "40"));
    EXPECT_EQ(stored("BESTANDZ"), 5);
    EXPECT_EQ(stored("BESTANDA"), 3);
    EXPECT_EQ(stored("BESTANDN"), 1252);
    EXPECT_EQ(stored("BESTAND4N"), 52);
    EXPECT_EQ(stored("BESTAND"), 1250) << "typing posts nothing";
    EXPECT_EQ(shownIn("BESTANDN"), "1.252");
    EXPECT_EQ(totalShown(), "1.572") << "the total is the present stock";
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);

    w32::articles::WartWeQuvel();
    settle();
    EXPECT_EQ(window(kMask), w) << "fronted, not opened again";

    moveTo("1002");
    EXPECT_EQ(shownIn("BESTAND"), "2.400");
    EXPECT_EQ(totalShown(), "3.790");
    EXPECT_EQ(shownIn("BESTANDZ"), "0");
    grab(kMask, "stock_transfer.png", window(kMask)->currentSize().w, window(kMask)->currentSize().h);
    moveTo("1001");
    EXPECT_EQ(shownIn("BESTANDZ"), "5") << "an unposted transfer stays with its article";

    // Closed, the list moves on without it.
    w->callSlot("close", Value(), Value());
    settle();
    EXPECT_FALSE(window(kMask));
    moveTo("1002");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The print and posting: per case the quantities and date entered, the answer to 2672, the stocks, the
// journal rows and the work fields afterwards.
TEST_F(StockTransfer, PrintAndPosting)
{
    const std::string today = xb::dtoc(xb::Date::today());
    const struct {
        const char* name;
        const char* supplier;
        Quantities quantities;
        xb::Date date;
        int answer;
        std::array<double, 4> stocks;
        std::vector<JournalRow> rows;
    } cases[] = {
        {"in and out per warehouse",
         "70001",
         {{{5, 3}, {0, 10}, {0, 0}, {7, 0}}},
         xb::Date::fromYmd(2026, 11, 3),
         1,
         {1252, 300, 0, 19},
         {{kStadt, 1, 5, "03.11.2026", "70001", kHoffmann, "DEMO", "DEMO", "03.11.2026"},
          {kStadt, 1, -3, "03.11.2026", "70001", kHoffmann, "DEMO", "DEMO", "03.11.2026"},
          {kStadt, 2, -10, "03.11.2026", "70001", kHoffmann, "DEMO", "DEMO", "03.11.2026"},
          {kStadt, 4, 7, "03.11.2026", "70001", kHoffmann, "DEMO", "DEMO", "03.11.2026"}}},
        {"no date: today; a supplier number no address has",
         "99999",
         {{{0, 0}, {0, 0}, {2, 0}, {0, 0}}},
         {},
         1,
         {1250, 310, 2, 12},
         {{kStadt, 3, 2, today, "99999", "          ", "DEMO", "DEMO", today}}},
        {"no supplier number", "", {{{0, 1}, {0, 0}, {0, 0}, {0, 0}}}, {}, 1, {1249, 310, 0, 12},
         {{kStadt, 1, -1, today, "", "          ", "DEMO", "DEMO", today}}},
        {"answered no", "70001", {{{4, 0}, {0, 0}, {0, 0}, {0, 0}}}, {}, 2, {1250, 310, 0, 12}, {}},
    };
    open();
    moveTo("1001");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setTransferSupplier(c.supplier);
        for (size_t i = 0; i < 4; ++i)
            storeField(area(), kStock[i], Value(i == 0 ? 1250.0 : i == 1 ? 310.0 : i == 2 ? 0.0 : 12.0));
        enter(c.quantities, c.date);
        storeField(area(), "BESTANDN", Value(77.0));
        answer = c.answer;
        const int pdfs = saved;
        print();
        EXPECT_EQ(saved, pdfs + 1) << "printed first";
        EXPECT_EQ(shown, std::vector<int>{w32::articles::kPostTransfer});
        EXPECT_EQ(stocks(), c.stocks);
        EXPECT_EQ(journal(), c.rows);
        const bool posted = !c.rows.empty();
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(stored(kIn[i]), posted ? 0 : c.quantities[i].first) << kIn[i];
            EXPECT_EQ(stored(kOut[i]), posted ? 0 : c.quantities[i].second) << kOut[i];
        }
        EXPECT_EQ(stored("BESTANDN"), posted ? 0 : 77) << "the new stocks cleared by a posting";
        EXPECT_EQ(area()->fieldGet(area()->fieldPos("WEDATUM")).toDate().empty(), posted || c.date.empty());
        // Every posted row stays: the next case starts from a clean journal.
        if (posted) {
            ASSERT_TRUE(zem::NeUse(Value("WEin"), Value("CLR")));
            dbe::WorkArea* wa = dbe::areaByAlias("CLR");
            for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
                wa->goTo(r);
                if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("RECHNUNG")).toStr()) == "Umbuchung" && wa->rlock()) {
                    EXPECT_TRUE(wa->deleteRecord());
                    EXPECT_TRUE(wa->commit());
                    wa->unlock();
                }
            }
            zem::NeUse(Value(), Value("CLR"));
        }
    }
    // The card as printed (the last case: 4 in, not posted): article, the four warehouses, the new stock.
    const std::string page = lastPdf();
    for (const char* t : {"Lagerumbuchung", "1001", "Die Stadt am Fluss", "Lager 4", "1.254", "1.250"})
        EXPECT_NE(page.find(t), std::string::npos) << t << "\n" << page;
    galleryPages("stock_transfer_card");
}

// Nothing is posted when the article is locked at another station (102), after the designer or a
// cancelled print dialog (no question), or when a journal row cannot be appended part way (2696: the rows
// appended before are gone again); the entries stay for a later attempt.
TEST_F(StockTransfer, RefusedPostingsChangeNothing)
{
    open();
    moveTo("1001");
    const Quantities q{{{5, 3}, {0, 10}, {0, 0}, {7, 0}}};
    enter(q, xb::Date::fromYmd(2026, 11, 3));
    const std::array<double, 4> before = stocks();
    std::optional<oxa::test::HeldElsewhere> held;
    const struct {
        const char* name;
        std::function<void()> arrange;
        Value designer;
        std::vector<int> messages;
        std::vector<std::string> windows;
    } cases[] = {
        {"article locked elsewhere",
         [&] { held.emplace(area()->path(), area()->recNo()); },
         Value(false),
         {w32::articles::kPostTransfer, zem::msg::RecordLockFailed},
         {}},
        {"designer", [] {}, Value(true), {}, {"Designer"}},
        {"print dialog cancelled", [this] { cancelDialog = true; }, Value(false), {}, {}},
        {"third journal row refused",
         [&] {
             // The identity counter held elsewhere: the next row gets no identity.
             zem::setDataRefWait(std::chrono::milliseconds(200));
             w32::articles::setTransferRowHook([&](int row) {
                 if (row == 2)
                     held.emplace(zem::GenFname("DataRef", Value("D")), 1);
             });
         },
         Value(false),
         {w32::articles::kPostTransfer, w32::articles::kTransferNotPosted},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cancelDialog = false;
        c.arrange();
        print(c.designer);
        held.reset();
        w32::articles::setTransferRowHook(nullptr);
        zem::setDataRefWait(std::chrono::seconds(10));
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(seen, c.windows);
        EXPECT_EQ(stocks(), before);
        EXPECT_TRUE(journal().empty()) << ::testing::PrintToString(journal());
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(stored(kIn[i]), q[i].first) << kIn[i];
            EXPECT_EQ(stored(kOut[i]), q[i].second) << kOut[i];
        }
        EXPECT_FALSE(area()->fieldGet(area()->fieldPos("WEDATUM")).toDate().empty());
    }
    print(Value(1.0));
    EXPECT_TRUE(shown.empty() && seen.empty());
}

// A quantity whose new stock (N 7), journal quantity (WEin MENGE, N 10 2) or own field would not fit is
// refused where it is typed (2705, naming the field and what it holds): the focus stays, the stocks, the
// entries and the journal are unchanged. Entered past the mask (an earlier version, another program),
// the posting refuses it before its first row.
TEST_F(StockTransfer, QuantitiesThatDoNotFitAreRefused)
{
    w32test::BoxTexts box;
    const struct {
        const char* name;
        const char* artnr;
        double stock;  // warehouse 1, set before; 0: as installed
        const char* field;
        const char* typed;
        const char* named;  // in the message
    } cases[] = {
        {"out 2,000,000 of 85: the stock would go below -999,999", "1005", 0, "BESTANDA", "2000000", "BESTAND "},
        {"in 9,999,999 on 2,400: the stock would pass 9,999,999", "1002", 0, "BESTANDZ", "9999999", "BESTAND "},
        {"out 1,000,000 of 1,500,000: the journal's quantity", "1001", 1500000, "BESTANDA", "1000000", "MENGE"},
        {"in 10,000,000: eight digits for a field of seven", "1001", 0, "BESTAND2Z", "10000000", "\"Zugang Lager 2\""},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        moveTo(c.artnr);
        if (c.stock)
            storeField(area(), "BESTAND", Value(c.stock));
        if (!window(kMask))
            openTransfer(c.artnr);
        const std::array<double, 4> before = stocks();
        shown.clear();
        EXPECT_FALSE(typeInto(maskField(c.field), c.typed)) << "the focus stays in the field";
        EXPECT_EQ(shown, std::vector<int>{zem::msg::ValueTooLarge});
        EXPECT_NE(box.last.find(c.named), std::string::npos) << box.last;
        EXPECT_EQ(stored(c.field), 0) << "the entry is not taken";
        EXPECT_EQ(stocks(), before);
        EXPECT_TRUE(journal().empty());
        // The clerk gives up: the old value comes back, the focus may leave.
        shown.clear();
        EXPECT_TRUE(typeInto(maskField(c.field), "0"));
        EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown) << box.last;
    }

    // Entered past the mask: the posting refuses before its first row.
    moveTo("1005");
    enter({{{0, 2000000}, {0, 0}, {5, 0}, {0, 0}}});
    answer = 1;
    print();
    EXPECT_EQ(shown, (std::vector<int>{w32::articles::kPostTransfer, zem::msg::ValueTooLarge}));
    EXPECT_EQ(stocks(), (std::array<double, 4>{85, 30, 0, 0}));
    EXPECT_TRUE(journal().empty()) << ::testing::PrintToString(journal());
    EXPECT_EQ(stored("BESTANDA"), 2000000) << "the entries stay for a correction";
}

// A quantity the field cannot hold as typed is refused where it is typed, naming the field by its label
// (the column's heading and the row's warehouse): decimals the field has none for, a ninth digit the
// picture would cut, a date typed into it, eight digits for a field of seven (2705). The focus stays,
// nothing is stored; the check mark then posts nothing.
TEST_F(StockTransfer, AQuantityTheFieldCannotHoldAsTypedIsRefused)
{
    w32test::BoxTexts box;
    const struct {
        const char* typed;
        int message;
        const char* why;
    } cases[] = {
        {"12,5", zem::getmsg::NotAsTyped, "das Feld \"Zugang Lager 3\" nimmt keine Nachkommastellen auf, nicht 12,5"},
        {"12.5", zem::getmsg::NotAsTyped, "das Feld \"Zugang Lager 3\" nimmt keine Nachkommastellen auf, nicht 12.5"},
        {"123456789", zem::getmsg::NotAsTyped,
         "das Feld \"Zugang Lager 3\" nimmt höchstens 8 Stellen vor dem Komma auf, nicht 123456789"},
        {"20.12.2026", zem::getmsg::NotAsTyped, "das Feld \"Zugang Lager 3\" nimmt nur eine Zahl auf, nicht 20.12.2026"},
        {"12345678", zem::msg::ValueTooLarge, "das Feld \"Zugang Lager 3\" nimmt -999.999 bis 9.999.999 auf, nicht 12.345.678"},
    };
    openTransfer("1002");
    const std::array<double, 4> before = stocks();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        shown.clear();
        EXPECT_FALSE(typeInto(maskField("BESTAND3Z"), c.typed)) << "the focus stays in the field";
        EXPECT_EQ(shown, std::vector<int>{c.message});
        EXPECT_NE(w32test::oneBlank(box.last).find(c.why), std::string::npos) << box.last;
        EXPECT_EQ(stored("BESTAND3Z"), 0) << "nothing stored";
        // Leaving again is refused again until the quantity is typed anew.
        shown.clear();
        press(maskField("BESTAND3Z"), Qt::Key_Tab);
        EXPECT_EQ(xbp::appFocus(), maskField("BESTAND3Z"));
        EXPECT_EQ(shown, std::vector<int>{c.message});
    }
    // The check mark with the refused entry still in the field: no quantity is posted.
    auto button = checkMark();
    ASSERT_TRUE(button);
    answer = 1;
    click(button);
    if (auto forms = XbpZemBrowse::find(Value(200)))
        press(forms, Qt::Key_Return);
    settle();
    EXPECT_EQ(stocks(), before);
    EXPECT_TRUE(journal().empty()) << ::testing::PrintToString(journal());
    EXPECT_EQ(stored("BESTAND3Z"), 0);
    // Typed as the field holds it, the quantity is taken.
    EXPECT_TRUE(typeInto(maskField("BESTAND3Z"), "12"));
    EXPECT_EQ(stored("BESTAND3Z"), 12);
}

// As a clerk does it: quantities typed into the mask, the check mark, Enter on the form, yes to the
// question; the mask shows the posted stocks and the form choice is closed.
TEST_F(StockTransfer, TypedPrintedAndPostedFromTheMask)
{
    openTransfer("1002");
    EXPECT_TRUE(typeInto(maskField("BESTANDA"), "40"));
    EXPECT_TRUE(typeInto(maskField("BESTAND2Z"), "40"));
    auto button = checkMark();
    ASSERT_TRUE(button);
    click(button);
    auto forms = XbpZemBrowse::find(Value(200));
    ASSERT_TRUE(forms) << "the form choice opened";
    EXPECT_EQ(xb::trimBlanks(zem::listwin::fieldOf(forms->alias(), "BEZEICH").toStr()), "Lagerumbuchung");
    press(forms, Qt::Key_Return);
    settle();
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(shown, std::vector<int>{w32::articles::kPostTransfer});
    EXPECT_EQ(stocks(), (std::array<double, 4>{2360, 890, 500, 40}));
    EXPECT_EQ(journal().size(), 2u);
    EXPECT_FALSE(window("200")) << "the form choice closed";
    EXPECT_EQ(shownIn("BESTAND"), "2.360");
    EXPECT_EQ(shownIn("BESTANDA"), "0");
    EXPECT_EQ(totalShown(), "3.790");
}

}  // namespace
