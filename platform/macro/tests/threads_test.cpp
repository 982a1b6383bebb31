// One compiled block evaluated by several threads at once: every thread sees its own PRIVATE
// variables and error block, and the shared compiled tree is only read.
#include "platform/macro/memvar.h"
#include "platform/macro/tests/test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace xb {
namespace {

TEST(Threads, SharedBlockPrivateVariablesPerThread)
{
    testing::registerStandIns();
    CompileResult c = compileText("{|n| V_THREADBASE + n + EVAL({|x| x * 2}, n) + LEN(&V_THREADMACRO)}");
    ASSERT_TRUE(c.ok());
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            PrivateScope scope;
            scope.declare("V_THREADBASE", Value(1000 * t));
            // An array literal of t elements, so that the macro cache of each thread holds its own text.
            std::string list;
            for (int i = 0; i < t; ++i)
                list += i ? ",1" : "1";
            scope.declare("V_THREADMACRO", Value("{" + list + "}"));
            setErrorBlock(Value(makeBlock([](Args) { return Value(-1); })));
            for (int i = 0; i < kRounds; ++i) {
                Value r = evalBlockWith(c.block, i);
                if (!r.isNumeric() || r.asNum() != 1000 * t + 3 * i + t)
                    ++wrong[size_t(t)];
            }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
}

}  // namespace
}  // namespace xb
