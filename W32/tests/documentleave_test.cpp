// A new document left as a clerk leaves it: the invoice, credit-note and delivery-note lists opened, Alt+N
// on the list's window, then Esc, the close button or the list closed, also after a customer number the
// header's check refused. The mask goes, and so does the untouched document: its number goes back to the
// range, or, when another station drew a later one meanwhile, it stays as a void document that says why.
// Keys go to the handle of the window in front.
#include "W32/documents/customercheck.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/numbering.h"
#include "W32/tests/addresssublists.h"
#include "W32/tests/menukeys.h"
#include "W32/tests/stations.h"
#include "WFUNX/mask/binding.h"
#include "app/tests/childrun.h"
#include "WFUNX/registry/masks.h"
#include "platform/dbe/workarea.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

using xb::Value;
namespace xbp = xb::xbp;

// What a document list differs in.
struct DocList {
    const char* name;
    const char* open;     // the list's function
    const char* list;     // its mask
    const char* mask;     // the header mask
    const char* table;
    const char* number;   // the number field
    const char* counter;  // the counter of the parameter record
    const char* remark;   // the remark the list shows
    const char* refused;  // a customer number the header refuses
    std::vector<int> says;  // the boxes the refused number brings
};

const DocList kInvoices{"invoice", "Wrechnung", "551", "551M", "Wrech", "RECHNUNG", "L_RECHNUNG", "RECHTEXT",
                        "10000", {2}};  // a bookshop: "Kunden Nr. prüfen <20000", a text
const DocList kCredits{"credit note", "WGut", "554", "554M", "Wgut", "GUTSCHRIFT", "L_RECHNUNG", "GUTTEXT",
                       "99999", {w32::documents::kCustomerUnknown}};
const DocList kNotes{"delivery note", "WLS", "520", "520M", "WLsch", "NUMMER", "L_LSCHEIN", "LIEFTEXT", "99999",
                     {w32::documents::kCustomerUnknown}};

class DocumentLeave : public w32test::MenuKeys<w32test::AddressSublists> {
protected:
    void SetUp() override
    {
        MenuKeys::SetUp();
        if (HasFatalFailure())
            return;
        // The parameter record the numbers come from, open as at the program's start.
        ASSERT_TRUE(zem::NeUse(Value("MValues")));
        zem::ZemDef().set(zem::ZD::ValAlias, Value(xb::dbe::Alias()));
        // A plain box of the program (not a numbered message) is noted and closed: a test that meets one
        // fails instead of hanging.
        plainBoxes.clear();
        watch = std::make_unique<QTimer>();
        QObject::connect(watch.get(), &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    plainBoxes.push_back(box->text().toStdString());
                    box->done(QMessageBox::Ok);
                }
        });
        watch->start(50);
    }
    void TearDown() override
    {
        watch.reset();
        MenuKeys::TearDown();
    }
    // The window manager's close of the window (its close button, Alt+F4).
    static void closeByFrame(const std::shared_ptr<zem::XbpZemDialog>& w)
    {
        ASSERT_TRUE(w && w->widget() && w->widget()->window()->windowHandle());
        w->widget()->window()->windowHandle()->close();
        settle();
    }
    static bool shownNow(const char* mask)
    {
        auto w = window(mask);
        return w && w->isVisible();
    }
    void openList(const DocList& l)
    {
        xb::callFunction(l.open, xb::Args());
        settle();
        awaitMaskJobs();
        ASSERT_TRUE(shownNow(l.list)) << l.name;
    }
    // The headers stored, each as number and remark, read in a work area of their own.
    static std::vector<std::pair<std::string, std::string>> headers(const DocList& l)
    {
        std::vector<std::pair<std::string, std::string>> out;
        if (!zem::NeUse(Value(l.table), Value("HEADS")))
            return out;
        xb::dbe::WorkArea* wa = xb::dbe::areaByAlias("HEADS");
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && !wa->deleted())
                out.emplace_back(xb::trimBlanks(wa->fieldGet(wa->fieldPos(l.number)).toStr()),
                                 xb::trimBlanks(wa->fieldGet(wa->fieldPos(l.remark)).toStr()));
        zem::NeUse(Value(), Value("HEADS"));
        return out;
    }
    static double counter(const DocList& l)
    {
        if (!zem::NeUse(Value("MValues"), Value("COUNTER")))
            return -1;
        xb::dbe::WorkArea* wa = xb::dbe::areaByAlias("COUNTER");
        wa->goTop();
        const double n = wa->fieldGet(wa->fieldPos(l.counter)).toNum();
        zem::NeUse(Value(), Value("COUNTER"));
        return n;
    }
    // Closes what is open of the lists, the list by Esc.
    void closeLists()
    {
        for (const DocList* l : {&kInvoices, &kCredits, &kNotes})
            if (shownNow(l->list)) {
                toFront(window(l->list));
                hit(Qt::Key_Escape);
            }
    }

    static inline std::vector<std::string> plainBoxes;
    std::unique_ptr<QTimer> watch;
};

