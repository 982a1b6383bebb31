// The list "Forderungen" on a new installation with the five demo open items: opening with its tables,
// rights, order and footer, a second call, moving by keys and mouse with the footer following, the search
// field, a table another process holds, and the window as a picture; the list of one customer under the
// address list, following its current address; deleting items, of which only those entered by hand go.
#include "W32/openitems/manualitem.h"
#include "W32/openitems/openitemlist.h"
#include "W32/openitems/rules.h"
#include "W32/openitems/totals.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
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

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <map>
#include <set>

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
    static std::string alias(const char* mask = "532")
    {
        auto l = window(mask);
        return l ? l->cargo[2].toStr() : std::string();
    }
    static std::string current(const char* name, const char* mask = "532")
    {
        dbe::WorkArea* wa = dbe::areaByAlias(alias(mask));
        return wa ? xb::trimBlanks(wa->fieldGet(wa->fieldPos(name)).toStr()) : std::string("(no list)");
    }
    static void open()
    {
        xb::callFunction("WopDeb", xb::Args());
        settle();
    }
    // The list's window in front; null when it is not.
    static QWidget* listInFront()
    {
        open();
        auto l = list();
        if (!l)
            return nullptr;
        QWidget* w = l->widget()->window();
        w->raise();
        w->activateWindow();
        return QTest::qWaitForWindowActive(w, 30'000) ? w : nullptr;
    }
    // The print menu Alt+D popped up (its first entry "OP-Liste"), closed again by Esc.
    static void expectPrintMenuClosedByEsc()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu) << "Alt+D opened no menu";
        QStringList captions;
        for (QAction* a : menu->actions())
            captions << a->text().remove('&');
        EXPECT_TRUE(captions.contains("OP-Liste")) << captions.join("|").toStdString();
        QTest::keyClick(menu, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(QApplication::activePopupWidget());
    }
    static void openAddresses()
    {
        xb::callFunction("Adressen", xb::Args());
        settle();
    }
    // The call of the address list's menu entry "Offene Posten".
    static void openCustomer()
    {
        Value args[] = {Value(2000), Value("7020180")};
        xb::callFunction("WOpdKun", xb::Args(args));
        settle();
    }
    static std::string fieldIn(const std::string& alias, const char* name)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        return wa ? xb::trimBlanks(wa->fieldGet(wa->fieldPos(name)).toStr()) : std::string("(not open)");
    }
    // The OK button of a dialog: the push button showing the check mark.
    static xbp::PartRef okButton(zem::XbpZemDialog& d)
    {
        for (const auto& c : d.drawingArea()->childList())
            if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(c); b && b->caption.isNumeric())
                return b;
        return nullptr;
    }
    // The rows of a table whose field holds the value (trimmed), not deleted; -1 when it cannot be opened.
    static int rowsWith(const std::string& path, const char* name, const std::string& value)
    {
        int n = 0;
        if (!zem::NeUse(Value(path), Value("CHK")))
            return -1;
        dbe::WorkArea* wa = dbe::areaByAlias("CHK");
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && !wa->deleted() && xb::trimBlanks(wa->fieldGet(wa->fieldPos(name)).toStr()) == value)
                ++n;
        zem::NeUse(Value(), Value("CHK"));
        return n;
    }
    // The invoice numbers a list shows, from the top (its first column); none over an empty scope (which
    // shows one blank row).
    static std::vector<std::string> invoices(XbpZemBrowse& b)
    {
        std::vector<std::string> out;
        if (dbe::WorkArea* wa = dbe::areaByAlias(b.alias()); !wa || wa->eof())
            return out;
        for (int r = 1; r <= b.filledRows(); ++r)
            out.push_back(xb::trimBlanks(b.cellText(r, 1)));
        return out;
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
    static void expectFooterOfCurrent(const char* mask = "532", int browse = op::kOpenItemList)
    {
        const std::vector<std::string> f = footer(mask);
        ASSERT_EQ(f.size(), 8u);
        SCOPED_TRACE("item " + current("RECHNUNG", mask));
        const Value list(browse);
        EXPECT_EQ(f[0], current("BEMERKUNG", mask));
        EXPECT_EQ(f[1], xb::moneyText(op::WOpdRest(list))) << "the rest with the decimal comma";
        EXPECT_EQ(f[2], xb::dtoc(op::WOpdFaellig(list)));
        EXPECT_EQ(f[4], current("GESPERRTB", mask));
    }
    // The footer's eight values, trimmed: remark, rest, due, gross, block reason, blocked on, level, days.
    static std::vector<std::string> footer(const char* mask = "532")
    {
        std::vector<std::string> out;
        auto l = window(mask);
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
    expectTablesInSlots(op::kOpenItemList, {{9, "Wopdeb"}, {27, "Adressen"}, {36, "AZAdr"}, {26, "WkUmsatz"}, {16, "Whrech"}, {31, "Wkonten"}});
    dbe::WorkArea* addresses = dbe::areaByAlias(zem::MskAliasget(Value(op::kOpenItemList), Value(27)).toStr());
    ASSERT_TRUE(addresses);
    auto* layer = dbe::OrderLayer::of(*addresses);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->orderName(layer->focus()), "ADRDREF");
    EXPECT_EQ(zem::MskAliasget(Value(op::kOpenItemList), Value(9)).toStr(), alias());
    // The rights of the menu entry; "Neu" opens the dialog for an item entered by hand.
    auto b = browse();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->m(TB::TBRights).toStr(), zem::GetKeyRights("50007"));
    EXPECT_TRUE(zem::listwin::barControl(Value(b), "Neu     ALT+N").isObject());
    EXPECT_TRUE(zem::listwin::barControl(Value(b), "Löschen ALT+L").isObject());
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
    EXPECT_EQ(footer()[1], "-53,50") << "the credit note";
    type(b, "100205");
    press(xbp::partFromValue(b->m(TB::TBSearchget)), Qt::Key_Return);
    EXPECT_EQ(current("RECHNUNG"), "100205");
    expectFooterOfCurrent();
    EXPECT_EQ(footer()[1], "784,00") << "the rest after the partial payment";
    EXPECT_EQ(footer()[4], "Ratenzahlung vereinbart");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// A table of the list held exclusively by another process: no window, nothing left open, the failure said;
