/*
 * Opens the window in which the lines of an invoice, delivery note or credit note are edited cell
 * by cell, and supplies the behaviour of its cells, footer, new-line and delete actions. Wposten
 * finds the kind by the header's browse number, builds window, footer and browse, registers the
 * blocks and then lets setUpCells give each editable column its field. Input passes the field's
 * pre and post blocks and is written by WposwriteData, after which the totals are counted again.
 * The footer and new-record blocks must exist before setUpCells runs, because the cells' blocks
 * copy them out of CellContext.
 */
#include "W32/documents/lineeditor.h"

#include "W32/articles/articlelist.h"
#include "W32/documents/articleentry.h"
#include "W32/documents/docfields.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/lineappend.h"
#include "W32/documents/lineedits.h"
#include "W32/documents/linescope.h"
#include "W32/documents/stock.h"
#include "W32/documents/upcalls.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/clipprofiles.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"

#include <algorithm>
#include <array>

namespace w32::documents {

namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
using xb::arg;
using xb::Args;
using zem::GM;
using zem::TB;
using zem::ZM;

namespace {

// Searched by header number in lineEditorOf and by mask name in headerMaskFollowsLines, so both
// must be unique. A further kind also needs its line browse in kStockBrowses, or its quantity cell
// will not move stock.
const std::array<LineEditorKind, 3> kKinds{{
    {551, 'R', "551_POSTEN", "Rechnungen", 552, "52402", "5240103"},
    {520, 'L', "520_POSTEN", "Lieferscheine", 521, "52302", "5230103"},
    {554, 'G', "554_POSTEN", "Gutschriften", 555, "52502", "5250103"},
}};

// Line browses whose quantity cell moves stock.
constexpr std::array<int, 4> kStockBrowses{552, 555, 525, 521};

// Anything but a string, NIL included, yields an empty text, which the callers treat as "not
// given".
std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

std::string slotOf(int nr, int slot) { return trimmed(zem::MskAliasget(Value(nr), Value(slot))); }

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Whether the line table stands on a line of the document the list shows.
bool onDocumentLine(const std::string& lineAlias, int nr)
{
    dbe::WorkArea* lines = lineAlias.empty() ? nullptr : dbe::areaByAlias(lineAlias);
    // The key is compared as well as the end of the table, since the table may stand on a line of
    // another document.
    return lines && !lines->eof() &&
           docfield::getOr(*lines, "NUMMER", Value("")).toStr() == WposAcess(Value(nr));
}

// A block that ends the edit of a cell and refuses it.
Value refusing() { return Value(xb::makeBlock([](Args) { return Value(false); }, "{|| .F.}")); }

// What a cell of the line browse needs to know of its window.
struct CellContext {
    // Browse number of the document list (551, 520 or 554); alias slots and the document key are
    // looked up by it.
    int nr;
    // Number of the browse inside the line window (552, 521 or 555), tested against kStockBrowses.
    int lineBrowse;
    std::string lineAlias;
    // The list's browse number as text, given to the columns as HelpRootMaske.
    std::string listMask;
    Value browse;
    Value footer;     // the footer block
    Value newRecord;  // the new-record block
    // Rights string of the line window, empty for the archive; asked for "N" before a line is
    // added.
    std::string rights;
};

// The footer totals the user asked for, counted again at once over the document's lines: a cell's edit
// (quantity, price, discount, article) changes its line's total, and a total counted before it would stay
// stale until the list is shown again.
void recountTotals(const Value& browseValue)
{
    auto b = zem::XbpZemBrowse::of(browseValue);
    if (!b)
        return;
    for (int i = 1; i <= b->colCount(); ++i) {
        auto col = std::dynamic_pointer_cast<zem::XbpZemColumn>(b->getColumn(i));
        // A column is counted only if it can be totalled, its total is switched on and it has a
        // footing to show the figure. applyCellRule switches the total on for the GESAMT columns.
        if (col && col->IsNumTotal.toBool() && col->IsNumTotalDisp.toBool() && col->footing())
            b->TbSumAllThread(Value(), Value(xb::ObjectRef(col->footing())), col->orgItem, Value(col->picture),
                              Value(true), Value(false));
    }
}

// The edit field's data link: reads the column as before, writes input back through WposwriteData; a
// computed column (its expression holds "(") shows its value and takes no input.
void bindDataLink(zem::XbpGet& field, const std::string& expression, const CellContext& c)
{
    // The column's own link must be saved before it is replaced: the new block reads through it,
    // and fetching it later would find the new block itself.
    const Value shown = field.dataLink;
    const bool computed = contains(expression, "(");
    const std::string alias = c.lineAlias;
    const int nr = c.nr;
    const Value browse = c.browse;
    // One block serves both directions: called without a value it reads, called with one it
    // writes. It captures copies because it outlives the CellContext reference.
    field.dataLink = Value(xb::makeBlock([shown, computed, expression, alias, nr, browse](Args a) {
        if (arg(a, 0).isNil())
            return shown.isBlock() ? xb::evalBlock(shown) : Value();
        // True ends the edit as accepted, although nothing is stored for a computed column.
        if (computed)
            return Value(true);
        // The line is written before the recount, because the totals are summed from the stored
        // lines.
        const Value written = WposwriteData(Value(expression), arg(a, 0), Value(alias), Value(nr));
        recountTotals(browse);
        return written;
    }));
    field.m(GM::OrgField) = Value(expression);
}

// The default pre block of a cell: in a document without lines a new line is appended first (only with
// the right to add lines), whose article cell opens; on a text line the edit is refused.
Value defaultPreBlock(const CellContext& c)
{
    return Value(xb::makeBlock([c](Args a) {
        if (!onDocumentLine(c.lineAlias, c.nr)) {
            // The block is called without an argument, so its insert flag is NIL and the line goes
            // to the end of the document.
            if (zem::IsRight(c.rights, "N") && c.newRecord.isBlock())
                xb::evalBlock(c.newRecord);
            // False even after a line was added: WpostenAppend has moved the cursor and opened the
            // new line's article cell, so the edit requested here must not go on.
            return Value(false);
        }
        return Value(WposPreBlock(Value(c.lineAlias), Value(), arg(a, 0)));
    }));
}

// The rules of the cells by their field expression: the first that matches applies.
void applyCellRule(zem::XbpGetColumn& column, zem::XbpGet& field, const std::string& upper,
                   const std::string& fieldName, const CellContext& c)
{
    const Value browse = c.browse;
    // This test comes first and looks for "VK" anywhere in the expression, so VK, VK_BRUTTO and
    // KUNVK alike keep the default pre block and get no further rule.
    if (contains(upper, "VK"))
        return;
    if (contains(upper, "ARTNR")) {
        field.m(GM::HelpFunc) = Value(xb::makeBlock([](Args a) {
            w32::articles::Wartikel(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
            return Value();
        }));
        const int nr = c.nr;
        const Value footer = c.footer;
        field.m(GM::postBlock) = Value(xb::makeBlock([browse, nr, footer](Args a) {
            const Value self = arg(a, 0);
            // While the field is in help mode the block refuses at once, so neither the article
            // check nor the recount runs on the unfinished input.
            if (xb::readMember(self, "HelpModus").toBool())
                return Value(false);
            const bool taken = WposArtCheck(self, browse, Value(nr), footer);
            // Counted again whether or not the article was taken.
            recountTotals(browse);
            return Value(taken);
        }));
        field.setPointer(5, 3);
        // The slot belongs to the column's own field; a strong pointer in it could keep the column
        // alive through its editor.
        std::weak_ptr<zem::XbpGetColumn> weak = std::static_pointer_cast<zem::XbpGetColumn>(column.self());
        field.setSlot("killInputFocus", [weak, browse](const Value&, const Value&, xbp::XbpPart& part) {
            // The focus report comes after a move: a cell opened meanwhile stays open.
            auto col = weak.lock();
            if (!col || !col->isOpen() || zem::XbpGetColumn::activeColumn() != col)
                return Value();
            if (!xb::readMember(Value(part.self()), "HelpModus").toBool())
                WposGetEndArtNr(Value(part.self()), browse, Value(false));
            return Value();
        });
        column.ReturnActiveBlock = Value(xb::makeBlock([](Args a) {
            if (auto b = zem::XbpZemBrowse::of(arg(a, 0)))
                b->refreshCurrent();
            return Value();
        }));
        return;
    }
    if (contains(upper, "TEXT")) {
        // The text is edited in its window: Enter goes on to the next cell.
        field.m(GM::preBlock) = Value(xb::makeBlock([browse](Args) {
            if (auto b = zem::XbpZemBrowse::of(browse)) {
                const int before = b->colPos();
                b->right();
                b->forceStable();
                // Enter is sent on only if the cursor really moved. In the last column it would
                // reach this same cell, whose pre block would send the next Enter, and so on. It
                // is posted rather than handled here, so that this block has returned its refusal
                // before the next cell opens.
                if (b->colPos() != before)
                    xbp::postAppEvent(xbe::P_Keyboard, Value(xbe::K_ENTER), Value(), b);
            }
            return Value(false);
        }));
        return;
    }
    if (contains(upper, "GESAMT")) {
        const std::string alias = c.lineAlias;
        field.m(GM::preBlock) = Value(xb::makeBlock([alias](Args a) {
            WposPreBlock(Value(alias), Value(), arg(a, 0));
            return Value(false);
        }));
        // Switches the total on, which is also what makes recountTotals include this column after
        // each edit.
        column.IsNumTotalDisp = Value(true);
        return;
    }
    if (contains(upper, "WPGETGSUMME")) {
        field.m(GM::preBlock) = refusing();
        return;
    }
    // The field name is compared whole, as BMENGE and TEILMENGE contain "MENGE" too and must not
    // move stock.
    if (fieldName == "MENGE" &&
        std::find(kStockBrowses.begin(), kStockBrowses.end(), c.lineBrowse) != kStockBrowses.end()) {
        const int nr = c.nr;
        const std::string alias = c.lineAlias;
        const Value footer = c.footer;
        field.m(GM::postBlock) = Value(xb::makeBlock([nr, alias, footer, browse](Args a) {
            dbe::WorkArea* lines = dbe::areaByAlias(alias);
            // The stored quantity is read at each edit and not when the cell is set up, so that
            // WPosUpdateBestand gets the old quantity of the current line beside the field with
            // the new one. Without a current line it is 0.
            const Value stored = lines && !lines->eof() ? docfield::getOr(*lines, "MENGE", Value(0)) : Value(0);
            const bool moved = WPosUpdateBestand(Value(nr), stored, Value(), Value(), arg(a, 0), footer);
            recountTotals(browse);
            return Value(moved);
        }));
        return;
    }
    if (fieldName == "RABATT") {
        field.m(GM::postBlock) = Value(xb::makeBlock([](Args a) {
            const double typed = zem::ZemGetEdit_N_buffer(arg(a, 0)).toNum();
            // The limit itself is still accepted; only a larger discount is refused.
            if (typed <= kLargestDiscount)
                return Value(true);
            // Formats the number for the message with a decimal comma: 120.5 is shown as "120,50".
            std::string shown = xb::trimBlanks(xb::xbTransform(Value(typed), "@Z 999999999.99"));
            std::replace(shown.begin(), shown.end(), '.', ',');
            zem::Mess(Value(kDiscountTooLarge), Value(shown));
            // The cell shows the stored discount again, unchanged: no later move of the cursor writes
            // the refused one.
            if (auto get = zem::XbpGet::of(arg(a, 0))) {
                get->ChgData(false);
                get->SetData();
            }
            return Value(false);
        }));
        return;
    }
    if (contains(upper, "PSTATUS"))
        field.m(GM::preBlock) = refusing();
}

// Sets up every column of the line browse for editing in its cell.
void setUpCells(zem::XbpZemBrowse& b, const CellContext& c)
{
    for (int i = 1; i <= b.colCount(); ++i) {
        auto column = std::dynamic_pointer_cast<zem::XbpGetColumn>(b.getColumn(i));
        if (!column || !column->IsGetColumn.toBool())
            continue;
        column->Postblock = Value();
        const std::string expression = xb::trimBlanks(column->OrgField.toStr());
        // TbBindCell is called only for a column that has no XbpGet as its editor yet. The editor
        // is read again afterwards, and a column still without one is left as it is.
        if (!column->editor() || !zem::XbpGet::of(Value(column->editor())))
            b.TbBindCell(Value(column));
        auto field = zem::XbpGet::of(Value(column->editor()));
        if (!field)
            continue;
        bindDataLink(*field, expression, c);
        // Leaving the cell with Esc ends the edit of this column and redraws the row; other keys keep
        // moving the cell, so only a cell whose edit is over is ended here.
        const Value browse = c.browse;
        // Held weakly because the block is stored in the column's own field and must cope with a
        // column that is gone.
        std::weak_ptr<zem::XbpGetColumn> weak = column;
        field->m(GM::GetEnd) = Value(xb::makeBlock([browse, weak, i, lineBrowse = c.lineBrowse](Args) {
            if (auto col = weak.lock(); col && !col->isOpen())
                WposGetEnd(browse, Value(), Value(), Value(i), Value(lineBrowse));
            return Value();
        }));
        const std::string upper = xb::upperUtf8(expression);
        const size_t arrow = upper.find("->");
        // "POSTEN->Menge" gives "MENGE"; an expression without an arrow is taken whole.
        const std::string fieldName = xb::trimBlanks(arrow == std::string::npos ? upper : upper.substr(arrow + 2));
        column->HelpRootMaske = Value(c.listMask);
        // The default has to be set before the rules run: applyCellRule replaces it for some
        // cells, and the reverse order would undo their refusals.
        field->m(GM::preBlock) = defaultPreBlock(c);
        applyCellRule(*column, *field, upper, fieldName, c);
    }
}

// The footer holder: the two value texts and the article last shown.
Value newFooterHolder()
{
    Value holder = upcalls::newFooterHolder();
    if (holder.isObject()) {
        // An empty list lets showFooterValue pass over the texts until buildFooter has created
        // them.
        holder.asObject()->setMember("OpDispArr", Value::array());
        holder.asObject()->setMember("DataRefNrA", Value(""));
    }
    return holder;
}

// The footer group box: "Lager : " and "Bestand : ", each with its value text.
Value buildFooter(zem::XbpZemDialog& d, const Value& holder)
{
    const xbp::PartRef area = d.drawingArea();
    // 600 stands in as the width when the window has no drawing area.
    const double width = area ? area->currentSize().w : 600;
    const double height = zem::CalcGrpTxtNewLine(Value(4));
    auto grp = zem::GrpStdOPen({.owner = area ? Value(area) : Value(), .x = Value(0), .y = Value(0),
                                .lx = Value(width), .ly = Value(height), .maske = Value(d.maske())});
    grp->Proz_X = Value(100);
    const double step = zem::CalcGrpTxtNewLine(Value(1));
    const double rowH = zem::ZemDef().fs(zem::fs::LabelHeight).toNum();
    std::vector<Value> values;
    int row = 0;
    for (const char* label : {"Lager : ", "Bestand : "}) {
        // The height counts upwards, so each further row lies one step lower: height - 8 - step
        // for the first, height - 8 - 2 * step for the second.
        const double y = height - 8 - double(++row) * step;
        grp->DispTExt(Value(label), Value::array({Value(5), Value(y)}), Value::array({Value(80), Value(rowH)}),
                      Value("R"));
        auto value = grp->DispTExt(Value(""), Value::array({Value(90), Value(y)}),
                                   Value::array({Value(80), Value(rowH)}), Value("R"));
        // The order of the labels fixes the indexes used by WpostenFooter: 0 is the warehouse, 1
        // the stock.
        values.emplace_back(value);
    }
    if (holder.isObject())
        holder.asObject()->setMember("OpDispArr", Value::array(std::move(values)));
    return Value(grp);
}

void showFooterValue(const Value& holder, size_t i, const std::string& text)
{
    const Value list = xb::readMember(holder, "OpDispArr");
    // A missing list or an index beyond its end is passed over silently.
    if (list.isArray() && i < list.arrayLen())
        xb::sendMethod(list[i], "setCaption", {Value(text)});
}

}  // namespace

const LineEditorKind* lineEditorOf(int headerNr)
{
    for (const LineEditorKind& k : kKinds)
        if (k.headerNr == headerNr)
            return &k;
    return nullptr;
}

bool WposPreBlock(const Value& lineAlias, const Value& browse, const Value&)
{
    dbe::WorkArea* lines = dbe::areaByAlias(trimmed(lineAlias));
    // Only a text line (PTEXT set) is refused. With no table, or at its end, the answer is true,
    // so callers that need a line must test for one themselves, as defaultPreBlock does with
    // onDocumentLine.
    if (!lines || lines->eof() || !docfield::getOr(*lines, "PTEXT", Value(false)).toBool())
        return true;
    if (!browse.isNil())
        WposGetEnd(browse);
    return false;
}

// Fills the footer for the current line and remembers the line's record number in the window. A
// further call on the same record returns NIL and does nothing, so a change within the line, such
// as another article, shows up only with force.
Value WpostenFooter(const Value& headerNrArg, const Value& window, const Value& force, const Value& headerAliasArg)
{
    const int nr = intArg(headerNrArg, 0);
    auto d = zem::XbpZemDialog::of(window);
    dbe::WorkArea* lines = dbe::areaByAlias(slotOf(nr, zem::slot::WPosten));
    if (!d || !lines)
        return Value();
    const double rec = double(lines->recNo());
    const Value& last = d->m(ZM::ZemWindowFooterRec);
    if (!force.toBool() && last.isNumeric() && last.asNum() == rec)
        return Value();
    Value holder = d->m(ZM::ZemWindowFooterobj);
    Value footer = d->m(ZM::ZemWindowFooter);
    // The box and its holder are created once and kept in the window; later calls only change the
    // captions.
    if (!xbp::partFromValue(footer)) {
        holder = newFooterHolder();
        d->m(ZM::ZemWindowFooterobj) = holder;
        footer = buildFooter(*d, holder);
        d->m(ZM::ZemWindowFooter) = footer;
    }
    const std::string ref = xb::trimBlanks(docfield::getOr(*lines, "DATAREFNRA", Value("")).toStr());
    const bool textLine = lines->eof() || docfield::getOr(*lines, "PTEXT", Value(false)).toBool();
    dbe::WorkArea* articles = dbe::areaByAlias(slotOf(nr, zem::slot::WArtikel));
    std::string header = trimmed(headerAliasArg);
    if (header.empty())
        if (const DocKind* kind = kindOfBrowse(nr))
            header = headerAlias(*kind, nr);
    dbe::WorkArea* head = header.empty() ? nullptr : dbe::areaByAlias(header);
    // seekArticle stands last because it moves the article table, which is pointless for a text
    // line or without a header record. The header's DLAGER then selects the article field from
    // which the stock is read.
    if (!textLine && articles && head && !head->eof() && seekArticle(*articles, ref)) {
        const double warehouse = docfield::getOr(*head, "DLAGER", Value(0)).toNum();
        showFooterValue(holder, 0, xb::xbStr(warehouse, 2, 0));
        showFooterValue(holder, 1, xb::xbStr(docfield::getOr(*articles, stockField(warehouse), Value(0)).toNum(), 6, 0));
    } else {
        // Both texts are emptied, as they would otherwise go on showing the figures of the line
        // before.
        showFooterValue(holder, 0, "");
        showFooterValue(holder, 1, "");
    }
    d->m(ZM::ZemWindowFooterRec) = Value(rec);
    if (holder.isObject())
        holder.asObject()->setMember("DataRefNrA", Value(ref));
    return footer;
}

void headerMaskFollowsLines(int headerNr)
{
    // The record mask is registered under the list's number with an "M" added, such as "551M" for
    // invoices. If none is found, nothing is redrawn.
    if (auto rec = zem::ZemMasken::find(Value(std::to_string(headerNr) + "M")))
        rec->ZemExeDispCodeBlocks();
}

void headerMaskFollowsLines(const Value& lineBrowse)
{
    auto b = zem::XbpZemBrowse::of(lineBrowse);
    // Goes from the browse to its window and takes the mask name from there. Without a browse the
    // name is empty and matches no kind.
    const std::string mask = b ? trimmed(xb::readMember(b->m(TB::DialogObj), "ZemMaske")) : std::string();
    for (const LineEditorKind& k : kKinds)
        if (mask == k.mask)
            headerMaskFollowsLines(k.headerNr);
}

Value WposInsert(const Value& headerNrArg)
{
    const LineEditorKind* k = lineEditorOf(intArg(headerNrArg, 551));
    const Value block = k ? zem::MskGetNewAlterFunc(Value(k->mask)) : Value();
    if (!block.isBlock())
        return Value();
    // True reaches the new-record block as its insert flag, so the line goes before the current
    // one. The caller gets the block back, not the outcome of the insertion; without a registered
    // block the result is NIL.
    xb::evalBlockWith(block, Value(true));
    return block;
}

void Wposten(const Value& headerNrArg, const Value&, const Value&, const Value& history)
{
    OXA_PROC("WPOSTEN");
    const int nr = intArg(headerNrArg, 0);
    const LineEditorKind* k = lineEditorOf(nr);
    if (!k)
        return;
    // The archive exists only for delivery notes (520). It opens without menu and rights key, and
    // since the rights string is then empty, the new-record block works with no rights.
    const bool archive = history.toBool() && nr == 520;
    const std::string menu = archive ? "" : k->menu, rightsKey = archive ? "" : k->rights;
    const std::string lineAlias = slotOf(nr, zem::slot::WPosten);

    // A window of this kind that is already open is brought forward instead of building a second
    // one under the same mask name.
    if (auto open = zem::XbpZemDialog::of(zem::MskGet(Value(k->mask)))) {
        xbp::setAppFocus(open);
        if (auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value(k->mask))))
            b->TBShowAtStart();
        open->show();
        return;
    }
    const std::string listMask = std::to_string(nr);
    auto list = zem::XbpZemDialog::of(zem::MskGet(Value(listMask)));
    dbe::WorkArea* lines = lineAlias.empty() ? nullptr : dbe::areaByAlias(lineAlias);
    // The line window depends on the open document list and its line table; without either one,
    // nothing is opened.
    if (!list || !lines)
        return;
    const DocKind* kind = kindOfBrowse(nr);
    const std::string header = kind ? headerAlias(*kind, nr) : std::string();
    const std::string rights = rightsKey.empty() ? std::string() : zem::GetKeyRights(rightsKey);

