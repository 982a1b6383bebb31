/*
 * Turns what is typed in the article-number cell into the data of a document line. WposArtCheck
 * decides by the input, the last key and the stored number: a new number goes to replaceArticle,
 * an empty cell leads to a text line, to WposGetEndArtNr or to an undo. The functions share work
 * areas found through the alias slots of the list number, and each reads the record its area
 * stands on. The order of seeks therefore counts: the article area stands on the former article
 * while stock goes back, and on the new one before fillFromArticle and articleLineText read it.
 */
#include "W32/documents/articleentry.h"

#include "W32/articles/references.h"
#include "W32/documents/docfields.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/doclocks.h"
#include "W32/documents/lineedits.h"
#include "W32/documents/lineeditor.h"
#include "W32/documents/linescope.h"
#include "W32/documents/linetotals.h"
#include "W32/documents/stock.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/dictionary/memodialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/codetables.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"

namespace w32::documents {

namespace dbe = xb::dbe;
namespace xbe = xb::xbe;
using xb::arg;
using xb::Args;
using zem::GM;

namespace {

// A slot value that is not a string reads as "", which areaOf answers with nullptr.
std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }
std::string slotOf(int nr, int slot) { return trimmed(zem::MskAliasget(Value(nr), Value(slot))); }
dbe::WorkArea* areaOf(const std::string& alias) { return alias.empty() ? nullptr : dbe::areaByAlias(alias); }

// Cuts the right end only, so a description that begins with blanks keeps its indentation.
std::string rtrimmed(const Value& v) { return std::string(xb::rtrim(v.toStr())); }

// The number as the check compares it: trimmed, padded to the field's 15 characters.
std::string articleNumber(const std::string& text)
{
    std::string s = xb::trimBlanks(text);
    // resize pads and cuts alike: "4711" gets 11 blanks, and of a longer input the first 15 bytes
    // remain.
    s.resize(w32::articles::kArtNrWidth, ' ');
    return s;
}

// The line alias of the browse, else slot 7 of the list.
std::string lineAliasOf(const Value& browse, int nr)
{
    if (auto b = zem::XbpZemBrowse::of(browse); b && !b->alias().empty())
        return b->alias();
    return slotOf(nr, zem::slot::WPosten);
}

bool lastKeyWas(int key)
{
    Value mp1;
    // The key code is in the event's first parameter, so mp1 is looked at only once the event is
    // known to be a key press.
    return xb::xbp::lastAppEvent(&mp1) == xbe::P_Keyboard && mp1.isNumeric() && int(mp1.asNum()) == key;
}

bool yes(dbe::WorkArea& wa, const char* field)
{
    return xb::trimBlanks(docfield::getOr(wa, field, Value("")).toStr()) == "J";
}

// Writes the article (the current record of articles) into the current line, quantity and totals 0.
void fillFromArticle(dbe::WorkArea& line, dbe::WorkArea& article, dbe::WorkArea* head, int nr)
{
    docfield::put(line, "ARTNR", docfield::get(article, "ARTNR"));
    // The line's link to its article is the identity, not the number: the next replaceArticle
    // seeks the former article by DATAREFNRA to give its stock back.
    docfield::put(line, "DATAREFNRA", docfield::get(article, "DATAREFNR"));
    docfield::put(line, "EINHEIT", docfield::getOr(article, "EINHEIT", Value("")));
    docfield::put(line, "MWST", docfield::getOr(article, "MWST", Value(0)));
    // With quantity 0 the new article has moved no stock yet, so replacing it again before a
    // quantity is entered gives nothing back.
    for (const char* f : {"MENGE", "GESAMT"})
        docfield::put(line, f, Value(0));
    docfield::put(line, "PTEXT", Value(false));
    docfield::put(line, "VERPROV", Value(yes(article, "VERPROV")));
    docfield::put(line, "PSTATUS", Value("  "));
    docfield::put(line, "COLLI", docfield::getOr(article, "COLLI", Value(0)));
    // The article keeps these flags as "J", the line as logicals; replaceArticle later reads LAGER
    // with toBool.
    for (const char* f : {"SERIENNR", "LAGER", "RABATTF", "AHISTORIE", "ROHGEWINN"})
        docfield::put(line, f, Value(yes(article, f)));
    docfield::put(line, "SPENDE", docfield::getOr(article, "SPENDE", Value("")));
    docfield::put(line, "AKOST", docfield::getOr(article, "AKOST", Value(0)));
    docfield::put(line, "SARTNR", docfield::getOr(article, "SARTNR", Value("")));
    // Clears what was entered or calculated for the former article, so that none of it is carried
    // into the new one; text fields take "", the number fields below 0.
    for (const char* f : {"TGRUNDP1", "TGRUNDP2", "SEITE", "SEITEN", "BEILAGEN", "EXEMPLARE", "PREIS", "TFZUSCHLAG",
                          "TSONSTIGE", "TSONDER"})
        docfield::put(line, f, Value(""));
    for (const char* f : {"GRUNDP1", "GRUNDP2", "FZUSCHLAG", "SONSTIGE", "WRABATT", "SRABATT", "APROVISION",
                          "ATAUSCH", "BANTEIL", "SONDER"})
        docfield::put(line, f, Value(0));
    // A document priced gross takes the gross price; a donation stays net on invoices and credit notes.
    const bool gross = head && yes(*head, "MITMWST");
    const bool donationNet = yes(article, "SPENDE") && (nr == 551 || nr == 554);
    // On a gross document a donation takes VK in list 551 but VK_BRUTTO in list 540; without a
    // header the price is net.
    docfield::put(line, "VK", docfield::getOr(article, gross && !donationNet ? "VK_BRUTTO" : "VK", Value(0)));
    docfield::put(line, "RABATT", head ? docfield::getOr(*head, "RABPCT", Value(0)) : Value(0));
    // The text is read from the article area in the slot of nr, not from the reference passed in,
    // so both must be the same area on the same record.
    docfield::put(line, "TEXT", Value(articleLineText(nr)));
    docfield::commit(line);
}

// Makes the current line (locked by the caller) a line that carries text only.
void makeTextLine(dbe::WorkArea& line)
{
    for (const char* f : {"RABATT", "MENGE", "GESAMT", "VK"})
        docfield::put(line, f, Value(0));
    // PTEXT is what keeps the line: WposGetEndArtNr frees a line without article number unless
    // this is set or free is asked for.
    docfield::put(line, "PTEXT", Value(true));
    docfield::put(line, "PSTATUS", Value(""));
    docfield::commit(line);
}

// The text window of the current line of the line window of the browse, which redraws the row after
// each save.
void openTextWindow(const Value& browse)
{
    auto b = zem::XbpZemBrowse::of(browse);
    if (!b)
        return;
    zem::MemoTextArgs t;
    t.mask = xb::readMember(b->m(zem::TB::DialogObj), "ZemMaske");
    t.field = Value("TEXT");
    // The block stays with the text window after this function returns. The weak reference lets a
    // save after the browse has gone do nothing, and does not keep the browse alive.
    std::weak_ptr<zem::XbpZemBrowse> weak = b;
    t.saveBlock = Value(xb::makeBlock([weak](Args) {
        if (auto tb = weak.lock()) {
            tb->refreshCurrent();
            tb->forceStable();
        }
        return Value();
    }));
    zem::EntTxTNew(t);
}

// Replaces the article of the current line by the article the article table stands on (identity ref).
// False, with nothing changed, when a lock is refused or a step fails.
bool replaceArticle(int nr, const std::string& lineAlias, const std::string& articleAlias, const std::string& ref)
{
    dbe::WorkArea* lines = areaOf(lineAlias);
    dbe::WorkArea* articles = areaOf(articleAlias);
    const DocKind* kind = kindOfBrowse(nr);
    const std::string header = kind ? headerAlias(*kind, nr) : std::string();
    dbe::WorkArea* head = areaOf(header);
    // A missing header is no reason to refuse: the line is still filled, but no stock goes back
    // and no document total is updated.
    if (!lines || lines->eof() || !articles)
        return false;
    // The former article's stock goes back when the line moved some.
    const std::string former = xb::trimBlanks(docfield::getOr(*lines, "DATAREFNRA", Value("")).toStr());
    const int direction = stockDirection(nr);
    // Stock was moved only by a stock article on a line with a quantity that is not a text line,
    // in a kind of document that moves stock. This is read here because fillFromArticle overwrites
    // these fields.
    const bool moved = direction && docfield::getOr(*lines, "LAGER", Value(false)).toBool() &&
                       !docfield::getOr(*lines, "PTEXT", Value(false)).toBool() &&
                       docfield::getOr(*lines, "MENGE", Value(0)).toNum() != 0;
    // The seek puts the article area on the former article, which is the record the lock below has
    // to take. If that article no longer exists, nothing goes back and no article lock is asked
    // for.
    const bool withFormer = moved && head && seekArticle(*articles, former);
    DocumentLocks locks;
    if (!locks.acquire(header, withFormer ? articleAlias : std::string(), lineAlias))
        return false;
    const char* field = stockField(head ? docfield::getOr(*head, "DLAGER", Value(0)).toNum() : 0);
    // The areas the step may change; nullptr stands for one it leaves alone, such as the articles
    // when no stock goes back.
    GuardedStep step({lines, withFormer ? articles : nullptr, head});
    const bool done = step.run(
        [&] {
            double weight = 0;
            // Must come before the fill: it needs the line's old quantity and the article area
            // still on the former article. The weight it returns is passed on to the header's
            // update below.
            if (withFormer)
                weight = giveStockBack(*lines, *articles, field, direction);
            // The article area may still stand on the former article, so the new one is sought
            // again. The error makes the step fail instead of filling the line from a wrong
            // record.
            if (!seekArticle(*articles, ref))
                xb::raiseError(xb::makeError(0, 0, "WPOSARTCHECK", "Artikel " + ref + " nicht gefunden"));
            fillFromArticle(*lines, *articles, head, nr);
            if (head)
                WposUpDateGesamt(Value(lineAlias), Value(nr), Value(weight));
        },
        "Artikel nicht übernommen");
    // Written while the locks are still held, so the next station to get them finds the finished
    // line.
    if (!lines->commit())
        zem::ZemWriteEp(-1, "Artikelposition nicht gespeichert", zem::art::Process);
    // Released before the list is redrawn, so that the redraw keeps no other station waiting.
    locks.release();
    if (done && withFormer)
        refreshArticleList();
    return done;
}

}  // namespace

