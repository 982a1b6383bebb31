// The payment-transfer sets on a new installation with the demo accounts (direct debits on 0012345678,
// credit transfers on 0087654321): invoices, credit notes and open items collected into the open
// direct-debit set, a document debited once, customers without a direct-debit mandate refused, a set
// locked elsewhere or a set table that does not open, the choice of the set by age, state, account and
// kind, payables, and two processes collecting at once.
#include "W32/tests/demorefs.h"
#include "W32/tests/transfersfixture.h"
#include "W32/tests/w32fixture.h"
#include "W32/transfers/sets.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace {

using xb::Date;
using xb::Value;
namespace dbe = xb::dbe;
namespace tr = w32::transfers;
using namespace transfertest;

constexpr int kBrowse = 9750;             // the caller's browse: a posting or the open-items list
// The demo client's account for kind "L", as ZvMaGetKonto answers it. Headers seeded with it are
// the ones that ZvGetSet, called without arguments, may pick.
constexpr const char* kDebitAccount = "0012345678";

// Plays the caller of the collection. SetUp opens the caller's four tables under ZV aliases and
// ties them to kBrowse, so a call needs only the browse number and the row each area stands on. A
// test appends a document, calls post() or handOver(), and then reads the set tables back with
// rowsOf(), which uses a work area of its own. Both calls empty shown first, so an expectation on
// it covers that one call only.
class TransferSets : public w32test::Session {
protected:
    void SetUp() override
    {
        w32test::Session::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // tables would be opened on a session that was never set up.
        if (HasFatalFailure())
            return;
        // Each row gives the table, the alias that document() and the tests use, and the slot
        // under which the alias is registered for the browse.
        for (auto [table, alias, slot] : {std::tuple{"Wrech", "ZVRE", zem::slot::Wrech},
                                          std::tuple{"Wgut", "ZVGU", zem::slot::Wgut},
                                          std::tuple{"Wopdeb", "ZVOP", zem::slot::Wopdeb},
                                          std::tuple{"Adressen", "ZVADR", zem::slot::Adressen}}) {
            ASSERT_TRUE(zem::NeUse(Value(table), Value(alias))) << table;
            zem::MskAliasAdd(Value(kBrowse), Value(alias), Value(slot));
        }
        // Selected last on purpose: the collecting test later expects ZVADR to be the current
        // alias still, which shows that the calls restore the caller's selection.
        dbe::DbSelectArea("ZVADR");
        dbe::OrdSetFocus(Value("ADRDREF"));
        // The direct-debit customer's bank connection (a debit without one is named to the clerk).
        appendRows("Abanken", {{{"DATAREFNRK", Value(kSchaefer)}, {"KONTO", Value("0987654321")},
                                {"BLZ", Value("50010517")}, {"ZVKTOBEZ1", Value("Schäfer'sche Buchhandlung")}}});
    }
    // A document appended to the caller's area, which stays on it.
    static void document(const char* alias, std::initializer_list<std::pair<const char*, Value>> fields)
    {
        // The area stays on the appended row, and that position is how the next call knows its
        // document. A failed assertion leaves only this helper, so the calling test would run on.
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        ASSERT_TRUE(wa && wa->append());
        for (const auto& [name, v] : fields)
            ASSERT_TRUE(wa->fieldPut(wa->fieldPos(name), v)) << name;
        // Written and unlocked at once, so that the row is stored and free before the collection
        // or another work area reads it.
        EXPECT_TRUE(wa->commit());
        wa->unlock();
    }
    static void invoice(const char* number, const char* customer = kSchaefer)
    {
        // The fixed date matters: the collecting test expects the first invoice's 1 December 2026
        // as BELDATUM of the order.
        document("ZVRE", {{"RECHNUNG", Value(number)}, {"DATUM", Value(Date::fromYmd(2026, 12, 1))},
                          {"DATAREFNRK", Value(customer)}});
    }
public:
    // The call as a posting makes it, with the amount handed in. Public because the step lambdas
    // call it through a TransferSets reference, which protected access would not allow from the
    // derived test class.
    bool post(double amount, const Value& purpose = Value(), bool credit = false, bool quiet = false)
    {
        shown.clear();
        return tr::ZvSetAusOp(Value(kBrowse), Value(), Value(true), Value(amount), Value(credit), purpose,
                              Value(quiet));
    }
    // The call as the open-items list makes it: no amount is passed, so it comes from the item
    // itself, SUMMEB less BEZAHLT.
    bool handOver()
    {
        shown.clear();
        return tr::ZvSetAusOp(Value(kBrowse), Value());
    }
protected:
    // A header written as another program would: opened so many days ago, of that account and kind.
    static std::string header(int daysAgo, const char* account, const char* kind = "L", bool processed = false)
    {
        // Appends one header row, closes the table again and returns the set number without
        // blanks, ready to compare with what ZvGetSet answers.
        zem::NeUse(Value("ZvExpCtl"), Value("ZVHEAD"));
        EXPECT_TRUE(zem::NeAppend(Value("ZVHEAD")));
        dbe::WorkArea* wa = dbe::areaByAlias("ZVHEAD");
        const Value ref = wa->fieldGet(wa->fieldPos("DATAREFNR"));
        // The set number is the row's own DATAREFNR, the same equality the collecting test demands
        // of sets the program opens.
        EXPECT_TRUE(wa->fieldPut(wa->fieldPos("ZSNR"), ref));
        // Dates count in whole days, so subtracting from the day number gives the exact age: 31
        // yields the date 31 days before today.
        EXPECT_TRUE(wa->fieldPut(wa->fieldPos("ZSDATUM"), Value(Date(Date::today().jd - daysAgo))));
        EXPECT_TRUE(wa->fieldPut(wa->fieldPos("ZSTYP"), Value(kind)));
        EXPECT_TRUE(wa->fieldPut(wa->fieldPos("DTA"), Value("J")));
        EXPECT_TRUE(wa->fieldPut(wa->fieldPos("ZSKONTO"), Value(account)));
        // A set counts as processed once ZSVERARB holds a date; left empty, it is still open.
        if (processed) {
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos("ZSVERARB"), Value(Date::today())));
        }
        EXPECT_TRUE(zem::NeCommit(Value("ZVHEAD")));
        zem::NeUse(Value(), Value("ZVHEAD"));
        return xb::trimBlanks(ref.toStr());
    }
    static void markProcessed(const std::string& set)
    {
        zem::NeUse(Value("ZvExpCtl"), Value("ZVHEAD"));
        // The seek below runs over the focused order, so the order on the set number has to be
        // chosen first.
        dbe::OrdSetFocus(Value("ZECZSNR"));
        dbe::WorkArea* wa = dbe::areaByAlias("ZVHEAD");
        ASSERT_TRUE(wa->seek(Value(set)) && wa->found());
        storeField(wa, "ZSVERARB", Value(Date::today()));
        zem::NeUse(Value(), Value("ZVHEAD"));
    }
};