    zem::GuiOpen o;
    o.titel = Value(std::string("Posten ") + k->title);
    // The window stays hidden while it is being built; show() follows at the end, once the cells
    // are set up.
    o.disp = Value(false);
    o.profil = Value(k->mask);
    o.pobj = Value(list);
    if (!menu.empty())
        o.menu = Value(menu);
    o.ualias = Value(lineAlias);
    auto d = zem::GuiStdOPen(o);
    if (!d)
        return;
    const double recno = double(lines->recNo());
    d->cargo = Value::array({Value(recno), Value(recno), Value(lineAlias)});
    const Value footer = zem::ZemWindowBlock(
        *d, "{|lForce| WpostenFooter(" + listMask + ", oDlg, lForce)}",
        [nr, header](zem::XbpZemDialog& w, Args a) { return WpostenFooter(Value(nr), Value(w.self()), arg(a, 0), Value(header)); });
    // Evaluated once now so that the footer box exists before the browse is created. The same
    // block is registered with the mask further down to keep the footer current.
    d->m(ZM::ZemWindowFooter) = xb::evalBlock(footer);
    zem::ZemMskNew(*d, Value(), Value(), Value(rights), Value(lineAlias), Value(), Value(list));
    const Value rowMenu = zem::ZwMenuGen(Value(k->mask), Value(d), Value(lineAlias), Value("Wposten"), Value(k->lineBrowse));

