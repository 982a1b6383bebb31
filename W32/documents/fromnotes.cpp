#include "W32/documents/fromnotes.h"

#include "W32/documents/chosendoc.h"
#include "W32/documents/docfields.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/doclocks.h"
#include "W32/documents/linescope.h"
#include "W32/documents/numbering.h"
#include "W32/documents/posting.h"
#include "W32/documents/salesrow.h"
#include "W32/documents/stock.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/history.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"
#include "platform/value/date.h"
#include "platform/value/text.h"

#include <filesystem>
#include <vector>

namespace w32::documents {

namespace dbe = xb::dbe;
namespace slot = zem::slot;
using xb::Args;

namespace {

constexpr int kInvoiceList = 551;

std::string textOf(dbe::WorkArea& wa, const char* field)
{
    return xb::trimBlanks(docfield::getOr(wa, field, Value("")).toStr());
}

// The note the clerk chose in the delivery-note list; nullptr (message 2654) when the list is not open, the
// archive stands in its place, or it has no note; nullptr (told) when the note chosen left the list meanwhile.
dbe::WorkArea* currentNote()
{
    dbe::WorkArea* h = slotArea(Value(double(kNoteList)), slot::WLSCH);
    auto list = zem::XbpZemBrowse::find(Value(double(kNoteList)));
    if (!h || xb::upperUtf8(std::filesystem::path(h->path()).stem().string()) != "WLSCH" ||
        (list ? list->chosenRecord() == 0 : h->eof())) {
        zem::Mess(Value(notemsg::NoCurrentNote));
        return nullptr;
    }
    if (!onChosenDocument(kNoteList, *h))
        return nullptr;
    h->refresh();
    return h;
}

// The note (and invoice) still the ones chosen after a question: false (told) when one left its list.
bool stillChosen(dbe::WorkArea& note, uint32_t noteRec, dbe::WorkArea* invoice = nullptr, uint32_t invoiceRec = 0)
{
    note.goTo(noteRec);
    if (!onChosenDocument(kNoteList, note))
        return false;
    if (!invoice)
        return true;
    invoice->goTo(invoiceRec);
    return onChosenDocument(kInvoiceList, *invoice);
}

// The fields both tables have under one name but of different types (a flag kept as "J" in one, as a
// logical in the other): the header copy leaves them out.
Value typeMismatches(dbe::WorkArea& from, dbe::WorkArea& to)
{
    std::vector<Value> names;
    for (int i = 1; i <= from.fieldCount(); ++i) {
        const dbe::FieldDesc& f = from.field(i);
        const int pos = to.fieldPos(f.name);
        if (pos && to.field(pos).type != f.type)
            names.emplace_back(f.name);
    }
    return Value::array(std::move(names));
}

// The progress window of a run and the work areas it opens under its private number: both go on every
// way out, and the caller's selected area comes back.
class Run {
public:
    explicit Run(const std::string& number)
        : selected_(dbe::Select()),
          progress_(zem::ZemDispMess(Value("Übernahme Lieferschein " + number),
                                     zem::MskGet(Value(std::to_string(kNoteList)))))
    {
        detail("Initialisierung");
    }
    ~Run()
    {
        zem::ZemDispMessClose(progress_);
        zem::Aliasclose(Value(kNoteInvoiceRun));
        dbe::DbSelectArea(selected_);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    void detail(const std::string& text) { zem::ZemDispDetails(Value(text), progress_); }

private:
    int selected_;
    Value progress_;
};

// Where the lines go: the invoice's key, and in WLsGenInRg the position counter and the heading.
struct Target {
    std::string key;
    bool positions = false;
    double counter = 0;
    std::string heading;
};

// The heading text line before the note's first line, a half step before it so that it sorts first.
void appendHeading(dbe::WorkArea& lines, const Target& t)
{
    const Value alias(lines.alias());
    if (!zem::NeAppend(alias))
        return;
    docfield::put(lines, "NUMMER", Value(t.key));
    docfield::put(lines, "LPOSITION", Value(t.counter - 1000));
    docfield::put(lines, "PTEXT", Value(true));
    docfield::put(lines, "TEXT", Value(t.heading));
    zem::NeCommitOrLog(alias, "Rechnung aus Lieferschein nicht gespeichert");
    zem::NeUnlock(alias);
}

// Moves the note's lines into the target, each in one write under its lock; an empty text line (or one of
// a line break alone) is freed, a text line loses its closing line break. False when a line is held
// elsewhere (message 2648): it and the lines after it stay with the note.
bool moveLines(dbe::WorkArea& lines, const std::string& noteKey, Target& t, Run& run)
{
    const Value alias(lines.alias());
    bool first = true;
    for (const auto& [ref, rec] : documentLines(lines, noteKey)) {
        lines.goTo(rec);
        run.detail("Details " + textOf(lines, "ARTNR"));
        if (t.positions)
            t.counter += 2000;
        if (first && !t.heading.empty()) {
            appendHeading(lines, t);
            lines.goTo(rec);
        }
        first = false;
        if (!zem::NeRLock(alias, Value(false))) {
            zem::Mess(Value(notemsg::LineHeld));
            return false;
        }
        // Moved by another station meanwhile: not this note's any more.
        if (docfield::getOr(lines, "NUMMER", Value("")).toStr() != padCut(noteKey, 7)) {
            zem::NeUnlock(alias);
            continue;
        }
        std::string key = t.key;
        if (docfield::getOr(lines, "PTEXT", Value(false)).toBool()) {
            std::string text(xb::rtrim(docfield::getOr(lines, "TEXT", Value("")).toStr()));
            if (text.empty() || text == "\r\n") {
                key = kFreedKey;
            } else {
                if (text.back() == '\n')
                    text.erase(text.size() >= 2 ? text.size() - 2 : 0);
                docfield::put(lines, "TEXT", Value(text));
            }
        }
        docfield::put(lines, "NUMMER", Value(key));
        if (t.positions && key != kFreedKey)
            docfield::put(lines, "LPOSITION", Value(t.counter));
        zem::NeCommitOrLog(alias, "Rechnung aus Lieferschein nicht gespeichert");
        zem::NeUnlock(alias);
        dbe::crashPoint("noteinvoice-line");
    }
    return true;
}

// The end of a run: the invoice's total from its lines (and its last position), the note deleted once
// no line is left.
void finish(dbe::WorkArea& invoice, dbe::WorkArea& lines, const Target& t, dbe::WorkArea& note,
            const std::string& noteKey)
{
    docfield::put(invoice, "SUMME", Value(documentLineSum(lines, t.key, "GESAMT")));
    if (t.positions)
        docfield::put(invoice, "LPOSITION", Value(t.counter));
    zem::NeCommitOrLog(Value(invoice.alias()), "Rechnung aus Lieferschein nicht gespeichert");
    if (documentLines(lines, noteKey).empty())
        if (!zem::NeDelete(Value(note.alias()), Value(false), Value(false), Value(), Value("WLSCH")))
            zem::ZemWriteEp(-1, "Berechneter Lieferschein nicht gelöscht", zem::art::Process);
}

void refresh(int browseNr, bool top = false)
{
    auto b = zem::XbpZemBrowse::of(zem::Tbget(Value(browseNr)));
    if (!b)
        return;
    if (top)
        b->TBGOTop();
    b->refreshAll();
    b->forceStable();
}

void refreshLists()
{
    refresh(kNoteList, true);
    refresh(kInvoiceList);
    refresh(521);
    refresh(552, true);
}

// An open invoice made from the note before (its Liefschein, same customer), for the rest of a stopped
// run; the area stands on it. False when there is none.
bool findEarlierInvoice(dbe::WorkArea& invoices, const std::string& number, const std::string& customer)
{
    for (uint32_t r = 1; r <= invoices.lastRec(); ++r) {
        invoices.goTo(r);
        if (!invoices.deleted() && textOf(invoices, "LIEFSCHEIN") == number &&
            textOf(invoices, "DATAREFNRK") == customer && !textOf(invoices, "RECHNUNG").empty())
            return true;
    }
    return false;
}

// Whether the note's lines may go into the invoice: both take their stock from one warehouse, so that a
// line deleted from the invoice gives its quantity back where the note took it. Message 2655 otherwise.
bool sameWarehouse(dbe::WorkArea& note, dbe::WorkArea& invoice)
{
    const double noteWarehouse = docfield::getOr(note, "DLAGER", Value(0)).toNum();
    const double invoiceWarehouse = docfield::getOr(invoice, "DLAGER", Value(0)).toNum();
    if (std::string_view(stockField(noteWarehouse)) == stockField(invoiceWarehouse))
        return true;
    const auto shown = [](double w) { return xb::xbStr(std::string_view(stockField(w)) == "BESTAND" ? 1 : w, -1, 0); };
    zem::Mess(Value(notemsg::OtherWarehouse), Value(shown(noteWarehouse) + ", die Rechnung von Lager " +
                                                    shown(invoiceWarehouse)));
    return false;
}

}  // namespace

void WLsGenRg()
{
    OXA_PROC("WLSGENRG");
    dbe::WorkArea* note = currentNote();
    if (!note)
        return;
    const uint32_t noteRec = note->recNo();
    if (!zem::Mess_Jn(Value(notemsg::MakeInvoice), false, Value(textOf(*note, "NUMMER"))) || !stillChosen(*note, noteRec))
        return;
    dbe::WorkArea* lines = slotArea(Value(double(kNoteList)), slot::WPosten);
    if (!lines)
        return;
    DocumentLocks noteLock;
    if (!noteLock.acquire(note->alias()))
        return;
    const std::string number = textOf(*note, "NUMMER"), noteKey = "L" + number;
    const Value noteDate = docfield::getOr(*note, "DATUM", Value(xb::Date()));
    {
        Run run(number);
        const std::string alias = zem::listwin::openTable("WRech", nullptr, nullptr, nullptr);
        dbe::WorkArea* invoice = alias.empty() ? nullptr : dbe::areaByAlias(alias);
        if (!invoice)
            return;
        zem::MskAliasAdd(Value(kNoteInvoiceRun), Value(alias), Value(slot::Wrech));
        DocumentLocks invoiceLock;
        if (findEarlierInvoice(*invoice, number, textOf(*note, "DATAREFNRK"))) {
            if (!invoiceLock.acquire(alias))
                return;
        } else {
            if (!zem::NeAppend(Value(alias)))
                return;
            run.detail("Kopfdaten");
            const bool copied =
                zem::CopyRec(Value(note->alias()), typeMismatches(*note, *invoice), Value(), Value(alias));
            // An invoice without its own number would share its lines' key with every other such one.
            if (!copied || !WuBelegAppend(Value("R"), Value(kNoteInvoiceRun))) {
                zem::takeBackRow(*invoice);
                zem::NeUnlock(Value(alias));
                return;
            }
            docfield::put(*invoice, "DRUCKDATUM", Value(xb::Date()));
            docfield::put(*invoice, kPostingMark, Value(""));
            docfield::put(*invoice, "LIEFSCHEIN", Value(number));
            docfield::put(*invoice, "LIEFDATUM", noteDate);
            zem::NeCommitOrLog(Value(alias), "Rechnung aus Lieferschein nicht gespeichert");
        }
        Target t{.key = "R" + textOf(*invoice, "RECHNUNG"), .positions = false, .counter = 0, .heading = {}};
        moveLines(*lines, noteKey, t, run);
        run.detail("Abschliessen ...");
        zem::MskDbHistorie(Value(alias), Value("Ü"), Value("Generierung RG " + textOf(*invoice, "RECHNUNG")));
        finish(*invoice, *lines, t, *note, noteKey);
        zem::NeUnlock(Value(alias));
    }
    refreshLists();
}

void WLsGenInRg()
{
    OXA_PROC("WLSGENINRG");
    dbe::WorkArea* note = currentNote();
    if (!note)
        return;
    dbe::WorkArea* invoice = slotArea(Value(double(kInvoiceList)), slot::Wrech);
    auto invoices = zem::XbpZemBrowse::find(Value(double(kInvoiceList)));
    if (!zem::MskGet(Value(std::to_string(kInvoiceList))).isObject() || !invoice ||
        (invoices ? invoices->chosenRecord() == 0 : invoice->eof())) {
        zem::Mess(Value(notemsg::NoInvoiceList));
        return;
    }
    // The invoice the clerk chose in its list.
    if (!onChosenDocument(kInvoiceList, *invoice))
        return;
    const uint32_t noteRec = note->recNo(), invoiceRec = invoice->recNo();
    invoice->refresh();
    note->refresh();
    if (!sameWarehouse(*note, *invoice))
        return;
    const std::string question = textOf(*invoice, "RECHNUNG") + " vom " +
                                 xb::dtoc(docfield::getOr(*invoice, "DATUM", Value(xb::Date())).toDate());
    if (!zem::Mess_Jn(Value(notemsg::IntoInvoice), false, Value(question)) ||
        !stillChosen(*note, noteRec, invoice, invoiceRec))
        return;
    dbe::WorkArea* lines = slotArea(Value(double(kNoteList)), slot::WPosten);
    if (!lines)
        return;
    DocumentLocks invoiceLock, noteLock;
    if (!invoiceLock.acquire(invoice->alias()) || !noteLock.acquire(note->alias()))
        return;
    // Changed at another station while the question was open.
    if (!sameWarehouse(*note, *invoice))
        return;
    const std::string number = textOf(*note, "NUMMER"), noteKey = "L" + number;
    {
        Run run(number);
        run.detail("Kopfdaten");
        Target t{.key = "R" + textOf(*invoice, "RECHNUNG"),
                 .positions = true,
                 .counter = docfield::getOr(*invoice, "LPOSITION", Value(0.0)).toNum(),
                 .heading = "Lieferschein vom : " + number + " vom " +
                            xb::dtoc(docfield::getOr(*note, "DATUM", Value(xb::Date())).toDate())};
        moveLines(*lines, noteKey, t, run);
        run.detail("Abschliessen ...");
        zem::MskDbHistorie(Value(invoice->alias()), Value("Ü"), Value("Generierung LS " + number + " in RG"));
        finish(*invoice, *lines, t, *note, noteKey);
    }
    invoiceLock.release();
    noteLock.release();
    refreshLists();
}

void registerNoteInvoices()
{
    xb::registerFunction("WLsGenRg", [](Args) {
        WLsGenRg();
        return Value();
    });
    xb::registerFunction("WLsGenInRg", [](Args) {
        WLsGenInRg();
        return Value();
    });
}

}  // namespace w32::documents