// Alt+N and then the mask left, in each way a clerk leaves it, also after a customer number the header
// refused: the mask closes, says nothing more than the refusal, and the document goes; its number goes back
// to the range, so that the next Alt+N draws it again.
TEST_F(DocumentLeave, AnUntouchedNewDocumentGoesWithItsMask)
{
    struct Way {
        const char* what;
        bool refusedFirst;  // a customer number typed and refused by Tab first
        std::function<void(const DocList&)> leave;
        std::vector<int> asks = {};  // the questions the leave asks
    };
    const auto esc = [](const DocList& l) {
        toFront(window(l.mask));
        hit(Qt::Key_Escape);
    };
    const auto frame = [](const DocList& l) { closeByFrame(window(l.mask)); };
    const Way ways[] = {
        {"Esc", false, esc},
        {"Esc after a refused customer", true, esc},
        {"the close button", false, frame},
        // The refused number is still in the field: closed without it only when the clerk says so.
        {"the close button after a refused customer", true, frame, {zem::msg::LeaveRefusedInput}},
        {"the close button after a refused customer, kept open, then Esc", true,
         [this, esc](const DocList& l) {
             answer = 2;  // "Nein"
             closeByFrame(window(l.mask));
             answer = 1;
             EXPECT_TRUE(shownNow(l.mask)) << "the clerk kept the mask";
             auto customer = fieldIn(l.mask, "KUNR");
             ASSERT_TRUE(customer);
             EXPECT_EQ(xbp::appFocus(), xbp::PartRef(customer)) << "the focus is not in the refused field";
             esc(l);
         },
         {zem::msg::LeaveRefusedInput}},
        {"the list closed after a refused customer", true,
         [](const DocList& l) {
             toFront(window(l.list));
             hit(Qt::Key_Escape);
         }},
    };
    for (const DocList* l : {&kInvoices, &kCredits, &kNotes})
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(l->name) + ", " + way.what);
            shown.clear();
            plainBoxes.clear();
            if (!shownNow(l->list))
                openList(*l);
            if (HasFatalFailure())
                return;
            const auto before = headers(*l);
            const double drawn = counter(*l);
            toFront(window(l->list));
            hit(Qt::Key_N, Qt::AltModifier);
            ASSERT_TRUE(shownNow(l->mask)) << "Alt+N brought no mask";
            ASSERT_EQ(headers(*l).size(), before.size() + 1) << "Alt+N made no document";
            EXPECT_EQ(counter(*l), drawn + 1);
            std::vector<int> says;
            if (way.refusedFirst) {
                typeAt(l->refused);
                hit(Qt::Key_Tab);
                says = l->says;
                EXPECT_TRUE(shownNow(l->mask));
            }
            says.insert(says.end(), way.asks.begin(), way.asks.end());
            way.leave(*l);
            EXPECT_FALSE(shownNow(l->mask)) << "the mask stays";
            EXPECT_EQ(headers(*l), before);
            EXPECT_EQ(counter(*l), drawn) << "the number did not go back to the range";
            EXPECT_EQ(shown, says);
            EXPECT_TRUE(plainBoxes.empty()) << ::testing::PrintToString(plainBoxes);
            // The list goes on where it was left: the next Alt+N draws the number again.
            if (shownNow(l->list)) {
                toFront(window(l->list));
                hit(Qt::Key_N, Qt::AltModifier);
                EXPECT_TRUE(shownNow(l->mask)) << "a second Alt+N brought no mask";
                EXPECT_EQ(counter(*l), drawn + 1);
                if (shownNow(l->mask))
                    esc(*l);
                EXPECT_EQ(headers(*l), before);
            }
            // The list left to its next open: the empty document is not its current row then.
            closeLists();
            EXPECT_FALSE(shownNow(l->list));
        }
}

// Another station, the invoice list open at the same installation: Alt+N, the customer 20003 typed and
// left by Tab, Esc: an invoice with the next number; started by the test below as a separate process.
class DocumentStation : public DocumentLeave {
protected:
    void SetUp() override
    {
        const char* root = std::getenv("OXA_DOC_ROOT");
        if (!root)
            GTEST_SKIP() << "started by the document tests as another station";
        ASSERT_TRUE(w32test::startStation(root));
    }
    void TearDown() override {}
};

