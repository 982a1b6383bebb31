// The filter dialog, the keyword search job and the search dialog over the books table, in a list window
// "T39" with a marks window and recording status-row fields.
#include "WFUNX/browse/tests/searchfixture.h"

#include "WFUNX/browse/columns.h"
#include "WFUNX/browse/filter.h"
#include "WFUNX/browse/marks.h"
#include "WFUNX/browsetools/searchdialog.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/tests/gallery.h"
#include "WFUNX/controls/tests/guiinput.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/zemthread.h"
#include "platform/dbe/filterplan.h"
#include "platform/macro/macro.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/xbp/appevent.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace searchtest {
namespace {

namespace xbe = xb::xbe;
using zem::GM;
using zem::XbpGet;

// A status-row field or check box that keeps its background colour and data.
class Recorder : public xb::Object {
public:
    std::string className() const override { return "XbpStatic"; }
    bool callMethod(std::string_view name, xb::Args a, Value& result) override
    {
        const std::string n = xb::upperAscii(name);
        if (n == "SETCOLORBG")
            background = int(xb::arg(a, 0).toNum());
        else if (n == "SETDATA")
            data = xb::arg(a, 0);
        else if (n == "SETCAPTION")
            caption = xb::arg(a, 0).toStr();
        else
            return false;
        result = Value(true);
        return true;
    }
    int background = 0;
    Value data{true};
    std::string caption;
};

std::vector<std::string> titlesOf(const Value& records)
{
    std::vector<std::string> out;
    dbe::WorkArea* wa = dbe::areaByAlias("BUECHER");
    const uint32_t here = wa->recNo();
    if (records.isArray())
        for (const Value& r : records.asArray().items) {
            wa->goTo(uint32_t(r.toNum()));
            out.push_back(xb::trimBlanks(wa->fieldGet(wa->fieldPos("TITEL")).toStr()));
        }
    wa->goTo(here);
    std::sort(out.begin(), out.end());
    return out;
}

class SearchToolsTest : public SearchFixture {
protected:
    void SetUp() override
    {
        SearchFixture::SetUp();
        zem::registerBrowseToolFunctions();
        b = browse(39);
        zem::MaskRegistration reg;
        reg.window = Value(xb::ObjectRef(dialog));
        zem::MskRegister("T39", reg);
        filterField = std::make_shared<Recorder>();
        addFilter = std::make_shared<Recorder>();
        dialog->m(zem::ZM::ZemStatusrowFilter) = Value(xb::ObjectRef(filterField));
        b->m(TB::TBAddFilter) = Value(xb::ObjectRef(addFilter));
        b->m(TB::MArkArrTb) = Value::array();
        b->TbDispMArkarrObj(Value("BUECHER"), Value("M"));
        ASSERT_TRUE(XbpZemBrowse::of(b->m(TB::MArkObject)));
    }
    void TearDown() override
    {
        for (const char* mask : {"T39FILTER", "T39S", "T39CA"})
            if (auto window = zem::XbpZemDialog::of(zem::MskGet(Value(mask))))
                zem::ZemClose(*window);
        zem::test::pump();
        SearchFixture::TearDown();
    }
    // A text in an entry field that has the focus, then Enter.
    static void typeEnter(const std::shared_ptr<XbpGet>& field, const std::string& text)
    {
        xbp::setAppFocus(field);
        zem::test::pump();
        if (!field->editing())
            field->onSetInputFocus();
        ASSERT_TRUE(field->editing());
        field->SetData(Value(text));
        field->keyboard(xbe::K_ENTER);
        settle();
    }
    // Jobs of the browse wait after opening their table until the flag is set (20 s at the most).
    std::atomic<bool>& holdJobs()
    {
        static std::atomic<bool> release;
        release = false;
        b->m(TB::TbIndexblock) = Value(xb::makeBlock([](xb::Args) {
            for (int i = 0; i < 4000 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return Value();
        }));
        return release;
    }
    std::vector<std::string> marked() const { return titlesOf(b->m(TB::MArkArrTb)); }
    // Waits until the job of that name has ended and its result is applied.
    static void waitForJob(const std::string& name)
    {
        // The event loop itself: it runs the blocks the jobs post.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (zem::ZemDef().GetPointer(Value(name)) != 0 && std::chrono::steady_clock::now() < end)
            zem::ZemAppEvent(Value(0.05));
        EXPECT_EQ(zem::ZemDef().GetPointer(Value(name)), 0) << name << " ended";
        // Its result was posted before it left the registry.
        settle();
    }
    // Runs the event loop until no event is left: the loop runs the blocks the jobs post (other
    // dispatching would hand them to the browse unrun).
    static void settle()
    {
        for (int i = 0; i < 200 && zem::ZemAppEvent(Value(0.05))[0].toNum() != 0; ++i) {
        }
    }
    void keyword(const std::vector<const char*>& fields, const char* text)
    {
        std::vector<Value> f;
        for (const char* n : fields)
            f.emplace_back(n);
        b->tbSearchKeyword(Value::array(std::move(f)), Value(text));
        waitForJob("KEYALLT39");

    }

    // The filter dialog: its window and the field of a caption.
    std::shared_ptr<zem::XbpZemDialog> filterWindow() { return zem::XbpZemDialog::of(zem::MskGet(Value("T39FILTER"))); }
    std::shared_ptr<XbpGet> filterRow(const std::string& caption)
    {
        auto w = filterWindow();
        if (!w)
            return nullptr;
        auto controller = zem::XbpGetController::ofWindow(Value(w->self()));
        // Rows are found by the label left of them.
        std::vector<std::shared_ptr<zem::XbpGetText>> labels;
        std::function<void(const xbp::PartRef&)> walk = [&](const xbp::PartRef& p) {
            for (const auto& c : p->childList()) {
                if (auto l = std::dynamic_pointer_cast<zem::XbpGetText>(c); l && l->caption.toStr() == caption + ":")
                    labels.push_back(l);
                walk(c);
            }
        };
        walk(w);
        if (labels.empty() || !controller)
            return nullptr;
        for (const auto& p : controller->getList())
            if (auto g = std::dynamic_pointer_cast<XbpGet>(p); g && g->m(GM::Ypos).toNum() == labels[0]->Ypos.toNum())
                return g;
        return nullptr;
    }
    std::string stored(const std::string& caption)
    {
        for (const Value& e : b->m(TB::SearchArr).asArray().items)
            if (xb::readMember(e, "Bezeichnung").toStr() == caption)
                return xb::readMember(e, "FeldNameInhalt").toStr();
        return "?";
    }
    std::vector<std::string> visible()
    {
        std::vector<std::string> out = titlesInOrder();
        std::sort(out.begin(), out.end());
        return out;
    }

    std::shared_ptr<XbpZemBrowse> b;
    std::shared_ptr<Recorder> filterField, addFilter;
};

// --- Filter ---------------------------------------------------------------------------------------------

TEST_F(SearchToolsTest, JoinGroups)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(zem::ZemtxtJoingrps(" a, b;;c"), (V{"A", "B", "", "C"}));
    EXPECT_EQ(zem::ZemtxtJoingrps("a,"), (V{"A"}));
    EXPECT_EQ(zem::ZemtxtJoingrps(""), V{});
}

TEST_F(SearchToolsTest, FilterDialogCases)
{
    const std::string full = "Die Verwandlung,Das Schloss,Fa";  // the 30 characters the field holds
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> typed;
        std::string text;  // DbFilter(); "" for none
        std::vector<std::string> shown;
        std::vector<std::pair<const char*, std::string>> kept;  // stored texts (trimmed)
    } cases[] = {
        {"one value", {{"Autor", "kafka"}}, "{|| (UPPER(AUTOR)='KAFKA')}",
         {"Das Schloss", "Der Process", "Die Verwandlung"}, {{"Autor", "KAFKA"}}},
        {"several values with both separators", {{"Autor", "goe, les;böll"}},
         "{|| (UPPER(AUTOR)='GOE' .or.UPPER(AUTOR)='LES' .or.UPPER(AUTOR)='BÖLL')}",
         {"Die verlorene Ehre", "Fabeln", "Faust"}, {{"Autor", "GOE, LES;BÖLL"}}},
        {"two fields", {{"Titel", "die"}, {"Autor", "kafka"}}, "{|| (UPPER(AUTOR)='KAFKA') .AND. (UPPER(TITEL)='DIE')}",
         {"Die Verwandlung"}, {{"Autor", "KAFKA"}, {"Titel", "DIE"}}},
        {"the beginning, not anywhere", {{"Titel", "process"}}, "{|| (UPPER(TITEL)='PROCESS')}", {}, {}},
        {"a text filling the field", {{"Titel", full + "ust"}},
         "{|| (UPPER(TITEL)='DIE VERWANDLUNG' .or.UPPER(TITEL)='DAS SCHLOSS' .or.UPPER(TITEL)='FA')}",
         {"Das Schloss", "Die Verwandlung", "Fabeln", "Faust"}, {{"Titel", "DIE VERWANDLUNG,DAS SCHLOSS,FA"}}},
        {"all empty", {}, "", {"Das Schloss", "Der Process", "Die Verwandlung", "Die verlorene Ehre", "Effi Briest",
                               "Fabeln", "Faust"}, {{"Autor", ""}}},
        {"a quote in a value", {{"Autor", "b'"}}, "{|| (UPPER(AUTOR)=\"B'\")}", {}, {}},
        {"code in a value stays a value", {{"Autor", "x') .OR. .T. .OR. ('"}},
         "{|| (UPPER(AUTOR)=\"X') .OR. .T. .OR. ('\")}", {}, {}},
        {"a lone separator", {{"Autor", ","}}, "", {"Das Schloss", "Der Process", "Die Verwandlung",
                                                   "Die verlorene Ehre", "Effi Briest", "Fabeln", "Faust"}, {}},
    };
    for (const auto& c : cases) {
        b->TBConfigFilter(Value(dialog->self()));
        zem::test::pump();
        ASSERT_TRUE(filterWindow()) << c.what;
        for (const char* caption : {"Titel", "Autor", "Titel und Autor"}) {
            auto row = filterRow(caption);
            ASSERT_TRUE(row) << caption;
            row->setEditBuffer("");
        }
        for (const auto& [caption, text] : c.typed)
            filterRow(caption)->setEditBuffer(text);
        // Enter in the first field applies.
        auto first = filterRow("Titel und Autor");
        first->setInputFocus();
        first->keyboard(xbe::K_ENTER);
        zem::test::pump();
        EXPECT_FALSE(filterWindow()) << c.what << ": applying closes the dialog";
        dbe::DbSelectArea("BUECHER");
        EXPECT_EQ(dbe::DbFilter(), c.text) << c.what;
        EXPECT_EQ(visible(), c.shown) << c.what;
        EXPECT_EQ(b->m(TB::Tbrushmore).isBlock(), !c.text.empty()) << c.what;
        EXPECT_EQ(filterField->background, c.text.empty() ? xbe::clr::WHITE : xbe::clr::PINK) << c.what;
        for (const auto& [caption, text] : c.kept) {
            EXPECT_EQ(xb::utf8Length(stored(caption)), 30u) << c.what;
            EXPECT_EQ(xb::trimBlanks(stored(caption)), text) << c.what << " " << caption;
        }
        EXPECT_TRUE(messages.empty()) << c.what;
    }
}

