// The per-user definitions window "059" over table UserDef and the actions of its menu bar.
#include "WFUNX/browsetools/userdefs.h"

#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/profilewindow.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"

#include <optional>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kTable = "Userdef";
constexpr const char* kRightsKey = "0000631";
constexpr const char* kMenuGroup = "060";
// Target names are padded to this width before they are compared and stored: "ANNA" becomes four
// letters and 21 blanks.
constexpr int kUserWidth = 25;
constexpr int kEsc = 27;
constexpr int kEnter = 13;

// An empty string is still a string and is kept; the fallback replaces only NIL and values of
// other types.
std::string text(const Value& v, const char* fallback) { return v.isString() ? v.asStr() : std::string(fallback); }

// The alias of the window "059"; "" when the window is not open.
std::string windowAlias() { return profwin::cargoAlias(MskGet(Value(userdefs::Mask))); }

// The records (in record order) of the user name as stored; deleted ones are left out.
std::vector<uint32_t> recordsOf(dbe::WorkArea& wa, const std::string& user)
{
    // The comparison is exact, trailing blanks included, so callers pass the USER value as read
    // from the field, not trimmed. A table without the field USER gives position 0, the loop does
    // not run and the list stays empty.
    std::vector<uint32_t> out;
    const int pos = wa.fieldPos("USER");
    const uint32_t keep = wa.recNo(), last = wa.lastRec();
    for (uint32_t n = 1; pos > 0 && n <= last; ++n)
        if (wa.goTo(n) && !wa.deleted() && wa.fieldGet(pos).toStr() == user)
            out.push_back(n);
    // The scan moves the work area's record pointer; the caller gets its current record back.
    wa.goTo(keep);
    return out;
}

// Browse 59 back on its first record with every row drawn again.
void showFromTop()
{
    if (auto b = XbpZemBrowse::find(Value(userdefs::Browse))) {
        b->TBGOTop(Value(true));
        b->refreshAll();
    }
}

// The copy dialog "059_COPY" asks for the target user name: Enter takes it (upper case), Esc or the
// close box cancel. Empty when cancelled.
std::optional<std::string> askTarget(const Value& owner)
{
    // The name and the closed flag are shared pointers because the field's block and the close
    // slot hold them too, independently of this call's frame.
    auto target = std::make_shared<std::string>();
    GuiOpen o;
    o.titel = Value("Kopieren ...");
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(userdefs::CopyMask);
    o.pobj = owner;
    auto d = GuiStdOPen(o);
    auto closed = std::make_shared<bool>(false);
    // Closing only raises the flag; the loop below then ends and the window is taken down in one
    // place, with the same Mskdel as after Enter or Esc.
    d->setSlot("close", [closed](const Value&, const Value&, xbp::XbpPart&) {
        *closed = true;
        return Value();
    });
    auto grp = listwin::maskGroup(*d, Value(userdefs::CopyMask), std::string(), 120);
    std::shared_ptr<XbpGet> field;
    {
        LayoutCursor cursor;
        cursor.V_y = ZemDef().fs(fs::LabelColumn);
        GrpTxtPos(*grp, {.titel = Value("User :"), .x = Value(5), .lx = Value(110)});
        const std::string blanks(50, ' ');
        field = GrpFieldPos(*grp, {.x = Value(120),
                                   .len = Value(50),
                                   .dblock = Value(xb::makeBlock(
                                       [target, blanks](Args a) {
                                           // Called with NIL the block is being read and gives the
                                           // blank start text; called with a value it stores the
                                           // name.
                                           if (arg(a, 0).isNil())
                                               return Value(blanks);
                                           *target = xb::upperUtf8(arg(a, 0).toStr());
                                           // Only the stored name is in upper case; the block
                                           // returns the text as it was typed.
                                           return arg(a, 0);
                                       },
                                       "{|L_b| iif(L_b == NIL, Space(50), cUser := Upper(L_b))}"))});
    }
    ZemSizeWindow(*d);
    // The slot belongs to the dialog itself, so a strong reference in it would keep the dialog
    // alive through its own handler.
    std::weak_ptr<XbpZemDialog> weak = d;
    d->setSlot("resize", [weak](const Value&, const Value&, xbp::XbpPart&) {
        if (auto w = weak.lock())
            ZemDialogStatResize(*w);
        return Value();
    });
    auto ctrl = listwin::controllerOver(d);
    ZemMskNew(*d, Value(ctrl), Value(), Value(), Value(), Value(), owner);
    d->show();
    MskDisp(Value(userdefs::CopyMask));
    if (field) {
        field->setInputFocus();
        xbp::setAppFocus(field);
    }
    // Enter alone clears this. Esc, the close box and a dialog destroyed from elsewhere all leave
    // the loop with it still set.
    bool cancel = true;
    while (!*closed && d->isCreated()) {
        const Value ev = ZemAppEvent(Value(10));
        // Anything but a keyboard event goes back to the loop's condition, where a close is
        // noticed.
        if (!ev.isArray() || ev.arrayLen() < 2 || int(ev[0].toNum()) != xb::xbe::P_Keyboard)
            continue;
        const int key = int(ev[1].toNum());
        if (key == kEsc)
            break;
        if (key == kEnter) {
            // Passes the edited text through the block above into the shared name. The name has to
            // be there before the dialog is removed.
            if (field)
                field->GetData();
            cancel = false;
            break;
        }
    }
    Mskdel(Value(userdefs::CopyMask));
    if (cancel)
        return std::nullopt;
    // Enter on a blank field still counts as an answer: the caller gets a blank name and refuses
    // it with a message, while a cancel ends without one.
    return *target;
}

}  // namespace

