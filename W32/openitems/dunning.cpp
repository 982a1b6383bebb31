/*
 * Prints a run of dunning letters or account statements into one print job and then books what
 * went out. The form choice calls a block that starts the run: the marked records become a
 * RunList, printLetters prepares the output definition, its inner block calls dunningLetters, and
 * bookDunning walks the same list once more. The list must be sorted first, because both walks
 * recognise a new letter by a change of customer. Addresses, texts and sums are read from the
 * current records of the item and address areas, so those have to be positioned before the helpers
 * run.
 */
#include "W32/openitems/dunning.h"

#include "W32/documents/addressarrays.h"
#include "W32/documents/placeholders.h"
#include "W32/openitems/rules.h"
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/outinit.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/output/recordwalk.h"
#include "WFUNX/output/reportrun.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/history.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/datarefhold.h"
#include "WFUNX/shell/codetables.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/part.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace w32::openitems {

using xb::Args;
using xb::arg;
using zem::OD;
using zem::ZemOutputDefRef;
namespace dbe = xb::dbe;

namespace {

// The list's mask as text, as the form choice and MskGet are given it; the calls that are given a
// number use kOpenItemList.
constexpr const char* kListMask = "532";

// The kinds with texts: the parameter record's head and foot fields.
struct KindTexts {
    const char* kind;
    const char* head;
    const char* foot;
};
// A kind without a row here prints with empty texts, because storedTexts then leaves known false.
// A new kind with texts needs its row here and both fields in the parameter record.
constexpr KindTexts kTexts[] = {{"K", "MAHNTKK", "MAHNTKE"}, {"1", "MAHNT1K", "MAHNT1E"}, {"2", "MAHNT2K", "MAHNT2E"},
                                {"3", "MAHNT3K", "MAHNT3E"}, {"4", "MAHNT4K", "MAHNT4E"}, {"S", "MAHNTSK", "MAHNTSE"}};

// The hook lives in a function-local static and is handed out by reference, so setDunningRowHook
// can exchange it in place. It starts empty, which is why dunningLetters tests it before each
// call.
DunningRowHook& rowHook()
{
    static DunningRowHook hook;
    return hook;
}

// Finds the function by its name at every call and turns the numeric answer into an int, so that
// callers can compare it with codes such as kLlNeedsNewPage.
int ll(std::string_view name, std::vector<Value> args)
{
    return int(zem::llCall(zem::llRowOf(name), Args(args)).toNum());
}

// The alias is read from the ZemDef record at each call and not kept. The result may be null,
// which fieldText and printLetters both allow for.
dbe::WorkArea* params()
{
    return dbe::areaByAlias(xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::ValAlias)));
}

// Position 0 stands for a field the area does not have, so a null area and an unknown field both
// give "" instead of an error. Nothing is trimmed here; callers that compare with a letter such as
// "J" trim first.
std::string fieldText(dbe::WorkArea* wa, const char* field)
{
    const int pos = wa ? wa->fieldPos(field) : 0;
    return pos ? wa->fieldGet(pos).toStr() : std::string();
}

// dd.mm.yyyy, as the history and the archive show dates.
std::string germanDate(const xb::Date& d)
{
    // An empty date becomes ten blanks, the same width as dd.mm.yyyy.
    if (d.empty())
        return std::string(10, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day(), d.month(), d.year());
    return buf;
}

// Rounds to the nearest cent instead of cutting off: 19.99 * 100 comes out just below 1999 in a
// double, and a plain cast would make it 1998.
long long centsOf(double amount) { return std::llround(amount * 100.0); }

// The open amount of the current item: gross less paid, in cents.
long long openCents(dbe::WorkArea* item) { return centsOf(opNum(item, "SUMMEB")) - centsOf(opNum(item, "BEZAHLT")); }

