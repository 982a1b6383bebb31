// Reprints of posted documents from their archives, started by keys as a clerk starts them (Alt+D in the
// archive, Enter on the form): the variables and line fields each job declares (read from the job when it
// starts and at every printed row), the PDFs written, the preview choice, and the archive left as it was.
#include "W32/documents/addresspreview.h"
#include "W32/documents/archive.h"
#include "W32/documents/reprint.h"
#include "W32/tests/notesfixture.h"
#include "W32/tests/pdfcapture.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/shell/codetables.h"
#include "platform/dbe/order.h"
#include "platform/report/job.h"

#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace fsys = std::filesystem;
namespace rp = xb::report;
using namespace w32::documents;
using Names = std::vector<rp::DefinedName>;
using Texts = std::vector<std::string>;

// Keys of the two extra addresses that SetUp seeds for kLorenz. Document headers point at them
// through DATAREFNR2 (invoice address) and DATAREFNR1 (delivery address), so both the rows and the
// headers have to use these constants.
constexpr const char* kLorenzInvoice = "T000000011";
constexpr const char* kLorenzDelivery = "T000000012";

// Writes fields of the row of a table whose field holds the value, as another program would.
void update(const char* table, const char* key, const std::string& value, const Fields& fields, const char* dir = nullptr)
{
    // Opens the table a second time under the alias UPD, so the change goes through a work area of
    // its own and not through one that a window has open. The NeUse call with an empty table name
    // at the end closes it again.
    ASSERT_TRUE(zem::NeUse(Value(table), Value("UPD"), dir ? Value(dir) : Value()));
    dbe::WorkArea* wa = dbe::areaByAlias("UPD");
    bool hit = false;
    // Records count from 1. The loop ends at the first undeleted row whose trimmed key equals the
    // value, so a duplicate further down stays unchanged.
    for (uint32_t r = 1; r <= wa->lastRec() && !hit; ++r) {
        wa->goTo(r);
        if (wa->deleted() || trim(wa->fieldGet(wa->fieldPos(key))) != value)
            continue;
        hit = true;
        // The row is locked before the fields are put and released after the commit. Without the
        // lock a window that shares the table could write the same row in between.
        ASSERT_TRUE(wa->lockRecord(r));
        for (const auto& [name, v] : fields)
            ASSERT_TRUE(wa->fieldPut(wa->fieldPos(name), v)) << name;
        EXPECT_TRUE(wa->commit());
        wa->unlock();
    }
    zem::NeUse(Value(), Value("UPD"));
    EXPECT_TRUE(hit) << table << " " << value;
}

// Finds the first name of a kind: kind 0 is a variable, kind 1 a line field. Case does not count,
// so "RECHNUNG" and "Rechnung" are the same name. The result points into the vector passed in and
// is valid as long as that vector is neither changed nor destroyed; nullptr means not declared.
const rp::DefinedName* named(const Names& names, int kind, const std::string& name)
{
    for (const auto& n : names)
        if (n.kind == kind && xb::upperAscii(n.name) == xb::upperAscii(name))
            return &n;
    return nullptr;
}
// Returns a readable marker for an undeclared variable, so that a comparison with "" fails when
// the variable is missing and passes when it is declared but blank.
std::string var(const Names& names, const std::string& name)
{
    const rp::DefinedName* n = named(names, 0, name);
    return n ? xb::trimBlanks(n->contents) : "(undefined)";
}

// The lines of a page text that hold the text, each with its runs of blanks as one (the columns' gaps
// depend on the rest of the page).
Texts linesWith(const std::string& text, const std::string& what)
{
    Texts out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The search runs on the raw line, before the blanks are joined. A search text with a
        // blank in it, such as "Titel ", must therefore match the page text as it was extracted.
        if (line.find(what) == std::string::npos)
            continue;
        std::string words;
        std::istringstream split(line);
        for (std::string w; split >> w;)
            words += (words.empty() ? "" : " ") + w;
        out.push_back(words);
    }
    return out;
}
// The last word of a line (an amount at its end).
std::string lastWord(const std::string& line)
{
    const std::string t = xb::trimBlanks(line);
    // For a line without a blank find_last_of gives npos, and npos + 1 wraps to 0, so the whole
    // line comes back. "Umsatzsteuer 1,40" gives "1,40".
    return t.substr(t.find_last_of(' ') + 1);
}

// Every job's names when it starts (print or designer) and the fields of every row printed.
class ReprintSession : public PostedDocs {
protected:
    // Builds the data first and hooks into the print calls last, so that nothing done while
    // seeding lands in the records. The customers' addresses, the extra addresses, one bank
    // account and two conditions are shared by the tests below.
    void SetUp() override
    {
        PostedDocs::SetUp();
        // An ASSERT that fails in the base SetUp leaves just that function. Without this check the
        // seeding would go on with tables that may not be there.
        if (HasFatalFailure())
            return;
        update("Adressen", "DATAREFNR", kKempe,
               {{"ANREDE", Value("Firma")}, {"STRASSE", Value("Marktstraße 12")}, {"PLZ", Value("01067")},
                {"LCODE", Value("D")}, {"TITEL", Value("Dr.")}, {"RGZUSATZ", Value("Kostenstelle 4")}});
        update("Adressen", "DATAREFNR", kLorenz, {{"STRASSE", Value("Hafenweg 1")}, {"PLZ", Value("20457")}});
        // Two extra addresses of one customer, told apart by their keys. They differ from each
        // other and from the customer's own street, so the name or town found in a print shows
        // which of the three was used.
        seed("AzAdr", {{{"DATAREFNR", Value(kLorenzInvoice)}, {"DATAREFNRK", Value(kLorenz)},
                        {"NAME", Value("Lorenz Buchhaltung")}, {"STRASSE", Value("Postfach 7")},
                        {"PLZ", Value("20001")}, {"ORT", Value("Hamburg")}, {"LCODE", Value("D")}},
                       {{"DATAREFNR", Value(kLorenzDelivery)}, {"DATAREFNRK", Value(kLorenz)},
                        {"NAME", Value("Lorenz Lager Süd")}, {"STRASSE", Value("Kai 9")}, {"PLZ", Value("5020")},
                        {"ORT", Value("Salzburg")}, {"LCODE", Value("A")}}});
        // Kempe alone gets a bank account. The tests expect Kunden_konto, Kunden_blz and
        // Kunden_bank to be filled for this customer and declared but blank for Lorenz.
        seed("Abanken", {{{"DATAREFNR", Value("T000000021")}, {"DATAREFNRK", Value(kKempe)},
                          {"KONTO", Value("4711")}, {"BLZ", Value("85050300")}, {"BANK", Value("Ostsächsische Sparkasse")}}});
        // The conditions are stored in capitals, while the documents below carry "post" and "frei"
        // in small letters. The expected texts therefore also check that the lookup does not
        // depend on case.
        seed("AKondVor", {{{"KENNUNG", Value("KV")}, {"KONDITION", Value("POST")}, {"BEZEICH", Value("Deutsche Post")}},
                          {{"KENNUNG", Value("KL")}, {"KONDITION", Value("FREI")}, {"BEZEICH", Value("frei Haus")}}},
             "D");
        capture = std::make_unique<PdfCapture>(temp.path());
        PdfCapture::startsOn("PDF", {"RECHNUNG.LST", "RECHARCHIV.LST", "LSARCHIV.LST"});
        // The remembered preview choice outlives a single print, so a test has to start from a
        // known state.
        S_Vorschau() = false;
        // The row numbers of the four print calls are looked up once here and copied into the
        // observer, which then merely compares numbers at each call.
        const int start = zem::llRowOf("LlPrintStart"), layout = zem::llRowOf("LlDefineLayout"),
                  fields = zem::llRowOf("LlPrintFields"), page = zem::llRowOf("LlPrint");
        // The observer sees the row of the called function, its arguments and its answer. It turns
        // the calls into three records: jobs, rows and answers. The one installed before is kept
        // so that TearDown can put it back.
        previousObserver = zem::setLlCallObserver([=, this](int row, xb::Args a, const Value& answer) {
            const int job = int(xb::arg(a, 0).toNum());
            if (row == start || row == layout) {
                // The names are read at the moment the print or the designer starts, which is when
                // the variables and the designer's samples are in place. They are sorted by their
                // order of definition because expectVariables compares sequences.
                Names names = rp::definedNames(job);
                std::sort(names.begin(), names.end(), [](const auto& x, const auto& y) { return x.order < y.order; });
                jobs.push_back(std::move(names));
            } else if (row == fields) {
                // The answer is noted for failing calls too, and before the early return, so that
                // a test can see a full page or an error in its place in the sequence.
                answers.push_back(int(answer.toNum()));
                // A row that was not printed is not copied. A row refused because the page was
                // full is sent again, and copying it both times would count it twice in rows.
                if (answer.toNum() != 0)
                    return;
                // A copy of the line fields as they stand at this call. The job redefines them for
                // the next line, so they cannot be read later.
                std::map<std::string, std::string> printed;
                for (const rp::DefinedName& d : rp::definedNames(job))
                    if (d.kind == 1)
                        printed[d.name] = d.contents;
                rows.push_back(std::move(printed));
            } else if (row == page) {
                // A fixed mark in place of the call's own answer. A line that goes over to a new
                // page then reads as kPageFull, 1, 0.
                answers.push_back(1);  // a page started within the rows
            }
        });
    }
    void TearDown() override
    {
        // The observer holds a pointer to this fixture, so it is taken out before anything it
        // writes to goes away.
        zem::setLlCallObserver(previousObserver);
        // Released before the base TearDown, because the capture was set up on the fixture's
        // temporary directory.
        capture.reset();
        S_Vorschau() = false;
        PostedDocs::TearDown();
    }

