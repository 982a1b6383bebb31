// The production costs of the article list's current article: the windows "Pressungen" and "Kosten" from
// the list's menu (each its kind only, following the list, one window per kind, new rows belonging to the
// article and kind), the voucher PDFs of a cost row (dropped on the list, shown as buttons, deleted by a
// right click), the supplier field; and the production-cost print to PDF (totals, suppliers per row,
// designer samples, the list back on its row, the refusal without the window).
#include "W32/articles/articleservices.h"
#include "W32/articles/costs.h"
#include "W32/tests/articleprintfixture.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/maskrows.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/registry/aliasslots.h"
#include "platform/macro/macro.h"
#include "platform/report/job.h"
#include "platform/report/tests/pdftext.h"
#include "platform/tools/files.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dragdrop.h"
#include "platform/xbp/stddialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMimeData>
#include <QUrl>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace fsys = std::filesystem;
namespace rp = xb::report;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
namespace slot = zem::slot;
using Texts = std::vector<std::string>;

constexpr int kRemark = 1;                       // the column of BEMERK in both lists

using Row = std::vector<std::pair<const char*, Value>>;
Row cost(const char* article, const char* kind, const char* remark, double amount, const char* supplier,
         const char* subsidy)
{
    return {{"DATAREFNRA", Value(article)}, {"ART", Value(kind)},       {"BEMERK", Value(remark)},
            {"GESAMT", Value(amount)},      {"DATAREFNRL", Value(supplier)}, {"ZUSCHUSS", Value(subsidy)}};
}

// The print's dialogs are answered in every test (the print goes to PDF).
class Costs : public w32test::ArticlePrintSession {
protected:
    Costs() : ArticlePrintSession("KOSTEN.LST") {}
    void SetUp() override
    {
        ArticlePrintSession::SetUp();
        if (HasFatalFailure())
            return;
        zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            texts.push_back(box.text);
            return answer;
        });
        // 1001: three production costs (a supplier, a subsidy without one, a supplier no address carries,
        // whose subsidy flag is empty) and a pressing; 1002: one production cost. Each row its identity.
        seed("PKosten", {cost(kStadt, "S", "Satz", 1200.10, kHoffmann, "N"),
                         cost(kStadt, "S", "Druckkostenzuschuss", 500.05, "", "J"),
                         cost(kStadt, "P", "Pressung Erstauflage", 300.00, kKoehler, "N"),
                         cost(kStadt, "S", "Papier", 800.20, "0000000998", ""),
                         cost(kGruesse, "S", "Lektorat", 450.00, kKoehler, "N")});
        dbe::WorkArea* wa = nullptr;
        ASSERT_TRUE(zem::NeUse(Value("PKosten"), Value("IDS")));
        wa = dbe::areaByAlias("IDS");
        for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
            wa->goTo(r);
            if (!xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr()).empty())
                continue;
            ASSERT_TRUE(wa->rlock());
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos("DATAREFNR"), Value("00000095" + std::to_string(10 + r))));
            EXPECT_TRUE(wa->commit());
            wa->unlock();
        }
        zem::NeUse(Value(), Value("IDS"));
    }
    static std::shared_ptr<XbpZemBrowse> listOf(const char* mask) { return XbpZemBrowse::of(zem::MskGetTb(Value(mask))); }
    static std::string aliasOf(const char* mask)
    {
        auto w = window(mask);
        return w ? w->cargo[2].toStr() : std::string();
    }
    static std::string stored(const std::string& alias, const char* name)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        if (!wa || wa->eof())
            return "(none)";
        const Value v = wa->fieldGet(wa->fieldPos(name));
        return v.isNumeric() ? xb::trimBlanks(xb::xbStr(v)) : xb::trimBlanks(v.toStr());
    }
    static uint32_t recordsOf(const std::string& alias)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        return wa ? wa->lastRec() : 0;
    }
    // The production costs of the current article, the cost list on the row with that remark.
    void openCosts(const char* artnr = "1001", const char* remark = "Satz")
    {
        open();
        moveTo(artnr);
        ASSERT_TRUE(chooseMenu(list(), "Auswertungen", "Produktionskosten"));
        auto b = listOf("560SKOSTEN");
        ASSERT_TRUE(b);
        const std::string alias = aliasOf("560SKOSTEN");
        b->TBGOTop();
        for (int i = 0; i < 5 && stored(alias, "BEMERK") != remark; ++i)
            press(b, Qt::Key_Down);
        ASSERT_EQ(stored(alias, "BEMERK"), remark);
    }
    // The voucher button n of the cost mask.
    static std::shared_ptr<xbp::XbpPushButton> voucherButton(int n)
    {
        auto m = window("560SKOSTENM");
        std::shared_ptr<xbp::XbpPushButton> found;
        std::function<void(const xbp::XbpPart&)> walk = [&](const xbp::XbpPart& p) {
            for (const xbp::PartRef& c : p.childList()) {
                if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(c);
                    b && b->caption.toStr() == "Beleg " + std::to_string(n))
                    found = b;
                walk(*c);
            }
        };
        if (m)
            walk(*m->drawingArea());
        return found;
    }
    // Files dropped on the cost list as a file manager drops them.
    static void dropOnCosts(const std::vector<std::string>& files)
    {
        auto b = listOf("560SKOSTEN");
        ASSERT_TRUE(b && b->widget());
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string& f : files)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
        mime.setUrls(urls);
        const QPoint at = b->widget()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b->widget(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b->widget(), &dropped);
        settle();
    }

    std::vector<std::string> texts;
};

