// The pages of the parameter record as row tables, from the top as the user sees them.
#include "WFUNX/params/parampages.h"

#include "WFUNX/params/codetablewindows.h"
#include "WFUNX/params/paramgroups.h"
#include "WFUNX/params/texttemplates.h"

#include "platform/macro/registry.h"

namespace zem {

namespace {

using xb::Args;
using xb::arg;
using namespace pagerow;

}  // namespace

// The page is built by a lambda on the first call and kept in a function-local static, so later
// calls hand out a reference to the same PageDef, valid for the rest of the program. It is const
// to callers; anything that differs per opening, such as another mask name, has to travel as an
// argument of the opener. The other four page functions below work the same way.
const PageDef& numberRangesPage()
{
    static const PageDef page = [] {
        PageDef p;
        p.title = "Nummernkreise ";
        p.mask = "151";
        // The rights key is text because its leading zeros count: as a number "000060102" would
        // shrink to 60102. The five pages here all extend the menu number "0000601" with two more
        // digits.
        p.rightsKey = "000060102";
        // Each row ties a label to the name of a field in the parameter record, and the order in
        // the list is the order on screen, with empty() as a gap between blocks.
        p.rows = {counter("Gutschrift : ", "L_Gutschri"),   counter("Rechnung : ", "L_Rechnung"),
                  counter("Lieferschein : ", "L_LSchein"),  counter("Auftrag : ", "L_Auftrag"),
                  counter("Angebot : ", "L_Angebot"),       counter("Kassen_Nr. : ", "L_Kasse"),
                  counter("Bearbeitungs-Nr. : ", "L_BNr"),  empty(),
                  counter("Wareneigang : ", "L_WeNr"),      counter("Bestellungen : ", "L_Bestell"),
                  counter("Abo-Vorschläge : ", "L_QuvelAbo")};
        return p;
    }();
    return page;
}

// The ledger accounts for outgoing goods: revenue accounts first, then the cash discount accounts,
// postage, the collective debtor account and the dunning fee.
const PageDef& salesAccountsPage()
{
    static const PageDef page = [] {
        PageDef p;
        p.title = "Konten Warenausgang";
        p.mask = "153";
        p.rightsKey = "000060103";
        // Among the five pages here, this is the one that sets relayout; the others keep the
        // default of PageDef.
        p.relayout = true;
        // Field names can't be derived from the labels: "Konto EG mit" is KontoWau, but its
        // neighbour "Konto EG ohne" is ErlktoAEGM. That row also brings its own picture, seven
        // digits with @Z, which shows an account of 0 as blank.
        p.rows = {field("Konto MwSt-Satz 1 : ", "KontoWa1"),
                  field("Konto MwSt-Satz 2 : ", "KontoWa2"),
                  field("Konto MwSt-Frei : ", "KontoWaf"),
                  field("Konto Drittland : ", "KontoWaA"),
                  field("Konto EG mit: ", "KontoWau"),
                  field("Konto EG ohne : ", "ErlktoAEGM", 0, "@Z 9999999"),
                  empty(),
                  field("Konto Skonto MwSt-Satz 1 : ", "SKontoWa1"),
                  field("Konto Skonto MwSt-Satz 2 : ", "SKontoWa2"),
                  field("Konto Skonto MwSt-Frei : ", "SKontoWaf"),
                  field("Konto Skonto Ausland : ", "SKontoWaA"),
                  empty(),
                  field("Konto Porto/Nachnahmegebühr : ", "NNkonto"),
                  field("Konto Porto/Nachn. ohne MwSt.: ", "NNkontoN"),
                  field("Text Porto/Nachnahmegebühr : ", "NNText", 0),
                  checkBox("Immer Sammelkonto :", "IDebKonto"),
                  field("Sammelkonto Debitoren : ", "Debkonto"),
                  empty(),
                  field("Mahngebühren: ", "MahngKonto")};
        return p;
    }();
    return page;
}

const PageDef& purchaseAccountsPage()
{
    static const PageDef page = [] {
        PageDef p;
        p.title = "Konten Wareneingang";
        // The sales accounts page names the same mask "153", so title and rights key are what tell
        // the two definitions apart, not the mask number.
        p.mask = "153";
        p.rightsKey = "000060104";
        // This switch is turned off on this page alone; the other four leave it at its default.
        p.bottomOffset = false;
        p.rows = {field("Konto MwSt-Satz 1 : ", "KontoWe1"),
                  field("Konto MwSt-Satz 2 : ", "KontoWe2"),
                  field("Konto MwSt-Frei : ", "KontoWef"),
                  field("Konto Ausland : ", "KontoWeA"),
                  empty(),
                  field("Konto Skonto MwSt-Satz 1 : ", "SKontoWe1"),
                  field("Konto Skonto MwSt-Satz 2 : ", "SKontoWe2"),
                  field("Konto Skonto MwSt-Frei : ", "SKontoWef"),
                  field("Konto Skonto Ausland : ", "SKontoWeA"),
                  empty(),
                  field("Sammelkonto Kreditoren : ", "Kredkonto")};
        return p;
    }();
    return page;
}

// MahnTage and MahnTageZw are the general periods, while a trailing 1 to 4 marks the dunning
// level, with one days field and one fee field for each.
const PageDef& dunningPage()
{
    static const PageDef page = [] {
        PageDef p;
        p.title = "Mahnparameter";
        p.mask = "154";
        p.rightsKey = "000060106";
        // The fourth level's lengths are the other way round, as the page has always shown them.
        p.rows = {field("Fristsetzungs-Tage : ", "MahnTage", 5),
                  field("Tage zwischen den Mahnungen : ", "MahnTageZw", 5),
                  empty(),
                  field("1. Mahnung nach : ", "MahnTage1", 5),
                  field("Gebühr : ", "Mahngeb1", 10),
                  empty(),
                  field("2. Mahnung nach : ", "MahnTage2", 5),
                  field("Gebühr : ", "Mahngeb2", 10),
                  empty(),
                  field("3. Mahnung nach : ", "MahnTage3", 5),
                  field("Gebühr : ", "Mahngeb3", 10),
                  empty(),
                  field("4. Mahnung nach : ", "MahnTage4", 10),
                  field("Gebühr : ", "Mahngeb4", 5),
                  empty(),
                  checkBox("Skonto immer anzeigen :", "SktoDisp"),
                  checkBox("Skonto in Restbetrag und Fälligkeit :", "SktoDispB")};
        return p;
    }();
    return page;
}

// A fixed block of rows is assigned first and the rest is appended, so the order of the push_back
// calls below is the order on screen.
const PageDef& applicationPage()
{
    static const PageDef page = [] {
        PageDef p;
        p.title = "Anwendungsparameter ";
        p.mask = "150";
        p.rightsKey = "000060114";
        // A pair puts two fields with their lengths on one row, here an account of 8 and its
        // "Kst." of 4. The suffixes aren't uniform: rate 1 uses FrachtKto without a digit but
        // Frkst1, rate 2 uses FrachtKto2 and Frkst2, and 0 stands for no VAT.
        p.rows = {pair("Fracht Konto MwSt. 1   /Kst.: ", "FrachtKto", 8, "Frkst1", 4),
                  pair("Fracht Konto MwSt. 2   /Kst.: ", "FrachtKto2", 8, "Frkst2", 4),
                  pair("Fracht Konto ohne MwSt./Kst.: ", "FrachtKto0", 8, "Frkst0", 4),
                  empty()};
        // Ten rows from numbered field names: n = 0 gives "Erlöskonto 0 : " over QuvelKto0 (8) and
        // QuvelKtot0 (25), n = 9 ends with QuvelKto9 and QuvelKtot9. Widening the range needs both
        // fields in the record for every new number.
        for (int n = 0; n <= 9; ++n)
            p.rows.push_back(pair("Erlöskonto " + std::to_string(n) + " : ", "QuvelKto" + std::to_string(n), 8,
                                  "QuvelKtot" + std::to_string(n), 25));
        p.rows.push_back(empty());
        p.rows.push_back(field("Lieferant Umbuchung : ", "UmLnr", 5));
        p.rows.push_back(field("Aktuelles GJ : ", "AktGf", 4));
        p.rows.push_back(field("Lager Abo-Rechnung : ", "LagAbo", 5));
        p.rows.push_back(empty());
        p.rows.push_back(field("Nachnahmegebühr : ", "NNGebuehr", 10));
        p.rows.push_back(checkBox("Rohgewinn nach Provision :", "RohAbzProv"));
        p.rows.push_back(checkBox("Vertreterprovision :", "VerProv"));
        // Beside the last box: one more row would carry the page beyond a small screen.
        p.rows.push_back(checkBoxes("Provision vom Rohgewinn :", "VprovRoh", "Rechnungskopf drucken :", "RGKopf"));
        // The page now has 23 rows: 4 assigned, 10 from the loop and 9 appended after it.
        return p;
    }();
    return page;
}

// Mask and rights key go on to the page builder as given, NIL when the caller leaves them out; the
// page's own values are not filled in here. The four openers below differ only in the page they
// pass.
Value WparaNr(const Value& mask, const Value& rightsKey) { return ParaPageOpen(numberRangesPage(), mask, rightsKey); }
Value WparaktoWa(const Value& mask, const Value& rightsKey)
{
    return ParaPageOpen(salesAccountsPage(), mask, rightsKey);
}
Value WparaktoWE(const Value& mask, const Value& rightsKey)
{
    return ParaPageOpen(purchaseAccountsPage(), mask, rightsKey);
}
Value WparaMahnung(const Value& mask, const Value& rightsKey) { return ParaPageOpen(dunningPage(), mask, rightsKey); }
Value Progpara1(const Value& mask, const Value& rightsKey) { return ParaPageOpen(applicationPage(), mask, rightsKey); }

// Call this once to make the whole parameter area callable by name: besides the five openers it
// runs the registration of the text templates, the parameter groups and the code-table windows.
void registerParamFunctions()
{
    // The menu calls them for their windows; stored texts get nothing back.
    xb::registerFunction("WparaNr", [](Args a) { return WparaNr(arg(a, 0), arg(a, 1)), Value(); });
    // The comma operator runs the opener for its effect, drops its result and returns an empty
    // Value instead. Writing the call alone would pass the opener's result on to the stored text.
    xb::registerFunction("WparaktoWa", [](Args a) { return WparaktoWa(arg(a, 0), arg(a, 1)), Value(); });
    xb::registerFunction("WparaktoWE", [](Args a) { return WparaktoWE(arg(a, 0), arg(a, 1)), Value(); });
    xb::registerFunction("WparaMahnung", [](Args a) { return WparaMahnung(arg(a, 0), arg(a, 1)), Value(); });
    xb::registerFunction("Progpara1", [](Args a) { return Progpara1(arg(a, 0), arg(a, 1)), Value(); });
    registerTextTemplateFunctions();
    registerParamGroupFunctions();
    registerCodeTableWindowFunctions();
}

}  // namespace zem
