// Marks of the table browser over the books table: marking by mouse and menu, clearing, the count field,
// mark all in its job, the marks window with its array browse, and sorting the marks.
#include "WFUNX/browse/tests/searchfixture.h"

#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/colfunctions.h"
#include "WFUNX/browse/marks.h"
#include "WFUNX/browsetools/arraybrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/tests/gallery.h"
#include "WFUNX/controls/tests/guiinput.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/zemthread.h"
#include "platform/macro/macro.h"
#include "platform/xbp/appevent.h"

#include <QPixmap>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace searchtest {
namespace {

namespace xbe = xb::xbe;

// A status-row field that keeps its caption and background colour, and counts the captions set.
class CountField : public xb::Object {
public:
    std::string className() const override { return "XbpStatic"; }
    // Takes the two calls the browser makes on its status fields and refuses every other name with
    // false. Names are compared in upper case, so the caller's spelling does not matter.
    bool callMethod(std::string_view name, xb::Args a, Value& result) override
    {
        const std::string n = xb::upperAscii(name);
        if (n == "SETCAPTION") {
            caption = xb::arg(a, 0).toStr();
            ++captions;
        } else if (n == "SETCOLORBG") {
            background = int(xb::arg(a, 0).toNum());
        } else {
            return false;
        }
        result = Value(true);
        return true;
    }
    // The question mark tells a caption that was never set from one set to empty.
    std::string caption = "?";
    int background = 0;
    // Counting the calls shows that a field was left alone, which the caption cannot show when the
    // same text is written again.
    int captions = 0;
};

// Record numbers of the books (order of appending): Faust 1, Fabeln 2, Effi Briest 3, Der Process 4,
// Die Verwandlung 5, Das Schloss 6, Die verlorene Ehre 7. In title order the rows of the page are
// 1 Das Schloss, 2 Der Process, 3 Die verlorene Ehre, 4 Die Verwandlung, 5 Effi Briest, 6 Fabeln, 7 Faust.
constexpr double kRowRec[] = {0, 6, 4, 7, 5, 3, 2, 1};

// Turns a mark list into plain numbers. Anything that is not an array gives an empty result, so a
// missing list and an empty one compare equal here.
std::vector<double> numbers(const Value& list)
{
    std::vector<double> out;
    if (list.isArray())
        for (const Value& v : list.asArray().items)
            out.push_back(v.toNum());
    return out;
}

// Sets up a books browse, b, with its marks window, marks, and two recording status fields. Tests
// change the marks through b, through its mouse and keys or through marks, and read them back as
// record numbers with marked().
class MarksTest : public SearchFixture {
protected:
    // The list window T40 over BUECHER with the columns of the fixture's browse, its list built by ZemTbNew.
    std::shared_ptr<XbpZemBrowse> openListWindow(std::shared_ptr<zem::XbpZemDialog>& d, int width)
    {
        zem::GuiOpen o;
        o.profil = Value("T40");
        o.titel = Value("Bücher");
        o.statASize = Value::array({Value(width), Value(400)});
        o.statPos = Value::array({Value(10), Value(10)});
        d = zem::GuiStdOPen(o);
        zem::ZemGenStatusRow(*d, Value(40));
        zem::ZemMskNew(*d);
        // Hands over the columns the fixture's browse uses, so the list shows the same three
        // columns. This has to be in place before ZemTbNew builds the list.
        d->m(zem::ZM::ZEMLAstCols) = b->m(TB::TbActCols);
        zem::TbNewArgs a;
        a.tbProNr = Value(40);
        a.alias = Value("BUECHER");
        a.file = Value("BUECHER");
        a.rights = Value("KLMNS");
        a.selectArr = Value::array();
        return XbpZemBrowse::of(zem::ZemTbNew(*d, a));
    }