std::string articleLineText(int nr)
{
    dbe::WorkArea* articles = areaOf(slotOf(nr, zem::slot::WArtikel));
    if (!articles || articles->eof())
        return "";
    static constexpr int kWithCustomer[] = {551, 524, 554, 540, 522, 545, 520};
    const std::string texts = slotOf(nr, zem::slot::WTxtSp);
    dbe::WorkArea* languages = areaOf(texts);
    // For a list number not named above the address stays null, the language empty, and the text
    // comes from the article's own descriptions.
    dbe::WorkArea* address = std::find(std::begin(kWithCustomer), std::end(kWithCustomer), nr) != std::end(kWithCustomer)
                                 ? areaOf(slotOf(nr, zem::slot::Adressen))
                                 : nullptr;
    const std::string language =
        address && !address->eof() ? xb::trimBlanks(docfield::getOr(*address, "SPRACHE", Value("")).toStr()) : "";
    if (languages && !language.empty()) {
        // Article texts are kept by the article's identity and the language (order ZUGRIFF).
        dbe::OrderLayer* orders = dbe::OrderLayer::of(*languages);
        const int byOwner = orders ? orders->orderByName("ZUGRIFF") : 0;
        // Without the order ZUGRIFF the lookup by identity and language has no index to run on, so
        // the language texts are passed over.
        if (byOwner) {
            // The order in focus belongs to the area and not to this call, so it is put back
            // before either way out.
            const int before = orders->focus();
            orders->setFocus(*languages, byOwner);
            const std::string text =
                zem::GetSprache(docfield::getOr(*articles, "DATAREFNR", Value("")).toStr(), "T", Value(texts), language);
            orders->setFocus(*languages, before);
            if (!text.empty())
                return text;
        }
    }
    std::string text = rtrimmed(docfield::getOr(*articles, "ARTBEZM", Value("")));
    // Blanks alone count as no text, but the text returned keeps its leading blanks.
    if (!xb::trimBlanks(text).empty())
        return text;
    text = rtrimmed(docfield::getOr(*articles, "ARTBEZ1", Value("")));
    const std::string second = rtrimmed(docfield::getOr(*articles, "ARTBEZ2", Value("")));
    // "Vase" and "blau" give two lines parted by CR LF; a blank ARTBEZ2 adds no empty line.
    if (!xb::trimBlanks(second).empty())
        text += "\r\n" + second;
    return text;
}

