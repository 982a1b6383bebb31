// A stand-in mask window that answers the methods the registry sends and records each call, and a
// fixture with the registries emptied and, on request, a new installation from the repository's
// install files.
#pragma once

#include "WFUNX/dictionary/dictfunctions.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/history.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/installation.h"
#include "WFUNX/testsupport/runtime.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/registry.h"
#include "platform/testsupport/tempdir.h"
#include "platform/value/collation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace regtest {

namespace fsys = std::filesystem;
using xb::Value;

// What the windows were sent, in order: "2000:Destroy", "560:hide", …
class CallLog {
public:
    // The lock lets windows on several threads write into one log without damaging the vector.
    void add(std::string line)
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    // Returns a copy made under the lock, so a test can compare it while further calls are still
    // being logged.
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Members and methods of the mask window the registry uses; each method call is logged as
// "<mask>:<method>" (Destroy and setModalState with their arguments).
class TestDialog : public xb::Object {
public:
    // Keeps only a reference to the log, so the log has to outlive every window made with it.
    TestDialog(std::string mask, CallLog& log) : mask_(std::move(mask)), log_(log) {}

    std::string className() const override { return "XbpZemDialog"; }
    // Member names are compared in upper case, so "cargo" and "CARGO" find the same member. An
    // unknown name answers false and leaves out untouched.
    bool getMember(std::string_view name, Value& out) override
    {
        std::string n = xb::upperUtf8(std::string(name));
        if (n == "ZEMMASKE")
            out = Value(mask_);
        else if (n == "CLOSE")
            out = closeBlock;
        else if (n == "CARGO")
            out = cargo;
        else if (n == "ZEMPICKLISTARR")
            out = pickList;
        else if (n == "ZEMPICKLISTOBJ")
            out = pickWindow;
        else
            return false;
        return true;
    }
    // Only CARGO and CLOSE can be written through the object interface; a test fills the pick list
    // members directly.
    bool setMember(std::string_view name, const Value& v) override
    {
        std::string n = xb::upperUtf8(std::string(name));
        if (n == "CARGO")
            cargo = v;
        else if (n == "CLOSE")
            closeBlock = v;
        else
            return false;
        return true;
    }
    // Accepts every method name and logs it, so an unexpected call shows up in the log instead of
    // failing here. Names are compared exactly, unlike member names. Destroy on mask "2000" with
    // "x", 2 and .T. is logged as "2000:Destroy(x,2,T)"; a method without a branch of its own gets
    // no argument list.
    bool callMethod(std::string_view name, xb::Args a, Value& result) override
    {
        std::string n(name);
        std::string line = mask_ + ":" + n;
        if (n == "Destroy")
            line += "(" + xb::arg(a, 0).toStr() + "," + std::to_string(int(xb::arg(a, 1).toNum())) + "," +
                    (xb::arg(a, 2).toBool() ? "T" : "F") + ")";
        else if (n == "setModalState")
            line += "(" + std::to_string(int(xb::arg(a, 0).toNum())) + ")";
        else if (n == "handleEvent")
            line += "(" + std::to_string(long(xb::arg(a, 0).toNum())) + ")";
        else if (n == "ZemWriteData")
            line += "(" + xb::arg(a, 0).toStr() + ")";
        else if (n == "Killread")
            line += "(" + (xb::arg(a, 0).isObject() ? std::string("window") : std::string("NIL")) + ")";
        log_.add(line);
        // ZemWriteData alone has a result: writeResult, which a test sets to false to play a
        // window that could not write its data. The others answer NIL.
        result = n == "ZemWriteData" ? Value(writeResult) : Value();
        return true;
    }

    Value closeBlock;
    Value cargo;
    Value pickList;
    Value pickWindow;
    bool writeResult = true;

private:
    std::string mask_;
    CallLog& log_;
};

using oxa::test::installation;

class RegistryTest : public ::testing::Test {
protected:
    // Empties the registries before the test as well as after it, so entries left by earlier code
    // in the same process cannot show up in names().
    void SetUp() override
    {
        oxa::test::registerRuntime();
        zem::registerMaskRegistryFunctions();
        zem::registerAliasRegistryFunctions();
        zem::ZemDef().Initclass();
        zem::ZemDef().set(zem::ZD::User, "TESTER");
        zem::MskResetRegistry();
        zem::ZemAliasReset();
        // Message boxes are not displayed: the id goes into shown and the current answer is
        // returned at once. The function captures this, so TearDown has to put the previous one
        // back before the fixture is destroyed.
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            std::lock_guard lock(boxMutex);
            shown.push_back(box.id);
            return answer;
        });
    }
    // The order matters at the end: the tables are closed before temp is reset, because Windows
    // does not delete files that are still open.
    void TearDown() override
    {
        zem::setMessageBoxFn(previousBox);
        zem::MskResetRegistry();
        zem::ZemAliasReset();
        xb::dbe::DbCloseAll();
        zem::ZemDef().Initclass();
        temp.reset();
    }

    // Called only by tests that need tables; root then points into the temporary directory and is
    // of use until TearDown.
    void install()
    {
        temp.emplace("oxa-registry");
        root = temp->path();
        installation(root);
    }

    // Makes a window without registering it. The entry in windows keeps it alive for the whole
    // test, even after the registry has dropped its own reference.
    std::shared_ptr<TestDialog> dialog(const std::string& mask)
    {
        auto d = std::make_shared<TestDialog>(mask, log);
        windows.push_back(d);
        return d;
    }

    // Registers a mask with a stand-in window (and a parent name).
    std::shared_ptr<TestDialog> open(const std::string& mask, const Value& parent = Value(),
                                     const Value& controller = Value())
    {
        auto d = dialog(mask);
        zem::MaskRegistration reg;
        // The registry gets the same object the test holds, so later changes to cargo, closeBlock
        // or writeResult take effect on the registered window.
        reg.window = Value(xb::ObjectRef(d));
        reg.controller = controller;
        reg.parentName = parent;
        zem::MskRegister(mask, reg);
        return d;
    }

    // Mask names in the order in which the registry lists them.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& rec : zem::ZemMasken::GetMAskArr())
            out.push_back(rec->name());
        return out;
    }

    // Declared before windows: members are destroyed in reverse order, so the windows that refer
    // to the log go first.
    CallLog log;
    std::vector<std::shared_ptr<TestDialog>> windows;
    std::mutex boxMutex;
    std::vector<int> shown;
    int answer = 1;  // 1 = "Ja"
    zem::MessageBoxFn previousBox;
    std::optional<oxa::test::TempDir> temp;
    fsys::path root;
};

}  // namespace regtest