// A number field compares as a number typed in the German form: equal, or by its whole part.
TEST_F(SearchToolsTest, FilterOnANumberField)
{
    struct Case {
        std::vector<std::string> typed;
        std::vector<std::string> shown;
    } cases[] = {
        {{"12"}, {"Faust"}},
        {{"12,5"}, {"Faust"}},
        {{"12,50"}, {"Faust"}},
        {{"12,4"}, {}},
        {{"9,8"}, {"Effi Briest"}},
        {{"-10"}, {"Die Verwandlung"}},
        {{"0"}, {"Der Process"}},
        {{"7", "-3"}, {"Das Schloss", "Fabeln"}},
        {{"1.000"}, {}},
        {{"ZWÖLF"}, {}},
        {{"-"}, {}},
    };
    for (const auto& c : cases) {
        b->TbSetRealRushMore(zem::filterBlock({{"PREIS", c.typed}}, "{|| .T.}"), Value());
        dbe::DbSelectArea("BUECHER");
        EXPECT_EQ(visible(), c.shown) << c.typed.front();
    }
    b->TbClearRushMore();
}

TEST_F(SearchToolsTest, FilterDialogReopenClearAndFront)
{
    b->TBConfigFilter(Value(dialog->self()));
    zem::test::pump();
    auto w = filterWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->title, "Filter Bücher");
    EXPECT_TRUE(w->isVisible());
    filterRow("Autor")->setEditBuffer("kafka");
    zem::test::saveGallery(w, "browse_filter_dialog");

    // A second open while it is open fronts the same dialog.
    b->TBConfigFilter(Value(dialog->self()));
    EXPECT_EQ(filterWindow(), w);
    EXPECT_EQ(zem::ZemMasken::GetNumberMasks(), 3) << "T39, T39CA and one filter dialog";

    typeEnter(filterRow("Autor"), "kafka");
    ASSERT_FALSE(filterWindow());
    EXPECT_EQ(visible().size(), 3u);

    // Reopened, the dialog shows the stored texts.
    b->TBConfigFilter(Value(dialog->self()));
    zem::test::pump();
    ASSERT_TRUE(filterWindow());
    EXPECT_EQ(xb::trimBlanks(filterRow("Autor")->editBuffer()), "KAFKA");
    EXPECT_EQ(xb::trimBlanks(filterRow("Titel")->editBuffer()), "");

    // The clear button removes the filter and the texts; the dialog stays open.
    addFilter->data = Value(true);
    std::shared_ptr<xbp::XbpPushButton> clear;
    for (const auto& c : filterWindow()->drawingArea()->childList())
        if (auto pb = std::dynamic_pointer_cast<xbp::XbpPushButton>(c); pb && pb->caption.toNum() == 10)
            clear = pb;
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->toolTipText(), "Filter löschen");
    xb::evalBlockWith(clear->slot("activate").asValue());
    zem::test::pump();
    EXPECT_TRUE(filterWindow()) << "clearing keeps the dialog";
    EXPECT_EQ(visible().size(), 7u);
    EXPECT_EQ(filterField->background, xbe::clr::WHITE);
    EXPECT_FALSE(addFilter->data.toBool()) << "the filter check box is unchecked";
    EXPECT_EQ(stored("Autor"), std::string(30, ' '));
    EXPECT_EQ(xb::trimBlanks(filterRow("Autor")->editBuffer()), "");
    EXPECT_TRUE(b->m(TB::Tbrushmore).isNil());
}