// Each window shows its kind of the article list's current article, names the article in its title and
// follows the list; a second call fronts it and opens nothing; a new row belongs to the article and the
// kind; Esc closes the window and its three tables.
TEST_F(Costs, TheTwoWindowsShowTheirKindOfTheCurrentArticle)
{
    w32::articles::WArtTonKosten();
    settle();
    EXPECT_FALSE(window("560SKOSTEN")) << "no article list, nothing";
    EXPECT_TRUE(shown.empty());
    open();
    const int withList = openAreas();
    const struct {
        const char* entry;
        const char* function;
        const char* mask;
        int browse;
        const char* title;
        const char* kind;
        Texts rows1001, rows1002;
        bool recordMask;
    } cases[] = {
        {"Pressungen", "WArtEnterKOsten", "560PRESS", 2500, "Pressungen", "P", {"Pressung Erstauflage"}, {}, false},
        {"Produktionskosten", "WArtTonKosten", "560SKOSTEN", 2501, "Kosten", "S",
         {"Satz", "Druckkostenzuschuss", "Papier"}, {"Lektorat"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        moveTo("1001");
        ASSERT_TRUE(chooseMenu(list(), "Auswertungen", c.entry));
        auto w = window(c.mask);
        ASSERT_TRUE(w);
        auto b = listOf(c.mask);
        ASSERT_TRUE(b);
        EXPECT_EQ(w->getTitle(), std::string(c.title) + " 1001");
        EXPECT_EQ(shownIn(*b, kRemark), c.rows1001);
        expectTablesInSlots(c.browse, {{slot::PKosten, "PKOSTEN"}, {slot::Adressen, "ADRESSEN"}, {slot::WkUmsatz, "WKUMSATZ"}});
        EXPECT_EQ(zem::XbpZemBrowse::of(zem::Tbget(Value(double(c.browse)))), b);
        EXPECT_EQ(bool(window((std::string(c.mask) + "M").c_str())), c.recordMask);

        // The list moves to 1002: the window follows.
        moveTo("1002");
        EXPECT_EQ(w->getTitle(), std::string(c.title) + " 1002");
        EXPECT_EQ(shownIn(*b, kRemark), c.rows1002);

        // A second call: the same window, its rows read again.
        const size_t windows = xbp::topLevelParts().size();
        const int areas = openAreas();
        xb::callFunction(c.function, xb::Args());
        settle();
        EXPECT_EQ(xbp::topLevelParts().size(), windows);
        EXPECT_EQ(openAreas(), areas);
        EXPECT_EQ(window(c.mask), w);

        // A new row: the article and the kind.
        const std::string alias = aliasOf(c.mask);
        const uint32_t records = recordsOf(alias);
        press(b, Qt::Key_N, Qt::AltModifier);
        ASSERT_EQ(recordsOf(alias), records + 1);
        EXPECT_EQ(stored(alias, "DATAREFNRA"), kGruesse);
        EXPECT_EQ(stored(alias, "ART"), c.kind);
        if (c.recordMask) {
            EXPECT_EQ(xbp::appFocus(), xbp::partFromValue(zem::MskGetFirstget(Value("560SKOSTENM"))))
                << "the supplier field first";
            press(xbp::appFocus(), Qt::Key_Escape);
        }
        press(b, Qt::Key_Escape);
        if (window(c.mask))
            press(b, Qt::Key_Escape);
        EXPECT_FALSE(window(c.mask)) << "Esc closes the window";
        EXPECT_EQ(openAreas(), withList) << "and its tables";
        EXPECT_TRUE(zem::MskAliasget(Value(double(c.browse))).isNil());
    }
    // Both open at once never mix their kinds.
    moveTo("1001");
    ASSERT_TRUE(chooseMenu(list(), "Auswertungen", "Pressungen"));
    ASSERT_TRUE(chooseMenu(list(), "Auswertungen", "Produktionskosten"));
    EXPECT_EQ(shownIn(*listOf("560PRESS"), kRemark), Texts{"Pressung Erstauflage"});
    EXPECT_EQ(shownIn(*listOf("560SKOSTEN"), kRemark), (Texts{"Satz", "Druckkostenzuschuss", "Papier"}));
    grab("560PRESS", "articles_pressings.png");
    grab("560SKOSTEN", "articles_production_costs.png");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The cost mask: its rows from the top; the supplier field shows the row's supplier, takes a known number
// and refuses an unknown one (2690), the row keeping its supplier.
TEST_F(Costs, TheCostMaskAndItsSupplierField)
{
    openCosts("1001", "Satz");
    auto b = listOf("560SKOSTEN");
    const std::string alias = aliasOf("560SKOSTEN");
    press(b, Qt::Key_Return);
    auto m = window("560SKOSTENM");
    ASSERT_TRUE(m && m->isVisible());
    EXPECT_EQ(m->getTitle(), "Maske Kosten 1001");
    EXPECT_EQ(w32test::rowTexts(*m->drawingArea(), alias),
              (Texts{" | ", "", "Gesamt :|GESAMT:12:@Z 99,999,999.99", "", "Bemerkung :|BEMERK:50:", "",
                     "Auflage :|AUFLAGE:12:@Z 99,999,999", "Nachdruck :|[NACHDRUCK]", "", "Zuschuss :|[ZUSCHUSS]", "",
                     "vom :|DATUM:10:", "Rechnung :|RECHNUNG:20:", "", "Lieferant :|:11:", ""}));
    auto supplier = zem::XbpGet::of(zem::MskGetFirstget(Value("560SKOSTENM")));
    ASSERT_TRUE(supplier);
    EXPECT_EQ(xbp::appFocus(), supplier);
    EXPECT_EQ(xb::trimBlanks(supplier->editBuffer()), "70001");
    EXPECT_TRUE(supplier->m(zem::GM::HelpFunc).isBlock()) << "a lookup";

    EXPECT_TRUE(typeInto(supplier, "70002"));
    press(supplier, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored(alias, "DATAREFNRL"), kKoehler);
    shown.clear();
    EXPECT_FALSE(typeInto(supplier, "99999")) << "the focus stays";
    EXPECT_EQ(shown, std::vector<int>{w32::articles::kUnknownCostSupplier});
    press(supplier, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored(alias, "DATAREFNRL"), kKoehler) << "the row keeps its supplier";
    typeInto(supplier, "70001");
    auto amount = field(*m->drawingArea(), "->GESAMT");
    ASSERT_TRUE(amount);
    typeInto(amount, "1234,5");
    press(amount, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored(alias, "GESAMT"), "1234.50");
    EXPECT_EQ(stored(alias, "DATAREFNRL"), kHoffmann);
    grab("560SKOSTENM", "articles_production_cost_mask.png", 520, 420);
}

// Vouchers: a dropped PDF becomes the lowest free voucher of the current row and its button shows; the
// fourth is refused; a right click deletes one after yes and hides its button; another row has its own.
TEST_F(Costs, DroppedPdfsBecomeTheRowsVouchers)
{
    const fsys::path files = temp.path() / "drop";
    fsys::create_directories(files);
    auto make = [&](const char* name) {
        std::ofstream(files / name, std::ios::binary) << "%PDF-1.4 " << name;
        return (files / name).string();
    };
    const std::string a = make("a.pdf"), b = make("b.pdf"), c = make("c.pdf"), d = make("d.pdf"), e = make("e.pdf");
    openCosts("1001", "Satz");
    const std::string alias = aliasOf("560SKOSTEN");
    const std::string ref = stored(alias, "DATAREFNR");
    press(listOf("560SKOSTEN"), Qt::Key_Return);
    ASSERT_TRUE(window("560SKOSTENM"));
    auto voucher = [&](int n) {
        std::ifstream in(xb::resolvePath(w32::articles::attachmentPath(ref, "kosten/", n)), std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("-");
    };
    auto buttons = [&] {
        std::string s;
        for (int n = 1; n <= 3; ++n)
            s += voucherButton(n) && voucherButton(n)->isVisible() ? char('0' + n) : '-';
        return s;
    };
    EXPECT_EQ(buttons(), "---");
    const std::string all = w32::articles::kAllTaken;
    const struct {
        const char* what;
        std::vector<std::string> dropped;
        int rightClick;  // the button right-clicked (answered yes) before the drop; 0 none
        std::string one, two, three, buttons, said;
    } cases[] = {
        {"first, two at once: only the first", {a, b}, 0, "%PDF-1.4 a.pdf", "-", "-", "1--", ""},
        {"second", {c}, 0, "%PDF-1.4 a.pdf", "%PDF-1.4 c.pdf", "-", "12-", ""},
        {"third", {d}, 0, "%PDF-1.4 a.pdf", "%PDF-1.4 c.pdf", "%PDF-1.4 d.pdf", "123", ""},
        {"fourth refused", {e}, 0, "%PDF-1.4 a.pdf", "%PDF-1.4 c.pdf", "%PDF-1.4 d.pdf", "123", all},
        {"the second deleted", {}, 2, "%PDF-1.4 a.pdf", "-", "%PDF-1.4 d.pdf", "1-3", "1519"},
        {"then the free second filled", {e}, 0, "%PDF-1.4 a.pdf", "%PDF-1.4 e.pdf", "%PDF-1.4 d.pdf", "123", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        shown.clear();
        texts.clear();
        if (k.rightClick) {
            auto button = voucherButton(k.rightClick);
            ASSERT_TRUE(button);
            QTest::mouseClick(button->widget(), Qt::RightButton, {}, button->widget()->rect().center());
            settle();
        }
        if (!k.dropped.empty())
            dropOnCosts(k.dropped);
        EXPECT_EQ(voucher(1), k.one);
        EXPECT_EQ(voucher(2), k.two);
        EXPECT_EQ(voucher(3), k.three);
        EXPECT_EQ(buttons(), k.buttons);
        std::string said;
        for (size_t i = 0; i < shown.size(); ++i)
            said += shown[i] == 2 ? texts[i].substr(0, texts[i].find(';')) : std::to_string(shown[i]);
        EXPECT_NE(said.find(k.said), std::string::npos) << said;
        EXPECT_EQ(k.said.empty(), said.empty()) << said;
    }
    // Another row has none of them.
    press(listOf("560SKOSTEN"), Qt::Key_Down);
    EXPECT_EQ(stored(alias, "BEMERK"), "Druckkostenzuschuss");
    EXPECT_EQ(buttons(), "---");
    press(listOf("560SKOSTEN"), Qt::Key_Up);
    EXPECT_EQ(buttons(), "123");
}

// --- The print --------------------------------------------------------------------------------------

class CostPrint : public Costs {
protected:
    void SetUp() override
    {
        Costs::SetUp();
        if (HasFatalFailure())
            return;
        w32::articles::setCostPrintHook([this](int job) {
            names.clear();
            for (const rp::DefinedName& d : rp::definedNames(job))
                names[{d.kind, d.name}] = d.contents;
        });
    }
    void TearDown() override
    {
        w32::articles::setCostPrintHook(nullptr);
        Costs::TearDown();
    }
    void print(const Value& designer = Value(false))
    {
        names.clear();
        seen.clear();
        shown.clear();
        w32::articles::WartkostenPrFunc(Value("560SKOSTEN"), designer, Value("KOSTEN"), Value("Herstellkosten"),
                                        Value(), Value(2501.0));
        settle();
    }
    double number(const char* name) const
    {
        auto it = names.find({0, name});
        return it == names.end() ? NAN : xb::xbVal(xb::trimBlanks(it->second)).toNum();
    }

    std::map<std::pair<int, std::string>, std::string> names;
};

// Per article: the totals (subsidy only for "J"; "N" and an empty flag are costs; pressings never), the
// article's variables, each row with its supplier on the page (a supplier no address carries prints
// none); the list stands on its row again.
TEST_F(CostPrint, TheTotalsAndTheSuppliersOfEachRow)
{
    openCosts("1001", "Druckkostenzuschuss");
    const std::string alias = aliasOf("560SKOSTEN");
    const struct {
        const char* artnr;
        double costs, subsidies;
        std::vector<std::string> onPage, notOnPage;
    } cases[] = {
        {"1001", 2000.30, 500.05,
         {"Die Stadt am Fluss", "3-927451-01-0", "Satz", "70001", "Druckerei Hoffmann GmbH", "Papier",
          "Druckkostenzuschuss", "2.000,30", "500,05"},
         {"Pressung", "Papier Köhler"}},
        {"1002", 450, 0, {"Lektorat", "70002", "Papier Köhler KG", "450,00"}, {"Satz", "Druckerei Hoffmann"}},
        {"1005", 0, 0, {"Pilze sammeln im Spreewald"}, {"Satz", "Lektorat", "7000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.artnr);
        moveTo(c.artnr);
        const double before = dbe::areaByAlias(alias)->recNo();
        const int pdfs = saved;
        print();
        EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
        EXPECT_EQ(saved, pdfs + 1);
        EXPECT_NEAR(number("Gesamtkosten"), c.costs, 0.005);
        EXPECT_NEAR(number("ZuschussEUR"), c.subsidies, 0.005);
        EXPECT_EQ(xb::trimBlanks(names[{0, "Artikel"}]), c.artnr);
        const std::string page = lastPdf();
        for (const std::string& t : c.onPage)
            EXPECT_NE(page.find(t), std::string::npos) << t << "\n" << page;
        for (const std::string& t : c.notOnPage)
            EXPECT_EQ(page.find(t), std::string::npos) << t << "\n" << page;
        EXPECT_EQ(dbe::areaByAlias(alias)->recNo(), before) << "the list on its row";
    }
    // The page as the gallery's picture: build/W32/tests/production_costs-1.png.
    moveTo("1001");
    print();
    galleryPages("production_costs");
}

// The supplier fields of one row: the supplier's number and name; both empty for an identity no address
// carries and for none.
TEST_F(CostPrint, TheSupplierFieldsOfARow)
{
    ASSERT_TRUE(zem::NeUse(Value("Adressen"), Value("ADRT")));
    zem::Nesetorder(Value("ADRDREF"));
    zem::ll13ModuleInit();
    const int job = int(zem::llCall(zem::llRowOf("LlJobOpen"), {}).toNum());
    ASSERT_GT(job, 0);
    for (const auto& [ref, lnr, name] : {std::tuple{kHoffmann, "70001", "Druckerei Hoffmann GmbH"},
                                         {kKoehler, "70002", "Papier Köhler KG"}, {"0000000998", "", ""},
                                         {"          ", "", ""}}) {
        SCOPED_TRACE(ref);
        w32::articles::WKAlAdrsynch(Value(double(job)), Value("ADRT"), Value(ref));
        EXPECT_EQ(xb::trimBlanks(rp::fieldValue(job, "Lieferant_LNR").toStr()), lnr);
        EXPECT_EQ(xb::trimBlanks(rp::fieldValue(job, "Lieferant_Name").toStr()), name);
    }
    rp::jobClose(job);
    zem::ll13ModuleExit();
    zem::NeUse(Value(), Value("ADRT"));
}

// The designer shows the sample supplier; a number as the designer flag prints nothing; without the cost
// window (or the article list) message 2688 and nothing printed; from the menu through the form choice.
TEST_F(CostPrint, DesignerRefusalsAndTheMenu)
{
    xb::macroEval("WartKOstenPr()");
    settle();
    EXPECT_EQ(shown, std::vector<int>{w32::articles::kPrintNeedsWindow});
    EXPECT_FALSE(window("200"));
    print();
    EXPECT_EQ(shown, std::vector<int>{w32::articles::kPrintNeedsWindow});
    EXPECT_EQ(saved, 0);

    openCosts();
    print(Value(true));
    EXPECT_EQ(seen, std::vector<std::string>{"Designer"});
    EXPECT_EQ(names[(std::pair<int, std::string>{1, "Lieferant_LNR"})], "7000");
    EXPECT_FALSE(names[(std::pair<int, std::string>{1, "Lieferant_Name"})].empty());
    print(Value(1.0));
    EXPECT_TRUE(names.empty() && seen.empty() && shown.empty());
    EXPECT_EQ(saved, 0);

    // From the cost window's own menu entry in the article list: the form choice, Enter prints.
    ASSERT_TRUE(chooseMenu(list(), "Bearbeiten", "Produktionskosten drucken"));
    auto forms = XbpZemBrowse::find(Value(200));
    ASSERT_TRUE(forms) << "the form choice opened";
    EXPECT_EQ(xb::trimBlanks(zem::listwin::fieldOf(forms->alias(), "BEZEICH").toStr()), "Herstellkosten");
    press(forms, Qt::Key_Return);
    settle();
    EXPECT_EQ(saved, 1);
    EXPECT_NE(lastPdf().find("Druckerei Hoffmann GmbH"), std::string::npos);
    if (window("200"))
        press(XbpZemBrowse::find(Value(200)), Qt::Key_Escape);

    // The cost window's own bar: "Archiv" → "Liste" offers the forms of the list of any browse.
    ASSERT_TRUE(chooseMenu(window("560SKOSTEN"), "Archiv", "Liste"));
    forms = XbpZemBrowse::find(Value(200));
    ASSERT_TRUE(forms) << "the form choice of the cost list opened";
    EXPECT_EQ(xb::trimBlanks(zem::listwin::fieldOf(forms->alias(), "PROFIL").toStr()), "2501_PRN");
    press(forms, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(window("200"));
    // The pressings print nothing: their bar has no "Archiv" whose "Liste" would print the costs.
    ASSERT_TRUE(chooseMenu(list(), "Auswertungen", "Pressungen"));
    ASSERT_TRUE(window("560PRESS"));
    EXPECT_FALSE(chooseMenu(window("560PRESS"), "Archiv", "Liste"));
    EXPECT_FALSE(window("200"));
}

// The shipped form uses every name of the print.
TEST(CostForm, TheShippedFormUsesEveryName)
{
    std::ifstream in(std::string(OXA_SOURCE_DIR) + "/install/vorlagen/KOSTEN.LST");
    const std::string form((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(form.empty());
    for (const char* name :
         {"Artikel", "Titel", "ISBN", "Auflage", "Gesamtkosten", "ZuschussEUR", "Lieferant_LNR", "Lieferant_Name"})
        EXPECT_NE(form.find(name), std::string::npos) << name;
}

}  // namespace