    // Fields of an archive row written as another program would.
    static void archiveRow(uint32_t rec, const Fields& fields)
    {
        // Works like update, but takes the record number that posted returned instead of searching
        // for a key. It can therefore also change the document number or the customer key itself.
        ASSERT_TRUE(zem::NeUse(Value("WhRech"), Value("ARC")));
        dbe::WorkArea* wa = dbe::areaByAlias("ARC");
        wa->goTo(rec);
        ASSERT_TRUE(wa->lockRecord(rec));
        for (const auto& [name, v] : fields)
            ASSERT_TRUE(wa->fieldPut(wa->fieldPos(name), v)) << name;
        EXPECT_TRUE(wa->commit());
        wa->unlock();
        zem::NeUse(Value(), Value("ARC"));
    }
    static std::shared_ptr<zem::XbpZemBrowse> browseOf(const char* mask)
    {
        // Looks the list up anew at each call. The windows are closed and opened again within a
        // test, so a pointer kept from earlier could belong to a closed one.
        return zem::XbpZemBrowse::of(zem::MskGetTb(Value(mask)));
    }
    // The archive of all documents standing on the record (opened anew).
    void archiveOn(uint32_t rec)
    {
        if (auto open = browseOf("2545"))
            press(open, Qt::Key_Escape);
        // Makes sure Escape really closed the old archive. Otherwise the check after opening could
        // find the old window, still standing on its old record.
        ASSERT_FALSE(window("2545"));
        WkunReHAlle(Value(double(rec)));
        settle();
        ASSERT_TRUE(window("2545"));
    }
    // The print popup of the window's list (Alt+D), Enter on the form.
    void reprintFrom(const char* mask)
    {
        auto b = browseOf(mask);
        ASSERT_TRUE(b) << mask;
        // The archive of all invoices also prints its list: its print popup (Alt+D) offers both, the
        // others run their one entry at once.
        if (std::string_view(mask) == "2545")
            ASSERT_TRUE(choosePrintPopup(mask, "Nachdruck"));
        else
            press(b, Qt::Key_D, Qt::AltModifier);
        // The form choice is mask 200. It is asked for right after the key, so a popup that did
        // not lead there fails here and not in the later checks on the PDF.
        auto forms = zem::XbpZemBrowse::find(Value(200));
        ASSERT_TRUE(forms) << "the form choice opened";
        // Ctrl+Home goes to the first form whatever row the choice stands on, since it may still
        // be open from an earlier run; Enter then starts that form.
        press(forms, Qt::Key_Home, Qt::ControlModifier);
        press(forms, Qt::Key_Return);
        settle();
    }
    void closeFormChoice()
    {
        // The form choice stays open after a print, so a test closes it itself before it goes on.
        // When it is not open, nothing happens.
        if (auto choice = window("200"))
            choice->callSlot("close", Value(), Value());
        settle();
    }
    void clearRecords()
    {
        // Empties what the observer and the message list gathered. The capture's counter and its
        // list of files are left alone, so a test that prints several times compares the counter
        // with its earlier value or picks the PDF by its index.
        jobs.clear();
        rows.clear();
        answers.clear();
        shown.clear();
    }
    // The tables a reprint must leave as they were.
    static std::vector<std::vector<Row>> archiveTables()
    {
        // The position in the list tells the tables apart, so two snapshots compare table by table
        // in this order.
        return {rowsOf("WhRech"), rowsOf("WhRePos"), rowsOf("WLSH"), rowsOf("WPosten")};
    }
    static bool same(const std::vector<std::vector<Row>>& a, const std::vector<std::vector<Row>>& b)
    {
        // Row counts are compared before any row is read, so the index into the second snapshot
        // stays in range. An added or removed row already makes the snapshots differ.
        if (a.size() != b.size())
            return false;
        for (size_t t = 0; t < a.size(); ++t) {
            if (a[t].size() != b[t].size())
                return false;
            // Values are compared by their text form. The field names come from the first
            // snapshot, and at() throws if the second lacks one.
            for (size_t r = 0; r < a[t].size(); ++r)
                for (const auto& [name, v] : a[t][r])
                    if (b[t][r].at(name).toStr() != v.toStr())
                        return false;
        }
        return true;
    }

    // Set up in SetUp and released in TearDown. It counts the PDFs written (saved), gives their
    // text (pdfs) and files (file, from 1), and lists in seen what was opened on screen, such as
    // "Designer" or "Vorschau".
    std::unique_ptr<PdfCapture> capture;
    zem::LlCallObserver previousObserver;
    // One entry for each start of a print or of the designer, with its names in the order they
    // were defined. An empty list means that no job was started.
    std::vector<Names> jobs;
    // One map of line field to contents for each row that was printed with answer 0, in print
    // order.
    std::vector<std::map<std::string, std::string>> rows;
    // The answers of the rows in the order of the calls, with a 1 wherever a page was started.
    std::vector<int> answers;
};

// --- The invoice reprint's variables -----------------------------------------------------------------

