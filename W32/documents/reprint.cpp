/*
 * Reprints archived invoices and delivery notes, both through one routine that a small description
 * of the kind steers. An entry opens the form choice, the chosen form calls the kind's control
 * function, and that builds an output definition, defines the variables and sample fields and
 * starts the output. During the output a block calls back into printLines, which walks the
 * document's lines and prints them one by one. All steps share the current records of the work
 * areas: the header must stay on its document, and the customer and the first line are sought
 * before anything is defined from them.
 */
#include "W32/documents/reprint.h"

#include "W32/documents/addressarrays.h"
#include "W32/documents/addresspreview.h"
#include "W32/documents/docfields.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/linepass.h"
#include "WFUNX/browse/inalias.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/outinit.h"
#include "WFUNX/output/outputdef.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/output/reportrun.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/shell/codetables.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/date.h"
#include "platform/value/text.h"

#include <cctype>

namespace w32::documents {

namespace dbe = xb::dbe;
namespace slot = zem::slot;
using xb::arg;
using xb::Args;
using zem::DefLLField;
using zem::DefLLVar;
using zem::OD;

namespace {

constexpr int kNoCustomer = 2503;
constexpr const char* kFormChoice = "200";
// The browse numbers handed to intArg as the defaults of the entries below.
constexpr int kAllDocuments = 2545, kOneCustomer = 2544, kNotes = 520;

// What tells the invoice reprint from the delivery-note reprint.
struct ReprintKind {
    // 'R' for invoices or 'L' for delivery notes; every difference in keys, variables and preview
    // is decided by this letter.
    char letter;
    // Where the browse's alias table keeps the header and the line table. The aliases are looked
    // up for each run, so the tables must already be open under that browse number.
    int headerSlot, lineSlot;
    const char* lineOrder;  // the line table's order whose key begins with the line key
    const char* lineKey;    // the line field that holds the line key
};
// Order, key field and lineKey belong together: the key that lineKey builds must lead the order's
// index key for the seek, and must equal the key field's content for the loop in printLines.
// Changing one means changing all three.
constexpr ReprintKind kInvoiceReprint{'R', slot::WhRech, slot::WhRePos, "WHRPVERW", "RVERWEIS"};
constexpr ReprintKind kNoteReprint{'L', slot::WLSCH, slot::WPosten, "WPNRPOS", "NUMMER"};

// Anything but a string, such as NIL for a slot without an alias, becomes an empty text.
std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }
Value field(dbe::WorkArea& wa, const char* name) { return docfield::getOr(wa, name, Value("")); }
std::string text(dbe::WorkArea& wa, const char* name) { return xb::trimBlanks(field(wa, name).toStr()); }
// Counts from 1, as the address arrays do; a position beyond the array's end reads as an empty
// text, so short arrays need no check by the caller.
Value element(const Value& array, size_t n) { return array.isArray() && array.arrayLen() >= n ? array[n - 1] : Value(""); }
double cents(double x) { return xb::xbRound(x, 2); }

// The key of a document's lines: its number and date (invoices), or "L" and its number.
std::string lineKey(const ReprintKind& k, dbe::WorkArea& header)
{
    // The number goes in untrimmed, because the stored key keeps the field's full width. For an
    // invoice, number "004711" of 5 March 2024 gives "00471120240305".
    if (k.letter == 'L')
        return "L" + field(header, "NUMMER").toStr();
    return field(header, "RECHNUNG").toStr() + field(header, "DATUM").toDate().toDtos();
}

// The text of a terms code ("KL" delivery, "KV" shipping) in AKondVor; "" when not found.
std::string termsText(dbe::WorkArea* terms, const char* kind, const Value& code)
{
    // The table's key is the kind followed by the code in upper case, so code "ab" of kind "KV" is
    // sought as "KVAB". An empty code is not sought at all, as the bare kind could land on any
    // entry.
    const std::string c = xb::upperUtf8(xb::trimBlanks(code.toStr()));
    if (!terms || c.empty() || !seekUnderTag(*terms, "KENNUNG", Value(kind + c)) || terms->eof())
        return {};
    return text(*terms, "BEZEICH");
}

// The customer's first bank account; three empty texts without one, and when the table cannot be opened
// (the reprint goes on without it).
void defineBank(int job, const Value& customer)
{
    // The defaults stand unless an account is found, so the three variables below are defined in
    // every case and keep no value of an earlier document.
    Value konto(""), blz(""), bank("");
    // Opening the bank table changes the selected area, so the caller's selection is noted here
    // and set again below, whether or not the table opened.
    const int selected = dbe::Select();
    if (zem::NeUse(Value("Abanken"))) {
        const std::string alias = dbe::Alias();
        if (dbe::WorkArea* banks = dbe::areaByAlias(alias);
            banks && seekUnderTag(*banks, "ABANKREF", customer) && !banks->eof()) {
            konto = field(*banks, "KONTO");
            blz = field(*banks, "BLZ");
            bank = field(*banks, "BANK");
        }
        // The values were copied out above, so the table can be closed before they are defined.
        zem::NeUse(Value(), Value(alias));
    }
    dbe::DbSelectArea(selected);
    DefLLVar(job, "Kunden_konto", konto);
    DefLLVar(job, "Kunden_blz", blz);
    DefLLVar(job, "Kunden_bank", bank);
}

// Step by step as the forms expect them: totals, the invoice address, the delivery address, terms, the
// customer's data and the document's number.
void defineVariables(const ReprintKind& k, int job, dbe::WorkArea& header, dbe::WorkArea& customer,
                     const Value& invoiceAddress, const Value& deliveryAddress, dbe::WorkArea* terms)
{
    const bool invoice = k.letter == 'R';
    if (invoice) {
        DefLLVar(job, "Summe_MwSt_1", docfield::getOr(header, "SMWST1", Value(0.0)));
        DefLLVar(job, "Summe_MwSt_2", docfield::getOr(header, "SMWST2", Value(0.0)));
    }
    // A delivery note's archive keeps no gross total: the form finds a number all the same.
    DefLLVar(job, "Summe_Netto", docfield::getOr(header, "SUMME", Value(0.0)));
    DefLLVar(job, "Summe_Brutto", docfield::getOr(header, "SUMMEB", Value(0.0)));
    // An invoice carries the address it was posted with; a header without one (and every delivery note)
    // takes the invoice address of its customer as it is now.
    const bool own = invoice && !(text(header, "NAME") + text(header, "PLZ") + text(header, "ORT")).empty();
    const auto address = [&](const char* name, const char* fieldName, size_t n) {
        DefLLVar(job, name, own ? field(header, fieldName) : element(invoiceAddress, n));
    };
    address("Anrede", "ANREDE", 1);
    address("Vorname", "VORNAME", 2);
    address("Name", "NAME", 3);
    address("Zusatz", "ZUSATZ", 4);
    address("ZusatzII", "ZUSATZII", 5);
    // Elements 10 to 12 exist only in the longer address arrays. An invoice defines these names
    // regardless and gets empty texts from a short array; a delivery note leaves them undefined
    // then.
    if (invoice || invoiceAddress.arrayLen() > 9) {
        address("ZusatzIII", "ZUSATZIII", 10);
        address("ZusatzIV", "ZUSATZIV", 11);
        // The title comes from the customer's address even when the invoice carries its own, so it
        // is the one part of the address not taken from the header.
        DefLLVar(job, "Titel", element(invoiceAddress, 12));
    }
    address("Strasse", "STRASSE", 6);
    address("plz", "PLZ", 7);
    address("Ort", "ORT", 8);
    address("Land", "LAND", 9);
    // The country name must follow the same source as Land, otherwise code and name could belong
    // to two different addresses.
    zem::DefLLCountry(job, "Land_Bezeichnung", (own ? field(header, "LAND") : element(invoiceAddress, 9)).toStr());
    // The numbers are positions in the delivery array, which has the same layout as the invoice
    // address.
    for (const auto& [name, n] : {std::pair{"Lief_Anrede", 1}, {"Lief_Vorname", 2}, {"Lief_Name", 3},
                                  {"Lief_Zusatz", 4}, {"Lief_ZusatzII", 5}, {"Lief_Strasse", 6}, {"Lief_plz", 7},
                                  {"Lief_Ort", 8}, {"Lief_Land", 9}})
        DefLLVar(job, name, element(deliveryAddress, size_t(n)));
    zem::DefLLCountry(job, "Lief_Land_Bezeichnung", element(deliveryAddress, 9).toStr());
    if (deliveryAddress.arrayLen() > 9)
        for (const auto& [name, n] : {std::pair{"Lief_ZusatzIII", 10}, {"Lief_ZusatzIV", 11}, {"Lief_Titel", 12}})
            DefLLVar(job, name, element(deliveryAddress, size_t(n)));
    // Defined empty so that a form using the name still finds it; no representative is looked up
    // here.
    DefLLVar(job, "VertreterName", Value(""));
    DefLLVar(job, "Versandart_Text", Value(termsText(terms, "KV", field(header, "VKONDITION"))));
    DefLLVar(job, "Lieferkondition_Text", Value(termsText(terms, "KL", field(header, "LKONDITION"))));
    // These customer fields are read from the customer's current record, so they show today's data
    // even on an old document. The caller has sought the customer beforehand.
    DefLLVar(job, "USTDIDNR", field(customer, "USTIDNR"));
    DefLLVar(job, "RGZusatz", field(customer, "RGZUSATZ"));
    DefLLVar(job, "Beleg_Nummer", field(header, invoice ? "RECHNUNG" : "NUMMER"));
    DefLLVar(job, "RGLager", docfield::getOr(header, "DLAGER", Value(0.0)));
    if (invoice)
        DefLLVar(job, "FussText", field(header, "R_TEXTE"));
    DefLLVar(job, "Kundenkonto", field(customer, "DEBKONTO"));
    // Only a header of TYP "G" gets this reference; on other documents the name is not defined.
    if (invoice && text(header, "TYP") == "G")
        DefLLVar(job, "Zur_Rechnung", field(header, "ZUR_RECH"));
}

// The line fields with the designer's samples, from the document's first line where it has one.
void defineLineSamples(int job, dbe::WorkArea& lines)
{
    // With no line found the area stands at its end, and the given empty value is used instead.
    // That value also sets the field's type, so a number needs 0.0 and not an empty text.
    const auto line = [&](const char* name, const Value& empty) {
        return lines.eof() ? empty : docfield::getOr(lines, name, empty);
    };
    DefLLField(job, "Artikel", line("ARTNR", Value("")));
    DefLLField(job, "Artikel_Bezeichnung", line("TEXT", Value("")));
    // The samples are just "1" to "4", which shows in the designer which description line is
    // which; real texts follow in defineArticleLine.
    for (int n = 1; n <= 4; ++n)
        DefLLField(job, "Artikel_Bez_Zeile_" + std::to_string(n), Value(std::to_string(n)));
    DefLLField(job, "Artikel_Menge", line("MENGE", Value(0.0)));
    DefLLField(job, "Artikel_Einheit", line("EINHEIT", Value("")));
    DefLLField(job, "Artikel_VK", line("VK", Value(0.0)));
    DefLLField(job, "Artikel_Rabatt", line("RABATT", Value(0.0)));
    DefLLField(job, "Artikel_Gesamt", line("GESAMT", Value(0.0)));
    DefLLField(job, "Artikel_Position", Value(1.0));
    DefLLField(job, "Artikel_Rohgewinn", Value(1234.0));
    DefLLField(job, "Artikel_SnNr", Value("12345"));
    DefLLField(job, "Artikel_IsSnNr", Value(1.0));
    // The two advertising fields are defined here only: no printed line sets them again, so they
    // stay false and empty throughout the run.
    DefLLField(job, "Artikel_isWerbetext", Value(false));
    DefLLField(job, "Artikel_Werbetext", Value(""));
    DefLLField(job, "Artikel_MWST", Value(0.0));
    DefLLField(job, "Artikel_Coupon", Value(0.0));
    DefLLField(job, "Artikel_Zw_Summe", Value(0.0));
    DefLLField(job, "Artikel_Nur_Text", Value(true));
}

// Mask "200" modal and the terms table open for the run; both given back on every way out.
class RunFrame {
public:
    RunFrame()
    {
        zem::MskModal(Value(kFormChoice), true);
        // NeUse may select the table it opens, and its alias is read from that selection. The
        // former selection is restored so that opening the terms goes unnoticed by the caller.
        const int selected = dbe::Select();
        // When opening fails the alias stays empty, terms() returns null and reprint reports the
        // error; the destructor then has nothing to close.
        if (zem::NeUse(Value("AKondVor"), Value(), Value("D")))
            terms_ = dbe::Alias();
        dbe::DbSelectArea(selected);
    }
    // Runs on every return of reprint, including the early ones, so the mask does not stay modal
    // after a missing customer or archive.
    ~RunFrame()
    {
        zem::MskModal(Value(kFormChoice), false);
        if (!terms_.empty())
            zem::NeUse(Value(), Value(terms_));
    }
    // A copy would release the mask and close the table a second time.
    RunFrame(const RunFrame&) = delete;
    RunFrame& operator=(const RunFrame&) = delete;
    // Looked up by alias at each call rather than kept as a pointer, so a closed area is not used
    // by mistake.
    dbe::WorkArea* terms() const { return terms_.empty() ? nullptr : dbe::areaByAlias(terms_); }

private:
    std::string terms_;
};

// Declared ahead because the output block built in reprint calls it, while the function itself
// stands further down with its helpers.
double printLines(const ReprintKind& k, char letter, const Value& lineAliasArg, const Value& headerAliasArg,
                  const Value& job, const Value& browseNr);

void reprint(const ReprintKind& k, const Value& profile, const Value& designerArg, const Value& projectFile,
             const Value& formText, const Value& window, const Value& browseNr)
{
    // A number in place of the designer flag means that nothing is to be printed. This is tested
    // before RunFrame, so neither the mask nor the terms table is touched.
    if (designerArg.isNumeric())
        return;
    const bool designer = designerArg.isLogical() && designerArg.asBool();
    RunFrame frame;
    if (!frame.terms()) {
        zem::NeUseError();
        return;
    }
    // Resolved once to a plain number, so that the alias lookups, the address arrays and the line
    // printing all use the same browse.
    const Value nr(double(intArg(browseNr, k.letter == 'L' ? kNotes : kAllDocuments)));
    const std::string headerAlias = trimmed(zem::MskAliasget(nr, Value(k.headerSlot)));
    const std::string lineAlias = trimmed(zem::MskAliasget(nr, Value(k.lineSlot)));
    dbe::WorkArea* header = areaOf(Value(headerAlias));
    dbe::WorkArea* lines = areaOf(Value(lineAlias));
    dbe::WorkArea* customer = areaOf(zem::MskAliasget(nr, Value(slot::Adressen)));
    // Without its archive open there is nothing to reprint.
    if (!header || !lines || !customer || header->eof())
        return;
    const Value customerRef = field(*header, "DATAREFNRK");
    // The customer area has to stand on the document's customer from here on: defineVariables
    // reads its fields without seeking again.
    if (!seekUnderTag(*customer, "ADRDREF", customerRef) || customer->eof()) {
        zem::Mess(Value(kNoCustomer));
        return;
    }

    auto def = zem::ZemOutputDef::create();
    def->set(OD::Designer, Value(designer));
    def->set(OD::text, formText);
    def->set(OD::Alias, Value(headerAlias));
    def->set(OD::JobFile, projectFile);
    def->set(OD::Profil, profile);
    // Invoices start with the remembered preview choice, and after the run the user's last choice
    // is written back. Delivery notes leave that setting alone.
    if (k.letter == 'R')
        def->set(OD::Vorschau, Value(S_Vorschau()));
    def->set(OD::Window, window);
    def->set(OD::Einzel, Value(true));
    def->set(OD::Gotop, Value(false));
    def->set(OD::NoDisp, Value(true));
    // Both address arrays belong to the header's current record, "R" for the invoice and "L" for
    // the delivery address. They are fetched before the job is opened and used only through
    // element, which tolerates short arrays.
    const Value invoiceAddress = WRechSKun(Value(headerAlias), Value("R"), nr);
    const Value deliveryAddress = WRechSKun(Value(headerAlias), Value("L"), nr);

    const Value jobValue = zem::PrLLOutinit(def);
    // The job has to be in the definition before the output starts, and every define below needs
    // its handle.
    def->set(OD::Job, jobValue);
    const int job = int(jobValue.toNum());
    {
        // Four parallel arrays: the same index describes name, type, length and decimals of one
        // header field, so they are filled together in one loop.
        std::vector<Value> names, types, lens, decs;
        for (const auto& f : header->structure()) {
            names.emplace_back(f.name);
            types.emplace_back(std::string(1, f.type));
            lens.emplace_back(double(f.len));
            decs.emplace_back(double(f.dec));
        }
        def->set(OD::Fields, Value::array(std::move(names)));
        def->set(OD::Type, Value::array(std::move(types)));
        def->set(OD::Len, Value::array(std::move(lens)));
        def->set(OD::Dec, Value::array(std::move(decs)));
        // DefLLData is given no alias and works on the selected area, so the header is selected
        // for the length of this block.
        zem::InAlias in(headerAlias);
        zem::DefLLData(job, false, def->get(OD::Fields), def->get(OD::Type));
    }
    defineVariables(k, job, *header, *customer, invoiceAddress, deliveryAddress, frame.terms());
    defineBank(job, customerRef);
    // The order must be set before the seek, since the key is built for that order alone. The seek
    // leaves the area on the first line, which supplies the samples, or at its end when the
    // document has none.
    setAreaOrder(lines, k.lineOrder);
    lines->seek(Value(lineKey(k, *header)));
    defineLineSamples(job, *lines);

    // This record number marks the one document of the run: the condition block compares against
    // it, and the header returns to it at the end.
    const uint32_t rec = header->recNo();
    def->set(OD::Dialog, Value(true));
    def->set(OD::DbHistorie, Value(true));
    // The block keeps a pointer, which stays valid because both descriptions are constants of this
    // file that outlive each run.
    const ReprintKind* kind = &k;
    // The aliases are captured as texts and the areas are looked up again at each call. The
    // block's argument is the job; without one, printLines walks the lines but prints nothing. The
    // text beside the block spells the same call by its registered name.
    def->set(OD::IBlock, Value(xb::makeBlock(
                             [kind, lineAlias, headerAlias, nr](Args a) {
                                 return Value(printLines(*kind, kind->letter, Value(lineAlias), Value(headerAlias),
                                                         arg(a, 0), nr));
                             },
                             k.letter == 'R' ? "{|nJob| WphfRech('R', cPAlias, cAlias, nJob, nTbnr)}"
                                             : "{|nJob| WphLfRech('L', cPAlias, cAlias, nJob, nTbnr)}")));
    // True only while the header stands on the noted record, so the output ends after this
    // document instead of going on through the archive.
    def->set(OD::Block, Value(xb::makeBlock(
                            [headerAlias, rec](Args) {
                                dbe::WorkArea* h = dbe::areaByAlias(headerAlias);
                                return Value(h && h->recNo() == rec);
                            },
                            "{|| (cAlias)->(RecNo()) == L_rec}")));
    zem::PrLLOutStd(def);
    // The job is closed before the header is moved back. The definition outlives the job, so the
    // preview choice can still be read from it.
    zem::PrLLClose(jobValue);
    if (k.letter == 'R')
        S_Vorschau() = def->get(OD::Vorschau).toBool();
    header->goTo(rec);
    zem::GenFSprache(Value(""));
}

// Serial numbers of an article line: each PTN at its full width and a blank.
std::string serialNumbers(dbe::WorkArea& serials, dbe::WorkArea& header, dbe::WorkArea& line, bool& found)
{
    setAreaOrder(&serials, "WSNRGDAT");
    const std::string date = field(header, "DATUM").toDate().toDtos();
    // The key is date, article reference and invoice number in the order's sequence, each at full
    // field width; trimming any of them would shift the parts behind it.
    const std::string key = date + field(line, "DATAREFNRA").toStr() + field(header, "RECHNUNG").toStr();
    std::string out;
    serials.seek(Value(key));
    while (!serials.eof()) {
        const std::string number = field(serials, "RECHNUNG").toStr();
        // Of the serial record's number only the first six characters count, so longer content in
        // that field still matches an invoice number of six characters. The first record that
        // differs ends the walk, as the order keeps equal keys together.
        if (field(serials, "DATUM").toDate().toDtos() + field(serials, "DATAREFNRA").toStr() + number.substr(0, 6) !=
            key)
            break;
        out += field(serials, "PTN").toStr() + " ";
        // Set only, never cleared: the caller has to pass it in as false for each line.
        found = true;
        serials.skip(1);
    }
    return out;
}

// Fields keep their last value in the job from row to row, so the amounts of the article before
// are set to zero here; otherwise a text row would print them again. The subtotal is passed on
// unchanged.
void defineTextOnlyLine(int job, dbe::WorkArea& line, double subtotal)
{
    DefLLField(job, "Artikel", Value(""));
    DefLLField(job, "Artikel_Bezeichnung", Value(hardLineBreaks(field(line, "TEXT").toStr())));
    for (const char* zero : {"Artikel_Menge", "Artikel_VK", "Artikel_Rabatt", "Artikel_Coupon", "Artikel_Gesamt",
                             "Artikel_Position"})
        DefLLField(job, zero, Value(0.0));
    DefLLField(job, "Artikel_Nur_Text", Value(true));
    DefLLField(job, "Artikel_Rohgewinn", Value(0.0));
    DefLLField(job, "Artikel_Zw_Summe", Value(subtotal));
    DefLLField(job, "Artikel_SnNr", Value(""));
    DefLLField(job, "Artikel_IsSnNr", Value(0.0));
    DefLLField(job, "Artikel_MWST", Value(0.0));
}

void defineArticleLine(const ReprintKind& k, int job, dbe::WorkArea& line, const std::string& serials, bool serial,
                       int position, double subtotal)
{
    DefLLField(job, "Artikel_SnNr", Value(serials));
    DefLLField(job, "Artikel_IsSnNr", Value(serial ? 1.0 : 0.0));
    DefLLField(job, "Artikel_Nur_Text", Value(false));
    // Emptied for each article line, since the reprint does not look up a customer's own article
    // number.
    DefLLField(job, "Kunden_Artikel_Nr", Value(""));
    DefLLField(job, "Artikel", field(line, "ARTNR"));
    const std::string description = field(line, "TEXT").toStr();
    DefLLField(job, "Artikel_Bezeichnung", Value(description));
    // The whole description is passed as stored, while the four single lines are cut from the
    // version with hard line breaks.
    const std::string hard = hardLineBreaks(description);
    for (int n = 1; n <= 4; ++n)
        DefLLField(job, "Artikel_Bez_Zeile_" + std::to_string(n), Value(descriptionLine(hard, n)));
    // Each column reads as 0 when the line table lacks it, so the same list serves both line
    // tables.
    for (const auto& [name, column] : {std::pair{"Artikel_Menge", "MENGE"}, {"Artikel_VK", "VK"},
                                       {"Artikel_Rabatt", "RABATT"}, {"Artikel_Gesamt", "GESAMT"},
                                       {"Artikel_MWST", "MWST"}})
        DefLLField(job, name, docfield::getOr(line, column, Value(0.0)));
    // The delivery note's coupon keeps what the run or a text line gave it.
    if (k.letter == 'R' && line.fieldPos("CZUSCHLAG"))
        DefLLField(job, "Artikel_Coupon", field(line, "CZUSCHLAG"));
    // The reprint works out no gross profit; the zero replaces the designer's sample of 1234.
    DefLLField(job, "Artikel_Rohgewinn", Value(0.0));
    DefLLField(job, "Artikel_Position", Value(double(position)));
    DefLLField(job, "Artikel_Zw_Summe", Value(subtotal));
    DefLLField(job, "Artikel_Einheit", field(line, "EINHEIT"));
}

// Walks the lines of the header's current document and returns the result of the last printed row:
// 0 when all went through or nothing was printed, otherwise the code that stopped it. Positions
// and subtotals are built up afresh at each call.
double printLines(const ReprintKind& k, char letter, const Value& lineAliasArg, const Value& headerAliasArg,
                  const Value& job, const Value& browseNr)
{
    dbe::WorkArea* lines = areaOf(lineAliasArg);
    dbe::WorkArea* header = areaOf(headerAliasArg);
    if (!lines || !header)
        return 0;
    // Without a positive job number the lines are only walked, and the handle 0 is never used for
    // output.
    const bool printing = job.isNumeric() && job.asNum() > 0;
    const int handle = printing ? int(job.asNum()) : 0;
    dbe::WorkArea* articles = slotArea(browseNr, slot::WArtikel);
    // Serial numbers need both an invoice and the letter 'R' from the caller; with another letter
    // an invoice prints without them.
    dbe::WorkArea* serials = k.letter == 'R' && letter == 'R' ? slotArea(browseNr, slot::WserieNr) : nullptr;
    const std::string key = lineKey(k, *header);
    // The seek by ARTNR below works only under this order. The order is set to WADREF after the
    // loop, which a stop on a printing error also reaches because it leaves by break and not by
    // return.
    setAreaOrder(articles, "WAAN");
    int result = 0, position = 0;
    double subtotal = 0;
    lines->seek(Value(key));
    // The seek only finds the start; comparing the whole key ends the walk at the first line of
    // the next document, and also skips the loop when the seek landed elsewhere.
    while (!lines->eof() && field(*lines, k.lineKey).toStr() == key) {
        if (field(*lines, "PTEXT").toBool()) {
            if (printing) {
                defineTextOnlyLine(handle, *lines, subtotal);
                result = printTableRow(handle);
            }
        } else {
            ++position;
            // Rounded after each addition so that no fractions of a cent build up. Lines of 19.99,
            // a text and 5.01 print the subtotals 19.99, 19.99 and 25.00 with positions 1, none
            // and 2.
            subtotal = cents(subtotal + docfield::getOr(*lines, "GESAMT", Value(0.0)).toNum());
            if (articles)
                articles->seek(field(*lines, "ARTNR"));
            if (printing) {
                bool serial = false;
                const std::string numbers = serials ? serialNumbers(*serials, *header, *lines, serial) : std::string();
                defineArticleLine(k, handle, *lines, numbers, serial, position, subtotal);
                result = printTableRow(handle);
            }
        }
        // A result other than 0 from the row, such as a cancelled print, ends the document at once
        // and is handed to the caller.
        if (result != 0)
            break;
        lines->skip(1);
    }
    setAreaOrder(articles, "WADREF");
    return result;
}

char kindLetter(const Value& kind)
{
    // The cast matters for characters above 127, which would be negative in a signed char and are
    // not allowed in toupper. An empty or non-text kind gives a blank, which matches no kind.
    return kind.isString() && !kind.asStr().empty() ? char(std::toupper(static_cast<unsigned char>(kind.asStr()[0])))
                                                    : ' ';
}

// The form choice of a profile over the archive mask; its chosen form runs the reprint of that archive.
void chooseReprintForm(const char* profile, const char* parentMask, int browseNr, const char* run,
                       void (*control)(const Value&, const Value&, const Value&, const Value&, const Value&,
                                       const Value&))
{
    // The form choice supplies the first five arguments when a form is chosen; the browse number
    // is fixed now and added as the sixth. For browse 2544 the block's text ends in
    // "WhpRechControll(p, d, f, t, o, 2544)}".
    const Value block(xb::makeBlock(
        [browseNr, control](Args a) {
            control(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), Value(double(browseNr)));
            return Value();
        },
        std::string("{|p, d, f, t, o| ") + run + "(p, d, f, t, o, " + std::to_string(browseNr) + ")}"));
    zem::PrChooseFormular(Value(profile), block, Value(parentMask));
}

}  // namespace

