// Texts of a form: literal text with placeholders {Name} or {Name:picture}; "{{" and "}}" stand for the
// braces themselves. Names may contain dots and ignore case.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <optional>
#include <string>

namespace xb::report {

using Lookup = std::function<std::optional<Value>(const std::string& upperName)>;
// Evaluates the expression of a "{= expression}"; nullopt when it failed (the evaluator keeps why).
using Evaluator = std::function<std::optional<Value>(const std::string& expression)>;

// The value as a form shows it: through TRANSFORM with the picture (German display); without one a number
// shows its own decimals without padding, a date dd.mm.yyyy, an empty date nothing.
std::string formatValue(const Value& v, const std::string& picture);

// Replaces every placeholder whose name the lookup knows; an unknown one stays as written, so that a
// misspelt name is seen on the page instead of printing nothing. With an evaluator, "{= expression}"
// shows the expression's value as a placeholder without picture would; a failed one shows nothing.
// skipBlankLines (address blocks): in a text of several lines, a line made only of placeholders and blanks
// that comes out blank is left out (written empty lines stay). Without it every line keeps its place, as
// a column of values beside a column of labels needs.
std::string expandText(const std::string& text, const Lookup& lookup, const Evaluator& eval = {},
                       bool skipBlankLines = false);

}  // namespace xb::report
