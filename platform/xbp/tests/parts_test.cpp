/*
 * Drives dialogs, controls and menus through their Qt widgets and checks both sides, what a part
 * reports and what its widget shows. User input and many notifications first wait in an event
 * queue: dispatchPendingEvents() delivers them to the callback slots, while takeQueued() removes
 * them so that a test can look at them undelivered. Callbacks therefore count or store into local
 * variables that are checked after a dispatch. Positions given to parts count upwards from the
 * parent's bottom edge, whereas Qt geometry counts downwards from the top, and several checks
 * convert between the two.
 */
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/modal.h"
#include "platform/xbp/tests/guienv.h"

#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <set>

namespace xb::xbp::test {
namespace {

class PartsTest : public GuiTest {};

TEST_F(PartsTest, NewStoresTheConfigurationAndCreateBuildsTheWidget)
{
    auto d = makeDialog();
    auto sle = std::make_shared<XbpSle>();
    // configure() only stores its values. Until create() there is no entry in the parent's child
    // list and nothing to see.
    sle->configure(d->drawingArea(), nullptr, {10, 20}, {100, 24});
    EXPECT_EQ(sle->status(), PartStatus::New);
    EXPECT_TRUE(d->drawingArea()->childList().empty());
    EXPECT_FALSE(sle->isVisible());

    ASSERT_TRUE(sle->create());
    EXPECT_TRUE(sle->isCreated());
    EXPECT_FALSE(sle->create()) << "a second create";
    EXPECT_EQ(d->drawingArea()->childList(), std::vector<PartRef>{sle});
    EXPECT_EQ(sle->parent(), d->drawingArea());

    // A part whose parent is not created cannot be.
    auto orphanParent = std::make_shared<XbpDialog>();
    auto orphan = std::make_shared<XbpSle>();
    orphan->configure(orphanParent, nullptr, {0, 0}, {10, 10});
    EXPECT_FALSE(orphan->create());
}

TEST_F(PartsTest, DestroyTakesTheChildrenAlongAndLaterEventsAreIgnored)
{
    auto d = makeDialog();
    auto box = make<XbpStatic>(d->drawingArea(), {10, 10}, {200, 150}, [](XbpStatic& s) { s.type = xbe::st::GROUPBOX; });
    auto btn = make<XbpPushButton>(box, {10, 10}, {80, 24});
    int activations = 0;
    btn->setSlot("activate", [&](const Value&, const Value&, XbpPart&) {
        ++activations;
        return Value();
    });
    // Queued before the destroy and dispatched after it, so that delivery meets a button that is
    // already destroyed and must not call its slot.
    postAppEvent(xbe::P_Activate, {}, {}, btn);
    d->destroy();
    EXPECT_EQ(d->status(), PartStatus::Destroyed);
    // The destroy runs down the whole tree: the button is a child of the box, not of the dialog
    // itself.
    EXPECT_EQ(box->status(), PartStatus::Destroyed);
    EXPECT_EQ(btn->status(), PartStatus::Destroyed);
    EXPECT_TRUE(box->childList().empty());
    dispatchPendingEvents();
    EXPECT_EQ(activations, 0);
    d->destroy();  // a second destroy does nothing
    EXPECT_TRUE(std::none_of(topLevelParts().begin(), topLevelParts().end(), [&](auto& p) { return p == d; }));
}

TEST_F(PartsTest, PositionsCountFromTheParentsBottomLeftAndSurviveAResize)
{
    auto d = makeDialog({400, 300});
    auto area = d->drawingArea();
    auto sle = make<XbpSle>(area, {10, 20}, {100, 24});
    const int h = area->widget()->height();
    // The widget's top is the area's height less the y position less the part's own height. In an
    // area 300 high this gives 300 - 20 - 24 = 256.
    EXPECT_EQ(sle->widget()->geometry(), QRect(10, h - 20 - 24, 100, 24));

    d->setSize({500, 400});
    dispatchPendingEvents();
    const int h2 = area->widget()->height();
    EXPECT_EQ(h2 - h, 100);
    // The area grew by 100, so the widget moves down by 100 in Qt's terms, while the part's own
    // position stays {10, 20}.
    EXPECT_EQ(sle->widget()->geometry(), QRect(10, h2 - 20 - 24, 100, 24));
    EXPECT_EQ(sle->currentPos(), (XbPoint{10, 20}));

    sle->setPosAndSize({30, 40}, {120, 30});
    EXPECT_EQ(sle->widget()->geometry(), QRect(30, h2 - 40 - 30, 120, 30));
    EXPECT_EQ(sle->currentSize(), (XbSize{120, 30}));
}

// A window built hidden and sized before it shows (as masks are) reports the drawing area it will have:
// the window less its menu bar. A row placed at the area's top from that size stays inside the area.
TEST_F(PartsTest, AHiddenWindowReportsTheDrawingAreaItWillShow)
{
    auto d = std::make_shared<XbpDialog>();
    // The last argument keeps the window hidden, so its sizes have to be right without a layout
    // made for the screen.
    d->configure(appDesktop(), nullptr, {50, 50}, {400, 300}, {}, false);
    ASSERT_TRUE(d->create());
    auto area = d->drawingArea();
    (void)area->currentSize();  // read once at the first size, as a mask does while it builds
    auto bar = d->menuBar();
    auto file = make<XbpMenu>(bar, {}, {});
    file->title = "~Datei";
    file->addItem(Value::array({Value("~Beenden"), Value()}));
    bar->addItem(Value::array({Value(file), Value()}));
    d->setSize({500, 260});
    // Read while the window is still hidden, after both the menu bar and the new size were set. A
    // value remembered from the first read would be wrong in width and height.
    const XbSize before = area->currentSize();
    const int barHeight = static_cast<QMenuBar*>(bar->widget())->sizeHint().height();
    EXPECT_GT(barHeight, 0);
    EXPECT_EQ(before, (XbSize{500, 260 - barHeight}));
    // Placed from the reported height: with y = h - 25 and a height of 24, the top comes to h - (h
    // - 25) - 24 = 1.
    auto top = make<XbpPushButton>(area, {10, before.h - 25}, {24, 24});

    d->show();
    dispatchPendingEvents();
    EXPECT_EQ(area->currentSize(), before) << "the size reported before the window showed";
    EXPECT_EQ(top->widget()->geometry().top(), 1) << "the top row lies inside the area, not under the menu bar";
    // Takes out the events that showing the window has queued.
    takeQueued();
}

// A new window belongs to its owner's window, else to the main window, so that the window manager keeps it
// in front of that one; it opens inside the screen, and not exactly over a window already at its place.
TEST_F(PartsTest, ANewWindowOpensInFrontOfItsOwnerInsideTheScreenAndBesideTheOthers)
{
    auto main = makeDialog({300, 200}, "Haupt");
    // Makes this the window that a dialog without an owner falls back to; it is set back to none
    // at the end of the test.
    setAppWindow(main);
    auto open = [](const PartRef& owner, XbPoint pos) {
        auto d = std::make_shared<XbpDialog>();
        d->configure(appDesktop(), owner, pos, {300, 200}, {}, true);
        EXPECT_TRUE(d->create());
        dispatchPendingEvents();
        return d;
    };
    // Three cases of ownership at one and the same place: owned by the main window, owned by an
    // owned window, and no owner at all.
    auto owned = open(main, {50, 50});
    auto child = open(owned, {50, 50});
    auto loose = open(nullptr, {50, 50});
    QWindow* mainWindow = main->widget()->windowHandle();
    // The transient parent is what Qt passes to the window manager to keep one window in front of
    // another.
    EXPECT_EQ(owned->widget()->windowHandle()->transientParent(), mainWindow);
    EXPECT_EQ(child->widget()->windowHandle()->transientParent(), owned->widget()->windowHandle());
    EXPECT_EQ(loose->widget()->windowHandle()->transientParent(), mainWindow) << "no owner: the main window";
    EXPECT_EQ(mainWindow->transientParent(), nullptr);
    // Four windows asked for one place: each lies elsewhere (further down and to the right, back at the
    // screen's corner where that would leave the screen), and the XbpPart knows where its window went.
    std::set<std::pair<int, int>> places;
    for (const auto& d : {main, owned, child, loose}) {
        const QRect g = d->widget()->geometry();
        // insert() reports false in second when the pair is already in the set, which means two
        // windows share a corner.
        EXPECT_TRUE(places.insert({g.x(), g.y()}).second) << g.x() << "," << g.y();
        EXPECT_TRUE(d->widget()->screen()->availableGeometry().contains(g)) << g.x() << "," << g.y();
        // Only x can be compared directly, since y counts from the bottom in the part and from the
        // top in Qt.
        EXPECT_EQ(d->currentPos().x, g.x());
    }
    // Asked for a place above and left of the screen: inside it.
    auto off = open(nullptr, {-120, main->widget()->screen()->geometry().height() - 100});
    // The window was asked to have its lower edge 100 pixels below the screen's top. Being 200
    // high, it would stick out by 100 above, and x = -120 would put 120 pixels past the left edge.
    // The frame is checked, not just the contents, so that the title bar stays within reach.
    const QRect avail = off->widget()->screen()->availableGeometry();
    EXPECT_TRUE(avail.contains(off->widget()->frameGeometry())) << off->widget()->frameGeometry().x() << ","
                                                                << off->widget()->frameGeometry().y();
    // A window of fixed size asked for a place past the screen's right edge is brought inside with its
    // frame; asked for a free place, it keeps it (no move down and to the right).
    auto openFixed = [](XbPoint pos) {
        auto d = std::make_shared<XbpDialog>();
        d->configure(appDesktop(), nullptr, pos, {300, 200}, {}, true);
        // Equal least and greatest sizes fix the window's size; they are set before create() so
        // that the first placing already knows them.
        d->minSize = d->maxSize = {300, 200};
        EXPECT_TRUE(d->create());
        dispatchPendingEvents();
        return d;
    };
    // At 100 pixels before the right edge, 200 of the window's 300 pixels would lie outside.
    auto fixedOff = openFixed({avail.width() - 100, 400});
    EXPECT_TRUE(avail.contains(fixedOff->widget()->frameGeometry())) << fixedOff->widget()->frameGeometry().x();
    // Half the window's width is 150, so this centres it. No window opened before may sit at this
    // very place, or the new one would be moved aside.
    const XbPoint freePlace{avail.width() / 2 - 150, 300};
    auto fixedFree = openFixed(freePlace);
    EXPECT_EQ(fixedFree->currentPos(), freePlace);
    // Owned windows go before their owners: child before owned, and the main window is not in the
    // list.
    for (const auto& d : {fixedFree, fixedOff, off, loose, child, owned})
        d->destroy();
    setAppWindow(nullptr);
    takeQueued();
}

// Masks place their top row ten pixels below a group box's top edge: the frame line must run above that
// row, the caption interrupting it, and without a caption the line is the top edge itself.
TEST_F(PartsTest, GroupBoxFrameLineRunsThroughItsCaption)
{
    auto d = makeDialog({400, 300});
    for (const char* caption : {"Bemerkung", ""}) {
        auto box = make<XbpStatic>(d->drawingArea(), {10, 10}, {300, 130}, [&](XbpStatic& s) {
            s.type = xbe::st::GROUPBOX;
            s.caption = Value(caption);
        });
        const QImage img = box->widget()->grab().toImage();
        // The middle of the box serves as background colour, which holds because the box has no
        // children and its frame runs along the edges.
        const QRgb background = img.pixel(img.width() / 2, img.height() / 2);
        // The first row from the top, in a column right of any caption, that the frame draws on.
        int line = -1;
        // Looks down one column, 40 pixels in from the right edge, and stops at the first row that
        // differs from the background. If no row differs, line stays -1 and the check below fails.
        for (int y = 0; y < img.height() && line < 0; ++y)
            if (img.pixel(img.width() - 40, y) != background)
                line = y;
        EXPECT_GE(line, 0) << caption;
        EXPECT_LT(line, 10) << "the row a mask puts ten pixels below the top lies inside the frame: " << caption;
        // Without a caption the line may lie in row 0 or 1. With one it must lie lower, because
        // the caption's upper half stands above it.
        if (*caption == 0)
            EXPECT_LE(line, 1);
        else
            EXPECT_GE(line, 3) << "the caption stands on the line, not inside the box";
        // The next round puts its box at the same place, so this one goes first.
        box->destroy();
    }
}

TEST_F(PartsTest, ResizingTheDialogReportsOldAndNewSize)
{
    auto d = makeDialog({400, 300});
    Value oldSize, newSize;
    d->setSlot("resize", [&](const Value& o, const Value& n, XbpPart&) {
        oldSize = o, newSize = n;
        return Value();
    });
    d->setSize({450, 320});
    dispatchPendingEvents();
    // newSize starts as nil, so this also shows that the callback ran.
    ASSERT_TRUE(newSize.isArray());
    // Both sizes are those of the whole dialog, not of its drawing area.
    EXPECT_EQ(sizeFromValue(oldSize), (XbSize{400, 300}));
    EXPECT_EQ(sizeFromValue(newSize), (XbSize{450, 320}));
    EXPECT_EQ(d->currentSize(), (XbSize{450, 320}));
}

TEST_F(PartsTest, MembersAndMethodsAreReachableByName)
{
    auto d = makeDialog();
    // XbpSle():new(oArea, , {10, 10}, {80, 24}) as a stored text calls it
    Value sleV = callFunction("XbpSle", {});
    ASSERT_TRUE(sleV.isObject());
    ObjectRef sle = sleV.asObject();
    Value result;
    // The same order as configure(): parent, owner, position, size. The nil stands for the owner
    // left out in the call.
    Value newArgs[] = {Value(d->drawingArea()), Value(), pointValue({10, 10}), sizeValue({80, 24})};
    ASSERT_TRUE(sle->callMethod("new", Args(newArgs, 4), result));
    // Names are found whatever their case: set here in capitals, read below as bufferLength.
    EXPECT_TRUE(sle->setMember("BUFFERLENGTH", Value(5)));
    EXPECT_TRUE(sle->setMember("cargo", Value("meins")));
    ASSERT_TRUE(sle->callMethod("create", {}, result));

    // The first two values were set above; editable and tabStop were not touched and show their
    // defaults.
    struct Get {
        const char* member;
        Value expected;
    } gets[] = {{"bufferLength", Value(5)}, {"cargo", Value("meins")}, {"editable", Value(true)}, {"tabStop", Value(true)}};
    for (const auto& g : gets) {
        Value v;
        ASSERT_TRUE(sle->getMember(g.member, v)) << g.member;
        EXPECT_TRUE(v.identical(g.expected)) << g.member;
    }
    Value text[] = {Value("abcdefgh")};
    ASSERT_TRUE(sle->callMethod("setData", Args(text, 1), result));
    ASSERT_TRUE(sle->callMethod("getData", {}, result));
    EXPECT_EQ(result.toStr(), "abcde") << "the buffer length cuts the text";
    ASSERT_TRUE(sle->callMethod("currentSize", {}, result));
    EXPECT_EQ(sizeFromValue(result), (XbSize{80, 24}));

    // Callback slots read and written by name.
    Value block = Value(makeBlock([](Args) { return Value(1); }));
    // A slot takes a block like any other member, and reading it gives back the very same block.
    EXPECT_TRUE(sle->setMember("keyboard", block));
    Value slot;
    ASSERT_TRUE(sle->getMember("KeyBoard", slot));
    EXPECT_TRUE(slot.identical(block));

    Value v;
    // An unknown name is reported by the return value and not by an exception.
    EXPECT_FALSE(sle->getMember("noSuchMember", v));
    EXPECT_FALSE(sle->callMethod("noSuchMethod", {}, v));
}

TEST_F(PartsTest, ACompiledTextReadsAndCallsParts)
{
    auto d = makeDialog();
    auto sle = make<XbpSle>(d->drawingArea(), {10, 10}, {80, 24});
    // The parts separated by commas run from left to right and the last one, the array, is the
    // block's result. Both its elements therefore show the state after the two changes.
    auto c = compileExpression("o:setData('Hallo'), o:bufferLength := 12, {o:getData(), o:bufferLength}", {"o"});
    ASSERT_TRUE(c.ok()) << c.error->message();
    Value r;
    // An error inside the block arrives as a BreakException. It is caught here so that the failure
    // shows the error's own message, or just "break" when the thrown value is no error object.
    try {
        r = evalBlockWith(c.block, Value(sle));
    } catch (const BreakException& e) {
        auto err = e.value.isObject() ? std::dynamic_pointer_cast<ErrorObject>(e.value.asObject()) : nullptr;
        FAIL() << (err ? err->message() : "break");
    }
    ASSERT_TRUE(r.isArray());
    ASSERT_EQ(r.arrayLen(), 2u);
    EXPECT_EQ(r[0].toStr(), "Hallo");
    EXPECT_EQ(r[1].toNum(), 12);
    // The assignment in the text has reached the C++ field itself.
    EXPECT_EQ(sle->bufferLength, 12);
}

TEST_F(PartsTest, DataLinkReadsAndWritesTheBoundValueAndUndoRestoresIt)
{
    auto d = makeDialog();
    Value stored("Anfang");
    auto sle = make<XbpSle>(d->drawingArea(), {10, 10}, {150, 24}, [&](XbpSle& s) {
        // One block serves both directions: with a value it stores it, with no argument or nil it
        // only reads. Either way it returns what is stored, so nil itself cannot be written
        // through it.
        s.dataLink = Value(makeBlock([&](Args a) {
            if (!a.empty() && !a[0].isNil())
                stored = a[0];
            return stored;
        }));
    });
    // Without an argument the value comes through dataLink, and the loaded text counts as
    // unchanged.
    sle->setData();
    EXPECT_EQ(sle->editBuffer(), "Anfang");
    EXPECT_FALSE(sle->isChanged());
    // The caret stands before the first character after setData(), hence "XAnfang" and not
    // "AnfangX".
    QTest::keyClicks(static_cast<QLineEdit*>(sle->widget()), "X");
    dispatchPendingEvents();
    EXPECT_TRUE(sle->isChanged());
    // getData() does more than read: it also passes the edited text to dataLink, which the next
    // check sees in stored.
    EXPECT_EQ(sle->getData().toStr(), "XAnfang");
    EXPECT_EQ(stored.toStr(), "XAnfang");
    sle->setEditBuffer("anders");
    // undo() goes back to the text of the last setData(), "Anfang", and not to "XAnfang", which
    // getData() wrote in between.
    sle->undo();
    EXPECT_EQ(sle->editBuffer(), "Anfang");
    EXPECT_FALSE(sle->isChanged());
}

TEST_F(PartsTest, MarkedRangeIsAnchorAndCaretSide)
{
    auto d = makeDialog();
    auto sle = make<XbpSle>(d->drawingArea(), {10, 10}, {150, 24});
    sle->setData(Value("Buchverlag"));
    struct Case {
        // Positions count from 1 and lie before a character. "Buchverlag" has ten characters, so
        // 11 is the place after the last one. {5, 1} is marked backwards with the caret on the
        // left, and {3, 3} marks nothing.
        int anchor, end;
    } cases[] = {{1, 5}, {5, 1}, {3, 3}, {1, 11}};
    for (const auto& c : cases) {
        sle->setMarked(c.anchor, c.end);
        EXPECT_EQ(sle->queryMarked(), (std::pair{c.anchor, c.end})) << c.anchor << "," << c.end;
    }
    sle->setMarked(1, 5);
    // From 1 up to but not including 5 are the four characters "Buch".
    EXPECT_EQ(sle->cutMarked(), 4);
    EXPECT_EQ(sle->editBuffer(), "verlag");
    // Position 7 is the end of "verlag", so the cut text is put behind it. An empty mark serves as
    // the insertion point.
    sle->setMarked(7, 7);
    EXPECT_EQ(sle->pasteMarked(), 4);
    EXPECT_EQ(sle->editBuffer(), "verlagBuch");
    sle->setMarked(1, 7);
    EXPECT_EQ(sle->delMarked(), 6);
    EXPECT_EQ(sle->editBuffer(), "Buch");
    sle->editable = false;
    sle->refresh();
    // The whole text is marked again, so the 0 below comes from the read-only state and not from
    // an empty mark.
    sle->setMarked(1, 5);
    EXPECT_EQ(sle->delMarked(), 0) << "a read-only field keeps its text";
    EXPECT_EQ(sle->editBuffer(), "Buch");
}

TEST_F(PartsTest, MenuItemsRunTheirBlocksOnTheMenusThread)
{
    auto d = makeDialog();
    auto bar = d->menuBar();
    auto file = make<XbpMenu>(bar, {}, {});
    file->title = "~Datei";
    std::vector<int> chosen;
    // The block learns which item was chosen from its first argument, so the items can share it.
    auto note = Value(makeBlock([&](Args a) {
        chosen.push_back(int(a[0].toNum()));
        return Value();
    }));
    // addItem() returns the new item's number, counted from 1; the separator takes a number as
    // well.
    EXPECT_EQ(file->addItem(Value::array({Value("~Öffnen"), note})), 1);
    EXPECT_EQ(file->addItem(Value::array({Value(), Value(), Value(xbe::MIS_SEPARATOR)})), 2);
    EXPECT_EQ(file->addItem(Value::array({Value("Drucken && Faxen"), note})), 3);
    EXPECT_EQ(file->addItem(Value::array({Value("~Beenden"), note})), 4);
    EXPECT_EQ(bar->addItem(Value::array({Value(file), Value()})), 1);
    int selectedCallback = 0;
    // One choice runs both the item's own block and this slot of the menu.
    file->setSlot("itemSelected", [&](const Value& n, const Value&, XbpPart&) {
        selectedCallback = int(n.toNum());
        return Value();
    });

    auto* qbar = static_cast<QMenuBar*>(bar->widget());
    ASSERT_EQ(qbar->actions().size(), 1);
    // The tilde before the hot key becomes Qt's ampersand.
    EXPECT_EQ(qbar->actions()[0]->text(), "&Datei");
    auto* qmenu = static_cast<QMenu*>(file->widget());
    ASSERT_EQ(qmenu->actions().size(), 4);
    EXPECT_EQ(qmenu->actions()[0]->text(), "&Öffnen");
    EXPECT_TRUE(qmenu->actions()[1]->isSeparator());
    // Each ampersand of the caption is doubled, as Qt would otherwise take it as a hot key mark.
    // Two become four, and Qt shows two.
    EXPECT_EQ(qmenu->actions()[2]->text(), "Drucken &&&& Faxen");

    // Index 3 is item 4, "~Beenden"; the block runs only when the queue is dispatched.
    qmenu->actions()[3]->trigger();  // as a click would
    dispatchPendingEvents();
    EXPECT_EQ(chosen, std::vector<int>{4});
    EXPECT_EQ(selectedCallback, 4);

    EXPECT_TRUE(file->disableItem(1));
    // selectItem() refuses an item that the user could not choose either: here a disabled one,
    // below a separator.
    EXPECT_FALSE(file->selectItem(1));
    EXPECT_FALSE(qmenu->actions()[0]->isEnabled());
    EXPECT_FALSE(file->selectItem(2)) << "a separator";
    EXPECT_TRUE(file->checkItem(3));
    EXPECT_TRUE(file->isItemChecked(3));
    EXPECT_TRUE(qmenu->actions()[2]->isChecked());

    // The new item pushes the others down: "~Neu" is 1, "~Öffnen" 2, the separator 3, "Drucken" 4
    // and "~Beenden" 5.
    EXPECT_TRUE(file->insItem(1, Value::array({Value("~Neu"), note})));
    EXPECT_EQ(file->numItems(), 5);
    EXPECT_EQ(file->getItem(2)[0].toStr(), "~Öffnen");
    EXPECT_TRUE(file->delItem(2));
    // A number past the end is refused with false, and getItem() gives nil for it; the count stays
    // as it was.
    EXPECT_FALSE(file->delItem(9));
    EXPECT_TRUE(file->getItem(9).isNil());
    EXPECT_EQ(file->numItems(), 4);
    // Item 1 is now "~Neu". It can be selected although item 1 was disabled above, so that state
    // belongs to the item and not to its number.
    EXPECT_TRUE(file->selectItem(1));
    dispatchPendingEvents();
    EXPECT_EQ(chosen, (std::vector<int>{4, 1}));
}

TEST_F(PartsTest, PopupMenuShowsOverAWindow)
{
    auto d = makeDialog();
    auto menu = make<XbpMenu>(appDesktop(), {}, {});
    menu->addItem(Value::array({Value("Kopieren"), Value()}));
    EXPECT_TRUE(menu->popUp(d->drawingArea(), {20, 20}));
    EXPECT_TRUE(menu->isPoppedUp());
    // Closes the popup so that it no longer holds the input.
    static_cast<QMenu*>(menu->widget())->close();
}

// A menu is a window only while it is popped up: one mapped at creation would sit unseen at the screen's
// corner holding the popup grab, and the next clicks into any window would be lost to it.
TEST_F(PartsTest, AMenuIsAWindowOnlyWhilePoppedUpAndClicksReachTheWindowAfterIt)
{
    auto d = makeDialog();
    activate(d);
    auto btn = make<XbpPushButton>(d->drawingArea(), {10, 10}, {80, 24});
    int activations = 0;
    btn->setSlot("activate", [&](const Value&, const Value&, XbpPart&) {
        ++activations;
        return Value();
    });
    // Sends the click to the native window and not to the button, so that Qt routes it as it would
    // a user's click and an open popup can take it. A click handed to the button widget would go
    // past the popup.
    auto click = [&] {
        QWidget* w = btn->widget();
        QTest::mouseClick(d->widget()->windowHandle(), Qt::LeftButton, {}, w->mapTo(d->widget(), w->rect().center()));
        dispatchPendingEvents();
        dispatchPendingEvents();
    };
    // Counts the visible popup windows of the whole application; each true condition adds 1.
    auto poppedUp = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->windowType() == Qt::Popup && w->isVisible();
        return n;
    };
    // A row menu with a sub-menu, one under the desktop and one moved under the window, as lists build them.
    auto menu = make<XbpMenu>(appDesktop(), {}, {});
    auto sub = make<XbpMenu>(menu, {}, {});
    sub->title = "~Profile";
    sub->addItem(Value::array({Value("Standard"), Value()}));
    menu->addItem(Value::array({Value(sub), Value()}));
    menu->addItem(Value::array({Value("Kopieren"), Value()}));
    auto moved = make<XbpMenu>(appDesktop(), {}, {});
    moved->addItem(Value::array({Value("Markieren"), Value()}));
    EXPECT_TRUE(moved->setParent(d->drawingArea()));
    // show() alone must not map the menu; the events are processed next so that a window on its
    // way would have appeared before the count.
    menu->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(poppedUp(), 0) << "no menu is mapped before it pops up";
    EXPECT_FALSE(menu->isPoppedUp() || sub->isPoppedUp() || moved->isPoppedUp());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    click();
    EXPECT_EQ(activations, 1) << "the click reaches the window";

