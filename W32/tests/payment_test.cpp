// Posting payments from the list "Forderungen" on a new installation: one case table over the courses of a
// posting (exact, partial, cash discount by VAT share, the difference dialog, overpayment, bookings or
// journal off, missing accounts, an item, archive or journal another workstation holds, a refused delete),
// each checked in the item, the payment archive, the journal, the customer's dunning flag and the latest
// payment date (a box inside the posting answered by a key over its progress window); the split of a
// discount to the cent; the dialog "Zahlungsdifferenzen" driven by keys.
#include "W32/documents/docfields.h"
#include "W32/documents/posting.h"
#include "W32/openitems/differences.h"
#include "W32/openitems/payment.h"
#include "W32/openitems/rules.h"
#include "W32/tests/boxbykeys.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/powercut.h"
#include "W32/tests/stations.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/controls/datacontrols.h"
#include "app/tests/childrun.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/lingering.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/enginenote.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/qtconvert.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace op = w32::openitems;
namespace doc = w32::documents;

constexpr const char* kNobody = "0000009999";   // no address has it
const xb::Date kPayday = xb::Date::fromYmd(2026, 12, 10);
const xb::Date kEarlier = xb::Date::fromYmd(2026, 1, 2);

// A field's value as text: numbers with two decimals, dates as DTOS, texts as stored.
std::string text(const Value& v)
{
    if (v.isNumeric()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", v.asNum());
        return buf;
    }
    return v.isDate() ? v.asDate().toDtos() : v.toStr();
}

// A journal line as stored: account, contra account, amount in cents.
using JournalLine = std::array<std::string, 3>;
JournalLine line(const char* account, const char* contra, long long cents)
{
    return {xb::padL(account, 9), xb::padL(contra, 9), xb::padL(std::to_string(cents), 12)};
}

class Payment : public w32test::Session {
protected:
    void SetUp() override
    {
        w32test::Session::SetUp();
        if (HasFatalFailure())
            return;
        op::setOpToday(kPayday);
        // Answers to the questions in turn (1 yes, 2 no); every box is recorded.
        zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            texts[box.id] = box.text;
            if (box.hotKeys.empty() || answers.empty())
                return 1;
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        // The parameter record as the program's start opens it.
        ASSERT_TRUE(zem::NeUse(Value("MValues")));
        zem::ZemDef().set(zem::ZD::ValAlias, Value(dbe::Alias()));
        ASSERT_TRUE(paramArea());
        paramArea()->goTop();
        seed("Wkonten", {{{"KENNUNG", Value("B")}, {"KONTO", Value(1210)}, {"KONTOBEZ", Value("Postbank")}}});
        params({{"SKONTOWA1", Value("8736")}, {"SKONTOWA2", Value("8735")}, {"SKONTOWAF", Value("8730")},
                {"SKONTOWAA", Value("8738")}, {"ZEDATEV", Value("J")}, {"DATEVAN", Value("J")}});
    }
    void TearDown() override
    {
        op::setDifferencesHook({});
        op::setOpToday(xb::Date());
        w32test::Session::TearDown();
    }
    static dbe::WorkArea* paramArea() { return dbe::areaByAlias(zem::ZemDef().get(zem::ZD::ValAlias).toStr()); }
    static void params(std::initializer_list<std::pair<const char*, Value>> values)
    {
        dbe::WorkArea* p = paramArea();
        ASSERT_TRUE(p && p->lockRecord(p->recNo()));
        for (const auto& [name, v] : values)
            ASSERT_TRUE(p->fieldPut(p->fieldPos(name), v)) << name;
        EXPECT_TRUE(p->commit());
        p->unlock();
    }
    static std::string paramText(const char* name)
    {
        dbe::WorkArea* p = paramArea();
        return p ? text(p->fieldGet(p->fieldPos(name))) : std::string();
    }
    static std::shared_ptr<zem::XbpZemDialog> list() { return window("532"); }
    static std::shared_ptr<zem::XbpZemBrowse> browse() { return zem::XbpZemBrowse::of(zem::MskGetTb(Value("532"))); }
    static std::string listAlias() { return zem::MskAliasget(Value(532), Value(9)).toStr(); }
    static void openList()
    {
        xb::callFunction("WopDeb", xb::Args());
        settle();
    }
    // The rows of a table whose field holds the value, each as the texts of the fields asked for.
    static std::vector<std::vector<std::string>> rows(const char* table, const char* key, const std::string& value,
                                                      std::initializer_list<const char*> fields, bool trim = true)
    {
        std::vector<std::vector<std::string>> out;
        if (!zem::NeUse(Value(table), Value("CHK")))
            return {{"not open"}};
        dbe::WorkArea* wa = dbe::areaByAlias("CHK");
        for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
            if (!wa->goTo(r) || wa->deleted() || xb::trimBlanks(wa->fieldGet(wa->fieldPos(key)).toStr()) != value)
                continue;
            std::vector<std::string> row;
            for (const char* f : fields) {
                const std::string t = text(wa->fieldGet(wa->fieldPos(f)));
                row.push_back(trim ? xb::trimBlanks(t) : t);
            }
            out.push_back(row);
        }
        zem::NeUse(Value(), Value("CHK"));
        return out;
    }
    std::vector<JournalLine> journal(const std::string& invoice)
    {
        std::vector<JournalLine> out;
        for (const auto& r : rows("DtvBuch", "RECHNR", invoice, {"KONTO", "GKONTO", "ERLOES0"}, false))
            out.push_back({r[0], r[1], r[2]});
        return out;
    }
    static void setMahnflag(const char* value)
    {
        dbe::WorkArea* a = dbe::areaByAlias(zem::MskAliasget(Value(532), Value(27)).toStr());
        ASSERT_TRUE(a);
        ASSERT_TRUE(a->seek(Value(std::string(kMueller))));
        storeField(a, "MAHNFLAG", Value(value));
    }
    static std::string mahnflag()
    {
        const auto r = rows("Adressen", "DATAREFNR", kMueller, {"MAHNFLAG"});
        return r.empty() ? "?" : r[0][0];
    }
    using Fields = std::vector<std::pair<const char*, Value>>;
    // Invoices of customer 10000 dated 1.12.2026 with the fields given besides; recs: their record numbers.
    static void seedItems(const std::vector<Fields>& items, std::vector<uint32_t>& recs)
    {
        ASSERT_TRUE(zem::NeUse(Value("Wopdeb"), Value("SEED")));
        dbe::WorkArea* wa = dbe::areaByAlias("SEED");
        for (const Fields& item : items) {
            ASSERT_TRUE(wa->append());
            Fields fields{{"TYP", Value("R")}, {"DATUM", Value(xb::Date::fromYmd(2026, 12, 1))},
                          {"KUNR", Value("10000")}};
            fields.insert(fields.end(), item.begin(), item.end());
            for (const auto& [name, v] : fields)
                ASSERT_TRUE(wa->fieldPut(wa->fieldPos(name), v)) << name;
            EXPECT_TRUE(wa->commit());
            wa->unlock();
            recs.push_back(wa->recNo());
        }
        zem::NeUse(Value(), Value("SEED"));
    }
    // Invoices of 100.00 of customer 10000, one per number; recs: their record numbers.
    static void seedHundreds(std::initializer_list<const char*> invoices, std::vector<uint32_t>& recs)
    {
        std::vector<Fields> seeds;
        for (const char* invoice : invoices)
            seeds.push_back({{"RECHNUNG", Value(invoice)}, {"DATAREFNRK", Value(kMueller)}, {"SUMMEB", Value(100)}});
        seedItems(seeds, recs);
    }
    // While it lives, the tables a payment posted alone leaves open linger for a minute (as the program sets).
    struct Lingering {
        Lingering() { zem::setLingerTime(std::chrono::seconds(60)); }
        ~Lingering()
        {
            zem::setLingerTime({});
            zem::closeLingering();
        }
        Lingering(const Lingering&) = delete;
        Lingering& operator=(const Lingering&) = delete;
    };
    // Posts as the payment mask does, with the list's browse standing on the record.
    static void post(uint32_t rec, double amount, const char* bank)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(listAlias());
        ASSERT_TRUE(wa && wa->goTo(rec));
        auto b = browse();
        ASSERT_TRUE(b);
        b->refreshAll();
        Value args[] = {Value(amount), Value(kPayday), Value(bank), Value(listAlias()), Value(b), Value(), Value("532M")};
        xb::callFunction("WOpdBuchen", xb::Args(args));
        settle();
    }

    // Another station (this program run again, see PaymentChild) on the installation at root posts amount on
    // the item of record rec, stopped at the crash point crashAt ("": runs through); then, with recover, it
    // is started again and completes what died (as the next start of the program does).
    static oxatest::ChildRun station(const std::filesystem::path& root, uint32_t rec, double amount,
                                     const std::string& crashAt = {}, bool recover = false)
    {
        std::vector<std::pair<std::string, std::string>> env{
            {"OXA_PAYMENT_ROOT", root.string()}, {"OXA_PAYMENT_REC", std::to_string(rec)},
            {"OXA_PAYMENT_AMOUNT", xb::xbStr(amount, -1, 2)}, {"QT_QPA_PLATFORM", "offscreen"}};
        if (!crashAt.empty())
            env.emplace_back("OXA_CRASH_AT", crashAt);
        if (recover)
            env.emplace_back("OXA_PAYMENT_RECOVER", "1");
        return oxatest::runChild("/proc/self/exe", {"--gtest_filter=PaymentChild.PostsTheNamedPayment"},
                                 {300, 0, env, {}});
    }

    // The controls of a kind below the dialog's drawing area, in the order they were made (row 1 first).
    template <typename Part>
    static std::vector<std::shared_ptr<Part>> partsOf(zem::XbpZemDialog& d)
    {
        std::vector<std::shared_ptr<Part>> parts;
        std::function<void(const xbp::PartRef&)> walk = [&](const xbp::PartRef& p) {
            for (const auto& ch : p->childList()) {
                if (auto part = std::dynamic_pointer_cast<Part>(ch))
                    parts.push_back(part);
                walk(ch);
            }
        };
        walk(d.drawingArea());
        return parts;
    }
    static std::vector<std::shared_ptr<zem::XbpGetCombobox>> comboBoxes(zem::XbpZemDialog& d)
    {
        return partsOf<zem::XbpGetCombobox>(d);
    }
    static std::vector<std::shared_ptr<zem::XbpGet>> amountFields(zem::XbpZemDialog& d)
    {
        return partsOf<zem::XbpGet>(d);
    }
    // The OK button: the push button showing the check mark.
    static xbp::PartRef okButton(zem::XbpZemDialog& d)
    {
        for (const auto& c : d.drawingArea()->childList())
            if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(c); b && b->caption.isNumeric())
                return b;
        return nullptr;
    }

    std::deque<int> answers;
    std::map<int, std::string> texts;  // the text each message showed last
};