// A filter set in code (print routines read Tbrushmore) and an error while setting one.
TEST_F(SearchToolsTest, RealRushMoreAndErrors)
{
    xb::CompileResult c = xb::compileText("{|| PREIS > 0}");
    ASSERT_TRUE(c.ok());
    b->TbSetRealRushMore(c.block, Value("{|| PREIS > 0}"));
    EXPECT_EQ(visible(), (std::vector<std::string>{"Das Schloss", "Effi Briest", "Faust"}));
    EXPECT_EQ(filterField->background, xbe::clr::PINK);
    b->TbClearRushMore();
    EXPECT_EQ(visible().size(), 7u);
    EXPECT_EQ(filterField->background, xbe::clr::WHITE);

    // The filter dialog's text is answered from the tag UPPER(AUTOR): no record is read to decide.
    b->TbSetRealRushMore(zem::filterBlock({{"AUTOR", {"KAFKA", "BÖLL"}}},
                                          "{|| (UPPER(AUTOR)='KAFKA' .or.UPPER(AUTOR)='BÖLL')}"),
                         Value());
    ASSERT_TRUE(area()->filterPlan());
    EXPECT_TRUE(area()->filterPlan()->covered());
    const uint64_t reads = area()->recordsRead();
    int shown = 0;
    for (area()->goTop(); !area()->eof(); area()->skip(1))
        ++shown;
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(area()->countVisible(), 4u);
    EXPECT_EQ(area()->recordsRead(), reads);
    b->TbClearRushMore();
    EXPECT_FALSE(area()->filterPlan());
    b->TbSetRealRushMore(Value("no block"), Value("x"));
    EXPECT_TRUE(b->m(TB::Tbrushmore).isNil());
    EXPECT_EQ(visible().size(), 7u);
}