    // Popped up it holds the grab; Esc closes it and gives it up.
    ASSERT_TRUE(menu->popUp(d->drawingArea(), {20, 20}));
    EXPECT_TRUE(menu->isPoppedUp());
    EXPECT_EQ(QApplication::activePopupWidget(), menu->widget());
    // Esc goes to the menu's own window, since that is where the keys go while it is popped up.
    QTest::keyClick(menu->widget()->windowHandle(), Qt::Key_Escape);
    dispatchPendingEvents();
    EXPECT_FALSE(menu->isPoppedUp());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    click();
    EXPECT_EQ(activations, 2) << "the click after the menu reaches the window";

    // The menu moved under the window pops up as a menu too, and a click beside it closes it.
    ASSERT_TRUE(moved->popUp(d->drawingArea(), {200, 200}));
    EXPECT_EQ(QApplication::activePopupWidget(), moved->widget());
    // Giving a Qt widget a parent normally makes it a plain child inside that parent. Popped up,
    // the menu must be a window of its own in spite of the move.
    EXPECT_TRUE(moved->widget()->isWindow());
    click();
    EXPECT_FALSE(moved->isPoppedUp());
    EXPECT_EQ(poppedUp(), 0);
    // Whether the click that closed the menu also reached the button is left open, so the count
    // starts afresh here.
    const int before = activations;
    click();
    EXPECT_EQ(activations, before + 1) << "clicks reach the window once the menu is gone";
}

TEST_F(PartsTest, AnApplicationModalWindowBlocksInputToTheOthers)
{
    auto main = makeDialog({400, 300}, "Haupt");
    auto mainField = make<XbpSle>(main->drawingArea(), {10, 10}, {150, 24});
    auto modal = makeDialog({300, 200}, "Modal");
    auto modalField = make<XbpSle>(modal->drawingArea(), {10, 10}, {150, 24});
    ASSERT_TRUE(modal->setModalState(xbe::MODALSTATE_APPLICATION));
    EXPECT_EQ(modal->getModalState(), xbe::MODALSTATE_APPLICATION);

    QTest::keyClick(static_cast<QLineEdit*>(mainField->widget()), Qt::Key_A);
    QTest::keyClick(static_cast<QLineEdit*>(modalField->widget()), Qt::Key_B);
    main->widget()->close();  // a close request of the blocked window goes nowhere
    // Keeps just keys and close requests, as other events may be queued too. takeQueued() empties
    // the queue, so each call sees what has come since the last one.
    auto inputEvents = [this] {
        std::vector<AppEventRec> out;
        for (auto& e : takeQueued())
            if (e.event == xbe::P_Keyboard || e.event == xbe::P_Close)
                out.push_back(e);
        return out;
    };
    auto queued = inputEvents();
    // Three inputs were made, but only the key typed into the modal window has arrived.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].obj, modalField);

    // The same key into the same field gets through once the modal state is lifted, so the
    // blocking came from that state.
    modal->setModalState(xbe::MODALSTATE_NONE);
    QTest::keyClick(static_cast<QLineEdit*>(mainField->widget()), Qt::Key_A);
    queued = inputEvents();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].obj, mainField);
}