// The split of a discount by the item's VAT shares: the lines add up to the discount to the cent.
TEST(DiscountSplit, LinesAddUpToTheDiscount)
{
    struct Case {
        const char* name;
        long long discount;
        bool withoutVat;
        double s1, s2, s0;
        int primary;
        std::optional<std::vector<std::pair<std::string, long long>>> lines;
    };
    using L = std::vector<std::pair<std::string, long long>>;
    const Case cases[] = {
        {"60/40 of 10.00", 1000, false, 60, 40, 0, 1, L{{"SKONTOWA1", 600}, {"SKONTOWA2", 400}}},
        {"50/50 of 10.01: the rest on the last line", 1001, false, 50, 50, 0, 1, L{{"SKONTOWA1", 501}, {"SKONTOWA2", 500}}},
        {"thirds of 1.00", 100, false, 33.33, 33.33, 33.34, 1,
         L{{"SKONTOWA1", 33}, {"SKONTOWA2", 33}, {"SKONTOWAF", 34}}},
        {"shares short of 100: the last line takes the rest", 1000, false, 50, 40, 0, 1,
         L{{"SKONTOWA1", 500}, {"SKONTOWA2", 500}}},
        {"overpayment", -500, false, 0, 100, 0, 1, L{{"SKONTOWA2", -500}}},
        {"no shares, primary 1", 1000, false, 0, 0, 0, 1, L{{"SKONTOWA1", 1000}}},
        {"no shares, primary 0 counts as 2", 1000, false, 0, 0, 0, 0, L{{"SKONTOWA2", 1000}}},
        {"no shares, primary 3: refused", 1000, false, 0, 0, 0, 3, std::nullopt},
        {"without VAT: all abroad whatever the shares", 1000, true, 60, 40, 0, 3, L{{"SKONTOWAA", 1000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = op::discountLines(c.discount, c.withoutVat, c.s1, c.s2, c.s0, c.primary);
        ASSERT_EQ(got.has_value(), c.lines.has_value());
        if (!got)
            continue;
        L lines;
        for (const auto& l : *got)
            lines.emplace_back(l.accountField, l.cents);
        EXPECT_EQ(lines, *c.lines);
    }
}

// Each course of a posting on an item of customer 10000 ("Buchhandlung Müller & Söhne"), paid on 10.12.2026
// to the bank "Bank" (1200); discount accounts 8736 (rate 1), 8735 (rate 2), 8730 (free), 8738 (abroad).
TEST_F(Payment, CoursesOfAPosting)
{
    enum class Dialog { None, Row3ToBank };
    enum class Held { None, Item, Archive, Journal, JournalThenItem };
    struct Case {
        const char* name;
        double gross, paidBefore;
        double amount;
        std::deque<int> answers;
        std::vector<int> shown;
        double bezahlt;
        bool kept;
        const char* archived;  // the archive row's flag; nullptr: no row
        std::vector<JournalLine> lines;
        struct Opt {
            const char* bank = "Bank";
        const char* customer = kMueller;
        const char* mitMwSt = "J";
        std::array<double, 3> shares{0, 100, 0};  // rate 1, rate 2, free
        int primary = 1;
        const char* zeDatev = "J";
        const char* datevAn = "J";
        Dialog dialog = Dialog::None;
        Held held = Held::None;
        } o = {};
    };
    using O = Case::Opt;
    const std::vector<Case> cases = {
        {"exact payment of the rest", 100, 20, 80, {}, {}, 100, false, "J", {line("1200", "10000", 8000)}},
        {"partial, no and no", 100, 0, 60, {2, 2}, {2600, 2602}, 60, true, "", {line("1200", "10000", 6000)}},
        {"discount yes/yes by shares 60/40", 510, 0, 500, {1, 1}, {2600, 2601}, 500, false, "J",
         {line("1200", "10000", 50000), line("8736", "10000", 600), line("8735", "10000", 400)},
         O{.shares = {60, 40, 0}}},
        {"discount 50/50 of 10.01, the rest on the last line", 110.01, 0, 100, {1, 1}, {2600, 2601}, 100, false, "J",
         {line("1200", "10000", 10000), line("8736", "10000", 501), line("8735", "10000", 500)},
         O{.shares = {50, 50, 0}}},
        {"discount, no shares, primary 0: rate 2", 100, 0, 98, {1, 1}, {2600, 2601}, 98, false, "J",
         {line("1200", "10000", 9800), line("8735", "10000", 200)}, O{.shares = {0, 0, 0}, .primary = 0}},
        {"discount, no shares, primary 3: refused, nothing written", 100, 0, 98, {1, 1}, {2600, 2601, 2666}, 0, true,
         nullptr, {}, O{.shares = {0, 0, 0}, .primary = 3}},
        {"discount without VAT: abroad", 100, 0, 98, {1, 1}, {2600, 2601}, 98, false, "J",
         {line("1200", "10000", 9800), line("8738", "10000", 200)}, O{.mitMwSt = "N", .shares = {60, 40, 0}}},
        {"settle without discount: the dialog's row", 100, 0, 95, {1, 2}, {2600, 2601}, 95, false, "J",
         {line("1200", "10000", 9500), line("1200", "10000", 500)}, O{.dialog = Dialog::Row3ToBank}},
        {"no settle, difference to accounts: the item stays", 100, 0, 95, {2, 1}, {2600, 2602}, 95, true, "",
         {line("1200", "10000", 9500), line("1200", "10000", 500)}, O{.dialog = Dialog::Row3ToBank}},
        {"overpayment, yes/yes: negative discount", 100, 0, 105, {1, 1}, {2600, 2601}, 105, false, "J",
         {line("1200", "10000", 10500), line("8735", "10000", -500)}},
        {"bookings off: settled by the answer, no journal, no dialog", 100, 0, 60, {1, 2}, {2600, 2601}, 60, false, "J",
         {}, O{.bank = "", .zeDatev = "N"}},
        {"journal off: checked, no lines", 100, 0, 100, {}, {}, 100, false, "J", {}, O{.datevAn = "N"}},
        {"no debtor account", 100, 0, 100, {2}, {2603, 2604}, 0, true, nullptr, {}, O{.customer = kNobody}},
        {"no bank account", 100, 0, 100, {}, {2605}, 0, true, nullptr, {}, O{.bank = "Sparkasse"}},
        {"the item locked elsewhere", 100, 0, 100, {}, {102}, 0, true, nullptr, {}, O{.held = Held::Item}},
        {"the archive held exclusively elsewhere", 100, 0, 100, {}, {93}, 0, true, nullptr, {}, O{.held = Held::Archive}},
        {"the journal held exclusively elsewhere", 100, 0, 100, {}, {2667}, 100, false, "J", {}, O{.held = Held::Journal}},
        {"the delete refused", 100, 0, 100, {}, {2667, 105}, 100, true, "J", {}, O{.held = Held::JournalThenItem}},
    };
    std::vector<Fields> seeds;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        seeds.push_back({{"RECHNUNG", Value("T" + std::to_string(100 + i))}, {"DATAREFNRK", Value(c.o.customer)},
                         {"DATAREFNRR", Value("R" + std::to_string(100 + i))}, {"SUMMEB", Value(c.gross)},
                         {"BEZAHLT", Value(c.paidBefore)}, {"MITMWST", Value(c.o.mitMwSt)},
                         {"VERMWST_1", Value(c.o.shares[0])}, {"VERMWST_2", Value(c.o.shares[1])},
                         {"VERMWST_0", Value(c.o.shares[2])}, {"NETTO", Value(30)}});
    }
    std::vector<uint32_t> recs;
    ASSERT_NO_FATAL_FAILURE(seedItems(seeds, recs));
    openList();
    ASSERT_TRUE(list());
    const std::string path = zem::GenFname("Wopdeb", Value(), Value("D"));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string invoice = "T" + std::to_string(100 + i);
        SCOPED_TRACE(c.name);
        params({{"ZEDATEV", Value(c.o.zeDatev)}, {"DATEVAN", Value(c.o.datevAn)}, {"PRIMMWST", Value(c.o.primary)},
                {"WOPDEBLDAT", Value(kEarlier)}});
        setMahnflag("J");
        shown.clear();
        texts.clear();
        answers = c.answers;
        int dialogs = 0;
        op::setDifferencesHook([&](const std::shared_ptr<zem::XbpZemDialog>& d) {
            ++dialogs;
            if (c.o.dialog == Dialog::Row3ToBank) {
                const auto boxes = comboBoxes(*d);
                ASSERT_EQ(boxes.size(), 3u);
                Value bank[] = {Value("Bank")};
                boxes[2]->SetData(xb::Args(bank));
                click(okButton(*d));
            } else {
                d->callSlot("close", Value(), Value());
            }
        });
        std::unique_ptr<oxa::test::HeldElsewhere> held, late;
        if (c.o.held == Held::Item)
            held = std::make_unique<oxa::test::HeldElsewhere>(path, recs[i]);
        if (c.o.held == Held::Archive)
            held = std::make_unique<oxa::test::HeldElsewhere>(zem::GenFname("WZlgEin", Value(), Value("D")));
        if (c.o.held == Held::Journal || c.o.held == Held::JournalThenItem)
            held = std::make_unique<oxa::test::HeldElsewhere>(zem::GenFname("DtvBuch", Value(), Value("D")));
        if (held) {
            ASSERT_TRUE(held->held());
        }
        // Once the journal has failed, before the delete, another workstation takes the item.
        static std::function<void(const char*)> afterStep;
        afterStep = [&](const char* step) {
            if (c.o.held == Held::JournalThenItem && std::string_view(step) == "payment-journal" && !late)
                late = std::make_unique<oxa::test::HeldElsewhere>(path, recs[i]);
        };
        dbe::setCrashHook([](const char* step) { afterStep(step); });
        // A record or table held elsewhere is told while the progress window is up: the box comes over it
        // and takes Enter on its own window.
        std::optional<w32test::BoxesByKeys> keys;
        if (c.o.held == Held::Item || c.o.held == Held::Journal)
            keys.emplace(&shown);
        post(recs[i], c.amount, c.o.bank);
        if (keys) {
            ASSERT_EQ(keys->boxes.size(), 1u);
            EXPECT_EQ(xb::trimBlanks(keys->boxes[0].under), "Verbuchen Zahlungseingang " + invoice);
            EXPECT_TRUE(keys->boxes[0].front);
            keys.reset();
            EXPECT_EQ(xb::xbp::currentModalWindow(), nullptr) << "the progress window goes with the posting";
        }
        dbe::setCrashHook(nullptr);
        // The later holder first: it inherited the earlier one's end of the pipe.
        late.reset();
        held.reset();
        EXPECT_EQ(shown, c.shown);
        if (std::find(c.shown.begin(), c.shown.end(), 2600) != c.shown.end()) {
            // The difference as the clerk reads amounts: decimal comma, thousands points.
            const std::string difference = xb::moneyText(c.gross - c.paidBefore - c.amount) + " EUR";
            EXPECT_NE(texts[2600].find(" " + difference + " "), std::string::npos) << texts[2600];
        }
        EXPECT_TRUE(answers.empty()) << "questions not asked";
        EXPECT_TRUE(list()->widget()->isEnabled()) << "the list is released";
        const auto item = rows("Wopdeb", "RECHNUNG", invoice, {"BEZAHLT"});
        EXPECT_EQ(!item.empty(), c.kept);
        if (c.kept && !item.empty()) {
            EXPECT_EQ(std::stod(item[0][0]), c.bezahlt);
        }
        const auto archive = rows("WZlgEin", "RECHNUNG", invoice,
                                  {"SUMMEB", "DATUM", "BEZAHLT", "NAME", "KUNR", "DATAREFNRK", "DATAREFNRR"});
        ASSERT_EQ(archive.size(), c.archived ? 1u : 0u);
        if (c.archived) {
            char amount[32];
            std::snprintf(amount, sizeof amount, "%.2f", c.amount);
            EXPECT_EQ(archive[0], (std::vector<std::string>{amount, kPayday.toDtos(), c.archived,
                                                            "Buchhandlung Müller & Söhne", "10000", c.o.customer,
                                                            "R" + std::to_string(100 + i)}));
            // The bank's account right-aligned in seven, a 0 without one.
            EXPECT_EQ(rows("WZlgEin", "RECHNUNG", invoice, {"KONTO"}, false)[0][0],
                      std::string(c.o.bank) == "Bank" ? "   1200" : "      0");
        }
        EXPECT_EQ(journal(invoice), c.lines);
        EXPECT_EQ(dialogs, c.o.dialog == Dialog::None ? 0 : 1);
        const bool settled = c.archived && !c.kept;
        EXPECT_EQ(mahnflag(), settled || c.o.held == Held::JournalThenItem ? "N" : "J");
        EXPECT_EQ(paramText("WOPDEBLDAT"), (c.archived ? kPayday : kEarlier).toDtos());
    }
    // What the journal or the item held elsewhere stopped is left running, and the next holder of the
    // posting lock writes it once nothing is held: the lines missing, the settled item's delete.
    EXPECT_EQ(doc::WVerbRecover(), 2);
    for (const char* name : {"the journal held exclusively elsewhere", "the delete refused"}) {
        SCOPED_TRACE(name);
        const auto c = std::find_if(cases.begin(), cases.end(), [&](const Case& k) { return k.name == std::string(name); });
        ASSERT_NE(c, cases.end());
        const std::string invoice = "T" + std::to_string(100 + (c - cases.begin()));
        EXPECT_EQ(journal(invoice), std::vector<JournalLine>{line("1200", "10000", 10000)});
        EXPECT_TRUE(rows("Wopdeb", "RECHNUNG", invoice, {"BEZAHLT"}).empty());
        EXPECT_EQ(rows("WZlgEin", "RECHNUNG", invoice, {"SUMMEB"}).size(), 1u);
    }
    EXPECT_TRUE(rows("WVerbLog", "STATUS", "L", {"DATAREFNR"}).empty());
}

// A run of payments (a bank statement's) books each payment as a posting alone would, shows one progress
// window over them all, and leaves nothing open after it: another workstation may then take the archive and
// the journal for itself.
TEST_F(Payment, ARunOfPaymentsPostsEachAsAlone)
{
    struct Item {
        double gross, amount;
        std::deque<int> answers;
        std::vector<JournalLine> lines;
    };
    const std::vector<Item> items = {
        {100, 100, {}, {line("1200", "10000", 10000)}},
        {510, 500, {1, 1}, {line("1200", "10000", 50000), line("8736", "10000", 600), line("8735", "10000", 400)}},
        {100, 60, {2, 2}, {line("1200", "10000", 6000)}},
    };
    std::vector<Fields> seeds;
    for (size_t i = 0; i < items.size(); ++i)
        seeds.push_back({{"RECHNUNG", Value("L" + std::to_string(i))}, {"DATAREFNRK", Value(kMueller)},
                         {"DATAREFNRR", Value("Q" + std::to_string(i))}, {"SUMMEB", Value(items[i].gross)},
                         {"MITMWST", Value("J")}, {"VERMWST_1", Value(60)}, {"VERMWST_2", Value(40)}});
    std::vector<uint32_t> recs;
    ASSERT_NO_FATAL_FAILURE(seedItems(seeds, recs));
    openList();
    ASSERT_TRUE(list());
    const auto progressWindows = [] {
        int n = 0;
        for (QWidget* w : QApplication::allWidgets())
            n += w->isVisible() && w->windowTitle().startsWith("Verbuchen Zahlungseingang");
        return n;
    };
    {
        op::PaymentRun run(int(items.size()));
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            answers = items[i].answers;
            post(recs[i], items[i].amount, "Bank");
            EXPECT_TRUE(answers.empty()) << "questions not asked";
            EXPECT_EQ(progressWindows(), 1) << "one window over the run";
        }
    }
    settle();
    EXPECT_EQ(progressWindows(), 0) << "closed with the run";
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string invoice = "L" + std::to_string(i);
        EXPECT_EQ(rows("Wopdeb", "RECHNUNG", invoice, {"BEZAHLT"}).size(), i == 2 ? 1u : 0u);
        const auto archive = rows("WZlgEin", "RECHNUNG", invoice, {"SUMMEB", "BEZAHLT", "DATAREFNRR"});
        ASSERT_EQ(archive.size(), 1u);
        char amount[32];
        std::snprintf(amount, sizeof amount, "%.2f", items[i].amount);
        EXPECT_EQ(archive[0], (std::vector<std::string>{amount, i == 2 ? "" : "J", "Q" + std::to_string(i)}));
        EXPECT_EQ(journal(invoice), items[i].lines);
    }
    for (const char* table : {"WZlgEin", "DtvBuch"}) {
        oxa::test::HeldElsewhere held(zem::GenFname(table, Value(), Value("D")));
        EXPECT_TRUE(held.held()) << table << " left open by the run";
    }
}

