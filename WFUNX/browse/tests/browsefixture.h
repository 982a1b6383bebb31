// A small table of three groups (A: 3 records, B: 5, C: 1) with a group tag and a name tag, and a
// browse over it in a dialog, the GUI running offscreen.
#pragma once

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/testsupport/tempdir.h"
#include "platform/tools/tools.h"
#include "platform/value/block.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace browsetest {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace fsys = std::filesystem;

// The names are unique, which goName relies on. By GRP+NAME the records come as 8, 2, 6, 3, 1, 7,
// 5, 9, 4 (Alma, Anna, Axel, Bernd, Berta, Birte, Bodo, Boris, Carl), so a test can tell this
// order from the record order. The name tag gives the same sequence.
inline const char* const kRows[][2] = {{"B", "Berta"}, {"A", "Anna"},  {"B", "Bernd"}, {"C", "Carl"}, {"B", "Bodo"},
                                       {"A", "Axel"},  {"B", "Birte"}, {"A", "Alma"},  {"B", "Boris"}};

// A record-recording stand-in: a DataObject whose block members answer methods and log each call.
inline std::shared_ptr<xb::DataObject> recorder(std::vector<std::string>& log,
                                                const std::vector<std::string>& methods, Value answer = Value())
{
    // The blocks hold the log by reference, so it must outlive the object. All methods give the
    // same answer.
    auto o = std::make_shared<xb::DataObject>();
    for (const std::string& name : methods)
        o->setMember(name, Value(xb::makeBlock([&log, name, answer](xb::Args a) {
            std::string line = name;
            // Argument 0 is left out of the line. setCaption called with "Name" logs
            // "setCaption:Name"; numbers are cut to whole ones, logicals become T or F, and other
            // types a question mark.
            for (size_t i = 1; i < a.size(); ++i)
                line += ":" + (a[i].isString() ? a[i].asStr() : a[i].isNumeric() ? std::to_string(int(a[i].asNum()))
                                                              : a[i].isLogical() ? (a[i].asBool() ? "T" : "F")
                                                                                 : "?");
            log.push_back(line);
            return answer;
        })));
    return o;
}

