// The royalty statement over the chain article list → authors → statements of a new installation with
// rows seeded per test: hand-reckoned statements printed to PDFs through the report layer (each report
// name as the job holds it, the page's text, what is written back), the special-sales text, the ways a
// run ends without settling the statement, the preview choice, the run from the statements' menu; and the
// two author criteria in a worker thread over its own author table.
#include "W32/articles/articleservices.h"
#include "W32/articles/royalty.h"
#include "W32/statistics/selopen.h"
#include "W32/tests/articlesfixture.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/pdfcapture.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/threadaliases.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/report/job.h"
#include "platform/report/tests/pdftext.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/xbp/stddialogs.h"

#include <QDialog>
#include <QFileDialog>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace fsys = std::filesystem;
namespace rp = xb::report;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
namespace slot = zem::slot;
using w32::articles::WartApPrFunc;
using Fields = std::vector<std::pair<const char*, Value>>;

// Every name the statement defines, in the order of its definitions (kind 0 variable, 1 field).
const std::vector<std::pair<int, const char*>> kNames{
    {1, "Bank"}, {1, "Blz"}, {1, "Konto"}, {0, "Bank"}, {0, "Blz"}, {0, "Konto"}, {0, "Anrede"}, {0, "Vorname"},
    {0, "Name"}, {0, "Zusatz"}, {0, "ZusatzII"}, {0, "ZusatzIII"}, {0, "ZusatzIV"}, {0, "Titel"}, {0, "Strasse"},
    {0, "plz"}, {0, "Ort"}, {0, "Land"}, {0, "SteuerNr"}, {0, "AutorenNr"}, {0, "AutorMwSt"},
    {0, "Sondervrkauf_text"}, {0, "AbrechnungsJahr"}, {1, "AbrechnungsJahr"}, {1, "Jahresanfangsbestand"},
    {1, "Inventurdifferenz"}, {1, "Zugang_Druck"}, {1, "abz_Freiexemplare"}, {1, "abz_Honorarfreier"},
    {1, "abz_Sonderverkaeufe"}, {1, "abz_sonstigeNicht"}, {1, "VerkaufteExemplare"}, {1, "Honorar_pro_stueck_proz"},
    {1, "Honorar_pro_stueck_Euro"}, {1, "Honorar_Sonderverkaeufe"}, {1, "Honorar_Sonderverkaeufe_Anteil"},
    {1, "Honorar_Sonderverkaeufe_Menge"}, {1, "Honorar_Gesamt"}, {1, "Honorar_Gesamt_Anteil"}, {1, "Honorar_Anteil"},
    {1, "Honorar_MwSt_Satz"}, {1, "Honorar_MwSt"}, {1, "Honorar_Verrechnung"}, {1, "Honorar_Vorschuss"}};