// Payments posted one at a time leave the log, the archive and the journal open and unlocked for the
// next: another station posts meanwhile, the next payment here takes them up and appends behind its rows;
// another station's exclusive open, an exclusive open here and the end of the linger time close them.
TEST_F(Payment, PaymentsOneAtATimeTakeUpTheirLingeringTables)
{
    std::vector<uint32_t> recs;
    ASSERT_NO_FATAL_FAILURE(seedHundreds({"G1", "G2", "G3", "G4"}, recs));
    const Lingering lingerForAMinute;
    openList();
    const std::vector<std::string> lingering{"WVERBLOG", "WZLGEIN", "DTVBUCH"};
    const auto areas = [&] {
        std::vector<dbe::WorkArea*> out;
        for (const std::string& alias : lingering)
            out.push_back(dbe::areaByAlias(alias));
        return out;
    };
    post(recs[0], 100, "Bank");
    EXPECT_EQ(zem::lingeringCount(), 3);
    const std::vector<dbe::WorkArea*> first = areas();
    for (size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(lingering[i]);
        ASSERT_TRUE(first[i]);
        EXPECT_FALSE(first[i]->fileLocked());
        EXPECT_TRUE(first[i]->lockedRecords().empty());
    }
    const oxatest::ChildRun other = oxatest::runChild(
        "/proc/self/exe", {"--gtest_filter=PaymentChild.PostsTheNamedPayment"},
        {300, 0,
         {{"OXA_PAYMENT_ROOT", temp.path().string()}, {"OXA_PAYMENT_REC", std::to_string(recs[1])},
          {"OXA_PAYMENT_AMOUNT", "100"}, {"QT_QPA_PLATFORM", "offscreen"}},
         {}});
    ASSERT_EQ(other.status, 0) << other.out << other.err;
    post(recs[2], 100, "Bank");
    EXPECT_EQ(areas(), first) << "opened anew";
    EXPECT_EQ(zem::lingeringCount(), 3);
    for (const char* invoice : {"G1", "G2", "G3"}) {
        SCOPED_TRACE(invoice);
        EXPECT_EQ(rows("WZlgEin", "RECHNUNG", invoice, {"SUMMEB"}).size(), 1u);
        EXPECT_EQ(rows("DtvBuch", "RECHNR", invoice, {"KONTO"}).size(), 1u);
        EXPECT_TRUE(rows("Wopdeb", "RECHNUNG", invoice, {"BEZAHLT"}).empty());
    }
    // Another station that wants the journal alone gets it while this one goes on with its events.
    {
        w32test::OtherProcess alone([] {
            const bool got = zem::NeUse(Value("DtvBuch"), Value("ALONE"), Value(), Value(), Value(1), Value(true));
            zem::NeUse(Value(), Value("ALONE"));
            return got;
        });
        for (int i = 0; i < 1000 && !alone.ended(); ++i)
            QTest::qWait(10);
        EXPECT_TRUE(alone.succeeded());
    }
    EXPECT_EQ(dbe::areaByAlias("DTVBUCH"), nullptr);
    EXPECT_EQ(zem::lingeringCount(), 2);
    ASSERT_TRUE(zem::NeUse(Value("WZlgEin"), Value("OWN"), Value(), Value(), Value(), Value(true)));
    EXPECT_EQ(zem::lingeringCount(), 0);
    EXPECT_EQ(areas(), std::vector<dbe::WorkArea*>(3, nullptr));
    zem::NeUse(Value(), Value("OWN"));
    zem::setLingerTime(std::chrono::milliseconds(30));
    post(recs[3], 100, "Bank");
    EXPECT_EQ(rows("WZlgEin", "RECHNUNG", "G4", {"SUMMEB"}).size(), 1u);
    QTest::qWait(100);
    EXPECT_EQ(zem::lingeringCount(), 0);
    EXPECT_EQ(areas(), std::vector<dbe::WorkArea*>(3, nullptr));
    for (const char* table : {"WZlgEin", "DtvBuch", "WVerbLog"}) {
        oxa::test::HeldElsewhere held(zem::GenFname(table, Value(), Value("D")));
        EXPECT_TRUE(held.held()) << table << " still open";
    }
}

