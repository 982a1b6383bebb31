/*
 * Opens the address list, either on its own or as the pick list of a field, and filters it by
 * role. While the window is being opened, completeList attaches the record mask, or messages in
 * its place. The three role boxes all call PAveSwitchAdrFilter by name; it reads the boxes, builds
 * the filter as text and as a native block, hands both to the browse and has the status row
 * marked. Arguments left out are filled in from the open list by listOf.
 */
#include "W32/addresses/addresslist.h"

#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"

namespace w32::addresses {

using namespace zem;
using namespace zem::listwin;
using xb::Args;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kMask = "2000";
constexpr const char* kRecordMask = "2000M";
constexpr int kBrowse = 2000;

// The role boxes: caption, tool tip, and the flag whose "J" the box lets through.
struct RoleBox {
    const char* caption;
    const char* tip;
    const char* flag;
};
// The flag name serves both the filter text and the field lookup in roleBlock, so one entry keeps
// the two in step.
constexpr RoleBox kCustomers{"/K", "Filter Kunden", "FlagKunde"};
constexpr RoleBox kSuppliers{"/L", "Filter Lieferanten", "FlagLiefer"};
constexpr RoleBox kAuthors{"/A", "Filter Autoren", "FlagAutor"};

// All boxes share one action without an argument for the role: the handler reads the state of all
// three each time.
BarControl boxOf(const RoleBox& r) { return {.caption = r.caption, .tip = r.tip, .action = "PAveSwitchAdrFilter"}; }

const ListDef& addressList()
{
    // One definition for both ways of opening. The return field "Kunr" stands unless Adressen gets
    // another name for a lookup.
    static const ListDef def{
        .function = "ADRESSEN",
        .table = "Adressen",
        .slot = slot::Adressen,
        .tables = {{.table = "Abo", .dir = "G", .slot = slot::Abo},
                   {.table = "WkUmsatz", .slot = slot::WkUmsatz},
                   {.table = "Wopdeb", .slot = slot::Wopdeb},
                   {.table = "Orte", .dir = "C", .slot = slot::Orte}},
        .title = "Adressen",
        .mask = kMask,
        .browse = kBrowse,
        .rightsKey = "50002",
        .menu = "70201,50152",
        .task = true,
        // Marks start empty: saved into address actions, letters to the marked addresses.
        .marks = true,
        .statusRow = true,
        .tasks = true,
        .word = true,
        .seekAdvice = true,
        .bar = {boxOf(kCustomers), boxOf(kSuppliers), boxOf(kAuthors)},
        .recordMask = kRecordMask,
        .returns = "Kunr",
    };
    return def;
}

// The open list: its window, browse and address alias; each may be missing.
struct OpenList {
    std::shared_ptr<XbpZemDialog> window;
    std::shared_ptr<XbpZemBrowse> browse;
    std::string alias;
};

// The list the arguments name; what they leave out (NIL, or a menu's mask name or number) is taken from
// the open address list.
OpenList listOf(const Value& window, const Value& alias, const Value& browse)
{
    OpenList l;
    l.window = XbpZemDialog::of(window);
    // A mask name or number from a menu is no dialog, so it ends up here just as NIL does.
    if (!l.window)
        l.window = XbpZemDialog::of(MskGet(Value(kMask)));
    l.browse = XbpZemBrowse::of(browse);
    if (!l.browse)
        l.browse = XbpZemBrowse::of(MskGetTb(Value(kMask)));
    // A blank alias counts as left out. Then the third element of the window's cargo is taken;
    // with a shorter cargo the alias stays empty.
    if (alias.isString() && !xb::trimBlanks(alias.asStr()).empty())
        l.alias = xb::trimBlanks(alias.asStr());
    else if (l.window && l.window->cargo.isArray() && l.window->cargo.arrayLen() >= 3)
        l.alias = l.window->cargo[2].toStr();
    return l;
}

std::shared_ptr<xbp::XbpSelectable> box(const Value& browse, const RoleBox& r)
{
    // The caption is the key to the control, so the text in the RoleBox must be the one the bar
    // was built with. The result is null when no selectable control is found.
    return std::dynamic_pointer_cast<xbp::XbpSelectable>(xbp::partFromValue(barControl(browse, r.caption)));
}

bool ticked(const Value& browse, const RoleBox& r)
{
    auto b = box(browse, r);
    // A box that cannot be found counts as not ticked.
    return b && b->isSelected();
}

// The filter of the ticked roles as a native block carrying the text, from which the table's role tags
// answer it.
Value roleBlock(bool customers, bool suppliers, bool authors, const std::string& text)
{
    // The choice is captured by value: a later click does not alter a filter already set, it makes
    // PAveSwitchAdrFilter build a new one.
    return Value(xb::makeBlock(
        [customers, suppliers, authors](Args) {
            // Evaluated against the area selected at that moment, not against a stored alias;
            // without an area no record passes.
            dbe::WorkArea* wa = dbe::current();
            if (!wa)
                return Value(false);
            auto holds = [wa](const char* flag) {
                const int pos = wa->fieldPos(flag);
                // A field the table lacks is read as not set instead of failing.
                return pos > 0 && wa->fieldGet(pos).toStr() == "J";
            };
            // One matching role is enough: with customers and authors ticked, an address with
            // FlagKunde "N" and FlagAutor "J" passes. The terms must agree with those of
            // roleFilterText, since both describe the same filter.
            return Value((customers && holds(kCustomers.flag)) || (authors && holds(kAuthors.flag)) ||
                         (suppliers && holds(kSuppliers.flag)));
        },
        text));
}

Value message(int number, const char* text)
{
    return Value(xb::makeBlock(
        [number](Args) {
            Mess(Value(number));
            return Value();
        },
        text));
}

// "New" goes through the customer groups, which create the address with the group's next number.
Value newAddress()
{
    return Value(xb::makeBlock(
        [](Args) {
            // Asked when the block runs, not when it is built, so a function registered later is
            // still found.
            if (xb::isFunctionRegistered("WEnterKgruppen")) {
                Value args[] = {Value("7020103")};
                xb::callFunction("WEnterKgruppen", Args(args));
            } else {
                Mess(Value(kNoNewAddress));
            }
            return Value();
        },
        "{|| WEnterKgruppen('7020103')}"));
}

// Without the record mask the list still lists, searches and filters; editing, new and copy say why
// they are not there instead of appending a record no mask shows.
void withoutRecordMask(const ListWindow& w, XbpZemBrowse& b)
{
    const Value noMask = message(kNoRecordMask, "{|| Mess(2617)}");
    // Rights that contain a carriage return keep the selection action the browse already has; only
    // otherwise is it replaced by the message.
    if (w.rights.toStr().find('\r') == std::string::npos)
        b.setSlot("itemSelected", noMask);
    if (auto copy = xbp::partFromValue(barControl(w.browse, "Kopieren")))
        copy->setSlot("activate", noMask);
    // New stays usable without the record mask, because the customer groups create the address.
    setNewAction(w, newAddress());
}

// After the browse is built: the record mask of the address screens, new through the customer groups,
// a copy with VAT shown.
void completeList(ListWindow& w)
{
    auto b = XbpZemBrowse::of(w.browse);
    if (!b)
        return;
    // No role filter at opening: the status row's filter cell starts empty.
    PAveMArkAdrFilter(Value(w.dialog), Value(w.alias), w.browse, false);
    // The record mask is reached by name only, so the list also works where AdressenM is not
    // registered.
    if (!xb::isFunctionRegistered("AdressenM")) {
        withoutRecordMask(w, *b);
        return;
    }
    // The order follows the parameters of AdressenM, which ignores the fifth and sixth and takes
    // the rights as the seventh.
    Value args[] = {Value(w.dialog), w.browse, Value(kRecordMask), Value(w.alias), Value(), Value("Adressen"), w.rights};
    xb::callFunction("AdressenM", Args(args));
    // The two actions are attached under the mask's name, so this has to follow the call that
    // builds the mask.
    MskNewAlterFunc(Value(kRecordMask), newAddress());
    // The block outlives this call and the ListWindow reference, so it gets its own copy of the
    // alias.
    const std::string alias = w.alias;
    MskNewFunc(Value(kRecordMask), Value(xb::makeBlock(
                                       [alias](Args) {
                                           putField(alias, "MITMWST", Value("J"));
                                           return Value();
                                       },
                                       "{|| (cAlias)->MitMwSt := 'J'}")));
}

Value adressenFn(Args a)
{
    Adressen(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3), xb::arg(a, 4), xb::arg(a, 5));
    return Value();
}