void WhpRechk(const Value& browseNr)
{
    OXA_PROC("WHPRECHK");
    // Shares profile and control function with WhpRech; only the parent mask and the default
    // browse differ.
    chooseReprintForm("2545", "2000_RECH_H", intArg(browseNr, kOneCustomer), "WhpRechControll", &WhpRechControll);
}

void WhpRech(const Value& browseNr)
{
    OXA_PROC("WHPRECH");
    chooseReprintForm("2545", "2545", intArg(browseNr, kAllDocuments), "WhpRechControll", &WhpRechControll);
}

void WhpRechControll(const Value& profile, const Value& designer, const Value& projectFile, const Value& text,
                     const Value& window, const Value& browseNr)
{
    OXA_PROC("WHPRECHCONTROLL");
    reprint(kInvoiceReprint, profile, designer, projectFile, text, window, browseNr);
}

// The function the block text of an invoice reprint names. The kind comes from the caller here, so
// a letter other than 'R' leaves out the serial numbers while the line key stays that of an
// invoice.
double WphfRech(const Value& kind, const Value& lineAlias, const Value& headerAlias, const Value& job,
                const Value& browseNr)
{
    OXA_PROC("WPHFRECH");
    return printLines(kInvoiceReprint, kindLetter(kind), lineAlias, headerAlias, job, browseNr);
}