// oxatool packs or reindexes a table a payment left lingering at this station: it says that it wants the table
// alone, this station (going on with its events) lets it go, and the command runs instead of refusing at once.
TEST_F(Payment, TheToolPacksAndReindexesATableAPaymentLeftLingering)
{
    struct Case {
        const char* command;
        const char* table;
        const char* alias;
        const char* said;
    };
    const Case cases[] = {{"pack", "DtvBuch", "DTVBUCH", " removed\n"},
                          {"reindex", "WZlgEin", "WZLGEIN", " tags rebuilt\n"}};
    std::vector<uint32_t> recs;
    ASSERT_NO_FATAL_FAILURE(seedHundreds({"T1", "T2", "T3"}, recs));
    const Lingering lingerForAMinute;
    openList();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.command);
        post(recs[i], 100, "Bank");
        ASSERT_TRUE(dbe::areaByAlias(c.alias)) << "not lingering";
        std::atomic<bool> ended{false};
        oxatest::ChildRun r;
        std::thread tool([&] {
            r = oxatest::runChild(OXATOOL, {"dbf", c.command, zem::GenFname(c.table, Value(), Value("D"))},
                                  {120, 0, {}, {}});
            ended = true;
        });
        while (!ended)
            QTest::qWait(10);
        tool.join();
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        EXPECT_EQ(dbe::areaByAlias(c.alias), nullptr) << "still lingering";
    }
    post(recs[2], 100, "Bank");
    EXPECT_EQ(rows("DtvBuch", "RECHNR", "T3", {"KONTO"}).size(), 1u);
    for (const char* invoice : {"T1", "T2", "T3"})
        EXPECT_EQ(rows("WZlgEin", "RECHNUNG", invoice, {"SUMMEB"}).size(), 1u) << invoice;
}

// Another station: this program run again with OXA_PAYMENT_ROOT set logs in on that installation, opens
// the list "Forderungen", stands on the item of record OXA_PAYMENT_REC and posts OXA_PAYMENT_AMOUNT to the
// bank as the payment mask does, every question answered yes.
TEST(PaymentChild, PostsTheNamedPayment)
{
    const char* root = std::getenv("OXA_PAYMENT_ROOT");
    if (!root)
        GTEST_SKIP() << "started by the payment kill test as another station";
    ASSERT_TRUE(w32test::startStation(root));
    op::setOpToday(kPayday);
    xb::callFunction("WopDeb", xb::Args());
    const std::string alias = zem::MskAliasget(Value(532), Value(9)).toStr();
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    ASSERT_TRUE(wa && wa->goTo(uint32_t(std::atoi(std::getenv("OXA_PAYMENT_REC")))));
    auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value("532")));
    ASSERT_TRUE(b);
    b->refreshAll();
    Value args[] = {Value(std::atof(std::getenv("OXA_PAYMENT_AMOUNT"))), Value(kPayday), Value("Bank"), Value(alias),
                    Value(b), Value(), Value("532M")};
    xb::callFunction("WOpdBuchen", xb::Args(args));
    // The next start: the posting lock given back, then taken anew, completing what died.
    if (std::getenv("OXA_PAYMENT_RECOVER")) {
        doc::WVerbSettle();
        doc::WVerbRecover();
    }
}