// A window kept usable (the data server's window) takes clicks, keys and its close box while another
// window is application-modal, through the window system's modality and this layer's filter alike; the
// others stay blocked.
TEST_F(PartsTest, AWindowKeptUsableTakesInputWhileAnotherIsModal)
{
    struct Window {
        const char* name;
        // The result expected of the window, not a setting: "Server" is made usable further down,
        // and "Modal" takes input because it is the modal window itself.
        bool usable;
        std::shared_ptr<XbpDialog> dialog;
        std::shared_ptr<XbpPushButton> button;
        std::shared_ptr<XbpSle> field;
        int activations = 0;
    };
    std::vector<Window> windows{{"Haupt", false, {}, {}, {}}, {"Server", true, {}, {}, {}}, {"Modal", true, {}, {}, {}}};
    // The slots keep references to the elements, so the vector must not grow or be copied from
    // here on.
    for (Window& w : windows) {
        w.dialog = makeDialog({300, 200}, w.name);
        w.button = make<XbpPushButton>(w.dialog->drawingArea(), {10, 10}, {80, 24});
        w.field = make<XbpSle>(w.dialog->drawingArea(), {10, 50}, {150, 24});
        w.button->setSlot("activate", [&w](const Value&, const Value&, XbpPart&) {
            ++w.activations;
            return Value();
        });
    }
    // Exempts the server's window before the modal state begins.
    keepUsable(windows[1].dialog->widget());
    ASSERT_TRUE(windows[2].dialog->setModalState(xbe::MODALSTATE_APPLICATION));
    activate(windows[2].dialog);
    dispatchPendingEvents();

    for (Window& w : windows) {
        SCOPED_TRACE(w.name);
        QWidget* top = w.dialog->widget();
        QWidget* b = w.button->widget();
        // The click enters at the native window, where Qt's own modality applies, while the key
        // and the close request are handed to the widgets themselves. So both ways in are tried.
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, b->mapTo(top, b->rect().center()));
        dispatchPendingEvents();
        EXPECT_EQ(w.activations, w.usable ? 1 : 0);
        QTest::keyClick(static_cast<QLineEdit*>(w.field->widget()), Qt::Key_A);
        top->close();
        int keys = 0, closes = 0;
        // The events are counted but not dispatched, so the close requests have no effect on the
        // windows. The comparison with w.field and w.dialog makes sure they belong to this window.
        for (const auto& e : takeQueued()) {
            keys += e.event == xbe::P_Keyboard && e.obj == w.field;
            closes += e.event == xbe::P_Close && e.obj == w.dialog;
        }
        EXPECT_EQ(keys, w.usable ? 1 : 0);
        EXPECT_EQ(closes, w.usable ? 1 : 0);
    }
    // Ends the modal state so that it does not go on blocking other windows.
    windows[2].dialog->setModalState(xbe::MODALSTATE_NONE);
}

