// The address mask writes into the address it shows, whatever became of the list's row meanwhile: the
// list left without rows by another station's change, a row clicked while an edit is pending, the address
// deleted elsewhere while the clerk types (then a message, and nothing is written).
#include "W32/tests/w32fixture.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/mask/binding.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"

#include <QTest>

#include <map>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

class MaskRecord : public w32test::Session {
protected:
    static std::shared_ptr<zem::XbpZemDialog> mask() { return window("2000M"); }
    static std::shared_ptr<zem::XbpZemBrowse> browse() { return zem::XbpZemBrowse::of(zem::MskGetTb(Value("2000"))); }
    static dbe::WorkArea* area()
    {
        auto l = window("2000");
        return l ? dbe::areaByAlias(l->cargo[2].toStr()) : nullptr;
    }
    static std::shared_ptr<zem::XbpGet> fieldOn(const char* name)
    {
        auto m = mask();
        return m ? field(*m, "->" + std::string(name)) : nullptr;
    }
    // What another program reads from the table: every record's name, deleted ones included.
    static std::map<uint32_t, std::string> names()
    {
        std::map<uint32_t, std::string> out;
        xb::ErrorRef err;
        auto wa = dbe::WorkArea::open({area()->path(), "", true, true}, err);
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r)
            if (wa->goTo(r))
                out[r] = xb::trimBlanks(wa->fieldGet(wa->fieldPos("NAME")).toStr());
        return out;
    }
    // Another workstation's step on one record: the table opened a second time, the record locked,
    // changed and committed.
    static bool elsewhere(uint32_t rec, const std::function<bool(dbe::WorkArea&)>& step)
    {
        const int keep = dbe::Select();
        dbe::WorkArea* wa = dbe::DbUseArea(true, "FOXCDX", area()->path(), "DORT", true, false)
                                ? dbe::areaByAlias("DORT")
                                : nullptr;
        const bool ok = wa && wa->goTo(rec) && wa->rlock() && step(*wa) && wa->commit();
        if (wa) {
            wa->unlock();
            dbe::DbCloseArea();
        }
        dbe::DbSelectArea(keep);
        return ok;
    }
    static bool putElsewhere(uint32_t rec, const char* field, const char* value)
    {
        return elsewhere(rec, [&](dbe::WorkArea& wa) { return wa.fieldPut(wa.fieldPos(field), Value(value)); });
    }
    // The program's idle refresh, where another station's writes reach the open list.
    static void idle()
    {
        settle();
        zem::XbpZemBrowse::TbUpdate();
        settle();
    }
    static std::string shownName() { return xb::trimBlanks(fieldOn("NAME")->editBuffer()); }
    // The address list open, the cursor moved down by keys, the mask opened with Enter.
    void openMask(int down)
    {
        xb::callFunction("Adressen", xb::Args());
        settle();
        ASSERT_TRUE(browse());
        for (int i = 0; i < down; ++i)
            press(browse(), Qt::Key_Down);
        press(browse(), Qt::Key_Return);
        ASSERT_TRUE(mask() && mask()->isVisible());
        ASSERT_TRUE(fieldOn("NAME"));
    }
    // A click on a data row of the list's page (1 is the top row), in the list's window: a desktop
    // brings that window to the front as the button goes down.
    static void clickRow(zem::XbpZemBrowse& b, int row)
    {
        const Value r = b.cellRect(row, 1);
        ASSERT_TRUE(r.isArray()) << "row " << row << " is not on the page";
        QWidget* view = b.dataViewport();
        view->window()->activateWindow();
        settle();
        const int x = int((r[0].toNum() + r[2].toNum()) / 2);
        const int y = view->height() - int((r[1].toNum() + r[3].toNum()) / 2);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        settle();
    }
};

// The author filter shows one address and its mask holds the clerk's edit; another station takes the
// author mark away. The program's next look leaves the list without a row: the edit goes into the address
// it was typed for first, and a later save from the mask goes there as well; no other address changes.
TEST_F(MaskRecord, AListLeftWithoutRowsKeepsTheEditOfTheAddressTheMaskShows)
{
    xb::callFunction("Adressen", xb::Args());
    settle();
    ASSERT_TRUE(browse());
    const uint32_t shownRec = 2;
    for (uint32_t r = 1; r <= area()->lastRec(); ++r)
        ASSERT_TRUE(putElsewhere(r, "FLAGAUTOR", r == shownRec ? "J" : "N"));
    click(xbp::partFromValue(zem::listwin::barControl(Value(browse()), "/A")));
    ASSERT_EQ(area()->recNo(), shownRec) << "the filter shows the one author";
    press(browse(), Qt::Key_Return);
    ASSERT_TRUE(mask() && mask()->isVisible() && fieldOn("NAME"));
    const std::map<uint32_t, std::string> before = names();
    ASSERT_EQ(shownName(), before.at(shownRec));
    retypeEntry(fieldOn("NAME"), "Neuer Name");

    ASSERT_TRUE(putElsewhere(shownRec, "FLAGAUTOR", "N"));
    idle();
    EXPECT_TRUE(area()->eof()) << "the list has no row left";
    std::map<uint32_t, std::string> expected = before;
    expected[shownRec] = "Neuer Name";
    EXPECT_EQ(names(), expected) << "the shown address took the edit, no other";
    EXPECT_EQ(shownName(), "Neuer Name");
    // The field keeps the focus: what the clerk types on and saves goes there too, not into the void.
    retypeEntry(fieldOn("NAME"), "Noch einer");
    press(fieldOn("NAME"), Qt::Key_S, Qt::ControlModifier);
    expected[shownRec] = "Noch einer";
    EXPECT_EQ(names(), expected);
    EXPECT_TRUE(area()->eof()) << "the list stays on no row";
    EXPECT_TRUE(shown.empty());
}

// A row clicked while the mask holds an edit: the edit goes into the address it was typed for, the row
// clicked keeps its name, and the mask then shows the clicked address.
TEST_F(MaskRecord, ARowClickedWithAnEditPendingLeavesTheClickedAddressAlone)
{
    openMask(1);
    const uint32_t typedFor = area()->recNo();
    const std::map<uint32_t, std::string> before = names();
    retypeEntry(fieldOn("NAME"), "Neuer Name");
    clickRow(*browse(), browse()->rowPos() + 2);
    const uint32_t clicked = area()->recNo();
    ASSERT_NE(clicked, typedFor);
    std::map<uint32_t, std::string> expected = before;
    expected[typedFor] = "Neuer Name";
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(shownName(), before.at(clicked)) << "the mask shows the clicked address";
}

// The address is deleted at another station while the clerk types in its mask: the program's next look
// writes nothing into the deleted record and says so (2465); the other addresses keep their names.
TEST_F(MaskRecord, AnAddressDeletedElsewhereTakesNoEditAndTheClerkIsTold)
{
    openMask(1);
    const uint32_t typedFor = area()->recNo();
    const std::map<uint32_t, std::string> before = names();
    retypeEntry(fieldOn("NAME"), "Neuer Name");
    ASSERT_TRUE(elsewhere(typedFor, [](dbe::WorkArea& wa) { return wa.deleteRecord(); }));
    shown.clear();
    idle();
    EXPECT_EQ(names(), before) << "nothing written, into the deleted record neither";
    EXPECT_EQ(shown, std::vector<int>{zem::msg::RecordGone});
    EXPECT_NE(area()->recNo(), typedFor) << "the list moved on to a row it shows";
    EXPECT_EQ(shownName(), before.at(area()->recNo())) << "the mask shows that row";
}

}  // namespace
