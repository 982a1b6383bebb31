// Expressions of a form: the stored-text language over the job's variables and fields (dotted names such
// as Adresse.Name included). A form is data: its expressions may only read (a fixed list of pure
// functions, no macro, no assignment, no alias, no table or file access), their text and their results
// are bounded, so a hostile form is refused instead of run.
#pragma once

#include "platform/report/placeholder.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xb::report {

constexpr size_t kMaxExpressionText = 4000;
constexpr size_t kMaxExpressionResult = 64 * 1024;

// Empty when the text is an expression a form may hold; otherwise the German reason.
std::string expressionProblem(const std::string& text);

// The expressions in a text: each "{= expression}" of it (placeholders {Name} are no expressions).
std::vector<std::string> textExpressions(const std::string& text);

// The position of the "}" that closes the expression opened by "{=" at open; npos when none does.
size_t expressionEnd(const std::string& text, size_t open);

// A condition of the old kind: a name, "!" before it negates. Such a condition tests the name's value
// and a name the job does not know counts as false.
bool isSimpleCondition(const std::string& condition);

// Compiled expressions of one job, each compiled once.
class Expressions {
public:
    // The value over lookup; nullopt with why set (German) when the text is refused or fails.
    std::optional<Value> eval(const std::string& text, const Lookup& lookup, std::string& why);

private:
    struct Compiled;
    std::map<std::string, std::shared_ptr<Compiled>> cache_;
};

}  // namespace xb::report