// The collection's cases one after another on one set: each row is a call and what the set holds after it.
TEST_F(TransferSets, CollectsInvoicesCreditNotesAndOpenItemsIntoOneDirectDebitSet)
{
    // Rows build on each other: details and orderTotal are running figures after the step, while
    // lastPurpose and lastAmount describe the newest detail. A refused step therefore repeats the
    // figures of the row before it.
    struct Step {
        const char* what;
        std::function<bool(TransferSets&)> call;
        bool result;
        std::vector<int> messages;
        int details;
        double orderTotal;
        const char* lastPurpose;  // of the newest detail
        double lastAmount;
    };
    // The running total goes 100.10, then 150.00 with 49.90 added, 100.00 after the credit note
    // and 170.00 after the open item. A blank purpose falls back to the document number.
    // Collecting a document again still answers true, since it is already in a set; only a refusal
    // answers false.
    const std::vector<Step> steps{
        {"first invoice", [](TransferSets& t) { invoice("100500"); return t.post(100.10, Value("Abo 2027")); }, true, {}, 1,
         100.10, "Abo 2027", 100.10},
        {"second invoice, blank purpose",
         [](TransferSets& t) { invoice("100501"); return t.post(49.90, Value("   ")); }, true, {}, 2, 150.00, "100501", 49.90},
        {"the same invoice again", [](TransferSets& t) { return t.post(49.90); }, true, {2511}, 2, 150.00, "100501", 49.90},
        {"a credit note of 50.00",
         [](TransferSets& t) {
             document("ZVGU", {{"GUTSCHRIFT", Value("200007")}, {"DATUM", Value(Date::fromYmd(2026, 12, 3))},
                               {"DATAREFNRK", Value(kSchaefer)}});
             // The amount is handed over positive; the credit flag turns it into a detail of
             // -50.00, taking the order from 150.00 to 100.00.
             return t.post(50.00, Value(), true);
         },
         true, {}, 3, 100.00, "200007", -50.00},
        {"an open item of 100.00 of which 30.00 are paid",
         [](TransferSets& t) {
             // With 30.00 of 100.00 paid, 70.00 is still open, and that is what the detail must
             // hold.
             document("ZVOP", {{"RECHNUNG", Value("100390")}, {"DATUM", Value(Date::fromYmd(2026, 11, 2))},
                               {"DATAREFNRK", Value(kSchaefer)}, {"SUMMEB", Value(100.0)}, {"BEZAHLT", Value(30.0)}});
             return t.handOver();
         },
         true, {}, 4, 170.00, "100390", 70.00},
        {"the invoice quietly again (the posting's recovery)", [](TransferSets& t) {
             // ZVRE no longer stands on the first invoice, so the area is moved back to row 1,
             // invoice 100500. Quiet suppresses message 2511 but not the check: the result is true
             // and nothing is added.
             dbe::areaByAlias("ZVRE")->goTo(1);
             return t.post(100.10, Value(), false, true);
         }, true, {}, 4, 170.00, "100390", 70.00},
        {"a customer without a mandate",
         [](TransferSets& t) { invoice("100502", kMueller); return t.post(10.0); }, false, {2510}, 4, 170.00, "100390",
         70.00},
        {"a customer the addresses do not hold",
         [](TransferSets& t) { invoice("100503", "0000009999"); return t.post(10.0); }, false, {2503}, 4, 170.00,
         "100390", 70.00},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The call comes before the check of shown, because it empties and refills that list.
        EXPECT_EQ(s.call(*this), s.result);
        EXPECT_EQ(shown, s.messages);
        const auto heads = rowsOf("ZvExpCtl");
        ASSERT_EQ(heads.size(), 1u);
        const Row& h = heads[0];
        EXPECT_EQ(text(h, "ZSNR"), text(h, "DATAREFNR"));
        EXPECT_EQ(text(h, "ZSTYP"), "L");
        EXPECT_EQ(text(h, "DTA"), "J");
        EXPECT_EQ(text(h, "ZSKONTO"), kDebitAccount);
        EXPECT_EQ(h.at("ZSDATUM").toDate(), Date::today());
        // One customer means one order, however many documents are collected; the documents
        // themselves are the details.
        const auto orders = rowsOf("ZvExpAuf");
        ASSERT_EQ(orders.size(), 1u);
        const Row& o = orders[0];
        EXPECT_EQ(text(o, "ZANR"), "000001");
        EXPECT_EQ(text(o, "ZSNR"), text(h, "ZSNR"));
        EXPECT_EQ(text(o, "DATAREFNRK"), kSchaefer);
        EXPECT_EQ(text(o, "BELNR"), "100500");  // the first document's
        EXPECT_EQ(o.at("BELDATUM").toDate(), Date::fromYmd(2026, 12, 1));
        EXPECT_EQ(text(o, "ZATXTSCHL"), "05000");
        // Amounts are compared as rounded whole cents, because sums such as 100.10 + 49.90 need
        // not be exact in a double.
        EXPECT_EQ(cents(num(o, "ZABETRAG")), cents(s.orderTotal));
        const auto details = rowsOf("ZvDetAuf");
        ASSERT_EQ(int(details.size()), s.details);
        // rowsOf() returns rows in the order written, so the last one is the newest detail. The
        // assertion on the size above guarantees that there is one.
        EXPECT_EQ(text(details.back(), "ZAZWECK"), s.lastPurpose);
        EXPECT_EQ(cents(num(details.back(), "ZABETRAG")), cents(s.lastAmount));
        EXPECT_EQ(cents(num(h, "ZSBETRAG")), cents(s.orderTotal));
        // ZAANZAHL counts details, not orders: it reaches 4 while there is still a single order.
        EXPECT_EQ(int(num(h, "ZAANZAHL")), s.details);
    }
    // The caller's areas are where they were, and nothing of the sets stays open.
    EXPECT_EQ(dbe::Alias(), "ZVADR");
    for (const char* table : {"ZVEXPCTL", "ZVEXPAUF", "ZVDETAUF"})
        EXPECT_FALSE(dbe::areaByAlias(table)) << table;
}

