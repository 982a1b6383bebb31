// The event log: table RunError in the configuration directory. One row per program error, failed
// login, mail send and event (a message a data server could not show, threads, dictionary runs).
// (ShellTable is in shelltable.h, the call-stack text in platform/macro/callstack.h.)
#pragma once

#include "platform/dbe/structure.h"
#include "platform/value/value.h"

#include <string>
#include <string_view>

namespace zem {

// Kinds of entry (field Art) written by the shell.
namespace art {
inline constexpr const char* Program = "  ";       // a program error, written by the error protocol
inline constexpr const char* DataServer = "D ";    // a message the data server logged instead of showing it
inline constexpr const char* Process = "P ";       // threads, system tasks, the data server
inline constexpr const char* Defaulted = "W ";     // a run-time error answered with a default value
}  // namespace art

// The RunError record layout: USER C41, FEHLERDAT D, FEHLERTIME C8, DURCHF C100, FEHLERCODE C10,
// DATEI C100, SUBSYSTEM C20, SUBCODE C5, MS_DOS C10, BESCHREIB C200, INFO C80, CALLSTACK M, ART C2.
xb::dbe::Structure runErrorStructure();
// Creates RunError in the configuration directory (replacing an empty one); false when it cannot.
bool RunErrorCreate();

// The fields a writer fills beside User, Fehlerdat and FehlerTime, which every row gets.
struct RunErrorRow {
    std::string durchf;
    std::string fehlerCode;
    std::string datei;
    std::string subSystem;
    std::string subCode;
    std::string msDos;  // left empty when not set
    std::string beschreib;
    std::string info;
    std::string callStack;
    std::string art;
};
// Appends one committed row; false when RunError cannot be opened or the append is refused. Then, and
// for a row raised while RunError is being written (a message about RunError itself), the row goes to
// the fallback instead, once: standard error and the text file beside RunError.
bool appendRunError(const RunErrorRow& row);
// The fallback's text file: RUNERROR.LOG in the configuration directory.
std::string runErrorFallbackPath();
void writeRunErrorFallback(const RunErrorRow& row);

// The User field: trimmed user name, "/", the workstation's name.
std::string eventLogUser();

// Appends an event row. number -1 leaves MS_DOS empty; callStack NIL takes the call stack from the
// caller's caller outward, a text (also an empty one) is written as given.
void ZemWriteEp(double number, const std::string& text, const std::string& kind,
                const xb::Value& callStack = xb::Value());

void registerEventLogFunctions();

}  // namespace zem
