#include "WFUNX/mask/parampage.h"

#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/areafields.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/linklabels.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>
#include <tuple>

namespace zem {

namespace dbe = xb::dbe;
using xb::Args;

namespace {

// Two fields on one row stand this far apart.
constexpr double kSecondFieldGap = 10;
// Room a right-aligned label keeps beyond its text.
constexpr int kLabelSlack = 4;
constexpr double kMemoChars = 50;
constexpr double kMemoHeight = 100;

Value lenOf(int len) { return len > 0 ? Value(len) : Value(); }

// Saving a counter: under the record lock, with the record just re-read, a value beyond six digits is
// refused and a value below the stored one is written only when the user says so, so that no number
// already given is given again by mistake.
Value counterCheck(const std::string& alias, const PageRow& row)
{
    const std::string field = row.field;
    const std::string label = xb::trimBlanks(row.label.substr(0, row.label.find(':')));
    return Value(xb::makeBlock(
        [alias, field, label](Args a) -> Value {
            auto get = XbpGet::of(xb::arg(a, 0));
            if (!get)
                return Value(true);
            const Value typed = get->m(GM::value);
            if (!typed.isNumeric())
                return Value(true);
            if (typed.asNum() > kCounterLimit) {
                Mess(Value(msg::CounterTooLarge), Value(label + " " + std::string(xb::alltrim(xb::xbStr(typed)))));
                return Value(false);
            }
            dbe::WorkArea* area = dbe::areaByAlias(alias);
            const int pos = area ? area->fieldPos(field) : 0;
            const Value stored = pos ? area->fieldGet(pos) : Value();
            if (stored.isNumeric() && typed.asNum() < stored.asNum()) {
                const std::string what = label + ": " + std::string(xb::alltrim(xb::xbStr(typed))) + " statt " +
                                         std::string(xb::alltrim(xb::xbStr(stored)));
                return Value(Mess_Jn(Value(msg::CounterLower), false, Value(what), true));
            }
            return Value(true);
        },
        "{|oGet| ParaCounterCheck(oGet)}"));
}

std::shared_ptr<XbpGet> placeField(XbpZemStatic& grp, const std::string& alias, const std::string& field, int len,
                                   const std::string& pict, const Value& x, const Value& y, const PageRow* row = nullptr)
{
    FieldArgs f;
    // A row without a field name is an edit field the window reads itself.
    f.field = field.empty() ? Value() : Value(alias + "->" + field);
    f.x = x;
    f.y = y;
    f.len = lenOf(len);
    if (!pict.empty())
        f.pict = Value(pict);
    if (row && row->shown > 0)
        f.lx = Value(row->shown * ZemDef().fs(fs::PixelsPerChar).toNum());
    if (row && !row->lookup.empty())
        f.help = Value(row->lookup);
    return GrpFieldPos(grp, f);
}

// The row position of the layout: the cursor's, or the group's without one.
double rowY(const XbpZemStatic& grp, const Value& y)
{
    if (y.isNumeric())
        return y.asNum();
    const LayoutCursor* c = LayoutCursor::current();
    return c && c->V_y.isNumeric() ? c->V_y.asNum() : grp.Offset_Y.toNum();
}

// A memo bound to the field: 50 characters wide and 100 pixels high unless the row sizes it, its label
// level with its top edge; the rows go on above it.
std::shared_ptr<XbpGetMemo> placeMemo(XbpZemStatic& grp, const std::string& alias, const PageRow& row,
                                      const PageDef& page, const Value& yGiven)
{
    const double y = rowY(grp, yGiven);
    const double x = page.fieldX;
    const double width = (row.memoChars > 0 ? row.memoChars : kMemoChars) * ZemDef().fs(fs::PixelsPerChar).toNum();
    const double height = row.memoRows > 0 ? row.memoRows * ZemDef().fs(fs::RowHeight).toNum() : kMemoHeight;
    const double labelHeight = ZemDef().fs(fs::LabelHeight).toNum();
    grp.Grptxt({.titel = Value(row.label), .x = Value(page.labelX), .y = Value(y + height - labelHeight),
                .lx = Value(page.labelWidth)});
    if (!row.lowLabel.empty())
        grp.Grptxt({.titel = Value(row.lowLabel), .x = Value(page.labelX), .y = Value(y), .lx = Value(page.labelWidth)});
    auto memo = std::make_shared<XbpGetMemo>();
    const std::string ref = alias + "->" + row.field;
    const std::string field = row.field;
    memo->ignoreTab = true;
    memo->tabStop = true;
    memo->OrgField = Value(ref);
    memo->dataLink = Value(xb::makeBlock(
        [alias, field](Args a) {
            if (a.empty() || a[0].isNil())
                return listwin::fieldOf(alias, field.c_str());
            listwin::putField(alias, field.c_str(), a[0]);
            return a[0];
        },
        "{|L_b| iif( L_B==NIL," + ref + "," + ref + ":= L_b) }"));
    memo->Xpos = Value(x);
    memo->Ypos = Value(y);
    memo->SXpos = Value(width);
    memo->SYpos = Value(height);
    memo->configure(grp.self(), nullptr, {int(x), int(y)}, {int(width), int(height)}, {}, true);
    memo->create();
    grp.Offset_Y = Value(y + height + ZemDef().fs(fs::FieldGap).toNum());
    if (LayoutCursor* c = LayoutCursor::current())
        c->V_y = grp.Offset_Y;
    return memo;
}

// A check box bound to the row's field (or to nothing); with label2 a second label and box follow on the
// same row, bound to field2: then both boxes, as an array.
Value placeCheckBoxes(XbpZemStatic& grp, const std::string& alias, const PageRow& row, const PageDef& page,
                      const Value& y)
{
    auto bound = [&alias](const std::string& field) { return field.empty() ? Value() : Value(alias + "->" + field); };
    auto first = GrpCBoxPos(grp, {.field = bound(row.field), .x = Value(page.fieldX), .y = y});
    if (row.label2.empty() || !first)
        return Value(first);
    // The box stands two pixels above its row; the second label and box share that row.
    const Value rowY(first->Ypos.toNum() - 2);
    const double x = first->Xpos.toNum() + first->SXpos.toNum() + kSecondFieldGap;
    // The second label as wide as its text in the group's font.
    const QWidget* w = grp.isCreated() ? grp.widget() : nullptr;
    const Value width = w ? Value(QFontMetrics(w->font()).horizontalAdvance(QString::fromStdString(row.label2)) + kLabelSlack)
                          : Value();
    auto label = GrpTxtPos(grp, {.titel = Value(row.label2), .x = Value(x), .y = rowY, .lx = width});
    auto second = GrpCBoxPos(grp, {.field = bound(row.field2),
                                   .x = Value(label->Xpos.toNum() + label->SXpos.toNum() + kSecondFieldGap), .y = rowY});
    return Value::array({Value(first), Value(second)});
}

void setLabelLink(LabelLink link, const Value& label, const std::shared_ptr<XbpGet>& get)
{
    const Value ref = get->m(GM::OrgField);
    switch (link) {
    case LabelLink::None: break;
    case LabelLink::Telephone: ZemSetTelefonLink(label, Value(get)); break;
    case LabelLink::Email: ZemSetEmaiLLink(label, ref); break;
    case LabelLink::Web: ZemSetWWWLink(label, ref); break;
    }
}

}  // namespace

namespace {

// Labels stand right-aligned in their column: one wider than the column in the group's font would lose its
// first letters, so the column and the fields right of it move over to the widest label.
PageDef labelsFitted(const XbpZemStatic& grp, const PageDef& page)
{
    PageDef fitted = page;
    const QWidget* w = grp.isCreated() ? grp.widget() : nullptr;
    if (!w)
        return fitted;
    const QFontMetrics metrics(w->font());
    int widest = 0;
    for (const PageRow& row : page.rows)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(row.label)));
    const double over = widest + kLabelSlack - page.labelWidth;
    if (over > 0) {
        fitted.labelWidth += over;
        fitted.fieldX += over;
    }
    return fitted;
}

}  // namespace