class Royalty : public w32test::ArticleSession {
protected:
    void SetUp() override
    {
        ArticleSession::SetUp();
        if (HasFatalFailure())
            return;
        // A lock refused elsewhere is reported after one try.
        zem::ZemDef().set(zem::ZD::NetDelay, Value(0.5));
        seed("WaAutor", {{{"DATAREFNRA", Value(kStadt)}, {"DATAREFNRV", Value(kBrueckner)}, {"ANR", Value("50001")}},
                         {{"DATAREFNRA", Value(kGruesse)}, {"DATAREFNRV", Value(kSchroeder)}, {"ANR", Value("50002")}}});
        seed("Wartab", {{{"DATAREFNRA", Value(kStadt)}, {"DATAREFNRV", Value(kBrueckner)}, {"ABRECHNUNG", Value("2025")},
                         {"SONDERF", Value(7)}, {"ABETRAG", Value(11.11)}}});
        // Special sales of 1001: one in 2024 at the author's percentage, two in 2025 (the first at the
        // author's, the second at its own), one of another article.
        seed("WaAuSv", {{{"DATAREFNRA", Value(kStadt)}, {"DATUM", Value(xb::Date::fromYmd(2024, 3, 1))},
                         {"MENGE", Value(10)}, {"VK", Value(12.0)}, {"BEMERKUNG", Value("  Messe Leipzig ")}},
                        {{"DATAREFNRA", Value(kStadt)}, {"DATUM", Value(xb::Date::fromYmd(2025, 5, 10))},
                         {"MENGE", Value(20)}, {"VK", Value(9.95)}, {"BEMERKUNG", Value("Buchclub")}},
                        {{"DATAREFNRA", Value(kStadt)}, {"DATUM", Value(xb::Date::fromYmd(2025, 11, 2))},
                         {"MENGE", Value(5)}, {"VK", Value(15.0)}, {"PROZP", Value(8)}, {"BEMERKUNG", Value("Schulamt")}},
                        {{"DATAREFNRA", Value(kGruesse)}, {"DATUM", Value(xb::Date::fromYmd(2025, 6, 1))},
                         {"MENGE", Value(99)}, {"VK", Value(10.0)}, {"BEMERKUNG", Value("fremd")}}});
        seed("Abanken", {{{"DATAREFNR", Value("0000000901")}, {"DATAREFNRK", Value(kBrueckner)},
                          {"BANK", Value("Berliner Sparkasse")}, {"BLZ", Value("10050000")}, {"KONTO", Value("6603012345")}}});
        w32::articles::S_Vorschau = false;
        // Files go below the test's own folder.
        previousDir = fsys::current_path();
        fsys::current_path(temp.path());
        fsys::create_directories(temp.path() / "tmp");
        fsys::create_directories(temp.path() / "pdf");
        if (const char* t = std::getenv("TMPDIR"))
            previousTmp = t;
        setenv("TMPDIR", (temp.path() / "tmp").c_str(), 1);
        xbp::setStandardDialogHook([this](QWidget* w) { onDialog(w); });
        previousPrintHook = zem::setPrintDialogHook([this](const zem::PrintDialogView& v) { onPrintDialog(v); });
        w32::articles::setRoyaltyPrintHook([this](int job) {
            names.clear();
            for (const rp::DefinedName& d : rp::definedNames(job))
                names[{d.kind, xb::upperAscii(d.name)}] = d;
        });
        startsOn("PDF");
    }
    void TearDown() override
    {
        w32::articles::setRoyaltyPrintHook(nullptr);
        xbp::setStandardDialogHook(nullptr);
        zem::setPrintDialogHook(previousPrintHook);
        fsys::current_path(previousDir);
        if (previousTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previousTmp.c_str(), 1);
        w32::articles::S_Vorschau = true;
        ArticleSession::TearDown();
    }

    // The print dialog: the preview box as the case wants it (what it offered is kept), then OK or close.
    void onPrintDialog(const zem::PrintDialogView& v)
    {
        ++printDialogs;
        for (const auto& r : v.rows)
            if (auto box = std::dynamic_pointer_cast<zem::XbpchkBox>(r.control); box && r.label == "Vorschau : ") {
                previewOffered = box->getData().toBool();
                box->setData(Value(preview));
            }
        if (cancelDialog)
            xbp::postAppEvent(xbe::P_Close, Value(), Value(), v.window);
        else
            xbp::postAppEvent(xbe::P_Activate, Value(), Value(), v.ok);
    }
    // The layer's windows: the file to save goes to pdf/<n>.pdf (or is cancelled); the preview and the
    // designer are noted and closed.
    void onDialog(QWidget* w)
    {
        w32test::answerReportWindow(w, [this] { return pdfPath(++saved); }, seen, cancelSave);
    }
    fsys::path pdfPath(int n) const { return temp.path() / "pdf" / (std::to_string(n) + ".pdf"); }
    std::string lastPdf() const
    {
        std::string all;
        for (const std::string& page : rp::test::pdfPages(pdfPath(saved).string()))
            all += page;
        return all;
    }
    // Where the forms' next print goes (a PDF file, or the printer, which a ticked preview replaces): the
    // printer defaults of the user and the client.
    static void startsOn(const char* medium)
    {
        const fsys::path dir = fsys::path(zem::GenFname("USER", Value("S"), Value(" "))) / "DEMO";
        for (const auto& sub : {dir, dir / "M0001"}) {
            fsys::create_directories(sub);
            std::ofstream(sub / "HONORAR.LST.ausgabe") << "Ziel=" << medium << "\n";
        }
    }

