// The text protocol writer: one piece of text to the open alternate file, console output off meanwhile.
// The files of exports (KML, accounting files, mail-merge data) need their own encodings, and a full disk
// must stop a run: every write is checked.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {

// first: no line break in front (the first line of a file, or text continuing the current line);
// otherwise CR LF and then the text. False when the text could not be written (a full disk): then the
// file is closed and removed, message 107 names it, and every further call writes nothing and answers
// false until the next file is opened. The caller ends its run.
bool WAlternate(const std::string& text, bool first = false);

// A stack of alternate files: a file name opens it (additive: append) on top of the stack; NIL drops the
// top entry and resumes the one below (appending, so its earlier lines stay); .T. closes all.
// encoding: NIL or "850" code page 850, "1252" Windows code page 1252, "UTF-8" (or "UTF8"). False, with
// message 107, when the file cannot be opened or the encoding is unknown; nothing is put on the stack.
bool NeAlternate(const xb::Value& file = xb::Value(), bool additive = false,
                 const xb::Value& encoding = xb::Value());

void registerAlternateFunctions();

}  // namespace zem