void WPosArtText(const Value& headerNr)
{
    const int nr = intArg(headerNr, 0);
    // Calls neither a lock nor a commit, unlike replaceArticle: both are left to the caller.
    if (dbe::WorkArea* lines = areaOf(slotOf(nr, zem::slot::WPosten)); lines && !lines->eof())
        docfield::put(*lines, "TEXT", Value(articleLineText(nr)));
}

void WRecheditPtext(const Value& headerNr)
{
    const int nr = intArg(headerNr, 551);
    std::string mask;
    if (nr == 540 || nr == 545)
        mask = "540_POSTEN";
    else if (nr == 551 || nr == 520 || nr == 554 || nr == 524 || nr == 522)
        mask = std::to_string(nr) + "_POSTEN";
    if (mask.empty() || !zem::MskGet(Value(mask)).isObject())
        return;
    // Sets no save block, so unlike openTextWindow it redraws no row after a save.
    zem::MemoTextArgs t;
    t.mask = Value(mask);
    t.field = Value("text");
    zem::EntTxTNew(t);
}

bool WposArtCheck(const Value& editField, const Value& browse, const Value& headerNr, const Value& footer)
{
    OXA_PROC("WPOSARTCHECK");
    auto field = zem::XbpGet::of(editField);
    const int nr = intArg(headerNr, 0);
    const std::string lineAlias = lineAliasOf(browse, nr);
    const std::string articleAlias = slotOf(nr, zem::slot::WArtikel);
    dbe::WorkArea* lines = areaOf(lineAlias);
    if (!field || !lines)
        return false;
    // The input is raised to capitals, so "ab12" and "AB12" look up the same article.
    const std::string typed = xb::upperUtf8(articleNumber(field->editBuffer()));
    const std::string start = articleNumber(field->m(GM::original).toStr());
    // Read before the lookup and the message box, since later events would replace the last one.
    const bool pageDown = lastKeyWas(xbe::K_PGDN), escape = lastKeyWas(xbe::K_ESC);

    // Esc leaves the cell as it was: the field undoes the input, the line keeps its article.
    if (escape && !xb::trimBlanks(start).empty())
        return true;
    if (!xb::trimBlanks(typed).empty()) {
        const std::string ref = trimmed(w32::articles::WuGetArtikelRefNr(Value(typed), Value(articleAlias), Value(true)));
        // Unknown, or the line not to be had: the cell stays open on the line's number for another try.
        if (ref.empty()) {
            zem::Mess(Value(kArticleUnknown));
            field->Undo();
            return false;
        }
        // Tested after the lookup, so a number that no article has any more is refused even when
        // unchanged. An unchanged valid one keeps the line's quantity, which replaceArticle would
        // set to 0.
        if (typed == start)
            return true;
        if (!replaceArticle(nr, lineAlias, articleAlias, ref)) {
            field->Undo();
            return false;
        }
        // The cell shows the number as stored; nothing is left for its data link to write.
        field->SetData();
        if (auto b = zem::XbpZemBrowse::of(browse))
            b->refreshCurrent();
        // The row of the document list is redrawn too, because the header's total and weight may
        // have changed.
        if (auto list = zem::XbpZemBrowse::of(zem::Tbget(Value(nr))))
            list->refreshCurrent();
        // Reached with the locks already released, so the user can type in the text window without
        // blocking the document.
        if (xb::trimBlanks(docfield::getOr(*lines, "TEXT", Value("")).toStr()).empty())
            WRecheditPtext(Value(nr));
        if (footer.isBlock())
            xb::evalBlockWith(footer, Value(true));
        return true;
    }

    // Asks the stored number, not the cell: an emptied cell on a line that has an article must not
    // count as a line without one.
    const bool noArticle = !lines->eof() && xb::trimBlanks(docfield::getOr(*lines, "ARTNR", Value("")).toStr()).empty();
    if (pageDown && noArticle) {
        // A line that is already a text line needs no change and no locks; its text window just
        // opens again.
        if (!docfield::getOr(*lines, "PTEXT", Value(false)).toBool()) {
            const DocKind* kind = kindOfBrowse(nr);
            DocumentLocks locks;
            // No article is locked, as a line without article has no stock to give back.
            if (!locks.acquire(kind ? headerAlias(*kind, nr) : std::string(), {}, lineAlias))
                return false;
            GuardedStep step({lines});
            if (!step.run([&] { makeTextLine(*lines); }, "Textzeile nicht angelegt"))
                return false;
        }
        if (auto b = zem::XbpZemBrowse::of(browse))
            b->refreshCurrent();
        openTextWindow(browse);
        return false;
    }
    if (noArticle) {
        // With free false a text line survives this call; only its cell edit ends.
        WposGetEndArtNr(editField, browse, Value(false));
        return false;
    }
    // A line with an article whose cell was emptied: the number comes back.
    field->Undo();
    return false;
}

