/*
 * Reads a table's described sort orders and a profile's criteria from data tables, offers both in
 * an application-modal dialog, and hands the answers back as arrays. PrChooseSelIndex drives the
 * run: it calls PrGetIndex and PrGetSelekt, builds the controls, loops over events until a shared
 * flag is set, then lets PrEndChooseSelIndex write the typed texts into the criteria array. The
 * radio group's choice travels through a data link into a shared value, which may be read only
 * after that call. The table readers select the caller's work area again before they return, and
 * endDialog closes the dialog for confirmed and cancelled runs alike.
 */
#include "WFUNX/output/selindex.h"

#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/output/dialogparts.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

using namespace dialogparts;

namespace {

// A label starts at 5 and is 90 wide, so it ends at 95 and leaves a gap of 5 before the field at
// 100.
constexpr double kLabelX = 5, kLabelWidth = 90, kFieldX = 100;
constexpr const char* kDateMask = "99.99.9999";
constexpr const char* kNumberMask = "@Z 99,999,999.99";

SelIndexHook& hook()
{
    // Built on first use and returned by reference, so that setSelIndexHook exchanges the very
    // object the dialog calls.
    static SelIndexHook h;
    return h;
}





// Blanks and case in the stored type do not matter: " d " counts as "D".
std::string criterionType(const Value& criterion) { return xb::upperUtf8(xb::trimBlanks(textOf(element(criterion, 1)))); }

// The typed text of a criterion's field, trimmed and upper case; a date without a digit is no date.
std::string typedText(const Value& field, const std::string& type)
{
    Value text;
    // An XbpGet is read from its edit buffer, that is, what stands in the field now. The data
    // links built in PrChooseSelIndex store nothing, so the typed text could not be fetched from
    // them.
    if (auto get = XbpGet::of(field))
        text = Value(get->editBuffer());
    else
        text = xb::sendMethod(field, "getData");
    std::string s = xb::upperUtf8(xb::trimBlanks(text.isString() ? text.asStr() : xb::displayValue(text)));
    // An untouched date field still holds the dots of its mask. Without this test "  .  .    "
    // would come back as a text instead of as an empty criterion.
    if (type == "D" && s.find_first_of("0123456789") == std::string::npos)
        s.clear();
    return s;
}

Value fnPrGetIndex(Args a) { return PrGetIndex(arg(a, 0)); }
Value fnPrGetSelekt(Args a) { return PrGetSelekt(arg(a, 0), arg(a, 1)); }
Value fnPrChooseSelIndex(Args a) { return PrChooseSelIndex(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)); }
Value fnPrEndChooseSelIndex(Args a)
{
    // The first three arguments are fixed; whatever follows is one field per criterion, in the
    // order of the criteria.
    std::vector<Value> fields;
    for (size_t i = 3; i < a.size(); ++i)
        fields.push_back(a[i]);
    // Stored texts may pass the fields as one array.
    if (fields.size() == 1 && fields[0].isArray())
        fields = itemsOf(fields[0]);
    PrEndChooseSelIndex(arg(a, 0), arg(a, 1), arg(a, 2), fields);
    return Value();
}
Value fnPrCompDat(Args a) { return Value(PrCompDat(arg(a, 0), arg(a, 1), arg(a, 2))); }

}  // namespace