    zem::TbNewArgs t;
    t.tbProNr = Value(k->lineBrowse);
    t.alias = Value(lineAlias);
    t.file = Value("Wposten");
    t.maske = Value(k->mask);
    t.zwObj = rowMenu;
    t.rights = Value(rights);
    t.get = Value(true);
    const Value browse = zem::ZemTbNew(*d, t);
    auto b = zem::XbpZemBrowse::of(browse);
    if (!b)
        return;
    b->setSlot("itemSelected", Value());
    b->m(TB::TBDoNotindex) = Value(true);
    d->m(ZM::INdeXFilter) = Value("");
    WposCheckAcess(Value(d), browse, Value(nr), Value(lineAlias), Value(false));
    b->TbMskSetTb(Value(k->mask));

    const std::string mask = k->mask;
    const int lineBrowse = k->lineBrowse;
    // The blocks for closing, display and new lines hold the browse weakly and skip their work on
    // it once it is gone.
    std::weak_ptr<zem::XbpZemBrowse> weakBrowse = b;
    d->setSlot("close", zem::ZemWindowBlock(*d, "{|lHide| WposGetEnd(oTb, .F., .F.), Modulclose(...)}",
                                            [mask, lineBrowse, weakBrowse](zem::XbpZemDialog&, Args a) {
                                                // An open cell edit is ended first, while the browse
                                                // and its line still exist; Modulclose comes after
                                                // that.
                                                if (auto tb = weakBrowse.lock())
                                                    WposGetEnd(Value(tb), Value(false), Value(false));
                                                const Value h = arg(a, 0);
                                                // NIL and any number, even 0, count as "hide", since
                                                // a call as an event callback passes no logical
                                                // here. An explicit .F. switches it off.
                                                const bool hide = h.isNil() || h.isNumeric() || h.toBool();
                                                zem::Modulclose(Value(mask), Value::array(), Value(lineBrowse),
                                                                Value(hide));
                                                return Value();
                                            }));
    const Value headerDisplay = zem::ZemWindowBlock(
        *d, "{|| WposCheckAcess(oDlg, oTb, " + listMask + ", cAlias)}",
        [nr, lineAlias, weakBrowse](zem::XbpZemDialog& w, Args) {
            if (auto tb = weakBrowse.lock())
                WposCheckAcess(Value(w.self()), Value(tb), Value(nr), Value(lineAlias));
            return Value();
        });
    // This block is registered with the document list, under the line window's mask name, so that
    // the lines follow the header; the footer block is registered with the line window itself.
    zem::MskSetCodeblock(Value(listMask), headerDisplay, Value(mask));
    zem::MskSetCodeblock(Value(mask), footer);

