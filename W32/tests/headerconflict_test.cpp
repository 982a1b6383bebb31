// Two workstations change the remark of one unposted invoice in their header masks, by keys: the one that
// saves second is asked once (question 2462) whether its text goes over the other's, answers it by a key on
// the box, and that answer decides what the invoice holds. Each station is a process of its own. Also a
// customer number the header refuses, typed by keys.
#include "W32/tests/boxbykeys.h"
#include "W32/tests/docfixture.h"
#include "W32/tests/stations.h"
#include "W32/tests/transfersfixture.h"
#include "WFUNX/mask/binding.h"
#include "platform/value/text.h"

#include "app/tests/childrun.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace fsys = std::filesystem;

constexpr int kInvoices = 551;
// The demo customer the invoices are made for (invoices take customer numbers from 20000 on).
constexpr const char* kCustomerRef = "0000000101";
constexpr const char* kCustomer = "20001";

// The session's helpers for the other station, which logs in without the fixture.
struct Helpers : Session {
    using Session::drain;
    using Session::field;
};

std::string headerAlias() { return zem::MskAliasget(Value(kInvoices), Value(2)).toStr(); }
std::shared_ptr<zem::XbpZemDialog> headerMask() { return zem::XbpZemDialog::of(zem::MskGet(Value("551M"))); }

// Waits for a file another station writes, handling this program's events meanwhile.
bool awaitFile(const fsys::path& file, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!fsys::exists(file)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents();
        xb::xbp::dispatchPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Error protocols the program wrote anywhere in the installation.
std::vector<std::string> errorProtocols(const fsys::path& root)
{
    std::vector<std::string> found;
    for (const auto& e : fsys::recursive_directory_iterator(root, fsys::directory_options::skip_permission_denied))
        if (xb::upperAscii(e.path().filename().string()).starts_with("ZEMERROR."))
            found.push_back(e.path().string());
    return found;
}

// The invoice as its table holds it now, read through a work area of its own (empty when there is none).
transfertest::Row storedInvoice(const std::string& number)
{
    for (const transfertest::Row& r : transfertest::rowsOf("Wrech"))
        if (xb::trimBlanks(r.at("RECHNUNG").toStr()) == number)
            return r;
    return {};
}

// The remark the invoice holds in its table as stored now.
std::string storedRemark(const std::string& number)
{
    const transfertest::Row r = storedInvoice(number);
    return r.empty() ? "(no invoice " + number + ")" : xb::trimBlanks(r.at("RECHTEXT").toStr());
}

// The remark field of the header mask clicked, its text marked by Ctrl+A and typed over.
void typeRemark(const std::shared_ptr<zem::XbpGet>& remark, const std::string& text)
{
    ASSERT_TRUE(remark && remark->widget());
    // The clerk's click brings the mask's window to the front.
    QWidget* window = remark->widget()->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 30000));
    QTest::mouseClick(remark->widget(), Qt::LeftButton, Qt::NoModifier, remark->widget()->rect().center());
    Helpers::drain();
    QWindow* w = keytest::keyWindow(remark->widget());
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    for (char c : text)
        QTest::keyClick(w, c);
    Helpers::drain();
}

// Ctrl+S in the remark field: the mask saves its record.
void save(const std::shared_ptr<zem::XbpGet>& remark)
{
    QTest::keyClick(keytest::keyWindow(remark->widget()), Qt::Key_S, Qt::ControlModifier);
    for (int i = 0; i < 20; ++i)
        Helpers::drain();
}

// What a station's boxes were: the questions 2462 and their answers, and the numbers of any other box.
struct Asked {
    int questions = 0;
    std::vector<int> answers, others;
    bool named = true;  // every question names the field by its label and shows both texts
};
Asked sorted(const std::vector<BoxesByKeys::Box>& boxes)
{
    Asked a;
    for (const auto& b : boxes)
        if (b.id == zem::msg::StoredElsewhere) {
            ++a.questions;
            a.answers.push_back(b.answer);
            // the box's lines joined again: it wraps at 79 characters, a ";" and blanks ending each line
            std::string text;
            for (char ch : b.text)
                if (ch != ';' && !(ch == ' ' && !text.empty() && text.back() == ' '))
                    text += ch;
                else if (ch == ';' && !text.empty() && text.back() != ' ')
                    text += ' ';
            a.named = a.named && text.find("Bemerkung: gespeichert \"") != std::string::npos &&
                      text.find("Ihre Eingabe") != std::string::npos;
        } else {
            a.others.push_back(b.id);
        }
    return a;
}

