// "Bearbeiten" → "Lastschrift übernehmen" of "Forderungen" on a new installation with the demo items and
// items of the direct-debit customer Schäfer, the items marked by Ctrl+click: which marked items reach the
// payment set (a recording stand-in of ZvSetAusOp, then the payment transfers' own sets), the messages, the
// marks afterwards and the history entry of a customer who is missing.
#include "W32/documents/upcalls.h"
#include "W32/openitems/directdebit.h"
#include "W32/tests/boxbykeys.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/transfersfixture.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"

#include <deque>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
using namespace transfertest;

constexpr const char* kMissing = "0000000999";   // no such address

class DirectDebit : public w32test::Session {
protected:
    void SetUp() override
    {
        w32test::Session::SetUp();
        if (HasFatalFailure())
            return;
        answerInTurn(shown, answers, answer, &texts);
        ASSERT_TRUE(zem::NeUse(Value("MValues")));
        zem::ZemDef().set(zem::ZD::ValAlias, Value(dbe::Alias()));
        auto item = [](const char* nr, const char* customer, double gross, std::vector<std::pair<const char*, Value>> more = {}) {
            std::vector<std::pair<const char*, Value>> row{
                {"RECHNUNG", Value(nr)}, {"TYP", Value("R")}, {"DATUM", Value(xb::Date::fromYmd(2026, 12, 1))},
                {"DATAREFNRK", Value(customer)}, {"SUMMEB", Value(gross)}, {"RUECKBELEG", Value("R")}};
            row.insert(row.end(), more.begin(), more.end());
            return row;
        };
        // The direct-debit customer's bank connection (a debit without one is named to the clerk).
        seed("Abanken", {{{"DATAREFNRK", Value(kSchaefer)}, {"KONTO", Value("0987654321")}, {"BLZ", Value("50010517")},
                          {"ZVKTOBEZ1", Value("Schäfer'sche Buchhandlung")}}});
        seed("Wopdeb", {item("200001", kSchaefer, 100.0), item("200002", kMissing, 50.0), item("200003", kSchaefer, 70.0),
                        item("200004", kSchaefer, 80.0, {{"BEZAHLT", Value(80.0)}}),
                        item("200005", kSchaefer, -20.0, {{"TYP", Value("G")}}),
                        item("200006", kSchaefer, 90.0, {{"GESPERRTF", Value("J")}})});
        xb::callFunction("WopDeb", xb::Args());
        settle();
        ASSERT_TRUE(window("532"));
    }
    static std::shared_ptr<zem::XbpZemBrowse> browse() { return zem::XbpZemBrowse::of(zem::MskGetTb(Value("532"))); }
    static std::string current(const char* field)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(browse()->alias());
        return xb::trimBlanks(wa->fieldGet(wa->fieldPos(field)).toStr());
    }
    static size_t marks()
    {
        const Value m = browse()->m(zem::TB::MArkArrTb);
        return m.isArray() ? m.arrayLen() : 0;
    }
    static size_t refusals(const char* customer)
    {
        size_t n = 0;
        for (const Row& r : rowsOf("Dbchange"))
            n += text(r, "CHANGES") == std::string("Fehler Übernahme Kunde ") + customer && text(r, "AKTION") == "A";
        return n;
    }
    // Marks the items as the clerk does (each sought, then Shift+Down), then the list on the first item
    // and the hand-over from the menu.
    void handOver(const std::vector<const char*>& items, const std::deque<int>& given = {})
    {
        browse()->TbArrdelete(Value(0.0));
        for (const char* item : items) {
            seekInBrowse(browse(), item);
            ASSERT_EQ(current("RECHNUNG"), item);
            press(browse(), Qt::Key_Down, Qt::ShiftModifier);
        }
        ASSERT_EQ(marks(), items.size());
        browse()->TBGOTop();
        settle();
        shown.clear();
        texts.clear();
        answers = given;
        ASSERT_TRUE(chooseMenu(window("532"), "Bearbeiten", "Lastschrift übernehmen"));
    }
    std::deque<int> answers;
    std::vector<std::string> texts;
};