TEST_F(PartsTest, ComboBoxReportsTheChosenItemWithItsOwnEvent)
{
    auto d = makeDialog();
    auto combo = make<XbpComboBox>(d->drawingArea(), {10, 10}, {150, 24}, [](XbpComboBox& c) { c.type = xbe::COMBO_DROPDOWNLIST; });
    for (const char* s : {"Buch", "Zeitschrift", "Kalender"})
        combo->addItem(s);
    EXPECT_EQ(combo->numItems(), 3);
    int selected = 0;
    combo->setSlot("itemSelected", [&](const Value& n, const Value&, XbpPart&) {
        selected = int(n.toNum());
        return Value();
    });
    activate(d);
    combo->setInputFocus();
    // Empties the queue, so that what is collected below comes from the list alone.
    takeQueued();
    auto* cb = static_cast<QComboBox*>(combo->widget());
    // Opens the list and returns false, the state before the call; with std::nullopt, further
    // down, it only asks.
    ASSERT_FALSE(combo->listBoxFocus(true));
    EXPECT_TRUE(cb->view()->isVisible());
    QTest::keyClick(cb->view(), Qt::Key_Down);
    QTest::keyClick(cb->view(), Qt::Key_Return);
    // The keys of the open list wait for the program like any other.
    auto queued = takeQueued();
    std::vector<int> keys;
    for (auto& e : queued)
        if (e.event == xbe::P_Keyboard && e.obj == combo)
            keys.push_back(int(e.mp1.toNum()));
    EXPECT_EQ(keys, (std::vector<int>{xbe::K_DOWN, xbe::K_ENTER}));
    // Both keys still wait in the queue, so the first item is still the current one.
    EXPECT_EQ(combo->currentItem(), 1);
    std::vector<AppEventRec> followed;
    // Delivers one event at a time and sets aside what it gives rise to, so that the selection
    // event can be looked at before its callback runs.
    for (auto& e : queued) {
        dispatchAppEvent(e);
        auto more = takeQueued();
        followed.insert(followed.end(), more.begin(), more.end());
    }
    auto it = std::find_if(followed.begin(), followed.end(), [](auto& e) { return e.event == xbe::P_ComboSelect; });
    ASSERT_NE(it, followed.end());
    // Checks the number itself as well, so that a change of the constant would show here.
    EXPECT_EQ(it->event, 1048850);
    EXPECT_EQ(it->mp1.toNum(), 2);
    // Only now is the slot called, with item 2: Down led from "Buch" to "Zeitschrift", and Enter
    // chose it.
    for (auto& e : followed)
        dispatchAppEvent(e);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(combo->editBuffer(), "Zeitschrift");
    EXPECT_FALSE(combo->listBoxFocus(std::nullopt)) << "Enter closed the list";

    // setData of a drop-down list picks the item the value begins.
    combo->setData(Value("Kal"));
    // "Kal" is the beginning of the third item, "Kalender", and the entry part then holds the
    // whole text.
    EXPECT_EQ(combo->currentItem(), 3);
    // The entry part as stored texts reach it (o:XbpSle:getData()).
    Value entry, text;
    // The combo box hands out its entry part as an object of its own, whose settings are read and
    // written on the combo box.
    ASSERT_TRUE(combo->getMember("XbpSle", entry));
    ASSERT_TRUE(entry.asObject()->callMethod("getData", {}, text));
    EXPECT_EQ(text.toStr(), "Kalender");
    Value len;
    ASSERT_TRUE(entry.asObject()->setMember("bufferLength", Value(20)));
    ASSERT_TRUE(entry.asObject()->getMember("BUFFERLENGTH", len));
    EXPECT_EQ(len.toNum(), 20);
    EXPECT_EQ(combo->bufferLength, 20) << "the entry part's settings are the combo box's";
    Value none;
    EXPECT_FALSE(entry.asObject()->callMethod("addItem", {}, none)) << "items belong to the list part";
}

