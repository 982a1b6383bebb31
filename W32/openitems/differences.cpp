/*
 * Runs a window that splits an amount over rows and holds its caller in an event loop of its own
 * until the split is accepted or dropped. WOpdEnterDivBuch creates one shared State, lays out
 * fields whose data links write into it, and pumps events until tryClose or cancel sets its done
 * flag. The open rest is computed live from the fields, while the returned rows come from State
 * after tryClose has pulled the fields in. Sums are compared in whole cents, so binary fractions
 * cannot leave a false remainder.
 */
#include "W32/openitems/differences.h"

#include "W32/openitems/okbutton.h"
#include "W32/openitems/payment.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"

#include <array>
#include <cmath>

namespace w32::openitems {

using namespace zem;
using xb::arg;
using xb::Args;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

namespace {

constexpr const char* kTitle = "Zahlungsdifferenzen";
constexpr int kRows = 3;

DifferencesHook& hook()
{
    static DifferencesHook h;
    return h;
}

// Rounds instead of cutting: 0.29 * 100 lands just below 29 in binary, and truncation would give
// 28. Negative amounts round the same way.
long long toCents(double amount) { return std::llround(amount * 100); }

std::string restText(long long cents) { return xb::moneyText(double(cents) / 100) + " EUR"; }

// What the dialog edits, and how it ended.
struct State {
    // Filled by the data links under the same index as the fields below; it can lag behind the
    // screen until tryClose calls GetData.
    std::array<double, kRows> amount{};
    std::array<std::string, kRows> account{};
    std::array<std::shared_ptr<XbpGet>, kRows> amountField;
    std::array<std::shared_ptr<XbpGetCombobox>, kRows> accountBox;
    std::shared_ptr<XbpGetText> rest;
    // In cents and fixed once the dialog opens; the rows are measured against it.
    long long difference = 0;
    std::string wkonten;
    bool done = false;
    Value result;  // NIL: cancelled
};

// The rest the rows leave, from what the fields show now.
long long openRest(const State& s)
{
    // With a difference of 50.00 this starts at 5000; rows of 30.00 and 25.00 leave -500, so
    // overshooting counts as open just like a shortfall.
    long long rest = s.difference;
    for (const auto& f : s.amountField)
        if (f)
            rest -= toCents(f->m(GM::value).toNum());
    return rest;
}

void showRest(const State& s)
{
    if (!s.rest)
        return;
    const long long rest = openRest(s);
    s.rest->setCaption(Value(restText(rest)));
    s.rest->setColorFG(rest != 0 ? xbe::clr::PINK : xbe::clr::BLUE);
}

// OK: the rows must add up and every row with an amount must name a bank account; otherwise message 2607
// says why and the dialog stays.
void tryClose(State& s)
{
    // All rows are taken over before anything is checked, because the rest is read from the fields
    // but the result is built from the stored amounts, and both must agree.
    for (int i = 0; i < kRows; ++i) {
        if (s.amountField[i])
            s.amountField[i]->GetData();
        // The text as shown: taking it with GetData would put an empty one into the list.
        if (s.accountBox[i])
            s.account[i] = xb::trimBlanks(s.accountBox[i]->editBuffer());
    }
    showRest(s);
    const long long rest = openRest(s);
    if (rest != 0) {
        Mess(Value(kDifferencesRefused), Value("es sind noch " + restText(rest) + " offen."));
        return;
    }
    std::vector<Value> rows;
    for (int i = 0; i < kRows; ++i) {
        // A row without an amount is dropped even if it names an account; a negative amount is
        // kept. If no row has an amount and the difference is 0, the result is an empty array,
        // which differs from the NIL of a cancel.
        const long long cents = toCents(s.amount[i]);
        if (cents == 0)
            continue;
        const double account = bankAccount(s.wkonten, s.account[i], true);
        if (account == 0) {
            Mess(Value(kDifferencesRefused),
                 Value("die Zeile " + std::to_string(i + 1) + " hat einen Betrag, aber kein Bankkonto."));
            // Puts the clerk on the box that needs an answer. Returning here discards the rows
            // gathered so far and leaves done unset, so the waiting loop goes on.
            if (s.accountBox[i])
                xbp::setAppFocus(s.accountBox[i]);
            return;
        }
        rows.push_back(Value::array({Value(double(cents) / 100), Value(account)}));
    }
    s.result = Value::array(std::move(rows));
    s.done = true;
}

void cancel(State& s)
{
    s.result = Value();
    s.done = true;
}

// A field's data link to a number of the state.
Value amountLink(const std::shared_ptr<State>& s, int i)
{
    // Called with NIL or no argument the block reads, otherwise it stores; either way it answers
    // the current amount. The text form counts rows from 1, the array from 0.
    return Value(xb::makeBlock(
        [s, i](Args a) {
            if (!arg(a, 0).isNil())
                s->amount[size_t(i)] = arg(a, 0).toNum();
            return Value(s->amount[size_t(i)]);
        },
        "{|x| IIf(x == NIL, nBetrag" + std::to_string(i + 1) + ", nBetrag" + std::to_string(i + 1) + " := x)}"));
}

Value accountLink(const std::shared_ptr<State>& s, int i)
{
    return Value(xb::makeBlock(
        [s, i](Args a) {
            // Trimmed as in tryClose, so the stored name has the same form whichever way it
            // arrives.
            if (!arg(a, 0).isNil())
                s->account[size_t(i)] = xb::trimBlanks(arg(a, 0).toStr());
            return Value(s->account[size_t(i)]);
        },
        "{|x| IIf(x == NIL, cKonto" + std::to_string(i + 1) + ", cKonto" + std::to_string(i + 1) + " := x)}"));
}

// The rows from the bottom up (the layout's y grows upward): the open rest, the three rows, the captions.
void layRows(XbpZemStatic& grp, const std::shared_ptr<State>& s, const Value& names)
{
    constexpr double kAmountX = 5, kComboGap = 10;
    LayoutCursor cursor;
    cursor.V_y = ZemDef().fs(fs::LabelColumn);
    // Only a placeholder figure: showRest replaces it once the fields hold their amounts.
    s->rest = GrpTxtPos(grp, {.titel = Value(restText(0)), .x = Value(kAmountX), .y = cursor.V_y, .lx = Value(105),
                              .position = Value("R")});
    GrpNewLine(Value(2));
    const Value items = names.isArray() ? names : Value::array();
    for (int i = 0; i < kRows; ++i) {
        auto f = GrpFieldPos(grp, {.field = Value(), .x = Value(kAmountX), .len = Value(12),
                                   .pict = Value("99,999,999.99"), .dblock = amountLink(s, i)});
        // Without its amount field a row gets no account box either, which is why the other
        // functions test both pointers before use.
        if (!f)
            continue;
        s->amountField[size_t(i)] = f;
        // The box is placed from the field's real width, so it stays 10 units clear of it if the
        // picture or the font changes.
        const double comboX = kAmountX + f->m(GM::SXpos).toNum() + kComboGap;
        s->accountBox[size_t(i)] = GrpComboBox(grp, {.x = Value(comboX), .y = f->m(GM::Ypos), .len = Value(25),
                                                    .vorgabe = items, .dblock = accountLink(s, i)});
        GrpNewLine();
        cursor.V_y = Value(cursor.V_y.toNum() + 5);
    }
    GrpNewLine();
    GrpTxtPos(grp, {.titel = Value("Betrag"), .x = Value(kAmountX), .y = cursor.V_y, .lx = Value(105),
                    .position = Value("R")});
    GrpTxtPos(grp, {.titel = Value("auf Konto"), .x = Value(128), .y = cursor.V_y, .lx = Value(120),
                    .position = Value("L")});
}

// Enter in any row is OK; every key refreshes the open rest.
void equipKeys(const std::shared_ptr<State>& s)
{
    // The state owns the fields that carry these blocks, so the blocks hold it weakly and do
    // nothing once it is gone.
    std::weak_ptr<State> weak = s;
    const Value ok(xb::makeBlock(
        [weak](Args) {
            if (auto st = weak.lock())
                tryClose(*st);
            return Value();
        },
        "{|| WOpdDivOk()}"));
    const Value every(xb::makeBlock(
        [weak](Args) {
            if (auto st = weak.lock())
                showRest(*st);
            return Value();
        },
        "{|| WOpdDivRest()}"));
    for (int i = 0; i < kRows; ++i) {
        if (auto& f = s->amountField[size_t(i)]) {
            f->m(GM::EnterFunc) = ok;
            f->m(GM::EveryKeyFunc) = Value::array({every});
        }
        // The account box takes pairs of block and key, so only Enter triggers OK here. It needs
        // no refresh of the rest, since choosing an account changes no amount.
        if (auto& c = s->accountBox[size_t(i)])
            c->EveryKeyFunc = Value::array({Value::array({ok, Value(xbe::K_ENTER)})});
    }
}

}  // namespace

Value WOpdEnterDivBuch(const Value& alias, const Value& maskName, const Value& bankNames, const Value& difference,
                       const Value& browse)
{
    (void)alias;
    // Unattended (the data server) nobody could answer it.
    if (ZemDef().getBool(ZD::IsDataServer))
        return Value();
    const std::string paymentMask =
        maskName.isString() && !xb::trimBlanks(maskName.asStr()).empty() ? xb::trimBlanks(maskName.asStr()) : "532M";
    // The default payment mask gives "532MDIV_B", so each payment mask has a dialog name of its
    // own.
    const std::string mask = paymentMask + "DIV_B";
    // The loop below keeps dispatching events, so this function can be entered again while a
    // dialog is waiting. The second call gets NIL at once, and the first goes on waiting for its
    // answer.
    if (auto open = XbpZemDialog::of(MskGet(Value(mask)))) {
        open->show();
        xbp::setAppFocus(open);
        return Value();
    }
    auto s = std::make_shared<State>();
    s->difference = toCents(difference.toNum());
    // The whole difference is offered in the last row, so the rest starts at 0 and the clerk only
    // has to move parts of it to other rows.
    s->amount[2] = double(s->difference) / 100;
    Value nr = browse;
    if (auto b = XbpZemBrowse::of(browse))
        nr = Value(b->proNr());
    s->wkonten = MskAliasget(nr, Value(slot::Wkonten)).toStr();
    // Names passed by the caller win; otherwise they are read from the same area that tryClose
    // later uses to turn a name into an account number.
    const Value names = bankNames.isArray() ? bankNames : [&] {
        std::vector<Value> v;
        for (const std::string& n : bankAccountNames(s->wkonten))
            v.emplace_back(n);
        return Value::array(std::move(v));
    }();

    const Value parent = MskGet(Value(paymentMask));
    GuiOpen o;
    o.titel = Value(kTitle);
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(mask);
    o.pobj = parent;
    auto d = GuiStdOPen(o);
    auto grp = listwin::maskGroup(*d, Value(mask), std::string(), 120);
    // The order matters: equipKeys needs the fields that layRows creates, and the window can be
    // fitted only once the group has its content.
    layRows(*grp, s, names);
    equipKeys(s);
    listwin::fitWindow(*d, *grp);

    // OK at the top left; it goes along when the window is resized.
    std::weak_ptr<State> weakState = s;
    addOkButton(d, [weakState] {
        if (auto st = weakState.lock())
            tryClose(*st);
    });
    auto escape = [weakState](const Value& key, const Value&, xbp::XbpPart&) {
        if (int(key.toNum()) == xbe::K_ESC)
            if (auto st = weakState.lock())
                cancel(*st);
        return Value();
    };
    // Set on both the drawing area and the dialog, so Esc cancels whichever of them receives the
    // key. A repeated cancel changes nothing.
    d->drawingArea()->setSlot("keyboard", escape);
    d->setSlot("keyboard", escape);
    // The close box only marks the state as cancelled; the window itself is removed after the loop
    // by Mskdel.
    d->setSlot("close", [weakState](const Value&, const Value&, xbp::XbpPart&) {
        if (auto st = weakState.lock())
            cancel(*st);
        return Value();
    });

    listwin::controllerOver(d);
    ZemMskNew(*d, Value(), Value(), Value(), Value(), Value(), parent);
    // The fields must be filled before showRest runs, because it reads them and not the state;
    // otherwise the full difference would show as open.
    for (int i = 0; i < kRows; ++i)
        if (auto& f = s->amountField[size_t(i)])
            f->SetData(Value(s->amount[size_t(i)]));
    showRest(*s);
    d->show();
    if (auto& first = s->amountField[0]) {
        first->setInputFocus();
        xbp::setAppFocus(first);
    }
    // The hook may already finish the dialog, in which case the loop below is never entered.
    if (auto& h = hook())
        h(d);
    // Also ends when the window is destroyed without OK or cancel; done is then still false and
    // the caller gets NIL.
    while (!s->done && d->isCreated()) {
        const Value ev = ZemAppEvent(Value(10));
        // Anything but a complete keyboard event is passed by. The rest is refreshed here as well,
        // so it follows keys typed outside the amount fields.
        if (ev.isArray() && ev.arrayLen() >= 2 && int(ev[0].toNum()) == xbe::P_Keyboard) {
            if (int(ev[1].toNum()) == xbe::K_ESC)
                cancel(*s);
            else
                showRest(*s);
        }
    }
    // Removes the mask under its name; if it stayed registered, the next call would find it above
    // and return NIL instead of asking.
    Mskdel(Value(mask));
    return s->done ? s->result : Value();
}

DifferencesHook setDifferencesHook(DifferencesHook h)
{
    // The old hook is moved out before it is overwritten, so a test can hand it back afterwards to
    // restore the previous state.
    DifferencesHook before = std::move(hook());
    hook() = std::move(h);
    return before;
}

void registerDifferences()
{
    xb::registerFunction("WOpdEnterDivBuch", [](Args a) {
        return WOpdEnterDivBuch(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
    });
}

}  // namespace w32::openitems