std::vector<Value> layPageRows(XbpZemStatic& grp, const std::string& alias, const PageDef& given)
{
    const PageDef page = labelsFitted(grp, given);
    // Rows are laid from the bottom up; every field moves the row cursor one row up. The cursor starts
    // at the group's row position.
    LayoutCursor cursor;
    cursor.V_x = grp.Offset_x;
    cursor.V_y = grp.Offset_Y;
    std::vector<Value> controls(page.rows.size());
    const Value labelX(page.labelX), labelWidth(page.labelWidth), fieldX(page.fieldX);
    for (size_t i = page.rows.size(); i-- > 0;) {
        const PageRow& row = page.rows[i];
        if (row.kind == RowKind::Empty) {
            grp.NewRow(Value(1));
            continue;
        }
        const Value y = page.bottomOffset && i + 1 == page.rows.size() ? ZemDef().fs(fs::LabelColumn) : Value();
        if (row.kind == RowKind::Memo) {
            controls[i] = Value(placeMemo(grp, alias, row, page, y));
            continue;
        }
        TxtArgs t;
        t.titel = Value(row.label);
        t.x = labelX;
        t.y = y;
        t.lx = labelWidth;
        t.position = Value("R");
        const std::shared_ptr<XbpGetText> label = GrpTxtPos(grp, t);
        if (row.kind == RowKind::Combo) {
            ComboArgs c;
            c.field = Value(alias + "->" + row.field);
            c.x = fieldX;
            c.y = y;
            c.len = lenOf(row.len);
            if (!row.pict.empty())
                c.pict = Value(row.pict);
            if (row.listType)
                c.type = Value(row.listType);
            if (row.wholeText)
                c.noTrim = Value(true);
            if (row.shown > 0)
                c.lx = Value(row.shown * ZemDef().fs(fs::PixelsPerChar).toNum());
            if (row.comboKind) {
                c.comboArt = Value(row.comboKind);
            } else {
                // An empty list (a code table without rows) still gives the box its row.
                std::vector<Value> items;
                for (const std::string& item : row.items)
                    items.emplace_back(item);
                c.vorgabe = Value::array(std::move(items));
            }
            controls[i] = Value(GrpComboBox(grp, c));
            continue;
        }
        if (row.kind == RowKind::CheckBox) {
            controls[i] = placeCheckBoxes(grp, alias, row, page, y);
            continue;
        }
        if (row.kind == RowKind::Text) {
            controls[i] = Value(grp.Grptxt({.titel = Value(""), .x = fieldX, .y = label->Ypos,
                                            .lx = Value(row.len * ZemDef().fs(fs::PixelsPerChar).toNum()),
                                            .position = Value("L")}));
            grp.NewRow(Value(1));
            continue;
        }
        std::shared_ptr<XbpGet> get = placeField(grp, alias, row.field, row.len, row.pict, fieldX, y, &row);
        if (!get)
            continue;
        controls[i] = Value(get);
        if (row.disabled)
            get->disable();
        if (row.calendar)
            ZemSetCalendarLink(Value(label), Value(get));
        setLabelLink(row.link, Value(label), get);
        if (row.counter)
            get->m(GM::PreSaveBlock) = counterCheck(alias, row);
        std::shared_ptr<XbpGet> left = get;
        for (const auto& [field, len, pict] : {std::tuple(row.field2, row.len2, row.pict2),
                                               std::tuple(row.field3, row.len3, row.pict3)}) {
            if (field.empty())
                break;
            const Value x(left->m(GM::Xpos).toNum() + left->m(GM::SXpos).toNum() + kSecondFieldGap);
            if (auto next = placeField(grp, alias, field, len, pict, x, left->m(GM::Ypos)))
                left = next;
        }
    }
    return controls;
}