// Fills in what the caller left out and hands the list to openList. The actions below find their
// window and browse through the constants of userdefs, not through these arguments.
void UtUserDef(const Value& maskArg, const Value& fileArg, const Value& numberArg, const Value& keyArg)
{
    // The definition below is built from pointers into these strings, so they must live until
    // openList returns. Mask "059" gives the record mask "059M".
    const std::string mask = text(maskArg, userdefs::Mask);
    const std::string file = text(fileArg, kTable);
    const std::string recordMask = mask + "M";
    const listwin::ListDef def{.function = "UTUSERDEF", .table = file.c_str(), .dir = "C",
                               .title = "Benutzerdefinitionen", .mask = mask.c_str(),
                               .browse = numberArg.isNumeric() ? int(numberArg.asNum()) : userdefs::Browse,
                               .menu = kMenuGroup, .task = true, .dictKind = "C", .marks = true, .statusRow = true,
                               .windowMenu = false, .recordMask = recordMask.c_str()};
    listwin::openList(def, Value(text(keyArg, kRightsKey)));
}

// Deletes the definitions of the user in the current record, after a confirmation that names him.
void UtUserDefDel()
{
    OXA_PROC("UTUSERDEFDEL");
    const std::string alias = windowAlias();
    dbe::WorkArea* wa = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    if (!wa)
        return;
    // Read before anything moves the record pointer, and kept untrimmed for recordsOf; only the
    // question shows it trimmed.
    const std::string user = listwin::fieldOf(alias, "USER").toStr();
    if (!Mess_Jn(Value(userdefs::DeleteQuestion), false, Value(xb::trimBlanks(user)), true))
        return;
    const int previous = dbe::Select();
    dbe::DbSelectArea(alias);
    // Every record of the user, wherever it stands in the list's order; no archive copy.
    for (uint32_t n : recordsOf(*wa, user)) {
        wa->goTo(n);
        // The first failure ends the run with a message; records deleted before it stay deleted.
        if (!NeDelete(Value(alias), Value(false))) {
            Mess(Value(userdefs::NotDone));
            break;
        }
    }
    // Reached after a failure as well, so the caller's work area is selected again either way.
    dbe::DbSelectArea(previous);
    showFromTop();
}

// Copies each definition of the current record's user to a name asked for in a dialog. Every row
// is appended, filled, renamed and committed by itself, so a failure takes back only the row in
// work and earlier copies remain.
void UtUserDefCopy()
{
    OXA_PROC("UTUSERDEFCOPY");
    const std::string alias = windowAlias();
    dbe::WorkArea* wa = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    if (!wa)
        return;
    const std::string source = listwin::fieldOf(alias, "USER").toStr();
    const std::optional<std::string> answer = askTarget(MskGet(Value(userdefs::Mask)));
    if (!answer)
        return;
    // Both names are brought to the same form before the check: "anna" typed for the source "ANNA"
    // arrives in upper case, is padded to 25 characters and is recognised as the source's own
    // name.
    const std::string target = xb::padR(xb::trimBlanks(*answer), kUserWidth);
    // An empty name, or the source's own, would make definitions nobody owns or copies of copies.
    if (xb::trimBlanks(target).empty() || target == xb::padR(xb::trimBlanks(source), kUserWidth)) {
        Mess(Value(userdefs::CopyRefused));
        return;
    }
    const int previous = dbe::Select();
    dbe::DbSelectArea(alias);
    // The list is complete before the first append, so the new rows are never visited as sources.
    for (uint32_t n : recordsOf(*wa, source)) {
        wa->goTo(n);
        if (!NeAppend(Value(alias))) {
            Mess(Value(userdefs::NotDone));
            break;
        }
        // A copy still under the source user would double his entry (a refused value is raised by CopyRec).
        const bool named = CopyRec(Value(alias), Value(), Value(double(n))) &&
                           writeFields(*wa, {{"USER", Value(target)}}, "Benutzereinstellung nicht kopiert");
        // The name counts as set only when the copy and the write of USER both succeeded. USER is
        // written second because the copied record brings the source's name with it.
        if (!named)
            takeBackRow(*wa);
        else
            NeCommitOrLog(Value(alias), "Benutzereinstellung nicht kopiert");
        // Unlocking comes before the loop is left, so a row that failed does not stay locked.
        NeUnlock(Value(alias));
        if (!named)
            break;
    }
    dbe::DbSelectArea(previous);
    showFromTop();
}

// Empties TBPROFILM, the stored column layout, in the current record only; the user's other
// records keep theirs.
void UtUserDefTbReset()
{
    OXA_PROC("UTUSERDEFTBRESET");
    const std::string alias = windowAlias();
    dbe::WorkArea* wa = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    // Without the lock nothing is written, and there is nothing to unlock.
    if (!wa || !NeRLock(Value(alias)))
        return;
    if (writeFields(*wa, {{"TBPROFILM", Value("")}}, "Spaltenlayout nicht zurückgesetzt"))
        NeCommitOrLog(Value(alias), "Spaltenlayout nicht zurückgesetzt");
    // Released whether or not the write was accepted; the commit above happens only after an
    // accepted write.
    NeUnlock(Value(alias));
    if (auto b = XbpZemBrowse::find(Value(userdefs::Browse)))
        b->refreshCurrent();
}

// Makes the window and its three actions callable by name. The actions ignore any arguments, since
// they work on the window's current record, and all four return NIL.
void registerUserDefFunctions()
{
    xb::registerFunction("UtUserDef", [](Args a) {
        UtUserDef(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("UtUserDefDel", [](Args) {
        UtUserDefDel();
        return Value();
    });
    xb::registerFunction("UtUserDefCopy", [](Args) {
        UtUserDefCopy();
        return Value();
    });
    xb::registerFunction("UtUserDefTbReset", [](Args) {
        UtUserDefTbReset();
        return Value();
    });
}

}  // namespace zem
