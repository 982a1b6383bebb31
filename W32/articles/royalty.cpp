/*
 * Turns the current article, author and statement records into the fields and variables of one
 * print job, and after a successful output writes the result back to the statement. WartApPr
 * offers the forms and the chosen one runs WartApPrFunc, which finds its work areas through the
 * open browses, gathers the special sales, defines the names, prints and settles. The order
 * counts: names can be defined only once PrLLOutinit has given the job and must stand before
 * PrLLOutStd, and the lock is taken only after the output. The two author queries at the end stand
 * apart from the print and share just the field helpers with it.
 */
#include "W32/articles/royalty.h"

#include "W32/articles/articleservices.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/outinit.h"
#include "WFUNX/output/outputdef.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/output/reportrun.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/threadaliases.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

#include <utility>

namespace w32::articles {

using namespace zem;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kProfile = "2615";
constexpr int kArticleBrowse = 560;
constexpr int kAuthorBrowse = 2615;
constexpr int kStatementBrowse = 2616;
constexpr const char* kStatementMask = "2616";

// The static is built at the first call, and setter and print run reach the same hook through the
// reference.
RoyaltyPrintHook& printHook()
{
    static RoyaltyPrintHook hook;
    return hook;
}

// A column the area does not have reads as NIL instead of being fetched at an invalid position;
// number and text then convert that NIL.
Value field(dbe::WorkArea& wa, const char* name)
{
    const int pos = wa.fieldPos(name);
    return pos > 0 ? wa.fieldGet(pos) : Value();
}
double number(dbe::WorkArea& wa, const char* name) { return field(wa, name).toNum(); }
std::string text(dbe::WorkArea& wa, const char* name) { return field(wa, name).toStr(); }

// Anything but a non-empty string gives nullptr without a lookup, so callers test the pointer
// before reading fields.
dbe::WorkArea* areaOf(const Value& alias)
{
    return alias.isString() && !alias.asStr().empty() ? dbe::areaByAlias(alias.asStr()) : nullptr;
}

// The special sales of the article in the statement year: quantity, royalty and the statement's text.
struct SpecialSales {
    double quantity = 0;
    double royalty = 0;
    std::string text;
};

// The picture pads its result to full width; trimming lets the figure stand inside a sentence.
std::string shown(double n, const char* picture) { return xb::trimBlanks(xb::xbTransform(Value(n), picture)); }

// Seeks the article's first row and walks on while the key stays the same, so the table's order
// must keep an article's rows together. An article without rows gives zero sums and an empty text.
SpecialSales specialSalesOf(const RunTable& sales, const std::string& article, int year, double authorPercent)
{
    SpecialSales s;
    if (!sales.seek(article))
        return s;
    dbe::WorkArea& wa = *sales.area();
    // The comparison is exact, so article has to be passed as DATAREFNR stores it, padding
    // included.
    for (; !wa.eof() && text(wa, "DATAREFNRA") == article; wa.skip(1)) {
        const Value day = field(wa, "DATUM");
        // A row without a date belongs to no year and is passed over; continue still runs the skip
        // in the loop head.
        if (!day.isDate() || day.asDate().year() != year)
            continue;
        const double quantity = number(wa, "MENGE"), price = number(wa, "VK");
        const double rowPercent = number(wa, "PROZP");
        // A row's percentage of 0 means none of its own, and the author's is taken. 10 copies at
        // 20.00 with 5 percent give 10 * 20 / 100 * 5 = 10.00.
        const double royalty = quantity * price / 100 * (rowPercent != 0 ? rowPercent : authorPercent);
        // The sums add the unrounded values; only the text line below shows formatted figures.
        s.quantity += quantity;
        s.royalty += royalty;
        s.text += "Sonderverkauf " + xb::trimBlanks(text(wa, "BEMERKUNG")) + " " + shown(quantity, "99,999,999") +
                  " Stück zum Netto-Preis " + shown(price, "@Z 99,999,999.99") + " Euro " + " (" +
                  shown(royalty, "99,999,999.99") + " Euro )" + "\r\n";
    }
    return s;
}

// The VAT rate of the parameter record's field (MWST_1, MWST_2).
double vatRate(const char* name)
{
    // Without an open parameter area the rate is 0, and the statement prints without VAT instead
    // of failing.
    dbe::WorkArea* values = areaOf(ZemDef().get(ZD::ValAlias));
    return values ? number(*values, name) : 0;
}

}  // namespace

