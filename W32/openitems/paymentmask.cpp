#include "W32/openitems/paymentmask.h"

#include "W32/documents/docfields.h"
#include "W32/openitems/payment.h"
#include "W32/openitems/rules.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/tooltips.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/linklabels.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace w32::openitems {

using namespace zem;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
namespace doc = w32::documents;

namespace {

constexpr const char* kAmountPicture = "@Z 99,999,999.99";
constexpr const char* kFont = "8.Helv.normal";
// The labels take up to 130 pixels ("Gesamt Forderung : "); the notes stand right of the value texts.
constexpr double kLabelX = 5, kFieldX = 140, kLabelWidth = kFieldX - 10;
constexpr double kButtonX = kFieldX + 175;
constexpr int kMaxLines = 15;
constexpr int kAddressLines = 7;  // more lines than this: street, town, remark, telephone
constexpr int kExtraLines = 12;   // more lines than this: the delivery and invoice addresses

double fs(int i) { return ZemDef().fs(i).toNum(); }

std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }
std::string rtrimmed(const std::string& s) { return std::string(xb::rtrim(s)); }

// A field's raw text (untrimmed) of the area's current record; "" when missing.
std::string rawText(dbe::WorkArea* wa, const char* field)
{
    const int pos = wa ? wa->fieldPos(field) : 0;
    return pos ? wa->fieldGet(pos).toStr() : std::string();
}

std::string amountText(double v) { return xb::xbTransform(Value(v), kAmountPicture); }
// The amounts of the notes and the rate as the amounts are shown, without blanks.
std::string noteAmount(double v) { return xb::trimBlanks(xb::xbTransform(Value(cents(v)), "99,999,999.99")); }

// What one mask keeps between its refreshes.
struct MaskState {
    std::string account;
    xb::Date date;
    double amount = 0;
    Value controls;     // the amount field and the fourteen value texts
    Value lines;        // the customer panel's texts, made at the first refresh
    Value lastRec;      // the record last shown
    Value customerRef;  // its customer
    Value bankNames;
    // What the two display blocks read: the customer panel's group and reference text, the list.
    std::weak_ptr<XbpZemStatic> panel;
    Value topText;
    Value browse;
    std::string alias;
    // The item the figures were filled with: the one a payment posted from the mask is for.
    std::optional<ChosenItem> chosen;
    std::weak_ptr<XbpZemDialog> window;
};

// The masks by their windows (GUI thread).
std::vector<std::pair<std::weak_ptr<XbpZemDialog>, std::weak_ptr<MaskState>>>& masks()
{
    static std::vector<std::pair<std::weak_ptr<XbpZemDialog>, std::weak_ptr<MaskState>>> m;
    return m;
}

// Whether the chosen item has left the table (paid and deleted, or deleted, at another station); the area
// stays on its record.
bool chosenGone(dbe::WorkArea& item, const ChosenItem& chosen)
{
    const uint32_t here = item.recNo();
    item.goTo(chosen.rec);
    const bool gone = itemNow(item, chosen) == ItemNow::Gone;
    item.goTo(here);
    return gone;
}

// The customer panel, then the figures (the mask's two display blocks in their order).
void showCustomer(MaskState& st)
{
    if (auto r = st.panel.lock())
        st.lines = WuKunDisp(st.topText, st.browse, Value(r), st.lines, st.customerRef);
}
void showFigures(MaskState& st)
{
    auto b = XbpZemBrowse::of(st.browse);
    dbe::WorkArea* item = doc::areaOf(Value(st.alias));
    // While the clerk enters a payment, the mask keeps the item it shows when that item leaves the list
    // (paid or deleted at another station) and the list moves on: posting it then says so, instead of the
    // payment going to the item the list moved to.
    if (auto w = st.window.lock(); w && w->isVisible() && item && st.chosen && item->recNo() != st.chosen->rec &&
                                   chosenGone(*item, *st.chosen))
        return;
    const Value last = st.lastRec;
    Value amount(st.amount);
    WOpdDispM(st.controls, Value(st.alias), b ? Value(b->proNr()) : Value(kOpenItemList), st.lastRec, amount);
    st.amount = amount.toNum();
    if (item && !item->eof() && (last.isNil() || !st.chosen || last.toNum() != st.lastRec.toNum()))
        st.chosen = chosenItem(*item);
}