    // The article list on 1001 with its authors and the first author's statements.
    void openChain(const char* artnr = "1001")
    {
        open();
        moveTo(artnr);
        ASSERT_TRUE(chooseMenu(list(), "Auswertungen", "Autoren"));
        ASSERT_TRUE(chooseMenu(window("2615"), "Autor", "Autor Abrechnungen"));
        ASSERT_TRUE(window("2616"));
    }
    static xb::dbe::WorkArea* slotArea(int browse, int slotNo)
    {
        return dbe::areaByAlias(zem::MskAliasget(Value(browse), Value(slotNo)).toStr());
    }
    static xb::dbe::WorkArea* addresses() { return slotArea(2615, slot::Adressen); }
    static xb::dbe::WorkArea* authorRow() { return slotArea(2615, slot::WaAutor); }
    static xb::dbe::WorkArea* statement() { return slotArea(2616, slot::Wartab); }
    static void store(xb::dbe::WorkArea* wa, const Fields& fields)
    {
        for (const auto& [name, v] : fields)
            storeField(wa, name, v);
    }
    static double number(xb::dbe::WorkArea* wa, const char* name) { return wa->fieldGet(wa->fieldPos(name)).toNum(); }
    void print(const Value& designer = Value(false))
    {
        names.clear();
        seen.clear();
        shown.clear();
        startsOn(preview ? "PRN" : "PDF");
        WartApPrFunc(Value("2615"), designer, Value("HONORAR"), Value("Honorarabrechnung"), Value(), Value(560.0));
        settle();
    }
    // A number the job holds under a field's name (NaN when it has none).
    double fieldNumber(const char* name) const
    {
        auto it = names.find({1, xb::upperAscii(name)});
        return it == names.end() ? NAN : xb::xbVal(xb::trimBlanks(it->second.contents)).toNum();
    }
    std::string variable(const char* name) const
    {
        auto it = names.find({0, xb::upperAscii(name)});
        return it == names.end() ? "(undefined)" : it->second.contents;
    }

public:
    fsys::path previousDir;
    std::string previousTmp;
    zem::PrintDialogHook previousPrintHook;
    std::map<std::pair<int, std::string>, rp::DefinedName> names;
    std::vector<std::string> seen;
    int saved = 0, printDialogs = 0;
    bool preview = false, previewOffered = false, cancelDialog = false, cancelSave = false;
};