// The reprint's variables after the header's fields, in their order; a name that is also a header field
// (the stored address) takes that field's place.
const std::vector<std::pair<const char*, long>> kInvoiceVariables{
    {"Summe_MwSt_1", rp::kTypeNumber}, {"Summe_MwSt_2", rp::kTypeNumber}, {"Summe_Netto", rp::kTypeNumber},
    {"Summe_Brutto", rp::kTypeNumber}, {"Anrede", rp::kTypeText}, {"Vorname", rp::kTypeText},
    {"Name", rp::kTypeText}, {"Zusatz", rp::kTypeText}, {"ZusatzII", rp::kTypeText}, {"ZusatzIII", rp::kTypeText},
    {"ZusatzIV", rp::kTypeText}, {"Titel", rp::kTypeText}, {"Strasse", rp::kTypeText}, {"plz", rp::kTypeText},
    {"Ort", rp::kTypeText}, {"Land", rp::kTypeText}, {"Land_Bezeichnung", rp::kTypeText},
    {"Lief_Anrede", rp::kTypeText}, {"Lief_Vorname", rp::kTypeText}, {"Lief_Name", rp::kTypeText},
    {"Lief_Zusatz", rp::kTypeText}, {"Lief_ZusatzII", rp::kTypeText}, {"Lief_Strasse", rp::kTypeText},
    {"Lief_plz", rp::kTypeText}, {"Lief_Ort", rp::kTypeText}, {"Lief_Land", rp::kTypeText},
    {"Lief_Land_Bezeichnung", rp::kTypeText}, {"Lief_ZusatzIII", rp::kTypeText}, {"Lief_ZusatzIV", rp::kTypeText},
    {"Lief_Titel", rp::kTypeText}, {"VertreterName", rp::kTypeText}, {"Versandart_Text", rp::kTypeText},
    {"Lieferkondition_Text", rp::kTypeText}, {"USTDIDNR", rp::kTypeText}, {"RGZusatz", rp::kTypeText},
    {"Beleg_Nummer", rp::kTypeText}, {"RGLager", rp::kTypeNumber}, {"FussText", rp::kTypeText},
    {"Kundenkonto", rp::kTypeText}, {"Zur_Rechnung", rp::kTypeText}, {"Kunden_konto", rp::kTypeText},
    {"Kunden_blz", rp::kTypeText}, {"Kunden_bank", rp::kTypeText}};

// The line fields the run declares, in their order, with the designer's samples ("" the document's first
// line's value).
const std::vector<std::tuple<const char*, long, const char*>> kLineFields{
    {"Artikel", rp::kTypeText, nullptr}, {"Artikel_Bezeichnung", rp::kTypeText, nullptr},
    {"Artikel_Bez_Zeile_1", rp::kTypeText, "1"}, {"Artikel_Bez_Zeile_2", rp::kTypeText, "2"},
    {"Artikel_Bez_Zeile_3", rp::kTypeText, "3"}, {"Artikel_Bez_Zeile_4", rp::kTypeText, "4"},
    {"Artikel_Menge", rp::kTypeNumber, nullptr}, {"Artikel_Einheit", rp::kTypeText, nullptr},
    {"Artikel_VK", rp::kTypeNumber, nullptr}, {"Artikel_Rabatt", rp::kTypeNumber, nullptr},
    {"Artikel_Gesamt", rp::kTypeNumber, nullptr}, {"Artikel_Position", rp::kTypeNumber, "1"},
    {"Artikel_Rohgewinn", rp::kTypeNumber, "1234"}, {"Artikel_SnNr", rp::kTypeText, "12345"},
    {"Artikel_IsSnNr", rp::kTypeNumber, "1"}, {"Artikel_isWerbetext", rp::kTypeBoolean, ".F."},
    {"Artikel_Werbetext", rp::kTypeText, ""}, {"Artikel_MWST", rp::kTypeNumber, "0"},
    {"Artikel_Coupon", rp::kTypeNumber, "0"}, {"Artikel_Zw_Summe", rp::kTypeNumber, "0"},
    {"Artikel_Nur_Text", rp::kTypeBoolean, ".T."}};

// The variables of kinds in order (header fields left out, they keep the field's place) with their types.
void expectVariables(const Names& names, dbe::WorkArea& header,
                     const std::vector<std::pair<const char*, long>>& expected, const std::set<std::string>& absent)
{
    // Two lists are compared: wanted in the order of the expected table, order in the sequence the
    // job declared. Both leave out names that are also header fields, because those keep the place
    // of the field and would break the sequence.
    Texts order, wanted;
    for (const auto& [v, type] : expected) {
        // A name listed as absent must not be declared at all; declared with blank contents would
        // fail as well. It takes no part in the order either.
        if (absent.count(v)) {
            EXPECT_FALSE(named(names, 0, v)) << v << " is not defined";
            continue;
        }
        const rp::DefinedName* n = named(names, 0, v);
        EXPECT_TRUE(n) << v;
        if (n) {
            EXPECT_EQ(n->type, type) << v;
        }
        // fieldPos gives 0 for a name the header does not have, so just the variables that the
        // reprint adds itself enter the order check.
        if (!header.fieldPos(v))
            wanted.push_back(v);
    }
    // Walks the declared names on the outside, so the result follows the job's order. A variable
    // that was declared in the wrong place shows up as a different sequence, not as a missing
    // name.
    for (const auto& n : names)
        for (const auto& [v, type] : expected)
            if (n.kind == 0 && n.name == v && !header.fieldPos(v))
                order.push_back(v);
    EXPECT_EQ(order, wanted);
    // The line fields after the variables, in their order.
    Texts fields, fieldsWanted;
    // The prefix keeps other line fields out of the comparison. An extra field that starts with
    // "Artikel" still makes the lists differ.
    for (const auto& n : names)
        if (n.kind == 1 && n.name.starts_with("Artikel"))
            fields.push_back(n.name);
    for (const auto& [f, type, sample] : kLineFields) {
        fieldsWanted.push_back(f);
        const rp::DefinedName* n = named(names, 1, f);
        ASSERT_TRUE(n) << f;
        EXPECT_EQ(n->type, type) << f;
        // nullptr leaves the contents unchecked, as they depend on the document's first line. An
        // empty string is a real sample and is compared, as for Artikel_Werbetext.
        if (sample) {
            EXPECT_EQ(xb::trimBlanks(n->contents), sample) << f;
        }
    }
    EXPECT_EQ(fields, fieldsWanted);
    EXPECT_FALSE(named(names, 1, "Kunden_Artikel_Nr")) << "not offered before a line defines it";
}

class InvoiceReprint : public ReprintSession {};

