// The pages of the parameter record on a new installation with its demo client: their rows as the user
// sees them, one window per mask name, rights, saving under the record lock and the counter checks.
#include "WFUNX/mask/layout.h"
#include "WFUNX/params/parampages.h"
#include "WFUNX/params/tests/pagerows.h"
#include "WFUNX/params/tests/paramfixture.h"
#include "WFUNX/registry/rights.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"

namespace paramtest {
namespace {

// Opens the parameter pages by function name and compares the windows, the stored record and the
// messages with expected values. A page opens through call(), window() finds it in the mask
// registry, fields() maps upper-case field names to controls, type() fakes an edit and close()
// makes the page write. store() plays another workstation and stored() reads the record back, both
// through work areas of their own, so neither sees a page's unsaved input. The fixture's message
// box notes the id of each box in shown and replies with answer, so both have to be set up before
// the step that may ask.
struct PageCase {
    const char* function;
    const char* mask;
    const char* title;
    double bottom;  // y of the lowest row in its group
    const char* focus;
    RowList rows;
};

// Rows are in rowsOf's notation: "FrachtKto 8|Frkst1 4" is two fields on one row, 8 and 4
// characters long. A drop of two row heights gives lround(2) - 1 = 1 empty row, written "-".
// Titles keep their trailing blanks here and are trimmed for the comparison.
const PageCase kPages[] = {
    {"WparaNr", "151", "Nummernkreise ", 10, "L_Gutschri",
     {"Gutschrift :|L_Gutschri 10", "Rechnung :|L_Rechnung 10", "Lieferschein :|L_LSchein 10",
      "Auftrag :|L_Auftrag 10", "Angebot :|L_Angebot 10", "Kassen_Nr. :|L_Kasse 10", "Bearbeitungs-Nr. :|L_BNr 10",
      "-", "Wareneigang :|L_WeNr 10", "Bestellungen :|L_Bestell 10",
      "Abo-Vorschläge :|L_QuvelAbo 10"}},
    {"WparaktoWa", "153", "Konten Warenausgang", 10, "KontoWa1",
     {"Konto MwSt-Satz 1 :|KontoWa1 10", "Konto MwSt-Satz 2 :|KontoWa2 10", "Konto MwSt-Frei :|KontoWaf 10",
      "Konto Drittland :|KontoWaA 10", "Konto EG mit:|KontoWau 10", "Konto EG ohne :|ErlktoAEGM 7 @Z 9999999", "-",
      "Konto Skonto MwSt-Satz 1 :|SKontoWa1 10", "Konto Skonto MwSt-Satz 2 :|SKontoWa2 10",
      "Konto Skonto MwSt-Frei :|SKontoWaf 10", "Konto Skonto Ausland :|SKontoWaA 10", "-",
      "Konto Porto/Nachnahmegebühr :|NNkonto 10", "Konto Porto/Nachn. ohne MwSt.:|NNkontoN 10",
      "Text Porto/Nachnahmegebühr :|NNText 30", "Immer Sammelkonto :|[x] IDebKonto",
      "Sammelkonto Debitoren :|Debkonto 10", "-", "Mahngebühren:|MahngKonto 10"}},
    {"WparaktoWE", "153", "Konten Wareneingang", 0, "KontoWe1",
     {"Konto MwSt-Satz 1 :|KontoWe1 10", "Konto MwSt-Satz 2 :|KontoWe2 10", "Konto MwSt-Frei :|KontoWef 10",
      "Konto Ausland :|KontoWeA 10", "-", "Konto Skonto MwSt-Satz 1 :|SKontoWe1 10",
      "Konto Skonto MwSt-Satz 2 :|SKontoWe2 10", "Konto Skonto MwSt-Frei :|SKontoWef 10",
      "Konto Skonto Ausland :|SKontoWeA 10", "-", "Sammelkonto Kreditoren :|Kredkonto 10"}},
    {"WparaMahnung", "154", "Mahnparameter", 10, "MahnTage",
     {"Fristsetzungs-Tage :|MahnTage 5", "Tage zwischen den Mahnungen :|MahnTageZw 5", "-",
      "1. Mahnung nach :|MahnTage1 5", "Gebühr :|Mahngeb1 10", "-", "2. Mahnung nach :|MahnTage2 5",
      "Gebühr :|Mahngeb2 10", "-", "3. Mahnung nach :|MahnTage3 5", "Gebühr :|Mahngeb3 10", "-",
      "4. Mahnung nach :|MahnTage4 10", "Gebühr :|Mahngeb4 5", "-", "Skonto immer anzeigen :|[x] SktoDisp",
      "Skonto in Restbetrag und Fälligkeit :|[x] SktoDispB"}},
    {"Progpara1", "150", "Anwendungsparameter ", 10, "FrachtKto",
     {"Fracht Konto MwSt. 1   /Kst.:|FrachtKto 8|Frkst1 4", "Fracht Konto MwSt. 2   /Kst.:|FrachtKto2 8|Frkst2 4",
      "Fracht Konto ohne MwSt./Kst.:|FrachtKto0 8|Frkst0 4", "-", "Erlöskonto 0 :|QuvelKto0 8|QuvelKtot0 25",
      "Erlöskonto 1 :|QuvelKto1 8|QuvelKtot1 25", "Erlöskonto 2 :|QuvelKto2 8|QuvelKtot2 25",
      "Erlöskonto 3 :|QuvelKto3 8|QuvelKtot3 25", "Erlöskonto 4 :|QuvelKto4 8|QuvelKtot4 25",
      "Erlöskonto 5 :|QuvelKto5 8|QuvelKtot5 25", "Erlöskonto 6 :|QuvelKto6 8|QuvelKtot6 25",
      "Erlöskonto 7 :|QuvelKto7 8|QuvelKtot7 25", "Erlöskonto 8 :|QuvelKto8 8|QuvelKtot8 25",
      "Erlöskonto 9 :|QuvelKto9 8|QuvelKtot9 25", "-", "Lieferant Umbuchung :|UmLnr 5", "Aktuelles GJ :|AktGf 4",
      "Lager Abo-Rechnung :|LagAbo 5", "-", "Nachnahmegebühr :|NNGebuehr 10",
      "Rohgewinn nach Provision :|[x] RohAbzProv", "Vertreterprovision :|[x] VerProv",
      "Provision vom Rohgewinn :|[x] VprovRoh|Rechnungskopf drucken :|[x] RGKopf"}},
};

// Two table entries share mask "153", so each window has to be closed before the next function is
// called; otherwise the second account page would just front the first.
TEST_F(ParamTest, EachPageShowsItsRowsFromTheTopAndSavesAPicture)
{
    for (const PageCase& c : kPages) {
        call(c.function);
        // Pending events have to be handled before the window's visibility and focus are looked
        // at.
        drain();
        auto w = window(c.mask);
        ASSERT_TRUE(w) << c.function;
        EXPECT_EQ(w->getTitle(), xb::trimBlanks(c.title)) << c.function << ": the window shows its title trimmed";
        EXPECT_TRUE(w->isVisible()) << c.function;
        // rowsOf overwrites this in every case, with 0 for a window without rows. For WparaktoWE,
        // whose lowest row really lies at 0, the comparison of the rows is therefore what tells an
        // empty page apart.
        double bottom = -1;
        EXPECT_EQ(rowsOf(*w, &bottom), c.rows) << c.function;
        EXPECT_EQ(bottom, c.bottom) << c.function;
        EXPECT_EQ(focusedField(), c.focus) << c.function;
        // The cargo is counted from 0: element 0 holds the record number, here 1, and element 2
        // the alias of the work area the page edits.
        const Value cargo = w->cargo;
        ASSERT_TRUE(cargo.isArray()) << c.function;
        EXPECT_EQ(cargo[2].toStr(), alias) << c.function;
        EXPECT_EQ(cargo[0].toNum(), 1) << c.function;
        // The picture is grabbed from the live widget, so it comes before the close.
        savePicture(w, c.function);
        close(w);
        EXPECT_EQ(zem::ZemMasken::GetPointer(Value(c.mask)), 0) << c.function << " closes its mask";
        EXPECT_TRUE(dbe::areaByAlias(alias)) << c.function << " leaves the parameter record open";
    }
}

// Mask names decide about sharing: the same name leads to the window already open, another name to
// a second window of the same page.
TEST_F(ParamTest, OneWindowPerMaskNameSharedAccountPagesAndASecondName)
{
    const Value first = call("WparaNr");
    // Counted after the first call, so that one more registered mask would show as a difference.
    const int masks = zem::ZemMasken::GetNumberMasks();
    call("WparaNr");
    EXPECT_EQ(zem::ZemMasken::GetNumberMasks(), masks) << "a second call opens nothing";
    EXPECT_TRUE(zem::MskGet(Value("151")).identical(zem::MskGet(Value("151"))));

    call("WparaktoWa");
    auto sales = window("153");
    ASSERT_TRUE(sales);
    // Both account functions use "153", so this call meets the sales page and leaves its rows and
    // title as they are.
    call("WparaktoWE");
    EXPECT_EQ(window("153"), sales);
    EXPECT_EQ(window("153")->getTitle(), "Konten Warenausgang") << "the open account page is fronted";

    call("Progpara1");
    // The first argument replaces the page's own mask name, here "150" by "150B".
    call("Progpara1", {Value("150B")});
    ASSERT_TRUE(window("150") && window("150B"));
    EXPECT_NE(window("150"), window("150B"));
    auto a = fields(*window("150")->drawingArea()), b = fields(*window("150B")->drawingArea());
    // The edit goes into the first window, and closing that one has to write it while the second
    // stays open over the same record.
    type(a["QUVELKTO3"], Value("8310"));
    close(window("150"));
    EXPECT_EQ(xb::trimBlanks(stored("QUVELKTO3").toStr()), "8310");
    EXPECT_TRUE(window("150B")) << "the second page stays open";
}

TEST_F(ParamTest, WithoutTheEditRightTheValuesAreShownAndNothingIsWritten)
{
    // Makes sure the demo user does hold K under this menu key, so that the disabled fields below
    // come from the key passed to the page and not from a user without rights.
    ASSERT_EQ(zem::GetKeyRights("000060102"), "KLMNS");
    store("L_RECHNUNG", Value(17));
    // The second argument is the rights key; the user has no K under this one.
    call("WparaNr", {Value("151"), Value("999999999")});
    auto w = window("151");
    ASSERT_TRUE(w);
    auto f = fields(*w->drawingArea());
    EXPECT_EQ(f["L_RECHNUNG"]->m(GM::value).toNum(), 17);
    EXPECT_FALSE(f["L_RECHNUNG"]->isEnabled()) << "the fields are disabled without K";
    // type() sets value, changed flag and edit buffer directly and so gets past the disabled
    // control. Even a field marked as changed must then leave the stored 17 alone on closing.
    type(f["L_RECHNUNG"], Value(41));
    close(w);
    EXPECT_EQ(stored("L_RECHNUNG").toNum(), 17);
}

// The page loads 5 for L_LSCHEIN, and the record moves on to 6 while it is open. A close that
// wrote all fields would put the old 5 back, and a delivery note number would be given out twice.
TEST_F(ParamTest, ClosingWritesOnlyChangedFieldsAndNumberingGoesOnFromThem)
{
    store("L_LSCHEIN", Value(5));
    call("WparaNr");
    auto w = window("151");
    auto f = fields(*w->drawingArea());
    // Above every invoice number the demo tables hold, so that the counter check has nothing to say.
    type(f["L_RECHNUNG"], Value(200041));
    // Meanwhile another workstation numbers a delivery note.
    store("L_LSCHEIN", Value(6));
    close(w);
    EXPECT_EQ(stored("L_RECHNUNG").toNum(), 200041);
    EXPECT_EQ(stored("L_LSCHEIN").toNum(), 6) << "an untouched counter keeps the engine's value";
    // Empty means that neither the counter check nor the record lock had anything to report.
    EXPECT_TRUE(shown.empty());
    // drawNumber adds one to the stored counter under the record lock: 200041 + 1 has six digits
    // already, so no zeros are put in front. The second draw goes on from the committed 200042.
    EXPECT_EQ(drawNumber("L_RECHNUNG"), "200042") << "the next invoice";
    EXPECT_EQ(drawNumber("L_RECHNUNG"), "200043") << "a credit note after it";
}

TEST_F(ParamTest, ALockHeldElsewhereReportsAndTheWindowClosesWithoutWriting)
{
    call("WparaMahnung");
    auto w = window("154");
    auto f = fields(*w->drawingArea());
    // Marks the field as changed, so that closing has something to write and needs the lock.
    type(f["MAHNTAGE"], Value(14));
    {
        // Record 1 is the one the pages edit. The block limits the lock to the close: the
        // destructor closes the file, and the lock goes with it.
        Holder other(dbe::areaByAlias(alias)->path(), 1);
        // Without the lock in place the page would simply save, and the checks below would fail
        // for another reason.
        ASSERT_TRUE(other.locked());
        close(w);
    }
    EXPECT_EQ(shown, std::vector<int>{102});
    EXPECT_EQ(stored("MAHNTAGE").toNum(), 0);
    EXPECT_EQ(zem::ZemMasken::GetPointer(Value("154")), 0) << "the window closes all the same";
}

TEST_F(ParamTest, ACounterBelowTheStoredOneIsAskedForAndOneBeyondSixDigitsRefused)
{
    // answer is the box's reply, 1 for yes and 2 for no; result is what record and field hold
    // after the save.
    struct Case {
        const char* what;
        double typed;
        int answer;
        std::vector<int> messages;
        double result;
    };
    // Each save meets a stored 57 while the page was loaded with 10. Typing 41 raises the loaded
    // value but lowers the stored one, so the question shows that the comparison is made with the
    // record as it is now.
    const Case cases[] = {
        {"raised: no question", 60, 1, {}, 60},
        {"lower, yes", 41, 1, {zem::msg::CounterLower}, 41},
        {"lower, no", 41, 2, {zem::msg::CounterLower}, 57},
        {"beyond six digits", 1000000, 1, {zem::msg::CounterTooLarge}, 57},
        {"the highest", 999999, 1, {}, 999999},
    };
    for (const Case& c : cases) {
        store("L_RECHNUNG", Value(10));
        call("WparaNr");
        auto w = window("151");
        auto f = fields(*w->drawingArea());
        // The page shows 10; another workstation has numbered up to 57 since.
        store("L_RECHNUNG", Value(57));
        shown.clear();
        // The box callback reads this when it is called, so it has to be set before the save.
        answer = c.answer;
        type(f["L_RECHNUNG"], Value(c.typed));
        type(f["L_KASSE"], Value(3));
        // Saves without closing, so that the field can still be read afterwards. The result is
        // true even where the counter itself was refused.
        EXPECT_EQ(zem::ZemMasken::SaveMAsk(Value("151"), Value(alias)), true) << c.what;
        EXPECT_EQ(shown, c.messages) << c.what;
        EXPECT_EQ(stored("L_RECHNUNG").toNum(), c.result) << c.what;
        EXPECT_EQ(stored("L_KASSE").toNum(), 3) << c.what << ": the other fields are written";
        EXPECT_EQ(f["L_RECHNUNG"]->m(GM::value).toNum(), c.result) << c.what << ": the field shows what is stored";
        answer = 1;
        close(w);
        // Back to 0, or the 3 left over from this round would satisfy the L_KASSE check of the
        // next one without any write.
        store("L_KASSE", Value(0));
    }
}

TEST_F(ParamTest, TheParameterPullDownOpensEachPage)
{
    auto extras = subMenu(*root->menuBar(), "E~xtras");
    ASSERT_TRUE(extras);
    auto admin = subMenu(*extras, "~Verwaltung");
    ASSERT_TRUE(admin);
    auto params = subMenu(*admin, "~Mandantenparameter");
    ASSERT_TRUE(params);
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"~Nummernkreise", "151"}, {"Konten Waren~ausgang", "153"}, {"Konten Waren~eingang", "153"},
        {"~Mahnparameter", "154"}, {"Anwendungs~parameter", "150"}};
    // The entries in their menu order, other entries of the pull-down in between.
    int at = 0;
    // The position carries over from entry to entry, so an entry that stands before its
    // predecessor in the menu is not found and the order is checked along with the captions.
    for (const auto& [caption, mask] : entries) {
        Value item;
        // The bound is tested before getItem. A missing caption leaves the position one past the
        // last item, which the next assertion catches.
        while (++at <= params->numItems() && params->getItem(at)[0].toStr() != caption) {
        }
        ASSERT_LE(at, params->numItems()) << caption;
        item = params->getItem(at);
        Value args[] = {Value(), Value(), Value()};
        // Element 1 of a menu item is its code block, evaluated here with three nil arguments in
        // place of a click.
        xb::evalBlock(item[1], xb::Args(args, 3));
        drain();
        auto w = window(mask);
        ASSERT_TRUE(w) << caption;
        // Both account entries lead to "153"; leaving the first one open lets the second meet it,
        // and the close in that round removes it.
        if (caption == "Konten Waren~ausgang")
            continue;  // stays open for the next entry
        if (caption == "Konten Waren~eingang") {
            EXPECT_EQ(w->getTitle(), "Konten Warenausgang") << "the open account page is fronted";
        }
        close(w);
    }
}

}  // namespace
}  // namespace paramtest