// --- Keyword search --------------------------------------------------------------------------------------

TEST_F(SearchToolsTest, KeywordCases)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        std::vector<const char*> fields;
        const char* text;
        V hits;
    } cases[] = {
        {"any case, at the start", {"AUTOR", "TITEL"}, "KAF", {"Das Schloss", "Der Process", "Die Verwandlung"}},
        {"in the middle", {"AUTOR", "TITEL"}, "CHLO", {"Das Schloss"}},
        {"at the end", {"AUTOR", "TITEL"}, "CESS", {"Der Process"}},
        {"two fields hit count once", {"AUTOR", "TITEL"}, "E",
         {"Der Process", "Die Verwandlung", "Die verlorene Ehre", "Effi Briest", "Fabeln", "Faust"}},
        {"a numeric field by its digits", {"PREIS"}, "2.5", {"Faust"}},
        {"a negative number", {"PREIS"}, "-10", {"Die Verwandlung"}},
        {"a date as shown", {"ERSCHIEN"}, "1925", {"Der Process"}},
        {"unknown fields find nothing", {"NICHTDA", "AUCHNICHT"}, "A", {}},
        {"an empty text finds nothing", {"AUTOR"}, "", {}},
        {"names are trimmed", {" AUTOR "}, "BÖLL", {"Die verlorene Ehre"}},
    };
    for (const auto& c : cases) {
        keyword(c.fields, c.text);
        EXPECT_EQ(marked(), c.hits) << c.what;
        auto marks = XbpZemBrowse::of(b->m(TB::MArkObject));
        EXPECT_TRUE(marks->m(TB::MArkArr).identical(b->m(TB::MArkArrTb))) << c.what << ": the marks window shows them";
    }
}

