/*
 * Shows who a document is for: ten address lines in the header mask and a footer with sales, open
 * items and dunning counts under a document list. WRechadrDisp makes the text controls when it
 * gets no usable array, then refills them from panelTexts, which looks up the customer and the
 * extra addresses. WRechFooter builds its group once, keeps it in the window's ZM slots and
 * fetches figures only when record and customer have changed. equipHeaderCustomer joins panel and
 * customer field through one shared state: the display block writes the customer number there, the
 * field's check reads it, so the display block runs once at the end.
 */
#include "W32/documents/headerpanel.h"

#include "W32/addresses/references.h"
#include "W32/documents/customercheck.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/upcalls.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/date.h"
#include "platform/value/object.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"

#include <array>
#include <optional>

namespace w32::documents {

namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using xb::arg;
using xb::Args;
using zem::ZM;

namespace {

constexpr const char* kFont = "8.Helv.normal";
// @Z prints a zero as blanks, so a customer without sales gets an empty count instead of 0; the
// amount picture does the same, and only its currency remains.
constexpr const char* kCountPicture = "@Z 99,999,999";
constexpr const char* kAmountPicture = "@Z 99,999,999.99";
constexpr int kDunningLevels = 4;

double fs(int i) { return zem::ZemDef().fs(i).toNum(); }

// A value that is not a string, such as a nil alias, becomes an empty string, which the callers
// treat as no alias given.
std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }
std::string rtrimmed(const std::string& s) { return std::string(xb::rtrim(s)); }

// The record and order of a work area, given back when the object goes.
class KeepPlace {
public:
    // End of file is noted apart from the record number, because the destructor has to go back
    // there on purpose and not to a record.
    explicit KeepPlace(dbe::WorkArea& wa) : wa_(wa), rec_(wa.recNo()), eof_(wa.eof())
    {
        orders_ = dbe::OrderLayer::of(wa);
        order_ = orders_ ? orders_->focus() : 0;
    }
    ~KeepPlace()
    {
        // The order goes back before the record, so the position is the last thing set and the
        // restored order cannot disturb it. The focus is touched only if a seek really changed it.
        if (orders_ && orders_->focus() != order_)
            orders_->setFocus(wa_, order_);
        // One past the last record is how a work area that stood at end of file is put there
        // again.
        wa_.goTo(eof_ ? wa_.lastRec() + 1 : rec_);
    }
    KeepPlace(const KeepPlace&) = delete;
    KeepPlace& operator=(const KeepPlace&) = delete;

private:
    dbe::WorkArea& wa_;
    dbe::OrderLayer* orders_ = nullptr;
    uint32_t rec_;
    bool eof_;
    int order_ = 0;
};

// Seeks key under the tag (in the current order when the table lacks it).
bool seekBy(dbe::WorkArea& wa, const char* tag, const std::string& key)
{
    dbe::OrderLayer* orders = dbe::OrderLayer::of(wa);
    if (orders && orders->orderByName(tag) > 0)
        return refs::seekUnder(wa, tag, key);
    return refs::seekHere(wa, key);
}

// "LA: " / "RA: " lines: the extra address's name and town.
std::string extraLine(const char* prefix, dbe::WorkArea& extra)
{
    return prefix + xb::trimBlanks(refs::fieldText(extra, "NAME")) + " " + rtrimmed(refs::fieldText(extra, "ORT"));
}

// The ten texts of the panel, element 1 first.
using PanelTexts = std::array<std::string, kPanelLines>;

// Element 1 is the lowest line on screen. All ten texts stay empty when there is no header, no
// address table, no customer reference or no matching address, which wipes the previous customer
// from the panel. On success the address area is left standing on the customer; only the
// extra-address area gets its place back.
PanelTexts panelTexts(dbe::WorkArea* head, dbe::WorkArea* addresses, dbe::WorkArea* extra)
{
    PanelTexts t;
    const std::string ref = head ? refs::fieldText(*head, "DATAREFNRK") : std::string();
    if (!head || !addresses || xb::trimBlanks(ref).empty() || !seekBy(*addresses, "ADRDREF", ref))
        return t;
    dbe::WorkArea* display = addresses;
    // Declared outside the block below because display may point to the extra area, whose fields
    // are read until the end of the function. Restoring the place any earlier would print some
    // other address.
    std::optional<KeepPlace> keep;
    const std::string delivery = xb::trimBlanks(refs::fieldText(*head, "DATAREFNR1"));
    const std::string invoice = xb::trimBlanks(refs::fieldText(*head, "DATAREFNR2"));
    if (extra && (!delivery.empty() || !invoice.empty())) {
        keep.emplace(*extra);
        // The delivery address is looked up before the invoice address. Both seeks move the same
        // work area, and display can switch to it only after the invoice seek, so it must stand on
        // the invoice address from then on.
        if (!delivery.empty() && seekBy(*extra, "AZADRREF", delivery))
            t[0] = extraLine("LA: ", *extra);
        if (!invoice.empty() && seekBy(*extra, "AZADRREF", invoice)) {
            t[1] = extraLine("RA: ", *extra);
            // A customer without a name is shown by his invoice address.
            if (xb::trimBlanks(refs::fieldText(*addresses, "NAME") + refs::fieldText(*addresses, "VORNAME") +
                               refs::fieldText(*addresses, "ZUSATZ"))
                    .empty())
                display = extra;
        }
    }
    t[2] = rtrimmed(refs::fieldText(*addresses, "BEMERK"));
    dbe::WorkArea& d = *display;
    t[3] = xb::trimBlanks(refs::fieldText(d, "LCODE")) + " " + xb::trimBlanks(refs::fieldText(d, "PLZ")) + " " +
           rtrimmed(refs::fieldText(d, "ORT"));
    t[4] = rtrimmed(refs::fieldText(d, "STRASSE"));
    // The lines from here on close up, so an empty addition leaves no gap. With both additions
    // present the name is t[7] and the first name t[8]; with none they are t[5] and t[6], and the
    // rest stays empty. At most index 8 is reached, inside the ten elements.
    size_t line = 5;
    for (const char* f : {"ZUSATZII", "ZUSATZ"})
        if (const std::string s = rtrimmed(refs::fieldText(d, f)); !xb::trimBlanks(s).empty())
            t[line++] = s;
    t[line++] = rtrimmed(refs::fieldText(d, "NAME"));
    t[line] = rtrimmed(refs::fieldText(d, "VORNAME"));
    return t;
}

// The panel's ten texts made at x 15 in the group, from the bottom up: one row after the delivery
// line, two after the invoice line, the remark and the town line, one after each further line.
Value makePanel(zem::XbpZemStatic& grp)
{
    const xbp::XbSize size = grp.currentSize();
    const double row = fs(zem::fs::RowHeight);
    double y = size.h - 90 - zem::CalcGrpTxtNewLine(Value(11)) - row;
    // In a low group the start would fall below the bottom margin, so it is held at the label
    // column's distance from the edge.
    y = std::max(y, fs(zem::fs::LabelColumn));
    const double width = std::max(0, size.w - 15);
    Value panel = Value::array();
    for (int i = 1; i <= kPanelLines; ++i) {
        auto text = grp.DispTExt(Value(""), Value::array({Value(15), Value(y)}),
                                 Value::array({Value(width), Value(fs(zem::fs::LabelHeight))}), Value("L"));
        text->setFontCompoundName(kFont);
        text->setCaption(Value(""));
        panel.asArray().items.push_back(Value(text));
        // y grows upwards. Counted in rows above the first text, elements 1 to 10 stand at 0, 1,
        // 3, 5, 7, 8, 9, 10, 11 and 12, so the group needs room for twelve rows above the start.
        y += (i >= 2 && i <= 4 ? 2 : 1) * row;
    }
    return panel;
}

// A value that is no static text control, nil included, is passed over without an error, so a
// partly filled array does no harm.
void setText(const Value& part, const std::string& s)
{
    if (auto text = std::dynamic_pointer_cast<xbp::XbpStatic>(xbp::partFromValue(part)))
        text->setCaption(Value(s));
}

std::string count(double n) { return xb::xbTransform(Value(n), kCountPicture); }
std::string amount(double n) { return xb::xbTransform(Value(n), kAmountPicture) + " EUR"; }

// The dunning counts of levels 1 to 4, two characters and a slash each (a count over 99 is shown whole).
std::string dunningLevels(const Value& levels)
{
    std::string s;
    for (int i = 0; i < kDunningLevels; ++i) {
        const long long n = levels.isArray() && size_t(i) < levels.arrayLen() ? (long long)levels[size_t(i)].toNum() : 0;
        const std::string digits = std::to_string(n);
        s += std::string(digits.size() < 2 ? 2 - digits.size() : 0, ' ') + digits + "/";
    }
    return s;
}

// The footer's group: five rows of the left column (row 3 empty), four of the right one.
std::shared_ptr<zem::XbpZemStatic> buildFooter(zem::XbpZemDialog& d, const Value& mask, Value& values)
{
    const xbp::PartRef area = d.drawingArea();
    // Without a drawing area the layout is worked out for an assumed 600 by 200.
    const xbp::XbSize areaSize = area ? area->currentSize() : xbp::XbSize{600, 200};
    auto grp = zem::GrpStdOPen({.owner = area ? Value(area) : Value(), .x = Value(0), .y = Value(0),
                                .lx = Value(areaSize.w), .ly = Value(areaSize.h), .maske = mask});
    grp->Proz_X = Value(100);
    constexpr double kLabelWidth = 125;
    // The right column starts in the middle, never over the left one (a narrow window gets wider).
    const double right = std::max(areaSize.w / 2.0 - kLabelWidth - 25, 2 * kLabelWidth + 5);
    const double rightWidth = std::max(60.0, right - kLabelWidth);
    const double step = zem::CalcGrpTxtNewLine(Value(1));
    const double first = fs(zem::fs::LabelColumn);
    const double labelH = fs(zem::fs::LabelHeight);
    const std::string year = std::to_string(xb::Date::today().year());
    struct Cell {
        const char* label;  // nullptr: the year labels
        int element;        // of OpDispArr, 1-based
        double x, y, width;
        const char* align;
    };
    const std::string yearCount = "Rechnungen " + year + " : ", yearSales = "Gesamtumsatz " + year + " : ";
    const std::array<Cell, 8> cells{{
        {nullptr, 1, 5, first, 120, "R"},
        {nullptr, 2, 5, first + step, 120, "R"},
        {"Rechnungen gesamt : ", 3, 5, first + 3 * step, 120, "R"},
        {"Umsatz gesamt : ", 4, 5, first + 4 * step, 120, "R"},
        {"Bemerkung : ", 5, right + 5, first, rightWidth, "L"},
        {"Mahnstufen : ", 6, right + 5, first + step, rightWidth, "L"},
        {"OP-Gesamt : ", 7, right + 5, first + 2 * step, rightWidth, "R"},
        {"OP-Anzahl : ", 8, right + 5, first + 3 * step, rightWidth, "R"},
    }};
    values = Value::array(cells.size());
    for (const Cell& c : cells) {
        const std::string caption = c.label ? c.label : (c.element == 1 ? yearCount : yearSales);
        auto label = grp->DispTExt(Value(caption), Value::array({Value(c.x), Value(c.y)}),
                                   Value::array({Value(kLabelWidth), Value(labelH)}), Value("R"));
        // An x of 5 marks the left column, as the right one starts at 260 or more. Right-hand
        // values get a gap of 5 behind their label, left-hand ones follow directly.
        const double valueX = c.x + (c.x == 5 ? kLabelWidth : 130);
        auto value = grp->DispTExt(Value(""), Value::array({Value(valueX), Value(c.y)}),
                                   Value::array({Value(c.width), Value(labelH)}), Value(c.align));
        label->setFontCompoundName(kFont);
        value->setFontCompoundName(kFont);
        value->setCaption(Value(""));
        // The slot comes from the element number and not from the order of the table, so cells may
        // be rearranged as long as their numbers stay with their meaning in WRechFooter.
        values.asArray().items[size_t(c.element - 1)] = Value(value);
    }
    // The group was opened over the whole drawing area and is cut down here to the height of eight
    // text lines.
    grp->setSize({areaSize.w, int(zem::CalcGrpTxtNewLine(Value(8)))});
    return grp;
}

Value member(const Value& obj, const char* name) { return xb::readMember(obj, name); }
void setMember(const Value& obj, const char* name, const Value& v)
{
    if (obj.isObject())
        obj.asObject()->setMember(name, v);
}

}  // namespace

