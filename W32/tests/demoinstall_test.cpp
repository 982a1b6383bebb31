// The demo client of a new installation as a new user meets it: every counter stands at or above the
// numbers its rows hold, so the next document, order or customer is new; its statistics are what a
// rebuild of its archive gives; and its direct-debit customer, invoiced by keys and posted, ends in a bank
// file with one payment to his account.
#include "W32/statistics/rebuild.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/postedfixture.h"
#include "W32/transfers/bankfile.h"
#include "W32/transfers/sets.h"
#include "platform/xbp/stddialogs.h"

#include <QFileDialog>

#include <fstream>
#include <iterator>
#include <optional>

namespace w32test {
namespace {

namespace tr = w32::transfers;

class DemoClient : public DocSession {
protected:
    void TearDown() override
    {
        xb::xbp::setStandardDialogHook(nullptr);
        DocSession::TearDown();
    }
    double counter(const char* name) { return get(values, name).toNum(); }
};

// The number a row holds in a field: the digits after the kind letters of a key ("R000120"); nullopt for a
// row of another kind or without a number.
std::optional<long> numberOf(const Row& r, const char* field, const std::string& kinds)
{
    std::string text = trim(r.at(field));
    if (!kinds.empty()) {
        if (text.empty() || kinds.find(text[0]) == std::string::npos)
            return std::nullopt;
        text.erase(0, 1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stol(text);
}

// Every document counter of the parameter record against the tables whose rows carry its numbers; and
// every customer group's last number against the addresses in its range.
TEST_F(DemoClient, EveryCounterStandsAtOrAboveTheNumbersTheDemoRowsHold)
{
    struct Source {
        const char* table;
        const char* field;
        std::string kinds;  // the kind letters of a keyed number ("" a plain number)
    };
    const struct {
        const char* counter;
        std::vector<Source> sources;
    } counters[] = {
        {"L_RECHNUNG",
         {{"WhRech", "RECHNUNG", ""}, {"WhRePos", "NUMMER", "RG"}, {"Wopdeb", "RECHNUNG", ""}, {"Wrech", "RECHNUNG", ""},
          {"Wgut", "GUTSCHRIFT", ""}, {"WPosten", "NUMMER", "RGK"}, {"DtvBuch", "RECHNR", ""}}},
        {"L_GUTSCHRI", {{"Wgut", "GUTSCHRIFT", ""}, {"WhRePos", "NUMMER", "G"}, {"WPosten", "NUMMER", "G"}}},
        {"L_LSCHEIN", {{"WLSch", "NUMMER", ""}, {"WLSH", "NUMMER", ""}, {"WPosten", "NUMMER", "L"}}},
        {"L_AUFTRAG", {{"WAuftrag", "NUMMER", ""}, {"WPosten", "NUMMER", "B"}}},
        {"L_ANGEBOT", {{"WPosten", "NUMMER", "A"}}},
        {"L_BESTELL", {{"WBestell", "BESTNR", ""}, {"WPosten", "NUMMER", "E"}}},
        {"L_WENR", {{"WEin", "WENR", ""}}},
        {"L_QUVELABO", {{"WAboRech", "RECHNUNG", ""}}},
    };
    size_t numbers = 0;
    for (const auto& c : counters) {
        SCOPED_TRACE(c.counter);
        const double last = counter(c.counter);
        for (const Source& s : c.sources)
            for (const Row& r : rowsOf(s.table))
                if (const std::optional<long> n = numberOf(r, s.field, s.kinds)) {
                    ++numbers;
                    EXPECT_LE(double(*n), last) << s.table << "." << s.field << " holds " << trim(r.at(s.field))
                                                << ": the next number " << last + 1 << " is taken";
                }
    }
    EXPECT_GE(numbers, 20u) << "the demo rows carry their numbers";
    EXPECT_GT(counter("L_RECHNUNG"), 0) << "invoices of the archive and the open items are numbered";

    // Customer groups: an address numbered in a group's range is at most its last number (authors by
    // their author number).
    const std::vector<Row> addresses = rowsOf("Adressen");
    size_t inRanges = 0;
    for (const Row& g : rowsOf("Kdgrp")) {
        const std::string group = trim(g.at("GRUPPE"));
        const char* field = group.starts_with("AUTOR") ? "ANR" : "KUNR";
        for (const Row& a : addresses) {
            const std::optional<long> n = numberOf(a, field, "");
            if (!n || *n < g.at("VON").toNum() || *n > g.at("BIS").toNum())
                continue;
            ++inRanges;
            EXPECT_LE(double(*n), g.at("LETZTE").toNum()) << group << ": " << trim(a.at("NAME"));
        }
    }
    EXPECT_GE(inRanges, 9u);
}

// The statistics the demo brings are those of its invoice archive and posted delivery notes: a rebuild
// changes no row, adds none and drops none.
TEST_F(DemoClient, TheStatisticsAreWhatARebuildOfTheArchiveGives)
{
    const Stats demo = statistics();
    const size_t rows = rowsOf("WKumsatz").size();
    ASSERT_FALSE(demo.empty()) << "the archive holds invoices, the statistics must show them";
    shown.clear();
    ASSERT_TRUE(w32::statistics::TrvDebReorgRun()) << ::testing::PrintToString(shown);
    EXPECT_EQ(statistics(), demo);
    EXPECT_EQ(rowsOf("WKumsatz").size(), rows);
}

// The demo customer who pays by direct debit is invoiced as a clerk does it: "Neu" in the invoice list,
// his number typed (an invoice customer's), a line of a demo title; the posting hands the debit to the
// open direct-debit set, whose bank file, written from the set window's menu, pays one order from his
// account; the accounting journal holds the invoice's bookings.
TEST_F(DemoClient, TheDirectDebitCustomersInvoiceEndsInABankFileWithOnePayment)
{
    const double last = counter("L_RECHNUNG");
    runText("Wrechnung");
    auto list = zem::XbpZemBrowse::of(zem::MskGetTb(Value("551")));
    ASSERT_TRUE(list);
    press(list, Qt::Key_N, Qt::AltModifier);
    const std::string header = zem::MskAliasget(Value(551), Value(2)).toStr();
    const std::string number = trim(get(header, "RECHNUNG"));
    EXPECT_EQ(std::stod(number), last + 1) << "the next invoice follows the demo's numbers";
    auto mask = window("551M");
    ASSERT_TRUE(mask);
    auto customer = field(*mask->drawingArea(), "->KUNR");
    ASSERT_TRUE(customer);
    shown.clear();
    EXPECT_TRUE(typeInto(customer, "20000"));
    EXPECT_TRUE(shown.empty()) << "the customer is refused: " << ::testing::PrintToString(shown);
    area(header).refresh();
    ASSERT_EQ(trim(get(header, "DATAREFNRK")), kWeiss);

    const std::string lines = zem::MskAliasget(Value(551), Value(zem::slot::WPosten)).toStr();
    ASSERT_TRUE(zem::NeAppend(Value(lines)));
    put(lines, {{"NUMMER", Value("R" + number)}, {"LPOSITION", Value(1.0)}, {"ARTNR", Value("1001")},
                {"DATAREFNRA", Value(kBook)}, {"TEXT", Value("Titel 1001")}, {"MENGE", Value(2.0)},
                {"GESAMT", Value(42.80)}, {"MWST", Value(2.0)}});
    EXPECT_TRUE(zem::NeCommit(Value(lines)));
    zem::NeUnlock(Value(lines));

    answer = 1;
    shown.clear();
    runText("WRechVerbM()");
    ASSERT_EQ(rowsWhere("WhRech", "RECHNUNG", number).size(), 1u) << "posted: " << ::testing::PrintToString(shown);
    const double gross = rowsWhere("WhRech", "RECHNUNG", number).front().at("SUMMEB").toNum();
    EXPECT_EQ(centsOf(Value(gross)), 4280);
    const std::vector<Row> journal = rowsWhere("DtvBuch", "RECHNR", number);
    EXPECT_FALSE(journal.empty()) << "the demo client books its invoices";
    for (const Row& b : journal)
        EXPECT_NE(trim(b.at("GKONTO")).find_first_not_of('0'), std::string::npos) << "a booking without account";
    const std::vector<Row> debits = rowsWhere("ZvDetAuf", "BELNR", number);
    ASSERT_EQ(debits.size(), 1u) << "the posting hands the debit over";
    const std::string set = trim(debits.front().at("ZSNR"));

    // The set window on that set; its bank file from the menu, the copy's save dialog cancelled.
    xb::xbp::setStandardDialogHook([](QWidget* w) {
        if (auto* d = qobject_cast<QFileDialog*>(w))
            d->reject();
    });
    ASSERT_EQ(rowsOf("ZvExpCtl").size(), 1u) << "the demo starts without sets";
    runText("ZvExp()");
    auto sets = window("750");
    ASSERT_TRUE(sets);
    shown.clear();
    ASSERT_TRUE(chooseMenu(sets, "Exporte", "DTA-Datei erstellen"));
    std::ifstream in(tr::ZvExpDTAFName(Value(set)), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), 128u + 256u + 128u) << "records A, one C and E; " << ::testing::PrintToString(shown);
    EXPECT_EQ(file.substr(4, 3), "ALK") << "a direct-debit file";
    const std::string c = file.substr(128, 256);
    EXPECT_EQ(c.substr(4, 1), "C");
    EXPECT_EQ(c.substr(13, 8), "86055592") << "Weiß's bank";
    EXPECT_EQ(c.substr(21, 10), "1100456789") << "Weiß's account";
    EXPECT_EQ(std::stoll(c.substr(79, 11)), 4280) << "the invoice's gross";
    EXPECT_EQ(file.substr(128 + 256 + 10, 7), "0000001") << "one payment";
}

}  // namespace
}  // namespace w32test
