// A mask window over a small table with C, N, D, L and M fields, the GUI running offscreen, the context's
// default layout settings and two code lists, and a layout cursor open for each test.
#pragma once

#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/structure.h"
#include "platform/testsupport/tempdir.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/guithread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <filesystem>

namespace layouttest {

using xb::Value;
namespace dbe = xb::dbe;
namespace xbe = xb::xbe;
namespace xbp = xb::xbp;
namespace fsys = std::filesystem;

// Each literal becomes one element, in the order given: the two VersandArten texts make an array
// of length two.
inline Value texts(std::initializer_list<const char*> items)
{
    std::vector<Value> v;
    for (const char* i : items)
        v.emplace_back(i);
    return Value::array(std::move(v));
}

// SetUp builds in order settings, table, message hook and cursor. TearDown releases the cursor
// first, then the windows, and closes the table only after them.
class LayoutFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp at once. GoogleTest then skips the test body but still runs
        // TearDown, so cursor can be null there.
        ASSERT_TRUE(xbp::ensureGuiApplication());
        dbe::dbeSys();
        zem::ZemDef().Initclass();
        zem::ZemDef().set(zem::ZD::User, "TESTER");
        zem::ZemDef().set(zem::ZD::ZemTEstWindow, Value(true));
        // The code A-1 has a dash of its own, so cutting at the first dash would yield A.
        zem::ZemDef().set(zem::ZD::LaenderCodes, texts({"D  - Deutschland", "A-1 - Österreich Zone 1"}));
        zem::ZemDef().set(zem::ZD::VersandArten, texts({"P  - Post", "UPS - Paketdienst"}));
        const std::string table = (root / "KUNDEN.DBF").string();
        const dbe::Structure fields = {{"NAME", 'C', 20, 0},  {"RABATT", 'N', 6, 2}, {"STUFE", 'N', 1, 0},
                                       {"SEIT", 'D', 8, 0},   {"AKTIV", 'L', 1, 0},  {"SPERRE", 'C', 1, 0},
                                       {"LAND", 'C', 3, 0},   {"NOTIZ", 'M', 10, 0}, {"OPER", 'C', 20, 0}};
        ASSERT_TRUE(dbe::DbCreate(table, fields));
        ASSERT_TRUE(dbe::DbUseArea(true, "", table, "KUNDEN", false));
        ASSERT_TRUE(dbe::DbAppend());
        // The values go into the record just appended; OPER is the one field left unfilled.
        dbe::FieldPut("NAME", Value("Dorn"));
        dbe::FieldPut("RABATT", Value(2.5));
        dbe::FieldPut("STUFE", Value(2));
        dbe::FieldPut("SEIT", Value(xb::Date::fromYmd(2024, 3, 15)));
        dbe::FieldPut("AKTIV", Value(true));
        dbe::FieldPut("SPERRE", Value("X"));
        dbe::FieldPut("LAND", Value("D"));
        dbe::FieldPut("NOTIZ", Value("Erste Zeile"));
        dbe::DbCommit();
        // Message boxes are answered with 1 at once, so no test waits for a user, and their ids
        // collect in shown. The lambda holds this, so TearDown must put the previous function back
        // before the fixture dies.
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return 1;
        });
        cursor = std::make_unique<zem::LayoutCursor>();
        drain();
    }
    void TearDown() override
    {
        cursor.reset();
        for (auto& p : xbp::topLevelParts())
            p->destroy();
        drain();
        zem::setMessageBoxFn(previousBox);
        zem::MskResetRegistry();
        dbe::DbCloseAll();
        zem::ZemDef().Initclass();
    }

    // Qt's pending events are handled first; what then lies in the part queue is taken out and
    // dropped, not dispatched.
    static void drain()
    {
        QCoreApplication::processEvents();
        auto q = xbp::currentEventQueue();
        xbp::AppEventRec ev;
        // With the present moment as the deadline, take does not wait for further events, and the
        // loop ends once it returns false.
        while (q->take(ev, std::chrono::steady_clock::now())) {
        }
    }

    std::shared_ptr<zem::XbpZemDialog> window(const char* name = "700M", xbp::XbSize size = {640, 420})
    {
        auto d = std::make_shared<zem::XbpZemDialog>();
        d->title = "Kunde";
        d->m(zem::ZM::ZemMaske) = Value(name);
        d->configure(xbp::appDesktop(), nullptr, {40, 40}, size, {}, true);
        // ASSERT works only in functions returning void, so a failed create is recorded here and
        // the window is still returned.
        EXPECT_TRUE(d->create());
        d->setName(7);
        drain();
        return d;
    }
    // A group of the standard layout on the window's drawing area.
    static std::shared_ptr<zem::XbpZemStatic> group(const std::shared_ptr<zem::XbpZemDialog>& d, int y = 10,
                                                    int height = 300, const char* maske = nullptr)
    {
        zem::GroupArgs a;
        a.owner = Value(d->drawingArea());
        a.y = Value(y);
        a.ly = Value(height);
        a.lx = Value(600);
        if (maske)
            a.maske = Value(maske);
        return zem::GrpStdOPen(a);
    }
    // Reads KUNDEN whatever area is selected and selects the earlier one again. Logicals give .T.
    // or .F.; values neither text nor logical pass through std::to_string, so RABATT 2.5 reads
    // 2.500000.
    static std::string field(const char* name)
    {
        int previous = dbe::Select();
        dbe::DbSelectArea("KUNDEN");
        Value v = dbe::FieldGet(name);
        dbe::DbSelectArea(previous);
        return v.isString() ? v.asStr() : v.isLogical() ? (v.asBool() ? ".T." : ".F.") : std::to_string(v.toNum());
    }

    oxa::test::TempDir rootDir{"oxa-layout"};
    // Refers into rootDir, which must therefore be declared before it.
    const fsys::path& root = rootDir.path();
    std::vector<int> shown;
    zem::MessageBoxFn previousBox;
    std::unique_ptr<zem::LayoutCursor> cursor;
};

}  // namespace layouttest