// Returns the panel array, which the caller must pass in again next time, or a second set of
// controls is made over the first. ref and number are set from the header record; when the header
// area is not open they keep their old values while the texts are emptied.
Value WRechadrDisp(const Value& headerAliasArg, const Value& browseNrArg, const Value& group, const Value& panelArg,
                   Value& ref, Value& number)
{
    OXA_PROC("WRECHADRDISP");
    const int browseNr = intArg(browseNrArg, 0);
    const std::string header = trimmed(headerAliasArg);
    dbe::WorkArea* head = header.empty() ? nullptr : dbe::areaByAlias(header);
    dbe::WorkArea* addresses = refs::slotArea(Value(browseNr), zem::slot::Adressen);
    dbe::WorkArea* extra = refs::slotArea(Value(browseNr), zem::slot::AzAdr);
    if (head) {
        ref = Value(refs::fieldText(*head, "DATAREFNRK"));
        number = Value(refs::fieldText(*head, "KUNR"));
    }
    Value panel = panelArg;
    auto grp = zem::XbpZemStatic::of(group);
    // An array that is too short or whose first element is nil counts as not made yet. Without a
    // group there is nowhere to make the controls, so the argument goes back unchanged.
    if (!panel.isArray() || panel.arrayLen() < size_t(kPanelLines) || panel[0].isNil()) {
        if (!grp)
            return panel;
        panel = makePanel(*grp);
    }
    const PanelTexts texts = panelTexts(head, addresses, extra);
    // Empty texts are written too, otherwise lines of the customer shown before would remain.
    for (size_t i = 0; i < texts.size(); ++i)
        setText(panel[i], texts[i]);
    return panel;
}