TEST_F(SearchToolsTest, KeywordScopeFilterAndClearing)
{
    // A filter of the filter dialog does not restrict the search.
    b->TbSetRealRushMore(zem::filterBlock({{"AUTOR", {"KAFKA"}}}, "{|| (UPPER(AUTOR)='KAFKA')}"), Value());
    keyword({"AUTOR", "TITEL"}, "FA");
    EXPECT_EQ(marked(), (std::vector<std::string>{"Fabeln", "Faust"}));
    b->TbClearRushMore();

    // Within a scope only its records are searched.
    focus("AUTOR");
    b->TbSetFilter(Value(), Value("KAFKA"), Value(), Value(false));
    keyword({"AUTOR", "TITEL"}, "D");
    EXPECT_EQ(marked(), (std::vector<std::string>{"Das Schloss", "Der Process", "Die Verwandlung"}));

    // Starting clears the marks at once.
    std::atomic<bool>& release = holdJobs();
    b->tbSearchKeyword(Value::array({Value("AUTOR")}), Value("KAFKA"));
    EXPECT_TRUE(marked().empty()) << "the marks go before the job runs";
    EXPECT_NE(zem::ZemDef().GetPointer(Value("KEYALLT39")), 0) << "registered under KEYALL + mask name";
    // A second request asks the running one to stop and starts none.
    b->tbSearchKeyword(Value::array({Value("AUTOR")}), Value("KAFKA"));
    EXPECT_EQ(zem::runningJobs(Value("T39")).size(), 1u);
    release = true;
    waitForJob("KEYALLT39");
    EXPECT_TRUE(marked().empty()) << "the stopped search leaves no marks";
    EXPECT_TRUE(zem::runningJobs(Value("T39")).empty());
}

