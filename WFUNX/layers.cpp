/*
 * Fills the hooks that lower layers call through with functions of the layers above, so a lower
 * layer can use a service without including its header. connectFramework sets the shell's hooks
 * through connectShell first, then those of the controls, the masks and the browse. Setting runs
 * none of the services; they run when a hook is called later. Where a function takes the hook's
 * arguments as they come, its address is set; elsewhere a small lambda reorders them, packs them
 * into a struct or adapts the result.
 */
#include "WFUNX/layers.h"

#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/upcalls.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/arraybrowse.h"
#include "WFUNX/browsetools/clipprofiles.h"
#include "WFUNX/browsetools/colprofiles.h"
#include "WFUNX/browsetools/searchdialog.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/browsetools/tools.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/upcalls.h"
#include "WFUNX/controls/tooltips.h"
#include "WFUNX/dictionary/clientchoice.h"
#include "WFUNX/mask/aboutbox.h"
#include "WFUNX/mask/calendar.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/upcalls.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/params/textshortcuts.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/autostart.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/menus.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/shell/upcalls.h"
#include "WFUNX/tasks/dataserver.h"
#include "WFUNX/tasks/systasks.h"
#include "WFUNX/tasks/taskengine.h"
#include "WFUNX/tasks/tasklist.h"
#include "WFUNX/tasks/zemtasks.h"
#include "platform/xbp/dialog.h"

