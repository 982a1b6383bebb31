/*
 * Defines the hook objects through which the shell calls services of the layers above it. Each
 * definition ties a C++ signature to the name its service is known by and to the group that has to
 * set it. No function is supplied here, so a hook must have been set by its layer before the shell
 * relies on it.
 */
#include "WFUNX/shell/upcalls.h"

namespace zem::upcalls {

namespace {
// Only the two posting hooks at the end carry B; the others carry F.
constexpr HookSetBy F = HookSetBy::Framework;
constexpr HookSetBy B = HookSetBy::Business;
}  // namespace

LayerHook<bool()> closeAllMasks{"MskCloseAll", F};
LayerHook<Value(const Value&)> maskGet{"MskGet", F};
LayerHook<Value(const Value&, const Value&)> maskAliases{"MskAliasget", F};
LayerHook<void()> masksToTaskbar{"MskAllTotaskbar", F};
LayerHook<void(const Value&, const Value&)> registerRootMask{"ZemMasken():New", F};
LayerHook<void(const Value&, const Value&, const Value&)> maskShortcut{"ZemSetShortcut", F};
LayerHook<void(const Value&, bool)> maskThreads{"ZemMasken():AddThreadRef", F};
LayerHook<void(const Value&, const std::string&)> mainMenu{"MenuCreate", F};
LayerHook<int()> runAutostart{"MnRunAutostart", F};

// A shared_ptr may name a type that is only declared, so the shell needs no dialog header for this
// signature.
LayerHook<std::shared_ptr<xb::xbp::XbpDialog>()> newMaskWindow{"XbpZemDialog", F};
// All six parameters have the same type, so the compiler does not notice two arguments that
// changed places; the order in the header is what callers and the implementing layer must both
// keep. The same holds for openGroup.
LayerHook<Value(const Value&, const Value&, const Value&, const Value&, const Value&, const Value&)> openMaskWindow{
    "GuiStdOPen", F};
LayerHook<Value(const Value&, const Value&, const Value&, const Value&, const Value&, const Value&)> openGroup{
    "GrpStdOPen", F};
LayerHook<void()> changeUser{"MnChangeUser", F};

LayerHook<Value()> newGetController{"XbpGetController", F};
LayerHook<Value()> startToolTips{"MagicHelp", F};

LayerHook<bool(bool)> chooseClient{"UtMandantWahl", F};
LayerHook<void(bool)> setRootTitle{"SetTitleRootWindow", F};

LayerHook<void()> browsesInsertMode{"TbChangeInsert", F};

LayerHook<void()> llModuleInit{"ll13ModuleInit", F};
LayerHook<void()> llModuleExit{"ll13ModuleExit", F};
LayerHook<Value(const Value&)> llJobOpen{"LlJobOpen", F};
LayerHook<Value(const Value&)> llJobClose{"LlJobClose", F};

LayerHook<void()> loadTextShortcuts{"TxtShCutinit", F};

LayerHook<void()> registerTasks{"ZemRegisterTasks", F};
LayerHook<void(bool)> initDataServer{"ZemInitDataServer", F};

LayerHook<void(const Value&, const Value&, const Value&, const Value&)> aboutBox{"AboutBox", F};
LayerHook<void(const Value&, const Value&)> pickADate{"Pick_A_Date", F};
LayerHook<Value(const Value&)> tbget{"Tbget", F};

LayerHook<void()> recoverPostings{"WVerbRecover", B};
LayerHook<void()> settlePostings{"WVerbSettle", B};

}  // namespace zem::upcalls