// The fourteen texts after the amount field and the colour of the rest, for the item the areas stand on.
struct Figures {
    double rest = 0;
    std::array<std::string, kPaymentDisplays - 1> text;
    int restColour = xbe::clr::BLUE;
};

Figures figuresOf(const OpAreas& a)
{
    Figures f;
    dbe::WorkArea* item = a.item;
    const double gross = opNum(item, "SUMMEB");
    const xb::Date date = opDate(item, "DATUM");
    const xb::Date due = faellig(a);
    // The discount at the running period's rate, or the first period's once both have passed.
    const double p = sktoPct(a, true);
    const int days = sktoTage(a);
    f.rest = rest(a);
    f.text[0] = amountText(f.rest);
    f.text[1] = amountText(opNum(item, "BEZAHLT"));
    f.text[2] = amountText(cents(gross - sktoBetrag(a)));
    f.text[3] = amountText(gross);
    f.text[4] = xb::dtoc(date.empty() ? date : xb::Date(date.jd + days));
    f.text[5] = xb::trimBlanks(xb::xbTransform(Value(p), "9,999.99")) + "%";
    f.text[6] = xb::dtoc(due);
    f.text[7] = amountText(gross);
    f.text[8] = amountText(opNum(item, "SUMME"));
    f.text[9] = opText(item, "KUNR");
    f.text[10] = xb::dtoc(date);
    f.text[11] = opText(item, "RECHNUNG");
    f.text[12] = " (abzgl. Skonto : " + noteAmount(gross - gross / 100 * p) + ")";
    f.text[13] = " (Skontobetrag  : " + noteAmount(gross / 100 * p) + ")";
    // Due before today: overdue.
    f.restColour = !due.empty() && due < opToday() ? xbe::clr::PINK : xbe::clr::BLUE;
    return f;
}

void setText(const Value& part, const std::string& s)
{
    if (auto t = std::dynamic_pointer_cast<xbp::XbpStatic>(xbp::partFromValue(part)))
        t->setCaption(Value(s));
}

// A data link of the mask to one of its values.
template <typename Get, typename Put>
Value link(const std::shared_ptr<MaskState>& s, Get get, Put put, const char* text)
{
    std::weak_ptr<MaskState> weak = s;
    return Value(xb::makeBlock(
        [weak, get, put](Args a) {
            auto st = weak.lock();
            if (!st)
                return Value();
            if (!arg(a, 0).isNil())
                put(*st, arg(a, 0));
            return get(*st);
        },
        text));
}

// One row of the mask, from the top.
enum class Row { Remark, Blank, Account, Date, Amount, Value, Note };
struct RowDef {
    Row kind;
    const char* label = "";
    int display = 0;  // the display control a value row (and its note) fills
    int note = 0;
};

const std::vector<RowDef>& maskRows()
{
    static const std::vector<RowDef> rows{
        {Row::Remark, "Bemerkung : "},
        {Row::Blank},
        {Row::Account, "Konto : "},
        {Row::Date, "am : "},
        {Row::Amount, "Eingang : ", 0},
        {Row::Blank},
        {Row::Blank},
        {Row::Value, "offene Forderung : ", 1},
        {Row::Value, "bereits gezahlt : ", 2},
        {Row::Value, "abzlg. Skonto : ", 3},
        {Row::Value, "Gesamt Forderung : ", 4},
        {Row::Blank},
        {Row::Value, "bis zum : ", 5},
        {Row::Value, "Skonto : ", 6},
        {Row::Value, "fällig am : ", 7},
        {Row::Note, "", 14},
        {Row::Value, "Betrag brutto : ", 8, 13},
        {Row::Value, "Betrag netto : ", 9},
        {Row::Blank},
        {Row::Value, "Kunde : ", 10},
        {Row::Value, "vom : ", 11},
        {Row::Value, "Rechnungs-Nr. : ", 12},
    };
    return rows;
}

struct Built {
    std::shared_ptr<XbpGet> amount;
    std::shared_ptr<XbpGet> remark;
    std::shared_ptr<XbpGet> date;
    std::shared_ptr<XbpGetCombobox> account;
    std::shared_ptr<xbp::XbpPushButton> post;
    Value topText;  // the label of the top row: the customer panel starts level with it
};