// for the overall list and for that of one customer (under an open address list).
TEST_F(OpenItemList, ATableHeldElsewhereOpensNoWindow)
{
    for (const bool customer : {false, true}) {
        SCOPED_TRACE(customer ? "one customer" : "overall");
        if (customer)
            openAddresses();
        shown.clear();
        const int before = openAreas();
        oxa::test::HeldElsewhere other(zem::GenFname("Wkonten", Value(), Value("D")));
        ASSERT_TRUE(other.held());
        if (customer)
            openCustomer();
        else
            open();
        EXPECT_FALSE(window(customer ? "536" : "532"));
        EXPECT_EQ(openAreas(), before);
        EXPECT_TRUE(zem::MskAliasget(Value(customer ? op::kCustomerItemList : op::kOpenItemList)).isNil());
        EXPECT_FALSE(shown.empty()) << "the failed open is reported";
    }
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
    const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/openitems_list.png"));
    ASSERT_TRUE(l->widget()->grab().save(path));
    EXPECT_GT(QFileInfo(path).size(), 2000);
}

// The items of one customer: reached from the address list, a window of its own tables (a second work
// area of those the address list holds), showing the items of the address list's current address and
// following it as the address list moves by key; a second call fronts it; it closes with the address list.
TEST_F(OpenItemList, TheCustomerListFollowsTheAddressListAndClosesWithIt)
{
    const int before = openAreas();
    openCustomer();
    EXPECT_FALSE(window("536")) << "no address list, no customer list";
    EXPECT_EQ(openAreas(), before);

    openAddresses();
    auto addresses = XbpZemBrowse::of(zem::MskGetTb(Value("2000")));
    ASSERT_TRUE(addresses);
    const std::string addressAlias = window("2000")->cargo[2].toStr();
    const int withAddresses = openAreas();
    openCustomer();
    auto c = window("536");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getTitle(), "Forderungen");
    EXPECT_FALSE(window("532")) << "the overall list stays closed";
    expectTablesInSlots(op::kCustomerItemList, {{9, "Wopdeb"}, {27, "Adressen"}, {26, "WkUmsatz"}, {31, "Wkonten"}});
    EXPECT_NE(zem::MskAliasget(Value(op::kCustomerItemList), Value(9)).toStr(), zem::MskAliasget(Value(2000), Value(9)).toStr())
        << "a work area of its own beside the address list's";
    auto b = XbpZemBrowse::of(zem::MskGetTb(Value("536")));
    ASSERT_TRUE(b);
    std::string rights = zem::GetKeyRights("7020180");
    std::erase_if(rights, [](char c) { return c == 'N'; });
    EXPECT_EQ(b->m(TB::TBRights).toStr(), rights);

    // The demo items by customer, in the customer order (date, then number).
    const std::map<std::string, std::vector<std::string>> items{
        {"0000000101", {"100412", "100458", "100460"}}, {"0000000102", {"100430"}}, {"0000000104", {"100205"}}};
    std::set<size_t> seen;
    const int rows = addresses->filledRows();
    ASSERT_GE(rows, 4);
    for (int i = 0; i < rows; ++i) {
        const std::string ref = fieldIn(addressAlias, "DATAREFNR");
        SCOPED_TRACE("address " + ref);
        const auto it = items.find(ref);
        const std::vector<std::string> expected = it == items.end() ? std::vector<std::string>{} : it->second;
        EXPECT_EQ(invoices(*b), expected);
        seen.insert(expected.size());
        if (!expected.empty())
            expectFooterOfCurrent("536", op::kCustomerItemList);
        press(addresses, Qt::Key_Down);
    }
    EXPECT_TRUE(seen.count(0) && seen.count(1) && seen.count(3)) << "addresses with none, one and three items";

    // A second call fronts the open list; nothing is opened again.
    const int areas = openAreas();
    openCustomer();
    EXPECT_EQ(window("536"), c);
    EXPECT_EQ(openAreas(), areas);
    // Esc on the customer list closes its tables only; the address list goes on.
    press(b, Qt::Key_Escape);
    EXPECT_FALSE(window("536"));
    EXPECT_EQ(openAreas(), withAddresses);
    EXPECT_TRUE(zem::MskAliasget(Value(op::kCustomerItemList)).isNil());
    // Opened again and then the address list closed: both go, with every table.
    openCustomer();
    ASSERT_TRUE(window("536"));
    press(addresses, Qt::Key_Escape);
    EXPECT_FALSE(window("2000"));
    EXPECT_FALSE(window("536"));
    EXPECT_EQ(openAreas(), before);
    EXPECT_TRUE(zem::MskAliasget(Value(op::kCustomerItemList)).isNil());
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// Delete (Alt+L, the question answered "Ja") in either list: an item entered by hand goes, with a copy in
// the deleted-records archive of the items from the overall list only; any other item stays and nothing is
// asked.
TEST_F(OpenItemList, OnlyItemsEnteredByHandAreDeleted)
{
    struct Case {
        bool customer;
        const char* invoice;
        bool deleted;
        bool archived;
    };
    const Case cases[] = {
        {false, "900001", true, true},
        {false, "100412", false, false},
        {true, "900001", true, false},
        {true, "100458", false, false},
    };
    const std::string table = zem::GenFname("Wopdeb", Value(), Value("D"));
    auto rowsOf = [](const std::string& path, const std::string& invoice) { return rowsWith(path, "RECHNUNG", invoice); };
    const std::string archive = zem::deletedArchivePath(table);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.customer ? "one customer, " : "overall, ") + k.invoice);
        // An item of customer 10000 entered by hand.
        if (rowsOf(table, "900001") == 0) {
            ASSERT_TRUE(zem::NeUse(Value("Wopdeb"), Value("MAN")));
            ASSERT_TRUE(zem::NeAppend(Value("MAN"), Value(false)));
            dbe::WorkArea* wa = dbe::areaByAlias("MAN");
            const std::pair<const char*, Value> fields[] = {
                {"RECHNUNG", Value("900001")},       {"DATUM", Value(xb::Date::fromYmd(2026, 12, 5))},
                {"KUNR", Value("10000")},            {"DATAREFNRK", Value("0000000101")},
                {"SUMMEB", Value(10.0)},             {"RUECKBELEG", Value("M")}};
            for (const auto& [name, v] : fields)
                ASSERT_TRUE(wa->fieldPut(wa->fieldPos(name), v)) << name;
            EXPECT_TRUE(zem::NeCommit(Value("MAN")));
            zem::NeUnlock(Value("MAN"));
            zem::NeUse(Value(), Value("MAN"));
        }
        const int archivedBefore = std::max(0, rowsOf(archive, k.invoice));
        shown.clear();
        std::shared_ptr<XbpZemBrowse> b;
        if (k.customer) {
            openAddresses();
            const std::string addressAlias = window("2000")->cargo[2].toStr();
            auto addresses = XbpZemBrowse::of(zem::MskGetTb(Value("2000")));
            ASSERT_TRUE(addresses);
            for (int i = 0; i < 10 && fieldIn(addressAlias, "DATAREFNR") != "0000000101"; ++i)
                press(addresses, Qt::Key_Down);
            openCustomer();
            b = XbpZemBrowse::of(zem::MskGetTb(Value("536")));
        } else {
            open();
            b = browse();
        }
        ASSERT_TRUE(b);
        const auto shownRows = invoices(*b);
        const auto at = std::find(shownRows.begin(), shownRows.end(), std::string(k.invoice));
        ASSERT_NE(at, shownRows.end()) << ::testing::PrintToString(shownRows);
        clickRow(*b, int(at - shownRows.begin()) + 1);
        press(b, Qt::Key_L, Qt::AltModifier);
        EXPECT_EQ(shown.empty(), !k.deleted) << "asked only for an item entered by hand";
        EXPECT_EQ(rowsOf(table, k.invoice), k.deleted ? 0 : 1);
        EXPECT_EQ(std::max(0, rowsOf(archive, k.invoice)) - archivedBefore, k.archived ? 1 : 0);
        const auto left = invoices(*b);
        EXPECT_EQ(std::find(left.begin(), left.end(), std::string(k.invoice)) == left.end(), k.deleted)
            << "the list shows what is left";
        press(b, Qt::Key_Escape);
        if (k.customer)
            press(XbpZemBrowse::of(zem::MskGetTb(Value("2000"))), Qt::Key_Escape);
    }
}