// --- Search dialog ---------------------------------------------------------------------------------------

TEST_F(SearchToolsTest, SearchDialogLayoutAndOrder)
{
    const Value list = zem::TbSearch(Value(dialog->self()), Value(b->self()), Value("BUECHER"), Value(39));
    zem::test::pump();
    auto w = zem::XbpZemDialog::of(zem::MskGet(Value("T39S")));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->title, "Suchen in Bücher");
    const auto& entries = b->m(TB::SearchArr).asArray().items;
    ASSERT_EQ(list.arrayLen(), entries.size());
    // Labels top to bottom in entry order, one empty row before the keyword.
    std::vector<std::string> captions;
    std::vector<double> ys;
    for (size_t i = 0; i < entries.size(); ++i) {
        auto get = XbpGet::of(list[i]);
        ASSERT_TRUE(get) << i;
        ys.push_back(get->m(GM::Ypos).toNum());
        captions.push_back(get->m(GM::OrgField).toStr());
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Titel und Autor", "Titel", "Autor", "Preis extern", "Stichwort"}));
    const double row = ys[0] - ys[1];
    EXPECT_GT(row, 0);
    for (size_t i = 1; i + 2 < ys.size(); ++i)
        EXPECT_EQ(ys[i] - ys[i + 1], row) << i;
    EXPECT_EQ(ys[ys.size() - 2] - ys.back(), 2 * row) << "an empty row above the keyword field";
    // The controller lists them in reverse.
    auto controller = zem::XbpGetController::ofWindow(Value(w->self()));
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->getList().size(), entries.size());
    EXPECT_EQ(controller->getList().front(), xbp::partFromValue(list[entries.size() - 1]));
    EXPECT_EQ(xbp::appFocus(), xbp::partFromValue(list[0])) << "the first field has the focus";
    zem::test::saveGallery(w, "browse_search_dialog");

    // A second call fronts the dialog and returns the same fields.
    EXPECT_TRUE(zem::TbSearch(Value(dialog->self()), Value(b->self()), Value("BUECHER"), Value(39)).identical(list));
    zem::ZemClose(*w);
    zem::test::pump();
    b->m(TB::TbSSFocusStichwort) = Value(true);
    const Value again = zem::TbSearch(Value(dialog->self()), Value(b->self()), Value("BUECHER"), Value(39));
    zem::test::pump();
    EXPECT_EQ(xbp::appFocus(), xbp::partFromValue(again[entries.size() - 1])) << "the keyword field asked for";
}

TEST_F(SearchToolsTest, SearchDialogHitMissAndKeyword)
{
    goTitel("Fabeln");
    const Value list = zem::TbSearch(Value(dialog->self()), Value(b->self()), Value("BUECHER"), Value(39));
    zem::test::pump();
    auto titelField = XbpGet::of(list[1]);
    // A hit: the browse switches to the index of the label and stands on the record.
    typeEnter(titelField, "faust");
    EXPECT_EQ(titel(), "Faust");
    EXPECT_EQ(focused(), "TITEL");
    EXPECT_EQ(xb::trimBlanks(titelField->editBuffer()), "");
    EXPECT_EQ(xbp::appFocus(), b->self());
    EXPECT_TRUE(messages.empty());

    // A miss: message 2010, the record stays, the text stays.
    typeEnter(titelField, "zzz");
    EXPECT_EQ(messages, std::vector<int>{2010});
    EXPECT_EQ(titel(), "Faust");
    EXPECT_EQ(xb::trimBlanks(titelField->editBuffer()), "ZZZ");
    messages.clear();

    // Enter in the keyword field starts the keyword search; the fields are emptied.
    auto keywordField = XbpGet::of(list[list.arrayLen() - 1]);
    typeEnter(keywordField, "kafka");
    waitForJob("KEYALLT39");
    EXPECT_EQ(marked(), (std::vector<std::string>{"Das Schloss", "Der Process", "Die Verwandlung"}));
    EXPECT_EQ(xb::trimBlanks(keywordField->editBuffer()), "");
    EXPECT_EQ(xb::trimBlanks(titelField->editBuffer()), "");
    EXPECT_TRUE(messages.empty());

    // The short search by browse number keeps the record.
    goTitel("Fabeln");
    zem::TbSHortDataSearch(Value(" böll "), Value(39));
    EXPECT_EQ(titel(), "Fabeln");
    waitForJob("KEYALLT39");
    EXPECT_EQ(marked(), (std::vector<std::string>{"Die verlorene Ehre"}));
    EXPECT_EQ(titel(), "Fabeln");
    zem::TbSHortDataSearch(Value("x"), Value(12345));  // no such browse: nothing happens
}