TEST_F(InvoiceReprint, EachDocumentDeclaresItsVariablesAndOnlyTheCurrentOneIsPrinted)
{
    // Two article lines with a text line between them. 21.40 contains 1.40 VAT and 11.90 contains
    // 1.90, so the net total is 20.00 + 10.00 = 30.00 and the gross total 33.30, the sums expected
    // in the first case.
    const uint32_t kempe = posted(kInvoices, "000101", kKempe,
                                  {{"1001", 2, 21.40, 1, {{"VK", Value(10.70)}}}, {"", 0, 0, 0}, {"1002", 1, 11.90, 2}},
                                  {{"VKONDITION", Value("post")}, {"LKONDITION", Value("frei")},
                                   {"R_TEXTE", Value("Vielen Dank für Ihren Auftrag.")}, {"DLAGER", Value(2.0)}});
    // The one document with a number in ZUR_RECH. Zur_Rechnung is expected as a variable for this
    // one and as undeclared for the invoices.
    const uint32_t credit = posted(kCredits, "000201", kKempe, {{"1001", 1, 10.70, 1}}, {{"ZUR_RECH", Value("000101")}});
    // The header's KUNR is 20002, but the case below expects Kundenkonto to be 10002, so the
    // account must not be taken from the header.
    const uint32_t lorenz = posted(kInvoices, "000102", kLorenz, {{"1002", 1, 11.90, 2}},
                                   {{"KUNR", Value("20002")}, {"DATAREFNR1", Value(kLorenzDelivery)},
                                    {"DATAREFNR2", Value(kLorenzInvoice)}});
    const uint32_t gone = posted(kInvoices, "000103", kKempe, {{"1001", 1, 10.70, 1}});
    // posted returns the record number in the archive, which archiveOn and the marks use later. A
    // 0 would mean there is no such document.
    ASSERT_TRUE(kempe && credit && lorenz && gone);
    // Since posted: the stored address differs from the customer's (a street, ZusatzIV, a title); the
    // second invoice's address blanked; the last one's customer gone.
    archiveRow(kempe, {{"STRASSE", Value("Alte Gasse 3")}, {"ZUSATZIV", Value("Abt. Einkauf")}, {"TITEL", Value("Prof.")}});
    archiveRow(lorenz, {{"NAME", Value("")}, {"PLZ", Value("")}, {"ORT", Value("")}});
    // The customer key now leads nowhere, while the rest of the document stays complete. The
    // reprint must therefore stop because of the customer and for no other reason.
    archiveRow(gone, {{"DATAREFNRK", Value(kMissing)}});
    // Taken after the test's own changes to the archive, so the comparison at the end shows only
    // what the reprints did.
    const auto tables = archiveTables();

    // One reprint from the archive of all documents. The table runs in the given order on the same
    // data, so a case that damages something belongs at the end.
    struct Case {
        const char* what;
        // The record number the archive stands on, which is the document that must be printed.
        uint32_t current;
        // Record numbers marked in the list before printing. They must change nothing about which
        // document is printed.
        std::vector<uint32_t> marks;
        // An optional step that runs once the archive is open and marked, right before the print;
        // nullptr skips it.
        std::function<void()> setUp;
        // The numbers of the messages the run must show, in their order; empty means none at all.
        std::vector<int> messages;
        const char* printed;  // the number on the one PDF; nullptr: none
        std::vector<std::pair<const char*, const char*>> values;
        // Variables that must not be declared for this document.
        std::set<std::string> absent;
    } cases[] = {
        {"an invoice with its stored address", kempe, {}, nullptr, {}, "000101",
         {{"Anrede", "Firma"}, {"Name", "Buchhandlung Kempe"}, {"Strasse", "Alte Gasse 3"}, {"ZusatzIV", "Abt. Einkauf"},
          {"Titel", "Dr."}, {"plz", "01067"}, {"Ort", "Dresden"}, {"Land_Bezeichnung", "Deutschland"},
          {"Lief_Name", "Buchhandlung Kempe"}, {"Lief_Strasse", "Marktstraße 12"}, {"Lief_Titel", "Dr."},
          {"Summe_Netto", "30.00"}, {"Summe_Brutto", "33.30"}, {"Summe_MwSt_1", "1.40"}, {"Summe_MwSt_2", "1.90"},
          {"Versandart_Text", "Deutsche Post"}, {"Lieferkondition_Text", "frei Haus"}, {"USTDIDNR", "DE123456789"},
          {"RGZusatz", "Kostenstelle 4"}, {"Beleg_Nummer", "000101"}, {"RGLager", "2"},
          {"FussText", "Vielen Dank für Ihren Auftrag."}, {"Kundenkonto", "10001"}, {"VertreterName", ""},
          {"Kunden_konto", "4711"}, {"Kunden_blz", "85050300"}, {"Kunden_bank", "Ostsächsische Sparkasse"},
          {"RECHNUNG", "000101"}},
         {"Zur_Rechnung"}},
        {"a credit note", credit, {}, nullptr, {}, "000201",
         {{"Zur_Rechnung", "000101"}, {"Beleg_Nummer", "000201"}, {"Name", "Buchhandlung Kempe"},
          {"Strasse", "Marktstraße 12"}, {"Versandart_Text", ""}},
         {}},
        {"a header without address: the customer's extra invoice address", lorenz, {}, nullptr, {}, "000102",
         {{"Name", "Lorenz Buchhaltung"}, {"Strasse", "Postfach 7"}, {"plz", "20001"}, {"Ort", "Hamburg"},
          {"Lief_Name", "Lorenz Lager Süd"}, {"Lief_Ort", "Salzburg"}, {"Lief_Land", "A"},
          {"Lief_Land_Bezeichnung", "Österreich"}, {"Kundenkonto", "10002"}, {"Kunden_konto", ""},
          {"Kunden_blz", ""}, {"Kunden_bank", ""}, {"USTDIDNR", ""}},
         {"Zur_Rechnung"}},
        {"two documents marked, a third one current", lorenz, {kempe, credit}, nullptr, {}, "000102",
         {{"Beleg_Nummer", "000102"}}, {"Zur_Rechnung"}},
        {"the customer gone: message 2503, nothing printed", gone, {}, nullptr, {2503}, nullptr, {}, {}},
        {"the bank table cannot be opened: the print goes on without", kempe, {},
         [] {
             // Hides the table with all its companion files by a further ending: a file
             // Abanken.dbf becomes Abanken.dbf.weg. Its stem is then "Abanken.dbf", so it does not
             // match again if the directory walk meets it a second time.
             for (const auto& e : fsys::directory_iterator(fsys::path(zem::GenFname("Abanken")).parent_path()))
                 if (xb::upperAscii(e.path().stem().string()) == "ABANKEN")
                     fsys::rename(e.path(), e.path().string() + ".weg");
         },
         {10}, "000101", {{"Kunden_konto", ""}, {"Kunden_blz", ""}, {"Kunden_bank", ""}, {"Name", "Buchhandlung Kempe"}},
         {"Zur_Rechnung"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The archive is opened before the marks are set, because the marks belong to the list and
        // a new window brings a new list.
        archiveOn(c.current);
        std::vector<Value> marks;
        for (uint32_t m : c.marks)
            marks.emplace_back(double(m));
        // Set in the cases without marks too, as an empty array, so that the count checked at the
        // end is defined in each case.
        browseOf("2545")->TBSetMArkArr(Value::array(std::move(marks)));
        if (c.setUp)
            c.setUp();
        // Cleared after the preparation, so that messages or jobs from opening the archive do not
        // count as the reprint's.
        clearRecords();
        // The counter runs on through the cases, so the number of files of this case is the
        // difference.
        const int before = capture->saved;
        reprintFrom("2545");
        EXPECT_EQ(shown, c.messages);
        ASSERT_EQ(capture->saved - before, c.printed ? 1 : 0);
        if (!c.printed) {
            // With the customer missing, the run has to stop before a job is started, not merely
            // before a file is written.
            EXPECT_TRUE(jobs.empty());
        } else {
            const std::string pdf = capture->pdfs().back();
            EXPECT_NE(pdf.find(c.printed), std::string::npos) << pdf;
            // The word that marks the print as a copy must be on it.
            EXPECT_NE(pdf.find("Kopie"), std::string::npos);
            // One job, even with two other documents marked.
            ASSERT_EQ(jobs.size(), 1u);
            const Names& names = jobs[0];
            // The third cargo entry of the archive window holds the alias of its header table.
            // That work area tells which names are header fields and where the archive stands
            // after the print.
            dbe::WorkArea& header = area(window("2545")->cargo[2].toStr());
            expectVariables(names, header, kInvoiceVariables, c.absent);
            // The values tell the sources apart. In the first case Strasse is "Alte Gasse 3" from
            // the archive row and Lief_Strasse "Marktstraße 12" from the customer, while Titel is
            // the customer's "Dr." although the archive row holds "Prof.".
            for (const auto& [name, value] : c.values)
                EXPECT_EQ(var(names, name), value) << name;
            EXPECT_EQ(header.recNo(), c.current) << "the archive stands on the document printed";
        }
        // Mask "200" is free again on every way out.
        auto choice = window("200");
        ASSERT_TRUE(choice && choice->widget());
        EXPECT_TRUE(choice->widget()->isEnabled());
        closeFormChoice();
        EXPECT_EQ(browseOf("2545")->m(zem::TB::MArkArrTb).arrayLen(), c.marks.size()) << "the marks stay";
    }
    // Gives the bank table its name back. replace_extension without an argument drops the last
    // ending only, so Abanken.dbf.weg becomes Abanken.dbf again.
    for (const auto& e : fsys::directory_iterator(fsys::path(zem::GenFname("Abanken")).parent_path()))
        if (e.path().extension() == ".weg")
            fsys::rename(e.path(), fsys::path(e.path()).replace_extension());
    EXPECT_TRUE(same(tables, archiveTables())) << "a reprint writes nothing into the archive";
    auto gallery = window("2545");
    ASSERT_TRUE(gallery && gallery->widget());
    // The picture of the first page is an extra for looking at. Where the pdftoppm tool is not
    // installed, this step is left out and the test still passes.
    if (std::system("command -v pdftoppm >/dev/null 2>&1") == 0) {
        const std::string cmd = "pdftoppm -r 60 -png -f 1 -l 1 '" + capture->file(1).string() + "' '" +
                                W32_GALLERY_DIR + "/reprint_invoice'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
}

// The archive of one customer reprints through the same forms; the designer shows the current document;
// a number as designer flag does nothing.
TEST_F(InvoiceReprint, TheCustomersArchiveTheDesignerAndANumericFlag)
{
    // Two invoices of the same customer, so that the reprint has to pick the one the list stands
    // on and cannot succeed by taking the first.
    posted(kInvoices, "000101", kKempe, {{"1001", 2, 21.40, 1}});
    const uint32_t second = posted(kInvoices, "000104", kKempe, {{"1002", 1, 11.90, 2}});
    xb::macroEval("Adressen()");
    settle();
    // The customer is found by moving the window's own work area, not by keys. The loop leaves it
    // on the match, and refreshAll then brings the list in line with the new record.
    dbe::WorkArea& addresses = area(window("2000")->cargo[2].toStr());
    for (uint32_t r = 1; r <= addresses.lastRec(); ++r) {
        addresses.goTo(r);
        if (trim(addresses.fieldGet(addresses.fieldPos("DATAREFNR"))) == kKempe)
            break;
    }
    browseOf("2000")->refreshAll();
    settle();
    // Opens the archive of the customer the address window stands on, so the right address has to
    // be current before this call.
    xb::macroEval("WkunReH()");
    settle();
    auto archive = window("2000_RECH_H");
    ASSERT_TRUE(archive);
    auto b = browseOf("2000_RECH_H");
    // Moves from the first invoice to the second, 000104.
    press(b, Qt::Key_Down);
    clearRecords();
    reprintFrom("2000_RECH_H");
    ASSERT_EQ(capture->saved, 1);
    EXPECT_NE(capture->pdfs()[0].find("Rechnung Nr. 000104"), std::string::npos) << capture->pdfs()[0];
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(var(jobs[0], "Beleg_Nummer"), "000104");
    // The print must leave the archive on the same record. The designer call that follows relies
    // on this, as it is expected to show 000104.
    EXPECT_EQ(area(archive->cargo[2].toStr()).recNo(), second);

    // The designer on the current document: its variables and the line samples, nothing printed.
    clearRecords();
    capture->seen.clear();
    // Called directly, without the form choice. The second argument decides the run: true opens
    // the designer, false prints, and anything that is not a logical value must do nothing.
    WhpRechControll(Value("2545"), Value(true), Value("RECHARCHIV"), Value("Rechnung"), Value(), Value(2544.0));
    EXPECT_EQ(capture->seen, Texts{"Designer"});
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(var(jobs[0], "Beleg_Nummer"), "000104");
    EXPECT_EQ(xb::trimBlanks(named(jobs[0], 1, "Artikel")->contents), "1002") << "the first line's";
    EXPECT_EQ(xb::trimBlanks(named(jobs[0], 1, "Artikel_SnNr")->contents), "12345");
    // The designer's start is noted in jobs as a print's would be, but no line may be sent to be
    // printed.
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(capture->saved, 1);

    // A number: nothing at all.
    clearRecords();
    capture->seen.clear();
    // A 1 is not taken for true: no designer, no print, no job and no message.
    WhpRechControll(Value("2545"), Value(1.0), Value("RECHARCHIV"), Value("Rechnung"), Value(), Value(2544.0));
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(capture->seen.empty());
    EXPECT_TRUE(shown.empty());
    closeFormChoice();
}

// --- Lines ----------------------------------------------------------------------------------------------

TEST_F(InvoiceReprint, LinesCountPositionsSubtotalsAndSerialNumbers)
{
    const std::string longText = "Erster Band der Reihe mit einem sehr langen Untertitel, der auf dem Beleg nicht "
                                 "in eine Zeile passt und darum umbrochen wird";
    // The subtotals add up as 10.00, then 15.50 with the calendar; the text line leaves it at
    // 15.50 and the last line makes it 17.50. The book stands on two lines, so its serial numbers
    // must come twice.
    const uint32_t rec = posted(kInvoices, "000105", kKempe,
                                {{"1001", 1, 10.00, 1, {{"DATAREFNRA", Value(kBook)}, {"TEXT", Value(longText)}}},
                                 {"1002", 1, 5.50, 2, {{"DATAREFNRA", Value(kCalendar)}}},
                                 {"", 0, 0, 0},
                                 {"1001", 1, 2.00, 1, {{"DATAREFNRA", Value(kBook)}}}});
    // A document whose lines are not found under its number and date.
    const uint32_t empty = posted(kInvoices, "000106", kKempe, {{"1001", 1, 1.00, 1}});
    // The header now carries 000199 while its lines still carry 000106, so the search for lines
    // finds nothing.
    archiveRow(empty, {{"RECHNUNG", Value("000199")}});
    // Shared by the run without and the run with the serial-number table. Only the numbers and
    // their flag differ between the two; positions, subtotals and texts must be the same.
    const auto expectLines = [&](const Texts& serials, const Texts& flags) {
        // A failed ASSERT leaves the lambda, which keeps the fixed indexes below from reading past
        // the end.
        ASSERT_EQ(rows.size(), 4u);
        // A text line gets position 0 and does not use up a number, so the article after it is 3
        // and not 4.
        const Texts positions{"1", "2", "0", "3"}, subtotals{"10.00", "15.50", "15.50", "17.50"},
            text{"false", "false", "true", "false"};
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i + 1);
            // Compared as numbers, because the field's text may carry padding or a different count
            // of decimals.
            EXPECT_EQ(std::stod(rows[i].at("Artikel_Position")), std::stod(positions[i]));
            EXPECT_EQ(std::stod(rows[i].at("Artikel_Zw_Summe")), std::stod(subtotals[i]));
            EXPECT_EQ(rows[i].at("Artikel_Nur_Text") == ".T.", text[i] == "true");
            // Compared with its blanks, since the padding between the serial numbers is part of
            // the expected value.
            EXPECT_EQ(rows[i].at("Artikel_SnNr"), serials[i]);
            EXPECT_EQ(xb::trimBlanks(rows[i].at("Artikel_IsSnNr")), flags[i]);
        }
        EXPECT_EQ(rows[0].at("Artikel_Bezeichnung"), longText) << "as stored";
        // Wrapped at 79 characters.
        EXPECT_EQ(rows[0].at("Artikel_Bez_Zeile_1"), "Erster Band der Reihe mit einem sehr langen Untertitel, der auf dem Beleg nicht");
        EXPECT_EQ(rows[0].at("Artikel_Bez_Zeile_2"), "in eine Zeile passt und darum umbrochen wird");
        EXPECT_EQ(rows[0].at("Artikel_Bez_Zeile_3"), "");
        EXPECT_EQ(rows[2].at("Artikel"), "") << "a text line";
        EXPECT_EQ(rows[2].at("Artikel_Bezeichnung"), "Zwischensumme");
    };

    // No serial-number table: every line without.
    archiveOn(rec);
    clearRecords();
    reprintFrom("2545");
    expectLines({"", "", "", ""}, {"0", "0", "0", "0"});
    closeFormChoice();

    // Its "Druck" also offers the invoice list: the forms of "1551".
    ASSERT_TRUE(choosePrintPopup("2545", "Rechnungsliste"));
    auto lists = zem::XbpZemBrowse::find(Value(200));
    ASSERT_TRUE(lists) << "the form choice of the invoice list opened";
    EXPECT_EQ(xb::trimBlanks(zem::listwin::fieldOf(lists->alias(), "PROFIL").toStr()), "1551");
    closeFormChoice();

    // A document without lines prints no row; its variables are there.
    archiveOn(empty);
    clearRecords();
    reprintFrom("2545");
    EXPECT_TRUE(rows.empty());
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(var(jobs[0], "Beleg_Nummer"), "000199");
    EXPECT_EQ(xb::trimBlanks(named(jobs[0], 1, "Artikel_Menge")->contents), "0") << "no line to sample";
    closeFormChoice();

    // With the client's serial numbers: three of the book on this invoice, one of another date and one of
    // another invoice that do not count; the calendar has none.
    press(browseOf("2545"), Qt::Key_Escape);
    const std::string path = zem::GenFname("WserieNr");
    // PTN is 12 characters wide, and the expected text further down is built on that width.
    ASSERT_TRUE(dbe::DbCreate(path, {{"DATAREFNR", 'C', 10, 0}, {"DATUM", 'D', 8, 0}, {"DATAREFNRA", 'C', 10, 0},
                                     {"RECHNUNG", 'C', 10, 0}, {"PTN", 'C', 12, 0}}));
    ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", path, "SERIALS", false, false));
    // The second index sorts by day, article and document number. The numbers of one line
    // therefore lie next to each other and come out in the order of this key.
    for (const auto& [tag, key] : {std::pair{"WSNPTN", "PTN"}, {"WSNRGDAT", "DTOS(DATUM)+DATAREFNRA+RECHNUNG"}}) {
        dbe::OrderCreateSpec order;
        order.tag = tag;
        order.keyText = key;
        ASSERT_TRUE(dbe::OrderLayer::ensure(*dbe::current()).create(*dbe::current(), order));
    }
    dbe::DbCloseArea();
    // Of the five rows three count: 000105 twice and 000105/2, which starts with the same number.
    // SN-X fails on the document number and SN-Y on the date, one day later.
    seed("WserieNr", {{{"DATUM", Value(kDay)}, {"DATAREFNRA", Value(kBook)}, {"RECHNUNG", Value("000105")}, {"PTN", Value("SN-1")}},
                      {{"DATUM", Value(kDay)}, {"DATAREFNRA", Value(kBook)}, {"RECHNUNG", Value("000104")}, {"PTN", Value("SN-X")}},
                      {{"DATUM", Value(kDay)}, {"DATAREFNRA", Value(kBook)}, {"RECHNUNG", Value("000105/2")}, {"PTN", Value("SN-2")}},
                      {{"DATUM", Value(xb::Date(kDay.jd + 1))}, {"DATAREFNRA", Value(kBook)}, {"RECHNUNG", Value("000105")}, {"PTN", Value("SN-Y")}},
                      {{"DATUM", Value(kDay)}, {"DATAREFNRA", Value(kBook)}, {"RECHNUNG", Value("000105")}, {"PTN", Value("SN-3")}}});
    archiveOn(rec);
    clearRecords();
    reprintFrom("2545");
    // Each number takes its field's 12 characters and one blank, so "SN-1" is followed by 8 + 1 =
    // 9 blanks. SN-3 comes before SN-2 because the key sorts "000105" followed by a blank ahead of
    // "000105/2", whatever order the rows were written in.
    const std::string pad(9, ' '), three = "SN-1" + pad + "SN-3" + pad + "SN-2" + pad;
    expectLines({three, "", "", three}, {"1", "0", "0", "1"});
    const std::string pdf = capture->pdfs().back();
    EXPECT_NE(pdf.find("Titel 1002"), std::string::npos) << pdf;
    // The page shows the amount with a decimal comma, while the line field holds it with a point.
    EXPECT_NE(pdf.find("17,50"), std::string::npos);
    closeFormChoice();
}

// A line that does not fit on its page comes whole on the next one: every line printed once.
TEST_F(InvoiceReprint, ALineThatDoesNotFitComesOnTheNextPage)
{
    // Each line has a text of its own, so that a lost or doubled line can be found on the pages.
    // 45 lines are enough to need a second page with this form.
    std::vector<Line> many;
    for (int i = 1; i <= 45; ++i)
        many.push_back({"1001", 1, 1.00, 1, {{"TEXT", Value("Zeile " + std::to_string(i) + " der Lieferung")}}});
    archiveOn(posted(kInvoices, "000107", kKempe, many));
    clearRecords();
    reprintFrom("2545");
    // The refused row is in answers but not in rows, so the count is that of the lines and not of
    // the calls.
    ASSERT_EQ(rows.size(), 45u);
    // Sending a row again must not raise its position, or the numbers after the page break would
    // be one too high.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(xb::trimBlanks(rows[i].at("Artikel_Position")), std::to_string(i + 1));
    // The row answered "full", a page began, the same row came again.
    const auto full = std::find(answers.begin(), answers.end(), rp::kPageFull);
    ASSERT_NE(full, answers.end());
    // Makes sure that two more answers follow before they are read.
    ASSERT_LT(full + 2, answers.end());
    EXPECT_EQ(*(full + 1), 1);
    EXPECT_EQ(*(full + 2), 0);
    const std::vector<std::string> pages = rp::test::pdfPages(capture->file(1).string());
    ASSERT_EQ(pages.size(), 2u);
    std::string all = pages[0] + pages[1];
    for (int i = 1; i <= 45; ++i) {
        // The word after the number matters: "Zeile 1" alone would also be found in "Zeile 10",
        // while "Zeile 1 der" would not.
        const std::string line = "Zeile " + std::to_string(i) + " der";
        const size_t at = all.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        EXPECT_EQ(all.find(line, at + 1), std::string::npos) << line << " once";
    }
    closeFormChoice();
}

// A row whose print fails ends the walk with that answer: the lines after it are not printed and the
// run does not pass for printed (the form's row names what the job does not know).
TEST_F(InvoiceReprint, AFailingRowEndsTheWalk)
{
    // The file name "X" is a filler; the call serves to learn the directory in which the forms
    // lie.
    const fsys::path templates =
        fsys::path(zem::GenFname("X", Value("V"), Value(" "), false, Value(""))).parent_path();
    std::string form;
    {
        std::ifstream in(templates / "RECHARCHIV.LST");
        form.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t rowsAt = form.find("\"rows\": [");
    ASSERT_NE(rowsAt, std::string::npos);
    // The searched text is nine characters long, so the new row goes in one character behind the
    // opening bracket, ahead of the rows already there. It needs its comma at the end. It applies
    // to article 9999 alone and names something the job has not defined.
    form.insert(rowsAt + 10, R"({"condition": "TRIM(Artikel) == \"9999\"", "cells": ["{=Unbekannt}"]},)");
    // The stream is a temporary that closes at the end of the statement, so the form is completely
    // on disk before the print reads it.
    std::ofstream(templates / "FEHLER.LST") << form;
    PdfCapture::startsOn("PDF", {"FEHLER.LST"});
    // The failing article is the middle one. The line before it shows that printing worked, the
    // line after it that the walk ended.
    archiveOn(posted(kInvoices, "000108", kKempe, {{"1001", 1, 1.00, 1}, {"9999", 1, 1.00, 1}, {"1002", 1, 1.00, 1}}));
    clearRecords();
    WhpRechControll(Value("2545"), Value(false), Value("FEHLER"), Value("Rechnung"), Value(), Value(2545.0));
    // The rows' answers (a page begun before the first is 1).
    std::vector<int> rowAnswers;
    // Drops the page marks, which are not answers of a row. What is left must be one success and
    // one error, with no third answer for article 1002.
    std::copy_if(answers.begin(), answers.end(), std::back_inserter(rowAnswers), [](int a) { return a != 1; });
    EXPECT_EQ(rowAnswers, (std::vector<int>{0, rp::kErrExpression})) << ::testing::PrintToString(answers);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(xb::trimBlanks(rows[0].at("Artikel")), "1001");
    // Whether the broken-off run leaves a file is left open. If there is one, the line after the
    // failure must not be in it.
    if (fsys::exists(capture->file(1))) {
        for (const std::string& page : rp::test::pdfPages(capture->file(1).string()))
            EXPECT_EQ(page.find("Titel 1002"), std::string::npos) << page;
    }
}

// --- The reprint against the print before posting ---------------------------------------------------------

TEST_F(InvoiceReprint, APostedInvoiceReprintsTheLinesAndTotalsItWasPrintedWith)
{
    // 21.40 contains 1.40 VAT and 35.70 contains 5.70, which are the amounts expected at the end
    // as "1,40" and "5,70".
    document(kInvoices, "000110", kKempe, {},
             {{"1001", 2, 21.40, 1, {{"VK", Value(10.70)}}}, {"", 0, 0, 0},
              {"1002", 3, 35.70, 2, {{"VK", Value(11.90)}}}});
    ASSERT_TRUE(standOn(kInvoices, "000110"));
    // Printed from the list to a PDF, then posted as the print offers (1517, 2500 answered yes).
    auto list = zem::XbpZemBrowse::of(zem::MskGetTb(Value("551")));
    ASSERT_TRUE(list);
    press(list, Qt::Key_D, Qt::AltModifier);
    auto forms = zem::XbpZemBrowse::find(Value(200));
    ASSERT_TRUE(forms);
    press(forms, Qt::Key_Home, Qt::ControlModifier);
    press(forms, Qt::Key_Return);
    settle();
    EXPECT_EQ(shown, (std::vector<int>{1517, 2500}));
    ASSERT_EQ(capture->saved, 1);
    // Posting takes the document out of the open invoices, so it can no longer be found there.
    ASSERT_FALSE(standOn(kInvoices, "000110")) << "posted";
    closeFormChoice();
    const std::vector<Row> archived = rowsWhere("WhRech", "RECHNUNG", "000110");
    ASSERT_EQ(archived.size(), 1u);
    // Takes the number of rows as the record number: the invoice just posted is the last one in
    // the archive.
    archiveOn(uint32_t(rowsOf("WhRech").size()));
    clearRecords();
    reprintFrom("2545");
    ASSERT_EQ(capture->saved, 2);
    // The first PDF is the print before posting, the second the reprint. The check on saved above
    // makes sure that both exist.
    const std::string before = capture->pdfs()[0], after = capture->pdfs()[1];
    // The same line rows, the same net total, VAT amounts in their order and gross total.
    EXPECT_EQ(linesWith(after, "Titel "), linesWith(before, "Titel "));
    // Without this count the comparison before it would also hold if neither print had any such
    // line.
    EXPECT_EQ(linesWith(after, "Titel ").size(), 2u) << after;
    EXPECT_EQ(linesWith(after, "Zwischensumme"), linesWith(before, "Zwischensumme"));
    EXPECT_EQ(linesWith(after, "Summe netto"), linesWith(before, "Summe netto"));
    EXPECT_EQ(linesWith(after, "Rechnungsbetrag"), linesWith(before, "Rechnungsbetrag"));
    // Only the amounts at the line ends are compared here, and their order counts. The wording in
    // front of them may differ between the two forms.
    Texts vatBefore, vatAfter;
    for (const std::string& l : linesWith(before, "Umsatzsteuer"))
        vatBefore.push_back(lastWord(l));
    for (const std::string& l : linesWith(after, "Umsatzsteuer"))
        vatAfter.push_back(lastWord(l));
    EXPECT_EQ(vatAfter, vatBefore);
    EXPECT_EQ(vatAfter, (Texts{"1,40", "5,70"})) << after;
    EXPECT_NE(after.find("Rechnung Nr. 000110"), std::string::npos);
    closeFormChoice();
}

// --- The preview choice ------------------------------------------------------------------------------------

TEST_F(InvoiceReprint, ThePreviewChosenInOneInvoiceReprintStartsTheNextOneNotANoteReprint)
{
    const uint32_t rec = posted(kInvoices, "000101", kKempe, {{"1001", 1, 10.70, 1}});
    // These forms now start on the printer instead of the PDF file, so that the preview tick
    // decides what happens.
    PdfCapture::startsOn("PRN", {"RECHARCHIV.LST", "LSARCHIV.LST"});
    bool offered = true, tick = true;
    // Answers the print dialog in place of a user: it notes how the preview box was set when the
    // dialog opened, sets it to tick, and posts a press of the OK button. It refers to local
    // variables, so the earlier hook has to be back in place before the test ends.
    const zem::PrintDialogHook before = zem::setPrintDialogHook([&](const zem::PrintDialogView& v) {
        for (const auto& r : v.rows)
            if (auto box = std::dynamic_pointer_cast<zem::XbpchkBox>(r.control); box && r.label == "Vorschau : ") {
                offered = box->getData().toBool();
                box->setData(Value(tick));
            }
        xb::xbp::postAppEvent(xb::xbe::P_Activate, Value(), Value(), v.ok);
    });
    archiveOn(rec);
    // Both runs tick the box. The first must find it empty, as SetUp cleared the choice; the
    // second must find it ticked from the first.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        capture->seen.clear();
        reprintFrom("2545");
        EXPECT_EQ(offered, run == 2) << "the first starts without, the second with the preview chosen before";
        EXPECT_EQ(capture->seen, Texts{"Vorschau"});
        EXPECT_TRUE(S_Vorschau());
    }
    closeFormChoice();
    press(browseOf("2545"), Qt::Key_Escape);

    // A delivery-note reprint neither starts with it nor changes it.
    seed("WLSH", {{{"NUMMER", Value("000601")}, {"DATUM", Value(kDay)}, {"DATAREFNRK", Value(kKempe)}}});
    xb::macroEval("WkunLSHAlle()");
    settle();
    ASSERT_TRUE(window("520"));
    // With true the box must still come up empty. With false the tick set by the hook must not be
    // kept. The two runs together show that nothing is read from the remembered choice and nothing
    // written to it.
    for (const bool remembered : {true, false}) {
        SCOPED_TRACE(remembered);
        S_Vorschau() = remembered;
        capture->seen.clear();
        // Set to the opposite of what is expected, so that the check passes only if the dialog
        // really came up and the hook wrote to it.
        offered = true;
        tick = true;
        WhpLSControll(Value("2635"), Value(false), Value("LSARCHIV"), Value("Lieferschein"), Value(), Value());
        EXPECT_FALSE(offered);
        EXPECT_EQ(S_Vorschau(), remembered);
    }
    // From here on no dialog can reach the hook with its references to this test's variables.
    zem::setPrintDialogHook(before);
    EXPECT_EQ(capture->saved, 0) << "no file";
}