TEST_F(PartsTest, RadioButtonGroupsAreExclusiveWithinTheirMarks)
{
    auto d = makeDialog();
    auto area = d->drawingArea();
    auto radio = [&](int y, int group) {
        return make<XbpRadioButton>(area, {10, y}, {120, 20}, [group](XbpRadioButton& r) {
            r.group = group;
            r.caption = "R";
        });
    };
    // The four buttons share one parent, so just the begin and end marks separate the two groups.
    // The declarations run from left to right, so each begin button is made before its end button.
    auto a1 = radio(200, xbe::GROUP_BEGIN), a2 = radio(180, xbe::GROUP_END);
    auto b1 = radio(150, xbe::GROUP_BEGIN), b2 = radio(130, xbe::GROUP_END);
    a1->setSelected(true);
    b1->setSelected(true);
    // Choosing a2 has to clear a1, which belongs to the same group, and leave b1 alone.
    a2->setSelected(true);
    EXPECT_FALSE(a1->isSelected());
    EXPECT_TRUE(a2->isSelected());
    EXPECT_TRUE(b1->isSelected()) << "the other group keeps its choice";
    EXPECT_FALSE(b2->isSelected());
}

TEST_F(PartsTest, TabPagesShowOnlyTheMaximisedPage)
{
    auto d = makeDialog();
    // Both pages take the same rectangle and differ in their offsets: 0 and 50 for the first, 50
    // and 0 for the second.
    auto page = [&](int pre, int post, const char* caption) {
        return make<XbpTabPage>(d->drawingArea(), {10, 10}, {300, 200}, [=](XbpTabPage& t) {
            t.preOffset = pre;
            t.postOffset = post;
            t.caption = caption;
        });
    };
    auto p1 = page(0, 50, "Adresse"), p2 = page(50, 0, "Konto");
    auto field = make<XbpSle>(p2, {10, 10}, {100, 24});
    int activations = 0;
    p2->setSlot("tabActivate", [&](const Value&, const Value&, XbpPart&) {
        ++activations;
        return Value();
    });
    p1->maximize();
    // The field was created visible, but the page it lies on is not maximised, so it does not
    // show.
    EXPECT_FALSE(field->isVisible());
    // Takes the first child widget found and so relies on the tab coming before the page's other
    // children, such as the field.
    auto* tab = p2->widget()->findChild<QWidget*>();
    ASSERT_NE(tab, nullptr);
    QTest::mouseClick(tab, Qt::LeftButton);
    dispatchPendingEvents();
    // A click on the tab runs the callback; the page change itself is made by the two calls that
    // follow.
    EXPECT_EQ(activations, 1);
    p1->minimize();
    p2->maximize();
    EXPECT_TRUE(field->isVisible());
}

}  // namespace
}  // namespace xb::xbp::test

