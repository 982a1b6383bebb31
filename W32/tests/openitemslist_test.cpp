// The list "Forderungen" on a new installation with the five demo open items: opening with its tables,
// rights, order and footer, a second call, moving by keys and mouse with the footer following, the search
// field, a table another process holds, and the window as a picture.
#include "W32/openitems/openitemlist.h"
#include "W32/openitems/rules.h"
#include "W32/openitems/totals.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/mask/listwindow.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"

#include <QFileInfo>
#include <QTest>
#include <QWidget>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
using zem::ZM;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace op = w32::openitems;

class OpenItemList : public w32test::Session {
protected:
    void SetUp() override
    {
        w32test::Session::SetUp();
        // The demo items against a fixed day: 100412 is past its net term, 100458 within its discount.
        op::setOpToday(xb::Date::fromYmd(2026, 12, 10));
    }
    void TearDown() override
    {
        op::setOpToday(xb::Date());
        w32test::Session::TearDown();
    }
    static std::shared_ptr<zem::XbpZemDialog> list() { return window("532"); }
    static std::shared_ptr<XbpZemBrowse> browse() { return XbpZemBrowse::of(zem::MskGetTb(Value("532"))); }
    static std::string alias()
    {
        auto l = list();
        return l ? l->cargo[2].toStr() : std::string();
    }
    static std::string current(const char* name)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(alias());
        return wa ? xb::trimBlanks(wa->fieldGet(wa->fieldPos(name)).toStr()) : std::string("(no list)");
    }
    static void open()
    {
        xb::callFunction("WopDeb", xb::Args());
        settle();
    }
    static void typeInto(const xbp::PartRef& part, const char* text)
    {
        ASSERT_TRUE(part && part->widget());
        xbp::setAppFocus(part);
        settle();
        for (const char* c = text; *c; ++c) {
            QTest::keyClick(keytest::keyWindow(part->widget()), *c);
            settle();
        }
    }
    // A click on a data row of the browse's page (1 is the top row).
    static void clickRow(XbpZemBrowse& b, int row)
    {
        const Value r = b.cellRect(row, 1);
        ASSERT_TRUE(r.isArray()) << "row " << row << " is not on the page";
        QWidget* view = b.dataViewport();
        const int x = int((r[0].toNum() + r[2].toNum()) / 2), y = view->height() - int((r[1].toNum() + r[3].toNum()) / 2);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        settle();
    }
    // The footer shows the list's current item: remark, rest, due date, block reason.
    static void expectFooterOfCurrent()
    {
        const std::vector<std::string> f = footer();
        ASSERT_EQ(f.size(), 8u);
        SCOPED_TRACE("item " + current("RECHNUNG"));
        const Value list(op::kOpenItemList);
        EXPECT_EQ(f[0], current("BEMERKUNG"));
        EXPECT_EQ(f[1], xb::trimBlanks(xb::xbStr(op::WOpdRest(list), 12, 2)));
        EXPECT_EQ(f[2], xb::dtoc(op::WOpdFaellig(list)));
        EXPECT_EQ(f[4], current("GESPERRTB"));
    }
    // The footer's eight values, trimmed: remark, rest, due, gross, block reason, blocked on, level, days.
    static std::vector<std::string> footer()
    {
        std::vector<std::string> out;
        auto l = list();
        auto state = l ? op::ZemWopDebFooter::of(l->m(ZM::ZemWindowFooterobj)) : nullptr;
        if (!state || !state->OpDispArr.isArray())
            return out;
        for (const Value& v : state->OpDispArr.asArray().items)
            if (auto t = std::dynamic_pointer_cast<xbp::XbpStatic>(xbp::partFromValue(v)))
                out.push_back(xb::trimBlanks(t->caption.toStr()));
        return out;
    }
};

