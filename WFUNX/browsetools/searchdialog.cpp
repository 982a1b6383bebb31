// The search dialog of a browse window. Its rows are laid from the last search entry up, so that the
// first entry is the top row and the form controller lists the fields in reverse entry order. The Enter
// handlers are native blocks bound to the browse number, label and not-found function.
#include "WFUNX/browsetools/searchdialog.h"

#include "WFUNX/browse/filter.h"
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/msgnumbers.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"

namespace zem {

using xb::arg;
using xb::Args;
namespace xbe = xb::xbe;
namespace xbp = xb::xbp;

namespace {

constexpr int kNotFound = 2010;

// An entry of any other SearchTyp, an empty one included, is treated as a keyword entry.
bool isIndexEntry(const Value& entry) { return trimmedUpper(memberOf(entry, "SearchTyp")) == "I"; }

std::string trimmedText(const Value& v) { return xb::trimBlanks(v.toStr()); }

// Fills an entry field with text padded to its buffer.
void fill(XbpGet& field, const std::string& text) { field.SetData(Value(xb::padR(text, size_t(field.bufferLength)))); }

}  // namespace

Value TbSearch(const Value& window, const Value& browse, const Value& alias, const Value& number)
{
    auto b = XbpZemBrowse::of(browse);
    auto owner = XbpZemDialog::of(window);
    if (!b || !owner)
        return Value();
    // Tested before the window is built, so a browse without search entries ends with a message
    // and no half-made dialog.
    if (!b->m(TB::SearchArr).isArray() || b->m(TB::SearchArr).arrayLen() == 0) {
        // An empty window would be all the user gets.
        Mess(Value(msg::NoSearchEntries));
        return Value();
    }
    const Value rowOffset = ZemDef().fs(fs::LabelColumn);
    const Value mask(owner->maske() + "S");
    // A dialog already open is not rebuilt. Its fields come from TBSearchGetList, which the
    // opening call filled at its end.
    if (frontIfOpen(mask))
        return b->m(TB::TBSearchGetList);
    std::string title = b->m(TB::SearchHeader).toStr();
    if (xb::trimBlanks(title).empty())
        title = "Suchen " + owner->title;
    const auto [d, grp] = openBrowseDialog(window, mask, title, b->m(TB::SearchBezLen));

    const std::vector<Value> entries = b->m(TB::SearchArr).isArray() ? b->m(TB::SearchArr).asArray().items
                                                                      : std::vector<Value>{};
    std::vector<std::shared_ptr<XbpGet>> fields(entries.size());
    // The entry count stands for "no keyword entry" and is tested as such after the loop.
    size_t keyword = entries.size();
    bool firstLabel = true;
    // Testing before the decrement keeps the unsigned index from wrapping: with two entries i is
    // 1, then 0, then the loop ends.
    for (size_t i = entries.size(); i-- > 0;) {
        const Value& entry = entries[i];
        const bool index = isIndexEntry(entry);
        const std::string label = trimmedText(memberOf(entry, "Bezeichnung"));
        TxtArgs t;
        t.titel = Value(index ? label + ":" : std::string("Stichwort:"));
        // Just the bottom row gets an explicit offset; the later labels leave y unset.
        if (firstLabel)
            t.y = rowOffset;
        firstLabel = false;
        grp->Grptxt(t);
        auto get = entryField(*grp, entry, memberOf(entry, "Feldlaenge").toNum() + 2);
        // An entry without a field leaves a null pointer in its place, so fields and entries keep
        // the same index and the returned list holds NIL there.
        if (!get)
            continue;
        get->m(GM::OrgField) = Value(label);
        if (index) {
            const Value notFound(trimmedText(memberOf(entry, "NotFoundFunc")));
            // The block copies the browse number, label and function name, so it needs neither the
            // entry nor this call's locals when Enter is pressed. The field itself arrives as the
            // second block argument.
            const Value enter(xb::makeBlock(
                [number, label, notFound](Args a) {
                    TBShowPreResult(arg(a, 1), number, Value(label), notFound);
                    return Value();
                },
                "{|L_b, l_g| TBShowPreResult(l_g, " + xb::xbStr(number) + ",'" + label + "','" + notFound.toStr() +
                    "')}"));
            get->m(GM::EveryKeyFunc) = Value::array({Value::array({enter, Value(xbe::K_ENTER)})});
            get->m(GM::EveryKeyNoHandle) = Value(true);
        } else {
            // The loop runs downwards, so with several keyword entries the one with the lowest
            // index is kept.
            keyword = i;
            grp->NewRow();
        }
        fields[i] = get;
    }
    ZemSizeWindow(*d);
    const std::shared_ptr<XbpGetController> controller = startReading(*d, mask);

    // The fields store the block below. Weak pointers keep it from holding the controller or the
    // browse alive, and it does nothing once either is gone.
    std::weak_ptr<XbpGetController> weakController = controller;
    std::weak_ptr<XbpZemBrowse> weakBrowse = b;
    const Value search(xb::makeBlock([weakController, weakBrowse, alias](Args) {
        auto c = weakController.lock();
        auto browser = weakBrowse.lock();
        if (!c || !browser)
            return Value();
        // TbDataSearch pairs the fields with the entries from the end, so it needs the
        // controller's order. The list returned by TbSearch is in entry order and would match
        // fields to the wrong entries.
        std::vector<Value> list;
        for (const xbp::PartRef& p : c->getList())
            list.emplace_back(p);
        TbDataSearch(Value(browser->self()), list, alias);
        return Value();
    }));
    std::shared_ptr<XbpGet> focus;
    std::vector<Value> list;
    // The first existing field in entry order, which is the topmost one, gets the focus unless the
    // browse asks for the keyword field below.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i]) {
            list.emplace_back();
            continue;
        }
        if (!focus)
            focus = fields[i];
        fields[i]->m(GM::GetEnd) = search;
        list.emplace_back(fields[i]);
    }
    if (keyword < fields.size() && fields[keyword]) {
        if (b->m(TB::TbSSFocusStichwort).toBool())
            focus = fields[keyword];
        // Enter in the keyword field runs the same block as the end of a field, whereas an index
        // field has its own Enter block from the loop above.
        fields[keyword]->m(GM::EveryKeyFunc) = Value::array({Value::array({search, Value(xbe::K_ENTER)})});
        fields[keyword]->m(GM::EveryKeyNoHandle) = Value(true);
    }
    const Value fieldList = Value::array(std::move(list));
    b->m(TB::TBSearchGetList) = fieldList;
    if (focus) {
        focus->setInputFocus();
        xbp::setAppFocus(focus);
    } else {
        xbp::setAppFocus(d);
    }
    const Value size = xbp::sizeValue(d->currentSize());
    d->post(xbe::P_Resize, size, size);
    return fieldList;
}