void fitPageWindow(XbpZemDialog& d)
{
    ZemSizeWindow(d);
    // A window opened smaller than its rows (the default geometry is half the screen) grows to show them.
    // Never wider or higher than the screen: there the groups share the screen's width and cut long fields.
    const xb::xbp::XbSize screen = xb::xbp::appDesktop()->currentSize();
    const xb::xbp::XbSize now = d.currentSize(), full = d.maxSize;
    const xb::xbp::XbSize grown{std::min(std::max(now.w, full.w), std::max(now.w, screen.w)),
                                std::min(std::max(now.h, full.h), std::max(now.h, screen.h))};
    // Grown where it stood, it may reach beyond the screen's edge: the window system's placement brings it
    // back onto the screen.
    if (!(grown == now))
        d.setSize(grown);
}

void focusOnceVisible(XbpZemDialog& d, const xb::xbp::PartRef& focus)
{
    if (!focus)
        return;
    if (focus->isVisible()) {
        focus->setInputFocus();
        xb::xbp::setAppFocus(focus);
    }
    // A hidden control shows once the window has its new size, and a window that is shown for the first
    // time takes the focus to itself when it comes up: the control gets it (again) after that resize.
    const Value former = d.slot("resize").asValue();
    auto pending = std::make_shared<bool>(true);
    std::weak_ptr<xb::xbp::XbpPart> weakFocus = focus;
    d.setSlot("resize", Value(xb::makeBlock(
                            [former, pending, weakFocus](Args a) {
                                const Value result = former.isBlock() ? xb::evalBlock(former, a) : Value();
                                if (auto f = weakFocus.lock(); *pending && f && f->isVisible()) {
                                    *pending = false;
                                    f->setInputFocus();
                                    xb::xbp::setAppFocus(f);
                                }
                                return result;
                            },
                            former.isBlock() ? former.asBlock()->text() : std::string("{|| NIL}"))));
}