// A payment whose station is killed after any of its steps is completed by the next holder of the posting
// lock (the next start or the next posting) and leaves what a payment that ran through leaves: one archive
// row, each journal line once, the item settled and gone, the dunning flag cleared, the latest date noted.
TEST_F(Payment, APaymentKilledAfterAnyStepIsCompletedAsIfItHadRunThrough)
{
    // After each step, and amid the append of the first journal line.
    const std::vector<std::string> steps{"payment-log",     "payment-archive", "payment-item",
                                         "payment-item>append-keys", "payment-journal", "payment-delete",
                                         "payment-dunning", "payment-latest",  "payment-done"};
    // A discount split by the VAT shares: three journal lines, the item settled.
    std::vector<Fields> seeds;
    for (size_t i = 0; i <= steps.size() + 1; ++i)
        seeds.push_back({{"RECHNUNG", Value("K" + std::to_string(100 + i))}, {"DATAREFNRK", Value(kMueller)},
                         {"DATAREFNR", Value("90000" + std::to_string(10000 + i))}, {"DATAREFNRR", Value("Q1")},
                         {"SUMMEB", Value(510)}, {"MITMWST", Value("J")}, {"VERMWST_1", Value(60)},
                         {"VERMWST_2", Value(40)}, {"TEXT", Value("Rechnung")}});
    std::vector<uint32_t> recs;
    ASSERT_NO_FATAL_FAILURE(seedItems(seeds, recs));
    dbe::WorkArea* addresses = nullptr;
    ASSERT_TRUE(zem::NeUse(Value("Adressen"), Value("KADR")));
    addresses = dbe::areaByAlias("KADR");
    const auto left = [&](const std::string& invoice) {
        std::vector<std::string> out;
        for (const auto& r : rows("WZlgEin", "RECHNUNG", invoice,
                                  {"SUMMEB", "DATUM", "BEZAHLT", "KONTO", "NAME", "KUNR", "RDATUM", "TEXT", "DATAREFNRK",
                                   "DATAREFNRR"}))
        {
            std::string row = "archive";
            for (const std::string& f : r)
                row += " " + f;
            out.push_back(row);
        }
        for (const JournalLine& l : journal(invoice))
            out.push_back("journal " + l[0] + l[1] + l[2]);
        for (const auto& r : rows("Wopdeb", "RECHNUNG", invoice, {"BEZAHLT"}))
            out.push_back("item " + r[0]);
        out.push_back("dunning " + mahnflag());
        dbe::WorkArea* p = paramArea();
        p->goTo(p->recNo());
        out.push_back("latest " + paramText("WOPDEBLDAT"));
        // A log row left running names its step.
        for (const auto& r : rows("WVerbLog", "STATUS", "L", {"SCHRITT"}))
            out.push_back("running " + r[0]);
        return out;
    };
    const auto postedBy = [&](size_t i, const std::string& crashAt, bool atStart,
                              const std::function<void()>& powerCut = {}) {
        ASSERT_TRUE(doc::seekUnderTag(*addresses, "ADRDREF", Value(std::string(kMueller))));
        storeField(addresses, "MAHNFLAG", Value("J"));
        params({{"WOPDEBLDAT", Value(kEarlier)}});
        const oxatest::ChildRun r = station(temp.path(), recs[i], 500, crashAt);
        if (crashAt.empty()) {
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            return;
        }
        ASSERT_EQ(r.signal, SIGKILL) << crashAt << r.out << r.err;
        w32test::waitForTheLocksOfTheKilled({"WVerbLog", "Wopdeb", "WZlgEin", "DtvBuch"});
        if (powerCut)
            powerCut();
        // Steps the killed station wrote may lie in the system's cache still: the completion forces them to
        // the disk before the row's done mark.
        std::optional<w32test::DiskOrder> disk;
        if (crashAt == "payment-latest")
            disk.emplace();
        if (atStart) {
            EXPECT_EQ(doc::WVerbRecover(), crashAt == "payment-done" ? 0 : 1);
        } else {
            ASSERT_TRUE(doc::WVerbLock());
            doc::WVerbUnlock();
        }
        if (disk) {
            const size_t marked = disk->synced("WVERBLOG.DBF");
            EXPECT_LT(marked, disk->size()) << disk->text();
            for (const char* file : {"WZLGEIN.DBF", "DTVBUCH.DBF", "WOPDEB.DBF", "ADRESSEN.DBF"})
                EXPECT_LT(disk->synced(file), marked) << file << "\n" << disk->text();
        }
    };
    ASSERT_NO_FATAL_FAILURE(postedBy(0, "", false));
    const std::vector<std::string> whole = left("K100");
    ASSERT_EQ(whole, (std::vector<std::string>{
                         "archive 500.00 " + kPayday.toDtos() + " J 1200 Buchhandlung Müller & Söhne 10000 20261201 "
                             "Rechnung " + kMueller + " Q1",
                         "journal " + line("1200", "10000", 50000)[0] + line("1200", "10000", 50000)[1] +
                             line("1200", "10000", 50000)[2],
                         "journal " + line("8736", "10000", 600)[0] + line("8736", "10000", 600)[1] +
                             line("8736", "10000", 600)[2],
                         "journal " + line("8735", "10000", 400)[0] + line("8735", "10000", 400)[1] +
                             line("8735", "10000", 400)[2],
                         "dunning N", "latest " + kPayday.toDtos()}));
    for (size_t n = 0; n < steps.size(); ++n) {
        SCOPED_TRACE(steps[n]);
        ASSERT_NO_FATAL_FAILURE(postedBy(n + 1, steps[n], n % 2 == 0));
        EXPECT_EQ(left("K" + std::to_string(101 + n)), whole);
    }
    // A power cut after the log's row and some steps reached the disk, before the log's index did (it goes
    // with the steps): the index lacking the row's key is rebuilt when the log is opened, and the payment
    // is completed.
    {
        SCOPED_TRACE("power cut before the log's index");
        std::filesystem::path logIndex;
        for (const auto& e : std::filesystem::directory_iterator(
                 std::filesystem::path(zem::GenFname("WVerbLog", Value(), Value("D"))).parent_path()))
            if (QString::fromStdString(e.path().filename().string()).toUpper() == "WVERBLOG.CDX")
                logIndex = e.path();
        ASSERT_FALSE(logIndex.empty());
        const std::filesystem::path before = logIndex.string() + ".before";
        std::filesystem::copy_file(logIndex, before, std::filesystem::copy_options::overwrite_existing);
        ASSERT_NO_FATAL_FAILURE(postedBy(steps.size() + 1, "payment-journal", true, [&] {
            std::filesystem::copy_file(before, logIndex, std::filesystem::copy_options::overwrite_existing);
        }));
        EXPECT_EQ(left("K" + std::to_string(101 + steps.size())), whole);
    }
    // Each payment's log row is done, and each archive row has an identity of its own.
    const auto logRows = rows("WVerbLog", "BELEGART", "Z", {"STATUS"});
    EXPECT_EQ(logRows, std::vector<std::vector<std::string>>(steps.size() + 2, {"F"}));
    std::set<std::string> identities;
    for (const auto& r : rows("WZlgEin", "DATAREFNRR", "Q1", {"DATAREFNR"}))
        identities.insert(r[0]);
    EXPECT_EQ(identities.size(), steps.size() + 2);
    EXPECT_FALSE(identities.count(""));
    zem::NeUse(Value(), Value("KADR"));
}

// What a power cut may leave of a payment posted alone: its log row reaches the disk before any step writes,
// and every file a step wrote before the log's row is written done again (a row done on disk over steps
// that are not would never be completed). A kill does not show this: the written pages survive it.
TEST_F(Payment, APaymentAloneReachesTheDiskLogFirstAndItsStepsBeforeItsEnd)
{
    std::vector<uint32_t> recs;
    ASSERT_NO_FATAL_FAILURE(seedItems({{{"RECHNUNG", Value("D1")}, {"DATAREFNRK", Value(kMueller)},
                                        {"SUMMEB", Value(510)}, {"MITMWST", Value("J")}, {"VERMWST_1", Value(60)},
                                        {"VERMWST_2", Value(40)}}},
                                      recs));
    openList();
    answers = {1, 1};
    std::optional<w32test::DiskOrder> disk(std::in_place);
    post(recs[0], 500, "Bank");
    // The steps' files go to the disk beside what comes next; the row is marked done once they are there.
    doc::WVerbSettle();
    const std::vector<std::string> events = disk->all();
    const std::string order = disk->text();
    disk.reset();
    const auto at = [&](const std::string& event) {
        return size_t(std::find(events.begin(), events.end(), event) - events.begin());
    };
    ASSERT_EQ(rows("DtvBuch", "RECHNR", "D1", {"KONTO"}).size(), 3u) << "the payment was not posted";
    const size_t logged = at("payment-log");
    ASSERT_LT(logged, events.size()) << order;
    for (const char* file : {"WVERBLOG.DBF", "WVERBLOG.FPT"})
        EXPECT_LT(at("synced " + std::string(file)), logged) << file << "\n" << order;
    // The steps' files after the log row, each before the row is marked done and before the log's table is
    // flushed again (its index goes with the steps: one that lacks the row's key is rebuilt at the open).
    size_t logAgain = at("payment-done");
    ASSERT_LT(logAgain, events.size()) << order;
    for (size_t i = logged; i < events.size(); ++i)
        if (events[i] == "synced WVERBLOG.DBF")
            logAgain = std::min(logAgain, i);
    for (const char* file : {"WZLGEIN.DBF", "WZLGEIN.CDX", "DTVBUCH.DBF", "DTVBUCH.CDX", "WOPDEB.DBF",
                             "ADRESSEN.DBF", "MVALUES.DBF", "WVERBLOG.CDX"}) {
        const auto synced = std::find(events.begin() + std::ptrdiff_t(logged), events.end(),
                                      "synced " + std::string(file));
        EXPECT_LT(size_t(synced - events.begin()), logAgain) << file << "\n" << order;
    }
}