// --- Delivery notes --------------------------------------------------------------------------------------

class NoteReprint : public ReprintSession {
protected:
    // Opens the list of delivery notes on top of the common setup and drops the messages this may
    // have shown, so that a test sees only its own.
    void SetUp() override
    {
        ReprintSession::SetUp();
        if (HasFatalFailure())
            return;
        xb::macroEval("WLS()");
        settle();
        shown.clear();
    }
    // Asks the mask for the alias at each call instead of keeping it, since the window is closed
    // and opened again within a test.
    static std::string header() { return zem::MskAliasget(Value(kNoteList), Value(slot::WLSCH)).toStr(); }
    static std::string lines() { return zem::MskAliasget(Value(kNoteList), Value(slot::WPosten)).toStr(); }
    // A note of the list with its lines ({article, quantity, extra fields}; "" a text line), posted.
    void postedNote(const std::string& number, const char* customer, const Fields& more,
                    const std::vector<std::tuple<const char*, double, Fields>>& rowsOfNote)
    {
        // The header is appended, filled, committed and unlocked before its lines are written, so
        // no lock is still held when the posting starts.
        ASSERT_TRUE(zem::NeAppend(Value(header())));
        put(header(), {{"NUMMER", Value(number)}, {"DATUM", Value(kDay)}, {"DATAREFNRK", Value(customer)},
                       {"KUNR", Value("20001")}, {"DLAGER", Value(3.0)}});
        // Put after the common fields, so a test's own values win over the defaults above.
        put(header(), more);
        EXPECT_TRUE(zem::NeCommit(Value(header())));
        zem::NeUnlock(Value(header()));
        int position = 0;
        for (const auto& [article, quantity, extra] : rowsOfNote) {
            ASSERT_TRUE(zem::NeAppend(Value(lines())));
            // The lines refer to their note with an "L" in front of its number: note 000601 has
            // lines under L000601. LPOSITION counts the text lines too.
            put(lines(), {{"NUMMER", Value("L" + number)}, {"LPOSITION", Value(double(++position))}});
            if (*article)
                put(lines(), {{"ARTNR", Value(article)}, {"MENGE", Value(quantity)}, {"BMENGE", Value(quantity)},
                              {"TEXT", Value(std::string("Titel ") + article)}, {"EINHEIT", Value("Stück")}});
            else
                put(lines(), {{"PTEXT", Value(true)}, {"TEXT", Value("Bitte Lieferung prüfen")}});
            put(lines(), extra);
            EXPECT_TRUE(zem::NeCommit(Value(lines())));
            zem::NeUnlock(Value(lines()));
        }
        // Posting works on the note the list stands on, so the work area is moved to the new note
        // first; deleted rows are passed over.
        xb::dbe::WorkArea& wa = area(header());
        for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
            wa.goTo(r);
            if (!wa.deleted() && trim(wa.fieldGet(wa.fieldPos("NUMMER"))) == number)
                break;
        }
        shown.clear();
        answer = 1;
        ASSERT_TRUE(choosePrintPopup("520", "Verbuchen"));
        settle();
        ASSERT_EQ(rowsWhere("WLSH", "NUMMER", number).size(), 1u) << "posted";
    }
};