// Lays the rows out from the bottom row up (the layout's y grows upward), so that the first row is on top.
Built layRows(XbpZemStatic& grp, const std::shared_ptr<MaskState>& s, const std::string& alias)
{
    Built b;
    std::vector<Value> controls(kPaymentDisplays);
    const double row = fs(fs::RowHeight), ppc = fs(fs::PixelsPerChar), labelH = fs(fs::LabelHeight);
    LayoutCursor cursor;
    double y = fs(fs::LabelColumn);
    const auto& rows = maskRows();
    for (size_t r = rows.size(); r-- > 0;) {
        const RowDef& d = rows[r];
        cursor.V_y = Value(y);
        Value label;
        if (*d.label)
            label = Value(GrpTxtPos(grp, {.titel = Value(d.label), .x = Value(kLabelX), .y = Value(y),
                                          .lx = Value(kLabelWidth)}));
        switch (d.kind) {
        case Row::Blank:
            break;
        case Row::Remark:
            // Fifty characters, of which 35 are shown at a time: the window stays narrow enough for the
            // customer panel beside the rows.
            b.remark = GrpFieldPos(grp, {.field = Value(alias + "->BEMERKUNG"), .x = Value(kFieldX), .y = Value(y),
                                         .lx = Value(35 * ppc), .len = Value(50)});
            break;
        case Row::Account:
            b.account = GrpComboBox(
                grp, {.x = Value(kFieldX), .y = Value(y), .len = Value(25), .vorgabe = s->bankNames,
                      .dblock = link(
                          s, [](MaskState& m) { return Value(m.account); },
                          [](MaskState& m, const Value& v) { m.account = xb::trimBlanks(v.toStr()); },
                          "{|x| IIf(x == NIL, cKonto, cKonto := x)}")});
            // The combo box's list drops below its row, which ends higher.
            y += 8;
            break;
        case Row::Date: {
            auto date = b.date = GrpFieldPos(
                grp, {.x = Value(kFieldX), .y = Value(y), .len = Value(12),
                      .dblock = link(
                          s, [](MaskState& m) { return Value(m.date); },
                          [](MaskState& m, const Value& v) { m.date = v.isDate() ? v.asDate() : xb::Date(); },
                          "{|x| IIf(x == NIL, dDatum, dDatum := x)}")});
            if (date)
                ZemSetCalendarLink(label, Value(date));
            break;
        }
        case Row::Amount:
            b.amount = GrpFieldPos(grp, {.x = Value(kFieldX), .y = Value(y), .len = Value(12),
                                         .pict = Value("99,999,999.99"),
                                         .dblock = link(
                                             s, [](MaskState& m) { return Value(m.amount); },
                                             [](MaskState& m, const Value& v) { m.amount = v.toNum(); },
                                             "{|x| IIf(x == NIL, nBetrag, nBetrag := x)}")});
            controls[0] = b.amount ? Value(b.amount) : Value();
            break;
        case Row::Value:
        case Row::Note:
            break;
        }
        if (d.kind == Row::Value) {
            auto v = GrpTxtPos(grp, {.titel = Value(""), .x = Value(kFieldX), .y = Value(y),
                                     .lx = Value(12 * ppc), .ly = Value(labelH), .position = Value("R")});
            controls[size_t(d.display)] = Value(v);
        }
        if (d.note || d.kind == Row::Note) {
            const int n = d.note ? d.note : d.display;
            auto note = GrpTxtPos(grp, {.titel = Value(""), .x = Value(kFieldX + 12 * ppc + 10), .y = Value(y), .lx = Value(28 * ppc),
                                        .ly = Value(labelH), .position = Value("L")});
            controls[size_t(n)] = Value(note);
        }
        if (r == 0)
            b.topText = label;
        if (d.kind == Row::Amount && b.amount) {
            auto p = std::make_shared<xbp::XbpPushButton>();
            p->caption = Value("Buchen");
            p->autoSize = true;
            p->configure(grp.self(), nullptr, {int(kButtonX), int(y)}, {}, {}, true);
            p->group = xbe::GROUP_BEGIN;
            p->create();
            p->setFontCompoundName(kFont);
            auto tip = std::make_shared<MagicHelpLabel>();
            tip->ChangeId(Value("Zahlungseingang buchen"));
            p->helpLink = Value(tip);
            b.post = p;
        }
        y += row;
    }
    // The rows end here: the window is sized to them.
    grp.Offset_Y = Value(y - row);
    s->controls = Value::array(std::move(controls));
    return b;
}