    void SetUp() override
    {
        SearchFixture::SetUp();
        zem::registerBrowseToolFunctions();
        // The browse number 39 belongs to the mask name T39, under which the dialog is registered
        // below. The names T39CA for the marks window and ALLT39 for the mark-all job are built on
        // it.
        b = browse(39);
        zem::MaskRegistration reg;
        reg.window = Value(xb::ObjectRef(dialog));
        zem::MskRegister("T39", reg);
        count = std::make_shared<CountField>();
        result = std::make_shared<CountField>();
        dialog->m(zem::ZM::ZemStatusrowMArk) = Value(xb::ObjectRef(count));
        dialog->m(zem::ZM::ZemStatusErgebnis) = Value(xb::ObjectRef(result));
        // The columns are kept as memo text and turned back into an array for TbGenColumns.
        // openListWindow passes the same text on.
        b->m(TB::TbActCols) = Value(zem::AtoMemo(Value::array({
            Value::array({Value("TITEL"), Value(""), Value("Titel")}),
            Value::array({Value("PREIS"), Value(""), Value("Preis")}),
            Value::array({Value("ERSCHIEN"), Value(""), Value("Erschienen")}),
        })));
        b->TbGenColumns(Value::array({zem::MemotoA(b->m(TB::TbActCols).asStr())}), Value(true), Value(false),
                        Value(false));
        // As a list window switches marking on: the list, the marks window, the mark block.
        b->m(TB::MArkArrTb) = Value::array();
        const Value display = b->TbDispMArkarrObj(Value("BUECHER"), Value("M"));
        // The block is stored in the browse itself, so it holds a plain pointer; a shared pointer
        // would keep the browse alive for ever.
        XbpZemBrowse* browsed = b.get();
        b->m(TB::TbMArkBlock) = Value(xb::makeBlock([browsed, display](xb::Args a) {
            browsed->TBAaddRec(display, xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2));
            return Value();
        }));
        marks = XbpZemBrowse::of(b->m(TB::MArkObject));
        ASSERT_TRUE(XbpZemBrowse::of(display) == marks);
        ASSERT_TRUE(marks);
        reset();
    }
    void TearDown() override
    {
        // The marks window works on an area of its own, so it is closed, with that alias, before
        // the base fixture takes down the rest.
        if (auto window = zem::XbpZemDialog::of(zem::MskGet(Value("T39CA"))))
            zem::ZemClose(*window, Value(marks->alias()));
        SearchFixture::TearDown();
    }
    void reset()
    {
        // TbArrdelete changes nothing in an empty list, and a plain click can leave an anchor
        // without any mark, so the anchor is set to 0 separately. Going to the top makes row n of
        // the page match kRowRec[n] again.
        b->TbArrdelete();
        b->m(TB::TBLastMArkRec) = Value(0);
        b->TBGOTop();
        b->refreshAll();
        b->forceStable();
        zem::test::pump();
    }
    // A click on a row of the page with modifier keys held, as the user makes it.
    void click(int row, Qt::KeyboardModifiers mods = {}, bool handle = true)
    {
        Value r = b->cellRect(row, 1);
        ASSERT_TRUE(r.isArray()) << row;
        QWidget* vp = b->dataViewport();
        const int x = int((r[0].toNum() + r[2].toNum()) / 2);
        // cellRect gives left, bottom, right and top with y counted from the bottom, while Qt
        // counts from the top. In a viewport 200 high, a cell from y 150 to 170 has its middle at
        // 160 and is clicked at Qt y 40.
        const int y = vp->height() - int((r[1].toNum() + r[3].toNum()) / 2);
        QTest::mouseClick(vp, Qt::LeftButton, mods, QPoint(x, y));
        // With handle set to false the click stays queued, so several clicks can wait before the
        // first one is handled.
        if (handle)
            zem::test::pump();
    }
    std::vector<double> marked() const { return numbers(b->m(TB::MArkArrTb)); }
    // The anchor is a record number, not a row; 0 means there is none.
    double anchor() const { return b->m(TB::TBLastMArkRec).toNum(); }
    static double current() { return double(area()->recNo()); }
    // Waits until the mark-all job of the mask has ended and its result is applied.
    static void waitForMarkAll(const char* mask = "T39")
    {
        const Value job("ALL" + std::string(mask));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The wait keeps handling events, since the job's result is applied on this thread. After
        // 20 seconds it gives up and the check below reports the job as still running.
        while (zem::ZemDef().GetPointer(job) != 0 && std::chrono::steady_clock::now() < end)
            zem::ZemAppEvent(Value(1));
        EXPECT_EQ(zem::ZemDef().GetPointer(job), 0) << "the job ended";
        // The job's name can be free before its last events have been handled, so a few more
        // rounds follow.
        for (int i = 0; i < 5; ++i)
            zem::ZemAppEvent(Value(1));
    }

    std::shared_ptr<XbpZemBrowse> b;
    std::shared_ptr<XbpZemBrowse> marks;
    std::shared_ptr<CountField> count;
    std::shared_ptr<CountField> result;
};

