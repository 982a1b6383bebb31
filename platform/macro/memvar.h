// Memory variables: PRIVATE (per thread, dynamically scoped) and PUBLIC (process-wide).
#pragma once

#include "platform/value/value.h"

#include <string>
#include <vector>

namespace xb {

// A PRIVATE scope: variables declared through it are visible to every function called while it lives
// and are released (earlier declarations of the same name reappear) when it ends, as when the declaring
// function returns.
class PrivateScope {
public:
    PrivateScope();
    ~PrivateScope();
    PrivateScope(const PrivateScope&) = delete;
    PrivateScope& operator=(const PrivateScope&) = delete;

    void declare(std::string_view name, Value initial = Value());

private:
    size_t mark_;
};

// PUBLIC variables live until released; a new one starts as .F., as in the runtime.
void declarePublic(std::string_view name);
void releasePublic(std::string_view name);

// Lookup order: the innermost PRIVATE of this thread, then PUBLIC.
bool memvarExists(std::string_view name);
bool memvarGet(std::string_view name, Value& out);
// Assigns an existing variable; false when none is visible.
bool memvarSet(std::string_view name, const Value& v);
// Assignment to an undeclared name creates a PRIVATE of the outermost level (runtime rule for M->x := …).
void memvarAssign(std::string_view name, const Value& v);
// Changes whenever a variable is made or released anywhere: a lookup of names whose answer was taken
// at one version holds while the version stays.
uint64_t memvarNamesVersion();

}  // namespace xb