// "Kunde", the address of the current item's customer (its extra invoice address first) and the country.
void defineAddress(int job, const std::string& itemAlias, int mask)
{
    zem::DefLLVar(job, "Kunde", Value(fieldText(dbe::areaByAlias(itemAlias), "KUNR")));
    // WRechSKun gives an array whose places 0 to 8 are paired with kNames by index, so the order
    // of the names must follow the order of the array.
    const Value address = documents::WRechSKun(Value(itemAlias), Value("R"), Value(double(mask)));
    static const char* const kNames[] = {"Anrede", "Vorname", "Name", "Zusatz", "ZusatzII",
                                         "Strasse", "plz",     "Ort",  "Land"};
    // Names beyond the end of a short or missing array are defined as "", so nothing of the
    // previous letter's address stays in the job.
    for (size_t i = 0; i < std::size(kNames); ++i)
        zem::DefLLVar(job, kNames[i], address.isArray() && address.arrayLen() > i ? address[i] : Value(""));
    // Place 8 is the "Land" of kNames; the same value goes out a second time through DefLLCountry.
    const std::string country = address.isArray() && address.arrayLen() > 8 ? address[8].toStr() : std::string();
    zem::DefLLCountry(job, "Land_Bezeichnung", country);
}

// A kind's head and foot texts as the parameter record holds them: read once for a print of many letters,
// their placeholders replaced for each.
struct StoredTexts {
    bool known = false;  // a kind with texts
    std::string head, foot;
};

// Returns the texts raw, with their placeholders still in them. The kind must match a row exactly;
// otherwise the default with known false comes back, which replaced turns into an empty text.
StoredTexts storedTexts(const std::string& kind)
{
    for (const KindTexts& t : kTexts)
        if (kind == t.kind)
            return {true, fieldText(params(), t.head), fieldText(params(), t.foot)};
    return {};
}

// The placeholders are filled from the current record of itemAlias, so that area must stand on an
// item of the letter before this is called.
std::string replaced(const StoredTexts& texts, bool head, const std::string& itemAlias)
{
    return texts.known ? documents::VarReplace(head ? texts.head : texts.foot, true, Value(itemAlias), "MAHN")
                       : std::string();
}

void defineTexts(int job, const StoredTexts& texts, const std::string& itemAlias)
{
    zem::DefLLVar(job, "KopfText", Value(replaced(texts, true, itemAlias)));
    zem::DefLLVar(job, "FussText", Value(replaced(texts, false, itemAlias)));
}

// Locks the current record of alias, writes the values, commits and unlocks; nothing when the lock is
// refused (NeRLock has said so) or a value is (reported).
// The booking of one dunned item: the address's last dunning date, the item's date of the kind and the
// history row, together or not at all. A record another station holds is named by the lock's box and
// stays as it was; false then, or when a write is refused.
bool bookItem(const std::string& addressAlias, const std::string& itemAlias, const std::string& dateField,
              const xb::Date& today, const std::string& history)
{
    // Neither area is moved here. bookDunning must have put the item area on the entry's record,
    // and its call of dunnable the address area on the customer.
    dbe::WorkArea* address = dbe::areaByAlias(addressAlias);
    dbe::WorkArea* item = dbe::areaByAlias(itemAlias);
    // An empty field name means that the item keeps its dates. It is then neither locked nor
    // written, and only the address takes part.
    const bool dated = !dateField.empty();
    if (!zem::NeRLock(Value(addressAlias)))
        return false;
    // The address is already locked at this point, so a refused item lock has to give it back
    // before leaving, or it would stay locked for other stations.
    if (dated && !zem::NeRLock(Value(itemAlias))) {
        zem::NeUnlock(Value(addressAlias));
        return false;
    }
    // The && stops at the first refused write, so the item is not written once the address has
    // failed.
    const bool ok = zem::writeFields(*address, {{"LMAHNDAT", Value(today), true}}, "Mahnung nicht vermerkt") &&
                    (!dated || zem::writeFields(*item, {{dateField, Value(today), true}}, "Mahnung nicht vermerkt"));
    if (ok) {
        // Commits wait until both writes have been accepted; the history row follows them, with
        // the locks still held.
        zem::NeCommitOrLog(Value(addressAlias), "Mahnung nicht vermerkt");
        if (dated)
            zem::NeCommitOrLog(Value(itemAlias), "Mahnung nicht vermerkt");
        zem::MskDbHistorie(Value(addressAlias), Value(zem::hist::Document), Value(history));
    } else {
        // The address may have been written before the item was refused, so both records are taken
        // back and not just the one that failed.
        address->rollback();
        if (dated)
            item->rollback();
    }
    zem::NeUnlock(Value(addressAlias));
    if (dated)
        zem::NeUnlock(Value(itemAlias));
    return ok;
}