// The item entered by hand ("Bearbeiten" → "Manueller Eintrag"): the dialog over a new item dated today and
// marked "M", filled in by keys. OK keeps it with the customer's reference beside the number typed; a
// number no address has is refused (message 2503) and its field keeps the focus; Esc and the close box
// leave no item behind.
TEST_F(OpenItemList, AnItemEnteredByHandIsKeptOnlyByOk)
{
    enum class End { Ok, Esc, CloseBox };
    struct Case {
        const char* name;
        const char* customer;  // typed into the customer field, then Tab; or with pick, chosen by F1
        const char* remark;    // typed into "Bemerkung"
        End end;
        bool refused;          // the number is refused: message 2503, the focus stays
        bool kept;
        const char* ref;       // the item's customer reference when kept
        bool pick = false;     // F1 in the customer field, the address chosen in the address list by Enter
        bool byBar = false;    // opened by the list's "Neu" (Alt+N), not by the menu entry's function
    };
    const Case cases[] = {
        {"OK with a customer", "10001", "per Hand", End::Ok, false, true, "0000000102"},
        {"opened by Neu (Alt+N)", "10001", "", End::Ok, false, true, "0000000102", false, true},
        {"OK after an F1 pick", "10003", "", End::Ok, false, true, "0000000104", true},
        {"OK without entries", "", "", End::Ok, false, true, ""},
        {"an unknown customer, then Esc", "99999", "", End::Esc, true, false, ""},
        {"Esc after entries", "10000", "verworfen", End::Esc, false, false, ""},
        {"the close box", "10000", "", End::CloseBox, false, false, ""},
    };
    open();
    auto b = browse();
    ASSERT_TRUE(b);
    const std::string table = zem::GenFname("Wopdeb", Value(), Value("D"));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int manualBefore = rowsWith(table, "RUECKBELEG", "M");
        shown.clear();
        std::string title;
        bool focusKept = false;
        // Not on the first row, so that a list falling back to its top shows.
        press(b, Qt::Key_Down);
        settle();
        const std::string standing = current("RECHNUNG");
        auto previous = op::setManualItemHook([&](const std::shared_ptr<zem::XbpZemDialog>& d) {
            // A check failing below ends the dialog too.
            w32test::DialogAnswer ends{d};
            title = d->getTitle();
            EXPECT_FALSE(list()->widget()->isEnabled()) << "the list waits";
            auto customer = field(*d->drawingArea(), "KUNR");
            ASSERT_TRUE(customer);
            settle();
            EXPECT_EQ(xbp::appFocus(), customer) << "the customer field has the focus first";
            if (k.pick) {
                press(customer, Qt::Key_F1);
                auto addresses = XbpZemBrowse::of(zem::MskGetTb(Value("2000")));
                ASSERT_TRUE(addresses) << "F1 opens the address list";
                const std::string addressAlias = window("2000")->cargo[2].toStr();
                for (int i = 0; i < 10 && fieldIn(addressAlias, "KUNR") != k.customer; ++i)
                    press(addresses, Qt::Key_Down);
                press(addresses, Qt::Key_Return);
                EXPECT_EQ(xb::trimBlanks(customer->m(zem::GM::value).toStr()), k.customer) << "the pick handed back";
                if (auto open = window("2000"))
                    press(XbpZemBrowse::of(zem::MskGetTb(Value("2000"))), Qt::Key_Escape);
            } else {
                type(customer, k.customer);
            }
            press(customer, Qt::Key_Tab);
            focusKept = xbp::appFocus() == customer;
            if (*k.remark) {
                auto remark = field(*d->drawingArea(), "BEMERKUNG");
                ASSERT_TRUE(remark);
                type(remark, k.remark);
                press(remark, Qt::Key_Tab);
            }
            if (k.end == End::Ok) {
                if (!*k.customer) {
                    EXPECT_TRUE(d->widget()->grab().save((QString(W32_GALLERY_DIR) + QStringLiteral("/openitems_manual.png"))));
                }
                click(okButton(*d));
            } else if (k.end == End::Esc) {
                xbp::setAppFocus(customer);
                QTest::keyClick(keytest::keyWindow(customer->widget()), Qt::Key_Escape);
            } else {
                d->callSlot("close", Value(), Value());
            }
            ends.answered = true;
        });
        if (k.byBar)
            press(b, Qt::Key_N, Qt::AltModifier);
        else
            xb::callFunction("WOpdNewM", xb::Args());
        settle();
        op::setManualItemHook(previous);
        EXPECT_EQ(title, "Manueller Eintrag Offene Posten");
        EXPECT_FALSE(window("532_NEW")) << "the dialog is gone";
        EXPECT_TRUE(list()->widget()->isEnabled()) << "the list is released";
        EXPECT_EQ(focusKept, k.refused);
        EXPECT_EQ(shown, k.refused ? std::vector<int>{2503} : std::vector<int>{});
        EXPECT_EQ(rowsWith(table, "RUECKBELEG", "M") - manualBefore, k.kept ? 1 : 0);
        if (k.kept) {
            // The list stands on the new item.
            EXPECT_EQ(current("RUECKBELEG"), "M");
            EXPECT_EQ(current("KUNR"), k.customer);
            EXPECT_EQ(current("DATAREFNRK"), k.ref);
            EXPECT_EQ(current("BEMERKUNG"), k.remark);
            EXPECT_EQ(current("DATUM"), Value(xb::Date::fromYmd(2026, 12, 10)).toStr()) << "today";
        } else {
            EXPECT_EQ(current("RECHNUNG"), standing) << "the list stands where it stood";
        }
    }
}

}  // namespace

