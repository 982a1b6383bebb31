#include "WFUNX/mask/listwindow.h"

#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/value/block.h"
#include "platform/xbp/dialog.h"

namespace zem::listwin {

using xb::Args;
namespace xbp = xb::xbp;
namespace dbe = xb::dbe;

namespace {
constexpr double kMemoChars = 50;
constexpr double kMemoHeight = 100;
constexpr double kButtonRow = 55;  // the Save / Undo row above the group, 25 pixels below the top
}  // namespace

// A field of the current row of another work area; NIL when the area is not open.
Value fieldOf(const std::string& alias, const char* name)
{
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa)
        return Value();
    const int pos = wa->fieldPos(name);
    return pos > 0 ? wa->fieldGet(pos) : Value();
}

double recNoOf(const std::string& alias)
{
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    return wa ? double(wa->recNo()) : 0;
}

// Writes a field of the current row of an area, keeping the caller's selection.
void putField(const std::string& alias, const char* name, const Value& v)
{
    const int previous = dbe::Select();
    if (dbe::DbSelectArea(alias) > 0)
        dbe::FieldPut(name, v);
    dbe::DbSelectArea(previous);
}

std::string aliasOr(const Value& alias) { return alias.isString() ? alias.asStr() : dbe::Alias(); }

// Brings an open registered window to the front; false when none is open under the name.
bool showOpen(const char* mask)
{
    if (!ZemMasken::find(Value(mask)))
        return false;
    if (auto open = xbp::partFromValue(MskGet(Value(mask)))) {
        open->show();
        xbp::setAppFocus(open);
    }
    return true;
}

// The child mask window of a list window: "Maske " + the owner's title, no menu, no own task entry.
std::shared_ptr<XbpZemDialog> openRecordMask(const Value& owner, const Value& mask, const std::string& alias)
{
    GuiOpen o;
    auto list = XbpZemDialog::of(owner);
    o.titel = Value("Maske " + (list ? list->title : std::string()));
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = mask;
    o.pobj = owner;
    o.fenster = Value(false);
    o.ualias = Value(alias);
    auto d = GuiStdOPen(o);
    const double recno = recNoOf(alias);
    d->cargo = Value::array({Value(recno), Value(recno), Value(alias)});
    return d;
}

// The memo of a mask at the end of the label column, 50 characters wide and 100 pixels high, its label
// level with its top edge; the row goes on above it.
std::shared_ptr<XbpGetMemo> memoRow(XbpZemStatic& grp, const char* label, const std::string& alias,
                                    const char* field)
{
    const double y = grp.Offset_Y.toNum();
    const double x = grp.ColLenghtxt.toNum();
    const double width = kMemoChars * ZemDef().fs(fs::PixelsPerChar).toNum();
    const double labelHeight = ZemDef().fs(fs::LabelHeight).toNum();
    grp.Grptxt({.titel = Value(label), .y = Value(y + kMemoHeight - labelHeight)});
    auto memo = std::make_shared<XbpGetMemo>();
    const std::string ref = alias + "->" + field;
    memo->ignoreTab = true;
    memo->OrgField = Value(ref);
    memo->dataLink = Value(xb::makeBlock(
        [alias, field](Args a) {
            if (a.empty() || a[0].isNil())
                return fieldOf(alias, field);
            putField(alias, field, a[0]);
            return a[0];
        },
        "{|L_b| iif( L_B==NIL," + ref + "," + ref + ":= L_b) }"));
    memo->Xpos = Value(x);
    memo->Ypos = Value(y);
    memo->SXpos = Value(width);
    memo->SYpos = Value(kMemoHeight);
    memo->configure(grp.self(), nullptr, {int(x), int(y)}, {int(width), int(kMemoHeight)}, {}, true);
    memo->create();
    grp.Offset_Y = Value(y + kMemoHeight + ZemDef().fs(fs::FieldGap).toNum());
    return memo;
}

// The group box over the whole drawing area of a mask, its rows starting one label height above its frame.
std::shared_ptr<XbpZemStatic> maskGroup(XbpZemDialog& d, const Value& mask, const std::string& alias, double labelColumn)
{
    const xbp::PartRef drawing = d.drawingArea();
    GroupArgs ga;
    ga.owner = Value(drawing);
    ga.x = Value(drawing->currentPos().x);
    ga.y = Value(drawing->currentPos().y);
    ga.lx = Value(drawing->currentSize().w);
    ga.ly = Value(drawing->currentSize().h);
    ga.maske = mask;
    auto grp = GrpStdOPen(ga);
    grp->Proz_X = Value(100);
    grp->ColLenghtxt = Value(labelColumn);
    grp->grpAlias = Value(alias);
    grp->Offset_Y = ZemDef().fs(fs::LabelHeight);
    return grp;
}

// Fits the window to its rows: ZemSizeWindow, then the window grows or shrinks so that its drawing area
// holds the group's rows below the button row (the resize places the group by its percentages).
void fitWindow(XbpZemDialog& d, XbpZemStatic& grp)
{
    ZemSizeWindow(d);
    const xbp::PartRef area = d.drawingArea();
    double width = 0;
    for (const auto& c : grp.childList())
        width = std::max(width, double(c->currentPos().x + c->currentSize().w));
    const double m = ZemDef().fs(fs::Margin).toNum();
    const double rows = grp.Offset_Y.toNum() + ZemDef().fs(fs::LabelHeight).toNum();
    const xbp::XbSize outer = d.currentSize(), inner = area->currentSize();
    // The frame (the window less its drawing area) is never taken as negative.
    const int frameW = std::max(0, outer.w - inner.w), frameH = std::max(0, outer.h - inner.h);
    const int w = int(width + 4 * m) + frameW;
    const int h = int(rows + 2 * m + kButtonRow) + frameH;
    d.maxSize = {std::max(d.maxSize.w, w), std::max(d.maxSize.h, h)};
    d.applyWindowFlags();
    d.setSize({w, h});
    // A hidden window lays out its drawing area only when shown; the button row is placed before that.
    area->setSize({w - frameW, h - frameH});
    grp.setPosAndSize({int(m), int(m)}, {int(width + 2 * m), int(rows + m)});
}

std::shared_ptr<XbpGetController> controllerOver(const std::shared_ptr<XbpZemDialog>& d)
{
    auto ctrl = std::make_shared<XbpGetController>();
    ctrl->init(d);
    ctrl->create(d);
    return ctrl;
}

void finishRecordMask(const std::shared_ptr<XbpZemDialog>& d, XbpZemStatic& grp, const Value& first,
                      const Value& mask, const Value& rights, const std::string& alias, const Value& browse,
                      const Value& owner)
{
    fitWindow(*d, grp);
    auto ctrl = controllerOver(d);
    if (auto part = xbp::partFromValue(first))
        xbp::setAppFocus(part);
    ZemMskNew(*d, Value(ctrl), Value(true), rights, Value(alias), browse, owner);
    MskSetFirstget(mask, first);
}

void newRowsOwnedByUser(const Value& mask, const std::string& alias)
{
    MskNewFunc(mask, Value(xb::makeBlock(
                         [alias](Args) {
                             putField(alias, "USER", Value(ZemDef().getStr(ZD::UserNr)));
                             return Value();
                         },
                         "{|| (cAlias)->user := ZemDefClass():userNr}")));
}

}  // namespace zem::listwin
