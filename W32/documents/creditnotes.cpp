/*
 * Turns the invoice under the cursor of an archive browse into a new credit note, for two entry
 * points that differ in one flag: WgenlGut makes a credit note that names its invoice, WgenGut a
 * cancellation. Both run generate, which asks its questions, opens its tables through RunAreas,
 * writes the header, copies the posted lines and finally puts the sum of the lines into the
 * header. The order of locks matters: the header is committed and unlocked before the lines start,
 * because returnStock locks header, article and line afresh for a line whose stock goes back.
 * Failures up to the header's commit take the new row back; later ones leave the credit note
 * standing.
 */
#include "W32/documents/creditnotes.h"

#include "W32/documents/archive.h"
#include "W32/documents/docfields.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/doclocks.h"
#include "W32/documents/numbering.h"
#include "W32/documents/stock.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/date.h"
#include "platform/value/text.h"

#include <cmath>

namespace w32::documents {

namespace dbe = xb::dbe;
namespace slot = zem::slot;
using xb::arg;
using xb::Args;

namespace {

constexpr int kCreditList = 554;

// The hook lives in a function-local static, so setCreditProgressHook and RunAreas::detail share
// one object that is built on first use. It is empty until a hook is set.
std::function<void(const std::string&)>& progressHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Anything that is not a string, NIL included, gives "", so callers can compare the result without
// testing its type.
std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

std::string textOf(dbe::WorkArea& wa, const char* field)
{
    return trimmed(docfield::getOr(wa, field, Value("")));
}

// A credit note: the archive marks it by its kind, the credit-note header by its flag.
bool isCreditNote(dbe::WorkArea& row)
{
    return textOf(row, "TYP") == "G" || docfield::getOr(row, "GUTFLAG", Value(false)).toBool();
}

// The work areas of one run under the private browse number, and its progress window: both go on every way
// out, and the caller's selected area comes back.
class RunAreas {
public:
    // The selection is read before the run opens a table, since opening and selecting tables
    // changes it. The destructor restores it last, after the run's areas are closed.
    RunAreas() : selected_(dbe::Select()) {}
    ~RunAreas()
    {
        closeProgress();
        zem::Aliasclose(Value(kCreditRun));
        dbe::DbSelectArea(selected_);
    }
    RunAreas(const RunAreas&) = delete;
    RunAreas& operator=(const RunAreas&) = delete;