// The posting block: the payment of the three fields, then the figures of the item the list now stands
// on, read anew (a posting on the same item changed them).
Value postingBlock(const std::shared_ptr<MaskState>& s, const Built& b, const std::string& alias, const Value& browse,
                   const std::weak_ptr<XbpZemDialog>& mask, const std::string& maskName)
{
    std::weak_ptr<MaskState> weak = s;
    std::weak_ptr<XbpGet> amount = b.amount;
    std::weak_ptr<XbpGetCombobox> account = b.account;
    std::weak_ptr<XbpGet> date = b.date;
    const Value browseRef = browse;
    return Value(xb::makeBlock(
        [weak, amount, account, date, alias, browseRef, mask, maskName](Args) {
            auto st = weak.lock();
            auto a = amount.lock();
            if (!st || !a)
                return Value();
            auto c = account.lock();
            auto d = date.lock();
            auto w = mask.lock();
            WOpdBuchen(Value(a), d ? Value(d) : Value(st->date), c ? Value(c) : Value(st->account), Value(alias),
                       browseRef, w ? Value(w) : Value(), Value(maskName), st->bankNames);
            st->lastRec = Value();
            showCustomer(*st);
            showFigures(*st);
            return Value();
        },
        "{|| WOpdBuchen(oBetrag, oDatum, oKonto, cAlias, oBrowse, oDlg, cMaske, aKonten), nLastRec := NIL, "
        "Eval(bDisp)}"));
}

}  // namespace

std::vector<std::string> customerPanelTexts(const std::string& itemAlias, const std::string& addressAlias,
                                            const std::string& extraAlias, int lines)
{
    std::vector<std::string> out;
    dbe::WorkArea* item = doc::areaOf(Value(itemAlias));
    dbe::WorkArea* a = doc::areaOf(Value(addressAlias));
    if (!a || a->eof())
        return out;
    auto add = [&out](const std::string& s) { out.push_back(s); };
    const std::string name = xb::trimBlanks(rtrimmed(rawText(a, "VORNAME")) + " " + rawText(a, "NAME"));
    if (!name.empty())
        add(name);
    for (const char* f : {"ZUSATZ", "ZUSATZII"})
        if (const std::string s = opText(a, f); !s.empty())
            add(s);
    if (lines > kAddressLines) {
        add(opText(a, "STRASSE"));
        add("");
        add(xb::trimBlanks(rtrimmed(rawText(a, "LCODE")) + " " + rtrimmed(rawText(a, "PLZ")) + " " +
                           rawText(a, "ORT")));
        add(rawText(a, "BEMERK"));
        add("Telefon : " + rawText(a, "TELEFON"));
    }
    if (lines > kExtraLines) {
        add("");
        add("");
        dbe::WorkArea* extra = doc::areaOf(Value(extraAlias));
        const std::string delivery = opText(item, "DATAREFNR1"), invoice = opText(item, "DATAREFNR2");
        if (extra && (!delivery.empty() || !invoice.empty())) {
            const uint32_t rec = extra->recNo();
            const auto line = [&](const char* prefix, const std::string& ref) {
                if (!ref.empty() && doc::seekUnderTag(*extra, "AZADRREF", Value(xb::padR(ref, 10))) && !extra->eof())
                    add(prefix + opText(extra, "NAME") + " " + rawText(extra, "ORT"));
            };
            line("LA: ", delivery);
            line("RA: ", invoice);
            extra->goTo(rec);
        }
    }
    if (out.size() > size_t(lines))
        out.resize(size_t(lines));
    return out;
}