// The keys the button bar shows work at once, every time, also before any mask was open in the program:
// Alt+D pops the print menu up, Esc closes it, and Alt+D opens it again.
TEST_F(OpenItemList, AltDOpensThePrintMenuEveryTime)
{
    ASSERT_TRUE(listInFront());
    auto b = browse();
    ASSERT_TRUE(b);
    // From the list, from its search field, and from the list again.
    const xbp::PartRef from[] = {b, xbp::partFromValue(b->m(TB::TBSearchget)), b};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(from[round]);
        press(from[round], Qt::Key_D, Qt::AltModifier);
        expectPrintMenuClosedByEsc();
    }
}

// Alt+D also with the focus left on any control of the window by a click: the mark buttons ("Alle
// Markieren" before printing the marked items), the tools, the order box, the search field. Each control
// that takes the focus, in turn.
TEST_F(OpenItemList, AltDOpensThePrintMenuFromEveryControlOfTheWindow)
{
    QWidget* w = listInFront();
    ASSERT_TRUE(w);
    int tried = 0;
    for (QWidget* c : w->findChildren<QWidget*>()) {
        if (!(c->focusPolicy() & Qt::ClickFocus) || !c->isVisible() || !c->isEnabled())
            continue;
        c->setFocus(Qt::MouseFocusReason);
        settle();
        const QString name = QString(c->metaObject()->className()) + " \"" + c->toolTip() + "\"";
        SCOPED_TRACE(name.toStdString());
        QTest::keyClick(w->windowHandle(), Qt::Key_D, Qt::AltModifier);
        settle();
        ++tried;
        expectPrintMenuClosedByEsc();
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_GT(tried, 15) << "the bar's controls were tried";
}