// One row of the address's dunning archive for a booked letter: the kind's title, the items with their
// open amounts.
void archiveLetter(const std::string& customer, const std::string& kind, const std::string& lines)
{
    // NeUse makes the archive the current area, so the caller's area is remembered first and
    // selected again on both ways out.
    const int previous = dbe::Select();
    if (!zem::NeUse(Value("AkMahnPr"))) {
        dbe::DbSelectArea(previous);
        return;
    }
    // Must be read straight after NeUse, while the archive is still the current area; all later
    // calls go by this alias.
    const std::string alias = dbe::Alias();
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    // The row is appended first and filled afterwards. When the writing is refused the new row is
    // taken back instead of being committed half filled.
    if (zem::NeAppend(Value(alias), Value(false))) {
        if (!zem::writeFields(*wa,
                              {{"DATAREFNRK", Value(customer), true},
                               {"DATUM", Value(opToday()), true},
                               {"BEMERKUNG", Value(dunningTitle(kind)), true},
                               {"TEXT", Value(lines), true}},
                              "Mahnung nicht archiviert"))
            zem::takeBackRow(*wa);
        else
            zem::NeCommitOrLog(Value(alias), "Mahnung nicht vermerkt");
        zem::NeUnlock(Value(alias));
    }
    zem::NeUse(Value(), Value(alias));
    // The former area is selected again only when there was one and it is still open.
    if (previous && dbe::areaAt(previous))
        dbe::DbSelectArea(previous);
}

// Anything that is not a string, NIL included, becomes "", so an unset alias or title needs no
// test of its own at the caller.
std::string trimmedOf(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

// One choice for the whole program: WlWODMahnFunc starts each print with it and afterwards stores
// what the output definition then holds.
bool& previewChoice()
{
    static bool preview = false;
    return preview;
}

}  // namespace

// Dates written as yyyymmdd sort as text in calendar order, so 20240131 comes before 20240201. The
// joined key relies on customer references of one length. Being stable, the sort keeps items of
// the same customer and day in the order they were listed.
void sortRunList(RunList& list)
{
    std::stable_sort(list.begin(), list.end(), [](const DunningEntry& a, const DunningEntry& b) {
        return a.customer + a.date < b.customer + b.date;
    });
}

// Only a non-empty string passes, and it passes unchecked: "7" stays "7", while a number falls
// back to "K" just as NIL does.
std::string dunningKind(const Value& kind)
{
    return kind.isString() && !kind.asStr().empty() ? kind.asStr() : std::string("K");
}

// The digit is appended to the prefix, so "2" gives "DAT_MAHN2". "S", "K" or "12" give "", which
// callers take to mean that no item is dated.
std::string dunningDateField(const std::string& kind)
{
    if (kind.size() == 1 && kind[0] >= '1' && kind[0] <= '4')
        return "DAT_MAHN" + kind;
    return {};
}

std::string dunningTitle(const std::string& kind)
{
    if (kind == "K")
        return "Kontoauszug";
    if (kind == "S")
        return "Skonto-Mahnung";
    // The date field serves as the test for a level: "3" has one and becomes "3. Mahnung", while
    // "X" falls through to "Mahnung X".
    if (!dunningDateField(kind).empty())
        return kind + ". Mahnung";
    return "Mahnung " + kind;
}