namespace zem {

using xb::Value;
namespace xbp = xb::xbp;

namespace {

// The shell's services of the mask registry, the masks, the controls and the layers above them.
void connectShell()
{
    upcalls::closeAllMasks.set(&MskCloseAll);
    upcalls::maskGet.set(&MskGet);
    upcalls::maskAliases.set(&MskAliasget);
    upcalls::masksToTaskbar.set(&MskAllTotaskbar);
    // The window goes into the mask's registry record. When Getobj gives no record the call does
    // nothing, and the caller is not told.
    upcalls::registerRootMask.set([](const Value& name, const Value& window) {
        if (const ZemMaskenRef rec = ZemMasken::Getobj(ZemMasken::GetPointer(name, true)))
            rec->set(MK::ZemDialog, window);
    });
    // The hook passes the key first, MskAddKeyTrap takes the mask first. All three are plain
    // Values, so the compiler would not notice a wrong order.
    upcalls::maskShortcut.set([](const Value& key, const Value& mask, const Value& action) {
        MskAddKeyTrap(mask, key, action);
    });
    // One hook serves both directions: true adds a thread reference to the mask, false takes one
    // off, so a caller that adds one has to give it back.
    upcalls::maskThreads.set([](const Value& mask, bool up) {
        if (up)
            ZemMasken::AddThreadRef(mask);
        else
            ZemMasken::DelThreadRef(mask);
    });
    // The shell chooses only the bar and the head; the six switches are fixed on for the main
    // menu.
    upcalls::mainMenu.set([](const Value& menuBar, const std::string& head) {
        MenuBuild b;
        b.menuBar = xbp::partFromValue(menuBar);
        b.head = head;
        b.help = b.window = b.extra = b.reset = b.print = b.autostart = true;
        MenuCreate(b);
    });
    upcalls::runAutostart.set(&MnRunAutostart);

    // The window is handed out as its base XbpDialog, so the shell can hold it without knowing the
    // mask layer's type. It is only constructed here; create is left to the caller.
    upcalls::newMaskWindow.set([]() -> std::shared_ptr<xbp::XbpDialog> { return std::make_shared<XbpZemDialog>(); });
    // The six positional values are put into named fields; what is not set here, such as the
    // static size and position, keeps the default of GuiOpen.
    upcalls::openMaskWindow.set([](const Value& title, const Value& task, const Value& disp, const Value& profile,
                                   const Value& center, const Value& wait) {
        GuiOpen open;
        open.titel = title;
        open.task = task;
        open.disp = disp;
        open.profil = profile;
        open.center = center;
        open.wait = wait;
        return Value(GuiStdOPen(open));
    });
    upcalls::openGroup.set([](const Value& owner, const Value& x, const Value& y, const Value& lx, const Value& ly,
                              const Value& mask) {
        GroupArgs group;
        group.owner = owner;
        group.x = x;
        group.y = y;
        group.lx = lx;
        group.ly = ly;
        group.maske = mask;
        return Value(GrpStdOPen(group));
    });
    upcalls::changeUser.set(&MnChangeUser);

    upcalls::newGetController.set([] { return Value(std::make_shared<XbpGetController>()); });
    // The help object is started before it is handed out. The hook keeps no reference of its own,
    // so the returned Value is what the caller holds it by.
    upcalls::startToolTips.set([] {
        auto tips = std::make_shared<MagicHelp>();
        tips->start();
        return Value(tips);
    });

    upcalls::chooseClient.set(&UtMandantWahl);
    upcalls::setRootTitle.set(&SetTitleRootWindow);
    upcalls::browsesInsertMode.set(&XbpZemBrowse::TbChangeInsert);
    upcalls::llModuleInit.set(&ll13ModuleInit);
    upcalls::llModuleExit.set(&ll13ModuleExit);
    // The row is looked up by its name at each call, not when the hook is set. The argument array
    // is local and lasts until llCall has returned.
    upcalls::llJobOpen.set([](const Value& language) {
        Value args[] = {language};
        return llCall(llRowOf("LlJobOpen"), xb::Args(args));
    });
    upcalls::llJobClose.set([](const Value& job) {
        Value args[] = {job};
        return llCall(llRowOf("LlJobClose"), xb::Args(args));
    });
    upcalls::loadTextShortcuts.set(&TxtShCutinit);
    upcalls::registerTasks.set(&ZemRegisterTasks);
    upcalls::initDataServer.set(&ZemInitDataServer);

    // AboutBox has seven parameters and a function pointer carries no defaults, hence the lambda.
    // Further text, bitmap and mask name stay empty, so this box is registered under "001".
    upcalls::aboutBox.set([](const Value& title, const Value& program, const Value& version, const Value& third) {
        AboutBox(title, program, version, third);
    });
    upcalls::pickADate.set([](const Value& getObj, const Value& modal) { Pick_A_Date(getObj, modal); });
    upcalls::tbget.set(&Tbget);
}

}  // namespace

// Has to run before lower code calls one of these hooks. The order of the settings does not
// matter, as none of them uses another hook.
void connectFramework()
{
    connectShell();

    // The controls'.
    upcalls::shortcutKey.set(&TxtHetShortCutId);

    // The masks'.
    upcalls::zemTbNew.set([](XbpZemDialog& window, xb::Args args) { return ZemTbNew(window, TbNewArgs::fromArgs(args)); });
    upcalls::tbStartFilterStatus.set(&TbStartFilterStatus);
    // When the Value holds no browse, the key is dropped and an empty Value goes back.
    upcalls::tbActKey.set([](const Value& browse, int key) {
        auto b = XbpZemBrowse::of(browse);
        return b ? b->TbActKey(key) : Value();
    });
    // False means either that there is no browse or that TbDropUntouchedNew dropped nothing; the
    // caller cannot tell the two apart.
    upcalls::newRecordLeft.set([](const Value& browse) {
        auto b = XbpZemBrowse::of(browse);
        return b && b->TbDropUntouchedNew();
    });
    upcalls::recordSaved.set([](const Value& browse) {
        if (auto b = XbpZemBrowse::of(browse))
            b->TbKeepNew();
    });

    // The browse's.
    upcalls::tbObjectArr.set([](const Value& dialog, const Value& number, const Value& alias, const Value& file,
                                const Value& marks, const Value& parentMask) {
        // TbObjectArr takes twelve arguments by position and the hook supplies six: they land in
        // places 1, 4, 6, 9, 11 and 12, and empty Values hold the others. A parameter added in the
        // middle would shift them unnoticed, since they are all Values.
        return TbObjectArr(dialog, Value(), Value(), number, Value(), alias, Value(), Value(), file, Value(), marks,
                           parentMask);
    });
    // The functions set by address here must accept the hook's own arguments; when the parameters
    // of one change, the build stops here and a lambda has to adapt them.
    upcalls::twAct.set(&TwAct);
    upcalls::colConfigArr.set(&ZwColConfigArr);
    upcalls::newSelCondition.set(&newZemTbSelParameter);
    upcalls::tbSearch.set(&TbSearch);
    upcalls::tbTools.set(&TbTools);
    upcalls::twColConfigArr.set(&TwColConfigArr);
    upcalls::tbColtwMenuGen.set(&TbColtwMenuGen);
    upcalls::zwMenuGen.set(&ZwMenuGen);
    upcalls::tbGenArrIndex.set(&TbGenArrIndex);
    upcalls::tbShowTask.set(&TBShowTask);
    upcalls::runTask.set(&TbExecuteThread);
    upcalls::endTask.set([](const Value& result, const ZemThreadRef& job) { TbEndThread(result, job); });
}

}  // namespace zem
