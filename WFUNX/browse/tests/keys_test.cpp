/*
 * Checks the table browser's keyboard handling, its control bar, its resizing and its first
 * display. Keys enter through keyboard(), which hands them to the grid, to the search field or to
 * a trap from TbActKeys; TbSetEnterKey puts the Enter trap there according to the rights. For the
 * bar, TBAddArr has to be filled before TbSetIconOrgPos records the controls' places, since later
 * layouts by TbsetIcon and TBReSize work from that record. The last test builds a complete list
 * window and saves its picture.
 */
#include "WFUNX/browse/tests/browsefixture.h"

#include "WFUNX/mask/zemdialog.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"

#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

namespace browsetest {
namespace {

using KeysTest = BrowseFixture;

constexpr int kF1 = 65648;
// Both codes lie far above those of the letters tested, 109 and 252, which are the ones that go to
// the search field.
constexpr int kPgDn = 65570;

TEST_F(KeysTest, KeysGoToTheGridTheSearchFieldOrATrap)
{
    auto b = browse(10);
    b->TbSetFilter(Value(), Value("B"));
    std::vector<std::string> log;
    // The recorder writes each listed method into the log as name and arguments joined by colons,
    // so the order of setInputFocus and keyboard can be checked along with the key code.
    auto search = recorder(log, {"setInputFocus", "keyboard"});
    auto trap = [&log](const char* what) {
        return Value(xb::makeBlock([&log, what](xb::Args) { log.push_back(what); return Value(); }));
    };
    // A trap on an arrow key never takes the arrow from the grid.
    b->m(TB::TbActKeys) = Value::array({Value::array({Value(zem::tbkey::Down), trap("down trap")}),
                                        Value::array({Value(kF1), trap("F1 trap")}),
                                        Value::array({Value(kF1), trap("second F1 trap")})});
    // The cases run on one browse, so the cursor row carries over: Down moves it from 1 to 2, Up
    // brings it back to 1, and letters and the trapped key leave it there.
    struct Case {
        const char* name;
        bool withSearch;
        int key;
        int row;  // the grid's cursor row afterwards
        std::vector<std::string> log;
    } cases[] = {
        {"down arrow moves the cursor", true, zem::tbkey::Down, 2, {}},
        {"up arrow", true, zem::tbkey::Up, 1, {}},
        {"a letter goes into the search field, its text not selected", true, 'm', 1,
         {"setInputFocus:T", "keyboard:109"}},
        {"an umlaut too", true, 0xFC, 1, {"setInputFocus:T", "keyboard:252"}},
        {"without search field a letter is dropped", false, 'm', 1, {}},
        {"the first trap of a key runs, the grid does not see it", true, kF1, 1, {"F1 trap"}},
        {"no trap: the grid handles the key", true, kPgDn, 5, {}},
    };
    for (const auto& c : cases) {
        log.clear();
        // An empty value takes the search field away, which is how the dropped letter is tested
        // with the same browse.
        b->m(TB::TBSearchget) = c.withSearch ? Value(xb::ObjectRef(search)) : Value();
        if (c.key == kPgDn)
            b->goTop();
        // keyboard() answers with the browse itself, whether the key was used, trapped or dropped.
        Value r = b->keyboard(c.key);
        EXPECT_TRUE(r.isObject() && r.asObject().get() == b.get()) << c.name;
        EXPECT_EQ(b->rowPos(), c.row) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
    }
}

TEST_F(KeysTest, EnterSelectsOpensTheRecordMaskOrEditsACell)
{
    auto b = browse(10);
    b->TbSetFilter(Value(), Value("A"));
    std::vector<std::string> log;
    // This window also records ZemMskStd, so a selection that opened the record mask instead would
    // show up in the log.
    auto selecting = recorder(log, {"ZemMskStd"});
    selecting->setMember("ZemSelectFunc", Value(xb::makeBlock([&log](xb::Args) {
        log.push_back("select " + name());
        return Value();
    })));
    auto plain = recorder(log, {"ZemMskStd"});
    auto closing = window();
    closing->setSlot("close", [&log](const Value&, const Value&, xbp::XbpPart&) {
        log.push_back("close");
        return Value();
    });
    const Value closingWin{xb::ObjectRef(closing)};
    // The order of the cases matters. With "KMN\r" both the selection and the mask are allowed,
    // and the selection wins. The last case, "K", allows neither, so TbSetEnterKey leaves the trap
    // of the "KM" case in place and Enter opens the mask again.
    struct Case {
        const char* name;
        const char* rights;
        Value win;
        std::vector<std::string> log;
    } cases[] = {
        {"lookup with a selection block", "KMN\r", Value(xb::ObjectRef(selecting)), {"select Alma"}},
        {"lookup without one closes the window", "\r", closingWin, {"close"}},
        {"M opens the record mask", "KM", Value(xb::ObjectRef(plain)), {"ZemMskStd:2000M:?"}},
        {"neither: Enter does what it did before", "K", Value(xb::ObjectRef(plain)), {"ZemMskStd:2000M:?"}},
    };
    b->m(TB::TbMAske) = Value("2000M");
    for (const auto& c : cases) {
        log.clear();
        // The rights must be set before TbSetEnterKey, which picks the action from them.
        b->m(TB::TBRights) = Value(c.rights);
        b->TbSetEnterKey(c.win);
        b->keyboard(zem::tbkey::Enter);
        EXPECT_EQ(log, c.log) << c.name;
    }

    // Edit mode: Enter goes to the cell, never to the selection, and its trap is set once.
    b->TbSetEnterKey(Value(xb::ObjectRef(plain)), Value(true));
    b->TbSetEnterKey(Value(xb::ObjectRef(plain)), Value(true));
    // One entry remains after the four calls of the table and the two in edit mode: the Enter trap
    // is replaced, not added again.
    EXPECT_EQ(b->m(TB::TbActKeys).arrayLen(), 1u);
    log.clear();
    b->keyboard(zem::tbkey::Enter);
    EXPECT_TRUE(log.empty()) << "no editable column under the cursor: nothing happens";
    EXPECT_FALSE(b->TbCheckEnterKey(Value(true)));
    EXPECT_FALSE(b->TbCheckEnterKey());
}

// Four controls of a bar recorded at x 5, 115, 225, 335 (each 100 wide), laid out in parents of
// several widths.
TEST_F(KeysTest, BarWrapsByTheRecordedGaps)
{
    auto area = window({600, 400})->drawingArea();
    auto b = browse(10);
    std::vector<std::shared_ptr<xbp::XbpPushButton>> buttons;
    Value bar = Value::array();
    // The controls stand 110 apart and are 100 wide, which leaves gaps of 10; the last one ends at
    // 435.
    for (int i = 0; i < 4; ++i) {
        auto p = std::make_shared<xbp::XbpPushButton>();
        p->caption = Value("Knopf " + std::to_string(i + 1));
        p->configure(area, nullptr, {5 + 110 * i, 300}, {100, 24}, {}, true);
        ASSERT_TRUE(p->create());
        buttons.push_back(p);
        bar.asArray().items.push_back(Value(xb::ObjectRef(p)));
    }
    b->m(TB::TBAddArr) = bar;
    b->TbSetIconOrgPos();
    EXPECT_EQ(b->m(TB::TbPushOrgPos).arrayLen(), 4u);
    // TbsetIcon takes just the width from this hidden part. The buttons belong to the drawing area
    // and are never moved into it.
    auto parent = std::make_shared<xbp::XbpStatic>();
    parent->configure(area, nullptr, {0, 0}, {100, 10}, {}, false);
    ASSERT_TRUE(parent->create());
    // With width 430 the fourth control would end at 435, so it starts a new row at x 5 and y 175.
    // With 300 the third would end at 325 and wraps; the fourth follows it by the recorded 110.
    // With 100 even the first control, ending at 105, goes down a row, so the four rows run from
    // 175 to 100. The return value is the y of the last row.
    struct Case {
        int width;
        int lastY;
        std::vector<xbp::XbPoint> at;
    } cases[] = {
        {500, 200, {{5, 200}, {115, 200}, {225, 200}, {335, 200}}},
        {430, 175, {{5, 200}, {115, 200}, {225, 200}, {5, 175}}},   // one control past the edge: a row 25 lower
        {300, 175, {{5, 200}, {115, 200}, {5, 175}, {115, 175}}},   // gaps kept in the new row
        {200, 150, {{5, 200}, {5, 175}, {115, 175}, {5, 150}}},     // the wrap test counts whole widths
        {100, 100, {{5, 175}, {5, 150}, {5, 125}, {5, 100}}},
    };
    for (const auto& c : cases) {
        // The buttons still stand where the case before put them. The expected places come out
        // right because the layout uses the recorded places, not the current ones.
        parent->setSize({c.width, 10});
        EXPECT_EQ(b->TbsetIcon(200, Value::array(), Value(xb::ObjectRef(parent))), c.lastY) << c.width;
        for (size_t i = 0; i < buttons.size(); ++i)
            EXPECT_EQ(buttons[i]->currentPos(), c.at[i]) << c.width << " control " << i + 1;
    }
}

TEST_F(KeysTest, ResizeSizesTheGridUnderTheBarAfterThePostedLayout)
{
    auto d = window({500, 400});
    auto area = d->drawingArea();
    auto b = browse(10);
    b->m(TB::DialogObj) = Value(xb::ObjectRef(d));
    Value bar = Value::array();
    // The controls start at 5, 155 and 305 and are 140 wide, so the bar ends at 445: it fits the
    // first window and loses its last control to a second row at width 400.
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_shared<xbp::XbpPushButton>();
        p->configure(area, nullptr, {5 + 150 * i, 300}, {140, 24}, {}, true);
        ASSERT_TRUE(p->create());
        bar.asArray().items.push_back(Value(xb::ObjectRef(p)));
    }
    b->m(TB::TBAddArr) = bar;
    std::vector<xbp::XbSize> seen;
    // Keeps the size passed as the second argument, so the test can compare what the block is told
    // with the size the grid gets.
    b->m(TB::TBResizeBlock) = Value(xb::makeBlock([&seen](xb::Args a) {
        seen.push_back(xbp::sizeFromValue(a[1]));
        return Value();
    }));
    // The slot is stored in the drawing area, and the browse holds the dialog in DialogObj. A
    // shared pointer in the slot would close a ring that keeps dialog and browse alive.
    std::weak_ptr<XbpZemBrowse> weak = b;
    area->setSlot("resize", [weak](const Value& oldSize, const Value& newSize, xbp::XbpPart&) {
        if (auto live = weak.lock())
            live->TBReSize(oldSize, newSize);
        return Value();
    });
    b->TbSetIconOrgPos();
    EXPECT_TRUE(seen.empty()) << "the layout waits for the posted resize";
    xbp::dispatchPendingEvents();
    ASSERT_FALSE(seen.empty());
    const xbp::XbSize full = area->currentSize();
    // One row of the bar takes 30 from the height and the grid stays 5 below that. Each further
    // row takes 25, and the resize block gets the height before the 5 are taken off.
    EXPECT_EQ(b->currentSize(), (xbp::XbSize{full.w, full.h - 30 - 5}));