// A power cut after any sync of a payment (the disk keeping what each sync forced and nothing more): every
// table opened afterwards, as the next station opens it, agrees with each tag of its index. The payment
// settles an item that is not the table's last, and marks its log row done (its status key).
TEST_F(Payment, APowerCutAtAnySyncOfAPaymentLeavesEveryTagAgreeingWithItsTable)
{
    std::vector<uint32_t> recs;
    ASSERT_NO_FATAL_FAILURE(seedItems({{{"RECHNUNG", Value("D1")}, {"DATAREFNRK", Value(kMueller)},
                                        {"SUMMEB", Value(510)}, {"MITMWST", Value("J")}, {"VERMWST_1", Value(60)},
                                        {"VERMWST_2", Value(40)}},
                                       {{"RECHNUNG", Value("D2")}, {"DATAREFNRK", Value(kMueller)},
                                        {"SUMMEB", Value(100)}}},
                                      recs));
    openList();
    answers = {1, 1};
    std::optional<w32test::PowerCuts> cuts(std::in_place, temp.path());
    post(recs[0], 500, "Bank");
    doc::WVerbSettle();
    ASSERT_EQ(rows("DtvBuch", "RECHNR", "D1", {"KONTO"}).size(), 3u) << "the payment was not posted";
    ASSERT_GT(cuts->points(), 5u);
    const oxa::test::TempDir disk("oxa-powercut");
    EXPECT_EQ(w32test::faultsAtEveryCut(*cuts, disk.path() / "cut"), std::vector<std::string>{});
}

// Every row of the table at path (a disk other than the installation's), read as the next station opens it.
std::vector<std::map<std::string, std::string>> rowsAt(const std::filesystem::path& path)
{
    std::vector<std::map<std::string, std::string>> out;
    const int selected = dbe::Select();
    if (!dbe::DbUseArea(true, "FOXCDX", path.string(), "IMAGEROWS", true, true))
        return {{{"", "not open: " + path.string()}}};
    dbe::WorkArea* wa = dbe::current();
    if (dbe::OrderLayer* orders = dbe::OrderLayer::of(*wa))
        orders->setFocus(*wa, 0);
    for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
        if (!wa->goTo(r) || wa->deleted())
            continue;
        std::map<std::string, std::string> row;
        for (int i = 1; i <= wa->fieldCount(); ++i)
            row[xb::upperAscii(wa->field(i).name)] = xb::trimBlanks(text(wa->fieldGet(i)));
        out.push_back(std::move(row));
    }
    dbe::DbCloseArea();
    dbe::DbSelectArea(selected);
    return out;
}

// Payments posted one after the other from the list, the power cut after any sync of theirs while the disk
// writes the memo files last of the files one flush forces at once; then another station starts on that disk,
// posts one more payment and is started again (each start completing what died). Each payment is whole (its
// archive row, its bank line once, its item settled) or untouched, no bank line is there twice, no log row is
// left running, and every table the payments write checks clean after the cut and after the further payment.
TEST_F(Payment, PaymentsInARowCutAtAnySyncAreEachWholeOrUntouched)
{
    namespace fs = std::filesystem;
    constexpr size_t kPaid = 4;
    const auto invoice = [](size_t i) { return "S" + std::to_string(i + 1); };
    const auto amount = [](size_t i) { return 60.0 + 3.0 * double(i); };
    std::vector<Fields> seeds;
    for (size_t i = 0; i <= kPaid; ++i)
        seeds.push_back({{"RECHNUNG", Value(invoice(i))}, {"DATAREFNRK", Value(kMueller)},
                         {"DATAREFNR", Value("90000" + std::to_string(20000 + i))}, {"SUMMEB", Value(amount(i))}});
    std::vector<uint32_t> recs;
    ASSERT_NO_FATAL_FAILURE(seedItems(seeds, recs));
    openList();
    answers = std::deque<int>(4 * kPaid, 1);
    dbe::setSyncLastHook(
        [](const std::string& path) { return QString::fromStdString(path).toUpper().endsWith(".FPT"); });
    struct Unhook {
        ~Unhook() { dbe::setSyncLastHook(nullptr); }
    } unhook;
    std::optional<w32test::PowerCuts> cuts(std::in_place, temp.path());
    for (size_t i = 0; i < kPaid; ++i)
        post(recs[i], amount(i), "Bank");
    doc::WVerbSettle();
    dbe::setSyncLastHook(nullptr);
    for (size_t i = 0; i < kPaid; ++i)
        ASSERT_EQ(journal(invoice(i)).size(), 1u) << "payment " << i + 1 << " was not posted";
    const size_t points = cuts->points();
    ASSERT_GT(points, 4 * kPaid);

    const oxa::test::TempDir disk("oxa-powercut");
    const fs::path root = temp.path();
    // The disks' indexes that trail their tables are rebuilt at the open, which says so.
    dbe::setEngineNoteHook([](const std::string&) {});
    struct Unnote {
        ~Unnote() { dbe::setEngineNoteHook(nullptr); }
    } unnote;
    // The tables the payments write, below the installation.
    std::vector<fs::path> written;
    for (const fs::path& t : cuts->build(points, disk.path() / "all"))
        written.push_back(t.lexically_relative(disk.path() / "all"));
    fs::remove_all(disk.path() / "all");
    const auto at = [&](const fs::path& dir, const char* table) {
        return dir / fs::path(zem::GenFname(table, Value(), Value("D"))).lexically_relative(root);
    };
    // The disk after the first n syncs: the tables as they left it, every other file of the installation.
    const auto image = [&](size_t n, const fs::path& dir) {
        cuts->build(n, dir);
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            const fs::path to = dir / e.path().lexically_relative(root);
            const std::string ext = xb::upperAscii(e.path().extension().string());
            if (e.is_directory())
                fs::create_directories(to);
            else if (e.is_regular_file() && ext != ".DBF" && ext != ".CDX" && ext != ".FPT" && !fs::exists(to))
                fs::copy_file(e.path(), to);
        }
    };
    const auto faults = [&](const fs::path& dir) {
        std::vector<fs::path> tables;
        for (const fs::path& t : written)
            tables.push_back(dir / t);
        return w32test::tableFaults(tables);
    };
    // What each payment left on a disk: "whole", "untouched" or what it is instead.
    const auto states = [&](const fs::path& dir) {
        std::vector<std::string> out;
        const auto archive = rowsAt(at(dir, "WZlgEin"));
        const auto lines = rowsAt(at(dir, "DtvBuch"));
        const auto items = rowsAt(at(dir, "Wopdeb"));
        std::set<std::string> seen;
        for (const auto& l : lines) {
            const std::string line =
                l.at("RECHNR") + " " + l.at("KONTO") + " " + l.at("GKONTO") + " " + l.at("ERLOES0");
            if (!seen.insert(line).second)
                out.push_back("line twice: " + line);
        }
        for (size_t i = 0; i <= kPaid; ++i) {
            const auto count = [&](const auto& rows, const char* field) {
                return long(
                    std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return r.at(field) == invoice(i); }));
            };
            const long archived = count(archive, "RECHNUNG"), booked = count(lines, "RECHNR"),
                       open = count(items, "RECHNUNG");
            std::string state = "archive " + std::to_string(archived) + ", lines " + std::to_string(booked) +
                                ", item " + std::to_string(open);
            if (archived == 1 && booked == 1 && open == 0)
                state = "whole";
            else if (archived == 0 && booked == 0 && open == 1)
                state = "untouched";
            out.push_back(invoice(i) + " " + state);
        }
        for (const auto& r : rowsAt(at(dir, "WVerbLog")))
            if (r.at("STATUS") == "L")
                out.push_back("running " + r.at("DATAREFNR") + " " + r.at("NUMMER"));
        return out;
    };
    // Three disks at a time, each with its station.
    constexpr size_t kBeside = 3;
    for (size_t first = 0; first <= points; first += kBeside) {
        std::vector<std::unique_ptr<oxatest::StartedChild>> stations;
        std::vector<fs::path> dirs;
        for (size_t n = first; n <= points && n < first + kBeside; ++n) {
            const fs::path dir = disk.path() / ("cut" + std::to_string(n));
            image(n, dir);
            const std::string where =
                "after sync " + std::to_string(n) + (n ? " (" + cuts->fileOf(n - 1) + ")" : std::string());
            EXPECT_EQ(faults(dir), std::vector<std::string>{}) << where;
            stations.push_back(std::make_unique<oxatest::StartedChild>(
                "/proc/self/exe", std::vector<std::string>{"--gtest_filter=PaymentChild.PostsTheNamedPayment"},
                oxatest::Limits{300, 0,
                                {{"OXA_PAYMENT_ROOT", dir.string()}, {"OXA_PAYMENT_REC", std::to_string(recs[kPaid])},
                                 {"OXA_PAYMENT_AMOUNT", xb::xbStr(amount(kPaid), -1, 2)}, {"OXA_PAYMENT_RECOVER", "1"},
                                 {"QT_QPA_PLATFORM", "offscreen"}},
                                {}}));
            dirs.push_back(dir);
        }
        for (size_t k = 0; k < stations.size(); ++k) {
            const size_t n = first + k;
            SCOPED_TRACE("after sync " + std::to_string(n) + (n ? " (" + cuts->fileOf(n - 1) + ")" : std::string()));
            const oxatest::ChildRun r = stations[k]->finish();
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            for (const std::string& s : states(dirs[k]))
                EXPECT_TRUE(s.ends_with(" whole") || (s.ends_with(" untouched") && s != invoice(kPaid) + " untouched"))
                    << s;
            EXPECT_EQ(faults(dirs[k]), std::vector<std::string>{});
            fs::remove_all(dirs[k]);
        }
    }
}