// Mind the order: this function takes browse, alias, window, while the marking and deleting
// functions take window, alias, browse.
Value switchFn(Args a)
{
    PAveSwitchAdrFilter(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2));
    return Value();
}

Value markFn(Args a) { return Value(PAveMArkAdrFilter(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3).toBool())); }

Value deleteFn(Args a)
{
    PAveAdrFilterdelete(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2));
    return Value();
}

}  // namespace

void Adressen(const Value& field, const Value&, const Value& positionBlock, const Value& rootMask,
              const Value& returnField, const Value& endBlock)
{
    // An object as the first argument makes the call a lookup for that field; with anything else
    // the list opens on its own.
    if (field.isObject()) {
        LookupCall more{.endBlock = endBlock, .between = completeList};
        if (returnField.isString())
            more.returns = xb::trimBlanks(returnField.asStr());
        // A list that cannot be opened ends the lookup at once: nothing to position, no caller held.
        if (!openListLookup(addressList(), field, rootMask, more))
            return;
    } else if (!openList(addressList(), ListCall{.between = completeList}) && !ZemMasken::find(Value(kMask))) {
        // A false result from openList alone is not the end: if the mask is already among the open
        // ones, the positioning below still runs on it.
        return;
    }
    positionOpenList(kMask, positionBlock);
}