std::string dunningText(const std::string& kind, bool head, const std::string& itemAlias)
{
    return replaced(storedTexts(kind), head, itemAlias);
}

bool dunnable(const std::string& addressAlias, const std::string& customer)
{
    dbe::WorkArea* wa = dbe::areaByAlias(addressAlias);
    // A blank reference is refused before any seek, so an item without a customer cannot land on
    // some address.
    if (!wa || xb::trimBlanks(customer).empty())
        return false;
    // The seek is saved when the area already stands on the customer, which is the usual case for
    // the items of one letter. It runs in the order the area has at the moment, so the caller must
    // have one by customer reference in force.
    if (fieldText(wa, "DATAREFNR") != customer || wa->eof())
        if (!wa->seek(Value(customer)) || !wa->found())
            return false;
    return xb::trimBlanks(fieldText(wa, "MAHNSPERRE")) != "J";
}

// Because it asks dunnable for one entry after another, the address area moves. If the first two
// entries belong to a blocked customer, the result is 2 when the third one's customer can be
// dunned.
int firstLetter(const RunList& list, const std::string& addressAlias)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (dunnable(addressAlias, list[i].customer))
            return int(i);
    return -1;
}

void defineFirstLetter(int job, const std::string& kind, const std::string& itemAlias, int mask)
{
    defineAddress(job, itemAlias, mask);
    // These three values only make the names and their types known before the job runs;
    // dunningLetters defines the real ones before each row.
    zem::DefLLField(job, "MahnSumme", Value(0.0, 12, 2));
    zem::DefLLField(job, "Tage", Value(99));
    zem::DefLLField(job, "Faellig", Value(opToday()));
    defineTexts(job, storedTexts(kind), itemAlias);
}

