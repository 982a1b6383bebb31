// Four stations at work on one installation, each this program run again: round after round each makes an
// invoice in the invoice list, posts it from the list, and pays its open item in the list "Forderungen" by
// the clerk's keys (the number typed into the list, Enter for the payment mask, Enter in the amount field),
// the lists refreshed between choosing and booking as the idle loop does. Afterwards every invoice is
// archived once and paid once by its whole amount, the sales statistics grew by the invoices' own amounts,
// no open item of them is left and no posting log row runs: what the stations' postings and payments side
// by side write. In a short run the refresh seldom meets another station's change of the list, so a payment
// booked where the list stands instead of on the chosen item is caught by the two-station cases of
// PaymentMask.APaymentLandsOnTheChosenItemWhateverTheListDoes, where it always does.
//
// Three rounds a station by default; OXA_STATION_SECONDS=300 lets each go on for five minutes (the run of the
// issue's "done when"), and OXA_STATION_REPORT names a file that takes the run's figures.
#include "W32/documents/salesrow.h"
#include "W32/tests/paymentkeys.h"
#include "W32/tests/postedfixture.h"
#include "W32/tests/stations.h"
#include "app/tests/childrun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace w32test {
namespace {

constexpr int kStations = 4;
constexpr int kDefaultRounds = 3;
constexpr int kPostQuestion = 2500;

// Another station of the run: this program run again with OXA_ROUNDS_ROOT set logs in on that installation,
// opens the invoice list and the list "Forderungen", and goes round as OXA_ROUNDS_STATION (1 to 4) for
// OXA_ROUNDS_SECONDS (0: OXA_ROUNDS_COUNT rounds). It prints "invoice N", "payment N MS" (the Enter's
// milliseconds) and "box N" for each box shown.
class StationRound : public PaymentKeys<DocSession> {
protected:
    void SetUp() override {}
    void TearDown() override {}
};

std::vector<int>& boxesShown()
{
    static std::vector<int> b;
    return b;
}

TEST_F(StationRound, MakesPostsAndPaysInvoices)
{
    const char* root = std::getenv("OXA_ROUNDS_ROOT");
    if (!root)
        GTEST_SKIP() << "started by the four-station run as one of its stations";
    ASSERT_TRUE(startStation(root));
    // Every box but the posting's own question ("post the invoices?") is reported.
    zem::setMessageBoxFn([](const zem::MessageBox& box) {
        if (box.id != kPostQuestion)
            boxesShown().push_back(box.id);
        return 1;
    });
    const int station = std::atoi(std::getenv("OXA_ROUNDS_STATION"));
    const double seconds = std::atof(std::getenv("OXA_ROUNDS_SECONDS") ? std::getenv("OXA_ROUNDS_SECONDS") : "0");
    const int count = std::atoi(std::getenv("OXA_ROUNDS_COUNT") ? std::getenv("OXA_ROUNDS_COUNT") : "0");
    xb::macroEval("Wrechnung()");
    xb::macroEval("WopDeb()");
    settle();
    const std::string header = zem::MskAliasget(Value(kInvoices), Value(2)).toStr();
    const std::string lines = zem::MskAliasget(Value(kInvoices), Value(zem::slot::WPosten)).toStr();
    auto invoices = zem::XbpZemBrowse::of(zem::MskGetTb(Value(std::to_string(kInvoices))));
    ASSERT_TRUE(invoices && itemList());
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (int round = 1; seconds > 0 ? std::chrono::steady_clock::now() < end : round <= count; ++round) {
        // Numbers 500001 on (station 1) to 800001 on (station 4): apart from the demo's items (100205 is one
        // blocked), which the number typed into the list would find first.
        char number[24];
        std::snprintf(number, sizeof number, "%d%05d", station + 4, round);
        // The invoice: one line of an amount of its own.
        ASSERT_TRUE(zem::NeAppend(Value(header)));
        put(header, {{"RECHNUNG", Value(number)}, {"DATUM", Value(kDay)}, {"DATAREFNRK", Value(kKempe)},
                     {"KUNR", Value("20001")}, {"MITMWST", Value("J")}, {"DLAGER", Value(1.0)},
                     {"ZLGTAGE", Value(30.0)}, {"AERLKTO", Value("0")}});
        const uint32_t rec = area(header).recNo();
        ASSERT_TRUE(zem::NeCommit(Value(header)));
        zem::NeUnlock(Value(header));
        ASSERT_TRUE(zem::NeAppend(Value(lines)));
        put(lines, {{"NUMMER", Value(std::string("R") + number)}, {"LPOSITION", Value(1.0)}, {"ARTNR", Value("1001")},
                    {"MENGE", Value(1.0)}, {"GESAMT", Value(10.0 + station + (round % 7) * 1.07)}, {"MWST", Value(1.0)},
                    {"TEXT", Value("Titel 1001")}});
        ASSERT_TRUE(zem::NeCommit(Value(lines)));
        zem::NeUnlock(Value(lines));
        std::printf("invoice %s\n", number);
        // Posted from the list, as its menu posts the marked documents.
        invoices->TBSetMArkArr(Value::array({Value(double(rec))}));
        xb::macroEval("WRechVerbM()");
        settle();
        // Paid: the number typed into the list, Enter for the mask, a refresh, Enter in the amount field.
        zem::XbpZemBrowse::TbUpdate();
        auto mask = paymentMaskFor(number);
        ASSERT_TRUE(mask && mask->isVisible()) << number;
        auto amount = amountField(*mask);
        ASSERT_TRUE(amount);
        zem::XbpZemBrowse::TbUpdate();
        settle();
        const auto start = std::chrono::steady_clock::now();
        press(amount, Qt::Key_Return);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf("payment %s %lld\n", number, static_cast<long long>(took.count()));
        for (int id : boxesShown())
            std::printf("box %d\n", id);
        boxesShown().clear();
        std::fflush(stdout);
        // The mask shown for an item that was not this one leaves it closed for the next round.
        if (mask->isVisible())
            press(amount, Qt::Key_Escape);
    }
}

class FourStations : public PostedDocs {};

TEST_F(FourStations, EveryInvoiceIsPostedAndPaidOnceWithExactSums)
{
    const char* secondsText = std::getenv("OXA_STATION_SECONDS");
    const double seconds = secondsText ? std::atof(secondsText) : 0;
    const Stats before = statistics();
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<oxatest::StartedChild>> stations;
    for (int s = 1; s <= kStations; ++s)
        stations.push_back(std::make_unique<oxatest::StartedChild>(
            "/proc/self/exe", std::vector<std::string>{"--gtest_filter=StationRound.MakesPostsAndPaysInvoices"},
            oxatest::Limits{int(seconds) + 600,
                            0,
                            {{"OXA_ROUNDS_ROOT", temp.path().string()},
                             {"OXA_ROUNDS_STATION", std::to_string(s)},
                             {"OXA_ROUNDS_SECONDS", std::to_string(seconds)},
                             {"OXA_ROUNDS_COUNT", std::to_string(kDefaultRounds)},
                             {"QT_QPA_PLATFORM", "offscreen"}},
                            {}}));
    std::vector<std::string> made;
    std::vector<long long> waits;
    std::map<int, int> boxes;
    for (auto& s : stations) {
        const oxatest::ChildRun r = s->finish();
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        std::istringstream out(r.out);
        for (std::string word; out >> word;) {
            if (word == "invoice") {
                made.emplace_back();
                out >> made.back();
            } else if (word == "payment") {
                std::string number;
                long long ms = 0;
                out >> number >> ms;
                waits.push_back(ms);
            } else if (word == "box") {
                int id = 0;
                out >> id;
                ++boxes[id];
            }
        }
    }
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(waits.size(), made.size()) << "a payment for each invoice";
    EXPECT_TRUE(boxes.empty()) << "boxes shown at the stations: " << ::testing::PrintToString(boxes);

    // Each invoice once in the archive, paid once by its whole amount, its item gone.
    std::map<std::string, long long> gross, net, paid;
    std::map<std::string, int> archived, payments;
    for (const Row& r : rowsOf("WhRech")) {
        ++archived[trim(r.at("RECHNUNG"))];
        gross[trim(r.at("RECHNUNG"))] += centsOf(r.at("SUMMEB"));
        net[trim(r.at("RECHNUNG"))] += centsOf(r.at("SUMME"));
    }
    for (const Row& r : rowsOf("WZlgEin")) {
        ++payments[trim(r.at("RECHNUNG"))];
        paid[trim(r.at("RECHNUNG"))] += centsOf(r.at("SUMMEB"));
    }
    std::set<std::string> open;
    for (const Row& r : rowsOf("WopDeb"))
        open.insert(trim(r.at("RECHNUNG")));
    long long netTotal = 0, grossTotal = 0, paidTotal = 0;
    int wrong = 0;
    for (const std::string& number : made) {
        const bool right = archived[number] == 1 && payments[number] == 1 && paid[number] == gross[number] &&
                           !open.count(number);
        EXPECT_TRUE(right) << number << ": archived " << archived[number] << ", paid " << payments[number] << " times, "
                           << paid[number] << " of " << gross[number] << (open.count(number) ? ", still open" : "");
        wrong += !right;
        netTotal += net[number];
        grossTotal += gross[number];
        paidTotal += paid[number];
    }
    EXPECT_EQ(paidTotal, grossTotal);
    const Stats added = changes(before, statistics());
    const auto ums = added.find(w32::documents::salesKey("UMS", "GESAMT", kDay));
    ASSERT_NE(ums, added.end());
    EXPECT_EQ(ums->second.first, netTotal) << "the sales grew by the invoices' own amounts";
    EXPECT_TRUE(rowsWhere("WVerbLog", "STATUS", "L").empty()) << "a posting log row left running";

    std::sort(waits.begin(), waits.end());
    long long sum = 0;
    for (long long w : waits)
        sum += w;
    char figures[512];
    std::snprintf(figures, sizeof figures,
                  "%d stations, %.0f s: %zu invoices made, posted and paid (%d wrong), %.2f EUR; payment's Enter "
                  "median %lld ms, mean %lld ms, 95%% %lld ms, longest %lld ms",
                  kStations, ran, made.size(), wrong, double(grossTotal) / 100, waits.empty() ? 0 : waits[waits.size() / 2],
                  waits.empty() ? 0LL : sum / static_cast<long long>(waits.size()),
                  waits.empty() ? 0 : waits[waits.size() * 95 / 100], waits.empty() ? 0 : waits.back());
    RecordProperty("figures", figures);
    std::printf("%s\n", figures);
    if (const char* report = std::getenv("OXA_STATION_REPORT"))
        if (std::FILE* f = std::fopen(report, "a")) {
            std::fprintf(f, "%s\n", figures);
            std::fclose(f);
        }
}

}  // namespace
}  // namespace w32test