    const std::string letter(1, k->letter);
    const Value newRecord(xb::makeBlock(
        [letter, lineAlias, header, weakBrowse, nr, rights](Args a) {
            // Lines are added only with the right to add them.
            auto tb = weakBrowse.lock();
            // The right is tested here too, because WposInsert reaches this block without passing
            // the cells' pre block.
            if (!tb || !zem::IsRight(rights, "N"))
                return Value(false);
            // The argument is the insert flag: NIL appends, true inserts. WpostenAppend returns
            // true even when it wrote no line, so the header mask is redrawn in that case as well.
            const bool added =
                WpostenAppend(Value(letter), Value(lineAlias), Value(header), Value(tb), arg(a, 0), Value(nr));
            if (added)
                headerMaskFollowsLines(nr);
            return Value(added);
        },
        "{|lInsert| WpostenAppend(...)}"));
    zem::MskNewAlterFunc(Value(mask), newRecord);
    b->TbDelModusfunc(Value(xb::makeBlock(
        [d = std::weak_ptr<zem::XbpZemDialog>(d), nr, lineAlias, header](Args a) {
            // The window is held weakly; if it is gone, WposDelete gets NIL in its place.
            auto w = d.lock();
            const bool deleted =
                WposDelete(arg(a, 0), w ? Value(w) : Value(), Value(nr), Value(lineAlias), Value(header));
            // Here the result does matter: the header mask is redrawn only after a line was really
            // deleted.
            if (deleted)
                headerMaskFollowsLines(nr);
            return Value(deleted);
        },
        "{|oTb| WposDelete(...)}")));