Value ParaPageOpen(const PageDef& page, const Value& maskArg, const Value& rightsArg)
{
    OXA_PROC("PARAPAGEOPEN");
    LayoutCursor cursor;
    const std::string mask =
        maskArg.isString() && !xb::trimBlanks(maskArg.asStr()).empty() ? maskArg.asStr() : page.mask;
    const std::string rightsKey =
        rightsArg.isString() && !xb::trimBlanks(rightsArg.asStr()).empty() ? rightsArg.asStr() : page.rightsKey;
    const Value root = RootWindow();

    if (ZemMasken::GetPointer(Value(mask)) != 0) {
        ZemMasken::Showmask(Value(mask), true);
        return MskGet(Value(mask));
    }
    if (!root.isObject())
        return Value();

    const std::string alias = xb::trimBlanks(ZemDef().getStr(ZD::ValAlias));
    const std::string rights = GetKeyRights(rightsKey);

    GuiOpen open;
    open.titel = Value(page.title);
    open.task = Value(false);
    open.disp = Value(false);
    open.profil = Value(mask);
    open.pobj = root;
    std::shared_ptr<XbpZemDialog> d = GuiStdOPen(open);
    const xb::xbp::PartRef drawing = d->drawingArea();
    double recno = 0;
    if (dbe::WorkArea* area = dbe::areaByAlias(alias)) {
        // Other workstations and the numbering change the record: show it as stored now.
        area->goTo(area->recNo());
        recno = double(area->recNo());
    }
    d->cargo = Value::array({Value(recno), Value(recno), Value(alias)});

    GroupArgs g;
    g.owner = Value(drawing);
    g.x = Value(drawing->currentPos().x);
    g.y = Value(drawing->currentPos().y);
    g.lx = Value(drawing->currentSize().w);
    g.ly = Value(drawing->currentSize().h);
    g.maske = Value(mask);
    std::shared_ptr<XbpZemStatic> grp = GrpStdOPen(g);

    const std::vector<Value> controls = layPageRows(*grp, alias, page);
    std::shared_ptr<XbpGet> focus;
    for (const Value& c : controls)
        if (auto get = XbpGet::of(c); get && !focus)
            focus = get;

    fitPageWindow(*d);
    if (page.relayout) {
        ZemDialogStatResize(*d);
        d->invalidateRect();
    }
    auto controller = std::make_shared<XbpGetController>();
    controller->init(d);
    controller->create();
    ZemMskNew(*d, Value(controller), Value(true), Value(rights), Value(alias), Value(), root);
    // Once the new size is in place, the group and the button row take their places as on any resize.
    d->post(xb::xbe::P_Resize);
    if (focus)
        MskSetFirstget(Value(mask), Value(focus));
    MsKStd(root, Value(mask), Value(), Value(alias));
    if (focus && !focus->isVisible() && IsRight(rights, "K"))
        focusOnceVisible(*d, focus);
    MskDisp(Value(mask));

    // Closing writes first; the parameter record stays open.
    std::weak_ptr<xb::Object> weak = d->weak_from_this();
    d->setSlot("close", Value(xb::makeBlock(
                            [weak, alias](Args) {
                                if (auto w = std::dynamic_pointer_cast<XbpZemDialog>(weak.lock())) {
                                    ZemWriteData(*w, Value(alias));
                                    ZemClose(*w);
                                }
                                return Value();
                            },
                            "{|| oDlg:ZemWriteData(cAlias), oDlg:ZemClose()}")));
    return Value(d);
}

}  // namespace zem