TEST_F(NoteReprint, APostedNoteReprintsFromTheArchiveWithItsCustomersAddressAndNoVat)
{
    // NAME holds "Alter Name", but the print is expected to show the customer's extra invoice
    // address, so the name in the note's header must not win. The last line has five pieces, which
    // tells it from the first when the rows are checked.
    postedNote("000601", kLorenz,
               {{"DATAREFNR1", Value(kLorenzDelivery)}, {"DATAREFNR2", Value(kLorenzInvoice)},
                {"VKONDITION", Value("post")}, {"SUMME", Value(45.50)}, {"NAME", Value("Alter Name")}},
               {{"1001", 2, {{"DATAREFNRA", Value(kBook)}}}, {"", 0, {}}, {"1002", 5, {}}});
    postedNote("000602", kKempe, {}, {{"1001", 1, {}}});
    // Done after posting, so that the note goes into the archive in the normal way and only its
    // reprint misses the customer.
    update("WLSH", "NUMMER", "000602", {{"DATAREFNRK", Value(kMissing)}});
    // The archive opens under the same mask "520" as the list, so the list has to be closed first.
    window("520")->callSlot("close", Value(), Value());
    settle();
    // Taken after the customer key was changed, so that this change does not count as one made by
    // the reprint.
    const auto tables = archiveTables();
    ASSERT_TRUE(chooseRootMenu({"Stammdaten", "Belege", "LS-Archiv"}));
    settle();
    // Since both windows share the mask, the title is what shows that this is the archive and not
    // the list.
    ASSERT_EQ(window("520")->getTitle(), "LS-Archiv");
    auto b = browseOf("520");
    ASSERT_TRUE(b);
    clearRecords();
    reprintFrom("520");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    ASSERT_EQ(capture->saved, 1);
    const std::string pdf = capture->pdfs()[0];
    EXPECT_NE(pdf.find("Lieferschein Nr. 000601"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("Lorenz Lager Süd"), std::string::npos) << "the delivery address on the note";
    EXPECT_NE(pdf.find("Bitte Lieferung prüfen"), std::string::npos);
    ASSERT_EQ(jobs.size(), 1u);
    const Names& names = jobs[0];
    // The variables are those of the invoice reprint without the two VAT sums, the foot text and
    // the reference to an invoice; their order stays the same.
    expectVariables(names, area(zem::MskAliasget(Value(kNoteList), Value(slot::WLSCH)).toStr()), kInvoiceVariables,
                    {"Summe_MwSt_1", "Summe_MwSt_2", "FussText", "Zur_Rechnung"});
    for (const auto& [name, value] :
         std::vector<std::pair<const char*, const char*>>{{"Name", "Lorenz Buchhaltung"}, {"Strasse", "Postfach 7"},
                                                          {"Lief_Name", "Lorenz Lager Süd"},
                                                          {"Lief_Land_Bezeichnung", "Österreich"},
                                                          {"Beleg_Nummer", "000601"}, {"RGLager", "3"},
                                                          {"Versandart_Text", "Deutsche Post"}, {"Kundenkonto", "10002"}})
        EXPECT_EQ(var(names, name), value) << name;
    // Lines: no serial numbers, the coupon never redefined by an article line.
    ASSERT_EQ(rows.size(), 3u);
    // The text line in the middle has 0 and the article after it goes on with 2, as on an invoice.
    const Texts positions{"1", "0", "2"};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(xb::trimBlanks(rows[i].at("Artikel_Position")), positions[i]);
        EXPECT_EQ(rows[i].at("Artikel_SnNr"), "");
        EXPECT_EQ(xb::trimBlanks(rows[i].at("Artikel_IsSnNr")), "0");
        EXPECT_EQ(xb::trimBlanks(rows[i].at("Artikel_Coupon")), "0");
    }
    EXPECT_EQ(std::stod(rows[2].at("Artikel_Menge")), 5);
    EXPECT_EQ(xb::trimBlanks(rows[2].at("Artikel_Einheit")), "Stück");
    closeFormChoice();

    // The second note's customer is gone: 2503, nothing printed; "200" free again.
    press(b, Qt::Key_Down);
    clearRecords();
    reprintFrom("520");
    EXPECT_EQ(shown, std::vector<int>{2503});
    // Still the one file of the first note; the counter was not reset.
    EXPECT_EQ(capture->saved, 1);
    EXPECT_TRUE(jobs.empty());
    ASSERT_TRUE(window("200"));
    // The form choice must accept input again even though the run was broken off with a message.
    EXPECT_TRUE(window("200")->widget()->isEnabled());
    closeFormChoice();
    EXPECT_TRUE(same(tables, archiveTables())) << "a reprint writes nothing into the archive or its lines";
}

}  // namespace
}  // namespace w32test