void TBShowPreResult(const Value& field, const Value& number, const Value& label, const Value& notFound)
{
    // The browse is looked up by number at each Enter, so a handler whose browse is no longer
    // registered does nothing.
    auto b = XbpZemBrowse::find(number);
    if (!b)
        return;
    b->TbSearchGet(field, Value(true), label, notFound);
    // A text left in the field (not found, or a wildcard hit to continue) is selected whole.
    if (auto get = XbpGet::of(field); get && !xb::trimBlanks(get->editBuffer()).empty())
        get->setMarked(1, get->bufferLength + 1);
}

void TbDataSearch(const Value& browse, const std::vector<Value>& fields, const Value& alias)
{
    auto b = XbpZemBrowse::of(browse);
    if (!b)
        return;
    // An alias that is no string falls back to the browse's own.
    const std::string area = alias.isString() ? alias.asStr() : b->alias();
    // The record is noted before the search moves the area, so that a search ending at end of file
    // can return to it.
    uint32_t start = 0;
    {
        InAlias in(area);
        if (in.area())
            start = in.area()->recNo();
    }
    const std::string mask = memberOf(b->m(TB::DialogObj), "ZemMaske").toStr();
    const Value entries = b->m(TB::SearchArr);
    const size_t count = entries.isArray() ? entries.arrayLen() : 0;
    std::string keywordText;
    std::shared_ptr<XbpGet> keywordField;
    Value keywordEntry;
    for (size_t i = 0; i < fields.size(); ++i) {
        auto get = XbpGet::of(fields[i]);
        if (!get || i >= count)
            continue;
        // The capitals serve the search and also go back into the field when nothing is found.
        const std::string text = xb::upperUtf8(xb::trimBlanks(get->editBuffer()));
        // With three entries, field 0 belongs to entry 2 and field 2 to entry 0. Fields beyond the
        // entry count were skipped above, which keeps this index from going below zero.
        const Value entry = entries[count - 1 - i];
        // The first keyword field with text decides and ends the loop; text in index fields is
        // passed over, since their own Enter block handles it.
        if (!text.empty() && !isIndexEntry(entry)) {
            keywordText = text;
            keywordField = get;
            keywordEntry = entry;
            break;
        }
    }
    if (!keywordText.empty() && !mask.empty())
        b->tbSearchKeyword(memberOf(keywordEntry, "StichwortFeld"), Value(keywordText));
    // This test also runs when no keyword search was started, so an area already at end of file
    // counts as not found too.
    bool found = true;
    {
        InAlias in(area);
        if (in.area() && in.area()->eof()) {
            found = false;
            in.area()->goTo(start);
        }
    }
    // The fields are cleared after a success alone. After a failure the keyword is put back and
    // selected below, ready to be changed.
    if (found)
        for (const Value& f : fields)
            if (auto get = XbpGet::of(f))
                fill(*get, "");
    xbp::setAppFocus(b->self());
    if (b->isCreated()) {
        b->refreshAll();
        b->forceStable();
    }
    if (found)
        return;
    // The message comes after the area is back on the noted record and the browse is redrawn.
    Mess(Value(kNotFound));
    if (keywordField) {
        fill(*keywordField, keywordText);
        keywordField->setInputFocus();
        xbp::setAppFocus(keywordField);
        keywordField->setMarked(1, keywordField->bufferLength + 1);
    }
}