TEST_F(OpenItemList, OpensOnceWithItsTablesRightsOrderAndFooterAndClosesOnEsc)
{
    const int before = openAreas();
    open();
    auto l = list();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getTitle(), "Forderungen");
    // The items, the addresses, the sales and the bank accounts, each in its slot under browse 532; the
    // addresses in reference order (the rules seek an item's customer there).
    expectTablesInSlots(op::kOpenItemList, {{9, "Wopdeb"}, {27, "Adressen"}, {26, "WkUmsatz"}, {31, "Wkonten"}});
    dbe::WorkArea* addresses = dbe::areaByAlias(zem::MskAliasget(Value(op::kOpenItemList), Value(27)).toStr());
    ASSERT_TRUE(addresses);
    auto* layer = dbe::OrderLayer::of(*addresses);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->orderName(layer->focus()), "ADRDREF");
    EXPECT_EQ(zem::MskAliasget(Value(op::kOpenItemList), Value(9)).toStr(), alias());
    // The rights of the menu entry, without new and delete (no dialog for items entered by hand yet).
    auto b = browse();
    ASSERT_TRUE(b);
    std::string rights = zem::GetKeyRights("50007");
    std::erase_if(rights, [](char c) { return c == 'N' || c == 'L'; });
    EXPECT_EQ(b->m(TB::TBRights).toStr(), rights);
    EXPECT_FALSE(zem::listwin::barControl(Value(b), "Neu     ALT+N").isObject());
    EXPECT_FALSE(zem::listwin::barControl(Value(b), "Löschen ALT+L").isObject());
    EXPECT_TRUE(zem::listwin::barControl(Value(b), "Suchen  ALT+S").isObject());
    // By invoice number: the columns of the standard profile, the first row the oldest invoice.
    EXPECT_EQ(xb::trimBlanks(b->cellText(1, 1)), "100205");
    EXPECT_EQ(xb::trimBlanks(b->cellText(5, 1)), "100460");
    EXPECT_EQ(b->filledRows(), 5);
    // The footer under the list, above the status row, showing the current item.
    auto panel = xbp::partFromValue(l->m(ZM::ZemWindowFooter));
    ASSERT_TRUE(panel);
    auto status = xbp::partFromValue(l->m(ZM::ZemWindowStatus));
    ASSERT_TRUE(status);
    EXPECT_GE(panel->currentPos().y, status->currentSize().h);
    EXPECT_LE(panel->currentPos().y + panel->currentSize().h, b->currentPos().y + 1) << "the footer lies under the list";
    expectFooterOfCurrent();

    // A second call fronts the list: one window, nothing opened twice.
    const int areas = openAreas();
    open();
    EXPECT_EQ(list(), l);
    EXPECT_EQ(openAreas(), areas);
    // Esc closes the list with its tables.
    press(b, Qt::Key_Escape);
    EXPECT_FALSE(list());
    EXPECT_EQ(openAreas(), before);
    EXPECT_TRUE(zem::MskAliasget(Value(op::kOpenItemList)).isNil());
}

// The footer follows the list: the Down key, a click on a row, and the search field each move it to
// another item, whose figures it shows at once.
TEST_F(OpenItemList, TheFooterFollowsKeysClicksAndTheSearchField)
{
    open();
    auto b = browse();
    ASSERT_TRUE(b);
    const int row = b->rowPos();
    press(b, Qt::Key_Down);
    EXPECT_EQ(b->rowPos(), row + 1);
    expectFooterOfCurrent();
    clickRow(*b, 5);
    EXPECT_EQ(current("RECHNUNG"), "100460");
    expectFooterOfCurrent();
    EXPECT_EQ(footer()[1], "-53.50") << "the credit note";
    typeInto(b, "100205");
    press(xbp::partFromValue(b->m(TB::TBSearchget)), Qt::Key_Return);
    EXPECT_EQ(current("RECHNUNG"), "100205");
    expectFooterOfCurrent();
    EXPECT_EQ(footer()[1], "784.00") << "the rest after the partial payment";
    EXPECT_EQ(footer()[4], "Ratenzahlung vereinbart");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// A table of the list held exclusively by another process: no window, nothing left open, the failure said.
TEST_F(OpenItemList, ATableHeldElsewhereOpensNoWindow)
{
    const int before = openAreas();
    oxa::test::HeldElsewhere other(zem::GenFname("Wkonten", Value(), Value("D")));
    ASSERT_TRUE(other.held());
    open();
    EXPECT_FALSE(list());
    EXPECT_EQ(openAreas(), before);
    EXPECT_TRUE(zem::MskAliasget(Value(op::kOpenItemList)).isNil());
    EXPECT_FALSE(shown.empty()) << "the failed open is reported";
}

TEST_F(OpenItemList, ListWithFooterAsPicture)
{
    open();
    auto l = list();
    ASSERT_TRUE(l);
    l->setSize({960, 540});
    settle();
    expectFooterOfCurrent();
    EXPECT_EQ(l->drawingArea()->currentSize().w, xbp::partFromValue(l->m(ZM::ZemWindowFooter))->currentSize().w)
        << "the footer rebuilt for the new width";
    const QString path = QStringLiteral(W32_GALLERY_DIR "/openitems_list.png");
    ASSERT_TRUE(l->widget()->grab().save(path));
    EXPECT_GT(QFileInfo(path).size(), 2000);
}

}  // namespace