// The other station: this program run again with OXA_CONFLICT_ROOT set logs in on that installation,
// opens the invoice list, shows invoice OXA_CONFLICT_INVOICE in its header mask and types
// OXA_CONFLICT_TEXT over its remark; says "ready", saves by Ctrl+S once told "go", answers every box by the
// key OXA_CONFLICT_KEY, prints what it was asked and says "saved".
TEST(HeaderConflictChild, SavesTheRemarkWhenTold)
{
    const char* root = std::getenv("OXA_CONFLICT_ROOT");
    if (!root)
        GTEST_SKIP() << "started by the two-station test as the other station";
    const fsys::path dir = std::getenv("OXA_CONFLICT_DIR");
    const std::string number = std::getenv("OXA_CONFLICT_INVOICE");
    ASSERT_TRUE(startStation(root));
    BoxesByKeys boxes(nullptr, std::getenv("OXA_CONFLICT_KEY")[0] == 'J' ? Qt::Key_J : Qt::Key_N);
    xb::macroEval("Wrechnung()");
    Helpers::drain();
    dbe::WorkArea* wa = dbe::areaByAlias(headerAlias());
    ASSERT_TRUE(wa);
    bool found = false;
    for (uint32_t r = 1; r <= wa->lastRec() && !found; ++r) {
        wa->goTo(r);
        found = !wa->deleted() && xb::trimBlanks(wa->fieldGet(wa->fieldPos("RECHNUNG")).toStr()) == number;
    }
    ASSERT_TRUE(found) << number;
    // Enter in the list, standing on the invoice, shows it in the header mask.
    auto list = zem::XbpZemBrowse::of(zem::MskGetTb(Value(std::to_string(kInvoices))));
    ASSERT_TRUE(list);
    list->refreshAll();
    xb::xbp::setAppFocus(list);
    Helpers::drain();
    QTest::keyClick(keytest::keyWindow(list->widget()), Qt::Key_Return);
    Helpers::drain();
    auto mask = headerMask();
    ASSERT_TRUE(mask);
    auto remark = Helpers::field(*mask->drawingArea(), "->RECHTEXT");
    typeRemark(remark, std::getenv("OXA_CONFLICT_TEXT"));
    std::ofstream(dir / "ready");
    ASSERT_TRUE(awaitFile(dir / "go", 600));
    save(remark);
    const Asked a = sorted(boxes.boxes);
    std::printf("questions=%d answers=%s others=%s changed=%d named=%d\n", a.questions,
                ::testing::PrintToString(a.answers).c_str(), ::testing::PrintToString(a.others).c_str(),
                int(zem::ZemHasChanged(*mask)), int(a.named));
    std::fflush(stdout);
    std::ofstream(dir / "saved");
}

class HeaderConflict : public DocSession {
protected:
    void SetUp() override
    {
        DocSession::SetUp();
        if (HasFatalFailure())
            return;
        // The first demo customer gets an invoice customer's number.
        giveCustomerNumber(kCustomerRef, kCustomer);
        if (HasFatalFailure())
            return;
        runText("Wrechnung");
        shown.clear();
    }
};

