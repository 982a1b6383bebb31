// Editable browses over a small price table (name, price, the CHANGEUSER stamps) beside the name table
// of the browse fixture, in an active window, message boxes recorded and every cell write counted.
#pragma once

#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/browse/tests/browsefixture.h"
#include "WFUNX/controls/tests/guiinput.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/macro/macro.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/stddialogs.h"

#include <QTest>
#include <QWidget>

namespace browsetest {

namespace xbe = xb::xbe;
using zem::XbpGetColumn;

// As an inline variable it is one counter for every test file that includes this header; SetUp
// puts it back to 0, so a test sees only its own writes.
inline int g_writes = 0;  // calls of the counted write that reached the table routine

// SetUp fills the table and registers the function the column blocks call, editBrowse puts a
// browse over it, and the input helpers drive that browse once activate() has made its window
// active.
class CellFixture : public BrowseFixture {
protected:
    static constexpr int kRecords = 30;
    void SetUp() override
    {
        BrowseFixture::SetUp();
        zem::ZemDef().set(zem::ZD::User, Value("TESTER"));
        zem::ZemDef().set(zem::ZD::NetDelay, Value(0.5));
        prices = (dir / "preise.dbf").string();
        ASSERT_TRUE(dbe::DbCreate(prices, dbe::Structure{{"NAME", 'C', 10, 0},
                                                         {"PREIS", 'N', 10, 2},
                                                         {"CHANGEUSER", 'C', 25, 0},
                                                         {"CHANGEDATE", 'D', 8, 0},
                                                         {"CHANGETIME", 'C', 8, 0}}));
        // DbUseArea with true as first argument opens PREISE in a new work area and selects it, so
        // the area selected before is kept and put back once the table is filled.
        const int previous = dbe::Select();
        ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", prices, "PREISE", true, false));
        for (int i = 1; i <= kRecords; ++i) {
            ASSERT_TRUE(dbe::DbAppend());
            dbe::FieldPut("NAME", Value(nameOf(i)));
            // Every third price is negative, so both signs occur: record 3 holds -4.50, record 4
            // holds 8.00.
            dbe::FieldPut("PREIS", Value(i % 3 == 0 ? -1.5 * i : 2.0 * i));
        }
        dbe::DbCommit();
        // An append in a shared table leaves the new record locked; without the unlock the last
        // row would stay locked when a test starts.
        dbe::DbUnlock();
        dbe::DbGoTop();
        dbe::DbSelectArea(previous);
        g_writes = 0;
        // Passes its arguments on unchanged and returns the real routine's result, so a column
        // block behaves as if it had called XbpGetColWriteData directly.
        xb::registerFunction("CountedWrite", [](xb::Args a) {
            ++g_writes;
            return xb::callFunction("XbpGetColWriteData", a);
        });
        // Answers 1 to each box without waiting for a user. The lambda holds this, so TearDown
        // must put the previous function back before the fixture is gone.
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return 1;
        });
        xbp::setReadInsert(true);
    }
    void TearDown() override
    {
        // The columns go before the base takes down the rest, and the pump below runs what their
        // removal left in the event queue while boxes are still recorded.
        for (auto& c : getColumns)
            c->destroyColumn();
        getColumns.clear();
        pump();
        zem::setMessageBoxFn(previousBox);
        BrowseFixture::TearDown();
    }

    static std::string nameOf(int i) { return "P" + std::string(i < 10 ? "0" : "") + std::to_string(i); }

    // The data link a screen gives a get column over a plain field.
    static Value writeLink(const std::string& alias, const std::string& field, int number)
    {
        // For PREISE, PREIS and 20 the block reads iif( L_B==NIL, PREISE->PREIS,
        // CountedWrite('PREISE->PREIS', L_b,'PREISE', 20)): evaluated without a value it reads the
        // field, with one it writes. L_b and L_B are the same variable, as macro names ignore
        // case.
        const std::string expr = alias + "->" + field;
        return xb::macroEval("{|L_b| iif( L_B==NIL, " + expr + ", CountedWrite('" + expr + "', L_b,'" + alias +
                             "', " + std::to_string(number) + "))}");
    }

    // An editable browse of PREISE (name and price get columns) in the fixture's window.
    template <class Column = XbpGetColumn>
    std::shared_ptr<XbpZemBrowse> editBrowse(int number = 20, xbp::XbPoint pos = {5, 5}, xbp::XbSize size = {300, 220})
    {
        auto b = std::make_shared<XbpZemBrowse>();
        // The same number is compiled into the column blocks and the Tbget call below, so two
        // browses in one test need different numbers.
        b->m(TB::TBProNr) = Value(number);
        b->m(TB::TbAlias) = Value("PREISE");
        b->cursorMode = xb::xbe::BRW_CURSOR_CELL;
        for (const char* field : {"NAME", "PREIS"}) {
            auto col = std::make_shared<Column>();
            Value r;
            col->callMethod("init", {}, r);
            col->dataLink = writeLink("PREISE", field, number);
            col->OrgField = Value(std::string("PREISE->") + field);
            col->setPresParam(xbp::colpp::HA_CAPTION, Value(std::string(field) == "NAME" ? "Name" : "Preis"));
            b->addColumn(col);
            getColumns.push_back(col);
        }
        b->configure(window({620, 320})->drawingArea(), nullptr, pos, size, {}, true);
        // EXPECT rather than ASSERT, since the fatal form returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(b->create());
        // As the screens do: the editor ends the browse's editing when it loses the focus.
        const Value end = xb::macroEval("{|a, b, o| XbpGetColEnd(NIL, Tbget(" + std::to_string(number) + "))}");
        // getColumns holds the columns of all browses made so far in the test; the browser() check
        // leaves those of an earlier browse alone.
        for (auto& c : getColumns)
            if (c->browser() == b) {
                c->createXbp(Value(c));
                c->editor()->setSlot("killInputFocus", end);
            }
        XbpZemBrowse::Register(b);
        b->TbSetEnterKey(Value(window()), Value(true));
        browses.push_back(b);
        return b;
    }
    // Columns count from 1, here NAME then PREIS; the result is null when the column is of another
    // class.
    static std::shared_ptr<XbpGetColumn> column(const std::shared_ptr<XbpZemBrowse>& b, int n)
    {
        return std::dynamic_pointer_cast<XbpGetColumn>(b->getColumn(n));
    }
    static std::shared_ptr<zem::XbpGet> editorOf(const std::shared_ptr<XbpGetColumn>& c)
    {
        return std::dynamic_pointer_cast<zem::XbpGet>(c->editor());
    }
    // Needed before key() or type(), as simulated keys are meant for the active window; the wait
    // allows up to 30 seconds.
    void activate()
    {
        QWidget* w = window()->widget();
        w->show();
        w->raise();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w, 30'000));
        xbp::setAppWindow(window());
        pump();
    }
    static void pump() { zem::test::pump(); }
    static void key(int code) { zem::test::key(code); }
    static void type(const std::string& text) { zem::test::type(text); }
    // A left click on a cell of the page, through the grid's widget.
    static void click(const std::shared_ptr<XbpZemBrowse>& b, int row, int col)
    {
        Value r = b->cellRect(row, col);
        ASSERT_TRUE(r.isArray());
        QWidget* vp = b->dataViewport();
        const int x = int((r[0].toNum() + r[2].toNum()) / 2);
        // The cell rectangle counts y from the bottom, Qt from the top: with a viewport 200 high
        // and edges at 150 and 170 the click goes to 200 - 160 = 40.
        const int y = vp->height() - int((r[1].toNum() + r[3].toNum()) / 2);
        QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(x, y));
        pump();
    }
    static Value stored(int recno, const char* field, const char* alias = "PREISE")
    {
        auto* wa = dbe::areaByAlias(alias);
        // Reads through the work area itself, so the selected area does not change, and puts the
        // record pointer back because the browse under test uses the same area. The alias must be
        // open.
        const uint32_t keep = wa->recNo();
        wa->goTo(uint32_t(recno));
        Value v = wa->fieldGet(wa->fieldPos(field));
        wa->goTo(keep);
        return v;
    }
    static int recNo() { return int(dbe::areaByAlias("PREISE")->recNo()); }
    // The first row's cell in column n, opened by Enter from the grid as a clerk opens it.
    std::shared_ptr<XbpGetColumn> openFirstRow(const std::shared_ptr<XbpZemBrowse>& b, int n)
    {
        // Row and column are set before the focus and the key, because Enter acts on the current
        // cell.
        b->goTop();
        b->setColPos(n);
        xbp::setAppFocus(b);
        pump();
        key(xbe::K_ENTER);
        return column(b, n);
    }
    static std::string buffer(const std::shared_ptr<XbpGetColumn>& c)
    {
        // The trailing blanks are cut, so a test can compare with the bare text.
        return std::string(xb::rtrim(editorOf(c)->editBuffer()));
    }

    std::string prices;
    // Filled by editBrowse across all browses of a test and emptied in TearDown.
    std::vector<std::shared_ptr<XbpGetColumn>> getColumns;
    // Box ids in the order they appeared; a test clears the list to look at one step alone.
    std::vector<double> shown;
    zem::MessageBoxFn previousBox;
};

}  // namespace browsetest