// Walks the dictionary rows of one table from the first match on. When the dictionary does not
// open, the list stays empty and the result is an empty array.
Value PrGetIndex(const Value& table)
{
    OXA_PROC("PRGETINDEX");
    const int previous = dbe::Select();
    std::vector<Value> list;
    constexpr const char* alias = "PRGETIDX";
    if (NeUse(Value("DSTRUCD"), Value(alias), Value("S"))) {
        // The name is padded to 8 characters before the "I" is added, so the key for KUNDEN is
        // "KUNDEN  I". The padding keeps a longer name that begins the same way, such as KUNDENX,
        // from matching.
        const std::string key = xb::padR(xb::upperUtf8(xb::trimBlanks(textOf(table))), 8) + "I";
        dbe::DbSeek(Value(key));
        while (!dbe::Eof()) {
            const std::string row = xb::upperUtf8(dbe::FieldGet("DBNAME").toStr() + dbe::FieldGet("GEN").toStr());
            // The rows of a table are expected to lie together in the seek order, so the first
            // foreign row ends the walk. A seek without a match gives no entries either: the loop
            // is not entered at the end of the file, and elsewhere this test stops it at once.
            if (row.rfind(key, 0) != 0)
                break;
            const std::string description = xb::trimBlanks(dbe::FieldGet("BEZEICH").toStr());
            // A tag without a description is left out, since the description is the text the user
            // would choose by.
            if (!description.empty())
                list.push_back(Value::array({Value(xb::trimBlanks(dbe::FieldGet("INDNAME").toStr())), Value(description)}));
            dbe::DbSkip(1);
        }
        NeUse(Value(), Value(alias));
    }
    dbe::DbSelectArea(previous);
    // A single sort order is no choice.
    if (list.size() == 1)
        list.clear();
    return Value::array(std::move(list));
}

// Finds the profile's row, turns its memo into an array and brings each criterion into the form
// the dialog relies on: at least four elements, type in upper case, source ready for use.
Value PrGetSelekt(const Value& profile, const Value& printAlias)
{
    OXA_PROC("PRGETSELEKT");
    const int previous = dbe::Select();
    Value list = Value::array();
    if (!NeUse(Value("SELPROFI"), Value("SELPROFI"), Value("S"), Value("R"))) {
        dbe::DbSelectArea(previous);
        return list;
    }
    // Only the number at the front of the profile counts, so a profile "12A" looks for group 12.
    const double group = xb::xbVal(textOf(profile)).toNum();
    for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip(1)) {
        if (dbe::FieldGet("PRGRUPPE").toNum() != group)
            continue;
        const std::string memo = dbe::FieldGet("PROFILE").toStr();
        if (!xb::trimBlanks(memo).empty())
            list = MemotoA(memo);
        // The first row of the group decides, even when its memo is blank; later rows of the same
        // group are not looked at.
        break;
    }
    NeUse(Value(), Value("SELPROFI"));
    dbe::DbSelectArea(previous);
    // The memo is free text, so its conversion is checked before the elements are touched.
    if (!list.isArray())
        return Value::array();
    const std::string prefix = xb::trimBlanks(textOf(printAlias)) + "->";
    for (Value& c : list.asArray().items) {
        if (!c.isArray())
            continue;
        // Short entries are filled up with NIL, because elements 1 and 3 are accessed by index
        // below.
        auto& items = c.asArray().items;
        if (items.size() < 4)
            items.resize(4);
        if (items[1].isString())
            items[1] = Value(xb::upperUtf8(items[1].asStr()));
        const std::string source = textOf(items[3]);
        // With the alias KUNDEN, "NAME" becomes "KUNDEN->NAME", while "Upper(NAME)" is an
        // expression and stays as it is.
        if (source.find('(') == std::string::npos)
            items[3] = Value(prefix + xb::trimBlanks(source));
    }
    return list;
}

// Runs while the controls still exist, as it reads their current contents. PrChooseSelIndex calls
// it before endDialog destroys the window.
void PrEndChooseSelIndex(const Value& indexList, const Value& criteria, const Value& radioArg,
                         const std::vector<Value>& fields)
{
    // The value returned by getData is not needed: the call is made for its effect on the data
    // link, which stores the chosen number.
    if (auto radio = XbpZemRadioGroup::of(radioArg); radio && !itemsOf(indexList).empty())
        radio->getData();
    if (!criteria.isArray())
        return;
    // Every criterion keeps its place, a criterion left empty with an empty text, so that a from/to pair
    // stays a pair by position.
    auto& list = criteria.asArray().items;
    for (size_t i = 0; i < list.size(); ++i) {
        Value& c = list[i];
        if (!c.isArray())
            continue;
        auto& items = c.asArray().items;
        if (items.size() < 4)
            items.resize(4);
        // A criterion beyond the end of fields, or one whose field is NIL, gets the empty text, so
        // fields may be shorter than the criteria.
        const std::string text = i < fields.size() && !fields[i].isNil() ? typedText(fields[i], criterionType(c))
                                                                          : std::string();
        // At least four elements are present here, so the appended text becomes the fifth. A
        // second call on the same array overwrites that element instead of adding a sixth.
        if (items.size() < 5)
            items.push_back(Value(text));
        else
            items[4] = Value(text);
    }
}