std::string roleFilterText(bool customers, bool suppliers, bool authors)
{
    // With customers and suppliers ticked the result is {|| FlagKunde='J' .or. FlagLiefer='J'}.
    // The first term brings the opening, later ones the operator, and the closing brace is added
    // only if there was a term.
    std::string text;
    for (const auto& [on, role] : {std::pair{customers, kCustomers}, {authors, kAuthors}, {suppliers, kSuppliers}})
        if (on)
            text += (text.empty() ? "{|| " : " .or. ") + std::string(role.flag) + "='J'";
    return text.empty() ? text : text + "}";
}

void PAveSwitchAdrFilter(const Value& browse, const Value& alias, const Value& window)
{
    const OpenList l = listOf(window, alias, browse);
    if (!l.browse)
        return;
    const Value b(l.browse);
    // All three states are read before anything changes, so the block and the text describe the
    // same choice.
    const bool customers = ticked(b, kCustomers), suppliers = ticked(b, kSuppliers), authors = ticked(b, kAuthors);
    const std::string text = roleFilterText(customers, suppliers, authors);
    const Value w = l.window ? Value(l.window) : Value();
    // The wait display must be ended again below, so no return may be put between the two calls.
    ZemDef().ZemStartWait(w);
    if (!text.empty()) {
        l.browse->TbSetRealRushMore(roleBlock(customers, suppliers, authors, text), Value(text));
        // Goes to the top after the filter is set, so that the first row is the first address that
        // passes it.
        l.browse->TBGOTop();
        PAveMArkAdrFilter(w, Value(l.alias), b, true);
    } else {
        // Without a tick the filter is removed and the list is not sent to the top.
        l.browse->TbClearRushMore();
        PAveMArkAdrFilter(w, Value(l.alias), b, false);
    }
    l.browse->refreshAll();
    ZemDef().ZemEndWait(w);
}

bool PAveMArkAdrFilter(const Value& window, const Value& alias, const Value& browse, bool set)
{
    const OpenList l = listOf(window, alias, browse);
    // The result is true even without a window, so callers cannot tell from it whether anything
    // was shown.
    if (!l.window)
        return true;
    // Noted before the cell is changed and handed back afterwards, so that clicking a box or
    // opening the list does not leave the focus elsewhere.
    const xbp::PartRef focus = xbp::appFocus();
    if (auto cell = std::dynamic_pointer_cast<xbp::XbpStatic>(xbp::partFromValue(l.window->m(ZM::ZemStatusrowFilter)))) {
        cell->setCaption(Value(set ? "Filter" : ""));
        cell->setColorBG(set ? xbe::clr::PINK : xbe::clr::WHITE);
    }
    if (focus)
        xbp::setAppFocus(focus);
    return true;
}

void PAveAdrFilterdelete(const Value& window, const Value& alias, const Value& browse)
{
    const OpenList l = listOf(window, alias, browse);
    if (!l.browse)
        return;
    // The ticks must go too: PAveSwitchAdrFilter reads all boxes, and one left ticked would bring
    // its role back at the next click.
    for (const RoleBox* r : {&kCustomers, &kSuppliers, &kAuthors})
        if (auto b = box(Value(l.browse), *r))
            b->setSelected(false);
    l.browse->TbClearRushMore();
    l.browse->refreshAll();
    PAveMArkAdrFilter(l.window ? Value(l.window) : Value(), Value(l.alias), Value(l.browse), false);
}

void registerAddressList()
{
    xb::registerFunction("Adressen", &adressenFn);
    // This name must stay equal to the action text in boxOf, through which the role boxes reach
    // the function.
    xb::registerFunction("PAveSwitchAdrFilter", &switchFn);
    xb::registerFunction("PAveMArkAdrFilter", &markFn);
    xb::registerFunction("PAveAdrFilterdelete", &deleteFn);
}

}  // namespace w32::addresses