// Runs as the inner block of the output, once for the whole list. The first letter's names and
// texts were defined beforehand by defineFirstLetter, so only the later letters are set up here.
int dunningLetters(const RunList& list, const ZemOutputDefRef& def, const std::string& kind, int mask)
{
    OXA_PROC("WLWODMAHNIFUNC");
    const std::string itemAlias = trimmedOf(def->get(OD::Alias));
    const std::string addressAlias = trimmedOf(zem::MskAliasget(Value(double(mask)), Value(zem::slot::Adressen)));
    const Value job = def->get(OD::Job);
    const int j = int(job.toNum());
    dbe::WorkArea* item = dbe::areaByAlias(itemAlias);
    const std::string history = "Mahnstufe " + kind;
    const StoredTexts texts = storedTexts(kind);
    const OpAreas areas = resolveAreas(Value(double(mask)), Value(itemAlias), Value(addressAlias), Value());
    // Starts as blanks, so that the first customer counts as a change and goes through the
    // dunnable test.
    std::string current = "     ";
    // Stays true until a row has been printed. Until then there is no earlier letter to close,
    // even when blocked customers were skipped at the head of the list.
    bool first = true;
    long long total = 0;
    int last = 0;
    size_t done = 0;
    // The change history stays open over the letters and its rows reach the disk together at the end (the
    // letters themselves are only written then): not one open and flush per letter.
    zem::DataRefHold historyOpen;
    // The order of these declarations matters: locals are destroyed in reverse, so historyRows
    // ends before batch does.
    dbe::SyncBatch batch;
    // Its rows committed once, at the end, before the batch flushes them.
    zem::HistoryBatch historyRows;
    for (const DunningEntry& e : list) {
        // A record that cannot be reached is passed over. Without an item area nothing prints, but
        // the walk still reaches the line that sets JobEnde.
        if (!item || !item->goTo(e.record))
            continue;
        if (e.customer != current) {
            // The continue leaves current on the last customer printed, so every further item of a
            // blocked customer comes back to this test and is skipped too.
            if (!dunnable(addressAlias, e.customer))
                continue;
            // dunnable has just left the address area on this customer, so the fax number belongs
            // to the new letter.
            zem::DefLLVar(j, "FaxNr", Value(fieldText(dbe::areaByAlias(addressAlias), "TELEFAX")));
            zem::MskDbHistorie(Value(itemAlias), Value(zem::hist::Document), Value(history));
            if (!first) {
                // Ends the previous letter's table. While the answer is kLlNeedsNewPage the end
                // did not fit on the page, and the same call is repeated.
                while (ll("LlPrintFieldsEnd", {job}) == zem::kLlNeedsNewPage) {
                }
                // The order is fixed: the old table is ended, the state reset and the sum cleared,
                // then texts and address of the new customer are defined, and only then does
                // LlPrint begin the page that shows them.
                ll("LlPrintResetProjectState", {job});
                total = 0;
                defineTexts(j, texts, itemAlias);
                defineAddress(j, itemAlias, mask);
                ll("LlPrint", {job});
            }
        }
        {
            // The block limits InAlias to the definition of the item's fields.
            zem::InAlias in(itemAlias);
            zem::DefLLData(j, true, def->get(OD::Fields), def->get(OD::Type));
        }
        // The running sum in cents: a letter of many items adds up to the cent.
        total += openCents(item);
        // Example: an item of 150.00 with 50.00 paid adds 10000 cents, a second of 49.90 unpaid
        // adds 4990, and the second row shows 149.90.
        zem::DefLLField(j, "MahnSumme", Value(double(total) / 100.0, 12, 2));
        zem::DefLLField(j, "Tage", Value(mahnTage(areas)));
        zem::DefLLField(j, "Faellig", Value(faellig(areas)));
        last = ll("LlPrintFields", {job});
        // A row that did not fit is sent again after LlPrint has begun the next page, so no item
        // is lost at a page break. last keeps the final answer, which becomes the run's status.
        while (last == zem::kLlNeedsNewPage) {
            ll("LlPrint", {job});
            last = ll("LlPrintFields", {job});
        }
        if (rowHook())
            rowHook()(j);
        first = false;
        const int page = ll("LlPrintGetCurrentPage", {job});
        // done counts the rows before this one: with four entries that all print, the box shows 0,
        // 25, 50 and 75 percent. Skipped entries are not counted.
        ll("LlPrintSetBoxText", {job, Value(trimmedOf(def->get(OD::text)) + " Seite : " + std::to_string(page)),
                                 Value(double(100 * done / list.size()))});
        ++done;
        current = e.customer;
        // A cancelled print prints nothing more.
        if (last == zem::kPrAborted || def->aborted()) {
            // A cancel may show in the answer of the row or in the output definition; both end as
            // one status, which printedToEnd rejects.
            last = zem::kPrAborted;
            break;
        }
    }
    // Set after a cancel as well: the outer block of printLetters answers with the opposite of
    // this flag and would otherwise go on asking for data.
    def->set(OD::JobEnde, Value(true));
    return last;
}