TEST_F(MarksTest, MouseMarkingWithShiftAndCtrl)
{
    constexpr auto None = Qt::NoModifier, Ctrl = Qt::ControlModifier, Shift = Qt::ShiftModifier;
    struct Click {
        int row;
        Qt::KeyboardModifiers mods;
    };
    // A Shift click toggles the clicked row first and then walks from the anchor towards it. Click
    // 3, then Shift+6: row 6, then 3, 4, 5, which are records 2, 7, 5, 3, and the anchor is gone.
    // If row 3 was marked before, the walk unmarks it and 6, 4, 5 remain. The next Shift click
    // finds no anchor, so it toggles its own row and sets the anchor there.
    struct Case {
        const char* what;
        std::vector<Click> clicks;
        std::vector<int> rows;  // marked, in the order of the list
        int anchorRow;          // 0: no anchor
    } cases[] = {
        {"a plain click marks nothing and sets the anchor", {{3, None}}, {}, 3},
        {"Ctrl marks one row", {{3, Ctrl}}, {3}, 3},
        {"Ctrl on a marked row unmarks it", {{3, Ctrl}, {3, Ctrl}}, {}, 3},
        {"Ctrl marks rows one by one", {{2, Ctrl}, {5, Ctrl}}, {2, 5}, 5},
        {"Shift marks from the anchor to the clicked row", {{3, None}, {6, Shift}}, {6, 3, 4, 5}, 0},
        {"a second Shift click only toggles its row", {{3, None}, {6, Shift}, {7, Shift}}, {6, 3, 4, 5, 7}, 7},
        {"the anchor is toggled too", {{3, Ctrl}, {6, Shift}}, {6, 4, 5}, 0},
        {"Shift without an anchor marks its row", {{5, Shift}}, {5}, 5},
        {"Shift above the anchor walks backwards", {{6, None}, {2, Shift}}, {2, 6, 5, 4, 3}, 0},
    };
    for (const auto& c : cases) {
        reset();
        for (const Click& k : c.clicks)
            click(k.row, k.mods);
        // The cases name rows, the list holds record numbers, so the rows are translated before
        // the comparison, keeping their order.
        std::vector<double> want;
        for (int row : c.rows)
            want.push_back(kRowRec[row]);
        EXPECT_EQ(marked(), want) << c.what;
        // Row 0 gives kRowRec[0], which is 0, the value the anchor has when there is none.
        EXPECT_EQ(anchor(), kRowRec[c.anchorRow]) << c.what;
        EXPECT_EQ(b->rowPos(), c.clicks.back().row) << c.what << ": the cursor stays on the clicked row";
    }

    // A move by keyboard sets the anchor as a plain click does.
    reset();
    click(2);
    b->keyboard(xbe::K_DOWN);
    b->keyboard(xbe::K_DOWN);
    // The two Down keys moved the cursor from row 2 to row 4, and the anchor went along. The Shift
    // click on row 6 then marks 6, 4 and 5 but neither 2 nor 3.
    EXPECT_EQ(anchor(), kRowRec[4]);
    click(6, Shift);
    EXPECT_EQ(marked(), (std::vector<double>{kRowRec[6], kRowRec[4], kRowRec[5]}));

    // Clicks queued before they are handled keep their own modifier keys.
    reset();
    click(2, Ctrl, false);
    click(4, None, false);
    zem::test::pump();
    EXPECT_EQ(marked(), (std::vector<double>{kRowRec[2]}));
    EXPECT_EQ(anchor(), kRowRec[4]);

    // Marked rows are painted in the marked colour.
    EXPECT_EQ(b->cellColors(2, 1).second, xbe::clr::CYAN);
    EXPECT_NE(b->cellColors(3, 1).second, xbe::clr::CYAN);

    // Without a mark block the mouse marks nothing.
    reset();
    // The block is kept aside and put back at the end, because the browse cannot mark by mouse
    // without it.
    const Value block = b->m(TB::TbMArkBlock);
    b->m(TB::TbMArkBlock) = Value();
    click(3, Ctrl);
    EXPECT_TRUE(marked().empty());
    b->m(TB::TbMArkBlock) = block;
}