    // Narrower than the bar: its last control wraps and the grid loses one row's height.
    d->setSize({400, 300});
    const xbp::XbSize small = area->currentSize();
    b->TBReSize(Value(), xbp::sizeValue(small));
    EXPECT_EQ(b->currentSize(), (xbp::XbSize{small.w, small.h - 30 - 25 - 5}));
    EXPECT_EQ(seen.back(), (xbp::XbSize{small.w, small.h - 30 - 25}));
}

TEST_F(KeysTest, FirstDisplayAndTheMaskRecord)
{
    auto d = std::make_shared<zem::XbpZemDialog>();
    d->configure(nullptr, nullptr, {50, 50}, {400, 300}, {}, false);
    ASSERT_TRUE(d->create());
    d->m(zem::ZM::ZemMaske) = Value("KU");
    d->m(zem::ZM::ZemTbAutostart) = Value(true);
    // Static because the registered function can be called beyond this scope. It is cleared first,
    // since a repeated run in the same process would find the old entries.
    static std::vector<std::string> scenes;
    scenes.clear();
    xb::registerFunction("MnRunSceneRec", [](xb::Args a) {
        scenes.push_back(xb::arg(a, 0).toStr());
        return Value();
    });
    auto b = browse(10, false);
    b->configure(d->drawingArea(), nullptr, {5, 5}, {300, 200}, {}, false);
    ASSERT_TRUE(b->create());
    b->m(TB::DialogObj) = Value(xb::ObjectRef(d));
    b->TBShowAtStart();
    b->TBShowAtStart(Value(false));
    EXPECT_EQ(scenes, std::vector<std::string>{"KU"}) << "the scene is replayed once";
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(b->isVisible());
    // Puts an empty function under the global name, so later tests no longer write into the list.
    xb::registerFunction("MnRunSceneRec", [](xb::Args) { return Value(); });

    b->TbMskSetTb(Value("KU"));  // not registered: nothing
    EXPECT_TRUE(zem::MskGetTb(Value("KU")).isNil());
    zem::MaskRegistration reg;
    reg.window = Value(xb::ObjectRef(d));
    zem::MskRegister("KU", reg);
    Value r;
    Value name[] = {Value("KU")};
    // Goes through the call by name, as dialog code would, and expects the browse itself as the
    // result.
    ASSERT_TRUE(b->callMethod("TbMskSetTb", xb::Args(name), r));
    EXPECT_TRUE(r.isObject() && r.asObject() == b);
    EXPECT_TRUE(zem::MskGetTb(Value("KU")).identical(Value(xb::ObjectRef(b))));
    // The registry is global and still holds this dialog, so it is emptied before the dialog is
    // destroyed.
    zem::MskResetRegistry();
    d->destroy();
}

// The gallery picture: a list window with its bar over the customers of group B.
TEST_F(KeysTest, GalleryListWindow)
{
    auto d = std::make_shared<zem::XbpZemDialog>();
    d->configure(nullptr, nullptr, {50, 50}, {560, 360}, {}, true);
    d->setTitle("Kunden (Gruppe B)");
    ASSERT_TRUE(d->create());
    auto area = d->drawingArea();
    Value bar = Value::array();
    // The three buttons take x 5, 90 and 175, the index box starts at 260 and the search field at
    // 385. The bar ends at 535 and so fits in one row of the window.
    int x = 5;
    for (const char* caption : {"Neu", "Maske", "Suchen"}) {
        auto p = std::make_shared<xbp::XbpPushButton>();
        p->caption = Value(caption);
        p->configure(area, nullptr, {x, 300}, {80, 24}, {}, true);
        ASSERT_TRUE(p->create());
        bar.asArray().items.push_back(Value(xb::ObjectRef(p)));
        x += 85;
    }
    auto index = std::make_shared<xbp::XbpComboBox>();
    index->configure(area, nullptr, {x, 300}, {120, 24}, {}, true);
    ASSERT_TRUE(index->create());
    index->addItem("Name");
    index->addItem("Gruppe");
    index->setCurrentItem(2);
    bar.asArray().items.push_back(Value(xb::ObjectRef(index)));
    auto search = std::make_shared<xbp::XbpSle>();
    search->configure(area, nullptr, {x + 125, 300}, {150, 24}, {}, true);
    ASSERT_TRUE(search->create());
    bar.asArray().items.push_back(Value(xb::ObjectRef(search)));

    auto b = browse(10, false);
    b->configure(area, nullptr, {0, 0}, {540, 280}, {}, true);
    ASSERT_TRUE(b->create());
    b->m(TB::DialogObj) = Value(xb::ObjectRef(d));
    b->m(TB::TBAddArr) = bar;
    b->m(TB::TBSearchget) = Value(xb::ObjectRef(search));
    b->m(TB::TBIndexArr) = Value::array({Value("Name"), Value("Gruppe")});
    b->TbSetFilter(Value(), Value("B"));
    b->TbSetIconOrgPos();
    // Lays the window out at once, without waiting for the resize that TbSetIconOrgPos posts, so
    // the picture shows the final sizes.
    b->TBReSize(Value(), xbp::sizeValue(area->currentSize()));
    b->down();
    EXPECT_EQ(b->filledRows(), 5);

    QPixmap shot = d->widget()->grab();
    const QString path = (QString(BROWSE_GALLERY_DIR) + QStringLiteral("/browse_list_window.png"));
    ASSERT_TRUE(shot.save(path));
    // A picture with real content is far larger than 1000 bytes; the limit catches a file that was
    // written but is practically empty.
    EXPECT_GT(QFileInfo(path).size(), 1000);
    d->destroy();
}

}  // namespace
}  // namespace browsetest
