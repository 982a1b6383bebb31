// The expression compiler: text to a tree of nodes.
#pragma once

#include "platform/macro/error.h"
#include "platform/macro/nodes.h"

namespace xb::macro {

struct ParseResult {
    std::shared_ptr<BlockProto> proto;
    ErrorRef error;  // genCode SYNTAX (or COMPLEXITY for texts nested too deeply), position set
    std::vector<std::string> calls;  // the functions called by name (upper case, in text order, repeats kept)
};

// Parses an expression list whose free names include the given block parameters (upper case). With
// blockForm, a text that is exactly one block literal "{|a| …}" gives that block instead.
ParseResult parse(std::string_view text, const std::vector<std::string>& params, bool blockForm);

// A text for the macro operator, compiled once per thread and kept in a small cache.
ProtoRef compileMacro(std::string_view text, ErrorRef& error);

}  // namespace xb::macro