TEST_F(MarksTest, MenuClearingAndTheCountField)
{
    goTitel("Effi Briest");
    // TbMArkMenu toggles the mark of the current record, here number 3, and makes it the anchor.
    b->TbMArkMenu();
    EXPECT_EQ(marked(), (std::vector<double>{3}));
    EXPECT_EQ(anchor(), 3);
    EXPECT_EQ(count->caption, "1");
    EXPECT_EQ(count->background, xbe::clr::CYAN);
    EXPECT_TRUE(b->m(TB::TbIsRecMArked).toBool());
    EXPECT_TRUE(marks->m(TB::MArkArr).identical(b->m(TB::MArkArrTb))) << "one array for both browses";
    goTitel("Faust");
    b->TbMArkMenu();
    EXPECT_EQ(count->caption, "2");
    b->TbMArkMenu();
    EXPECT_EQ(marked(), (std::vector<double>{3}));
    goTitel("Effi Briest");
    b->TbMArkMenu();
    // With no marks left the field gets ten blanks, not an empty text, and goes back to white.
    EXPECT_EQ(count->caption, std::string(10, ' ')) << "the last mark removed";
    EXPECT_EQ(count->background, xbe::clr::WHITE);
    EXPECT_FALSE(b->m(TB::TbIsRecMArked).toBool());

    // Clearing with marks: a new empty list for both browses, the window at position 0.
    for (const char* t : {"Faust", "Fabeln"}) {
        goTitel(t);
        b->TbMArkMenu();
    }
    // Holding on to the old array makes the comparison below reliable: it shows that clearing puts
    // a new array in place instead of emptying this one.
    const Value before = b->m(TB::MArkArrTb);
    result->caption = "Ergebnis";
    b->TbArrdelete();
    EXPECT_TRUE(marked().empty());
    EXPECT_FALSE(b->m(TB::MArkArrTb).identical(before));
    EXPECT_TRUE(marks->m(TB::MArkArr).identical(b->m(TB::MArkArrTb)));
    EXPECT_EQ(marks->m(TB::MArkArrPos).toNum(), 0);
    EXPECT_EQ(count->caption, std::string(10, ' '));
    EXPECT_EQ(count->background, xbe::clr::WHITE);
    EXPECT_EQ(result->caption, "");
    EXPECT_EQ(anchor(), 0);
    // Clearing without marks leaves the list and the count field alone.
    const int captions = count->captions;
    const Value empty = b->m(TB::MArkArrTb);
    b->TbArrdelete();
    EXPECT_TRUE(b->m(TB::MArkArrTb).identical(empty));
    EXPECT_EQ(count->captions, captions);

    // A list changed by a stored text is answered from its new content.
    static XbpZemBrowse* browsed;
    // The registered function needs the browse but takes no capture, so it reads a static pointer
    // that is set anew on each run.
    browsed = b.get();
    xb::registerFunction("TBTESTMARKS", [](xb::Args) { return browsed->m(TB::MArkArrTb); });
    // Adds record 5, Die Verwandlung, straight to the array, past the browse's own methods.
    // isRecMarked must therefore notice the new content instead of answering from an index built
    // earlier; ASize below checks the same for removal.
    xb::macroEval("AAdd(TBTESTMARKS(), 5)");
    goTitel("Die Verwandlung");
    EXPECT_TRUE(b->isRecMarked());
    EXPECT_EQ(zem::TbIsMArked(Value(39)), "J");
    xb::macroEval("ASize(TBTESTMARKS(), 0)");
    EXPECT_FALSE(b->isRecMarked());
}

