// The system's Windows calls, kept under their names so that stored texts naming them still run, done
// with the OS layer where Linux can: workstation name, shell open of links, folders and mail addresses,
// file copy, temporary path, the window of the running copy. The event log, TAPI and the registry do not
// exist here: those calls log one line and return the failure value of the Windows call.
#pragma once

#include "platform/value/value.h"

#include <string>
#include <string_view>

namespace zem {

// The workstation's name (the host name), "" when it cannot be read.
std::string NetName();

// Open a document, web address or folder (browser), a folder (explorer) or a new mail to the address
// (mail program) with the desktop's handler. An empty link does nothing; a text that is not a web or mail
// address or an existing document or folder is refused with a log line. Nothing runs through a shell.
void ZemStartBrowser(const std::string& link);
void ZemStartExplorer(const std::string& folder);
void ZemStartEmailClient(const std::string& address);

// Copies a file; an existing target is left alone (false), so nothing is overwritten by mistake.
bool CopyFile(const std::string& source, const std::string& target);

// Our text is UTF-8; for the reporting library "Windows ANSI" means what code page 1252 can show: a
// character 1252 lacks becomes its nearest 1252 form (line-drawing characters become - | +) or "?".
// With the context's ZEMAnsi set the text is returned unchanged. NIL gives "".
std::string WinChar(const xb::Value& text);
// The same for a text at hand.
std::string winCharText(std::string_view text);

// Handle values FindWindowA gives for windows of another copy's answer: the title is kept for the calls
// that take the handle.
std::string windowTitleOfHandle(double handle);

void registerWinApiFunctions();

}  // namespace zem