TEST_F(DocumentStation, WritesAnInvoice)
{
    openList(kInvoices);
    toFront(window(kInvoices.list));
    hit(Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(shownNow(kInvoices.mask));
    typeAt("20003");
    hit(Qt::Key_Tab);
    hit(Qt::Key_Escape);
    EXPECT_FALSE(shownNow(kInvoices.mask));
    std::printf("drew %.0f\n", counter(kInvoices));
}

// A number another station drew after this station's new invoice stays drawn: Esc leaves this station's
// invoice, which got no input, void, its remark saying why in the list, and the counter where the other
// station left it. No number vanishes unseen, and none is drawn twice.
TEST_F(DocumentLeave, ANewDocumentWhoseNumberCannotGoBackStaysVoidAndSaysWhy)
{
    openList(kInvoices);
    const double drawn = counter(kInvoices);
    toFront(window(kInvoices.list));
    hit(Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(shownNow(kInvoices.mask));
    oxatest::StartedChild station("/proc/self/exe", {"--gtest_filter=DocumentStation.WritesAnInvoice"},
                                  oxatest::Limits{300, 0, {{"OXA_DOC_ROOT", temp.path().string()},
                                                           {"QT_QPA_PLATFORM", "offscreen"}}, {}});
    const oxatest::ChildRun run = station.finish();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_NE(run.out.find("drew "), std::string::npos) << run.out;
    EXPECT_EQ(counter(kInvoices), drawn + 2);
    toFront(window(kInvoices.mask));
    hit(Qt::Key_Escape);
    EXPECT_FALSE(shownNow(kInvoices.mask));
    EXPECT_EQ(counter(kInvoices), drawn + 2) << "a number went back under a later one";
    const auto stored = headers(kInvoices);
    const std::string own = w32::documents::numberText(drawn + 1), other = w32::documents::numberText(drawn + 2);
    using Header = std::pair<std::string, std::string>;
    EXPECT_NE(std::find(stored.begin(), stored.end(), Header{own, w32::documents::kVoidRemark}), stored.end())
        << ::testing::PrintToString(stored);
    EXPECT_NE(std::find(stored.begin(), stored.end(), Header{other, ""}), stored.end())
        << ::testing::PrintToString(stored);
    // The list says why at the void invoice.
    auto list = browseOf(kInvoices.list);
    ASSERT_TRUE(list);
    list->refreshAll();
    settle();
    const auto remarks = columnTexts(*list, "Bemerkung");
    EXPECT_NE(std::find(remarks.begin(), remarks.end(), w32::documents::kVoidRemark), remarks.end())
        << ::testing::PrintToString(remarks);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The lines of a new invoice typed as a clerk types them: the customer left by Tab, the line window brought to
// the front, Return on its empty row opens the article cell of a new line, the article, Return, Tab, the
// quantity, Return. The keys come at the pace a busy machine gives them: each handled before the next, or
// sent the instant the one before went (the line window just activated, the cell not open yet), so that
// they wait in the queue behind the program's own work.
TEST_F(DocumentLeave, ATypedLineIsNeverLost)
{
    struct Pace {
        const char* what;
        const char* queued;  // the steps whose keys follow at once, without the events handled between
    };
    // Steps: "w" the window activated, "r" Return on the empty row, "a" the article, "e" Return after it.
    const Pace paces[] = {
        {"each key handled before the next", ""},
        {"Return the instant the window is activated", "w"},
        {"the article typed the instant Return went", "r"},
        {"the window, Return and the article at once", "wra"},
    };
    openList(kInvoices);
    auto lines = window("551_POSTEN");
    ASSERT_TRUE(lines && lines->isVisible());
    for (const Pace& pace : paces) {
        SCOPED_TRACE(pace.what);
        const std::string queued = pace.queued;
        const auto step = [&](char id) {
            if (queued.find(id) == std::string::npos)
                settle();
        };
        toFront(window(kInvoices.list));
        hit(Qt::Key_N, Qt::AltModifier);
        ASSERT_TRUE(shownNow(kInvoices.mask));
        typeAt("20003");
        hit(Qt::Key_Tab);
        xb::dbe::WorkArea* head = areaOf(kInvoices.list);
        ASSERT_TRUE(head);
        const std::string key = "R" + xb::trimBlanks(head->fieldGet(head->fieldPos("RECHNUNG")).toStr());
        QWidget* top = lines->widget()->window();
        top->raise();
        top->activateWindow();
        step('w');
        QWindow* to = top->windowHandle();
        QTest::keyClick(to, Qt::Key_Return);
        step('r');
        for (char ch : std::string("1001"))
            keytest::keyboardChar(to, ch);
        step('a');
        QTest::keyClick(to, Qt::Key_Return);
        settle();
        hit(Qt::Key_Tab);
        typeAt("5");
        hit(Qt::Key_Return);
        hit(Qt::Key_Escape);
        // The line as stored.
        ASSERT_TRUE(zem::NeUse(Value("WPosten"), Value("LINES")));
        xb::dbe::WorkArea* wa = xb::dbe::areaByAlias("LINES");
        int found = 0;
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && !wa->deleted() && xb::trimBlanks(wa->fieldGet(wa->fieldPos("NUMMER")).toStr()) == key) {
                ++found;
                EXPECT_EQ(xb::trimBlanks(wa->fieldGet(wa->fieldPos("ARTNR")).toStr()), "1001");
                EXPECT_EQ(wa->fieldGet(wa->fieldPos("MENGE")).toNum(), 5);
            }
        zem::NeUse(Value(), Value("LINES"));
        EXPECT_EQ(found, 1) << "the line of " << key << " is lost";
        EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
        shown.clear();
    }
}

}  // namespace
