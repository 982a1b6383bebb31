// The text protocol writer: one piece of text to the open alternate file, console output off meanwhile.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {

// first: no line break in front (the first line of a file, or text continuing the current line);
// otherwise CR LF and then the text.
void WAlternate(const std::string& text, bool first = false);

// A stack of alternate files: a file name opens it (additive: append) on top of the stack; NIL drops the
// top entry and resumes the one below (appending, so its earlier lines stay); .T. closes all.
void NeAlternate(const xb::Value& file = xb::Value(), bool additive = false);

void registerAlternateFunctions();

}  // namespace zem
