/*
 * Opens list windows whose rows are tied to the current row of a parent window, and offers the
 * small lookups their callers share. openFollowing works on a copy of the caller's definition,
 * wraps the caller's atClose and between callbacks in its own and passes everything to openList.
 * Its between callback sets the order and the filter and registers a block under the parent's mask
 * that makes the view check its rows again. The parent must be open with its alias in the third
 * cargo element.
 */
#include "W32/articles/followview.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

#include <algorithm>

namespace w32::articles {

using namespace zem;
using namespace zem::listwin;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

// The letters a read view never offers: new rows, deletion, cells and the record mask.
constexpr const char* kWriteRights = "KLMN";

// The element must also be a string; anything else counts as a parent without a table, and
// openFollowing then opens nothing.
std::string cargoAliasOf(XbpZemDialog& d)
{
    return d.cargo.isArray() && d.cargo.arrayLen() >= 3 && d.cargo[2].isString() ? d.cargo[2].asStr() : std::string();
}

// Closes what is filed under the browse number beyond the view's own tables: a column function may open
// an area there once the rows are drawn (the customer names' own addresses).
void closeLateAreas(const ListWindow& w, int browse)
{
    const Value filed = MskAliasget(Value(browse));
    if (!filed.isArray())
        return;
    for (const Value& a : filed.asArray().items) {
        const std::string alias = a.toStr();
        // xBase aliases ignore case, so both sides are raised to upper case before comparing.
        const bool own = xb::upperAscii(alias) == xb::upperAscii(w.alias) ||
                         std::any_of(w.tables.begin(), w.tables.end(),
                                     [&](const std::string& t) { return xb::upperAscii(t) == xb::upperAscii(alias); });
        // The view's own tables are left alone here, and an alias that no longer has a work area
        // is skipped.
        if (!own && dbe::areaByAlias(alias))
            NeUse(Value(), Value(alias));
    }
}

}  // namespace

std::string openViewOfBrowse(int browse, const std::string& except)
{
    // A mask counts when its browse has the wanted number and MskGet yields a window object for
    // it; the first such name is returned, "" if there is none.
    for (const auto& m : ZemMasken::GetMAskArr()) {
        const std::string name = m ? m->name() : std::string();
        if (name.empty() || name == except)
            continue;
        auto b = XbpZemBrowse::of(MskGetTb(Value(name)));
        if (b && b->proNr() == browse && MskGet(Value(name)).isObject())
            return name;
    }
    return {};
}

std::string textOf(const std::string& alias, const char* name)
{
    // Returned untrimmed, which matters to callers that join fields into keys. A field that is not
    // a string gives "".
    const Value v = fieldOf(alias, name);
    return v.isString() ? v.asStr() : std::string();
}

// A string of blanks counts as missing, just like NIL or a number: "  " gives the fallback, " 560
// " gives "560".
std::string textArg(const Value& v, const char* fallback)
{
    const std::string t = v.isString() ? xb::trimBlanks(v.asStr()) : std::string();
    return t.empty() ? fallback : t;
}

// The article list's rows are articles and carry their own identity; rows of other parents refer
// to the article instead.
std::string articleOf(const std::string& parentMask, const std::string& parentAlias)
{
    return textOf(parentAlias, parentMask == kArticleListMask ? "DATAREFNR" : "DATAREFNRA");
}

// The result is filled only when a new window is opened. Fronting an open one, or finding no
// usable parent, returns an empty ListWindow.
ListWindow openFollowing(const ListDef& given, const Following& following, ListCall call)
{
    if (showOpen(given.mask)) {
        if (auto b = XbpZemBrowse::of(MskGetTb(Value(given.mask))))
            b->TBShowAtStart();
        return {};
    }
    auto parent = XbpZemDialog::of(MskGet(Value(following.parentMask)));
    const std::string parentAlias = parent ? cargoAliasOf(*parent) : std::string();
    if (parentAlias.empty())
        return {};
    // The caller's definition is const, so the settings for a read view go into a copy.
    ListDef def = given;
    def.windowMenu = false;
    def.withheld = kWriteRights;
    const int browse = def.browse;
    // Runs when the window closes, long after this call, so it holds the number and the caller's
    // handler by value. That handler goes first, then the late areas are closed.
    def.atClose = [browse, own = given.atClose](const ListWindow& w) {
        if (own)
            own(w);
        closeLateAreas(w, browse);
    };
    call.owner = Value(parent);
    // Saved before the member is overwritten, as the caller's callback would otherwise be lost. It
    // runs last, with order and filter in place, and is skipped when there is no browse.
    const auto more = call.between;
    const std::string mask = def.mask;
    call.between = [following, parentAlias, mask, more](ListWindow& w) {
        auto b = XbpZemBrowse::of(w.browse);
        if (!b)
            return;
        const auto key = following.key;
        const auto rowKey = following.rowKey;
        const std::string alias = w.alias;
        // OrdSetFocus acts on the selected area, so the view's area is selected for it and the
        // earlier selection is restored afterwards.
        const int selected = dbe::Select();
        dbe::DbSelectArea(alias);
        dbe::OrdSetFocus(Value(following.order));
        dbe::DbSelectArea(selected);
        const Value parentKey(xb::makeBlock([key, parentAlias](Args) { return Value(key(parentAlias)); },
                                            "{|| ParentKey(cOwner)}"));
        // key reads the parent's current row at every evaluation, so the same filter fits each new
        // parent row without being set again.
        b->TbSetFilter(Value(xb::makeBlock(
                           [key, rowKey, alias, parentAlias](Args) { return Value(rowKey(alias) == key(parentAlias)); },
                           "{|| RowKey(cAlias) == ParentKey(cOwner)}")),
                       parentKey, Value(w.dialog));
        // Registered under the parent's mask, the block can be called after the view has closed;
        // the weak pointer then makes it do nothing.
        std::weak_ptr<XbpZemBrowse> weak = b;
        MskSetCodeblock(Value(following.parentMask), Value(xb::makeBlock(
                                                         [weak](Args) {
                                                             if (auto br = weak.lock())
                                                                 br->TbCheckAcess();
                                                             return Value();
                                                         },
                                                         "{|| oBrowse:TbCheckAcess()}")),
                        Value(mask));
        if (more)
            more(w);
    };
    return openList(def, call);
}

}  // namespace w32::articles