// Unlike TbDataSearch, this takes the keyword fields from the browse itself, returns to the
// starting record whatever the search found, and gives no message of its own. An empty text or a
// browse without a mask name skips the search but still moves the focus to the browse.
void TbSHortDataSearch(const Value& textArg, const Value& number)
{
    const std::string text = xb::upperUtf8(xb::trimBlanks(textArg.toStr()));
    auto b = XbpZemBrowse::find(number);
    if (!b)
        return;
    uint32_t start = 0;
    {
        InAlias in(b->alias());
        if (in.area())
            start = in.area()->recNo();
    }
    if (!text.empty() && !memberOf(b->m(TB::DialogObj), "ZemMaske").toStr().empty()) {
        b->tbSearchKeyword(b->m(TB::Stichwortfelder), Value(text));
        InAlias in(b->alias());
        if (in.area())
            in.area()->goTo(start);
    }
    xbp::setAppFocus(b->self());
}

void registerSearchDialogFunctions()
{
    xb::registerFunction("TbSearch", [](Args a) { return TbSearch(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)); });
    xb::registerFunction("TBShowPreResult", [](Args a) {
        TBShowPreResult(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("TbDataSearch", [](Args a) {
        const Value list = arg(a, 1);
        // A field list that is no array becomes an empty one, which leaves just the end-of-file
        // test, the focus change and the redraw.
        TbDataSearch(arg(a, 0), list.isArray() ? list.asArray().items : std::vector<Value>{}, arg(a, 2));
        return Value();
    });
    xb::registerFunction("TbSHortDataSearch", [](Args a) {
        TbSHortDataSearch(arg(a, 0), arg(a, 1));
        return Value();
    });
}

}  // namespace zem