    // Filled only now because the cells' blocks copy it: a footer or new-record block assigned
    // later would not reach them.
    const CellContext c{nr, lineBrowse, lineAlias, listMask, browse, footer, newRecord, rights};
    std::string why;
    // An error while the columns are set up is reported and goes no further, so the window still
    // opens with the cells finished so far.
    if (!xb::runGuarded([&] {
            setUpCells(*b, c);
            return true;
        }, &why))
        reportFailedStep("Positionsspalten nicht eingerichtet", why);
    b->deHilite();
    b->TBShowAtStart();
    d->show();
    // The focus goes to the browse after the window is shown, so that the keyboard works in the
    // lines at once.
    xbp::setAppFocus(b);
}

void registerLineEditor()
{
    // Registration makes the functions callable by name from macro text. Wposten has no result, so
    // its wrapper returns NIL.
    xb::registerFunction("Wposten", [](Args a) {
        Wposten(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("WpostenFooter",
                         [](Args a) { return WpostenFooter(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)); });
    xb::registerFunction("WposInsert", [](Args a) { return WposInsert(arg(a, 0)); });
    xb::registerFunction("WposPreBlock",
                         [](Args a) { return Value(WposPreBlock(arg(a, 0), arg(a, 1), arg(a, 2))); });
}

}  // namespace w32::documents
