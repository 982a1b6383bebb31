/*
 * Opens a window with one memo text that belongs to the record of another mask, and keeps its text
 * and buttons laid out. EntTxTNew finds the parent mask, opens the window, binds a memo to
 * alias->field through a compiled code block and registers the window as a mask of its own. Text
 * flows back to the record through ZemWriteData when the memo loses focus, on saving and on
 * closing. The controller, the close action, the mask registration and the Ctrl+S replacement must
 * be set up in that order. EntTxTResize does the layout at opening and on each resize, and both
 * functions are registered for macro code.
 */
#include "WFUNX/dictionary/memodialog.h"

#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"

namespace zem {

namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
using xb::arg;
using xb::Args;

namespace {

constexpr int kButtonRow = 25;  // height of the button row, and the step between the two buttons

// Only NIL takes the default: an empty text or .F. passed by the caller stays as it is.
Value orDefault(const Value& v, Value dflt) { return v.isNil() ? std::move(dflt) : v; }

void runSaveBlock(const Value& block)
{
    if (block.isBlock())
        xb::evalBlock(block);
}

// Writes the dialog's field into the record; the binding decides whether anything changed and may be
// written (rights, lock).
void writeText(XbpZemDialog& d, const std::string& alias) { ZemWriteData(d, Value(alias), Value(true)); }

// Gives 0 when no work area is open under the alias.
double recNoOf(const std::string& alias)
{
    const xb::dbe::WorkArea* wa = xb::dbe::areaByAlias(alias);
    return wa ? double(wa->recNo()) : 0.0;
}

}  // namespace

// The positions are the parameter order of the macro function ENTTXTNEW, so moving one breaks its
// callers.
MemoTextArgs MemoTextArgs::fromArgs(Args a)
{
    MemoTextArgs m;
    m.mask = arg(a, 0);
    m.field = arg(a, 1);
    m.edit = arg(a, 2);
    m.suffix = arg(a, 3);
    m.header = arg(a, 4);
    m.addTitle = arg(a, 5);
    m.background = arg(a, 6);
    m.saveBlock = arg(a, 7);
    m.alias = arg(a, 8);
    return m;
}

// Returns the new dialog, or NIL when the window was already open, the parent mask is not found or
// no window could be opened.
Value EntTxTNew(const MemoTextArgs& in)
{
    OXA_PROC("ENTTXTNEW");
    const std::string mask = orDefault(in.mask, Value("2000")).toStr();
    const std::string field = orDefault(in.field, Value("TextK")).toStr();
    const bool edit = orDefault(in.edit, Value(true)).toBool();
    const std::string suffix = orDefault(in.suffix, Value("")).toStr();
    std::string header = orDefault(in.header, Value("Notizen")).toStr();
    const bool addTitle = orDefault(in.addTitle, Value(true)).toBool();
    const Value background = orDefault(in.background, ZemgetBAckClr());
    const Value saveBlock = in.saveBlock;

    auto parent = XbpZemDialog::of(MskGet(Value(mask)));
    // One text window exists per mask and suffix: mask "2000" with suffix "B" gives "2000_TEXTB".
    // A second call finds that name registered and brings the open window forward instead of
    // binding a second memo to the same field.
    const std::string textMask = mask + "_TEXT" + suffix;
    if (ZemMasken::GetPointer(Value(textMask)) != 0) {
        if (auto open = XbpZemDialog::of(MskGet(Value(textMask)))) {
            open->show();
            open->ZemShowWindow();
        }
        return Value();
    }
    if (!parent)
        return Value();

    // Without an alias from the caller, the third cargo element of the parent is taken, the same
    // place this dialog keeps its own alias in below.
    Value aliasV = in.alias;
    if (aliasV.isNil() && parent->cargo.isArray() && parent->cargo.arrayLen() >= 3)
        aliasV = parent->cargo[2];
    const std::string alias = xb::trimBlanks(aliasV.toStr());
    if (addTitle)
        header += " " + parent->title;

    GuiOpen o;
    o.titel = Value("Texteingabe " + header);
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(textMask);
    o.pobj = Value(parent);
    auto d = GuiStdOPen(o);
    if (!d || !d->drawingArea())
        return Value();
    const double recno = recNoOf(alias);
    d->cargo = Value::array({Value(recno), Value(recno), Value(alias)});

    // The text leaves the top 25 pixels to the buttons: an area 300 high gives a memo of 275, and
    // the buttons start at 275.
    const xbp::XbSize area = d->drawingArea()->currentSize();
    const xbp::XbPoint origin = d->drawingArea()->currentPos();
    const xbp::XbSize size{area.w, area.h - kButtonRow};

    // With alias ADR and field TextK the editable block is {|L_b| iif(
    // L_B==NIL,ADR->TextK,ADR->TextK:= L_b) }: called with NIL it reads, with a value it assigns.
    // The read-only block ignores its argument, so it cannot change the field. L_b and L_B are one
    // variable, as names ignore case in xBase.
    const std::string reference = alias + "->" + field;
    const std::string linkText = edit ? "{|L_b| iif( L_B==NIL," + reference + "," + reference + ":= L_b) }"
                                      : "{|L_b| " + reference + " }";
    auto memo = std::make_shared<XbpGetMemo>();
    memo->wordWrap = false;
    memo->editable = edit;
    memo->OrgField = Value(reference);
    memo->dataLink = xb::compileText(linkText).block;
    // The slot holds the dialog weakly, so that the memo does not keep its own window alive. Once
    // the window is gone, the write is skipped.
    std::weak_ptr<xb::Object> weakDialog = d->weak_from_this();
    memo->setSlot("killInputFocus", [weakDialog, edit, alias, saveBlock](const Value&, const Value&, xbp::XbpPart&) {
        auto dlg = std::dynamic_pointer_cast<XbpZemDialog>(weakDialog.lock());
        if (dlg && edit)
            writeText(*dlg, alias);
        // Runs for a read-only text too, and whether or not a write took place.
        runSaveBlock(saveBlock);
        return Value();
    });
    memo->configure(d->drawingArea(), nullptr, origin, size);
    memo->create();
    memo->setData();

    // Shared by the save button and Ctrl+S, so both write first and then run the caller's block,
    // which can rely on the record being written.
    const Value saveAction = ZemWindowBlock(*d, "{|| oDlg:ZemWriteData(cAlias, .T.), Eval(bSave)}",
                                            [alias, saveBlock](XbpZemDialog& w, Args) {
                                                writeText(w, alias);
                                                runSaveBlock(saveBlock);
                                                return Value();
                                            });
    std::vector<Value> buttons;
    // A read-only text gets no buttons; the list stays an empty array and the layout code takes it
    // as it is.
    if (edit) {
        int x = int(ZemDef().fs(fs::Margin).toNum());
        auto save = ZemMaskButton(*d, maskbmp::Save, "sPeichern STRG+S", xbe::GROUP_WITHIN, x, size.h, saveAction);
        save->setFontCompoundName(kMaskButtonFont);
        auto undo = ZemMaskButton(*d, maskbmp::Undo, "aUfheben ALT+U", xbe::GROUP_WITHIN, x + kButtonRow, size.h,
                                  ZemWindowBlock(*d, "{|| oDlg:ZemUndo()}", [](XbpZemDialog& w, Args) {
                                      ZemUndo(w);
                                      return Value();
                                  }));
        undo->setFontCompoundName(kMaskButtonFont);
        buttons = {Value(save), Value(undo)};
    }
    const Value buttonList = Value::array(std::move(buttons));

    // The controller takes the keys the text does not use (Esc, Ctrl+S, Alt+U, Tab) to the mask. It comes
    // before the close action: the close ends the controller through Mskdel, so it must not wrap the close.
    auto controller = std::make_shared<XbpGetController>();
    controller->init(d);
    controller->create();
    // Mskdel comes last, after the write and the save block, which still need the mask. It also
    // frees the name, so that the next EntTxTNew opens a new window instead of looking for this
    // one.
    d->setSlot("close", ZemWindowBlock(*d, "{|| oDlg:ZemWriteData(cAlias, .T.), Eval(bSave), Mskdel(cMask)}",
                                       [edit, alias, saveBlock, textMask](XbpZemDialog& w, Args) {
                                           if (edit)
                                               writeText(w, alias);
                                           runSaveBlock(saveBlock);
                                           Mskdel(Value(textMask));
                                           return Value();
                                       }));
    const Value memoValue(memo);
    d->setSlot("resize", ZemWindowBlock(*d, "{|| EntTxTResize(oDlg, oMemo, aButtons)}",
                                        [memoValue, buttonList](XbpZemDialog& w, Args) {
                                            EntTxTResize(w, memoValue, buttonList);
                                            return Value();
                                        }));
    // The mask registers once its close action is set, so that Esc is one of its keys; writes take the rights
    // of the window the texts belong to.
    ZemMskNew(*d, Value(controller), Value(), Value(mayWrite(*parent) ? "K" : ""), Value(alias), Value(), Value(parent));
    // Ctrl+S does what the save button does, the save block included.
    if (auto rec = ZemMasken::find(Value(textMask)); rec && edit) {
        std::vector<Value> traps = rec->items(MK::ZemkeyTraps);
        for (Value& trap : traps)
            if (trap.isArray() && trap.arrayLen() >= 2 && trap[0].toNum() == maskkeys::CtrlS)
                trap = Value::array({trap[0], saveAction});
        rec->set(MK::ZemkeyTraps, Value::array(std::move(traps)));
    }
    if (background.isNumeric())
        memo->setColorBG(int(background.asNum()));
    // Laid out as every resize does it, so that the buttons stand above the text from the start.
    EntTxTResize(*d, memoValue, buttonList);
    d->show();
    d->ZemShowWindow();
    // The memo is made the mask's first field and takes the focus only after the window is shown.
    MskSetFirstget(Value(textMask), memoValue);
    xbp::setAppFocus(memo);
    return Value(d);
}

// Places the buttons and the text for the present window size: an area of 400 by 300 gives a text
// of 400 by 275 with the button row at 275. If edit holds no window part, only the buttons are
// placed.
void EntTxTResize(XbpZemDialog& dialog, const Value& edit, const Value& buttons)
{
    if (!dialog.drawingArea())
        return;
    const xbp::XbSize area = dialog.drawingArea()->currentSize();
    const xbp::XbPoint origin = dialog.drawingArea()->currentPos();
    const int height = area.h - kButtonRow;
    TbSetIcon(Value(area.w), height, buttons);
    if (auto memo = xbp::partFromValue(edit))
        memo->setPosAndSize(origin, {area.w, height});
}

namespace {

Value fnEntTxTNew(Args a) { return EntTxTNew(MemoTextArgs::fromArgs(a)); }

// Does nothing when the first argument is not a dialog; the result is NIL either way.
Value fnEntTxTResize(Args a)
{
    if (auto d = XbpZemDialog::of(arg(a, 0)))
        EntTxTResize(*d, arg(a, 1), arg(a, 2));
    return Value();
}

}  // namespace

// Makes both functions callable by name from macro code, with their arguments by position.
void registerMemoDialogFunctions()
{
    xb::registerFunction("ENTTXTNEW", fnEntTxTNew);
    xb::registerFunction("ENTTXTRESIZE", fnEntTxTResize);
}

}  // namespace zem