void WhpLS(const Value& browseNr)
{
    OXA_PROC("WHPLS");
    // The archive's window is the list's mask "520": the form choice opens over it.
    chooseReprintForm("2635", "520", intArg(browseNr, kNotes), "WhpLSControll", &WhpLSControll);
}

void WhpLSControll(const Value& profile, const Value& designer, const Value& projectFile, const Value& text,
                   const Value& window, const Value& browseNr)
{
    OXA_PROC("WHPLSCONTROLL");
    reprint(kNoteReprint, profile, designer, projectFile, text, window, browseNr);
}

// For delivery notes the kind letter changes nothing, because serial numbers are sought for
// invoices only.
double WphLfRech(const Value& kind, const Value& lineAlias, const Value& headerAlias, const Value& job,
                 const Value& browseNr)
{
    OXA_PROC("WPHLFRECH");
    return printLines(kNoteReprint, kindLetter(kind), lineAlias, headerAlias, job, browseNr);
}

// These names must match those in the block texts built above, which would otherwise name
// functions the registry does not know.
void registerReprints()
{
    xb::registerFunction("WhpRechk", [](Args a) {
        WhpRechk(arg(a, 0));
        return Value();
    });
    xb::registerFunction("WhpRech", [](Args a) {
        WhpRech(arg(a, 0));
        return Value();
    });
    xb::registerFunction("WhpRechControll", [](Args a) {
        WhpRechControll(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
        return Value();
    });
    // The two line printers return their row result, which tells the caller whether printing
    // stopped; the other entries return an empty Value.
    xb::registerFunction("WphfRech", [](Args a) {
        return Value(WphfRech(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)));
    });
    xb::registerFunction("WhpLS", [](Args a) {
        WhpLS(arg(a, 0));
        return Value();
    });
    xb::registerFunction("WhpLSControll", [](Args a) {
        WhpLSControll(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
        return Value();
    });
    xb::registerFunction("WphLfRech", [](Args a) {
        return Value(WphLfRech(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)));
    });
}

}  // namespace w32::documents
