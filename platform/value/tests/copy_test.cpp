// Copies of values when memory runs out: bad_alloc reaches the caller, no value is left half-made.
#include "platform/value/value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

namespace {

// The next allocation of at least this many bytes fails (0: none fails).
std::size_t g_failFrom = 0;

}  // namespace

void* operator new(std::size_t n)
{
    if (g_failFrom && n >= g_failFrom) {
        g_failFrom = 0;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// The replacement pair allocates with malloc, so free is the matching release; gcc cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace xb {
namespace {

TEST(ValueCopy, OutOfMemoryThrowsAndLeavesBothSidesWhole)
{
    const std::string text(100000, ' ');
    struct Case {
        const char* name;
        Value target;  // what the copy is assigned over (unused by the constructor case)
        std::function<void(const Value& source, Value& target)> copy;
    };
    const std::vector<Case> cases = {
        {"constructed", Value(), [](const Value& s, Value&) { Value copy(s); }},
        {"assigned over a number", Value(1.5), [](const Value& s, Value& t) { t = s; }},
        {"assigned over a text", Value("x"), [](const Value& s, Value& t) { t = s; }},
        {"in an element list", Value(), [](const Value& s, Value&) { std::vector<Value> v{s, s}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Value source(text);
        Value target = c.target;
        g_failFrom = text.size();
        EXPECT_THROW(c.copy(source, target), std::bad_alloc);
        g_failFrom = 0;
        EXPECT_EQ(source.asStr(), text);
        // The target is still a value: the one it had, or one it can take again.
        target = source;
        EXPECT_EQ(target.asStr(), text);
    }
}

}  // namespace
}  // namespace xb