// Hands back the hook that was set before, so that a caller can restore it.
RoyaltyPrintHook setRoyaltyPrintHook(RoyaltyPrintHook hook) { return std::exchange(printHook(), std::move(hook)); }

void WartApPrFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& title,
                  const Value&, const Value& browseNumber)
{
    OXA_PROC("WARTAPPRFUNC");
    // A number: called from elsewhere, no print.
    if (designer.isNumeric())
        return;
    const bool design = designer.isLogical() && designer.asBool();

    // The four current records of the chain.
    auto articles = XbpZemBrowse::of(Tbget(browseNumber.isNumeric() ? browseNumber : Value(double(kArticleBrowse))));
    // Without the browse the alias stays empty, areaOf answers nullptr, and the check below
    // reports it together with the other missing areas.
    const std::string articleAlias = articles ? articles->alias() : std::string();
    dbe::WorkArea* article = areaOf(Value(articleAlias));
    dbe::WorkArea* address = areaOf(MskAliasget(Value(kAuthorBrowse), Value(slot::Adressen)));
    dbe::WorkArea* author = areaOf(MskAliasget(Value(kAuthorBrowse), Value(slot::WaAutor)));
    // Kept as a Value because locking, committing and unlocking at the end take the alias, not the
    // area.
    const Value statementAlias = MskAliasget(Value(kStatementBrowse), Value(slot::Wartab));
    dbe::WorkArea* statement = areaOf(statementAlias);
    if (!article || !address || !author || !statement) {
        Mess(Value(kPrintNeedsWindow));
        return;
    }
    // Without them the statement would be reckoned from, and written into, the empty record.
    if (author->eof() || statement->eof()) {
        Mess(Value(kNoStatement));
        return;
    }
    RunTable banks("Abanken", "ABANKREF");
    if (!banks.area())
        return;
    RunTable sales("WaAuSv", "WAAUSVDA");
    if (!sales.area())
        return;

    // The definition carries data both ways: it is filled here, and after the output the job, the
    // preview switch and the printed flag are read back from it.
    ZemOutputDefRef def = ZemOutputDef::create();
    def->set(OD::Designer, Value(design));
    def->set(OD::text, title);
    def->set(OD::Alias, Value(articleAlias));
    def->set(OD::JobFile, projectFile);
    def->set(OD::file, Value("Wartikel"));
    def->set(OD::Profil, profile);
    def->set(OD::NoDisp, Value(true));
    def->set(OD::Vorschau, Value(S_Vorschau.load()));
    // All the early returns for missing windows, records and tables lie above this call. From here
    // the code runs on to PrLLClose without a return, so an opened job is closed again; a new
    // check that may leave belongs above.
    const Value job = PrLLOutinit(def);
    def->set(OD::Job, job);
    const int j = int(job.toNum());

    // The bank: fields always, variables from the address's first account. The variables are defined
    // empty first, so that a form showing them never prints their names for an author without one.
    for (const char* name : {"Bank", "Blz", "Konto"})
        DefLLField(j, name, Value(""));
    for (const char* name : {"Bank", "Blz", "Konto"})
        DefLLVar(j, name, Value(""));
    if (banks.seek(text(*address, "DATAREFNR")))
        for (const auto& [name, column] : {std::pair{"Bank", "BANK"}, {"Blz", "BLZ"}, {"Konto", "KONTO"}})
            DefLLVar(j, name, field(*banks.area(), column));

    const std::string articleRef = text(*article, "DATAREFNR");
    // The statement's year is stored as text and converted for the comparison with each row's
    // date. PROZS, the fallback percentage for special sales, is a different column from PROZP,
    // which applies to the ordinary copies below.
    const SpecialSales special = specialSalesOf(sales, articleRef, int(xb::xbVal(text(*statement, "ABRECHNUNG")).toNum()),
                                                number(*author, "PROZS"));

    // Here one name serves as both the form's variable and the address column; the variables whose
    // names differ from their column follow singly.
    for (const char* name : {"Anrede", "Vorname", "Name", "Zusatz", "ZusatzII", "ZusatzIII", "ZusatzIV", "Titel",
                             "Strasse", "plz", "Ort"})
        DefLLVar(j, name, field(*address, name));
    DefLLVar(j, "Land", field(*address, "LCODE"));
    DefLLVar(j, "SteuerNr", field(*address, "STEUERNR"));
    DefLLVar(j, "AutorenNr", field(*address, "ANR"));
    DefLLVar(j, "AutorMwSt", field(*address, "MWST"));
    DefLLVar(j, "Sondervrkauf_text", Value(special.text));
    DefLLVar(j, "AbrechnungsJahr", field(*statement, "ABRECHNUNG"));
    // The year is defined a second time here, as a field beside the variable above, so a form can
    // use either.
    for (const auto& [name, column] :
         {std::pair{"AbrechnungsJahr", "ABRECHNUNG"}, {"Jahresanfangsbestand", "ABESTAND"}, {"Inventurdifferenz", "IBESTDIV"},
          {"Zugang_Druck", "ZUGANG"}, {"abz_Freiexemplare", "FREIE"}, {"abz_Honorarfreier", "HONORARF"},
          {"abz_Sonderverkaeufe", "SONDERF"}, {"abz_sonstigeNicht", "VERKAUFTN"}})
        DefLLField(j, name, field(*statement, column));

    // The royalty: per copy rounded to cents, the rest as it comes.
    const double sold = number(*statement, "VERKAUFTE");
    const double percent = number(*author, "PROZP");
    // Rounding comes before the multiplication, so the printed amount per copy times the copies
    // gives the printed product. A price of 19.95 at 7.5 percent is 1.49625, rounded to 1.50; 200
    // copies make 300.00, where the unrounded value would make 299.25.
    const double perCopy = xb::xbRound(number(*article, "VK") / 100 * percent, 2);
    const double total = perCopy * sold + special.royalty;
    const double portion = number(*author, "ANTEIL");
    double share = total, specialShare = special.royalty;
    // A portion of 0 leaves the royalty undivided. With a total of 310.00 and a portion of 40 the
    // share is 124.00; the special sales are divided alike, as they are already part of the total.
    if (portion != 0) {
        share = total / 100 * portion;
        specialShare = special.royalty / 100 * portion;
    }
    for (const auto& [name, value] :
         {std::pair{"VerkaufteExemplare", sold}, {"Honorar_pro_stueck_proz", percent}, {"Honorar_pro_stueck_Euro", perCopy},
          {"Honorar_Sonderverkaeufe", special.royalty}, {"Honorar_Sonderverkaeufe_Anteil", specialShare},
          {"Honorar_Sonderverkaeufe_Menge", special.quantity}, {"Honorar_Gesamt", total},
          {"Honorar_Gesamt_Anteil", share}, {"Honorar_Anteil", portion}})
        DefLLField(j, name, Value(value));

    // VAT by the author's rate kind; a kind of neither rate prints as no VAT, so that the form never
    // meets the fields undefined.
    double withVat = share, rate = 0, vat = 0;
    const double kind = number(*address, "MWST_SATZ");
    if (text(*address, "MWST") == "J" && kind <= 2) {
        // Kinds up to 1, an empty 0 included, take the first rate and those above it up to 2 the
        // second.
        rate = vatRate(kind <= 1 ? "MWST_1" : "MWST_2");
        // VAT is reckoned on the author's share, not on the total: 124.00 at a rate of 7 gives
        // 8.68, and 132.68 with VAT.
        vat = share / 100 * rate;
        withVat += vat;
    }
    DefLLField(j, "Honorar_MwSt_Satz", Value(rate));
    DefLLField(j, "Honorar_MwSt", Value(vat));
    DefLLField(j, "Honorar_Verrechnung", field(*statement, "VERRECHNET"));
    DefLLField(j, "Honorar_Vorschuss", field(*statement, "VORSCHUSS"));

    // One record, no marks.
    def->set(OD::Einzel, Value(true));
    // The empty array replaces whatever marks the definition might hold, in keeping with the
    // single-record switch set before it.
    def->set(OD::MArkArr, Value::array());
    if (printHook())
        printHook()(j);
    PrLLOutStd(def);
    PrLLClose(def->get(OD::Job));
    // Stored before the printed check, so the preview setting is kept for the next run even when
    // this one was cancelled.
    S_Vorschau = def->get(OD::Vorschau).toBool();

    // Only a statement that went out on paper or to the screen is settled: not after the designer, a
    // cancelled dialog, an abort or an output that failed.
    if (!def->get(OD::printed).toBool())
        return;
    // What remains after the author row's two deductions: 132.68 less 20.00 and 50.00 is 62.68.
    // Larger deductions make the amount negative, and it is written that way.
    const double amount = withVat - number(*author, "BABRECH") - number(*author, "VORSCHUSS");
    if (!NeRLock(statementAlias))
        return;
    // The commit follows only when the fields were written; the unlock below runs in either case,
    // so the record does not stay locked after a failed write.
    if (writeFields(*statement, {{"SONDERF", Value(special.quantity)}, {"ABETRAG", Value(amount)}},
                    "Honorarabrechnung nicht abgeschlossen"))
        NeCommitOrLog(statementAlias, "Honorarabrechnung nicht abgeschlossen");
    NeUnlock(statementAlias);
    // The list may have been closed in the meantime; then there is nothing to refresh.
    if (auto list = XbpZemBrowse::of(Tbget(Value(double(kStatementBrowse)))))
        list->refreshAll();
}

