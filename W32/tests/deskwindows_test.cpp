// Windows a clerk reaches from a list's menu, by keys only: the menu by its Alt letter and the entry's
// letter, a row typed and saved or the window read, Esc closes it. Keys go to the window in front, where
// its keyboard is; no focus is set by hand.
#include "W32/tests/addresssublists.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/menukeys.h"
#include "W32/tests/stations.h"
#include "app/tests/childrun.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/tasks/systasks.h"
#include "platform/dbe/workarea.h"

#include <QApplication>
#include <QTest>

#include <functional>

namespace {

using xb::Value;
namespace xbp = xb::xbp;
using Rows = std::vector<std::string>;

class DeskWindows : public w32test::MenuKeys<w32test::AddressSublists> {
protected:
    // The visible window of that title, or null.
    static std::shared_ptr<zem::XbpZemDialog> windowTitled(const std::string& title)
    {
        for (const auto& rec : zem::ZemMasken::GetMAskArr())
            if (auto d = zem::XbpZemDialog::of(rec->get(zem::MK::ZemDialog)); d && d->isVisible() && d->getTitle() == title)
                return d;
        return nullptr;
    }
    // The records of a table that are not deleted, read in a work area of their own (dir: the directory
    // kind, nullptr for the client's).
    static int liveRecords(const char* table, const char* dir = nullptr)
    {
        if (!zem::NeUse(Value(table), Value("LIVE"), dir ? Value(dir) : Value()))
            return -1;
        xb::dbe::WorkArea* wa = xb::dbe::areaByAlias("LIVE");
        int n = 0;
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r)
            n += wa->goTo(r) && !wa->deleted();
        zem::NeUse(Value(), Value("LIVE"));
        return n;
    }
    static double articleStock()
    {
        xb::dbe::WorkArea* wa = areaOf("560");
        if (!wa)
            return -1;
        wa->goTo(wa->recNo());
        return wa->fieldGet(wa->fieldPos("BESTAND")).toNum();
    }
};

