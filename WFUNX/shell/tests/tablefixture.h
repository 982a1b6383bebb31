// A throw-away installation for the table access tests: a base path in the temp directory, tables made
// with the engine, and a message box that records the message numbers shown and answers questions.
#pragma once

#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/testsupport/tempdir.h"
#include "platform/tools/tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace zem::testing {

namespace fsys = std::filesystem;
using xb::dbe::FieldDesc;
using xb::dbe::Structure;

class TableFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        xb::registerToolsFunctions();
        xb::dbe::dbeSys();
        xb::dbe::registerOrderFunctions();
        registerTableAccessFunctions();
        registerRecordFunctions();
        xb::dbe::setDeletedHidden(true);
        ZemDef().Initclass();
        ZemDef().set(ZD::User, "TESTER");
        ZemDef().set(ZD::PAth, base_.string());
        fsys::create_directories(fsys::path(GenFname("x", Value("M"))).parent_path() / "DELETED");
        previousBox_ = setMessageBoxFn([this](const MessageBox& box) {
            std::lock_guard lock(mutex_);
            shown_.push_back(box.id);
            return box.captions.size() > 1 ? (answerYes_ ? 1 : 2) : 1;
        });
    }

    void TearDown() override
    {
        xb::dbe::DbCloseAll();
        setMessageBoxFn(previousBox_);
    }

    // Creates a table below the installation (directory kind as GenFname takes it) and returns its path.
    std::string create(const std::string& name, const Structure& fields, const char* dirKind = "M")
    {
        std::string path = GenFname(name, Value(dirKind));
        fsys::create_directories(fsys::path(path).parent_path());
        EXPECT_TRUE(xb::dbe::DbCreate(path, fields)) << path;
        return path;
    }

    // Appends records with the engine alone (no stamps, no identity): one value list per record.
    void fill(const std::string& path, const std::vector<std::vector<Value>>& rows)
    {
        ASSERT_TRUE(NeUse(Value(path), Value("FILL"), Value(), Value(), Value(), Value(true)));
        for (const auto& row : rows) {
            ASSERT_TRUE(xb::dbe::DbAppend());
            for (size_t i = 0; i < row.size(); ++i)
                xb::dbe::FieldPut(int(i) + 1, row[i]);
        }
        NeUse(Value(), Value("FILL"));
    }

    // The DataRef counter table with its one record at the given value.
    void createCounter(double value)
    {
        std::string path = create("DataRef", {{"DATAREFNR", 'N', 10, 0}}, "D");
        fill(path, {{Value(value)}});
    }

    std::vector<int> shown()
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    void clearShown()
    {
        std::lock_guard lock(mutex_);
        shown_.clear();
    }
    void answer(bool yes) { answerYes_ = yes; }

    static xb::dbe::WorkArea& area(const char* alias)
    {
        xb::dbe::WorkArea* wa = xb::dbe::areaByAlias(alias);
        if (!wa)
            throw std::runtime_error(std::string("no work area ") + alias);
        return *wa;
    }
    static std::string text(const char* alias, const char* field)
    {
        return area(alias).fieldGet(area(alias).fieldPos(field)).toStr();
    }

    oxa::test::TempDir tmp_{"oxa-access"};
    fsys::path base_ = tmp_.path();

private:
    std::mutex mutex_;
    std::vector<int> shown_;
    bool answerYes_ = true;
    MessageBoxFn previousBox_;
};

}  // namespace zem::testing