    // Opens the table (a failure is reported by the open) and files it under its slot; nullptr when it
    // cannot be opened.
    dbe::WorkArea* open(const char* table, const char* dir, int slotNr, const char* order)
    {
        const std::string alias = zem::listwin::openTable(table, nullptr, dir, nullptr);
        if (alias.empty())
            return nullptr;
        // Filing under kCreditRun is what lets the destructor close the area; an area left out
        // here would stay open after the run. The returned pointer must not be used once the
        // RunAreas object is gone.
        zem::MskAliasAdd(Value(kCreditRun), Value(alias), Value(slotNr));
        if (order)
            dbe::OrdSetFocus(Value(order));
        return dbe::areaByAlias(alias);
    }
    void showProgress(const std::string& title, const Value& owner) { progress_ = zem::ZemDispMess(Value(title), owner); }
    void detail(const std::string& text)
    {
        // The hook gets the text whether or not a progress window is open.
        if (progressHook())
            progressHook()(text);
        if (!progress_.isNil())
            zem::ZemDispDetails(Value(text), progress_);
    }
    void closeProgress()
    {
        if (!progress_.isNil())
            zem::ZemDispMessClose(progress_);
        // Setting the handle to NIL makes a second call harmless: generate closes the window
        // before its messages, and the destructor calls this again.
        progress_ = Value();
    }

private:
    int selected_;
    Value progress_;
};

// The number of a credit note, open or posted, that names the invoice in ZUR_RECH; "" when there is none.
std::string creditNaming(dbe::WorkArea& open, dbe::WorkArea& posted, const std::string& invoice)
{
    struct Where {
        dbe::WorkArea& wa;
        const char* number;
        bool onlyCredits;
    };
    // Open credit notes are searched first, then the archive, where rows of another TYP are passed
    // over. Both are walked by record number, so the active order plays no part, and the first
    // match ends the search. The walk moves the record pointers of both areas.
    for (const Where& w : {Where{open, "GUTSCHRIFT", false}, Where{posted, "RECHNUNG", true}}) {
        const uint32_t last = w.wa.lastRec();
        for (uint32_t r = 1; r <= last; ++r) {
            w.wa.goTo(r);
            if (w.wa.deleted() || (w.onlyCredits && textOf(w.wa, "TYP") != "G"))
                continue;
            if (textOf(w.wa, "ZUR_RECH") == invoice)
                return textOf(w.wa, w.number);
        }
    }
    return {};
}

// Brings the quantity of the current line back into the credit note's warehouse, under the engine's lock
// order (header, article, line); false when the article is missing or a lock is refused (message 102).
bool returnStock(dbe::WorkArea& header, dbe::WorkArea& line, dbe::WorkArea& articles)
{
    // The article is sought before any lock is taken, so a missing one returns without holding
    // anything.
    if (!seekArticle(articles, textOf(line, "DATAREFNRA")))
        return false;
    DocumentLocks locks;
    if (!locks.acquire(header.alias(), articles.alias(), line.alias()))
        return false;
    const char* field = stockField(docfield::getOr(header, "DLAGER", Value(0)).toNum());
    GuardedStep step({&articles});
    const bool done = step.run(
        [&] {
            // The line's quantity is rounded as the stock field requires and then added: a stock
            // of 12 and a MENGE of 3 give 15. The result is also false when this step fails, and
            // the caller then treats the line as one whose stock did not move.
            const double units = docfield::rounded(articles, field, docfield::num(line, "MENGE"));
            docfield::put(articles, field, Value(docfield::num(articles, field) + units));
            docfield::commit(articles);
        },
        "Bestand der Gutschrift nicht gebucht");
    locks.release();
    return done;
}

void refreshCreditList()
{
    if (auto list = zem::XbpZemBrowse::of(zem::Tbget(Value(kCreditList)))) {
        list->refreshAll();
        list->forceStable();
    }
}

// Does the work of both entry points; cancellation is true for WgenGut. It returns nothing, so a
// caller cannot tell a finished run from one that was declined or failed.
void generate(bool cancellation, const Value& browseArg)
{
    const int nr = intArg(browseArg, kArchiveOfAll);
    auto b = zem::XbpZemBrowse::of(zem::Tbget(Value(nr)));
    const std::string sourceAlias = b ? trimmed(b->m(zem::TB::TbAlias)) : std::string();
    dbe::WorkArea* source = sourceAlias.empty() ? nullptr : dbe::areaByAlias(sourceAlias);
    // The row the clerk chose, and no other when it left the list meanwhile.
    if (b && source && b->chosenRecord() != 0 && !b->backToChosen())
        return;
    const bool onRow = source && !source->eof();
    const std::string invoice = onRow ? textOf(*source, "RECHNUNG") : std::string();

    // The questions come before the tests of the row. On a credit note the clerk therefore answers
    // first and then reads SourceIsCredit; without a current row the run ends quietly after the
    // answers.
    if (!zem::Mess_Jn(Value(creditmsg::Question), false, Value(invoice)))
        return;
    // The stock question is put for a cancellation; the other kind returns stock without asking.
    const bool stockBack = !cancellation || zem::Mess_Jn(Value(creditmsg::ReturnStock));
    if (!b)
        return;
    if (onRow && isCreditNote(*source)) {
        zem::Mess(Value(creditmsg::SourceIsCredit));
        return;
    }
    const Value parent = b->m(zem::TB::DialogObj);
    if (!onRow || !zem::XbpZemDialog::of(parent))
        return;
    const Value date = docfield::getOr(*source, "DATUM", Value(xb::Date()));
    // This is the key the posted lines carry in RVERWEIS: the invoice number padded to 6
    // characters, then the date as yyyymmdd. Invoice "1234" gives "1234", two blanks and eight
    // digits.
    const std::string key = xb::padR(invoice, 6) + date.toDate().toDtos();

    RunAreas run;
    // Each table is opened only if the one before it was, so a non-null archive at the end proves
    // that all five are there. Areas opened before a failure are closed by run.
    dbe::WorkArea* header = run.open("Wgut", nullptr, slot::Wgut, nullptr);
    dbe::WorkArea* posted = header ? run.open("Whrepos", nullptr, slot::WhRePos, "WHRPVERW") : nullptr;
    dbe::WorkArea* lines = posted ? run.open("WPosten", nullptr, slot::WPosten, "WPNRPOS") : nullptr;
    dbe::WorkArea* articles = lines ? run.open("WArtikel", "G", slot::WArtikel, "WADREF") : nullptr;
    // The archive is opened again for the run because creditNaming walks through it. Doing that in
    // the browse's own area would move source off the row that CopyRec copies below.
    dbe::WorkArea* archive = articles ? run.open("WhRech", nullptr, slot::WhRech, nullptr) : nullptr;
    if (!archive)
        return;
    // An invoice credited before is credited again only when the user says so.
    if (const std::string other = creditNaming(*header, *archive, invoice);
        !other.empty() && !zem::Mess_Jn(Value(creditmsg::AlreadyCredited), false, Value(invoice + " (Gutschrift " + other + ")")))
        return;

    run.showProgress("Generierung Gutchrift " + invoice, parent);
    run.detail("Kopf");
    const std::string headerAlias = header->alias();
    if (!zem::NeAppend(Value(headerAlias))) {
        run.closeProgress();
        zem::Mess(Value(creditmsg::NotMade), Value("sie kann nicht angelegt werden"));
        return;
    }
    // GUTSCHRIFT is left out because the new document gets its own number from WuBelegAppend.
    // KBELEG is carried over for a cancellation only.
    const Value notCopied = cancellation ? Value("GUTSCHRIFT") : Value::array({Value("GUTSCHRIFT"), Value("KBELEG")});
    const bool copied = zem::CopyRec(Value(sourceAlias), notCopied, Value(), Value(headerAlias));
    // A credit note without its own number would share its lines' key with every other such one.
    if (!copied || !WuBelegAppend(Value("G"), Value(kCreditRun))) {
        // The row is taken back while it is still locked; the unlock must come second. The later
        // failure branches keep the same order.
        zem::takeBackRow(*header);
        zem::NeUnlock(Value(headerAlias));
        run.closeProgress();
        zem::Mess(Value(creditmsg::NotMade), Value("es konnte keine Gutschriftsnummer vergeben werden"));
        return;
    }
    // GUTFLAG is set in both cases and is what isCreditNote recognises in a header. ZUR_RECH is
    // what creditNaming looks for when the same invoice is credited again.
    const std::vector<zem::FieldValue> marks =
        cancellation ? std::vector<zem::FieldValue>{{"STORNO", Value("J"), true},
                                                    {"LAGER", Value(stockBack ? "J" : "N"), true},
                                                    {"GUTFLAG", Value(true), true}}
                     : std::vector<zem::FieldValue>{{"LAGER", Value("J"), true},
                                                    {"GUTFLAG", Value(true), true},
                                                    {"ZUR_RECH", Value(invoice), true},
                                                    {"VOM_DATUM", date, true},
                                                    {"DRUCKDATUM", Value(xb::Date()), true},
                                                    {"R_TEXTE", Value(""), true}};
    if (!zem::writeFields(*header, marks, "Gutschrift nicht angelegt")) {
        zem::takeBackRow(*header);
        zem::NeUnlock(Value(headerAlias));
        run.closeProgress();
        return;
    }
    // This needs the lock still held from the append, so it has to stay ahead of the commit and
    // unlock. The terms to be cleared came in with the copied invoice header.
    if (!dropCashDiscountTerms(*header)) {
        zem::takeBackRow(*header);
        zem::NeUnlock(Value(headerAlias));
        run.closeProgress();
        return;
    }
    zem::NeCommitOrLog(Value(headerAlias), "Gutschrift nicht gespeichert");
    zem::NeUnlock(Value(headerAlias));
    const std::string number = textOf(*header, "GUTSCHRIFT");

    const std::string lineAlias = lines->alias();
    int counter = 0;
    auto positionDetail = [&] { run.detail("Details Position : " + xb::xbStr(double(counter), 10, 0)); };
    positionDetail();
    posted->seek(Value(key));
    // The loop relies on the order WHRPVERW set at opening, which keeps the lines of one invoice
    // together. RVERWEIS is compared whole with the padded key. If nothing matches, the body does
    // not run and the credit note has no lines.
    for (; !posted->eof() && docfield::getOr(*posted, "RVERWEIS", Value("")).toStr() == key; posted->skip(1)) {
        ++counter;
        positionDetail();
        if (!zem::NeAppend(Value(lineAlias)))
            continue;
        // A refused value is raised through the error block.
        (void)zem::CopyRec(Value(posted->alias()), Value("AHISTORIE"), Value(), Value(lineAlias));
        // The letter in front is part of the line key: credit note 4711 has its lines under
        // "G4711", and documentLineSum below uses the same key.
        std::vector<zem::FieldValue> values{{"NUMMER", Value("G" + number), true},
                                            {"DATAREFNRA", docfield::getOr(*posted, "DATAREFNRA", Value("")), true}};
        // AHISTORIE was left out of the copy because its type differs: the archive holds the text
        // "J", the new line a logical true.
        if (textOf(*posted, "AHISTORIE") == "J")
            values.push_back({"AHISTORIE", Value(true), true});
        // The figures are read from the line just copied. With GESAMTB 0, a MENGE of 3 and a
        // VK_BRUTTO of 11.90, the line gets 35.70.
        if (cancellation && docfield::getOr(*lines, "GESAMTB", Value(0.0)).toNum() == 0)
            values.push_back({"GESAMTB",
                              Value(docfield::rounded(*lines, "GESAMTB",
                                                      docfield::num(*lines, "MENGE") * docfield::num(*lines, "VK_BRUTTO"))),
                              true});
        if (!zem::writeFields(*lines, values, "Gutschrift " + number + ", Position nicht übernommen")) {
            // A line without its credit note's key would belong to no document.
            zem::takeBackRow(*lines);
            zem::NeUnlock(Value(lineAlias));
            continue;
        }
        zem::NeCommitOrLog(Value(lineAlias), "Gutschrift nicht gespeichert");
        // The line is released here because returnStock takes it again as the last of its three
        // locks. Keeping it would break the lock order.
        zem::NeUnlock(Value(lineAlias));
        const bool moves = docfield::getOr(*lines, "LAGER", Value(false)).toBool() &&
                           !docfield::getOr(*lines, "PTEXT", Value(false)).toBool();
        // returnStock runs only for a line that moves stock and when stockBack is set. If it
        // succeeds, the condition is false and LAGER stays true; if it fails or was not wanted,
        // the line is locked again and LAGER cleared.
        if (moves && !(stockBack && returnStock(*header, *lines, *articles)) && zem::NeRLock(Value(lineAlias))) {
            // Its stock stayed where it was: changing or deleting the line later must not move any.
            if (zem::writeFields(*lines, {{"LAGER", Value(false), true}}, "Gutschrift " + number))
                zem::NeCommitOrLog(Value(lineAlias), "Gutschrift nicht gespeichert");
            zem::NeUnlock(Value(lineAlias));
        }
    }
    // The archive's Summe is its net with the freight: the credit note's is the sum of its lines.
    if (zem::NeRLock(Value(headerAlias))) {
        // Lines with a GESAMT of 100 and 50 give a SUMME of 150, even if the copied invoice header
        // said 160 with freight. The header has to be locked anew, as it was released before the
        // lines.
        if (zem::writeFields(*header, {{"SUMME", Value(documentLineSum(*lines, "G" + number, "GESAMT")), true}},
                             "Gutschrift " + number))
            zem::NeCommitOrLog(Value(headerAlias), "Gutschrift nicht gespeichert");
        zem::NeUnlock(Value(headerAlias));
    }
    run.closeProgress();
    refreshArticleList();
    refreshCreditList();
    zem::Mess(Value(creditmsg::Made), Value(number));
}

}  // namespace

void WgenlGut(const Value& browseNr, const Value&)
{
    OXA_PROC("WGENLGUT");
    generate(false, browseNr);
}

void WgenGut(const Value& browseNr)
{
    OXA_PROC("WGENGUT");
    generate(true, browseNr);
}

// Writes the fields but neither commits nor unlocks; generate does both afterwards.
bool dropCashDiscountTerms(dbe::WorkArea& header)
{
    return zem::writeFields(header,
                            {{"SKTO1PCT", Value(0), true},
                             {"SKTO1TAGE", Value(0), true},
                             {"SKTO1FMON", Value(0), true},
                             {"SKTO2PCT", Value(0), true},
                             {"SKTO2TAGE", Value(0), true}},
                            "Skontobedingungen der Gutschrift");
}

// Replaces the hook set before; an empty function switches it off, since detail tests it before
// each call.
void setCreditProgressHook(std::function<void(const std::string&)> hook) { progressHook() = std::move(hook); }

void registerCreditNoteGenerators()
{
    // The generators return nothing, so the registered wrappers hand back an empty Value to
    // callers by name.
    xb::registerFunction("WgenlGut", [](Args a) {
        WgenlGut(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("WgenGut", [](Args a) {
        WgenGut(arg(a, 0));
        return Value();
    });
}

}  // namespace w32::documents
