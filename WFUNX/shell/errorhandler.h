// The run-time error handler: every error no guarded sequence catches ends here. A few kinds are answered
// with a default value; every other error is shown in the "Programmfehler" box, written to the error
// protocol and the event log, and ends the program with exit code 1.
#pragma once

#include "platform/macro/error.h"

#include <functional>
#include <optional>
#include <string>

namespace zem {

// Installs {|o| StandardEH(o)} as the calling thread's error block.
void ErrorSys();

// The default answer for the kinds the handler answers itself, or nothing for a real error:
// - 0 for a zero divided by zero (ZERODIV, operation "/" or "%", both operands 0), a numeric overflow
//   and a numeric error, so that a calculation goes on;
// - .F. for a sharing conflict of an open (OPEN with a lock conflict as osCode) and for a refused lock
//   (LOCK, APPENDLOCK), each only when the error allows a default: the caller sees the failure.
std::optional<xb::Value> defaultAnswer(const xb::ErrorObject& e);

// Returns the default answer, or shows the error, writes the protocol and ends the program.
xb::Value StandardEH(const xb::ErrorRef& e);
// StandardEH for callers that want nothing back.
void ZemStandardEH(const xb::ErrorRef& e);
// The error block of guarded sequences {|e| ZemBreak(e)}: an administrator gets the full handler (the
// program ends unless the kind is answered by default, then it returns); anyone else breaks into the
// sequence's recovery branch with the error.
void ZemBreak(const xb::ErrorRef& e);
// {|e| ZemBreak(e)} as a block to install.
xb::Value zemBreakBlock();
// Runs body in a sequence with {|e| ZemBreak(e)} as the error block (the previous one is put back);
// false when an error broke into the recovery.
bool runUnderZemBreak(const std::function<void()>& body);

// "Fehler BASE/1003;Beschreibung : …;Operation : …;Thread ID : 1"
std::string ErrorMessage(const xb::ErrorObject& e);

// Writes the error protocol file temp/<user>/ZEMERROR.<ext>, the event-log row and the error mails.
// skip: frames above the caller that the call-stack listing leaves out. Ends the program itself when no
// protocol file can be created.
void ErrorLog(const xb::ErrorRef& e, int skip);
// The protocol file's text (every line CR LF and then the line) and its call-stack lines.
std::string errorProtocolText(const xb::ErrorObject& e, const std::string& callStack);
// The body of the error mail.
std::string errorMailBody(const xb::ErrorObject& e, const std::string& callStack);

// How the program ends (QUIT with an exit code). The default flushes the output and ends the process;
// the start-up sequence may install one that shuts down more gently.
using ProgramEndFn = std::function<void(int exitCode)>;
void setProgramEnd(ProgramEndFn fn);
[[noreturn]] void ZemQuit(int exitCode);

void registerErrorHandlerFunctions();

}  // namespace zem
