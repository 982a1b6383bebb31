/*
 * Opens a month calendar window, either for one date field or for a code block that receives each
 * picked day, and keeps it in the mask registry under a name derived from its owner mask.
 * Pick_A_Date builds the window and hands it a select and a close block; both end in
 * Pick_A_date_End, which delivers the date and, for a field or a cancel, takes the window down.
 * The shown day travels in the window's cargo, and DisplayMonth is called after cargo has been
 * set. The marked date is shared by the whole process, so one calendar's choice carries over to
 * the next opening. The remaining functions find an open block calendar by its mask name and do
 * nothing when there is none.
 */
#include "WFUNX/mask/calendar.h"

#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/menu.h"

#include <cmath>

namespace zem {

using xb::arg;
using xb::Args;
using xb::Date;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

namespace {

// The marked date and the zebra colour: one of each per process, shared by every calendar.
Value g_marked;
Value g_zebra;

constexpr int kEsc = 27;
constexpr double kButtonStep = 25;
constexpr double kGroupGap = 37.5;  // a button step and half of one between groups

// The button strip: bitmap resource, tool tip, months to step (0: today, -99: the month menu), and
// whether the button closes its group.
struct StripButton {
    int bitmap;
    const char* tip;
    int months;
    bool lastOfGroup;
};
// These two values share the months column with real steps, so they must stay distinct from every
// step in the table (-12, -1, 1 and 12).
constexpr int kToday = 0;
constexpr int kMonthMenu = -99;
const StripButton kStrip[] = {
    {36, "Heute", kToday, true},         {24, "Monat zurück", -1, false}, {25, "Monat vor", 1, true},
    {19, "Jahr zurück", -12, false},     {20, "Jahr vor", 12, true},      {46, "Monat", kMonthMenu, true},
};
const char* const kMonthItems[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                   "Juli",   "August",  "September", "Oktober", "November", "Dezember"};

Value today() { return Value(Date::today()); }

// The registry is asked first, so MskGet runs only for a name that is registered. Null means there
// is no such calendar.
std::shared_ptr<XbpZemDialog> registeredCalendar(const std::string& name)
{
    return ZemMasken::find(Value(name)) ? XbpZemDialog::of(MskGet(Value(name))) : nullptr;
}

// The date-block calendar of a mask, when one is open.
std::shared_ptr<XbpZemDialog> blockCalendar(const Value& mask)
{
    return mask.isString() ? registeredCalendar(mask.asStr() + "CAL") : nullptr;
}

// The part that had the focus may have been destroyed meanwhile, hence the test for a part that
// still exists.
void focusBack(const xbp::PartRef& focus)
{
    if (focus && focus->isCreated())
        xbp::setAppFocus(focus);
}

// The owner mask name a field gives: its controller's root mask name; "" without a controller (no
// calendar then), NIL when the controller holds none.
Value rootMaskOf(const XbpGet& field)
{
    const xb::ObjectRef c = field.controllerObject();
    if (!c)
        return Value("");
    const Value root = xb::readMember(Value(c), "Rootmaske");
    return root.isString() ? root : Value();
}

// Under the field when its screen mask is open (never below the screen), else centred on the desktop.
xbp::XbPoint placement(const std::shared_ptr<XbpGet>& field)
{
    const xbp::XbSize desk = xbp::appDesktop()->currentSize();
    xbp::XbPoint pos = xbp::pointFromValue(CenterPos(xbp::sizeValue({calendar::Width, calendar::Height}),
                                                     xbp::sizeValue(desk)));
    if (!field)
        return pos;
    const std::string screen = field->ZemGetScreenMaske();
    if (screen.empty() || !ZemMasken::find(Value(screen)))
        return pos;
    const xbp::PartRef screenWindow = xbp::partFromValue(MskGet(Value(screen)));
    if (!screenWindow)
        return pos;
    // Coordinates grow upwards from the lower left corner, so subtracting the height puts the
    // calendar below the field. With the window at y 300 and the field at y 40 inside it, the
    // calendar's lower edge lies at 340 minus calendar::Height, or at 0 when that is negative.
    pos = screenWindow->currentPos();
    pos.x += field->currentPos().x;
    pos.y += field->currentPos().y - calendar::Height;
    if (pos.y < 0)
        pos.y = 0;
    return pos;
}

// Creates the month menu and the row of buttons near the upper edge of the drawing area. The
// blocks hold the window weakly, because the window owns the parts that own the blocks and a
// strong reference would keep it alive for good.
void buildStrip(const std::shared_ptr<XbpZemDialog>& cal, const Value& escape)
{
    const xbp::PartRef area = cal->drawingArea();
    const int y = area->currentSize().h - 25;
    std::weak_ptr<XbpZemDialog> weak = cal;

    auto menu = std::make_shared<xbp::XbpMenu>();
    menu->configure(area, nullptr, {}, {}, {}, false);
    menu->create();
    for (int n = 1; n <= 12; ++n)
        menu->addItem(Value::array({Value(kMonthItems[n - 1]), Value(xb::makeBlock([weak, n](Args) {
                                        // The last argument true makes the number a month of the
                                        // year instead of a step: 3 means März here, while the
                                        // buttons pass 1 or -12 without it.
                                        if (auto c = weak.lock())
                                            DisplayMonth(Value(n), Value(c), Value(), Value(), Value(true));
                                        return Value();
                                    }))}));

    // The position is kept as a double and rounded only for each button, so half pixels do not add
    // up. The strip runs 5, 42.5, 67.5, 105, 130, 167.5, which places the buttons at 5, 43, 68,
    // 105, 130 and 168.
    double x = 5;
    for (const StripButton& b : kStrip) {
        auto button = std::make_shared<xbp::XbpPushButton>();
        button->caption = Value(b.bitmap);
        button->autoSize = true;
        button->group = xbe::GROUP_END;
        button->configure(area, nullptr, {int(std::lround(x)), y}, {16, 16}, {}, true);
        button->setToolTipText(b.tip);
        // A button holding the focus receives the keys itself, so each one needs the Esc handler
        // too.
        button->setSlot("keyboard", escape);
        const int months = b.months;
        // The captured menu pointer keeps the menu alive as long as the buttons exist; nothing
        // else holds it after this function returns.
        button->setSlot("activate", [weak, months, menu](const Value&, const Value&, xbp::XbpPart& self) {
            auto c = weak.lock();
            if (!c)
                return Value();
            if (months == kMonthMenu) {
                menu->popUp(c->drawingArea(), self.currentPos());
            } else if (months == kToday) {
                c->cargo = today();
                DisplayMonth(Value(), Value(c));
            } else {
                DisplayMonth(Value(months), Value(c));
            }
            return Value();
        });
        button->create();
        x += b.lastOfGroup ? kGroupGap : kButtonStep;
    }
}

}  // namespace

Value PickdateMarked() { return g_marked; }

// The zebra colour for the grid (made on the first opening; the grid's default before that).
int pickdateZebraColour() { return g_zebra.isNumeric() ? int(g_zebra.asNum()) : xbe::clr::rgb(240, 240, 240); }

// After this the next opening takes its default date again, since Pick_A_Date sets the mark only
// while it is NIL.
void PickdateReset()
{
    g_marked = Value();
    g_zebra = Value();
}

// Opens the calendar, or brings the one already open for this owner to the front. With a field the
// picked date goes into the field and the window closes; without one, dateBlock runs for each pick
// and the window stays open until it is cancelled.
void Pick_A_Date(const Value& getObj, const Value& modalArg, const Value& maskArg, const Value& objArg,
                 const Value& dateBlock, const Value& defaultDate, const Value& weekBlock)
{
    OXA_PROC("PICK_A_DATE");
    const xbp::PartRef focus = xbp::appFocus();
    const auto field = XbpGet::of(getObj);
    // Anything but a logical value, NIL included, means modal.
    const bool modal = !modalArg.isLogical() || modalArg.asBool();
    Value mask = maskArg;
    if (!mask.isString() && field)
        mask = rootMaskOf(*field);
    const Value owner = objArg.isNil() ? getObj : objArg;
    // A default date counts only while no date is marked yet; later openings keep the shared mark.
    if (g_marked.isNil())
        g_marked = defaultDate.isDate() && !defaultDate.asDate().empty() ? defaultDate : today();
    if (g_zebra.isNil())
        g_zebra = Value(xbe::clr::rgb(240, 240, 240));
    if (!mask.isString())
        mask = Value("XXXXXX");
    const std::string ownerMask = mask.asStr();
    // For an owner mask "ADR" this gives "ADRCALGET" with a field and "ADRCAL" without, so both
    // kinds can be open side by side.
    const std::string calMask = ownerMask + "CAL" + (field ? "GET" : "");

    if (auto open = registeredCalendar(calMask)) {
        xbp::setAppFocus(open);
        open->show();
        return;
    }
    if (xb::alltrim(ownerMask).empty())
        return;
    // This comes after the early returns, so that an opening which only refocuses an existing
    // calendar does not make the owner modal a second time; the close releases it just once.
    if (modal)
        MskModal(mask);

    auto cal = std::make_shared<XbpZemDialog>();
    cal->configure(xbp::appDesktop(), xbp::partFromValue(owner), placement(field),
                   {calendar::Width, calendar::Height}, {}, false);
    cal->icon = 1;
    cal->taskList = true;
    cal->m(ZM::ZemMaske) = Value(calMask);
    cal->cargo = field ? field->m(GM::original) : g_marked;

    // The two calendar blocks; they hold the window weakly (it holds them).
    std::weak_ptr<XbpZemDialog> weak = cal;
    const Value fieldValue = field ? Value(field) : Value();
    const Value focusValue = focus ? Value(focus) : Value();
    auto end = [weak, fieldValue, modal, mask, dateBlock, calMask, focusValue](bool cancel) {
        if (auto c = weak.lock())
            Pick_A_date_End(Value(c), fieldValue, Value(modal), mask, dateBlock, Value(calMask), focusValue,
                            Value(cancel));
    };
    // The third block argument is the clicked part, whose cargo carries its date. The strong
    // pointer taken here keeps the window alive while the end function removes it from the
    // registry.
    const Value endBlock(xb::makeBlock([weak, end](Args a) {
        auto c = weak.lock();
        if (!c)
            return Value();
        c->cargo = xb::readMember(arg(a, 2), "cargo");
        end(false);
        return Value();
    }));
    const Value closeBlock(xb::makeBlock([weak, end](Args) {
        if (auto c = weak.lock()) {
            // With cargo emptied, the end function finds no date and delivers nothing.
            c->cargo = Value();
            end(true);
        }
        return Value();
    }));

    cal->m(ZM::ZemPicklistArr) = Value::array(calendar::Days + calendar::WeekRows);
    cal->m(ZM::ZemPickListFunc) = weekBlock;
    // Minimum and maximum share the same height, so the user can change only the width.
    cal->minSize = {calendar::Width, calendar::Height};
    cal->maxSize = {calendar::MaxWidth, calendar::Height};
    cal->setSlot("close", closeBlock);
    // The resize slot is set before the header exists, so both share this holder. It stays NIL
    // until the header is built further down.
    auto heading = std::make_shared<Value>();
    cal->setSlot("resize", Value(xb::makeBlock([weak, heading](Args a) {
        if (auto c = weak.lock())
            ZemResizeCalendar(arg(a, 1), Value(c), *heading);
        return Value();
    })));
    cal->setName(ZemDef().GetXbpId());
    cal->m(ZM::MainTitle) = Value("");
    cal->m(ZM::IndexTitle) = Value("");
    cal->create();

    cal->m(ZM::ZemSelectFunc) = endBlock;
    cal->m(ZM::ZemDispFunc) = Value();
    cal->m(ZM::ZemColorBG) = Value(calendar::PredicateColour);
    const xbp::PartRef area = cal->drawingArea();
    area->setSlot("wheel", Value(xb::makeBlock([weak](Args a) {
        auto c = weak.lock();
        if (!c)
            return Value();
        const Value redraw(xb::makeBlock([weak](Args) {
            if (auto again = weak.lock())
                DisplayMonth(Value(), Value(again));
            return Value();
        }));
        ZemWheelCalendar(arg(a, 1), redraw, Value(c));
        return Value();
    })));

    // The mask window registers itself; until it does, the registry record is written here.
    std::vector<Value> registration;
    // Without a field the owner goes along as the sixth argument; a field calendar registers with
    // no arguments.
    if (!field)
        registration = {Value(), Value(), Value(), Value(), Value(), owner};
    xb::sendMethod(Value(cal), "ZemMskNew", registration);
    if (!registeredCalendar(calMask)) {
        MaskRegistration reg;
        reg.window = Value(cal);
        if (auto ownerWindow = XbpZemDialog::of(owner); ownerWindow && !field)
            reg.parentName = Value(ownerWindow->maske());
        MskRegister(calMask, reg);
    }

    // Esc cancels, as the standard key traps of a mask do.
    const Value escape(xb::makeBlock([weak](Args a) {
        auto c = weak.lock();
        if (!c || arg(a, 0).toNum() != kEsc)
            return Value(false);
        // The close is posted rather than run here, so the window is not taken down inside its own
        // key handler.
        c->post(xbe::P_Close);
        return Value(true);
    }));
    area->setSlot("keyboard", escape);
    cal->setSlot("keyboard", escape);
    buildStrip(cal, escape);

    area->setFontCompoundName("8.Arial");
    *heading = ZemCalendarHeader(Value(cal));

    xbp::setAppFocus(cal);
    DisplayMonth(Value(), Value(cal));
    // The window was configured hidden and appears only now, with its month already drawn.
    cal->show();
}

// Delivers the date in cargo, if there is one, and closes the calendar for a field or a cancel. A
// pick in a block calendar returns early, leaving the window registered and its owner modal.
void Pick_A_date_End(const Value& calendarV, const Value& fieldV, const Value& modal, const Value& mask,
                     const Value& dateBlock, const Value& calendarMask, const Value& focusV, const Value& close)
{
    OXA_PROC("PICK_A_DATE_END");
    auto cal = XbpZemDialog::of(calendarV);
    if (!cal)
        return;
    const auto field = XbpGet::of(fieldV);
    const bool cancel = close.toBool();
    const bool closing = field || cancel;
    // A calendar that has closed already (a second close event) changes nothing more.
    if (!calendarMask.isString() || registeredCalendar(calendarMask.asStr()) != cal)
        return;
    xbp::PartRef focus = xbp::partFromValue(focusV);
    if (cal->cargo.isDate()) {
        const Value chosen = cal->cargo;
        if (field) {
            // The original value is put back after SetData, so it stays what it was before the
            // pick whatever SetData does to it.
            const Value before = field->m(GM::original);
            field->SetData(chosen);
            field->m(GM::original) = before;
            // After a pick the focus belongs to the field; after a cancel it returns to the part
            // that had it before the opening.
            focus = nullptr;
        } else if (dateBlock.isBlock()) {
            g_marked = chosen;
            xb::evalBlockWith(dateBlock, chosen);
        }
    }
    // The owner was made modal once at the opening: it is released once, when the calendar closes.
    if (modal.toBool() && closing)
        MskModal(mask, false);
    if (!closing)
        return;
    Mskdel(calendarMask);
    if (focus && focus->isCreated()) {
        xbp::setAppFocus(focus);
    } else if (field) {
        xbp::setAppFocus(field);
        field->setInputFocus();
    }
}

// Moves the mark by one day per wheel event. Only the sign of the second array element counts: 120
// and 360 both go back one day, -120 goes forward one. Day numbers carry across month and year
// ends, so one day after 31 January is 1 February. An amount of 0 keeps the day but still runs the
// block.
void ZemWheelCalendar(const Value& wheel, const Value& block, const Value& calendarV)
{
    const double amount = wheel.isArray() && wheel.arrayLen() >= 2 ? wheel[1].toNum() : 0;
    Date marked = g_marked.isDate() && !g_marked.asDate().empty() ? g_marked.asDate() : Date::today();
    if (amount > 0)
        marked = Date(marked.jd - 1);
    else if (amount < 0)
        marked = Date(marked.jd + 1);
    g_marked = Value(marked);
    // Cargo must hold the new day before the block runs, because the block redraws the month from
    // the window.
    if (auto cal = XbpZemDialog::of(calendarV))
        cal->cargo = g_marked;
    if (block.isBlock())
        xb::evalBlock(block);
}

// Shows a date coming from outside in the open block calendar, today when it is empty or no date.
// The focus is noted first and restored last, so the user's input position survives the redraw.
// Without an open calendar the shared mark stays untouched.
void ZemSyncPickdate(const Value& date, const Value& mask)
{
    const xbp::PartRef focus = xbp::appFocus();
    auto cal = blockCalendar(mask);
    if (!cal)
        return;
    g_marked = date.isDate() && !date.asDate().empty() ? date : today();
    cal->cargo = g_marked;
    DisplayMonth(Value(), Value(cal));
    focusBack(focus);
}

// Stores the display block and redraws at once, so its effect shows without a change of month.
void ZemSetPickdateShowFunc(const Value& block, const Value& mask)
{
    const xbp::PartRef focus = xbp::appFocus();
    auto cal = blockCalendar(mask);
    if (!cal)
        return;
    cal->m(ZM::ZemDispFunc) = block;
    DisplayMonth(Value(), Value(cal));
    focusBack(focus);
}

Value ZemGetPickdateObj(const Value& mask)
{
    auto cal = blockCalendar(mask);
    return cal ? Value(cal) : Value();
}

// Goes through the close slot, so the cancel path runs in full: the modal owner is released and
// the registry entry removed.
void ZemPickdateClose(const Value& mask)
{
    if (auto cal = blockCalendar(mask))
        cal->callSlot("close", Value(), Value());
}

// Makes the functions callable by name from macros. The strings are what callers look up, so
// renaming a C++ function must leave its string as it is. Only ZemGetPickdateObj hands back a
// result; the others return NIL.
void registerCalendarFunctions()
{
    xb::registerFunction("Pick_A_Date", [](Args a) {
        Pick_A_Date(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6));
        return Value();
    });
    xb::registerFunction("Pick_A_date_End", [](Args a) {
        Pick_A_date_End(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7));
        return Value();
    });
    xb::registerFunction("ZemWheelCalendar", [](Args a) {
        ZemWheelCalendar(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
    xb::registerFunction("ZemSyncPickdate", [](Args a) {
        ZemSyncPickdate(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("ZemSetPickdateShowFunc", [](Args a) {
        ZemSetPickdateShowFunc(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("ZemGetPickdateObj", [](Args a) { return ZemGetPickdateObj(arg(a, 0)); });
    xb::registerFunction("ZemPickdateClose", [](Args a) {
        ZemPickdateClose(arg(a, 0));
        return Value();
    });
    xb::registerFunction("DisplayMonth", [](Args a) {
        DisplayMonth(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
    xb::registerFunction("ZemResizeCalendar", [](Args a) {
        ZemResizeCalendar(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
}

}  // namespace zem