// --- Footer sums -----------------------------------------------------------------------------------------

class FooterSumTest : public SearchToolsTest {
protected:
    void SetUp() override
    {
        SearchToolsTest::SetUp();
        b->TbGenColumns(Value::array({Value::array({
                            Value::array({Value("TITEL"), Value(""), Value("Titel")}),
                            Value::array({Value("PREIS"), Value(""), Value("Preis")}),
                        })}),
                        Value(true), Value(false), Value(false));
        ASSERT_EQ(b->colCount(), 2);
    }
    std::shared_ptr<zem::XbpZemColumn> col(int i) { return std::dynamic_pointer_cast<zem::XbpZemColumn>(b->getColumn(i)); }
    Value footer(int i) { return Value(xb::ObjectRef(col(i)->footing())); }
    // A click on the footer as the user makes it, and the end of its job.
    void click(int i, const char* job)
    {
        xb::evalBlockWith(col(i)->footing()->slot("lbClick").asValue(), Value(), Value(), footer(i));
        waitForJob(job);
    }
    std::string shown(int i) { return xb::trimBlanks(col(i)->footing()->getCell(1).toStr()); }
    bool displayed(int i) { return col(i)->IsNumTotalDisp.toBool(); }
    int colour(int i) { return col(i)->footing()->fgColor(); }
};

TEST_F(FooterSumTest, ScopeMarksCountAndToggle)
{
    click(2, "SUM_PREIST39");
    EXPECT_EQ(shown(2), "11.30") << "the scope, no picture: width 12, 2 decimals";
    EXPECT_TRUE(displayed(2));
    EXPECT_EQ(colour(2), xbe::clr::BLUE);
    click(1, "SUM_STDT39");
    EXPECT_EQ(shown(1), "7") << "the count footer";

    // A click on a shown total removes it; the next one computes it again.
    click(2, "SUM_PREIST39");
    EXPECT_EQ(shown(2), "");
    EXPECT_FALSE(displayed(2));
    click(2, "SUM_PREIST39");
    EXPECT_EQ(shown(2), "11.30");

    // Two marks: the total over them, in the marks' colour; marking recomputes shown totals.
    b->TBSetMArkArr(Value::array({Value(1), Value(3)}));  // Faust 12.5, Effi Briest 9.8
    waitForJob("SUM_PREIST39");
    waitForJob("SUM_STDT39");
    EXPECT_EQ(shown(2), "22.30");
    EXPECT_EQ(colour(2), xbe::clr::CYAN);
    EXPECT_EQ(shown(1), "2");
    b->TbArrdelete();
    waitForJob("SUM_PREIST39");
    waitForJob("SUM_STDT39");
    EXPECT_EQ(shown(2), "11.30");
    EXPECT_EQ(colour(2), xbe::clr::BLUE);

    // Within a scope only its records count.
    focus("AUTOR");
    b->TbSetFilter(Value(), Value("KAFKA"), Value(), Value(false));
    b->TbCheckNumCol();
    waitForJob("SUM_PREIST39");
    waitForJob("SUM_STDT39");
    EXPECT_EQ(shown(2), "-3.00");
    EXPECT_EQ(shown(1), "3");
}