void WartApPr()
{
    OXA_PROC("WARTAPPR");
    // The function goes in as a pointer and also under the name that registerRoyalty gives it; a
    // renaming has to change both places.
    chooseFormOverWindow(kStatementMask, kProfile, WartApPrFunc, kArticleBrowse, "WartApPrFunc");
}

namespace {

// The author rows of the article of alias in the author table of the thread's key; nullptr when an
// argument is missing or the article has none. The table stands on the article's first row.
dbe::WorkArea* authorRowsOf(const Value& alias, const Value& key, const Value& selection, std::string& article)
{
    // selection counts only by being present; its content is not read here.
    if (alias.isNil() || key.isNil() || selection.isNil())
        return nullptr;
    dbe::WorkArea* articles = areaOf(alias);
    dbe::WorkArea* authors = areaOf(ZemThreadAliasget(key, Value(double(slot::WaAutor))));
    if (!articles || !authors)
        return nullptr;
    article = text(*articles, "DATAREFNR");
    // Only the blank test uses a trimmed copy. The seek and the caller's loop need the stored
    // text, or the keys would not compare equal.
    if (xb::trimBlanks(article).empty() || !authors->seek(Value(article)) || !authors->found())
        return nullptr;
    return authors;
}

}  // namespace

Value WartHasautor(const Value& alias, const Value& key, const Value& selection)
{
    std::string article;
    // Any reason for nullptr, be it a missing argument, a table not open or no matching row, ends
    // up as "N".
    return Value(authorRowsOf(alias, key, selection, article) ? "J" : "N");
}

Value WartWelcheautoren(const Value& alias, const Value& key, const Value& selection)
{
    std::string article, numbers;
    // Starts on the row the seek found and leaves the area behind the article's last row, so a
    // further call has to seek anew, as authorRowsOf does. Numbers "12" and "7" collect as "12 7 "
    // and return as "12 7".
    if (dbe::WorkArea* authors = authorRowsOf(alias, key, selection, article))
        for (; !authors->eof() && text(*authors, "DATAREFNRA") == article; authors->skip(1))
            numbers += text(*authors, "ANR") + " ";
    return Value(xb::trimBlanks(numbers));
}

void registerRoyalty()
{
    // The comma operator lets the two void functions answer NIL to a caller by name.
    xb::registerFunction("WartApPr", [](Args) { return WartApPr(), Value(); });
    xb::registerFunction("WartApPrFunc", [](Args a) {
        return WartApPrFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5)), Value();
    });
    xb::registerFunction("WartHasautor", [](Args a) { return WartHasautor(arg(a, 0), arg(a, 1), arg(a, 2)); });
    xb::registerFunction("WartWelcheautoren",
                         [](Args a) { return WartWelcheautoren(arg(a, 0), arg(a, 1), arg(a, 2)); });
}

}  // namespace w32::articles
