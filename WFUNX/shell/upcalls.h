// The services the shell takes from the layers above it, each set at start by the layer that gives it
// (see layerhook.h). The start-up, the login, the main loop and the end of the program are the shell's;
// the windows, the mask registry, the menu, the client choice and the tasks they run join them here. A
// stored text still calls these functions by their registered names.
#pragma once

#include "WFUNX/shell/layerhook.h"
#include "platform/value/value.h"

#include <memory>
#include <string>

namespace xb::xbp {
class XbpDialog;
}

namespace zem::upcalls {

using xb::Value;

// Mask registry (registry).
// MskCloseAll: every mask closed that lets itself be closed; false when one refused.
extern LayerHook<bool()> closeAllMasks;
// MskGet: the mask window registered under a name, NIL when none.
extern LayerHook<Value(const Value& name)> maskGet;
// MskAliasget: the aliases filed under a browse number (one slot's with slot).
extern LayerHook<Value(const Value& browseNr, const Value& slot)> maskAliases;
// MskAllTotaskbar: every mask window minimised with the root window.
extern LayerHook<void()> masksToTaskbar;
// The root window's record in the registry under its mask name, where the window made none itself
// (ZemMasken():New(name):ZemDialog := window).
extern LayerHook<void(const Value& name, const Value& window)> registerRootMask;
// ZemSetShortcut: a key trap of a registered mask (the first registration of a key wins).
extern LayerHook<void(const Value& key, const Value& mask, const Value& action)> maskShortcut;
// The owner mask's count of running threads, one up (true) or down (ZemMasken():AddThreadRef/DelThreadRef).
extern LayerHook<void(const Value& mask, bool up)> maskThreads;
// MenuCreate: the menu of a head entry into a menu bar, with the help, window, extra, reset, print and
// autostart additions.
extern LayerHook<void(const Value& menuBar, const std::string& head)> mainMenu;
// MnRunAutostart: the user's autostart list run; the number of entries run.
extern LayerHook<int()> runAutostart;

// Mask windows (mask).
// XbpZemDialog():new(): a mask window not yet created.
extern LayerHook<std::shared_ptr<xb::xbp::XbpDialog>()> newMaskWindow;
// GuiStdOPen with the arguments the shell passes (title, own task-list entry, visible, profile, centred,
// wait pointer); NIL ones take the defaults.
extern LayerHook<Value(const Value& title, const Value& task, const Value& disp, const Value& profile,
                       const Value& center, const Value& wait)>
    openMaskWindow;
// GrpStdOPen: a group box over a drawing area, registered under a mask name for resizing.
extern LayerHook<Value(const Value& owner, const Value& x, const Value& y, const Value& lx, const Value& ly,
                       const Value& mask)>
    openGroup;
// MnChangeUser: the change of user asked for (Alt+F2).
extern LayerHook<void()> changeUser;

// Controls (controls).
// XbpGetController():new(): a form controller not yet created.
extern LayerHook<Value()> newGetController;
// MagicHelp():new():start(): the tool-tip thread started; the object that holds it.
extern LayerHook<Value()> startToolTips;

// Client choice (dictionary).
// UtMandantWahl: the client chosen and loaded (start: the login's choice); false when there is none.
extern LayerHook<bool(bool start)> chooseClient;
// SetTitleRootWindow: the root window's title renewed.
extern LayerHook<void(bool check)> setRootTitle;

// Browse (browse): XbpZemBrowse():TbChangeInsert(), the insert indicator of every registered browse.
extern LayerHook<void()> browsesInsertMode;

// Report output (output): the print job kept open from the start ("dummy.prn").
// ll13ModuleInit and ll13ModuleExit: the calling thread's entry of the report library made and emptied.
extern LayerHook<void()> llModuleInit;
extern LayerHook<void()> llModuleExit;
// LlJobOpen(language) and LlJobClose(job) as stored texts call them.
extern LayerHook<Value(const Value& language)> llJobOpen;
extern LayerHook<Value(const Value& job)> llJobClose;

// Parameters (params): TxtShCutinit, the text shortcuts loaded.
extern LayerHook<void()> loadTextShortcuts;

// Tasks (tasks).
// The system tasks and the selection descriptors into the application context (ZemRegisterTasks).
extern LayerHook<void()> registerTasks;
// ZemInitDataServer: the data server started on this workstation.
extern LayerHook<void(bool background)> initDataServer;

// The help menu's, the edit fields' and the lists' services.
// The about box (mask: AboutBox) with the window title and three lines of text.
extern LayerHook<void(const Value& title, const Value& program, const Value& version, const Value& third)> aboutBox;
// The calendar for an edit field (mask: Pick_A_Date); modal NIL or .T. waits until it closes.
extern LayerHook<void(const Value& getObj, const Value& modal)> pickADate;
// The list browse registered under a number, NIL when there is none (browse tools: Tbget).
extern LayerHook<Value(const Value& number)> tbget;

// The business library's postings (documents).
// WVerbRecover: the postings a crash or a stop left unfinished completed, before anyone works with the client.
extern LayerHook<void()> recoverPostings;
// WVerbSettle: postings whose files are still going to the disk marked done.
extern LayerHook<void()> settlePostings;

}  // namespace zem::upcalls