// A list window with a mark list: its bar and keys mark, its status row counts, its marks window lists.
TEST_F(MarksTest, ListWindowMarksThroughItsBarAndKeys)
{
    std::shared_ptr<zem::XbpZemDialog> d;
    auto list = openListWindow(d, 900);
    ASSERT_TRUE(list);
    // This list gets its marks window from ZemTbNew, unlike the fixture's browse, where SetUp asks
    // for it.
    auto listMarks = XbpZemBrowse::of(list->m(TB::MArkObject));
    ASSERT_TRUE(listMarks) << "the marks window is made with the list";
    EXPECT_TRUE(listMarks->m(TB::MArkArr).identical(list->m(TB::MArkArrTb)));
    d->show();
    list->TBGOTop();
    list->refreshAll();
    list->forceStable();
    zem::test::pump();
    auto countField = xbp::partFromValue(d->m(zem::ZM::ZemStatusrowMArk));
    ASSERT_TRUE(countField);
    auto caption = [&] { return std::dynamic_pointer_cast<xbp::XbpStatic>(countField)->caption.toStr(); };

    // Shift+Down marks the current row and moves down; Shift+Up marks and moves up.
    list->keyboard(xbe::shift(xbe::K_DOWN));
    list->keyboard(xbe::shift(xbe::K_DOWN));
    // Starting on row 1, two steps down mark rows 1 and 2, records 6 and 4, and stop on row 3. The
    // step up marks row 3, record 7, and ends on row 2.
    EXPECT_EQ(numbers(list->m(TB::MArkArrTb)), (std::vector<double>{kRowRec[1], kRowRec[2]}));
    EXPECT_EQ(list->rowPos(), 3);
    EXPECT_EQ(caption(), "2");
    list->keyboard(xbe::shift(xbe::K_UP));
    EXPECT_EQ(numbers(list->m(TB::MArkArrTb)), (std::vector<double>{kRowRec[1], kRowRec[2], kRowRec[3]}));
    EXPECT_EQ(list->rowPos(), 2);
    EXPECT_EQ(list->cellColors(1, 1).second, xbe::clr::CYAN) << "a marked row";
    QPixmap shot = d->widget()->grab();
    EXPECT_TRUE(shot.save((QString(BROWSE_GALLERY_DIR) + QStringLiteral("/browse_list_with_marks.png"))));

    // Ctrl+A marks all, in its job.
    list->keyboard(xbe::ctrlLetter('A'));
    waitForMarkAll("T40");
    // The list was 6, 4, 7 before. The new order 1 to 7 shows that the run started from an empty
    // list and did not add to the old marks.
    EXPECT_EQ(numbers(list->m(TB::MArkArrTb)), (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(caption(), "7");
    EXPECT_TRUE(listMarks->m(TB::MArkArr).identical(list->m(TB::MArkArrTb)));
    // The bar's "clear" and "show" buttons.
    std::shared_ptr<xbp::XbpPart> clear, show;
    // The buttons are found by their tooltips, so the test does not depend on their places in the
    // bar.
    for (const Value& v : list->m(TB::TBAddArr).asArray().items)
        if (auto p = xbp::partFromValue(v)) {
            if (p->toolTipText() == "Markierung löschen")
                clear = p;
            if (p->toolTipText() == "Markierung anzeigen")
                show = p;
        }
    ASSERT_TRUE(clear && show);
    show->callSlot("activate");
    zem::test::pump();
    EXPECT_TRUE(xbp::partFromValue(listMarks->m(TB::DialogObj))->isVisible());
    clear->callSlot("activate");
    zem::test::pump();
    EXPECT_TRUE(numbers(list->m(TB::MArkArrTb)).empty());
    EXPECT_EQ(caption(), std::string(10, ' '));
    zem::ZemClose(*d, Value(), Value(40));
}

TEST_F(MarksTest, MarkAllInAJob)
{
    // Each case first marks Faust, record 1, so a result without 1 shows that the run cleared the
    // old marks. Without a scope the result is in record order although the browse is sorted by
    // title. With scope "D" it follows TITAUT: Das Schloss 6, Der Process 4, Die verlorene Ehre 7,
    // Die Verwandlung 5.
    struct Case {
        const char* what;
        const char* order;  // "" natural order
        const char* scope;  // "" none
        const char* filter;
        std::vector<double> recs;
    } cases[] = {
        {"the whole table in record order", "TITEL", "", "", {1, 2, 3, 4, 5, 6, 7}},
        {"a scope in the browse's order", "TITAUT", "D", "", {6, 4, 7, 5}},
        {"a scope with a filter", "TITAUT", "D", "{|a| (a)->PREIS < 0}", {7, 5}},
        {"a filter that rejects every record", "TITEL", "", "{|a| .F.}", {}},
        {"an empty scope", "TITAUT", "X", "", {}},
    };
    for (const auto& c : cases) {
        focus(c.order);
        b->m(TB::TBFilterSeek) = *c.scope ? Value(c.scope) : Value();
        goTitel("Faust");
        b->TbMArkMenu();
        // The filter is compiled from text and gets the alias as its argument, so (a)->PREIS reads
        // the price in the area the job walks. An empty value means no filter.
        b->tbMArkAll(*c.filter ? xb::compileText(c.filter).block : Value());
        waitForMarkAll();
        EXPECT_EQ(marked(), c.recs) << c.what;
        EXPECT_TRUE(marks->m(TB::MArkArr).identical(b->m(TB::MArkArrTb))) << c.what;
        EXPECT_EQ(count->caption, c.recs.empty() ? std::string(10, ' ') : std::to_string(c.recs.size())) << c.what;
        // After a run the marks window stands on its first entry, or at 0 when nothing was marked.
        EXPECT_EQ(marks->m(TB::MArkArrPos).toNum(), c.recs.empty() ? 0 : 1) << c.what;
        EXPECT_EQ(titel(), "Faust") << c.what << ": the browse's record stays";
    }

    // A temporary header sort: the job walks the scope's root order.
    focus("TITAUT");
    b->m(TB::TBFilterSeek) = Value("D");
    b->m(TB::TBFilterRootIndex) = Value("TITAUT");
    b->TBgenTempIndex(Value("STR(PREIS,12,2)"), Value("Preis"), Value("N"));
    // Makes sure the temporary order really is current, or the run below would prove nothing about
    // the root order.
    ASSERT_EQ(xb::upperAscii(focused()), "TEMP");
    b->tbMArkAll();
    waitForMarkAll();
    EXPECT_EQ(marked(), (std::vector<double>{6, 4, 7, 5}));

    // A toggling run unmarks what is marked and appends the rest.
    focus("TITEL");
    b->m(TB::TBFilterSeek) = Value();
    // The toggling run starts from 5 and 2. Record 2 passes the filter by its number and is
    // unmarked; 1, 3 and 6 pass by their price and are appended. Record 5 does not pass, so its
    // mark stays in front.
    b->TBSetMArkArr(Value::array({Value(5), Value(2)}));
    b->tbMArkAll(xb::compileText("{|a| (a)->PREIS > 0 .OR. RecNo() == 2}").block, Value(true));
    waitForMarkAll();
    EXPECT_EQ(marked(), (std::vector<double>{5, 1, 3, 6}));
    EXPECT_EQ(count->caption, "4");
}

TEST_F(MarksTest, ASecondRequestStopsTheRunningJob)
{
    // These are used by the test and by the job's thread, hence atomic. They are static for the
    // registered function and are set again for a repeated run.
    static std::atomic<bool> entered, released;
    static std::atomic<int> calls;
    entered = false;
    released = false;
    calls = 0;
    xb::registerFunction("TBTESTHOLD", [](xb::Args) {
        ++calls;
        entered = true;
        // Holds the job inside its first record until the test releases it, but for no longer than
        // about 10 seconds, 2000 waits of 5 ms, so a failed test cannot hang.
        for (int i = 0; i < 2000 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Value(true);
    });
    goTitel("Faust");
    b->TbMArkMenu();
    b->tbMArkAll(xb::compileText("{|a| TBTESTHOLD()}").block);
    EXPECT_TRUE(marked().empty()) << "a new run clears the marks first";
    ASSERT_NE(zem::ZemDef().GetPointer(Value("ALLT39")), 0) << "the job is registered under ALL + mask name";
    // The second request has to meet a job that is already walking, so the test waits until the
    // filter has been entered.
    for (int i = 0; i < 2000 && !entered; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(entered);
    // The GUI thread answers while the job runs.
    EXPECT_EQ(zem::ZemAppEvent(Value(1))[0].toNum(), 0);
    // While a run is active this call asks it to stop and starts nothing. The release comes after
    // it; the other way round, the job could go on to further records before the stop arrives.
    b->tbMArkAll();
    released = true;
    waitForMarkAll();
    EXPECT_TRUE(marked().empty()) << "the stopped run ends without marks";
    // With seven books, a job that missed the stop would have called the filter again.
    EXPECT_EQ(calls.load(), 1) << "the walk stops at the next record";
    EXPECT_TRUE(zem::runningJobs(Value("T39")).empty()) << "no second run was started";
}

// Jobs of other windows ending while a job is stopped by its name never take its place: only the named
// job is asked to stop.
TEST_F(MarksTest, StoppingAJobByNameNeverStopsAnother)
{
    // Starts a job that runs until it is asked to stop. The name and the start block are set
    // before ZemStartThread, and the returned reference lets the test look at the job after it has
    // left the list of running jobs.
    auto job = [](const std::string& name) {
        auto j = zem::ZemThread::create(Value("T39"), Value("T39"));
        j->set(zem::ZT::DataRefnr, Value(name));
        j->set(zem::ZT::StartBlock, Value(xb::makeBlock([](xb::Args a) {
                   auto self = std::dynamic_pointer_cast<zem::ZemThread>(a[0].asObject());
                   while (!self->Isterminated())
                       std::this_thread::sleep_for(std::chrono::microseconds(200));
                   return Value();
               })));
        j->ZemStartThread();
        return j;
    };
    constexpr int kRounds = 40, kEnding = 24;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The target starts between 24 jobs that end during the stop and 24 that must go on
        // running. As the earlier ones end, the places in the list of running jobs can shift, and
        // a stop that went by place instead of by job would hit one of the others.
        std::vector<zem::ZemThreadRef> ending;
        for (int i = 0; i < kEnding; ++i)
            ending.push_back(job("ENDING" + std::to_string(i)));
        auto target = job("TARGET");
        std::vector<zem::ZemThreadRef> others;
        for (int i = 0; i < kEnding; ++i)
            others.push_back(job("OTHER" + std::to_string(i)));
        // The jobs before the target end one after the other while it is being stopped.
        std::thread ender([&] {
            // Ends one job at a time and waits for it, which spreads the changes to the list over
            // the time in which the target is being stopped.
            for (auto& j : ending) {
                j->terminate();
                j->synchronize(std::chrono::seconds(10));
            }
        });
        while (!target->Isterminated())
            zem::stopRunningJob("TARGET");
        // The target has been asked to stop but may still be listed or just leaving. These
        // repeated calls cover that stretch, in which no other job may be taken for it.
        for (int k = 0; k < 200; ++k)
            zem::stopRunningJob("TARGET");
        // The thread works on the local vector of ending jobs, so it has to finish before the
        // round ends.
        ender.join();
        // Counted before the loop below stops these jobs itself; afterwards the flag would be set
        // on every one of them.
        for (auto& j : others)
            wrong += j->Isterminated();
        for (auto& j : others)
            j->terminate();
        for (auto& j : others)
            ASSERT_TRUE(j->synchronize(std::chrono::seconds(10)));
        ASSERT_TRUE(target->synchronize(std::chrono::seconds(10)));
    }
    EXPECT_EQ(wrong, 0) << "jobs of other windows stopped";
    EXPECT_FALSE(zem::stopRunningJob("TARGET")) << "none left under the name";
}

TEST_F(MarksTest, MarksWindowPagingSyncAndDelete)
{
    const Value window = marks->m(TB::DialogObj);
    auto dlg = zem::XbpZemDialog::of(window);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->maske(), "T39CA");
    EXPECT_EQ(dlg->title, "Markierungen : Bücher");
    EXPECT_FALSE(dlg->isVisible()) << "made hidden";
    EXPECT_NE(zem::ZemMasken::GetPointer(Value("T39CA")), 0);
    // The first call was made in SetUp. This one finds the existing window and returns an empty
    // value instead of a second browse.
    EXPECT_TRUE(b->TbDispMArkarrObj(Value("BUECHER"), Value("M")).isNil()) << "a second call finds the window";
    EXPECT_EQ(marks->colCount(), 3) << "the parent's columns";
    EXPECT_TRUE(XbpZemBrowse::find(Value(39)) == b) << "the number stays the parent's";
    EXPECT_NE(marks->alias(), "BUECHER") << "a work area of its own";

    // Paging over the array.
    b->TBSetMArkArr(Value::array({Value(1), Value(2), Value(3), Value(4), Value(5), Value(6)}));
    // The result is the distance really moved, limited by the ends of the list. From 3 by 5 with
    // six marks it stops at 6 and answers 3; from 2 by -10 it stops at 1 and answers -1.
    struct Case {
        int from, n, moved, at;
    } cases[] = {{3, 5, 3, 6}, {2, -10, -1, 1}, {4, -2, -2, 2}, {6, 1, 0, 6}, {1, 0, 0, 1}};
    for (const auto& c : cases) {
        marks->m(TB::MArkArrPos) = Value(c.from);
        EXPECT_EQ(marks->TbSkipArray(c.n), c.moved) << c.from << " by " << c.n;
        EXPECT_EQ(marks->m(TB::MArkArrPos).toNum(), c.at);
        // The marks window's own area has one record per position, so its record number is the
        // place in the list, not the number of the book.
        EXPECT_EQ(dbe::areaByAlias(marks->alias())->recNo(), uint32_t(c.at)) << "the work area follows";
    }
    EXPECT_EQ(xb::evalBlock(marks->lastPosBlock).toNum(), 6);
    EXPECT_EQ(xb::evalBlock(marks->firstPosBlock).toNum(), 1);

    // The parent follows the cursor only with the focus, or when forced.
    marks->m(TB::MArkArrPos) = Value(4);
    // The position was set by hand; a skip by 0 brings the window's work area to it. The same pair
    // of steps returns below.
    marks->TbSkipArray(0);
    goTitel("Faust");
    marks->TBarrSync(Value(b->self()), Value("T39"));
    EXPECT_EQ(titel(), "Faust") << "no focus, no sync";
    marks->TBarrSync(Value(b->self()), Value("T39"), Value(true));
    EXPECT_EQ(titel(), "Der Process");
    goTitel("Faust");
    marks->TBarrSync(Value(b->self()), Value("T00"), Value(true));
    EXPECT_EQ(titel(), "Faust") << "the parent mask is not registered";

    // Printable keys go to the parent's search field; Alt+L deletes the mark under the cursor.
    marks->keyboard('f');
    zem::test::pump();
    EXPECT_EQ(xb::upperAscii(xb::trimBlanks(searchText())), "F");
    marks->m(TB::MArkArrPos) = Value(2);
    marks->TbSkipArray(0);
    // Puts the parent on a record that is not expected, so the move caused by the deletion can be
    // seen.
    goTitel("Faust");
    marks->keyboard(327756);
    // Position 2 held record 2. Once it is removed, position 2 holds record 3, Effi Briest, and
    // that is where the parent goes.
    EXPECT_EQ(marked(), (std::vector<double>{1, 3, 4, 5, 6}));
    EXPECT_EQ(titel(), "Effi Briest") << "forced: the parent goes to the record now under the cursor";
    EXPECT_EQ(count->caption, "5");

    // Deleting the last mark empties the window.
    b->TBSetMArkArr(Value::array({Value(4)}));
    marks->m(TB::MArkArrPos) = Value(1);
    marks->TbSkipArray(0);
    auto del = xbp::partFromValue(marks->m(TB::TBAddArr)[0]);
    ASSERT_TRUE(del);
    EXPECT_EQ(del->toolTipText(), "Löschen ALT+L");
    del->callSlot("activate");
    // With the list empty, the position is 0, the work area stands past its end, a skip moves
    // nowhere, and the first and last positions are both 0.
    EXPECT_TRUE(marked().empty());
    EXPECT_EQ(marks->m(TB::MArkArrPos).toNum(), 0);
    EXPECT_TRUE(dbe::areaByAlias(marks->alias())->eof()) << "the phantom record";
    EXPECT_EQ(count->caption, std::string(10, ' '));
    EXPECT_EQ(marks->TbSkipArray(1), 0);
    EXPECT_EQ(xb::evalBlock(marks->firstPosBlock).toNum(), 0);
    EXPECT_EQ(xb::evalBlock(marks->lastPosBlock).toNum(), 0);

    // Closing the window only hides it.
    b->TBSetMArkArr(Value::array({Value(6), Value(4), Value(1)}));
    b->TbMArkObjShow(Value(false), Value(true));
    EXPECT_TRUE(dlg->isVisible());
    // The close request is only queued by post, so it takes effect with the pump that follows. The
    // window stays registered and the marks stay as they were.
    dlg->post(xbe::P_Close);
    zem::test::pump();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_NE(zem::ZemMasken::GetPointer(Value("T39CA")), 0);
    EXPECT_EQ(marked(), (std::vector<double>{6, 4, 1}));
}

TEST_F(MarksTest, SortingTheMarksByAColumn)
{
    b->TBSetMArkArr(Value::array({Value(1), Value(2), Value(3), Value(4), Value(5), Value(6), Value(7)}));
    b->TbMArkObjShow(Value(false), Value(true));
    // Finds a column by its heading and returns the sort action stored with it. Without such a
    // column the value is empty, which the isBlock checks catch.
    auto heading = [&](const char* caption) {
        for (int i = 1; i <= marks->colCount(); ++i) {
            auto col = marks->getColumn(i);
            if (col->heading()->caption() == caption) {
                Value action;
                col->getMember("HeaderTempIndex", action);
                return action;
            }
        }
        return Value();
    };
    const Value byPrice = heading("Preis"), byDate = heading("Erschienen");
    ASSERT_TRUE(byPrice.isBlock());
    ASSERT_TRUE(byDate.isBlock());
    // The block gets the marks browse as its argument, as a click on the heading would pass it.
    xb::evalBlockWith(byPrice, Value(marks->self()));
    const std::vector<double> priceOrder{1, 3, 6, 4, 2, 7, 5};
    EXPECT_EQ(marked(), priceOrder) << "largest price first";
    // Sorting must leave both browses on one and the same array, or later marks would reach just
    // one of them.
    EXPECT_TRUE(marks->m(TB::MArkArr).identical(b->m(TB::MArkArrTb)));
    EXPECT_EQ(marks->m(TB::MArkArrPos).toNum(), 1);
    xb::evalBlockWith(byPrice, Value(marks->self()));
    EXPECT_EQ(marked(), priceOrder) << "always descending";
    xb::evalBlockWith(byDate, Value(marks->self()));
    EXPECT_EQ(marked(), (std::vector<double>{7, 6, 4, 5, 3, 1, 2})) << "newest first";
    // A lookup of a single record must still work after the order of the list has changed.
    EXPECT_TRUE(b->isMarked(5)) << "the index follows the new array";
    xbp::partFromValue(marks->m(TB::DialogObj))->setSize({560, 260});
    zem::test::pump();
    zem::test::saveGallery(xbp::partFromValue(marks->m(TB::DialogObj)), "browse_marks_window");

    // A marks browse without sorting, a key that fails and a single mark.
    marks->m(TB::TBDoNotindex) = Value(true);
    xb::evalBlockWith(byPrice, Value(marks->self()));
    EXPECT_EQ(marked(), (std::vector<double>{7, 6, 4, 5, 3, 1, 2}));
    marks->m(TB::TBDoNotindex) = Value(false);
    // Asks for a sort by a key that cannot be evaluated, because the field does not exist. The
    // marks must come through complete and in their old order.
    zem::TbGenArrIndex(Value(39), Value(marks->alias()), Value("NOSUCHFIELD + 1"));
    EXPECT_EQ(marked(), (std::vector<double>{7, 6, 4, 5, 3, 1, 2})) << "an error keeps the order";
    b->TBSetMArkArr(Value::array({Value(4)}));
    xb::evalBlockWith(byPrice, Value(marks->self()));
    EXPECT_EQ(marked(), (std::vector<double>{4}));
}

}  // namespace
}  // namespace searchtest
