// The small address operations on a new installation with its demo addresses: customer numbers drawn on
// tables of their own (highest keys of every kind, held numbers, the exhausted range), from the address
// list's menu with the list shown descending, and by two processes at once; the seek keys; the deletion
// of the marked addresses, also with one of them locked elsewhere.
#include "W32/addresses/addressutils.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/order.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/xbp/menu.h"

#include <filesystem>
#include <optional>
#include <set>


namespace {

using xb::Value;
using zem::TB;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using w32::addresses::kCustomerNumbersExhausted;

class AddressUtilities : public w32test::Session {
protected:
    static std::shared_ptr<zem::XbpZemDialog> list() { return window("2000"); }
    static std::shared_ptr<zem::XbpZemBrowse> browse() { return zem::XbpZemBrowse::of(zem::MskGetTb(Value("2000"))); }
    static std::string alias() { return list() ? list()->cargo[2].toStr() : std::string(); }
    static dbe::WorkArea* area() { return dbe::areaByAlias(alias()); }
    static std::string text(dbe::WorkArea& wa, const char* name) { return wa.fieldGet(wa.fieldPos(name)).toStr(); }
    void open()
    {
        xb::callFunction("Adressen", xb::Args());
        settle();
    }
    static bool chooseMenu(const std::string& head, const std::string& entry)
    {
        return Session::chooseMenu(list(), head, entry);
    }
    // The customer numbers of the address table, without the empty ones.
    static std::vector<std::string> customerNumbers(dbe::WorkArea& wa)
    {
        std::vector<std::string> out;
        for (uint32_t r = 1; r <= wa.lastRec(); ++r)
            if (wa.goTo(r) && !xb::trimBlanks(text(wa, "KUNR")).empty())
                out.push_back(text(wa, "KUNR"));
        return out;
    }
};

// Each case on a table of its own: KUNR six wide (so that a six-digit number can be stored), order
// AdrKunr over it, the rows given, then the address to number with its own number.
TEST_F(AddressUtilities, CustomerNumbersAreTheHighestPlusOneAtLeastTheFloorAndNeverHeld)
{
    const struct {
        const char* what;
        std::vector<const char*> rows;
        const char* own;
        const char* drawn;  // KUNR of the address afterwards, trimmed
        int message;
    } cases[] = {
        {"an empty table gives the floor", {}, "", "10000", 0},
        {"the number after 10000", {"10000"}, "", "10001", 0},
        {"numbers up to 9999 give the floor", {"09999", "500"}, "", "10000", 0},
        {"right-aligned numbers sort first", {"12345", "    9"}, "", "12346", 0},
        {"a six-digit number counts by its first five", {"123456"}, "", "12346", 0},
        {"a highest key with a letter reads as 0", {"A1234"}, "", "10000", 0},
        {"numbers held after the floor are passed over", {"A1234", "10000", "10002", "10001"}, "", "10003", 0},
        {"the address's own number may be the highest", {"10001"}, "10005", "10006", 0},
        {"past 99999 the range is exhausted", {"99999"}, "", "", kCustomerNumbersExhausted},
        {"exhausted: the number held stays", {"99999"}, "777", "777", kCustomerNumbersExhausted},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string table = (temp.path() / ("kunr" + std::to_string(++n) + ".dbf")).string();
        const std::string a = "KUNRFIX" + std::to_string(n);
        ASSERT_TRUE(dbe::DbCreate(table, dbe::Structure{{"KUNR", 'C', 6, 0}, {"NAME", 'C', 20, 0}}));
        ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", table, a, true));
        dbe::WorkArea& wa = *dbe::areaByAlias(a);
        dbe::OrderCreateSpec order;
        order.tag = "ADRKUNR";
        order.keyText = "KUNR";
        ASSERT_TRUE(dbe::OrderLayer::ensure(wa).create(wa, order));
        auto add = [&](const char* kunr) {
            ASSERT_TRUE(wa.append());
            EXPECT_TRUE(wa.fieldPut(wa.fieldPos("KUNR"), Value(kunr)));
            EXPECT_TRUE(wa.commit());
            wa.unlock();
        };
        for (const char* r : c.rows)
            add(r);
        add(c.own);
        const uint32_t own = wa.lastRec();
        wa.goTo(own);
        shown.clear();
        EXPECT_EQ(w32::addresses::AdrGetKunr(Value(a)), c.message == 0);
        EXPECT_EQ(shown, c.message ? std::vector<int>{c.message} : std::vector<int>{});
        wa.goTo(own);
        EXPECT_EQ(xb::trimBlanks(text(wa, "KUNR")), c.drawn);
        EXPECT_TRUE(wa.lockedRecords().empty()) << "the lock taken for the draw is given back";
        dbe::DbSelectArea(a);
        dbe::DbCloseArea();
    }
}

// From the address list's menu "Aktionen": the current address (a supplier without a customer number)
// gets the number after the demo's highest; the list, shown descending before, shows ascending after.
TEST_F(AddressUtilities, TheListsMenuNumbersTheCurrentAddressAndTheListTurnsAscending)
{
    open();
    auto b = browse();
    ASSERT_TRUE(b);
    b->TbSetDecend(Value(), Value(true));
    settle();
    dbe::WorkArea* wa = area();
    uint32_t supplier = 0;
    for (uint32_t r = 1; r <= wa->lastRec() && !supplier; ++r)
        if (wa->goTo(r) && text(*wa, "FLAGLIEFER") == "J" && xb::trimBlanks(text(*wa, "KUNR")).empty())
            supplier = r;
    ASSERT_TRUE(supplier);
    b->refreshAll();
    settle();
    shown.clear();
    ASSERT_TRUE(chooseMenu("Aktionen", "Kunden-Nr. vergeben"));
    EXPECT_TRUE(shown.empty());
    wa->goTo(supplier);
    EXPECT_EQ(text(*wa, "KUNR"), "20004") << "the demo's highest is 20003";
    EXPECT_FALSE(b->m(TB::TbDescend).toBool());
    dbe::OrderLayer* orders = dbe::OrderLayer::of(*wa);
    ASSERT_TRUE(orders && orders->focus() > 0);
    EXPECT_FALSE(orders->descending(orders->focus()));
    EXPECT_TRUE(wa->lockedRecords().empty());
}

// Two workstations drawing for new addresses at the same time: every number is given once.
TEST_F(AddressUtilities, TwoProcessesDrawingAtOnceGetDistinctNumbers)
{
    constexpr int kEach = 12;
    zem::ZemDef().set(zem::ZD::NetDelay, Value(0));  // no limit: a draw waits for the other one
    auto drawSome = [] {
        if (!zem::NeUse(Value("Adressen")))
            return false;
        const std::string a = dbe::Alias();
        for (int i = 0; i < kEach; ++i) {
            if (!zem::NeAppend(Value(a)))
                return false;
            const bool drawn = w32::addresses::AdrGetKunr(Value(a));
            zem::NeUnlock(Value(a));
            if (!drawn)
                return false;
        }
        return true;
    };
    w32test::OtherProcess other(drawSome);
    const bool mine = drawSome();
    EXPECT_TRUE(other.succeeded()) << "the other process drew its numbers";
    EXPECT_TRUE(mine);
    ASSERT_TRUE(zem::NeUse(Value("Adressen")));
    const std::vector<std::string> numbers = customerNumbers(*dbe::current());
    const std::set<std::string> distinct(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), numbers.size()) << ::testing::PrintToString(numbers);
    EXPECT_EQ(*distinct.rbegin(), std::to_string(20003 + 2 * kEach));
}