// Returns nil when there is nothing to do (no window, no header area, or the same record as last
// time) and the footer group otherwise. Going from record 7 to record 9 of the same customer only
// notes the new record; the totals are fetched again when the customer reference differs.
Value WRechFooter(const Value& window, const Value& headerAliasArg, const Value& browseNrArg, const Value& mask)
{
    OXA_PROC("WRECHFOOTER");
    auto d = zem::XbpZemDialog::of(window);
    const std::string header = trimmed(headerAliasArg);
    dbe::WorkArea* head = header.empty() ? nullptr : dbe::areaByAlias(header);
    if (!d || !head)
        return Value();
    const int browseNr = intArg(browseNrArg, 0);
    const uint32_t rec = head->recNo();
    const Value& last = d->m(ZM::ZemWindowFooterRec);
    if (last.isNumeric() && last.asNum() == double(rec))
        return Value();
    const std::string ref = refs::fieldText(*head, "DATAREFNRK");
    Value grp = d->m(ZM::ZemWindowFooter);
    Value holder = d->m(ZM::ZemWindowFooterobj);
    // First call for this window, or the group no longer exists: build it and store group and
    // holder in the window. The holder's empty reference makes the comparison below see a real
    // customer as new.
    if (!xbp::partFromValue(grp)) {
        holder = upcalls::newFooterHolder();
        Value values;
        grp = Value(buildFooter(*d, mask, values));
        setMember(holder, "OpDispArr", values);
        setMember(holder, "DataRefNrK", Value(""));
        d->m(ZM::ZemWindowFooterobj) = holder;
        d->m(ZM::ZemWindowFooter) = grp;
    }
    const Value shown = member(holder, "DataRefNrK");
    if (!shown.isString() || shown.asStr() != ref) {
        const Value values = member(holder, "OpDispArr");
        const auto show = [&](int element, const std::string& s) {
            if (values.isArray() && size_t(element) <= values.arrayLen())
                setText(values[size_t(element - 1)], s);
        };
        // Nobody's figures for a header without a customer (an empty reference would total everybody's).
        const bool customer = !xb::trimBlanks(ref).empty();
        // The result is read as amount first, count second; a missing array or element counts as
        // 0. Kind "J" is asked with a year, kind "G" without one for the overall total.
        const auto sales = [&](const char* kind, const Value& year) {
            const Value r = customer ? upcalls::customerSales(Value(ref), Value(browseNr), Value(kind), year) : Value();
            const double a = r.isArray() && r.arrayLen() > 0 ? r[0].toNum() : 0;
            const double n = r.isArray() && r.arrayLen() > 1 ? r[1].toNum() : 0;
            return std::pair{a, n};
        };
        const auto [yearAmount, yearCount] = sales("J", Value(std::to_string(xb::Date::today().year())));
        show(1, count(yearCount));
        show(2, amount(yearAmount));
        const auto [allAmount, allCount] = sales("G", Value());
        show(3, count(allCount));
        show(4, amount(allAmount));
        dbe::WorkArea* addresses = refs::slotArea(Value(browseNr), zem::slot::Adressen);
        show(5, addresses ? rtrimmed(refs::fieldText(*addresses, "BEMERK")) : std::string());
        const Value open = customer ? upcalls::openItemTotals(Value(ref), Value(browseNr)) : Value();
        show(6, dunningLevels(member(open, "OpStufe")));
        show(7, amount(member(open, "OpGesamt").toNum()));
        show(8, count(member(open, "OpMenge").toNum()));
    }
    // Record and reference are noted only after the figures have been shown, so a call that breaks
    // off before this point is done again at the next one.
    d->m(ZM::ZemWindowFooterRec) = Value(double(rec));
    setMember(holder, "DataRefNrK", Value(ref));
    return grp;
}

