/*
 * Takes lines out of a document and stores edited cells while stock, line totals and header sums
 * stay in step. Single and whole-document deletion both end in removeCurrentLine, which gives
 * stock back, frees the line and then renews the header's totals. A cell edit stores the field
 * first and has the totals recomputed from it. Each change takes its locks before the first write
 * and runs as one GuardedStep over the work areas it touches, so a failure leaves none of them
 * half changed. Lists are redrawn after the locks are released.
 */
#include "W32/documents/lineedits.h"

#include "W32/documents/dockinds.h"
#include "W32/documents/docfields.h"
#include "W32/documents/doclocks.h"
#include "W32/documents/linescope.h"
#include "W32/documents/linetotals.h"
#include "W32/documents/stock.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/windowhelpers.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/error.h"
#include "platform/macro/guarded.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"

namespace w32::documents {

namespace dbe = xb::dbe;

namespace {

dbe::WorkArea* areaOf(const std::string& alias) { return alias.empty() ? nullptr : dbe::areaByAlias(alias); }

std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

// Frees the current line, which the caller holds locked, and places the cursor: on the line before it
// when that one belongs to the same document, else on the document's first remaining line (at the end of
// the scope when none is left).
void freeCurrentLine(dbe::WorkArea& lines)
{
    // Record number and key are both taken first: the skip moves the cursor and the put overwrites
    // the key that the later comparison and seek depend on.
    const uint32_t rec = lines.recNo();
    const std::string key = docfield::get(lines, "NUMMER").toStr();
    uint32_t next = 0;
    if (lines.skip(-1) && !lines.bof() && docfield::getOr(lines, "NUMMER", Value("")).toStr() == key)
        next = lines.recNo();
    // The look at the previous line moved the cursor, so it must return here, or the neighbour
    // would be freed instead.
    lines.goTo(rec);
    docfield::put(lines, "NUMMER", Value(kFreedKey));
    docfield::commit(lines);
    if (next)
        lines.goTo(next);
    else
        lines.seek(Value(key));
}

// Declared ahead because both public deletions call it; the definition follows them.
bool removeCurrentLine(int nr, const DocKind& kind, const std::string& header, dbe::WorkArea& head,
                       const std::string& lineAlias, dbe::WorkArea& lines);

// How message 115 names the line.
std::string lineNaming(dbe::WorkArea& lines, bool textLine)
{
    const std::string number = xb::trimBlanks(docfield::getOr(lines, "ARTNR", Value("")).toStr());
    // An article line with a blank number is named like a text line, so the question never shows
    // empty quotes.
    return textLine || number.empty() ? "\"Textzeile\"" : "\"" + number + "\"";
}

}  // namespace

bool WposDeleteHelp(const Value& lineAliasArg)
{
    OXA_PROC("WPOSDELETEHELP");
    const std::string alias = trimmed(lineAliasArg);
    dbe::WorkArea* lines = areaOf(alias);
    if (!lines || lines->eof())
        return false;
    DocumentLocks locks;
    // Only the line is locked, since neither stock nor header totals are touched by this function.
    if (!locks.acquire({}, {}, alias))
        return false;
    GuardedStep step({lines});
    return step.run([&] { freeCurrentLine(*lines); }, "Position nicht freigegeben");
}

bool WposDelete(const Value& browse, const Value&, const Value& headerBrowseNrArg, const Value& lineAliasArg,
                const Value& headerAliasArg)
{
    OXA_PROC("WPOSDELETE");
    const int nr = intArg(headerBrowseNrArg, 0);
    const DocKind* kind = kindOfBrowse(nr);
    const std::string lineAlias = trimmed(lineAliasArg);
    std::string header = trimmed(headerAliasArg);
    // A caller may leave the header alias out; it is then derived from the browse number, which
    // needs a known kind.
    if (header.empty() && kind)
        header = headerAlias(*kind, nr);
    dbe::WorkArea* lines = areaOf(lineAlias);
    dbe::WorkArea* head = areaOf(header);
    if (!kind || !lines || lines->eof() || !head || head->eof())
        return false;
    const bool textLine = docfield::getOr(*lines, "PTEXT", Value(false)).toBool();
    const Value list = zem::Tbget(Value(nr));

    if (!zem::Mess_Jn(Value(zem::msg::DeleteQuestion), false, Value(lineNaming(*lines, textLine)), true))
        return false;
    // Open cell edits end before the line loses its key and the cursor moves to another line. This
    // comes after the question, so answering no leaves an edit open.
    WposGetEnd(browse, Value(false), Value(false));
    const bool done = removeCurrentLine(nr, *kind, header, *head, lineAlias, *lines);
    if (auto b = zem::XbpZemBrowse::of(list))
        b->refreshCurrent();
    return done;
}

bool deleteDocumentLines(int nr)
{
    const DocKind* kind = kindOfBrowse(nr);
    const std::string header = kind ? headerAlias(*kind, nr) : std::string();
    const std::string lineAlias = trimmed(zem::MskAliasget(Value(nr), Value(zem::slot::WPosten)));
    dbe::WorkArea* lines = areaOf(lineAlias);
    dbe::WorkArea* head = areaOf(header);
    if (!kind || !lines || !head || head->eof())
        return false;
    // The key is read once and sought again on each pass, until no line carries it. A failed
    // removal must leave the loop, because the seek would find the same line again. Every pass has
    // its own locks and step, so lines removed before a failure stay removed.
    const std::string key = documentKey(*kind, header);
    // Each line freed leaves the seek on the next one of the document.
    while (lines->seek(Value(key)) && !lines->eof() && docfield::get(*lines, "NUMMER").toStr() == key)
        if (!removeCurrentLine(nr, *kind, header, *head, lineAlias, *lines))
            return false;
    return true;
}

namespace {

// Deletes the current line of the document: its stock back, the line freed, the header's totals
// following. False with nothing changed when a lock is refused, the document is being posted or a step
// fails (message 2052).
bool removeCurrentLine(int nr, const DocKind& kind, const std::string& header, dbe::WorkArea& head,
                       const std::string& lineAlias, dbe::WorkArea& lines)
{
    const std::string ref = xb::trimBlanks(docfield::getOr(lines, "DATAREFNRA", Value("")).toStr());
    const bool textLine = docfield::getOr(lines, "PTEXT", Value(false)).toBool();
    // LAGER marks the line as one that moved stock; on a text line the flag is ignored.
    const bool stockLine = !textLine && docfield::getOr(lines, "LAGER", Value(false)).toBool();
    const std::string articleAlias = trimmed(zem::MskAliasget(Value(nr), Value(zem::slot::WArtikel)));

    // Only a line that moved stock gives it back, with the weight it brought to the header.
    const int direction = stockLine ? stockDirection(nr) : 0;
    // Without a stock direction, or when the article is not found, withArticle is false. The line
    // is still deleted, but no stock is booked, no article is locked and the weight stays 0.
    dbe::WorkArea* articles = direction ? areaOf(articleAlias) : nullptr;
    const bool withArticle = articles && seekArticle(*articles, ref);
    DocumentLocks locks;
    if (!locks.acquire(header, withArticle ? articleAlias : std::string(), lineAlias))
        return false;
    // The header's DLAGER decides which stock field of the article is changed. It is read under
    // the header's lock, so it cannot change before the booking.
    const char* field = stockField(docfield::getOr(head, "DLAGER", Value(0)).toNum());
    GuardedStep step({&lines, &head, withArticle ? articles : nullptr});
    const bool done = step.run(
        [&] {
            // The order matters: the stock must go back while the cursor is still on the line,
            // because freeing moves it elsewhere. The totals come last, when the freed line no
            // longer carries the document's key and so drops out of the sum.
            double weight = 0;
            if (withArticle)
                weight = giveStockBack(lines, *articles, field, direction);
            freeCurrentLine(lines);
            updateHeaderTotals(head, lines, documentKey(kind, header), weight);
        },
        "Position nicht gelöscht");
    locks.release();
    if (done && withArticle)
        refreshArticleList();
    return done;
}

}  // namespace

Value WposwriteData(const Value& fieldExpr, const Value& value, const Value& lineAliasArg, const Value& headerBrowseNr)
{
    OXA_PROC("WPOSWRITEDATA");
    std::string expr = xb::trimBlanks(fieldExpr.toStr());
    std::string alias, fieldName = expr;
    // Splits the expression at the first arrow and drops parentheses around the alias: "(ABC)->VK"
    // gives alias ABC and field VK. Without an arrow the whole text is the field name.
    if (const size_t arrow = expr.find("->"); arrow != std::string::npos) {
        alias = xb::trimBlanks(expr.substr(0, arrow));
        fieldName = xb::trimBlanks(expr.substr(arrow + 2));
        if (alias.size() > 1 && alias.front() == '(' && alias.back() == ')')
            alias = xb::trimBlanks(alias.substr(1, alias.size() - 2));
    }
    std::string lineAlias = trimmed(lineAliasArg);
    // Alias and line alias fill in for each other. They differ when the edited field belongs to
    // another table than the lines, and then target and lines are two areas.
    if (lineAlias.empty())
        lineAlias = alias.empty() ? dbe::Alias() : alias;
    if (alias.empty())
        alias = lineAlias;
    dbe::WorkArea* target = areaOf(alias);
    dbe::WorkArea* lines = areaOf(lineAlias);
    // Without a value there is nothing to store (a data link reads the field then).
    if (value.isNil() || !target || target->eof() || !lines || lines->eof())
        return value;
    const int nr = intArg(headerBrowseNr, 0);
    const DocKind* kind = kindOfBrowse(nr);
    const std::string header = kind ? headerAlias(*kind, nr) : std::string();
    const Value list = zem::Tbget(Value(nr));
    const xb::xbp::PartRef focus = xb::xbp::appFocus();

    DocumentLocks locks;
    // A target outside the line table is locked through the article's place in the call; for a
    // field of the line itself that place stays empty.
    if (!locks.acquire(header, alias == lineAlias ? std::string() : alias, lineAlias))
        return value;
    // The cell, the line's totals and the header's sums are one step: a value whose totals do not fit is
    // not stored either.
    dbe::WorkArea* head = areaOf(header);
    bool headerChanged = false;
    GuardedStep step({target, target == lines ? nullptr : lines, head});
    step.run(
        [&] {
            const Value current = docfield::get(*target, fieldName);
            // The type of the stored value decides: only a numeric field has the input converted,
            // other fields take it as it is.
            docfield::put(*target, fieldName, current.isNumeric() ? zem::ZemGetEdit_N_buffer(Value(), value) : value);
            zem::StampChange(*target);
            docfield::commit(*target);
            // Runs after the commit so that the totals are computed from the new cell. As the last
            // assignment of the step it stays false on an error, and the list is then not redrawn.
            headerChanged = WposUpDateGesamt(Value(lineAlias), Value(nr));
        },
        "Feldwert " + fieldName + " nicht gespeichert");
    if (!lines->commit())
        zem::ZemWriteEp(-1, "Positionsfeld nicht gespeichert", zem::art::Process);
    locks.release();
    if (auto b = zem::XbpZemBrowse::of(list); b && headerChanged)
        b->refreshCurrent();
    if (focus)
        xb::xbp::setAppFocus(focus);
    // The value comes back on every path, so the caller cannot tell from it whether anything was
    // stored.
    return value;
}

}  // namespace w32::documents