// What each marking hands to a stand-in of the payment set, which records the items and refuses a
// customer who is missing (2503) as the payment transfers do.
TEST_F(DirectDebit, WhichMarkedItemsAreHandedOverAndWhatIsSaid)
{
    static std::vector<std::string> calls;
    const auto setAusOp = w32::documents::upcalls::addDirectDebit.set(
        [](const Value& browse, const Value&, const Value&, const Value&, const Value&, const Value&, const Value&) {
            const std::string items = zem::MskAliasget(browse, Value(9)).toStr();
            dbe::WorkArea* wa = dbe::areaByAlias(items);
            calls.push_back(xb::trimBlanks(wa->fieldGet(wa->fieldPos("RECHNUNG")).toStr()));
            if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNRK")).toStr()) == kMissing) {
                zem::Mess(Value(2503));
                return false;
            }
            return true;
        });
    const struct {
        const char* name;
        std::vector<const char*> marked;
        std::deque<int> answers;
        std::vector<std::string> handed;
        std::vector<int> said;
        size_t marksAfter;
        size_t refusals;
        const char* standsOn;  // the list's item afterwards ("": the first, where it stood)
        const char* passedOver;  // the list in the message of the items not handed over
    } cases[] = {
        {"nothing marked", {}, {}, {}, {2508, 2506}, 0, 0, "", nullptr},
        {"the question answered no", {"200001"}, {2}, {}, {2508}, 1, 0, "", nullptr},
        {"the second customer missing", {"200001", "200002", "200003"}, {}, {"200001", "200002"}, {2508, 2503}, 3, 1,
         "200002", nullptr},
        {"two items of one customer", {"200001", "200003"}, {}, {"200001", "200003"}, {2508, 2509}, 0, 1, "", nullptr},
        {"paid, credit note, blocked, no direct debit",
         {"200004", "200005", "100412", "200001", "200006"},
         {},
         {"200001"},
         {2508, 2509, 2507},
         0,
         1,
         "",
         "200004 (kein offener Betrag), 200005 (Gutschrift), 100412 (keine Lastschrift), 200006 (gesperrt)"},
    };
    browse()->TBGOTop();
    settle();
    const std::string first = current("RECHNUNG");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        handOver(c.marked, c.answers);
        EXPECT_EQ(calls, c.handed);
        EXPECT_EQ(shown, c.said);
        EXPECT_EQ(marks(), c.marksAfter);
        EXPECT_EQ(refusals(kMissing), c.refusals);
        EXPECT_EQ(current("RECHNUNG"), *c.standsOn ? c.standsOn : first);
        if (c.passedOver) {
            ASSERT_FALSE(texts.empty());
            // The box wraps its lines (";" and blanks): one blank between words again.
            std::string said;
            for (char ch : texts.back())
                if (ch != ';' && !(ch == ' ' && !said.empty() && said.back() == ' '))
                    said += ch;
            EXPECT_NE(said.find(c.passedOver), std::string::npos) << said;
        }
    }
    w32::documents::upcalls::addDirectDebit.set(setAusOp);
}