namespace xb::xbp::test {
namespace {

class OwnerDrawnMenuTest : public GuiTest {};

TEST_F(OwnerDrawnMenuTest, ItemsAreMeasuredAndDrawnByTheProgram)
{
    auto d = makeDialog();
    auto menu = make<XbpMenu>(appDesktop(), {}, {});
    std::vector<int> chosen;
    auto note = Value(makeBlock([&](Args a) {
        chosen.push_back(int(a[0].toNum()));
        return Value();
    }));
    // Both slots are set before the first item is added. The separator asks for 150 by 5, the two
    // others for 120 by 30.
    menu->setSlot("measureItem", [](const Value& item, const Value& dims, XbpPart&) {
        dims[0] = Value(item.toNum() == 2 ? 150 : 120);
        dims[1] = Value(item.toNum() == 2 ? 5 : 30);
        return Value();
    });
    std::vector<Value> drawn;
    menu->setSlot("drawItem", [&](const Value&, const Value& info, XbpPart&) {
        drawn.push_back(info);
        return Value(true);
    });
    menu->addItem(Value::array({Value("~Drucken"), note, Value(xbe::MIS_OWNERDRAW)}));
    menu->addItem(Value::array({Value(), Value(), Value(xbe::MIS_OWNERDRAW | xbe::MIS_SEPARATOR)}));
    menu->addItem(Value::array({Value("Vorschau"), note, Value(xbe::MIS_OWNERDRAW)}));
    ASSERT_TRUE(menu->popUp(d->drawingArea(), {10, 10}));

    auto* qmenu = static_cast<QMenu*>(menu->widget());
    auto items = qmenu->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    std::vector<QWidget*> owner;
    // Picks out the widgets of the program-drawn items by their width, as 120 is the smallest
    // width the callback gives. They are taken in the order the items were added.
    for (QWidget* w : items)
        if (w->sizeHint().width() >= 120)
            owner.push_back(w);
    ASSERT_EQ(owner.size(), 3u);
    // Each widget keeps its own measured size as its hint, even though the separator asks for more
    // width than its neighbours.
    EXPECT_EQ(owner[0]->sizeHint(), QSize(120, 30));
    EXPECT_EQ(owner[1]->sizeHint(), QSize(150, 5));

    (void)qmenu->grab();  // paints every item
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_EQ(drawn[0][0].toNum(), 1);
    EXPECT_EQ(drawn[0][1].toNum(), 1) << "action: draw the whole item";
    // The rectangle must match the widget's real size and not its hint: the menu may stretch item
    // 1 beyond the 120 it asked for, since the separator wants 150.
    const Value& rect = drawn[0][3];
    EXPECT_EQ(rect[2].toNum() - rect[0].toNum(), owner[0]->width());
    EXPECT_EQ(rect[3].toNum() - rect[1].toNum(), owner[0]->height());

    // owner[2] is item 3. The click must both run the item's block and close the menu.
    QTest::mouseClick(owner[2], Qt::LeftButton);
    dispatchPendingEvents();
    EXPECT_EQ(chosen, std::vector<int>{3});
    EXPECT_FALSE(menu->isPoppedUp());
}

}  // namespace
}  // namespace xb::xbp::test