TEST_F(TransferSets, ADocumentOfAProcessedSetIsNotDebitedAgain)
{
    invoice("100600");
    ASSERT_TRUE(post(80.0));
    markProcessed(text(rowsOf("ZvExpCtl")[0], "ZSNR"));
    // The set holding the invoice is no longer open, yet the invoice is recognised: the check for
    // a repeated document reaches into processed sets too.
    EXPECT_TRUE(post(80.0));
    EXPECT_EQ(shown, std::vector<int>{2511});
    EXPECT_EQ(rowsOf("ZvExpCtl").size(), 1u);  // no second set for it
    EXPECT_EQ(rowsOf("ZvDetAuf").size(), 1u);
    // A new document of the customer goes into a new set.
    invoice("100601");
    EXPECT_TRUE(post(20.0));
    EXPECT_EQ(rowsOf("ZvExpCtl").size(), 2u);
}

// A refused document must leave no trace in any of the three tables, and the same document must go
// through once the lock is gone.
TEST_F(TransferSets, ASetLockedElsewhereBeyondTheBudgetTakesNothing)
{
    invoice("100700");
    ASSERT_TRUE(post(10.0));
    invoice("100701");
    {
        // Holds row 1 of the set table, the header that the first post opened. The block limits
        // the lock's life, so the post after it meets a free set.
        oxa::test::HeldElsewhere held(zem::GenFname("ZvExpCtl"), 1);
        ASSERT_TRUE(held.held());
        EXPECT_FALSE(post(20.0));
        EXPECT_EQ(shown, std::vector<int>{2522});
        EXPECT_FALSE(post(20.0, Value(), false, true));  // quiet: logged, not shown
        EXPECT_TRUE(shown.empty());
    }
    EXPECT_EQ(rowsOf("ZvDetAuf").size(), 1u);
    EXPECT_EQ(rowsOf("ZvExpAuf").size(), 1u);
    // Still the 10.00 of the first invoice, in cents: the two refused posts of 20.00 did not touch
    // the header total.
    EXPECT_EQ(cents(num(rowsOf("ZvExpCtl")[0], "ZSBETRAG")), 1000);
    EXPECT_TRUE(post(20.0));  // once it is free
    EXPECT_EQ(rowsOf("ZvDetAuf").size(), 2u);
}