// Each window opened from its list's menu by keys shows with its title in front; the clerk's step there
// works; Esc closes it and only it.
TEST_F(DeskWindows, OpenedWorkedAndClosedByKeys)
{
    double stock = 0;
    struct Case {
        const char* title;
        std::function<void()> open;                                              // the list and its menu entry
        std::function<void(const std::shared_ptr<zem::XbpZemDialog>&)> work;  // the step in the window
        std::function<void()> after;                                             // checked once it closed
    };
    const Case cases[] = {
        {"Maske Lieferanschriften",
         [this] {
             openAddresses();
             moveTo(kWeiss);
             menuByKeys(window("2000"), Qt::Key_K, Qt::Key_I);  // Aktionen, Lieferanschriften
             auto list = windowTitled("Lieferanschriften");
             ASSERT_TRUE(list);
             key(Qt::Key_N, Qt::AltModifier);
         },
         [](const std::shared_ptr<zem::XbpZemDialog>&) {
             EXPECT_TRUE(typeInto(fieldIn("2000_ADR_LM", "NAME"), "Lager Weiss"));
             key(Qt::Key_S, Qt::ControlModifier);
         },
         [] {
             const Rows names = shownRows("2000_ADR_L", "NAME");
             EXPECT_NE(std::find(names.begin(), names.end(), "Lager Weiss"), names.end())
                 << ::testing::PrintToString(names);
             EXPECT_EQ(stored("2000_ADR_L", "DATAREFNRK"), std::string(kWeiss) + "L");
         }},
        {"Abo´s zur Adresse",
         [this] {
             openAddresses();
             moveTo(kWeiss);
             menuByKeys(window("2000"), Qt::Key_K, Qt::Key_T);  // Aktionen, Abonnements zur Adresse
         },
         [](const std::shared_ptr<zem::XbpZemDialog>&) { EXPECT_EQ(shownRows("2609", "ARTNR"), (Rows{"1014", "1008"})); },
         [] {}},
        {"Umsatz",
         [this] {
             openAddresses();
             moveTo(kWeiss);
             menuByKeys(window("2000"), Qt::Key_K, Qt::Key_U);  // Aktionen, Umsatz Kunde
         },
         [](const std::shared_ptr<zem::XbpZemDialog>& w) {
             // The window names the customer it follows.
             bool named = false;
             std::function<void(const xbp::PartRef&)> walk = [&](const xbp::PartRef& p) {
                 if (auto s = std::dynamic_pointer_cast<xbp::XbpStatic>(p); s && s->caption.isString())
                     named = named || xb::trimBlanks(s->caption.asStr()) == "20000";
                 for (const auto& c : p->childList())
                     walk(c);
             };
             walk(w->drawingArea());
             EXPECT_TRUE(named) << "customer 20000 shown";
         },
         [] {}},
        {"Lagerumbuchungen",
         [&stock] {
             xb::callFunction("WArtikel", xb::Args());
             settle();
             ASSERT_TRUE(window("560"));
             stock = articleStock();
             menuByKeys(window("560"), Qt::Key_B, Qt::Key_U);  // Bearbeiten, Lagerumbuchungen
         },
         [](const std::shared_ptr<zem::XbpZemDialog>& w) {
             EXPECT_TRUE(typeInto(w32test::Session::field(*w->drawingArea(), "BESTANDA"), "5"));
         },
         [&stock] { EXPECT_EQ(articleStock(), stock) << "Esc posts nothing"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        c.open();
        if (HasFatalFailure())
            return;
        auto w = windowTitled(c.title);
        ASSERT_TRUE(w) << "not opened";
        EXPECT_EQ(QApplication::activeWindow(), w->widget()->window()) << "in front";
        c.work(w);
        toFront(w);
        key(Qt::Key_Escape);
        EXPECT_FALSE(windowTitled(c.title)) << "Esc closes it";
        c.after();
        // The lists it came from, closed by Esc too.
        for (const char* list : {"2000_ADR_L", "2609", "2000", "560"})
            if (auto l = window(list); l && l->isVisible()) {
                toFront(l);
                key(Qt::Key_Escape);
            }
        EXPECT_FALSE(window("2000")) << "Esc closes the address list";
        EXPECT_FALSE(window("560")) << "Esc closes the article list";
    }
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// Alt+N and then Esc, in each list that makes records, leave no record: the new record nobody typed into
// goes again when its record mask closes, when the list moves to another row, at the next Alt+N and when
// the list closes. A value typed and left with Tab keeps the record, and so does a save by Ctrl+S or the
// save button with nothing typed (a royalty statement holds what the program filled in, and is printed).
// The address list's "Neu" opens the customer groups, the set window's says why it makes no set. Keys go
// to the handle of the window in front.
TEST_F(DeskWindows, ANewRecordLeftWithoutInputIsNotKept)
{
    struct Case {
        const char* what;
        const char* list;            // the list's mask
        const char* table;           // its table, in the client's directory or its group's ("G")
        const char* dir;
        std::function<void()> open;  // the list in front
        std::function<void()> work;  // after Alt+N
        int kept;                    // records more than before once the lists closed
        int whileOpen = kept;        // records more than before after the work, the list still open
    };
    const auto openArticles = [] {
        xb::callFunction("WArtikel", xb::Args());
        settle();
    };
    const auto subscriptions = [this] {
        openAddresses();
        moveTo(kWeiss);
        menuByKeys(window("2000"), Qt::Key_K, Qt::Key_T);  // Aktionen, Abonnements zur Adresse
    };
    const auto deliveryAddresses = [this] {
        openAddresses();
        moveTo(kWeiss);
        menuByKeys(window("2000"), Qt::Key_K, Qt::Key_I);  // Aktionen, Lieferanschriften
    };
    const auto bankConnections = [this] {
        openAddresses();
        moveTo(kWeiss);
        ASSERT_TRUE(chooseMenu(window("2000"), "Aktionen", "Bankverbindung"));
    };
    const auto addressActions = [this] {
        openAddresses();
        click(xbp::partFromValue(zem::listwin::barControl(Value(browseOf("2000")), "Adress-Aktionen")));
    };
    const auto customerGroups = [] {
        Value args[] = {Value("7020103")};
        xb::callFunction("WEnterKgruppen", xb::Args(args));
        settle();
    };
    const auto authors = [openArticles] {
        openArticles();
        ASSERT_TRUE(chooseMenu(window("560"), "Auswertungen", "Autoren"));
    };
    const auto statements = [authors] {
        authors();
        menuByKeys(window("2615"), Qt::Key_A, Qt::Key_A);  // Autor, Autor Abrechnungen
    };
    const auto esc = [] { hit(Qt::Key_Escape); };
    // Saved without a key typed, what the program filled in as it stands: the clerk keeps the record.
    const auto saved = [] {
        hit(Qt::Key_S, Qt::ControlModifier);
        hit(Qt::Key_Escape);
    };
    const auto savedByButton = [] {
        QWidget* front = QApplication::activeWindow();
        ASSERT_TRUE(front);
        std::shared_ptr<xbp::XbpPushButton> button;
        std::function<void(const xbp::PartRef&)> walk = [&](const xbp::PartRef& p) {
            if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(p); b && b->toolTipText() == "sPeichern STRG+S" &&
                                                                            b->widget() && b->widget()->window() == front)
                button = b;
            for (const auto& c : p->childList())
                walk(c);
        };
        for (const auto& rec : zem::ZemMasken::GetMAskArr())
            if (auto d = zem::XbpZemDialog::of(rec->get(zem::MK::ZemDialog)); d && d->drawingArea())
                walk(d->drawingArea());
        ASSERT_TRUE(button) << "no save button in front";
        click(button);
        hit(Qt::Key_Escape);
    };
    // The list in front moved off the new row and back.
    const auto movedOn = [](const char* list) {
        return [list] {
            toFront(window(list));
            hit(Qt::Key_Down);
            hit(Qt::Key_Up);
        };
    };
    const Case cases[] = {
        {"article, Esc in its mask", "560", "WArtikel", "G", openArticles, esc, 0},
        {"article, the list moved on", "560", "WArtikel", "G", openArticles,
         movedOn("560"), 0},
        {"article, Alt+N twice", "560", "WArtikel", "G", openArticles,
         [] {
             toFront(window("560"));
             hit(Qt::Key_N, Qt::AltModifier);
             hit(Qt::Key_Escape);
         },
         0},
        {"article, the list closed", "560", "WArtikel", "G", openArticles,
         [] {
             toFront(window("560"));
             hit(Qt::Key_Escape);
         },
         0},
        {"article, saved by Ctrl+S", "560", "WArtikel", "G", openArticles, saved, 1},
        {"article, saved by its button", "560", "WArtikel", "G", openArticles, savedByButton, 1},
        {"article, a number typed and left", "560", "WArtikel", "G", openArticles,
         [] {
             typeAt("99999");
             hit(Qt::Key_Tab);
             hit(Qt::Key_Escape);
         },
         1},
        {"author row", "2615", "WaAutor", nullptr, authors, esc, 0},
        {"author row, saved by Ctrl+S", "2615", "WaAutor", nullptr, authors, saved, 1},
        {"royalty statement, Esc in its mask", "2616", "Wartab", nullptr, statements, esc, 0},
        {"royalty statement, saved by Ctrl+S", "2616", "Wartab", nullptr, statements, saved, 1},
        {"royalty statement, saved by its button", "2616", "Wartab", nullptr, statements, savedByButton, 1},
        // Esc in the cell of a new row ends only the cell's edit: the clerk goes on in the row's other cells.
        {"customer group, edited in its cell", "2610", "Kdgrp", nullptr, customerGroups, esc, 0, 1},
        {"customer group, the list moved on", "2610", "Kdgrp", nullptr, customerGroups,
         [] {
             hit(Qt::Key_Escape);
             hit(Qt::Key_Down);
             hit(Qt::Key_Up);
         },
         0},
        {"subscription, Esc in its mask", "2609", "Abo", "G", subscriptions, esc, 0},
        {"subscription, the list moved on", "2609", "Abo", "G", subscriptions,
         movedOn("2609"), 0},
        {"subscription, a note typed and saved", "2609", "Abo", "G", subscriptions,
         [] {
             auto note = fieldIn("2609M", "NOTIZ1");
             ASSERT_TRUE(note && note->widget());
             QWidget* at = note->widget();
             QTest::mouseClick(at->window()->windowHandle(), Qt::LeftButton, {},
                               at->mapTo(at->window(), at->rect().center()));
             settle();
             typeAt("Messe");
             hit(Qt::Key_S, Qt::ControlModifier);
             hit(Qt::Key_Escape);
         },
         1},
        {"delivery address", "2000_ADR_L", "AzAdr", nullptr, deliveryAddresses, esc, 0},
        {"delivery address, saved by Ctrl+S", "2000_ADR_L", "AzAdr", nullptr, deliveryAddresses, saved, 1},
        {"bank connection", "2000_BANK", "Abanken", nullptr, bankConnections, esc, 0},
        {"bank connection, saved by Ctrl+S", "2000_BANK", "Abanken", nullptr, bankConnections, saved, 1},
        {"address action", "201", "AdAktion", "D", addressActions, esc, 0},
        {"address action, saved by Ctrl+S", "201", "AdAktion", "D", addressActions, saved, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        c.open();
        if (HasFatalFailure())
            return;
        auto list = window(c.list);
        ASSERT_TRUE(list && list->isVisible());
        const int before = liveRecords(c.table, c.dir);
        toFront(list);
        hit(Qt::Key_N, Qt::AltModifier);
        EXPECT_EQ(liveRecords(c.table, c.dir), before + 1) << "Alt+N made the record";
        c.work();
        EXPECT_EQ(liveRecords(c.table, c.dir), before + c.whileOpen);
        EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
        // The lists closed by Esc, the new list's first.
        for (const char* mask : {c.list, "2616", "2615", "2609", "2610", "2000_ADR_L", "2000_BANK", "201", "560", "2000"})
            if (auto l = window(mask); l && l->isVisible()) {
                toFront(l);
                hit(Qt::Key_Escape);
            }
        EXPECT_FALSE(window(c.list));
        EXPECT_EQ(liveRecords(c.table, c.dir), before + c.kept);
    }
    // The address list: "Neu" opens the customer groups, Esc there makes no address.
    openAddresses();
    const int addresses = liveRecords("Adressen");
    toFront(window("2000"));
    hit(Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(window("2610"));
    toFront(window("2610"));
    hit(Qt::Key_Escape);
    EXPECT_EQ(liveRecords("Adressen"), addresses);
    toFront(window("2000"));
    hit(Qt::Key_Escape);
    // The set window says why it makes no set.
    xb::callFunction("ZvExp", xb::Args());
    settle();
    ASSERT_TRUE(window("750"));
    const int sets = liveRecords("ZvExpCtl");
    shown.clear();
    toFront(window("750"));
    hit(Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(shown, std::vector<int>{2764});
    EXPECT_EQ(liveRecords("ZvExpCtl"), sets);
}

// Another station, the article list open at the same installation: Alt+N, an article number typed, Ctrl+S,
// Esc; started by the test below as a separate process.
class DeskStation : public DeskWindows {
protected:
    void SetUp() override
    {
        const char* root = std::getenv("OXA_DESK_ROOT");
        if (!root)
            GTEST_SKIP() << "started by the desk tests as another station";
        ASSERT_TRUE(w32test::startStation(root));
    }
    void TearDown() override {}
};

TEST_F(DeskStation, AppendsAnArticle)
{
    xb::callFunction("WArtikel", xb::Args());
    settle();
    ASSERT_TRUE(window("560"));
    toFront(window("560"));
    hit(Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(typeInto(fieldIn("560M", "ARTNR"), "88888"));
    hit(Qt::Key_S, Qt::ControlModifier);
    hit(Qt::Key_Escape);
    std::printf("made %u\n", areaOf("560")->lastRec());
}

// A new record another station appended while this station's new record waited is never taken back: Esc
// takes back this station's own record only, by its record number, not the table's last one.
TEST_F(DeskWindows, ARecordAnotherStationAppendedMeanwhileStays)
{
    xb::callFunction("WArtikel", xb::Args());
    settle();
    ASSERT_TRUE(window("560"));
    const int before = liveRecords("WArtikel", "G");
    toFront(window("560"));
    hit(Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(window("560M") && window("560M")->isVisible());
    const uint32_t own = areaOf("560")->recNo();
    oxatest::StartedChild station("/proc/self/exe", {"--gtest_filter=DeskStation.AppendsAnArticle"},
                                  oxatest::Limits{300, 0, {{"OXA_DESK_ROOT", temp.path().string()},
                                                           {"QT_QPA_PLATFORM", "offscreen"}}, {}});
    const oxatest::ChildRun run = station.finish();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    unsigned made = 0;
    ASSERT_EQ(std::sscanf(run.out.c_str() + std::min(run.out.size(), run.out.find("made ")), "made %u", &made), 1)
        << run.out;
    EXPECT_GT(made, own);
    EXPECT_EQ(liveRecords("WArtikel", "G"), before + 2);
    toFront(window("560M"));
    hit(Qt::Key_Escape);
    EXPECT_EQ(liveRecords("WArtikel", "G"), before + 1);
    xb::dbe::WorkArea* wa = areaOf("560");
    ASSERT_TRUE(wa);
    const uint32_t at = wa->recNo();
    EXPECT_TRUE(wa->goTo(own) && wa->deleted()) << "this station's record went";
    EXPECT_TRUE(wa->goTo(made) && !wa->deleted()) << "the other station's stays";
    EXPECT_EQ(xb::trimBlanks(wa->fieldGet(wa->fieldPos("ARTNR")).toStr()), "88888");
    EXPECT_TRUE(wa->goTo(at));
    toFront(window("560"));
    hit(Qt::Key_Escape);
    EXPECT_EQ(liveRecords("WArtikel", "G"), before + 1);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

}  // namespace

namespace {

// Home and Ctrl+Home reach the first row of the address list, End and Ctrl+End its last.
TEST_F(DeskWindows, HomeAndEndReachTheEndsOfTheAddressList)
{
    openAddresses();
    auto b = browseOf("2000");
    ASSERT_TRUE(b);
    const Rows inBoxOrder = shownRows("2000", "DATAREFNR");
    ASSERT_GT(inBoxOrder.size(), 5u);

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const std::string& expected;
    };
    const Case cases[] = {{Qt::Key_Home, Qt::NoModifier, inBoxOrder.front()},
                          {Qt::Key_Home, Qt::ControlModifier, inBoxOrder.front()},
                          {Qt::Key_End, Qt::NoModifier, inBoxOrder.back()},
                          {Qt::Key_End, Qt::ControlModifier, inBoxOrder.back()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.mods | c.key).toString().toStdString());
        // From a row in the middle.
        press(b, Qt::Key_PageUp, Qt::ControlModifier);
        for (int i = 0; i < 3; ++i)
            keytest::press(window("2000"), Qt::Key_Down);
        ASSERT_NE(stored("2000", "DATAREFNR"), c.expected);
        keytest::press(window("2000"), c.key, c.mods);
        EXPECT_EQ(stored("2000", "DATAREFNR"), c.expected);
    }
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

}  // namespace

namespace {

// A new address, made by "Neuer Eintrag" in the customer groups that Alt+N opened, opens its mask in front
// with the keyboard in its first field: what the clerk types goes there.
TEST_F(DeskWindows, ANewAddressMaskHasTheKeyboardInItsFirstField)
{
    openAddresses();
    press(browseOf("2000"), Qt::Key_N, Qt::AltModifier);
    auto groups = window("2610");
    ASSERT_TRUE(groups && groups->isVisible()) << "Alt+N opened no customer groups";
    groups->setSize({800, 400});  // the bar's last button on the window
    settle();
    xbp::PartRef button = xbp::partFromValue(zem::listwin::barControl(Value(browseOf("2610")), "Übernehmen"));
    ASSERT_TRUE(button && button->widget());
    QWidget* top = button->widget()->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->widget()->mapTo(top, button->widget()->rect().center()));
    settle();
    EXPECT_FALSE(window("2610")) << "the groups close once the address is made";
    auto mask = window("2000M");
    ASSERT_TRUE(mask && mask->isVisible()) << "no address mask";
    EXPECT_EQ(QApplication::activeWindow(), mask->widget()->window());
    auto first = std::dynamic_pointer_cast<zem::XbpGet>(xbp::partFromValue(zem::MskGetFirstget(Value("2000M"))));
    ASSERT_TRUE(first);
    EXPECT_EQ(xbp::appFocus(), first) << (xbp::appFocus() ? xbp::appFocus()->className() : "no focus");
    const std::string before = xb::trimBlanks(first->editBuffer());
    keytest::press(mask, Qt::Key_N);
    EXPECT_NE(xb::trimBlanks(first->editBuffer()), before) << "the typed letter went into the field";
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

}  // namespace

namespace {

// Esc on a record mask gives the keyboard back to the list the mask was opened from, not to a list behind
// that one (which a window manager chose when the mask went with the keyboard: run with a desktop, e.g.
// Xvfb and openbox with QT_QPA_PLATFORM=xcb, to see it).
TEST_F(DeskWindows, EscOnARecordMaskActivatesTheListItWasOpenedFrom)
{
    zem::ZemRegisterTasks();  // as the start does
    openAddresses();
    press(browseOf("2000"), Qt::Key_A, Qt::AltModifier);
    auto tasks = window("2000TASK");
    ASSERT_TRUE(tasks && tasks->isVisible()) << "Alt+A opened no task list";
    EXPECT_EQ(QApplication::activeWindow(), tasks->widget()->window());
    keytest::press(tasks, Qt::Key_Return);
    auto mask = window("2000TASKM");
    ASSERT_TRUE(mask && mask->isVisible()) << "Enter opened no task mask";
    EXPECT_EQ(QApplication::activeWindow(), mask->widget()->window());
    keytest::press(mask, Qt::Key_Escape);
    EXPECT_FALSE(mask->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), tasks->widget()->window())
        << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// A window opened from a record mask's options goes back to the mask on Esc, not to the list the window
// belongs to (behind the mask, whose menu would then take the clerk's Alt keys); Esc on the mask then goes
// back to the list. The customer's conditions, from the customer page of the address mask by Alt+O and K.
TEST_F(DeskWindows, EscGivesTheKeyboardBackToTheWindowTheClerkCameFrom)
{
    openAddresses();
    moveTo(kWeiss);
    auto list = window("2000");
    press(browseOf("2000"), Qt::Key_Return);
    auto mask = window("2000M");
    ASSERT_TRUE(mask && mask->isVisible()) << "Enter opened no address mask";
    hit(Qt::Key_Tab, Qt::ControlModifier);  // the customer page
    hit(Qt::Key_O, Qt::AltModifier);
    ASSERT_TRUE(qobject_cast<QMenu*>(QApplication::activePopupWidget())) << "Alt+O opened no options";
    key(Qt::Key_K);
    auto terms = window("2000_KOND");
    ASSERT_TRUE(terms && terms->isVisible()) << "K opened no conditions";
    const auto front = [] {
        QWidget* w = QApplication::activeWindow();
        return w ? w->windowTitle().toStdString() : std::string("none");
    };
    ASSERT_EQ(QApplication::activeWindow(), terms->widget()->window()) << front();
    for (const auto& [leaving, back] : {std::pair{terms, mask}, std::pair{mask, list}}) {
        SCOPED_TRACE("Esc on " + leaving->getTitle());
        hit(Qt::Key_Escape);
        EXPECT_FALSE(leaving->isVisible());
        ASSERT_TRUE(back->isVisible());
        EXPECT_EQ(QApplication::activeWindow(), back->widget()->window()) << front();
    }
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

}  // namespace