namespace xb::xbp::test {
namespace {

class PresentationTest : public GuiTest {};

TEST_F(PresentationTest, ColoursPointersAndTipsReachTheWidget)
{
    auto d = makeDialog();
    auto s = make<XbpStatic>(d->drawingArea(), {10, 10}, {100, 20}, [](XbpStatic& st) { st.caption = Value("Link"); });
    struct Colour {
        int xb;
        QColor qt;
    } colours[] = {{xbe::clr::BLUE, QColor(0, 0, 255)},
                   {xbe::clr::WHITE, QColor(255, 255, 255)},
                   {xbe::clr::PALEGRAY, QColor(192, 192, 192)},
                   {xbe::clr::rgb(220, 220, 255), QColor(220, 220, 255)}};
    // Text and background get the same colour, as each is read back from its own palette role.
    for (const auto& c : colours) {
        s->setColorFG(c.xb);
        s->setColorBG(c.xb);
        EXPECT_EQ(s->widget()->palette().color(QPalette::WindowText), c.qt) << c.xb;
        EXPECT_EQ(s->widget()->palette().color(QPalette::Window), c.qt) << c.xb;
    }
    // The function takes the three parts as one array and must give the same number as clr::rgb().
    Value rgb[] = {Value::array({Value(124), Value(124), Value(255)})};
    EXPECT_EQ(callFunction("GraMakeRGBColor", Args(rgb, 1)).toNum(), xbe::clr::rgb(124, 124, 255));

    struct Pointer {
        int id;
        Qt::CursorShape shape;
    } pointers[] = {{xbe::PTR_WAIT, Qt::WaitCursor}, {xbe::PTR_HAND, Qt::PointingHandCursor},
                    {xbe::PTR_MOVE, Qt::SizeAllCursor}, {xbe::PTR_ARROW, Qt::ArrowCursor}};
    for (const auto& p : pointers) {
        s->setPointer(p.id);
        EXPECT_EQ(s->widget()->cursor().shape(), p.shape) << p.id;
    }
    s->setToolTipText("E-Mail schreiben");
    EXPECT_EQ(s->widget()->toolTip(), "E-Mail schreiben");
    s->lockUpdate(true);
    // A lock stops the widget's updates; it is lifted again before a repaint is asked for.
    EXPECT_FALSE(s->widget()->updatesEnabled());
    s->lockUpdate(false);
    EXPECT_TRUE(s->invalidateRect());
    s->hide();
    EXPECT_FALSE(s->isVisible());
    s->show();
    s->disable();
    EXPECT_FALSE(s->widget()->isEnabled());
}

// A wait is ended with setPointer() and no pointer: each control gets back the cursor it showed before the
// wait (an entry field its text cursor, a lookup field its own pointer); colours and font stay as set.
TEST_F(PresentationTest, AnEndedWaitGivesEachPartItsOwnCursorBack)
{
    auto d = makeDialog();
    std::shared_ptr<XbpPart> controls[] = {
        make<XbpSle>(d->drawingArea(), {10, 10}, {100, 24}),
        make<XbpStatic>(d->drawingArea(), {10, 40}, {100, 20}, [](XbpStatic& st) { st.caption = Value("Name"); }),
        make<XbpPushButton>(d->drawingArea(), {10, 70}, {100, 24}),
        make<XbpSle>(d->drawingArea(), {10, 100}, {100, 24}),
    };
    // Gives the second entry field a pointer that differs from an entry field's usual one, so that
    // going back to a default for the kind of control would show as wrong.
    controls[3]->setPointer(xbe::PTR_MOVE, xbe::PTR_SYSTEM);  // as the layout marks a lookup field
    for (const auto& p : controls) {
        const Qt::CursorShape own = p->widget()->cursor().shape();
        // Colour and font are changed after the cursor was noted and before the first wait, so
        // that a restore that resets more than the cursor is caught by the checks after the loop.
        p->setColorFG(xbe::clr::BLUE);
        ASSERT_TRUE(p->setFontCompoundName("12.Arial Bold"));
        // The second round shows that a finished wait leaves nothing behind that would spoil the
        // next one.
        for (int round = 0; round < 2; ++round) {
            p->setPointer(xbe::PTR_WAIT, xbe::PTR_SYSTEM);
            EXPECT_EQ(p->widget()->cursor().shape(), Qt::WaitCursor) << p->className();
            p->setPointer(0);
            EXPECT_EQ(p->widget()->cursor().shape(), own) << p->className();
        }
        EXPECT_EQ(p->widget()->palette().color(QPalette::WindowText), QColor(0, 0, 255)) << p->className();
        // "12.Arial Bold" gives the point size before the dot, then the font's name and its style.
        EXPECT_EQ(p->widget()->font().pointSize(), 12) << p->className();
        EXPECT_TRUE(p->widget()->font().bold()) << p->className();
    }
    EXPECT_EQ(controls[0]->widget()->cursor().shape(), Qt::IBeamCursor) << "an entry field keeps its text cursor";
    EXPECT_EQ(controls[3]->widget()->cursor().shape(), Qt::SizeAllCursor) << "a lookup field keeps its own pointer";
    controls[3]->setPointer(0);
    EXPECT_EQ(controls[3]->widget()->cursor().shape(), Qt::SizeAllCursor) << "no pointer without a wait changes nothing";
}

TEST_F(PresentationTest, WindowsReportGainingAndLosingTheDisplayFocus)
{
    auto a = makeDialog({300, 200}, "A");
    auto b = makeDialog({300, 200}, "B");
    std::vector<std::string> log;
    a->setSlot("killDisplayFocus", [&](const Value&, const Value&, XbpPart&) {
        log.push_back("A lost");
        return Value();
    });
    b->setSlot("setDisplayFocus", [&](const Value&, const Value&, XbpPart&) {
        log.push_back("B got");
        return Value();
    });
    activate(a);
    dispatchPendingEvents();
    // Drops what the first activation may have logged, so that only the change from A to B is
    // compared.
    log.clear();
    activate(b);
    dispatchPendingEvents();
    // The order counts: the window losing the focus reports before the one gaining it, and each
    // does so once.
    EXPECT_EQ(log, (std::vector<std::string>{"A lost", "B got"}));
}

}  // namespace
}  // namespace xb::xbp::test