// Gives each test a new table in a temporary directory, open as KUNDEN with the group order in
// focus. The browses of a test share this one work area, so moving the record or changing the
// order for one does it for the others too.
class BrowseFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xbp::ensureGuiApplication());
        dbe::dbeSys();
        xb::registerToolsFunctions();
        zem::registerBrowseToolFunctions();
        zem::ZemDef().Initclass();
        // Browses and masks are registered outside the fixture object, so entries of an earlier
        // test have to be removed first.
        zem::MskResetRegistry();
        XbpZemBrowse::resetRegistry();
        table = (dir / "kunden.dbf").string();
        ASSERT_TRUE(dbe::DbCreate(table, dbe::Structure{{"GRP", 'C', 3, 0}, {"NAME", 'C', 10, 0}}));
        // Opened exclusively while the tags are created and the rows are written.
        ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", table, "KUNDEN", false, false));
        // The tags are created on the empty table, and each record appended below is entered into
        // them.
        for (auto [tag, key] : {std::pair{"GRUPPE", "GRP+NAME"}, std::pair{"NAME", "NAME"}}) {
            dbe::OrderCreateSpec request;
            request.tag = tag;
            request.keyText = key;
            ASSERT_TRUE(dbe::OrderLayer::ensure(*dbe::current()).create(*dbe::current(), request));
        }
        for (auto& r : kRows) {
            ASSERT_TRUE(dbe::DbAppend());
            dbe::FieldPut("GRP", Value(r[0]));
            dbe::FieldPut("NAME", Value(r[1]));
        }
        // Closed and opened again, now shared, so that the tests work on the table as it was
        // stored.
        dbe::DbCloseAll();
        ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", table, "KUNDEN", true, false));
        focus("GRUPPE");
    }
    void TearDown() override
    {
        // The browses live in the dialog's drawing area and are destroyed before it. A browse made
        // with create = false has no window and is skipped.
        for (auto& b : browses)
            if (b->isCreated())
                b->Destroy();
        browses.clear();
        if (dialog && dialog->isCreated())
            dialog->destroy();
        // Events still waiting are handled while the table is open, since their handlers may reach
        // for it.
        QCoreApplication::processEvents();
        xbp::dispatchPendingEvents();
        // Takes away a check a test may have set, so it does not act in the next one.
        zem::setSaveMaskCheck({});
        dbe::DbCloseAll();
        XbpZemBrowse::resetRegistry();
        zem::MskResetRegistry();
    }

    static void focus(const std::string& tag)
    {
        auto* l = dbe::OrderLayer::of(*dbe::areaByAlias("KUNDEN"));
        l->setFocus(*dbe::areaByAlias("KUNDEN"), l->orderByName(tag));
    }
    // The dialog every browse of a test lives in.
    std::shared_ptr<xbp::XbpDialog> window(xbp::XbSize size = {500, 320})
    {
        // Made at the first call; a size given in later calls has no effect.
        if (!dialog) {
            dialog = std::make_shared<xbp::XbpDialog>();
            dialog->configure(nullptr, nullptr, {50, 50}, size, {}, true);
            dialog->setTitle("Kunden");
            EXPECT_TRUE(dialog->create());
        }
        return dialog;
    }
    // A browse of KUNDEN with a name column, registered under number, created in the dialog.
    std::shared_ptr<XbpZemBrowse> browse(int number = 10, bool create = true)
    {
        auto b = std::make_shared<XbpZemBrowse>();
        b->m(TB::TBProNr) = Value(number);
        b->m(TB::TbAlias) = Value("KUNDEN");
        // Two columns, NAME and GRP. Each data link looks the work area up by alias at every call
        // and answers Nil once KUNDEN is closed, instead of keeping a pointer to it.
        for (const char* field : {"NAME", "GRP"}) {
            auto col = std::make_shared<xbp::XbpColumn>();
            std::string f = field;
            col->dataLink = Value(xb::makeBlock([f](xb::Args) {
                auto* wa = dbe::areaByAlias("KUNDEN");
                return wa ? wa->fieldGet(wa->fieldPos(f)) : Value();
            }));
            col->setPresParam(xbp::colpp::HA_CAPTION, Value(f == "NAME" ? "Name" : "Gruppe"));
            b->addColumn(col);
        }
        // Without create the browse is still registered and kept in browses, but has no window.
        if (create) {
            b->configure(window()->drawingArea(), nullptr, {5, 5}, {300, 220}, {}, true);
            EXPECT_TRUE(b->create());
        }
        XbpZemBrowse::Register(b);
        browses.push_back(b);
        return b;
    }
    static std::string name()
    {
        auto* wa = dbe::areaByAlias("KUNDEN");
        if (!wa || wa->eof())
            return "<eof>";
        // The field is 10 characters wide and filled with blanks; without the trim a comparison
        // with "Anna" would fail.
        return std::string(xb::rtrim(wa->fieldGet(wa->fieldPos("NAME")).toStr()));
    }
    // Goes to the record of a name (through the name tag, the group order stays).
    static void goName(const std::string& n)
    {
        auto* wa = dbe::areaByAlias("KUNDEN");
        // Steps through the record numbers and leaves the order in focus alone. An unknown name
        // fails the test, but the caller goes on, with the table on its last record.
        for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
            wa->goTo(r);
            if (name() == n)
                return;
        }
        FAIL() << n;
    }

    oxa::test::TempDir tmp{"oxa-browse"};
    // Refers into tmp, so it must be declared after it.
    const fsys::path& dir = tmp.path();
    std::string table;
    std::shared_ptr<xbp::XbpDialog> dialog;
    std::vector<std::shared_ptr<XbpZemBrowse>> browses;
};

}  // namespace browsetest