TEST_F(AddressUtilities, SeekKeysOfSupplierAndRepresentativeNumbers)
{
    const struct {
        const char* call;
        const char* key;
    } cases[] = {
        {"AdrHelpSl('12345')", "J12345"}, {"AdrHelpSV('7')", "V7"}, {"AdrHelpSl('')", "J"}, {"AdrHelpSV('')", "V"}};
    for (const auto& c : cases)
        EXPECT_EQ(xb::macroEval(c.call).toStr(), c.key) << c.call;
}

// "Markierte Adressen löschen" asks (215, then 216) and deletes the marked addresses into the archive;
// with one of them locked elsewhere the others go, it stays marked and the run ends with its count.
TEST_F(AddressUtilities, DeletingTheMarkedAddresses)
{
    const struct {
        const char* what;
        int marks;
        uint32_t first;   // the marks are every second address from this one
        int answer;       // to question 216: 1 yes, 2 no
        bool lockSecond;  // the second marked address is being edited at another workstation
        int deleted;
        std::vector<int> messages;
    } cases[] = {
        {"no marks: the question, then nothing", 0, 1, 1, false, 0, {215, 216}},
        {"three marks, answered no", 3, 1, 2, false, 0, {215, 216}},
        {"three marks", 3, 1, 1, false, 3, {215, 216}},
        {"three marks, one locked elsewhere", 3, 2, 1, true, 2, {215, 216, w32::addresses::kMarkDeleteSkipped}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        auto b = browse();
        ASSERT_TRUE(b);
        dbe::WorkArea* wa = area();
        const std::string path = wa->path();
        const std::string archive = zem::deletedArchivePath(path);
        auto countRows = [](const std::string& file, bool deletedToo) {
            const std::string a = "COUNTED";
            if (!dbe::DbUseArea(true, "FOXCDX", file, a, true, true))
                return -1;
            dbe::WorkArea* t = dbe::areaByAlias(a);
            int n = 0;
            for (uint32_t r = 1; r <= t->lastRec(); ++r)
                n += t->goTo(r) && (deletedToo || !t->deleted());
            dbe::DbSelectArea(a);
            dbe::DbCloseArea();
            return n;
        };
        const int archived = countRows(archive, true), live = countRows(path, false);
        ASSERT_GE(archived, 0) << "the address table has its deleted-records archive";
        std::vector<uint32_t> marked;
        for (uint32_t r = c.first; int(marked.size()) < c.marks; r += 2) {
            wa->goTo(r);
            b->TBAaddRec(Value(), Value(false));
            marked.push_back(r);
        }
        ASSERT_EQ(b->m(TB::MArkArrTb).isArray() ? int(b->m(TB::MArkArrTb).arrayLen()) : 0, c.marks);
        std::optional<oxa::test::HeldElsewhere> held;
        if (c.lockSecond) {
            held.emplace(path, marked[1]);
            ASSERT_TRUE(held->held());
        }
        shown.clear();
        answer = c.answer;
        ASSERT_TRUE(chooseMenu("Aktionen", "Markierte Adressen löschen"));
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(countRows(path, false), live - c.deleted);
        EXPECT_EQ(countRows(archive, true), archived + c.deleted);
        const size_t left = b->m(TB::MArkArrTb).isArray() ? b->m(TB::MArkArrTb).arrayLen() : 0;
        EXPECT_EQ(left, size_t(c.answer == 1 ? c.marks - c.deleted : c.marks));
        held.reset();
        // The next case starts from a list of its own.
        b->m(TB::MArkArrTb) = Value::array();
        press(b, Qt::Key_Escape);
        ASSERT_FALSE(list());
    }
    // Without the address list nothing is asked.
    shown.clear();
    w32::addresses::AkMarkDelete();
    EXPECT_TRUE(shown.empty());
}

}  // namespace