namespace xb::xbp::test {
namespace {

class MleTest : public GuiTest {};

TEST_F(MleTest, MultiLineFieldMarksInsertsAndUndoes)
{
    auto d = makeDialog();
    auto mle = make<XbpMle>(d->drawingArea(), {10, 10}, {200, 100});
    mle->setData(Value("Zeile 1\nZeile 2"));
    EXPECT_FALSE(mle->isChanged());
    // The line break counts as one character. "Zeile 1" fills positions 1 to 7 and the break is 8,
    // so 9 to 14 marks the five letters "Zeile" of the second line.
    mle->setMarked(9, 14);
    EXPECT_EQ(mle->queryMarked(), (std::pair{9, 14}));
    EXPECT_EQ(mle->copyMarked(), 5);
    EXPECT_TRUE(mle->insert(1, ">> "));
    EXPECT_EQ(mle->editBuffer(), ">> Zeile 1\nZeile 2");
    EXPECT_TRUE(mle->isChanged());
    // The inserted ">> " is three characters long, so it lies from 1 up to 4.
    mle->setMarked(1, 4);
    EXPECT_EQ(mle->delMarked(), 3);
    EXPECT_EQ(mle->editBuffer(), "Zeile 1\nZeile 2");
    // The text already equals the one set at the start, but it still counts as changed after the
    // two edits; undo() clears that as well.
    mle->undo();
    EXPECT_EQ(mle->getData().toStr(), "Zeile 1\nZeile 2");
    EXPECT_FALSE(mle->isChanged());
    // Tab moves on by default instead of being typed.
    EXPECT_TRUE(static_cast<QPlainTextEdit*>(mle->widget())->tabChangesFocus());
}

}  // namespace
}  // namespace xb::xbp::test
