// The start of the program: the table engine, one running copy per workstation, the root window, the
// command line, and the main program's login loop with the client loop inside it.
//
// Services of later subsystems are reached through the shell's hooks (upcalls.h): XbpZemDialog (the root
// window, registered by its method ZemMskNew), MenuCreate, MagicHelp, UtMandantWahl, SetTitleRootWindow,
// MnRunAutostart, MskAllTotaskbar, ll13ModuleInit / LlJobOpen, ZemInitDataServer, ZemRegisterTasks,
// WVerbRecover.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <string>
#include <vector>

namespace zem {

using xb::Value;

// The root window's mask name.
inline constexpr const char* kRootMaskName = "000M";
// The head entry of the main menu in table Menu.
inline constexpr const char* kMainMenuHead = "500";
// Marker files in the working directory.
inline constexpr const char* kStartMarker = "Start.txt";   // any number of copies may run
inline constexpr const char* kPrintMarker = "dummy.prn";   // a print job is kept open from the start

// What the command line asks for: an argument beginning with "ZEMDS" (any case) runs the workstation as
// data server with the user "ZEMDS"; otherwise the first argument names the user ("D" for "SUPERVISOR").
// The user is empty when no argument names one.
struct CommandLine {
    std::string user;
    bool dataServer = false;
};
CommandLine readCommandLine(const std::vector<std::string>& args);

// The German collation and the default engine; the engines are set up once per process.
void dbeSys();

// One copy per workstation unless "Start.txt" exists: a second copy ends at once, before any window.
// Then deleted records are hidden, and the root window is made, shown and registered as "000M"; with
// "dummy.prn" the print job is opened.
void AppSys();

// The main program: the command line into the context, then login, client choice and the main event
// loop, again after every user change. Ends the process; never returns.
[[noreturn]] void Main(const std::vector<std::string>& args);

// The root window (ZemMainDialog) and the main menu (ZemMainMenu); an argument that is not NIL is stored
// first.
Value RootWindow(const Value& dialog = Value());
Value AppMenu(const Value& menu = Value());
// The client's logo "system/<MAndNr>/ico/Zem.jpg" at (50, 50) of the root window, replacing an earlier
// one; without the file nothing changes.
void AppsLogo();

// The application lists of a login from the client's table Agrp (1 "A", 4 "K", 5 "3", 3 "P": code and
// name) and list 8, the seven category texts. Without Agrp the four lists stay empty.
void fillAppLists();
// List 2 from the open parameter record (selected area): "0 - " … "9 - " with account and its text.
Value accountList();

// Called each time the client loop is about to wait for the user (scripted runs and tests look at the
// root window there). Returns the hook installed before.
using ClientLoopHook = std::function<void()>;
ClientLoopHook setClientLoopHook(ClientLoopHook hook);

void registerStartupFunctions();

}  // namespace zem