// Alias and mask are copied into the callback, so it does not depend on the list object or the
// caller's strings when it runs later. The string is the same call in block notation.
void addDocumentFooter(zem::listwin::ListWindow& list, const std::string& mask, int browseNr)
{
    const std::string alias = list.alias;
    zem::listwin::addListFooter(
        list, mask,
        [alias, mask, browseNr](zem::XbpZemDialog& d) {
            return WRechFooter(Value(d.self()), Value(alias), Value(browseNr), Value(mask));
        },
        "{|| WRechFooter(oDlg, cAlias, " + std::to_string(browseNr) + ", '" + mask + "')}");
}

void equipHeaderCustomer(zem::XbpZemDialog& mask, const std::shared_ptr<zem::XbpGet>& customerField,
                         const std::shared_ptr<zem::XbpZemStatic>& group, char kind, int browseNr,
                         const std::string& header)
{
    struct State {
        Value panel, ref, number;
    };
    // Shared by both blocks below and kept alive by them after this function has returned. It
    // carries the panel from one display to the next and the customer number from the display to
    // the field's check.
    auto state = std::make_shared<State>();
    const DocKind* docKind = kindOf(kind);
    const std::string letter(1, kind);
    const std::weak_ptr<zem::XbpZemStatic> weakGroup = group;
    const Value display(xb::makeBlock(
        [state, docKind, browseNr, weakGroup, given = header](Args) {
            // A header alias given by the caller wins; otherwise it is derived from the document
            // kind and browse number. An unknown kind gives an empty alias, and the panel then
            // shows no customer.
            const std::string alias = !given.empty() ? given : docKind ? headerAlias(*docKind, browseNr) : std::string();
            auto grp = weakGroup.lock();
            if (!grp)
                return Value();
            state->panel = WRechadrDisp(Value(alias), Value(browseNr), Value(grp), state->panel, state->ref, state->number);
            return state->panel;
        },
        "{|| aAdr := WRechadrDisp(cAlias, nBrowse, oGrp, aAdr, @cDataRefNrK, @cKunr)}"));
    // The field's block holds the window weakly: the window owns the field.
    const std::weak_ptr<xbp::XbpPart> weakMask = mask.self();
    const std::weak_ptr<zem::XbpGet> weakField = customerField;
    customerField->m(zem::GM::postBlock) = Value(xb::makeBlock(
        [state, letter, browseNr, weakMask, display, weakField](Args) {
            auto field = weakField.lock();
            auto window = weakMask.lock();
            // With the field or window already gone there is nothing to check, and true lets the
            // entry pass.
            if (!field || !window)
                return Value(true);
            // The check gets the display block to redraw the panel with, and the number stored by
            // the last display, taken at the moment of the call and not when the block was made.
            return Value(WRKunChk(Value(field), Value(letter), Value(browseNr), Value(window), display, state->number));
        },
        "{|oGet| WRKunChk(oGet, cKind, nBrowse, oDlg, bAdr, cKunr)}"));
    zem::MskSetCodeblock(Value(mask.maske()), display);
    // Run once now, so that the panel exists and state holds the header's customer number before
    // the field is first checked.
    xb::evalBlock(display);
}

void registerHeaderPanel()
{
    xb::registerFunction("WRechadrDisp", [](Args a) {
        Value ref, number;
        const Value panel = WRechadrDisp(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), ref, number);
        // The fifth and sixth arguments serve as by-reference results and are written only if the
        // caller passed them. They come back as nil when the header area is not open, since both
        // start out empty here.
        if (a.size() > 4)
            a[4] = ref;
        if (a.size() > 5)
            a[5] = number;
        return panel;
    });
    xb::registerFunction("WRechFooter",
                         [](Args a) { return WRechFooter(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)); });
}

}  // namespace w32::documents