void WposGetEndArtNr(const Value& editField, const Value& browse, const Value& freeArg)
{
    OXA_PROC("WPOSGETENDARTNR");
    auto b = zem::XbpZemBrowse::of(browse);
    auto field = zem::XbpGet::of(editField);
    const bool free = freeArg.toBool();
    const std::string lineAlias = b ? b->alias() : std::string();
    dbe::WorkArea* lines = areaOf(lineAlias);
    if (!b || !lines)
        return;
    // Read before WposGetEnd ends the edit, while the buffer still holds the input. Without a
    // field the cell counts as empty.
    const bool empty = field ? xb::trimBlanks(field->editBuffer()).empty() : true;
    WposGetEnd(browse, Value(false), Value(false));
    // Unless free is set, cell and stored number must both be empty, so wiping the cell of a line
    // with an article does not lose the line.
    const bool freed =
        !lines->eof() &&
        ((empty && xb::trimBlanks(docfield::getOr(*lines, "ARTNR", Value("")).toStr()).empty()) || free) &&
        (!docfield::getOr(*lines, "PTEXT", Value(false)).toBool() || free);
    if (freed) {
        const uint32_t rec = lines->recNo();
        const std::string key = docfield::getOr(*lines, "NUMMER", Value("")).toStr();
        uint32_t next = 0;
        // The record before counts only if it has the same NUMMER. On a document's first line it
        // belongs to another document or does not exist; next then stays 0 and the cursor is not
        // moved up.
        if (lines->skip(-1) && !lines->bof() && !lines->eof() &&
            docfield::getOr(*lines, "NUMMER", Value("")).toStr() == key) {
            next = lines->recNo();
            // Back to the line first, so that the browse moves up from the row it shows.
            lines->goTo(rec);
            b->up();
            b->forceStable();
        }
        // The browse's move may have taken the area along, and WposDeleteHelp gets only the alias:
        // the current record must be the line to free.
        lines->goTo(rec);
        WposDeleteHelp(Value(lineAlias));
        if (next)
            lines->goTo(next);
        headerMaskFollowsLines(browse);
    }
    b->refreshAll();
    b->forceStable();
}

void registerArticleEntry()
{
    xb::registerFunction("WposArtCheck",
                         [](Args a) { return Value(WposArtCheck(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3))); });
    xb::registerFunction("WposGetEndArtNr", [](Args a) {
        WposGetEndArtNr(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
    xb::registerFunction("WPosArtText", [](Args a) {
        WPosArtText(arg(a, 0));
        return Value();
    });
    xb::registerFunction("WRecheditPtext", [](Args a) {
        WRecheditPtext(arg(a, 0));
        return Value();
    });
}

}  // namespace w32::documents