// A payment whose station died after its log row is completed from the plan the row reaches only when that
// plan is the row's own. A row whose plan never reached the disk (its pointer past the end of the log's memo
// file) or that reaches another row's plan (a later payment's plan written where the lost one was to go) is
// set aside: nothing of it is posted, the other payment stays as it was, the event log names it. A plan as an
// earlier version wrote it (naming no row) is completed as before.
TEST_F(Payment, ARecoveryCompletesAPaymentOnlyFromItsOwnPlan)
{
    namespace fs = std::filesystem;
    enum class Plan { PastTheEnd, Others, Unnamed };
    struct Case {
        const char* what;
        Plan plan;
        const char* crashAt;
        bool whole;  // the killed payment is completed (else untouched)
    };
    const Case cases[] = {{"its plan never reached the disk", Plan::PastTheEnd, "payment-log", false},
                          {"its pointer reaches another payment's plan", Plan::Others, "payment-log", false},
                          {"a plan naming no row", Plan::Unnamed, "payment-archive", true}};
    std::vector<Fields> seeds;
    for (size_t i = 0; i < 2 * std::size(cases); ++i)
        seeds.push_back({{"RECHNUNG", Value("V" + std::to_string(i + 1))}, {"DATAREFNRK", Value(kMueller)},
                         {"DATAREFNR", Value("90000" + std::to_string(30000 + i))},
                         {"SUMMEB", Value(50.0 + double(i))}});
    std::vector<uint32_t> recs;
    ASSERT_NO_FATAL_FAILURE(seedItems(seeds, recs));
    const fs::path logTable = zem::GenFname("WVerbLog", Value(), Value("D"));
    fs::path logMemo;
    for (const auto& e : fs::directory_iterator(logTable.parent_path()))
        if (xb::upperAscii(e.path().filename().string()) == "WVERBLOG.FPT")
            logMemo = e.path();
    ASSERT_FALSE(logMemo.empty());
    // The log's row of a payment (its record number, 0 when there is none) and the place of its PLAN pointer.
    struct LogRow {
        uint32_t rec = 0;
        uint64_t planAt = 0;
        size_t planLen = 0;
    };
    const auto logRowOf = [&](const std::string& invoice) {
        LogRow out;
        const int selected = dbe::Select();
        EXPECT_TRUE(dbe::DbUseArea(true, "FOXCDX", logTable.string(), "RAWLOG", true, true));
        dbe::WorkArea* wa = dbe::current();
        const int plan = wa->fieldPos("PLAN");
        for (uint32_t r = 1; r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && xb::trimBlanks(wa->fieldGet(wa->fieldPos("NUMMER")).toStr()) == invoice) {
                out.rec = r;
                out.planAt = wa->headerLength() + uint64_t(r - 1) * wa->recordLength() + wa->field(plan).offset;
                out.planLen = size_t(wa->field(plan).len);
            }
        dbe::DbCloseArea();
        dbe::DbSelectArea(selected);
        return out;
    };
    const auto status = [&](const std::string& invoice) {
        for (const auto& r : rowsAt(logTable))
            if (r.at("NUMMER") == invoice)
                return r.at("STATUS") + " " + r.at("SCHRITT");
        return std::string("none");
    };
    const auto posted = [&](const std::string& invoice) {
        return std::to_string(rows("WZlgEin", "RECHNUNG", invoice, {"BEZAHLT"}).size()) + " archived, " +
               std::to_string(journal(invoice).size()) + " lines, " +
               std::to_string(rows("Wopdeb", "RECHNUNG", invoice, {"BEZAHLT"}).size()) + " open";
    };
    const std::string whole = "1 archived, 1 lines, 0 open", untouched = "0 archived, 0 lines, 1 open";
    for (size_t c = 0; c < std::size(cases); ++c) {
        const Case& k = cases[c];
        SCOPED_TRACE(k.what);
        const std::string other = "V" + std::to_string(2 * c + 1), killed = "V" + std::to_string(2 * c + 2);
        ASSERT_EQ(station(temp.path(), recs[2 * c], 50.0 + double(2 * c)).status, 0);
        ASSERT_EQ(posted(other), whole);
        const std::string memoBefore = oxatest::slurp(logMemo.string());
        const oxatest::ChildRun r = station(temp.path(), recs[2 * c + 1], 51.0 + double(2 * c), k.crashAt);
        ASSERT_EQ(r.signal, SIGKILL) << r.out << r.err;
        w32test::waitForTheLocksOfTheKilled({"WVerbLog", "Wopdeb", "WZlgEin", "DtvBuch"});
        const LogRow row = logRowOf(killed);
        ASSERT_NE(row.rec, 0u);
        if (k.plan == Plan::PastTheEnd) {
            // A power cut after the log's table reached the disk and before its memo file did.
            std::ofstream(logMemo, std::ios::binary | std::ios::trunc) << memoBefore;
        } else if (k.plan == Plan::Others) {
            const LogRow theirs = logRowOf(other);
            std::string pointer(theirs.planLen, '\0');
            std::ifstream(logTable, std::ios::binary)
                .seekg(std::streamoff(theirs.planAt))
                .read(pointer.data(), std::streamsize(pointer.size()));
            std::fstream f(logTable, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(std::streamoff(row.planAt)).write(pointer.data(), std::streamsize(pointer.size()));
        } else {
            ASSERT_TRUE(zem::NeUse(Value("WVerbLog"), Value("OLDPLAN")));
            dbe::WorkArea* wa = dbe::areaByAlias("OLDPLAN");
            ASSERT_TRUE(wa->goTo(row.rec) && wa->lockRecord(row.rec));
            const std::string plan = wa->fieldGet(wa->fieldPos("PLAN")).toStr();
            ASSERT_TRUE(plan.starts_with("log\t")) << plan;
            ASSERT_TRUE(wa->fieldPut(wa->fieldPos("PLAN"), Value(plan.substr(plan.find('\n') + 1))));
            ASSERT_TRUE(wa->commit());
            wa->unlock();
            zem::NeUse(Value(), Value("OLDPLAN"));
        }
        EXPECT_EQ(doc::WVerbRecover(), k.whole ? 1 : 0);
        EXPECT_EQ(posted(killed), k.whole ? whole : untouched);
        EXPECT_EQ(posted(other), whole);
        EXPECT_EQ(status(killed), k.whole ? "F fertig" : "A verworfen");
        bool told = false;
        for (const auto& e : rowsAt(zem::GenFname("RunError", Value("C"), Value("D"))))
            told |= e.at("DURCHF").find("Zahlung zu Beleg " + killed + ": abgebrochene Verbuchung verworfen") !=
                    std::string::npos;
        EXPECT_EQ(told, !k.whole);
        // Set aside for good: the next recovery finds nothing, and the item can be paid again.
        EXPECT_EQ(doc::WVerbRecover(), 0);
        if (!k.whole) {
            ASSERT_EQ(station(temp.path(), recs[2 * c + 1], 51.0 + double(2 * c)).status, 0);
            EXPECT_EQ(posted(killed), whole);
        }
        EXPECT_EQ(w32test::tableFaults(w32test::PowerCuts::tablesBelow(logTable.parent_path())),
                  std::vector<std::string>{});
    }
}

}  // namespace