// Both stations show the new invoice and type a remark; one saves, then the other, whose question is
// answered by J or N on its box. The second save is asked once, the first never; Ja stores the second
// text, Nein keeps the first. No other box, no error protocol, both programs go on (the other ends its
// run normally), and nothing is left to save.
TEST_F(HeaderConflict, TwoStationsSavingTheRemarkAskOnceAndTheLastAnswerWins)
{
    const struct {
        const char* what;
        bool hereFirst;  // this station saves first, the other is asked
        char key;        // the answer of the station asked
        bool secondWins;
    } cases[] = {
        {"here first, there Ja", true, 'J', true},
        {"here first, there Nein", true, 'N', false},
        {"there first, here Ja", false, 'J', true},
        {"there first, here Nein", false, 'N', false},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++run;
        auto list = zem::XbpZemBrowse::of(zem::MskGetTb(Value(std::to_string(kInvoices))));
        ASSERT_TRUE(list);
        press(list, Qt::Key_N, Qt::AltModifier);
        ASSERT_TRUE(typeInto(field(*headerMask()->drawingArea(), "->KUNR"), kCustomer));
        const std::string number = xb::trimBlanks(text(headerAlias(), "RECHNUNG"));
        const std::string here = "Hier " + std::to_string(run), there = "Dort " + std::to_string(run);

        const fsys::path dir = temp.path() / ("station" + std::to_string(run));
        fsys::create_directories(dir);
        oxatest::ChildRun other;
        std::atomic<bool> ended{false};
        std::thread station([&] {
            other = oxatest::runChild("/proc/self/exe", {"--gtest_filter=HeaderConflictChild.SavesTheRemarkWhenTold"},
                                      {600, 0,
                                       {{"OXA_CONFLICT_ROOT", temp.path().string()},
                                        {"OXA_CONFLICT_DIR", dir.string()},
                                        {"OXA_CONFLICT_INVOICE", number},
                                        {"OXA_CONFLICT_TEXT", there},
                                        {"OXA_CONFLICT_KEY", std::string(1, c.key)},
                                        {"QT_QPA_PLATFORM", "offscreen"}},
                                       {}});
            ended = true;
        });
        const auto stationEnds = [&] {
            while (!ended) {
                QCoreApplication::processEvents();
                xb::xbp::dispatchPendingEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            station.join();
        };
        if (!awaitFile(dir / "ready", 600)) {
            std::ofstream(dir / "go");
            stationEnds();
            FAIL() << "the other station never showed the invoice: " << other.out << other.err;
        }

        auto remark = field(*headerMask()->drawingArea(), "->RECHTEXT");
        ASSERT_TRUE(remark);
        typeRemark(remark, here);
        std::vector<BoxesByKeys::Box> boxes;
        {
            BoxesByKeys keys(nullptr, c.key == 'J' ? Qt::Key_J : Qt::Key_N);
            if (c.hereFirst) {
                save(remark);
                std::ofstream(dir / "go");
                stationEnds();
            } else {
                std::ofstream(dir / "go");
                stationEnds();
                save(remark);
            }
            boxes = keys.boxes;
        }
        EXPECT_FALSE(other.timedOut) << other.out << other.err;
        EXPECT_EQ(other.status, 0) << other.out << other.err;
        EXPECT_TRUE(fsys::exists(dir / "saved")) << other.out << other.err;

        const Asked askedHere = sorted(boxes);
        const int wanted = c.key == 'J' ? 1 : 2;
        const std::string askedThere = c.hereFirst
                                           ? "questions=1 answers={ " + std::to_string(wanted) + " } others={}"
                                           : "questions=0 answers={} others={}";
        EXPECT_NE(other.out.find(askedThere + " changed=0 named=1"), std::string::npos)
            << askedThere << "\n" << other.out;
        EXPECT_EQ(askedHere.questions, c.hereFirst ? 0 : 1);
        EXPECT_TRUE(askedHere.named) << "the question names the field as the mask shows it";
        if (!c.hereFirst) {
            EXPECT_EQ(askedHere.answers, std::vector<int>{wanted});
        }
        EXPECT_TRUE(askedHere.others.empty()) << ::testing::PrintToString(askedHere.others);
        EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);

        const std::string first = c.hereFirst ? here : there, second = c.hereFirst ? there : here;
        EXPECT_EQ(storedRemark(number), c.secondWins ? second : first);
        EXPECT_EQ(xb::trimBlanks(remark->editBuffer()), c.hereFirst || c.secondWins ? here : there)
            << "the mask shows what it stored, or what was kept";
        EXPECT_FALSE(zem::ZemHasChanged(*headerMask())) << "nothing left to save";
        EXPECT_TRUE(errorProtocols(temp.path()).empty()) << ::testing::PrintToString(errorProtocols(temp.path()));
        EXPECT_TRUE(dbe::areaByAlias(headerAlias())->lockedRecords().empty()) << "no lock left behind";
    }
}

// The customer number of a new invoice typed by keys in the real header mask. 10007 is a customer, but
// invoices take numbers from 20000 on: leaving the field by Tab and saving by Ctrl+S each bring the box
// "Kunden Nr. prüfen <20000" once, answered by Enter, the list brought to the front brings none; the focus
// stays in the field and the invoice keeps no trace of 10007. 20001 then goes in with that customer's
// terms, and the save leaves nothing to do.
class InvoiceHeaderKeys : public HeaderConflict {
protected:
    void SetUp() override
    {
        HeaderConflict::SetUp();
        if (!HasFatalFailure())
            giveCustomerNumber("0000000102", "10007");
    }
};

