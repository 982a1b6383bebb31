// The report output's tests: an installation with message tables and RunError (the shell's fixture), the
// output functions registered, stored texts run as blocks, and errors of the error block recorded.
#pragma once

#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/outputfunctions.h"
#include "WFUNX/shell/tests/shelldata_fixture.h"
#include "platform/macro/macro.h"
#include "platform/macro/memvar.h"
#include "platform/macro/registry.h"
#include "platform/report/job.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace outputtest {

// Errors that reached the error block {|e| OutTestCatch(e)}, from any thread.
struct CaughtErrors {
    std::mutex mutex;
    std::vector<xb::ErrorRef> errors;
    static CaughtErrors& instance()
    {
        static CaughtErrors c;
        return c;
    }
    std::vector<xb::ErrorRef> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(errors, {});
    }
};

inline xb::Value fnOutTestCatch(xb::Args a)
{
    if (auto e = std::dynamic_pointer_cast<xb::ErrorObject>(xb::arg(a, 0).isObject() ? xb::arg(a, 0).asObject()
                                                                                       : nullptr)) {
        std::lock_guard lock(CaughtErrors::instance().mutex);
        CaughtErrors::instance().errors.push_back(e);
    }
    return xb::Value();
}

// A block compiled from a stored text; fails the test when it does not compile.
inline xb::Value block(const std::string& text)
{
    auto r = xb::compileText(text);
    EXPECT_TRUE(r.ok()) << text << ": " << (r.error ? r.error->description : "");
    return r.block;
}

inline xb::Value evalWith(const xb::Value& b, std::vector<xb::Value> args) { return xb::evalBlock(b, xb::Args(args)); }
inline xb::Value callWith(std::string_view name, std::vector<xb::Value> args)
{
    return xb::callFunction(name, xb::Args(args));
}

// Installs the recording error block on the calling thread.
inline void catchErrors() { xb::setErrorBlock(block("{|e| OutTestCatch(e)}")); }

class OutputTest : public shelltest::ShellDataTest {
protected:
    void SetUp() override
    {
        ShellDataTest::SetUp();
        zem::registerOutputFunctions();
        xb::registerFunction("OutTestCatch", fnOutTestCatch);
        zem::ll13ModuleInit();
        job = zem::llCall(zem::llRowOf("LlJobOpen"), {}).toNum();
        ASSERT_GT(job, 0);
    }
    void TearDown() override
    {
        xb::report::jobClose(int(job));
        zem::ll13ModuleExit();
        ShellDataTest::TearDown();
    }
    // Runs a stored block with the job as its first argument.
    xb::Value run(const std::string& text, std::vector<xb::Value> more = {})
    {
        more.insert(more.begin(), xb::Value(job));
        return xb::evalBlock(block(text), xb::Args(more));
    }

    double job = 0;
};

}  // namespace outputtest
