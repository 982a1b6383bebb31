// Texts read from files (index keys and FOR conditions, filters and keys a user imports) are data, not
// free code: they may read fields and variables, use the operators and call the pure functions keys
// are written with (texts, numbers, dates, conversions, IIF, DESCEND …). No macro, no method call, no
// assignment, no other function.
#pragma once

#include "platform/macro/lexer.h"
#include "platform/macro/macro.h"

#include <string>
#include <string_view>

namespace xb {

// Empty when the text keeps to the restricted set; otherwise why it is refused, e.g.
// "function DELETEFILE is not allowed". A text that does not tokenize is left to the compiler.
std::string restrictedTextProblem(std::string_view text);

// Compiles a text from a file: compileExpression, but a text beyond the restricted set is refused
// without being compiled (genCode UNSUPPORTED, the reason as description).
CompileResult compileRestricted(std::string_view text);

// True for the functions a restricted text may call (the name in any case).
bool isRestrictedFunction(std::string_view name);

// The first token of a tokenized text beyond a restricted set: a macro, a method call, an assignment, a
// call of a function mayCall refuses, or (when refused) an aliased reference "->". kind None when there is
// none; name holds the refused function's name.
struct RestrictedFinding {
    enum Kind { None, Macro, Method, Assignment, Function, Alias } kind = None;
    std::string name;
};
RestrictedFinding findUnrestricted(const std::vector<Token>& toks, bool (*mayCall)(std::string_view),
                                   bool refuseAlias);

}  // namespace xb