// The statements reckoned by hand: the article's price, the author's terms and VAT, the statement's year
// and copies; each report name as the job holds it, the page, the written special-sales copies and amount.
TEST_F(Royalty, StatementsReckonedByHand)
{
    openChain();
    struct Case {
        const char* what;
        double vk;
        Fields author, address, stmt;
        std::map<std::string, double> fields;  // report fields expected
        double sonderf, abetrag;
        std::vector<std::string> onPage;
    };
    // Base: no VAT, no share, 1000 copies sold, 500 advanced, nothing settled; 2023 has no special sales.
    const Fields base{{"PROZP", Value(10)}, {"PROZS", Value(5)}, {"ANTEIL", Value(0)}, {"BABRECH", Value(0)},
                      {"VORSCHUSS", Value(500)}};
    const Fields noVat{{"MWST", Value("N")}, {"MWST_SATZ", Value(0)}};
    const Fields y2023{{"ABRECHNUNG", Value("2023")}, {"VERKAUFTE", Value(1000)}, {"VERRECHNET", Value(12.5)},
                       {"VORSCHUSS", Value(300)}, {"ABESTAND", Value(2500)}, {"IBESTDIV", Value(-3)},
                       {"ZUGANG", Value(1000)}, {"FREIE", Value(40)}, {"HONORARF", Value(10)}, {"VERKAUFTN", Value(2)}};
    auto with = [](Fields f, const Fields& more) {
        f.insert(f.end(), more.begin(), more.end());
        return f;
    };
    // 1000 at 20.00 x 10 %: a share of 1000 on which VAT is reckoned.
    const Fields share1000{{"VERKAUFTE", Value(500)}};
    const Case cases[] = {
        {"19.90 at 10 % x 1000", 19.90, base, noVat, y2023,
         {{"Honorar_pro_stueck_Euro", 1.99}, {"Honorar_Gesamt", 1990}, {"Honorar_Gesamt_Anteil", 1990},
          {"Honorar_MwSt_Satz", 0}, {"Honorar_MwSt", 0}, {"Honorar_Sonderverkaeufe", 0},
          {"Honorar_Sonderverkaeufe_Menge", 0}, {"VerkaufteExemplare", 1000}, {"Honorar_pro_stueck_proz", 10},
          {"Honorar_Verrechnung", 12.5}, {"Honorar_Vorschuss", 300}, {"Jahresanfangsbestand", 2500},
          {"Inventurdifferenz", -3}, {"Zugang_Druck", 1000}, {"abz_Freiexemplare", 40}, {"abz_Honorarfreier", 10},
          {"abz_Sonderverkaeufe", 7}, {"abz_sonstigeNicht", 2}, {"Honorar_Anteil", 0}},
         0, 1490,
         {"Honorarabrechnung 2023", "Friedrich Brückner", "1,99 Euro", "1.990,00 Euro", "Berliner Sparkasse",
          "Das Honorar wird ohne Umsatzsteuer abgerechnet."}},
        {"share 50, 100 settled", 19.90, with(base, {{"ANTEIL", Value(50)}, {"BABRECH", Value(100)}}), noVat, y2023,
         {{"Honorar_Gesamt", 1990}, {"Honorar_Gesamt_Anteil", 995}, {"Honorar_Anteil", 50}}, 0, 395,
         {"Ihr Anteil 50,00 %", "995,00 Euro"}},
        {"VAT kind 2 at 7 %", 20.00, with(base, {{"VORSCHUSS", Value(0)}}), {{"MWST", Value("J")}, {"MWST_SATZ", Value(2)}},
         with(y2023, share1000),
         {{"Honorar_Gesamt_Anteil", 1000}, {"Honorar_MwSt_Satz", 7}, {"Honorar_MwSt", 70}}, 0, 1070,
         {"zuzüglich Umsatzsteuer 7,00 %", "70,00 Euro"}},
        {"VAT kind 0 takes rate 1", 20.00, with(base, {{"VORSCHUSS", Value(0)}}),
         {{"MWST", Value("J")}, {"MWST_SATZ", Value(0)}}, with(y2023, share1000),
         {{"Honorar_MwSt_Satz", 19}, {"Honorar_MwSt", 190}, {"Honorar_Gesamt_Anteil", 1000}}, 0, 1190, {"190,00 Euro"}},
        {"VAT kind 1", 20.00, with(base, {{"VORSCHUSS", Value(0)}}), {{"MWST", Value("J")}, {"MWST_SATZ", Value(1)}},
         with(y2023, share1000), {{"Honorar_MwSt_Satz", 19}, {"Honorar_MwSt", 190}}, 0, 1190, {}},
        {"VAT kind 3: no VAT", 20.00, with(base, {{"VORSCHUSS", Value(0)}}), {{"MWST", Value("J")}, {"MWST_SATZ", Value(3)}},
         with(y2023, share1000), {{"Honorar_MwSt_Satz", 0}, {"Honorar_MwSt", 0}}, 0, 1000, {}},
        {"no VAT whatever the kind", 20.00, with(base, {{"VORSCHUSS", Value(0)}}),
         {{"MWST", Value("N")}, {"MWST_SATZ", Value(2)}}, with(y2023, share1000),
         {{"Honorar_MwSt_Satz", 0}, {"Honorar_MwSt", 0}}, 0, 1000, {}},
        {"the per-copy royalty rounded half away from zero on 15 digits", 1.15,
         with(base, {{"PROZP", Value(50)}, {"VORSCHUSS", Value(0)}}), noVat, with(y2023, {{"VERKAUFTE", Value(100)}}),
         {{"Honorar_pro_stueck_Euro", 0.58}, {"Honorar_Gesamt", 58}}, 0, 58, {}},
        // 20 x 9.95 / 100 x 5 = 9.95 and 5 x 15.00 / 100 x 8 = 6.00; the 2024 row and the other article's
        // left out.
        {"two special sales of 2025", 19.90, with(base, {{"BABRECH", Value(5.95)}, {"VORSCHUSS", Value(1000)}}), noVat,
         with(y2023, {{"ABRECHNUNG", Value("2025")}}),
         {{"Honorar_Sonderverkaeufe", 15.95}, {"Honorar_Sonderverkaeufe_Menge", 25},
          {"Honorar_Sonderverkaeufe_Anteil", 15.95}, {"Honorar_Gesamt", 2005.95}, {"Honorar_Gesamt_Anteil", 2005.95}},
         25, 1000, {"Sonderverkauf Buchclub 20 Stück", "Sonderverkauf Schulamt 5 Stück", "2.005,95 Euro"}},
        {"special sales with a share of 40", 19.90, with(base, {{"ANTEIL", Value(40)}, {"VORSCHUSS", Value(0)}}), noVat,
         with(y2023, {{"ABRECHNUNG", Value("2025")}}),
         {{"Honorar_Sonderverkaeufe", 15.95}, {"Honorar_Sonderverkaeufe_Anteil", 6.38},
          {"Honorar_Gesamt_Anteil", 802.38}},
         25, 802.38, {}},
        // 10 x 12.00 / 100 x 5 (the author's percentage).
        {"the special sale of 2024", 19.90, with(base, {{"VORSCHUSS", Value(0)}}), noVat,
         with(y2023, {{"ABRECHNUNG", Value("2024")}, {"VERKAUFTE", Value(0)}}),
         {{"Honorar_Sonderverkaeufe", 6}, {"Honorar_Sonderverkaeufe_Menge", 10}, {"Honorar_Gesamt", 6}}, 10, 6,
         {"Sonderverkauf Messe Leipzig 10 Stück"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeField(area(), "VK", Value(c.vk));
        store(authorRow(), base);
        store(authorRow(), c.author);
        store(addresses(), c.address);
        store(statement(), {{"SONDERF", Value(7)}, {"ABETRAG", Value(11.11)}});
        store(statement(), c.stmt);
        const int before = saved;
        print();
        EXPECT_EQ(saved, before + 1) << "one PDF";
        EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
        for (const auto& [name, value] : c.fields)
            EXPECT_NEAR(fieldNumber(name.c_str()), value, 0.005) << name;
        const std::string page = lastPdf();
        for (const std::string& text : c.onPage)
            EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
        EXPECT_NEAR(number(statement(), "SONDERF"), c.sonderf, 1e-9);
        EXPECT_NEAR(number(statement(), "ABETRAG"), c.abetrag, 0.005);
    }
    // The names of the last run: each of them, in its order, with its type, and the address and bank.
    std::vector<std::pair<int, std::string>> order, expected;
    std::vector<std::pair<uint64_t, std::pair<int, std::string>>> placed;
    for (const auto& [key, d] : names)
        for (const auto& [kind, name] : kNames)
            if (key.first == kind && key.second == xb::upperAscii(name)) {
                placed.push_back({d.order, {kind, name}});
                const bool numeric = kind == 1 && std::string(name) != "AbrechnungsJahr" && std::string(name) != "Bank" &&
                                     std::string(name) != "Blz" && std::string(name) != "Konto";
                EXPECT_EQ(d.type, numeric ? rp::kTypeNumber : rp::kTypeText) << name;
            }
    std::sort(placed.begin(), placed.end());
    for (const auto& p : placed)
        order.push_back(p.second);
    for (const auto& [kind, name] : kNames)
        expected.emplace_back(kind, name);
    EXPECT_EQ(order, expected);
    for (const auto& [name, value] : {std::pair{"Bank", "Berliner Sparkasse"}, {"Blz", "10050000"},
                                      {"Konto", "6603012345"}, {"Name", "Brückner"}, {"Titel", "Dr."},
                                      {"plz", "10437"}, {"Land", "D"}, {"SteuerNr", "34/215/60817"},
                                      {"AutorenNr", "50001"}, {"AutorMwSt", "N"}, {"AbrechnungsJahr", "2024"}})
        EXPECT_EQ(xb::trimBlanks(variable(name)), value) << name;
    EXPECT_EQ(xb::trimBlanks(names.at({1, "BANK"}).contents), "") << "the bank fields stay empty";
}

// The special-sales text character for character: a line per counted row in reading order, the remark
// trimmed, the pictures trimmed, each line ending with CR LF; empty without a counted row.
TEST_F(Royalty, TheSpecialSalesTextCharacterForCharacter)
{
    openChain();
    store(authorRow(), {{"PROZP", Value(10)}, {"PROZS", Value(5)}});
    for (const auto& [year, text] :
         {std::pair{"2025", "Sonderverkauf Buchclub 20 Stück zum Netto-Preis 9,95 Euro  (9,95 Euro )\r\n"
                            "Sonderverkauf Schulamt 5 Stück zum Netto-Preis 15,00 Euro  (6,00 Euro )\r\n"},
          {"2024", "Sonderverkauf Messe Leipzig 10 Stück zum Netto-Preis 12,00 Euro  (6,00 Euro )\r\n"},
          {"2023", ""}}) {
        SCOPED_TRACE(year);
        store(statement(), {{"ABRECHNUNG", Value(year)}});
        print();
        EXPECT_EQ(variable("Sondervrkauf_text"), text);
    }
}

// Only a statement that went out is settled: after a print and a preview; not after the designer, a
// number as the designer flag, a cancelled print dialog, a cancelled save (abort), with the statement
// locked by another process; without an author row or a statement nothing runs (2689).
TEST_F(Royalty, TheStatementIsSettledOnlyWhenItWentOut)
{
    openChain();
    store(authorRow(), {{"PROZP", Value(10)}, {"PROZS", Value(5)}, {"VORSCHUSS", Value(500)}});
    storeField(area(), "VK", Value(19.90));
    store(addresses(), {{"MWST", Value("N")}});
    store(statement(), {{"VERKAUFTE", Value(1000)}});
    struct Case {
        const char* what;
        std::function<void(Royalty&)> setUp;
        Value designer;
        bool written;
        std::vector<std::string> seen;
        std::vector<int> messages;
        int dialogs;
    } cases[] = {
        {"print", nullptr, Value(false), true, {}, {}, 1},
        {"preview", [](Royalty& t) { t.preview = true; }, Value(false), true, {"Vorschau"}, {}, 1},
        {"designer", nullptr, Value(true), false, {"Designer"}, {}, 0},
        {"a number as the designer flag", nullptr, Value(1.0), false, {}, {}, 0},
        {"print dialog cancelled", [](Royalty& t) { t.cancelDialog = true; }, Value(false), false, {}, {}, 1},
        {"save cancelled", [](Royalty& t) { t.cancelSave = true; }, Value(false), false, {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        preview = cancelDialog = cancelSave = false;
        printDialogs = 0;
        if (c.setUp)
            c.setUp(*this);
        store(statement(), {{"SONDERF", Value(7)}, {"ABETRAG", Value(11.11)}});
        print(c.designer);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(printDialogs, c.dialogs);
        EXPECT_NEAR(number(statement(), "SONDERF"), c.written ? 25 : 7, 1e-9);
        EXPECT_NEAR(number(statement(), "ABETRAG"), c.written ? 1505.95 : 11.11, 0.005);
    }
    preview = cancelDialog = cancelSave = false;

    // Locked elsewhere: printed, the lock's message, nothing written.
    store(statement(), {{"SONDERF", Value(7)}, {"ABETRAG", Value(11.11)}});
    {
        oxa::test::HeldElsewhere held(zem::GenFname("WARTAB"), statement()->recNo());
        ASSERT_TRUE(held.held());
        const int before = saved;
        print();
        EXPECT_EQ(saved, before + 1);
        EXPECT_EQ(shown, std::vector<int>{102});
    }
    EXPECT_NEAR(number(statement(), "SONDERF"), 7, 1e-9);
    EXPECT_NEAR(number(statement(), "ABETRAG"), 11.11, 0.005);

    // 1002's author has no statement; 1003 has no author: nothing printed, 2689.
    for (const char* artnr : {"1002", "1003"}) {
        SCOPED_TRACE(artnr);
        printDialogs = 0;
        moveTo(artnr);
        if (auto authors = zem::XbpZemBrowse::of(zem::MskGetTb(Value("2615"))))
            authors->refreshAll();
        settle();
        ASSERT_TRUE(window("2616")) << "the statements follow the author list";
        const int before = saved;
        print();
        EXPECT_EQ(shown, std::vector<int>{w32::articles::kNoStatement});
        EXPECT_EQ(saved, before);
        EXPECT_EQ(printDialogs, 0);
        EXPECT_TRUE(names.empty()) << "no job";
    }
}

// The preview choice goes from one run to the next: a run left without preview starts the next without.
TEST_F(Royalty, ThePreviewChoiceCarriesIntoTheNextRun)
{
    openChain();
    w32::articles::S_Vorschau = true;
    preview = false;
    print();
    EXPECT_TRUE(previewOffered) << "the module's first print previews";
    EXPECT_FALSE(w32::articles::S_Vorschau);
    print();
    EXPECT_FALSE(previewOffered);
    preview = true;
    print();
    EXPECT_TRUE(w32::articles::S_Vorschau);
    EXPECT_EQ(seen, std::vector<std::string>{"Vorschau"});
}

// From the statements' menu "Abrechnung": the form choice of profile "2615"; Enter on its form previews
// the statement, and once more prints it to a PDF; without the statements window the entry is refused.
TEST_F(Royalty, TheStatementsMenuPrintsThroughTheFormChoice)
{
    xb::macroEval("WartApPr()");
    settle();
    EXPECT_EQ(shown, std::vector<int>{w32::articles::kPrintNeedsWindow});
    EXPECT_FALSE(window("200"));
    shown.clear();

    openChain();
    store(authorRow(), {{"PROZP", Value(10)}});
    store(statement(), {{"VERKAUFTE", Value(1000)}});
    w32::articles::S_Vorschau = true;
    for (bool withPreview : {true, false}) {
        SCOPED_TRACE(withPreview);
        preview = withPreview;
        startsOn(preview ? "PRN" : "PDF");
        seen.clear();
        const int before = saved;
        ASSERT_TRUE(chooseMenu(window("2616"), "Abrechnung", "Abrechnung drucken"));
        auto forms = zem::XbpZemBrowse::find(Value(200));
        ASSERT_TRUE(forms) << "the form choice opened";
        EXPECT_EQ(xb::trimBlanks(zem::listwin::fieldOf(forms->alias(), "BEZEICH").toStr()), "Honorarabrechnung");
        press(forms, Qt::Key_Return);
        settle();
        EXPECT_EQ(seen, withPreview ? std::vector<std::string>{"Vorschau"} : std::vector<std::string>{});
        EXPECT_EQ(saved, before + (withPreview ? 0 : 1));
        if (auto choice = window("200"))
            press(zem::XbpZemBrowse::find(Value(200)), Qt::Key_Escape);
        EXPECT_FALSE(window("200"));
    }
    const std::string page = lastPdf();
    EXPECT_NE(page.find("Honorarabrechnung 2025"), std::string::npos) << page;
    EXPECT_NE(page.find("Die Stadt am Fluss"), std::string::npos) << page;
    // The author's address has no additions: the street follows the name on the next line.
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < page.size(); at = end + 1) {
        end = page.find('\n', at);
        if (end == std::string::npos)
            end = page.size();
        lines.push_back(page.substr(at, end - at));
    }
    const auto lineOf = [&lines](const std::string& text) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos)
                return int(i);
        return -1;
    };
    const int name = lineOf("Friedrich Brückner"), street = lineOf("Schönhauser Allee 58");
    ASSERT_GE(name, 0) << page;
    EXPECT_EQ(street, name + 1) << "empty lines in the address:\n" << page;
    // The page as the gallery's picture: build/W32/tests/royalty_statement-1.png.
    if (std::system("command -v pdftoppm >/dev/null 2>&1") == 0) {
        const std::string cmd = "pdftoppm -r 60 -png '" + pdfPath(saved).string() + "' '" + W32_GALLERY_DIR +
                                "/royalty_statement'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
}

// The shipped form uses every name of the statement.
TEST_F(Royalty, TheShippedFormUsesEveryName)
{
    std::ifstream in(std::string(OXA_SOURCE_DIR) + "/install/vorlagen/HONORAR.LST");
    const std::string form((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(form.empty());
    for (const auto& [kind, name] : kNames)
        EXPECT_NE(form.find(name), std::string::npos) << name;
}

// --- The author criteria ------------------------------------------------------------------------------

// In a worker thread with the article selection's tables of its own (slot 5030 the author table): no
// author, two authors with full-width numbers, two with short ones, a missing argument; evaluated as the
// engine does, through the registered expressions.
TEST_F(Royalty, AuthorCriteriaInAWorkerThread)
{
    seed("WaAutor", {{{"DATAREFNRA", Value(kGruesse)}, {"DATAREFNRV", Value("0000000111")}, {"ANR", Value("7")}},
                     {{"DATAREFNRA", Value(kGruesse)}, {"DATAREFNRV", Value("0000000112")}, {"ANR", Value("12")}},
                     {{"DATAREFNRA", Value(kStadt)}, {"DATAREFNRV", Value(kSchroeder)}, {"ANR", Value("50002")}}});
    struct Result {
        std::string has, which;
    };
    std::map<std::string, Result> results;
    std::vector<std::string> missing;
    std::string failure;
    std::thread worker([&] {
        const Value key("ROYTEST");
        w32::statistics::WartSelopen(key);
        if (!zem::NeUse(Value("WArtikel"), Value("ARTT"), Value("G"))) {
            failure = "the articles did not open";
            return;
        }
        const Value has = xb::macroEval("{|L_Alias, L_RefNr, L_selobj| WartHasautor(L_Alias, L_RefNr, L_selobj)}");
        const Value which =
            xb::macroEval("{|L_Alias, L_RefNr, L_selobj| WartWelcheautoren(L_Alias, L_RefNr, L_selobj)}");
        const Value selection = Value::array();
        dbe::WorkArea* articles = dbe::areaByAlias("ARTT");
        for (articles->goTop(); !articles->eof(); articles->skip(1)) {
            const std::string artnr = xb::trimBlanks(articles->fieldGet(articles->fieldPos("ARTNR")).toStr());
            if (artnr == "1001" || artnr == "1002" || artnr == "1003")
                results[artnr] = {xb::evalBlockWith(has, Value("ARTT"), key, selection).toStr(),
                                  xb::evalBlockWith(which, Value("ARTT"), key, selection).toStr()};
        }
        articles->goTop();
        missing.push_back(w32::articles::WartHasautor(Value("ARTT"), key, Value()).toStr());
        missing.push_back(w32::articles::WartWelcheautoren(Value("ARTT"), Value(), selection).toStr());
        missing.push_back(w32::articles::WartHasautor(Value(), key, selection).toStr());
        zem::ZemThreadAliasClose(key);
        dbe::DbCloseAll();
    });
    worker.join();
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results["1001"].has, "J");
    EXPECT_EQ(results["1001"].which, "50001 50002") << "full-width numbers, one blank between";
    EXPECT_EQ(results["1002"].has, "J");
    EXPECT_EQ(results["1002"].which, "50002 7     12") << "a short number keeps its field's blanks, the last trimmed";
    EXPECT_EQ(results["1003"].has, "N");
    EXPECT_EQ(results["1003"].which, "");
    EXPECT_EQ(missing, (std::vector<std::string>{"N", "", "N"}));
}

}  // namespace