namespace {

// The dialog "Zahlungsdifferenzen" as the clerk works it: amounts typed, accounts typed into the boxes,
// ended by Enter, the button, the close box or Esc; each step as the keys and the mouse send it.
class Differences : public Payment {
protected:
    enum class Do { Amount, Account, Enter, Button, Close, Esc, Rest, Twice };
    struct Step {
        Do what;
        int row = 0;            // 1 to 3
        std::string text = {};  // typed, or the open rest shown
        bool pink = false;      // the rest's colour (else blue)
    };
    // The open-rest text of the dialog.
    static std::shared_ptr<xbp::XbpStatic> restLabel(zem::XbpZemDialog& d)
    {
        for (const auto& t : partsOf<xbp::XbpStatic>(d))
            if (t->caption.toStr().ends_with(" EUR"))
                return t;
        return nullptr;
    }
    // Runs the steps in the dialog opened for the difference; the result.
    Value run(double difference, const std::vector<Step>& steps)
    {
        int calls = 0;
        auto forced = std::make_shared<bool>(false);
        op::setDifferencesHook([&](const std::shared_ptr<zem::XbpZemDialog>& d) {
            if (++calls > 1)
                return;  // the second call of a Twice step
            // Steps that did not end the dialog leave it to the close box, after a while, and the test fails;
            // a step that failed on the way closes it at once.
            struct Ends {
                std::shared_ptr<zem::XbpZemDialog> d;
                std::shared_ptr<bool> forced;
                bool complete = false;
                ~Ends()
                {
                    if (!complete) {
                        d->callSlot("close", Value(), Value());
                        return;
                    }
                    QTimer::singleShot(3000, [w = std::weak_ptr<zem::XbpZemDialog>(d), f = forced] {
                        if (auto open = w.lock(); open && open->isCreated()) {
                            *f = true;
                            open->callSlot("close", Value(), Value());
                        }
                    });
                }
            } ends{d, forced};
            const auto amounts = amountFields(*d);
            const auto boxes = comboBoxes(*d);
            ASSERT_EQ(amounts.size(), 3u);
            ASSERT_EQ(boxes.size(), 3u);
            for (const Step& s : steps) {
                SCOPED_TRACE(int(s.what));
                switch (s.what) {
                case Do::Amount: typeInto(amounts[size_t(s.row - 1)], s.text); break;
                case Do::Account:
                    xbp::setAppFocus(boxes[size_t(s.row - 1)]);
                    type(boxes[size_t(s.row - 1)], s.text);
                    break;
                case Do::Enter: press(amounts[0], Qt::Key_Return); break;
                case Do::Button: click(okButton(*d)); break;
                case Do::Close: d->callSlot("close", Value(), Value()); break;
                case Do::Esc:
                    xbp::setAppFocus(amounts[0]);
                    settle();
                    QTest::keyClick(keytest::keyWindow(amounts[0]->widget()), Qt::Key_Escape);
                    break;
                case Do::Rest: {
                    auto rest = restLabel(*d);
                    ASSERT_TRUE(rest);
                    EXPECT_EQ(xb::trimBlanks(rest->caption.toStr()), s.text);
                    EXPECT_EQ(rest->widget()->palette().color(QPalette::WindowText),
                              xbp::colorFromXb(s.pink ? xb::xbe::clr::PINK : xb::xbe::clr::BLUE));
                    break;
                }
                case Do::Twice: {
                    Value args[] = {Value(listAlias()), Value("532M"), Value(), Value(1.0), Value(532)};
                    EXPECT_TRUE(xb::callFunction("WOpdEnterDivBuch", xb::Args(args)).isNil());
                    EXPECT_TRUE(d->isVisible()) << "the open dialog is fronted";
                    break;
                }
                }
            }
            ends.complete = true;
        });
        Value args[] = {Value(listAlias()), Value("532M"), Value(), Value(difference), Value(532)};
        const Value result = xb::callFunction("WOpdEnterDivBuch", xb::Args(args));
        op::setDifferencesHook({});
        settle();
        EXPECT_FALSE(window("532MDIV_B")) << "the dialog is gone";
        EXPECT_FALSE(*forced) << "the steps did not end the dialog";
        return result;
    }
    static std::string rowsOf(const Value& result)
    {
        if (!result.isArray())
            return "NIL";
        std::string out;
        for (const Value& r : result.asArray().items)
            out += text(r[0]) + "->" + std::to_string(std::llround(r[1].toNum())) + " ";
        return out;
    }
};

TEST_F(Differences, RowsAccountsAndTheWaysOut)
{
    openList();
    ASSERT_TRUE(list());
    struct Case {
        const char* name;
        double difference;
        std::vector<Step> steps;
        std::vector<int> shown;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"started and left by Esc", 12.50, {{Do::Rest, 0, "0,00 EUR"}, {Do::Esc}}, {}, "NIL"},
        {"rows 1 and 3 add up, Enter", 12.50,
         {{Do::Amount, 1, "2.50"}, {Do::Rest, 0, "-2,50 EUR", true}, {Do::Amount, 3, "10.00"},
          {Do::Rest, 0, "0,00 EUR"}, {Do::Account, 1, "Postbank"}, {Do::Account, 3, "Bank"}, {Do::Enter}},
         {}, "2.50->1210 10.00->1200 "},
        {"0.01 open: Enter and the button refused, the close box cancels", 12.50,
         {{Do::Amount, 3, "12.49"}, {Do::Account, 3, "Bank"}, {Do::Rest, 0, "0,01 EUR", true}, {Do::Enter},
          {Do::Button}, {Do::Close}},
         {2607, 2607}, "NIL"},
        {"a row without account is refused until it has one", 12.50,
         {{Do::Button}, {Do::Account, 3, "Bank"}, {Do::Button}}, {2607}, "12.50->1200 "},
        {"an account no bank has", 12.50, {{Do::Account, 3, "Kasse"}, {Do::Button}, {Do::Esc}}, {2607}, "NIL"},
        {"a negative difference", -12.50, {{Do::Rest, 0, "0,00 EUR"}, {Do::Account, 3, "Bank"}, {Do::Button}}, {},
         "-12.50->1200 "},
        {"a second call while it is open", 5, {{Do::Twice}, {Do::Esc}}, {}, "NIL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        EXPECT_EQ(rowsOf(run(c.difference, c.steps)), c.result);
        EXPECT_EQ(shown, c.shown);
    }
}

// The dialog's start: rows 0, 0 and the whole difference, empty boxes offering the bank accounts, the focus
// in row 1; as a picture.
TEST_F(Differences, StartValuesAsPicture)
{
    openList();
    Value result("not run");
    op::setDifferencesHook([&](const std::shared_ptr<zem::XbpZemDialog>& d) {
        settle();
        EXPECT_EQ(d->getTitle(), "Zahlungsdifferenzen");
        const auto amounts = amountFields(*d);
        const auto boxes = comboBoxes(*d);
        ASSERT_EQ(amounts.size(), 3u);
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(amounts[0]->m(zem::GM::value).toNum(), 0);
        EXPECT_EQ(amounts[1]->m(zem::GM::value).toNum(), 0);
        EXPECT_EQ(amounts[2]->m(zem::GM::value).toNum(), 12.5);
        for (const auto& b : boxes) {
            EXPECT_EQ(xb::trimBlanks(b->editBuffer()), "");
            std::vector<std::string> items;
            const Value offered = b->getItems();
            for (const Value& v : offered.asArray().items)
                items.push_back(xb::trimBlanks(v.toStr()));
            EXPECT_EQ(items, (std::vector<std::string>{"Bank", "Postbank"}));
        }
        EXPECT_EQ(xbp::appFocus(), amounts[0]);
        EXPECT_TRUE(amounts[2]->currentPos().y > amounts[0]->currentPos().y) << "row 1 lowest, row 3 under the captions";
        const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/openitems_differences.png"));
        EXPECT_TRUE(d->widget()->grab().save(path));
        EXPECT_GT(QFileInfo(path).size(), 1000);
        d->callSlot("close", Value(), Value());
    });
    Value args[] = {Value(listAlias()), Value("532M"), Value(), Value(12.5), Value(532)};
    result = xb::callFunction("WOpdEnterDivBuch", xb::Args(args));
    EXPECT_TRUE(result.isNil());
}

}  // namespace