TEST_F(FooterSumTest, FieldTextsPicturesAndUpdate)
{
    // An alias prefix names the field of the job's own work area. (The job is held until it was seen
    // registered: a sum over seven records may well end before the next line.)
    std::atomic<bool>& release = holdJobs();
    b->TbSumAll(footer(2), Value("BUECHER->PREIS"), Value("@Z 999.99"));
    EXPECT_NE(zem::ZemDef().GetPointer(Value("SUM_BUECHER->PREIST39")), 0);
    release = true;
    waitForJob("SUM_BUECHER->PREIST39");
    EXPECT_EQ(shown(2), "11,30");
    // An expression with a call is summed at once on this thread, in the browse's work area.
    b->TbSumAll(footer(2), Value("ABS(PREIS)"), Value("@Z 999.99"), Value(true));
    EXPECT_EQ(shown(2), "47,30");
    EXPECT_TRUE(displayed(2));
    // Without a picture a total of whole numbers is shown whole, one of amounts with their decimals.
    b->TbSumAll(footer(2), Value("LEN(TRIM(TITEL))"), Value(), Value(true));
    EXPECT_FALSE(shown(2).empty());
    EXPECT_EQ(shown(2).find_first_not_of("0123456789"), std::string::npos) << shown(2);
    b->TbSumAll(footer(2), Value("ABS(PREIS)"), Value(), Value(true));
    EXPECT_EQ(shown(2), "47.30");
    // A total the picture cannot show gets the wide one.
    b->TbSumAll(footer(2), Value("PREIS"), Value("9.99"), Value(true));
    waitForJob("SUM_PREIST39");
    EXPECT_EQ(shown(2), "11,30");
    EXPECT_EQ(col(2)->footing()->getCell(1).toStr(), xb::xbTransform(Value(11.3), "@Z 99,999,999.99"));

    // A new record: the footer check recomputes the shown total.
    b->TbSumAll(footer(2), Value("PREIS"), Value(), Value(true));
    waitForJob("SUM_PREIST39");
    append({"Neu", "Niemand", 100, "20240101"});
    dbe::DbCommit();
    b->TbCheckNumCol();
    waitForJob("SUM_PREIST39");
    EXPECT_EQ(shown(2), "111.30");
}

// The list changes while its sum still runs: the recount stops that sum and counts again; only the new
// total is shown.
TEST_F(FooterSumTest, ARecountWhileTheSumRunsShowsTheNewTotal)
{
    click(2, "SUM_PREIST39");
    ASSERT_EQ(shown(2), "11.30");
    std::atomic<bool>& release = holdJobs();
    b->TbCheckNumCol();
    ASSERT_NE(zem::ZemDef().GetPointer(Value("SUM_PREIST39")), 0) << "the first recount is held";
    append({"Neu", "Niemand", 100, "20240101"});
    dbe::DbCommit();
    b->TbCheckNumCol();
    release = true;
    waitForJob("SUM_PREIST39");
    EXPECT_EQ(shown(2), "111.30");
    EXPECT_TRUE(displayed(2));
}

TEST_F(FooterSumTest, ASecondClickStopsTheRunningSum)
{
    std::atomic<bool>& release = holdJobs();
    xb::evalBlockWith(col(2)->footing()->slot("lbClick").asValue(), Value(), Value(), footer(2));
    ASSERT_NE(zem::ZemDef().GetPointer(Value("SUM_PREIST39")), 0);
    // The GUI thread goes on handling events meanwhile.
    for (int i = 0; i < 5; ++i)
        zem::ZemAppEvent(Value(0.01));
    EXPECT_NE(zem::ZemDef().GetPointer(Value("SUM_PREIST39")), 0);
    xb::evalBlockWith(col(2)->footing()->slot("lbClick").asValue(), Value(), Value(), footer(2));
    EXPECT_EQ(zem::runningJobs(Value("T39")).size(), 1u) << "no second sum";
    release = true;
    waitForJob("SUM_PREIST39");
    EXPECT_EQ(shown(2), "");
    EXPECT_FALSE(displayed(2));
}

}  // namespace
}  // namespace searchtest