void bookDunning(const RunList& list, const std::string& kind, const std::string& itemAlias,
                 const std::string& addressAlias, const std::string& progressText)
{
    OXA_PROC("WLWODMAHNBUCHEN");
    dbe::WorkArea* item = dbe::areaByAlias(itemAlias);
    dbe::WorkArea* address = dbe::areaByAlias(addressAlias);
    if (!item || !address)
        return;
    const std::string dateField = dunningDateField(kind);
    const xb::Date today = opToday();
    const Value line = zem::ZemDispMess(Value(progressText));
    // The change history stays open over the items, not opened for each.
    zem::DataRefHold historyOpen;
    // The archive row of a letter is written when its customer's last item is booked.
    std::string letterOf, lines;
    // When no item of the letter could be booked, lines is still empty and no archive row is
    // written.
    auto closeLetter = [&] {
        if (!letterOf.empty() && !lines.empty())
            archiveLetter(letterOf, kind, lines);
        letterOf.clear();
        lines.clear();
    };
    for (const DunningEntry& e : list) {
        if (!item->goTo(e.record))
            continue;
        // Needed for its side effect too: it puts the address area on the customer whose name is
        // shown and whose record bookItem locks.
        if (!dunnable(addressAlias, e.customer))
            continue;
        // At the first entry letterOf is empty, so this call writes nothing.
        if (e.customer != letterOf)
            closeLetter();
        letterOf = e.customer;
        zem::ZemDispDetails(Value(xb::trimBlanks(fieldText(address, "NAME"))), line);
        const std::string invoice = xb::trimBlanks(fieldText(item, "RECHNUNG"));
        const std::string dated = germanDate(opDate(item, "DATUM"));
        // An entry with stamp off passes an empty field name: the address is dated and the history
        // row written, but the item stays untouched.
        if (!bookItem(addressAlias, itemAlias, e.stamp ? dateField : std::string(), today,
                      kind + " Mahnung " + invoice + " vom " + dated)) {
            zem::ZemWriteEp(-1, "Mahnung " + invoice + " nicht gebucht: Adresse oder Posten gesperrt",
                            zem::art::Program);
            // Leaves before the line is added, so the archive names only items that were booked.
            continue;
        }
        lines += (lines.empty() ? "" : "\n") + std::string("Rechnung ") + invoice + " vom " + dated + " offen " +
                 xb::moneyText(double(openCents(item)) / 100) + " EUR";
    }
    // Inside the loop a letter is closed by the next customer, so the last one is still open here.
    closeLetter();
    zem::ZemDispMessClose(line);
}

bool dunningAgainConfirmed(const RunList& list, const std::string& kind, const std::string& itemAlias)
{
    const std::string dateField = dunningDateField(kind);
    dbe::WorkArea* item = dbe::areaByAlias(itemAlias);
    if (dateField.empty() || !item)
        return true;
    // The check walks the item area over the list, so the record is remembered and restored before
    // either result is returned.
    const uint32_t here = item->recNo();
    const xb::Date today = opToday();
    std::vector<std::string> invoices;
    // Entries with stamp off are left out, since booking would not change their date.
    for (const DunningEntry& e : list)
        if (e.stamp && item->goTo(e.record) && !item->eof() && opDate(item, dateField.c_str()) == today)
            invoices.push_back(xb::trimBlanks(fieldText(item, "RECHNUNG")));
    item->goTo(here);
    if (invoices.empty())
        return true;
    std::string named;
    // At most five invoices are named; with seven the text ends in " und 2 weitere".
    for (size_t i = 0; i < invoices.size() && i < 5; ++i)
        named += (i ? ", " : "") + invoices[i];
    if (invoices.size() > 5)
        named += " und " + std::to_string(invoices.size() - 5) + " weitere";
    return zem::Mess_Jn(Value(double(kDunnedToday)), false, Value(named), true);
}

