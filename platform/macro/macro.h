// Stored texts compiled once into code blocks and evaluated many times.
#pragma once

#include "platform/macro/error.h"
#include "platform/value/block.h"

#include <optional>

namespace xb {

struct CompileResult {
    Value block;          // a code block, NIL when the text did not compile
    ErrorRef error;       // set when the text did not compile (genCode SYNTAX, position set)
    bool ok() const { return error == nullptr; }
};

// Compiles a text. A text of the form "{|a, b| e1, e2}" gives that block; any other text is taken as an
// expression list and gives a block without parameters evaluating it ("{|| text}"), or with the given
// parameter names.
CompileResult compileText(std::string_view text);
CompileResult compileExpression(std::string_view text, const std::vector<std::string>& params = {});

// &(text): compiles and evaluates an expression in the caller's context. Compile errors are raised
// through the error block, as a runtime error of the macro operator.
Value macroEval(std::string_view text);

// Evaluates a text with a sequence around it: never throws. On error, the error object is returned.
struct EvalOutcome {
    Value value;
    ErrorRef error;
};
EvalOutcome evalTextSafely(std::string_view text);

}  // namespace xb