TEST_F(TransferSets, ASetTableThatDoesNotOpenIsNamedAndNothingIsWritten)
{
    invoice("100800");
    const std::string details = zem::GenFname("ZvDetAuf");
    // Only the details table is taken away. That header and order stay empty as well shows that a
    // missing table stops the collection before its first write.
    std::filesystem::rename(details, details + ".weg");
    EXPECT_FALSE(post(10.0));
    EXPECT_EQ(shown, std::vector<int>{2521});  // naming the table, nothing else
    // Put back before the checks, so the installation is complete again whatever they find.
    std::filesystem::rename(details + ".weg", details);
    EXPECT_TRUE(rowsOf("ZvExpCtl").empty());
    EXPECT_TRUE(rowsOf("ZvExpAuf").empty());
}

// Which set a document goes into: by age, state, account and kind.
TEST_F(TransferSets, ChoosesTheNewestOpenSetOfItsAccountAndKindWithinThirtyDays)
{
    // seed writes the headers of a case and returns the number ZvGetSet should choose. An empty
    // string means that none of them qualifies and a new set is due.
    struct Case {
        const char* what;
        std::function<std::string()> seed;  // the set expected, "" for a new one
    };
    // Thirty days is the last age accepted; at 31 the set is passed over and a new one opened.
    const std::vector<Case> cases{
        {"opened 30 days ago", [] { return header(30, kDebitAccount); }},
        {"opened 31 days ago", [] { header(31, kDebitAccount); return std::string(); }},
        {"a processed newer set does not hide an open one",
         [] {
             // The open set is the older one, so a search that looked only at the newest header
             // would miss it.
             const std::string open = header(5, kDebitAccount);
             header(1, kDebitAccount, "L", true);
             return open;
         }},
        {"another account's and the other kind's sets are passed over",
         [] {
             // The expected set is the oldest of the three, so only the account and the kind can
             // rule out the newer two.
             const std::string mine = header(10, kDebitAccount);
             header(3, "0087654321");
             header(2, kDebitAccount, "Ü");
             return mine;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* t : {"ZvExpCtl"}) {
            // Emptied before each case, since a set left by the previous one could be chosen
            // instead of the seeded ones.
            zem::NeUse(Value(t), Value("ZAP"), Value(), Value(), Value(), Value(true));
            EXPECT_TRUE(dbe::areaByAlias("ZAP")->zap());
            zem::NeUse(Value(), Value("ZAP"));
        }
        const std::string expected = c.seed();
        // Counted after seeding, so the difference shows only what ZvGetSet itself adds: one row
        // for a new set, none for a found one.
        const size_t before = rowsOf("ZvExpCtl").size();
        const std::string got = tr::ZvGetSet();
        if (expected.empty()) {
            EXPECT_EQ(rowsOf("ZvExpCtl").size(), before + 1);
            EXPECT_FALSE(got.empty());
        } else {
            EXPECT_EQ(got, expected);
            EXPECT_EQ(rowsOf("ZvExpCtl").size(), before);
        }
    }
}

TEST_F(TransferSets, OwnAccountsByKindAndAClientWithoutOne)
{
    EXPECT_EQ(tr::ZvMaGetKonto(Value("L")), kDebitAccount);
    EXPECT_EQ(tr::ZvMaGetKonto(Value("Ü")), "0087654321");
    // An account for both kinds later in key order wins for both.
    appendRows("MaBank", {{{"MANDNR", Value("M0001")}, {"KONTO", Value("0099999999")}, {"BANK", Value("Postbank")}}}, "C");
    EXPECT_EQ(tr::ZvMaGetKonto(Value("L")), "0099999999");
    EXPECT_EQ(tr::ZvMaGetKonto(Value("Ü")), "0099999999");
    // Another client has no account: its sets are found and opened for the empty account.
    zem::ZemDef().set(zem::ZD::MAndNr, Value("M0002"));
    EXPECT_EQ(tr::ZvMaGetKonto(Value("L")), "");
    // The client is set back before the sets are tried; the empty account is then passed
    // explicitly instead of coming from a client without one.
    zem::ZemDef().set(zem::ZD::MAndNr, Value("M0001"));
    const std::string set = tr::ZvGetSet(Value(""));
    // The first call opened the set and the second must find it: an empty account is matched like
    // any other, not treated as missing.
    EXPECT_EQ(tr::ZvGetSet(Value("")), set);
    EXPECT_EQ(text(rowsOf("ZvExpCtl")[0], "ZSKONTO"), "");
}

TEST_F(TransferSets, PayablesGoIntoTheCreditTransferSetOnceByTheirNumber)
{
    // A second work area on Wopdeb, separate from ZVOP: ZvSetAuskred is given the alias of the
    // payable's area and not a browse number.
    zem::NeUse(Value("Wopdeb"), Value("ZVPAY"));
    document("ZVPAY", {{"RECHNUNG", Value("L-4711")}, {"DATUM", Value(Date::fromYmd(2026, 11, 20))},
                       {"TEXT", Value("Druckerei")}});
    const Value supplier("0000000105");
    EXPECT_TRUE(tr::ZvSetAuskred(Value("ZVPAY"), supplier, Value(), Value(250.0)));
    // Cleared by hand, because these calls do not go through post(); only the messages of the
    // repeated hand-over are to be checked.
    shown.clear();
    EXPECT_TRUE(tr::ZvSetAuskred(Value("ZVPAY"), supplier, Value(), Value(250.0)));
    EXPECT_EQ(shown, std::vector<int>{2511});
    const auto heads = rowsOf("ZvExpCtl");
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(text(heads[0], "ZSTYP"), "Ü");
    EXPECT_EQ(text(heads[0], "ZSKONTO"), "0087654321");
    const auto details = rowsOf("ZvDetAuf");
    ASSERT_EQ(details.size(), 1u);
    // No purpose was given, so it is formed from the document number, behind "RG : ".
    EXPECT_EQ(text(details[0], "ZAZWECK"), "RG : L-4711");
    EXPECT_EQ(text(rowsOf("ZvExpAuf")[0], "ZATXTSCHL"), "51000");
}

TEST_F(TransferSets, BankNameAndBankFileOfASet)
{
    // The last two digits of the ten-digit set number become the extension: 0000012345 turns into
    // 00000123.45.
    EXPECT_EQ(tr::ZvExpDTAFName(Value("0000012345")),
              zem::GenFname("", Value("M"), Value(" ")) + "00000123.45");
    // The blanks of the base path stay: the file lies where the program works.
    const Value base = zem::ZemDef().get(zem::ZD::PAth);
    zem::ZemDef().set(zem::ZD::PAth, Value("/srv/oxa daten"));
    EXPECT_EQ(tr::ZvExpDTAFName(Value("0000012345")), "/srv/oxa daten/DATA/M0001/00000123.45");
    // Restored before header() opens a table, as table paths are built from this base path too.
    zem::ZemDef().set(zem::ZD::PAth, base);
    const std::string set = header(0, kDebitAccount);
    zem::NeUse(Value("ZvExpCtl"), Value("ZVSETS"));
    zem::NeUse(Value("MaBank"), Value("ZVBANK"), Value("C"));
    zem::MskAliasAdd(Value(kBrowse), Value("ZVSETS"), Value(zem::slot::ZvExpCtl));
    zem::MskAliasAdd(Value(kBrowse), Value("ZVBANK"), Value(zem::slot::MaBank));
    // The bank is looked up for the set on which the caller's area stands, by that row's ZSKONTO.
    dbe::areaByAlias("ZVSETS")->goTo(1);
    // The name comes back at a fixed width of 30, here 21 characters and 9 blanks; the text for an
    // unknown account is padded likewise.
    EXPECT_EQ(tr::ZvExpMaBank(Value(kBrowse)), xb::padR("Sparkasse Musterstadt", 30));
    storeField(dbe::areaByAlias("ZVSETS"), "ZSKONTO", Value("0000000001"));
    EXPECT_EQ(tr::ZvExpMaBank(Value(kBrowse)), xb::padR("** nicht gefunden **", 30));
}

// Two stations collect 500 open items each, of the same twelve customers, at the same time, one of them in
// a run.
TEST_F(TransferSets, TwoProcessesCollectingAtOnceKeepOneSetOneOrderPerCustomerAndExactTotals)
{
    constexpr int kCustomers = 12, kItems = 1000;
    std::vector<Fields> addresses, items;
    // The references need a 64-bit number, as 9000000000 does not fit a 32-bit int. LS "J" gives
    // these customers the mandate without which they would be refused.
    for (int c = 0; c < kCustomers; ++c)
        addresses.push_back({{"DATAREFNR", Value(std::to_string(9000000000LL + c))}, {"NAME", Value("Kunde " + std::to_string(c))},
                             {"LS", Value("J")}});
    // Item 250 goes to customer 250 % 12 = 10 with 56 + 0.50 = 56.50. Item 0 amounts to 0.00 and
    // must still become a detail, as the count of 1000 expected below includes it.
    for (int i = 0; i < kItems; ++i)
        items.push_back({{"RECHNUNG", Value(std::to_string(300000 + i))},
                         {"DATUM", Value(Date::fromYmd(2026, 12, 1))},
                         {"DATAREFNRK", Value(std::to_string(9000000000LL + i % kCustomers))},
                         {"SUMMEB", Value(double(i % 97) + 0.01 * (i % 100))},
                         {"BEZAHLT", Value(0.0)}});
    appendRows("Adressen", addresses);
    appendRows("Wopdeb", items);
    dbe::areaByAlias("ZVOP")->goTo(1);
    // The new items are the last 1000 rows: with 40 rows there before, the last is 1040 and the
    // first new one 41.
    const uint32_t first = dbe::areaByAlias("ZVOP")->lastRec() - kItems + 1;
    auto collectHalf = [first](int half) {
        // Each station opens the caller's tables anew (the child has closed its parent's).
        zem::NeUse(Value("Wopdeb"), Value("ZVOP"));
        zem::NeUse(Value("Adressen"), Value("ZVADR"));
        dbe::OrdSetFocus(Value("ADRDREF"));
        zem::MskAliasAdd(Value(kBrowse), Value("ZVOP"), Value(zem::slot::Wopdeb));
        zem::MskAliasAdd(Value(kBrowse), Value("ZVADR"), Value(zem::slot::Adressen));
        // One station hands its items over in a run (the set tables open throughout), the other one by one.
        std::optional<tr::CollectionRun> run;
        // The optional keeps the run alive until the function returns, and only for the half that
        // wants one.
        if (half == 1)
            run.emplace();
        bool ok = true;
        // Steps of two split the items without overlap: one half takes 0, 2 to 998, the other 1, 3
        // to 999.
        for (int i = half; i < kItems; i += 2) {
            dbe::areaByAlias("ZVOP")->goTo(first + i);
            // The call stands before "&& ok", so one failure is remembered but does not keep the
            // remaining items from being collected.
            ok = tr::ZvSetAusOp(Value(kBrowse), Value()) && ok;
        }
        return ok;
    };
    // Started before this process begins its own half, so that both collect at the same time.
    w32test::OtherProcess other([&] { return collectHalf(1); });
    const bool mine = collectHalf(0);
    // The other process has to be finished before the tables are read, otherwise the totals would
    // be taken halfway.
    ASSERT_TRUE(other.succeeded());
    ASSERT_TRUE(mine);

    const auto heads = rowsOf("ZvExpCtl");
    // Neither process finds an open set at the start, yet only one may be opened between them.
    ASSERT_EQ(heads.size(), 1u);
    const auto orders = rowsOf("ZvExpAuf");
    const auto details = rowsOf("ZvDetAuf");
    EXPECT_EQ(int(orders.size()), kCustomers);
    EXPECT_EQ(int(details.size()), kItems);
    // Sets drop duplicates, so reaching 12 in both below proves that no order number was given
    // twice and no customer has two orders.
    std::set<std::string> numbers, customers;
    long long all = 0;
    for (const Row& o : orders) {
        numbers.insert(text(o, "ZANR"));
        customers.insert(text(o, "DATAREFNRK"));
        // Summed in whole cents, so the comparison is exact and no rounding error builds up over
        // the details.
        long long sum = 0;
        for (const Row& d : details)
            if (text(d, "DATAREFNRK") == text(o, "DATAREFNRK"))
                sum += cents(num(d, "ZABETRAG"));
        EXPECT_EQ(cents(num(o, "ZABETRAG")), sum) << text(o, "DATAREFNRK");
        all += sum;
    }
    EXPECT_EQ(int(numbers.size()), kCustomers);
    EXPECT_EQ(int(customers.size()), kCustomers);
    EXPECT_EQ(cents(num(heads[0], "ZSBETRAG")), all);
    EXPECT_EQ(int(num(heads[0], "ZAANZAHL")), kItems);
}

}  // namespace