int printLetters(const LetterRun& run, const RunList& list, size_t first, ZemOutputDefRef& def)
{
    // The texts as another workstation may just have saved them.
    if (dbe::WorkArea* p = params())
        p->goTo(p->recNo());
    def = zem::ZemOutputDef::create();
    def->set(OD::Designer, Value(run.designer));
    def->set(OD::text, run.text);
    def->set(OD::Alias, Value(run.itemAlias));
    def->set(OD::JobFile, run.projectFile);
    def->set(OD::file, Value("Wopdeb"));
    def->set(OD::Profil, run.profile);
    def->set(OD::Vorschau, Value(run.preview));
    def->set(OD::Gotop, Value(false));
    def->set(OD::FaxNr, run.faxNr);
    dbe::WorkArea* address = dbe::areaByAlias(run.addressAlias);
    // firstLetter already accepted this customer, but the address area may have been moved since.
    // The call brings it back, so that SPRACHE is read from the right record.
    if (address && dunnable(run.addressAlias, list[first].customer))
        def->set(OD::SprachCode, Value(fieldText(address, "SPRACHE")));
    // The job must exist before any name is defined in it, and the item area must stand on the
    // first letter's record before defineFirstLetter reads from it.
    const Value job = zem::PrLLOutinit(def);
    def->set(OD::Job, job);
    if (dbe::WorkArea* item = dbe::areaByAlias(run.itemAlias))
        item->goTo(list[first].record);
    defineFirstLetter(int(job.toNum()), run.kind, run.itemAlias, run.mask);

    // def holds the blocks made below, so a strong reference inside them would keep it alive in a
    // circle. The blocks lock the weak one at each call, and the letter block answers kPrAborted
    // when def is gone.
    std::weak_ptr<zem::ZemOutputDef> weak = def;
    const std::string kind = run.kind;
    const int mask = run.mask;
    def->set(OD::IBlock, Value(xb::makeBlock(
                             [weak, list, kind, mask](Args) {
                                 auto d = weak.lock();
                                 return Value(double(d ? dunningLetters(list, d, kind, mask) : zem::kPrAborted));
                             },
                             "{|nJob| WlWODMahnIFunc(aMahn, oPrint, nJob, cArt, nMaske)}")));
    // Answers true as long as letters remain to be printed; dunningLetters turns it to false by
    // setting JobEnde.
    def->set(OD::Block, Value(xb::makeBlock(
                            [weak](Args) {
                                auto d = weak.lock();
                                return Value(d && !d->get(OD::JobEnde).toBool());
                            },
                            "{|| !oPrint:JobEnde}")));
    def->set(OD::MArkArr, Value::array());
    def->set(OD::INdexArr, Value());
    // Has to be false before the run starts, or the block above would report the end at once.
    def->set(OD::JobEnde, Value(false));
    const int status = zem::PrLLOutStd(def);
    // The job is closed whatever the status was. def itself stays usable, as callers still read
    // its flags.
    zem::PrLLClose(def->get(OD::Job));
    return status;
}

bool printedToEnd(int status, const ZemOutputDefRef& def)
{
    return status == 0 && !def->get(OD::Designer).toBool() && def->get(OD::printed).toBool();
}

bool& dunningPreview() { return previewChoice(); }

// Gives back the former hook, so that a caller can put it back afterwards.
DunningRowHook setDunningRowHook(DunningRowHook hook) { return std::exchange(rowHook(), std::move(hook)); }

void WlWODMahn(const Value& kind)
{
    OXA_PROC("WLWODMAHN");
    const std::string k = dunningKind(kind);
    // The form choice passes five values; the kind is captured and added as the sixth, and the
    // number after "532_" selects the forms offered.
    zem::PrChooseFormular(Value("532_" + k), Value(xb::makeBlock(
                                                 [k](Args a) {
                                                     WlWODMahnFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3),
                                                                   arg(a, 4), Value(k));
                                                     return Value();
                                                 },
                                                 "{|p, d, f, t, o| WlWODMahnFunc(p, d, f, t, o, cArt)}")),
                          Value(kListMask));
}

void WlWODMahnFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& text,
                   const Value&, const Value& kindArg)
{
    OXA_PROC("WLWODMAHNFUNC");
    const std::string kind = dunningKind(kindArg);
    auto browse = zem::XbpZemBrowse::of(zem::Tbget(Value(double(kOpenItemList))));
    auto window = xb::xbp::partFromValue(zem::MskGet(Value(kListMask)));
    if (designer.isNumeric() || !window)
        return;
    const bool design = designer.isLogical() && designer.asBool();
    const std::string addressAlias = trimmedOf(zem::MskAliasget(Value(double(kOpenItemList)), Value(zem::slot::Adressen)));
    // The item alias is the third place of the window's cargo, while the address alias comes from
    // the slot registered for the mask.
    const std::string itemAlias = window->cargo.isArray() && window->cargo.arrayLen() > 2 ? trimmedOf(window->cargo[2])
                                                                                           : std::string();
    dbe::WorkArea* item = dbe::areaByAlias(itemAlias);
    if (!item)
        return;
    const uint32_t here = item->recNo();

    std::vector<uint32_t> records;
    // The marks are record numbers; without marks the run consists of the current item alone.
    if (const Value marks = browse ? browse->m(zem::TB::MArkArrTb) : Value(); marks.isArray() && marks.arrayLen())
        for (const Value& m : marks.asArray().items)
            records.push_back(uint32_t(m.toNum()));
    else
        records.push_back(here);
    RunList list;
    for (uint32_t r : records)
        if (item->goTo(r) && !item->eof())
            list.push_back({r, fieldText(item, "DATAREFNRK"), opDate(item, "DATUM").toDtos()});
    // Must come before firstLetter, whose result is an index into the sorted list.
    sortRunList(list);
    const int first = firstLetter(list, addressAlias);
    if (first < 0) {
        // Said, not silent: the clerk asked for a print and must learn why none comes.
        item->goTo(here);
        zem::Mess(Value(double(kNoDunnableCustomer)));
        return;
    }
    // The designer skips the question, because nothing is booked after it.
    if (!design && !dunningAgainConfirmed(list, kind, itemAlias)) {
        item->goTo(here);
        return;
    }
    const LetterRun run{.profile = profile, .designer = design, .projectFile = projectFile, .text = text,
                        .kind = kind, .itemAlias = itemAlias, .addressAlias = addressAlias, .mask = kOpenItemList,
                        .preview = dunningPreview()};
    ZemOutputDefRef def;
    const int status = printLetters(run, list, size_t(first), def);
    dunningPreview() = def->get(OD::Vorschau).toBool();
    item->goTo(here);

    // Booked only what went out: never after the designer, a cancelled or a failed print.
    if (!printedToEnd(status, def) || !zem::Mess_Jn(Value(double(kBookDunning)), false, Value(), true))
        return;
    bookDunning(list, kind, itemAlias, addressAlias, "Mahnungen werden verbucht ");
    // The booking has moved the item area again, so the list's record is restored a second time.
    item->goTo(here);
}

namespace {

// A run list as stored texts pass it: {{record, customer, yyyymmdd}, …}.
RunList runListOf(const Value& v)
{
    RunList list;
    if (!v.isArray())
        return list;
    // Elements that are no array or have fewer than three places are skipped. The form has no
    // place for stamp, so every entry keeps its default of true.
    for (const Value& e : v.asArray().items)
        if (e.isArray() && e.arrayLen() >= 3)
            list.push_back({uint32_t(e[0].toNum()), e[1].toStr(), e[2].toStr()});
    return list;
}

}  // namespace

void registerDunning()
{
    xb::registerFunction("WlWODMahn", [](Args a) {
        WlWODMahn(arg(a, 0));
        return Value();
    });
    xb::registerFunction("WlWODMahnFunc", [](Args a) {
        WlWODMahnFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
        return Value();
    });
    // WlWODMahnIFunc(run list, output definition, job, kind, mask number)
    xb::registerFunction("WlWODMahnIFunc", [](Args a) {
        auto def = zem::ZemOutputDef::of(arg(a, 1));
        if (!def)
            return Value(0.0);
        const Value mask = arg(a, 4);
        // A kind that is not a string counts as "K", and a mask that is not a number as the open
        // item list.
        return Value(double(dunningLetters(runListOf(arg(a, 0)), def, arg(a, 3).isString() ? arg(a, 3).asStr() : "K",
                                           mask.isNumeric() ? int(mask.asNum()) : kOpenItemList)));
    });
}

}  // namespace w32::openitems