// The empty date is tested first and passes whatever the bounds are. With from open and to on the
// 20th, the 20th passes and the 21st does not.
bool PrCompDat(const Value& date, const Value& from, const Value& to)
{
    const xb::Date d = date.toDate(), f = from.toDate(), t = to.toDate();
    if (d.empty())
        return true;
    return (f.empty() || f <= d) && (t.empty() || d <= t);
}

Value PrChooseSelIndex(const Value& table, const Value& aliasArg, const Value& profile, const Value& title,
                       const Value& parentArg)
{
    OXA_PROC("PRCHOOSESELINDEX");
    const Value index = PrGetIndex(table);
    const Value criteria = PrGetSelekt(profile, aliasArg);
    const auto& orders = itemsOf(index);
    const auto& crits = itemsOf(criteria);
    if (orders.empty() && crits.empty())
        return Value();
    const Value parent = xbp::partFromValue(parentArg) ? parentArg : RootWindow();
    const std::string mask = textOf(profile) + "PR";
    // PrGetIndex returns either no entries or at least two, so choice is true exactly when there
    // are sort orders.
    const bool choice = orders.size() > 1;

    GuiOpen o;
    o.titel = title.isString() ? title : Value("");
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(mask);
    o.pobj = parent;
    auto d = GuiStdOPen(o);
    auto area = d->drawingArea();

    struct Loop {
        bool done = false, confirmed = false;
    };
    // Shared with the slots, which hold their own reference and so may still run after this
    // function's variables are gone. Setting done alone cancels; a confirmation sets both flags.
    auto loop = std::make_shared<Loop>();
    d->setSlot("close", [loop](const Value&, const Value&, xbp::XbpPart&) {
        loop->done = true;
        return Value();
    });

    // The criteria: the first row at FS[21], each further one a row higher.
    std::vector<std::shared_ptr<XbpGet>> fields(crits.size());
    if (!crits.empty()) {
        GroupArgs ga;
        ga.owner = Value(area);
        ga.titel = Value("Selektionskriterien");
        ga.maske = Value(mask);
        auto g = GrpStdOPen(ga);
        // Beside the radio group the criteria take half the width, alone the whole.
        g->Proz_X = Value(choice ? 50 : 100);
        LayoutCursor cursor;
        const double bottom = ZemDef().fs(fs::LabelColumn).toNum();
        const double step = ZemDef().fs(fs::RowHeight).toNum();
        // A lone date criterion starts with today's date; with several criteria, as in a from/to
        // pair, the date fields start blank and so leave their bounds open.
        const bool oneDate = crits.size() == 1 && criterionType(crits[0]) == "D";
        // The criteria read top-down in the profile's order ("von" above "bis"); rows are placed from
        // the bottom up.
        for (size_t i = 0; i < crits.size(); ++i) {
            const Value& c = crits[i];
            // With three criteria the first lies at bottom + 2 * step, the second at bottom + step
            // and the last at bottom.
            const Value y(bottom + double(crits.size() - 1 - i) * step);
            GrpTxtPos(*g, {.titel = Value(textOf(element(c, 0)) + ":"), .x = Value(kLabelX), .y = y,
                           .lx = Value(kLabelWidth)});
            const std::string type = criterionType(c);
            // Another type keeps its label but gets no field; its typed text is then always empty.
            if (type != "C" && type != "D" && type != "N")
                continue;
            const double width = std::max(1.0, element(c, 2).toNum());
            FieldArgs fa{.field = Value(), .x = Value(kFieldX), .y = y, .len = Value(width)};
            if (type == "D") {
                fa.pict = Value(kDateMask);
                const std::string start = oneDate ? xb::dtoc(xb::Date::today()) : std::string(10, ' ');
                // The mask 99.99.9999 needs 10 places, so a smaller width from the profile is
                // raised to 10.
                fa.len = Value(std::max(width, 10.0));
                // The link delivers the starting text when called without a value and otherwise
                // just returns what it is given. It stores nothing, since the input is fetched
                // from the edit buffer at the end.
                fa.dblock = Value(xb::makeBlock([start](Args a) { return arg(a, 0).isNil() ? Value(start) : arg(a, 0); },
                                                "{|L_b| iif(L_b == NIL, DToC(Date()), L_b)}"));
            } else if (type == "N") {
                fa.pict = Value(kNumberMask);
                fa.dblock = Value(xb::makeBlock([](Args a) { return arg(a, 0).isNil() ? Value(0.0) : arg(a, 0); },
                                                "{|L_b| iif(L_b == NIL, 0, L_b)}"));
            }
            fields[i] = GrpFieldPos(*g, fa);
            // The field shows its starting text only once it has read its link.
            if (fields[i])
                fields[i]->SetData();
        }
    }

    // The sort orders: a radio group beside the criteria, or over the whole area.
    std::shared_ptr<XbpZemRadioGroup> radio;
    // Counts from 1, so the first sort order is preselected. It is shared because the radio
    // group's link writes it and the evaluation after the loop reads it.
    auto chosen = std::make_shared<Value>(Value(1));
    if (choice) {
        radio = std::make_shared<XbpZemRadioGroup>();
        for (const Value& e : orders)
            radio->captions.push_back(textOf(element(e, 1)));
        radio->caption = Value("Sortierfolge");
        radio->configure(area, nullptr, {10, 10}, {100, 55});
        radio->Proz_y = Value(100);
        radio->Proz_X = Value(crits.empty() ? 100 : 50);
        radio->Ausrichtung = Value(crits.empty() ? "L" : "M");
        radio->dataLink = Value(xb::makeBlock([chosen](Args a) {
            if (!a.empty() && !arg(a, 0).isNil())
                *chosen = arg(a, 0);
            return *chosen;
        }, "{|n| iif(n == NIL, nChoice, nChoice := n)}"));
        radio->create();
        // Shows the preselection: the group reads the 1 from its link.
        radio->setData();
    }

    ZemSizeWindow(*d);
    d->setSize(d->maxSize);
    // Minimum and maximum are the same, which holds the window at the size it opens with.
    d->minSize = d->maxSize;

    auto ok = std::make_shared<xbp::XbpPushButton>();
    ok->caption = Value(kOkBitmap);
    ok->autoSize = true;
    ok->tabStop = true;
    ok->configure(area, nullptr,
                  {int(ZemDef().fs(fs::ButtonOffset).toNum()), area->currentSize().h - kButtonBelowTop}, {}, {},
                  true);
    ok->create();
    ok->setSlot("activate", [loop](const Value&, const Value&, xbp::XbpPart&) {
        loop->done = loop->confirmed = true;
        return Value();
    });
    // The dialog keeps the resize slot and the slot keeps this lambda. A strong reference in it
    // would be a cycle that keeps the dialog alive. Without a sort order choice weakRadio is empty
    // and the step for the group is skipped.
    const std::weak_ptr<XbpZemDialog> weak = d;
    const std::weak_ptr<XbpZemRadioGroup> weakRadio = radio;
    const Value buttons = Value::array({Value(ok)});
    const auto relayout = [weak, weakRadio, buttons, withCriteria = !crits.empty()] {
        auto w = weak.lock();
        if (!w)
            return;
        if (auto a = w->drawingArea())
            TbSetIcon(Value(a->currentSize().w), a->currentSize().h - kButtonBelowTop, buttons);
        if (withCriteria)
            ZemDialogStatResize(*w);
        if (auto r = weakRadio.lock())
            ZemWindowFrameSize(*w, r);
    };
    // Called once by hand so that the controls are placed before the window is first shown.
    relayout();
    d->setSlot("resize", [relayout](const Value&, const Value&, xbp::XbpPart&) {
        relayout();
        return Value();
    });

    auto controller = std::make_shared<XbpGetController>();
    controller->init(d);
    controller->create(d);
    // The entries are the user's to make: the edit right.
    ZemMskNew(*d, Value(controller), Value(), Value("K"), Value(), Value(), parent);
    // Modal once built: controls made under a modal window would count as outside it.
    d->setModalState(xbe::MODALSTATE_APPLICATION);
    d->show();
    // Remembered before the first field takes the focus, so that endDialog can give it back.
    const xbp::PartRef previousFocus = xbp::appFocus();
    // The first field, the top one, takes the focus.
    for (auto f = fields.begin(); f != fields.end(); ++f)
        if (*f) {
            xbp::setAppFocus(*f);
            (*f)->setInputFocus();
            break;
        }

    // Called ahead of the loop: a hook that activates the OK button sets done, and the loop then
    // ends without waiting for an event.
    if (auto& h = hook()) {
        SelIndexView view{d, radio, fields, ok};
        h(view);
    }

    while (!loop->done) {
        // A window destroyed from elsewhere sets no flag; without this test the loop would go on
        // waiting for it.
        if (!d->isCreated())
            break;
        const Value ev = ZemAppEvent(Value(10));
        const int event = int(ev[0].toNum());
        const auto target = xbp::partFromValue(ev[3]);
        // Keys count only when their target lies in this dialog, so an Enter meant for another
        // window does not confirm it.
        if (event == xbe::P_Keyboard && inWindow(target, d)) {
            const int key = int(ev[1].toNum());
            if (key == kEnter)
                loop->done = loop->confirmed = true;
            else if (key == kEsc)
                loop->done = true;
        } else if (event == xbe::M_LbClick && target && (target == d || target == area)) {
            // Only a click on the bare window or its drawing area confirms; a click on a field or
            // button has that control as its target.
            loop->done = loop->confirmed = true;
        }
    }

    Value result;
    if (loop->confirmed && d->isCreated()) {
        std::vector<Value> linked;
        for (const auto& f : fields)
            linked.push_back(f ? Value(f) : Value());
        // Must come before chosen is read below, as this call brings the radio group's choice into
        // it.
        PrEndChooseSelIndex(index, criteria, radio ? Value(radio) : Value(), linked);
        std::string description;
        if (!orders.empty()) {
            // The choice counts from 1 and the list from 0: choice 3 gives entry 2, and 0 is
            // raised to 1 and gives entry 0. A number beyond the list falls back to the first
            // order.
            const size_t at = size_t(std::max(1.0, chosen->toNum())) - 1;
            const Value& entry = at < orders.size() ? orders[at] : orders.front();
            description = textOf(element(entry, 1));
            // An alias that is not open yields no area, and the order is then left alone while the
            // description is still returned. Otherwise the area is selected just long enough to
            // set the tag.
            if (const int area = dbe::Select(xb::trimBlanks(textOf(aliasArg))); area > 0) {
                const int keep = dbe::Select();
                dbe::DbSelectArea(area);
                dbe::OrdSetFocus(element(entry, 0));
                dbe::DbSelectArea(keep);
            }
        }
        result = Value::array({Value(description), criteria});
    }

    dialogparts::endDialog(*d, Value(mask), previousFocus);
    return result;
}

// The modal state ends first, because other windows of the application cannot take the focus while
// it lasts. The mask is taken off before the window is destroyed, and a window that is already
// gone is not destroyed twice.
void dialogparts::endDialog(xbp::XbpDialog& d, const Value& mask, const xbp::PartRef& previousFocus)
{
    d.setModalState(xbe::MODALSTATE_NONE);
    if (previousFocus)
        xbp::setAppFocus(previousFocus);
    Mskdel(mask);
    if (d.isCreated())
        d.destroy();
}

SelIndexHook setSelIndexHook(SelIndexHook h) { return dialogparts::swapHook(hook(), std::move(h)); }

void registerSelIndexFunctions()
{
    xb::registerFunction("PrGetIndex", fnPrGetIndex);
    xb::registerFunction("PrGetSelekt", fnPrGetSelekt);
    xb::registerFunction("PrChooseSelIndex", fnPrChooseSelIndex);
    xb::registerFunction("PrEndChooseSelIndex", fnPrEndChooseSelIndex);
    xb::registerFunction("PrCompDat", fnPrCompDat);
}

}  // namespace zem