Value WuKunDisp(const Value& refText, const Value& browse, const Value& group, const Value& linesArg, Value& customerRef)
{
    auto b = XbpZemBrowse::of(browse);
    auto grp = XbpZemStatic::of(group);
    if (!grp)
        return linesArg;
    const Value nr = b ? Value(b->proNr()) : (browse.isNumeric() ? browse : Value(kOpenItemList));
    const std::string itemAlias = b ? b->alias() : MskAliasget(nr, Value(slot::Wopdeb)).toStr();
    const std::string addressAlias = MskAliasget(nr, Value(slot::Adressen)).toStr();
    const std::string extraAlias = MskAliasget(nr, Value(slot::AzAdr)).toStr();
    dbe::WorkArea* item = doc::areaOf(Value(itemAlias));
    dbe::WorkArea* address = doc::areaOf(Value(addressAlias));
    const std::string ref = rawText(item, "DATAREFNRK");
    // The customer list's address area is its own too: seeking it never moves the address list.
    if (address && item && rawText(address, "DATAREFNR") != ref)
        doc::seekUnderTag(*address, "ADRDREF", Value(xb::padR(ref, 10)));
    customerRef = Value(ref);

    Value lines = linesArg;
    if (!lines.isArray() || lines.arrayLen() == 0) {
        std::vector<Value> made;
        auto top = xbp::partFromValue(refText);
        double y = top ? top->currentPos().y : grp->currentSize().h - fs(fs::LabelColumn);
        const double w = std::max(0.0, grp->currentSize().w - 15.0);
        for (int i = 0; i < kMaxLines; ++i) {
            auto t = grp->DispTExt(Value(""), Value::array({Value(15), Value(y)}),
                                   Value::array({Value(w), Value(fs(fs::LabelHeight))}), Value("L"));
            t->setFontCompoundName(kFont);
            t->setCaption(Value(""));
            made.emplace_back(t);
            y -= fs(fs::RowHeight);
            if (y < 20)
                break;
        }
        lines = Value::array(std::move(made));
    } else {
        for (const Value& l : lines.asArray().items)
            setText(l, "");
    }
    const int count = int(lines.arrayLen());
    const std::vector<std::string> texts =
        address && !address->eof() ? customerPanelTexts(itemAlias, addressAlias, extraAlias, count)
                                   : std::vector<std::string>{};
    for (size_t i = 0; i < texts.size() && i < size_t(count); ++i)
        setText(lines[i], texts[i]);
    return lines;
}

void WOpdDispM(const Value& controls, const Value& alias, const Value& browse, Value& lastRec, Value& amount)
{
    const OpAreas a = resolveAreas(browse, alias, Value(), Value());
    if (!a.item || !controls.isArray() || controls.arrayLen() < size_t(kPaymentDisplays))
        return;
    const double rec = double(a.item->recNo());
    if (lastRec.isNumeric() && lastRec.asNum() == rec)
        return;
    const Figures f = figuresOf(a);
    amount = Value(f.rest);
    if (auto field = XbpGet::of(controls[0]))
        field->SetData(Value(f.rest));
    for (size_t i = 0; i < f.text.size(); ++i)
        setText(controls[i + 1], f.text[i]);
    if (auto t = std::dynamic_pointer_cast<xbp::XbpStatic>(xbp::partFromValue(controls[1])))
        t->setColorFG(f.restColour);
    lastRec = Value(rec);
}