TEST_F(InvoiceHeaderKeys, ACustomerBelow20000IsRefusedOncePerAttemptAndNeverStored)
{
    auto list = zem::XbpZemBrowse::of(zem::MskGetTb(Value(std::to_string(kInvoices))));
    ASSERT_TRUE(list);
    press(list, Qt::Key_N, Qt::AltModifier);
    auto mask = headerMask();
    ASSERT_TRUE(mask);
    auto kunr = field(*mask->drawingArea(), "->KUNR");
    ASSERT_TRUE(kunr);
    const std::string number = xb::trimBlanks(text(headerAlias(), "RECHNUNG"));
    ASSERT_FALSE(number.empty());
    const auto refusedBoxes = [](const std::vector<BoxesByKeys::Box>& boxes) {
        size_t n = 0;
        for (const auto& b : boxes)
            n += b.text.find("Kunden Nr. prüfen <20000") != std::string::npos && b.front;
        return n;
    };
    BoxesByKeys keys(&shown, Qt::Key_Return);

    retypeEntry(kunr, "10007");
    QTest::keyClick(keytest::keyWindow(kunr->widget()), Qt::Key_Tab);
    settle();
    EXPECT_EQ(keys.boxes.size(), 1u) << "one box for leaving the field";
    EXPECT_EQ(refusedBoxes(keys.boxes), keys.boxes.size());
    EXPECT_EQ(xb::xbp::appFocus(), kunr) << "the refused number stays to be corrected";
    EXPECT_EQ(xb::trimBlanks(kunr->editBuffer()), "10007");

    QTest::keyClick(keytest::keyWindow(kunr->widget()), Qt::Key_S, Qt::ControlModifier);
    for (int i = 0; i < 5; ++i)
        settle();
    EXPECT_EQ(keys.boxes.size(), 2u) << "one box for the save";
    EXPECT_EQ(refusedBoxes(keys.boxes), keys.boxes.size());
    EXPECT_EQ(xb::xbp::appFocus(), kunr);
    {
        const transfertest::Row r = storedInvoice(number);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(xb::trimBlanks(r.at("KUNR").toStr()), "");
        EXPECT_EQ(xb::trimBlanks(r.at("DATAREFNRK").toStr()), "");
    }
    EXPECT_TRUE(dbe::areaByAlias(headerAlias())->lockedRecords().empty()) << "no lock left behind";

    // The list in front and the header again: the header's focus-loss save neither asks nor writes.
    ASSERT_NE(list->widget()->window(), mask->widget()->window());
    for (QWidget* w : {list->widget()->window(), mask->widget()->window()}) {
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w, 30000));
        settle();
    }
    EXPECT_EQ(keys.boxes.size(), 2u) << "no box for the focus leaving the header";
    EXPECT_EQ(xb::trimBlanks(storedInvoice(number).at("KUNR").toStr()), "");

    EXPECT_TRUE(typeInto(kunr, kCustomer));
    EXPECT_EQ(keys.boxes.size(), 2u) << ::testing::PrintToString(shown);
    QTest::keyClick(keytest::keyWindow(xb::xbp::appFocus()->widget()), Qt::Key_S, Qt::ControlModifier);
    for (int i = 0; i < 5; ++i)
        settle();
    EXPECT_EQ(keys.boxes.size(), 2u) << ::testing::PrintToString(shown);
    const transfertest::Row r = storedInvoice(number);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(xb::trimBlanks(r.at("KUNR").toStr()), kCustomer);
    EXPECT_EQ(xb::trimBlanks(r.at("DATAREFNRK").toStr()), kCustomerRef);
    // Müller's terms as the demo installation gives them.
    EXPECT_EQ(xb::trimBlanks(r.at("ZKONDITION").toStr()), "2");
    EXPECT_DOUBLE_EQ(r.at("RABPCT").toNum(), 30);
    EXPECT_DOUBLE_EQ(r.at("OPLIMIT").toNum(), 5000);
    EXPECT_FALSE(zem::ZemHasChanged(*mask)) << "nothing left to save";
    EXPECT_TRUE(dbe::areaByAlias(headerAlias())->lockedRecords().empty()) << "no lock left behind";
    EXPECT_TRUE(errorProtocols(temp.path()).empty()) << ::testing::PrintToString(errorProtocols(temp.path()));
}

}  // namespace
}  // namespace w32test