// The same through the payment transfers' own set: one order for the customer with the sum of his items,
// a detail each; the same items again add nothing, said once for the run (2526 naming both, 2511 for one);
// a customer without direct debit is never asked for (no 2510); a missing customer stops the run. Every box
// is answered by a key on its window; what the set says comes once the run's progress window is gone.
TEST_F(DirectDebit, TheItemsInThePaymentSet)
{
    auto orders = [] {
        std::vector<std::pair<std::string, long long>> out;
        for (const Row& r : rowsOf("ZvExpAuf"))
            out.emplace_back(text(r, "DATAREFNRK"), cents(num(r, "ZABETRAG")));
        return out;
    };
    auto details = [] {
        std::vector<std::string> out;
        for (const Row& r : rowsOf("ZvDetAuf"))
            out.push_back(text(r, "BELNR"));
        return out;
    };
    const struct {
        const char* name;
        std::vector<const char*> marked;
        std::vector<int> said;
        std::vector<std::pair<std::string, long long>> orders;
        std::vector<std::string> details;
        size_t marksAfter;
        std::vector<bool> inRun;  // per box: it came while the run worked, over its progress window
    } cases[] = {
        {"two items of Schäfer", {"200001", "200003"}, {2508, 2509}, {{kSchaefer, 17000}}, {"200001", "200003"}, 0,
         {false, false}},
        {"the same again", {"200001", "200003"}, {2508, 2526, 2509}, {{kSchaefer, 17000}}, {"200001", "200003"}, 0,
         {false, false, false}},
        {"one of them again", {"200003"}, {2508, 2511, 2509}, {{kSchaefer, 17000}}, {"200001", "200003"}, 0,
         {false, false, false}},
        {"no direct debit, a credit note", {"100412", "200005"}, {2508, 2509, 2507}, {{kSchaefer, 17000}},
         {"200001", "200003"}, 0, {false, false, false}},
        {"a missing customer", {"200002"}, {2508, 2503}, {{kSchaefer, 17000}}, {"200001", "200003"}, 1, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The question by Alt+J, every other box by Enter, each on the box's own window.
            w32test::BoxesByKeys keys({QKeyCombination(Qt::AltModifier, Qt::Key_J), QKeyCombination(Qt::Key_Return)},
                                      &shown);
            handOver(c.marked);
            ASSERT_EQ(keys.boxes.size(), c.inRun.size()) << ::testing::PrintToString(shown);
            for (const auto& box : keys.boxes) {
                for (const char* item : c.marked) {
                    if (box.id == 2526) {
                        EXPECT_NE(box.text.find(std::string("Beleg ") + item + " bereits in einem Zahlungsset"),
                                  std::string::npos)
                            << box.text;
                    }
                }
            }
            for (size_t i = 0; i < c.inRun.size(); ++i) {
                EXPECT_EQ(xb::trimBlanks(keys.boxes[i].under) == "Verbuchen Zahlungsset", c.inRun[i]) << shown[i];
                if (c.inRun[i]) {
                    EXPECT_TRUE(keys.boxes[i].front) << shown[i];
                }
            }
        }
        EXPECT_EQ(xb::xbp::currentModalWindow(), nullptr) << "the progress window goes with the run";
        EXPECT_TRUE(window("532")->isEnabled()) << "the list takes input again";
        EXPECT_EQ(shown, c.said);
        EXPECT_EQ(orders(), c.orders);
        EXPECT_EQ(details(), c.details);
        EXPECT_EQ(marks(), c.marksAfter);
    }
    EXPECT_EQ(refusals(kMissing), 1u);
}

// The customer pays by direct debit but has no bank connection: his items go into the set all the same, and
// the run says so once at its end, naming each debit, instead of a box per item that the clerk must answer.
TEST_F(DirectDebit, DebitsWithoutBankConnectionAreNamedOnceForTheRun)
{
    w32test::emptyTable("Abanken", nullptr);
    handOver({"200001", "200003"});
    EXPECT_EQ(shown, (std::vector<int>{2508, 2526, 2509}));
    ASSERT_EQ(texts.size(), 3u);
    for (const char* item : {"200001", "200003"})
        EXPECT_NE(texts[1].find(std::string("Lastschrift zu Beleg ") + item), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("ohne gültige Bankverbindung"), std::string::npos) << texts[1];
    size_t debits = 0;
    for (const Row& r : rowsOf("RunError", "C"))
        debits += text(r, "DURCHF").starts_with("Lastschrift zu Beleg");
    EXPECT_EQ(debits, 2u) << "each debit in the event log";
    std::vector<std::string> details;
    for (const Row& r : rowsOf("ZvDetAuf"))
        details.push_back(text(r, "BELNR"));
    EXPECT_EQ(details, (std::vector<std::string>{"200001", "200003"}));
}

}  // namespace