void WopdebM(const Value& list, const Value& browse, const Value& maskArg, const Value& aliasArg, const Value& layout,
             const Value& file, const Value& rights, const Value& bankNames)
{
    (void)layout;
    auto owner = XbpZemDialog::of(list);
    auto b = XbpZemBrowse::of(browse);
    if (!owner)
        return;
    const std::string maskName = trimmed(maskArg).empty() ? "532M" : trimmed(maskArg);
    const std::string alias = listwin::aliasOr(aliasArg);
    dbe::WorkArea* item = doc::areaOf(Value(alias));

    auto s = std::make_shared<MaskState>();
    s->date = opToday();
    s->amount = cents(opNum(item, "SUMMEB") - opNum(item, "BEZAHLT"));
    s->bankNames = bankNames.isArray() ? bankNames : Value::array();
    // With a choice of accounts the last is taken; a single one the clerk names himself.
    if (s->bankNames.arrayLen() >= 2)
        s->account = s->bankNames[s->bankNames.arrayLen() - 1].toStr();

    const Value mask(maskName);
    auto d = listwin::openRecordMask(list, mask, alias);
    auto grp = listwin::maskGroup(*d, mask, std::string(), kFieldX);
    grp->Proz_X = Value(60);
    const Built built = layRows(*grp, s, alias);

    // The customer panel: the right 40 per cent.
    const xbp::PartRef area = d->drawingArea();
    auto right = GrpStdOPen({.owner = Value(area), .x = Value(area->currentPos().x), .y = Value(area->currentPos().y),
                             .lx = Value(area->currentSize().w), .ly = Value(area->currentSize().h), .maske = mask});
    right->Proz_X = Value(40);
    right->Ausrichtung = Value("M");

    listwin::fitWindow(*d, *grp);
    // The rows take 60 per cent of the width: the window is widened for the panel beside them.
    {
        const xbp::XbSize outer = d->currentSize(), inner = area->currentSize();
        const int frameW = std::max(0, outer.w - inner.w);
        const int w = int(inner.w / 0.6) + frameW;
        d->maxSize = {std::max(d->maxSize.w, w), d->maxSize.h};
        d->applyWindowFlags();
        d->setSize({w, outer.h});
        area->setSize({w - frameW, inner.h});
    }
    auto ctrl = listwin::controllerOver(d);
    ZemMskNew(*d, Value(ctrl), Value(true), rights, Value(alias), browse, list);
    ZemDialogStatResize(*d);
    (void)file;

    const std::weak_ptr<XbpZemDialog> weakMask = d;
    const Value post = postingBlock(s, built, alias, browse, weakMask, maskName);
    if (built.amount)
        built.amount->m(GM::EnterFunc) = post;
    if (built.post)
        built.post->setSlot("activate", [post](const Value&, const Value&, xbp::XbpPart&) {
            xb::evalBlock(post);
            return Value();
        });
    if (built.account && s->bankNames.arrayLen() >= 2)
        built.account->SetData(Args());

    // The registry keeps the blocks, and with them the state, until the mask closes.
    s->panel = right;
    s->topText = built.topText;
    s->browse = browse;
    s->alias = alias;
    s->window = d;
    std::erase_if(masks(), [](const auto& m) { return m.first.expired() || m.second.expired(); });
    masks().emplace_back(d, s);
    const Value customer(xb::makeBlock(
        [s](Args) {
            showCustomer(*s);
            return s->lines;
        },
        "{|| aLines := WuKunDisp(oRef, oBrowse, oGrp2, aLines, @cDataRefNrK)}"));
    const Value display(xb::makeBlock(
        [s](Args) {
            showFigures(*s);
            return Value();
        },
        "{|| WOpdDispM(aDisp, cAlias, nBrowse, @nLastRec, @nBetrag)}"));
    xb::evalBlock(customer);
    xb::evalBlock(display);

    if (built.amount) {
        // Entered, the amount is marked whole: what the clerk types replaces it.
        std::weak_ptr<XbpGet> weakAmount = built.amount;
        built.amount->setSlot("setInputFocus", [weakAmount](const Value&, const Value&, xbp::XbpPart&) {
            if (auto a = weakAmount.lock())
                a->markWholeUntilKey(true);
            return Value();
        });
        xbp::setAppFocus(built.amount);
        MskSetFirstget(mask, Value(built.amount));
    }
    MskSetCodeblock(mask, customer);
    MskSetCodeblock(mask, display);
    d->cargo = Value::array({Value(listwin::recNoOf(alias)), Value(listwin::recNoOf(alias)), Value(alias)});
}

std::optional<ChosenItem> paymentMaskItem(const Value& maskWindow)
{
    const auto window = XbpZemDialog::of(maskWindow);
    for (const auto& [w, state] : masks())
        if (auto st = state.lock(); st && window && w.lock() == window)
            return st->chosen;
    return std::nullopt;
}

void registerPaymentMask()
{
    xb::registerFunction("WopdebM", [](Args a) {
        WopdebM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7));
        return Value();
    });
    xb::registerFunction("WOpdDispM", [](Args a) {
        Value last = arg(a, 3), amount = arg(a, 4);
        WOpdDispM(arg(a, 0), arg(a, 1), arg(a, 2), last, amount);
        if (a.size() > 3)
            a[3] = last;
        if (a.size() > 4)
            a[4] = amount;
        return Value();
    });
    xb::registerFunction("WuKunDisp", [](Args a) {
        Value ref = arg(a, 4);
        const Value lines = WuKunDisp(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), ref);
        if (a.size() > 4)
            a[4] = ref;
        return lines;
    });
}

}  // namespace w32::openitems
