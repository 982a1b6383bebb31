#include "WFUNX/controls/tests/formfixture.h"

#include "platform/value/block.h"

namespace formtest {
namespace {

using zem::GM;
namespace ex = zem::exitstate;

// A mask with three fields over the article table, an OK button and a memo, top to bottom.
class ControllerTest : public FormFixture {
protected:
    void build()
    {
        mask = makeMask("ARTMASKE", {420, 340});
        auto area = mask->drawingArea();
        name = field(area, "NAME", 280);
        price = field(area, "PREIS", 240, "@Z 9,999,999.99");
        date = field(area, "DATUM", 200);
        ok = button(area, "OK", 150);
        memo = std::make_shared<TestMemo>();
        memo->configure(area, nullptr, {120, 40}, {200, 80}, {}, true);
        memo->dataLink = fieldLink("NAME");
        ASSERT_TRUE(memo->create());
        ctrl = controllerFor(mask);
        ctrl->read();
        activate(mask);
    }
    xbp::PartRef current() const { return xbp::appFocus(); }
    std::string nameOf(const xbp::PartRef& p) const
    {
        if (p == name)
            return "name";
        if (p == price)
            return "price";
        if (p == date)
            return "date";
        if (p == ok)
            return "ok";
        if (p == memo)
            return "memo";
        return p ? p->className() : "none";
    }

    std::shared_ptr<TestMask> mask;
    std::shared_ptr<zem::XbpGet> name, price, date;
    std::shared_ptr<xbp::XbpPushButton> ok;
    std::shared_ptr<TestMemo> memo;
    std::shared_ptr<zem::XbpGetController> ctrl;
};

// Collection: the edit list in creation order, the focus list reversed, the handler exchange.
TEST_F(ControllerTest, CollectsControlsAndExchangesHandlers)
{
    auto d = makeMask();
    auto area = d->drawingArea();
    auto a = field(area, "NAME", 200);
    auto b = field(area, "PREIS", 160);
    auto btn = button(area, "OK", 100);
    b->tabStop = false;
    Value blockHandler = xb::macroEval("{|| .T.}");
    btn->setSlot("keyboard", blockHandler);
    bool nativeClosed = false;
    d->setSlot("close", [&](const Value&, const Value&, xbp::XbpPart&) {
        nativeClosed = true;
        return Value();
    });
    // A keyboard slot set on an edit field before create is emptied and comes back afterwards.
    a->setSlot("keyboard", blockHandler);

    auto c = controllerFor(d);
    auto list = c->getList();
    EXPECT_EQ(list, (std::vector<xbp::PartRef>{a, b}));
    EXPECT_TRUE(b->tabStop);  // a data control always takes part in the focus order
    EXPECT_EQ(c->focusList(), (std::vector<xbp::PartRef>{btn, b, a}));
    EXPECT_EQ(a->m(GM::controller).asObject(), c);
    EXPECT_TRUE(a->slot("keyboard").empty());
    EXPECT_TRUE(btn->slot("keyboard").fn);
    EXPECT_TRUE(d->slot("close").fn);
    EXPECT_TRUE(d->slot("killDisplayFocus").fn);
    EXPECT_TRUE(d->slot("setDisplayFocus").fn);
    EXPECT_TRUE(d->slot("setInputFocus").fn);

    c->destroy();
    EXPECT_TRUE(a->m(GM::controller).isNil());
    EXPECT_TRUE(a->slot("keyboard").block.isBlock());
    EXPECT_TRUE(btn->slot("keyboard").block.isBlock());
    EXPECT_FALSE(btn->slot("keyboard").fn);
    EXPECT_TRUE(d->slot("killDisplayFocus").empty());
    ASSERT_TRUE(d->slot("close").fn);  // a native handler comes back native
    d->callSlot("close");
    EXPECT_TRUE(nativeClosed);
    // A second destroy changes nothing.
    c->destroy();
    EXPECT_TRUE(a->slot("keyboard").block.isBlock());
    EXPECT_TRUE(c->getList().empty());
    EXPECT_FALSE(c->window());
}

// Which key leaves the current control with which exit state, and where the focus goes.
TEST_F(ControllerTest, KeyTable)
{
    build();
    struct Case {
        const char* from;
        int key;
        bool tabConverted;
        bool upDown;
        int exit;
        const char* to;
    };
    const Case cases[] = {
        {"name", xbe::K_TAB, true, true, ex::Up, "price"},
        {"price", xbe::K_TAB, true, true, ex::Up, "date"},
        {"memo", xbe::K_TAB, true, true, ex::Up, "name"},  // round from the last to the first
        {"price", xbe::K_SH_TAB, true, true, ex::Down, "name"},
        {"name", xbe::K_SH_TAB, true, true, ex::Down, "memo"},
        {"name", xbe::K_TAB, false, true, ex::Down, "memo"},
        {"name", xbe::K_SH_TAB, false, true, ex::Up, "price"},
        {"name", xbe::K_ENTER, true, true, ex::Up, "price"},
        {"date", xbe::K_DOWN, true, true, ex::Up, "ok"},
        {"date", xbe::K_UP, true, true, ex::Down, "price"},
        {"date", xbe::K_DOWN, true, false, ex::Up, "date"},  // the exit state, but no move
        {"date", xbe::K_UP, true, false, ex::Down, "date"},
        // The focus list runs against the screen order, so the first control is the last on screen.
        {"price", xbe::ctrl(xbe::K_HOME), true, true, ex::First, "memo"},
        {"price", xbe::ctrl(xbe::K_END), true, true, ex::Last, "name"},
        {"ok", xbe::K_TAB, true, true, ex::Up, "memo"},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.from) + " key " + std::to_string(c.key);
        SCOPED_TRACE(label);
        ctrl->TabConverted = c.tabConverted;
        ctrl->UpDownAllowed = c.upDown;
        for (auto& p : std::vector<xbp::PartRef>{name, price, date, ok, memo})
            if (nameOf(p) == c.from)
                click(p);
        ASSERT_EQ(nameOf(current()), c.from);
        key(c.key);
        EXPECT_EQ(nameOf(current()), c.to);
        EXPECT_EQ(ctrl->exitState.toNum(), c.exit);
    }
}

TEST_F(ControllerTest, EnterOnButtonAndMemoAndCloseKeys)
{
    build();
    int pressed = 0;
    ok->setSlot("activate", [&](const Value&, const Value&, xbp::XbpPart&) {
        ++pressed;
        return Value();
    });
    // Reached by the keyboard, the button is the current control and Enter presses it.
    click(date);
    key(xbe::K_TAB);
    ASSERT_EQ(nameOf(current()), "ok");
    EXPECT_FALSE(ctrl->keyboard(xbe::K_ENTER, ok));
    pump();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(ctrl->exitState.toNum(), ex::Key);
    EXPECT_FALSE(ctrl->setHome);

    key(xbe::K_TAB);
    ASSERT_EQ(nameOf(current()), "memo");
    EXPECT_FALSE(ctrl->keyboard(xbe::K_ENTER, memo));
    pump();
    EXPECT_EQ(nameOf(current()), "memo");

    // Alt+O goes to the window only when the mask has a browser.
    int altO = 0;
    mask->setSlot("keyboard", [&](const Value& mp1, const Value&, xbp::XbpPart&) {
        altO += mp1.toNum() == xbe::altLetter('O');
        return Value(true);
    });
    click(name);
    EXPECT_FALSE(ctrl->keyboard(xbe::altLetter('O')));
    pump();
    EXPECT_EQ(altO, 0);
    zem::MaskRegistration reg;
    reg.window = Value(mask);
    reg.browser = Value(std::make_shared<xb::DataObject>());
    zem::MskRegister("ARTMASKE", reg);
    EXPECT_FALSE(ctrl->keyboard(xbe::altLetter('O')));
    pump();
    EXPECT_EQ(altO, 1);

    // A handler registered for a key code comes before the key table.
    int registered = 0;
    xbp::setAppEvent(xbe::K_TAB, Value(xb::makeBlock([&](xb::Args) {
                         ++registered;
                         return Value();
                     })));
    EXPECT_TRUE(ctrl->keyboard(xbe::K_TAB));
    xbp::setAppEvent(xbe::K_TAB, Value());
    EXPECT_EQ(registered, 1);
    pump();
    EXPECT_EQ(nameOf(current()), "name");

    // Alt+F4 posts the close request; the current control stays.
    int closes = 0;
    ctrl->destroy();
    mask->setSlot("close", [&](const Value&, const Value&, xbp::XbpPart&) {
        ++closes;
        return Value();
    });
    ctrl = controllerFor(mask);
    ctrl->read();
    pump();
    EXPECT_TRUE(ctrl->keyboard(xbe::alt(xbe::fkey(4))));
    EXPECT_EQ(nameOf(current()), "name");
    pump();
    EXPECT_EQ(closes, 1);
}

// A field whose entry check refuses is skipped in the direction of travel; reached by a click it sends
// the focus back.
TEST_F(ControllerTest, RefusingPreBlockIsSkipped)
{
    build();
    price->m(GM::preBlock) = xb::macroEval("{|o| .F.}");
    click(name);
    key(xbe::K_TAB);
    EXPECT_EQ(nameOf(current()), "date");
    EXPECT_EQ(ctrl->exitState.toNum(), ex::Refused);
    key(xbe::K_SH_TAB);
    EXPECT_EQ(nameOf(current()), "name");
    click(price);
    EXPECT_EQ(nameOf(current()), "name");
    EXPECT_FALSE(price->editing());
}

// A field whose exit check fails keeps the focus (tone, exit state 10); a click elsewhere comes back
// once; fixed, the field may be left.
TEST_F(ControllerTest, FailingPostBlockKeepsTheFocusOnce)
{
    build();
    bool allow = false;
    name->m(GM::postBlock) = Value(xb::makeBlock([&](xb::Args) { return Value(allow); }));
    click(name);
    key(xbe::K_TAB);
    EXPECT_EQ(nameOf(current()), "name");
    click(date);
    EXPECT_EQ(nameOf(current()), "name");
    allow = true;
    key(xbe::K_TAB);
    EXPECT_EQ(nameOf(current()), "price");
}

// Closing: refused with the message while the current field is invalid, accepted when it is valid,
// and then every handler is given back.
TEST_F(ControllerTest, CloseRefusedAndAccepted)
{
    int closes = 0;
    build();
    ctrl->destroy();
    mask->setSlot("close", [&](const Value&, const Value&, xbp::XbpPart&) {
        ++closes;
        return Value();
    });
    ctrl = controllerFor(mask);
    ctrl->read();
    pump();
    bool allow = false;
    name->m(GM::postBlock) = Value(xb::makeBlock([&](xb::Args) { return Value(allow); }));
    ASSERT_EQ(nameOf(current()), "name");
    key(xbe::alt(xbe::fkey(4)));
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(plainBoxes,
              std::vector<std::string>{"Ungültige Daten. Bitte korrigieren bevor das Fenster geschlossen wird."});
    EXPECT_FALSE(ctrl->readExit.toBool());
    EXPECT_EQ(nameOf(current()), "name");
    allow = true;
    // Right after the failed check the close is not validated again.
    ctrl->killRead(Value());
    pump();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(ctrl->readExit.toBool());
    EXPECT_FALSE(ctrl->window());
    EXPECT_FALSE(mask->slot("close").empty());
    EXPECT_FALSE(mask->slot("close").fn == nullptr);
    EXPECT_TRUE(name->m(GM::controller).isNil());
}

// Losing the display focus writes the record, but not while the current field fails its check; the
// registry's idle write asks the same check.
TEST_F(ControllerTest, DisplayFocusLossWritesOnlyValidData)
{
    build();
    zem::MaskRegistration reg;
    reg.window = Value(mask);
    reg.controller = Value(ctrl);
    zem::MskRegister("ARTMASKE", reg);
    click(name);
    mask->callSlot("killDisplayFocus");
    EXPECT_EQ(mask->writes, std::vector<std::string>{"ART"});
    // Left valid: the field does not pull the focus back when the user returns by a click elsewhere.
    EXPECT_EQ(ctrl->exitState.toNum(), ex::Left);
    EXPECT_TRUE(zem::ZemMasken::SaveMAsk(Value("ARTMASKE"), Value("ART")));

    mask->callSlot("setInputFocus");
    click(date);
    date->m(GM::value) = Value(xb::Date());
    date->m(GM::original) = Value(xb::Date::fromYmd(2024, 3, 15));
    // An edit in progress that is not a date.
    xbp::setReadInsert(false);
    key(xbe::K_HOME);
    type("3102");
    ASSERT_TRUE(date->badDate());
    mask->writes.clear();
    mask->callSlot("killDisplayFocus");
    EXPECT_TRUE(mask->writes.empty());
    EXPECT_EQ(ctrl->exitState.toNum(), ex::Invalid) << "left invalid: the focus comes back to it";
    EXPECT_TRUE(shown.empty());  // quietly: no message
    EXPECT_FALSE(zem::ZemMasken::SaveMAsk(Value("ARTMASKE"), Value("ART")));
    EXPECT_TRUE(mask->writes.empty());
    EXPECT_TRUE(date->editing());  // the edit stays

    // Without a mask name or with NoAlias nothing is written.
    xbp::setReadInsert(true);
    date->Undo();
    ctrl->NoAlias = true;
    mask->callSlot("killDisplayFocus");
    EXPECT_TRUE(mask->writes.empty());
}

TEST_F(ControllerTest, ReadModalAndNot)
{
    auto d = makeMask();
    auto a = field(d->drawingArea(), "NAME", 200);
    auto b = field(d->drawingArea(), "PREIS", 160);
    auto c = controllerFor(d);
    a->m(GM::value) = Value("x");
    c->read(2);
    pump();
    EXPECT_EQ(std::string(xb::alltrim(a->editBuffer())), "Dorn");  // read shows every linked value
    EXPECT_FALSE(c->readExit.toBool());
    EXPECT_TRUE(c->readExit.isLogical());
    activate(d);
    EXPECT_TRUE(b->hasInputFocus());
    c->read(1, false);
    pump();
    EXPECT_TRUE(c->exitState.isNil() || c->exitState.toNum() == ex::Left);
    EXPECT_TRUE(a->hasInputFocus());
    // Movements on an empty focus list and activate at position 0 do nothing.
    auto empty = controllerFor(makeMask("LEER"));
    EXPECT_FALSE(empty->first());
    EXPECT_FALSE(empty->last());
    EXPECT_FALSE(empty->up());
    EXPECT_FALSE(empty->down());
    c->nCurrent = 0;
    EXPECT_EQ(c->activate(), c->thisXbp);
    // up and down with no visible control keep the position.
    a->hide();
    b->hide();
    c->nCurrent = 1;
    c->up();
    c->down();
    EXPECT_EQ(c->nCurrent, 1);
}

// Two tab pages over the area, the first in front, the second titled "Preise".
std::pair<std::shared_ptr<xbp::XbpTabPage>, std::shared_ptr<xbp::XbpTabPage>> twoPages(const xbp::PartRef& area,
                                                                                    const char* first)
{
    auto page1 = std::make_shared<xbp::XbpTabPage>();
    page1->caption = first;
    page1->minimized = false;
    page1->configure(area, nullptr, {10, 10}, {400, 290}, {}, true);
    page1->create();
    auto page2 = std::make_shared<xbp::XbpTabPage>();
    page2->caption = "Preise";
    page2->preOffset = 20;
    page2->postOffset = 60;
    page2->configure(area, nullptr, {10, 10}, {400, 290}, {}, true);
    page2->create();
    return {page1, page2};
}

// Two tab pages: the pages are no controls, their fields are collected in order; a page activated while
// a field on the other page is invalid brings that page to the front instead.
TEST_F(ControllerTest, TwoTabPages)
{
    auto d = makeMask("TABMASKE", {420, 320});
    auto area = d->drawingArea();
    const auto [page1, page2] = twoPages(area, "Allgemein");
    ASSERT_TRUE(page1->isCreated() && page2->isCreated());
    auto a = field(page1, "NAME", 200);
    auto b = field(page2, "PREIS", 200, "@Z 9,999,999.99");
    int activated = 0;
    page1->setSlot("tabActivate", [&](const Value&, const Value&, xbp::XbpPart&) {
        ++activated;
        return Value();
    });
    auto c = controllerFor(d);
    c->installTabActivate(page1);
    EXPECT_EQ(c->getList(), (std::vector<xbp::PartRef>{a, b}));
    EXPECT_EQ(c->focusList(), (std::vector<xbp::PartRef>{b, a}));

    page1->callSlot("tabActivate");
    EXPECT_EQ(activated, 1);

    page2->maximize();
    page1->minimize();
    c->read(2);
    activate(d);
    ASSERT_TRUE(b->hasInputFocus());
    b->m(GM::postBlock) = xb::macroEval("{|o| .F.}");
    EXPECT_FALSE(c->postValidate());
    EXPECT_EQ(c->exitState.toNum(), ex::Invalid);
    page1->callSlot("tabActivate");
    EXPECT_EQ(activated, 1);  // not the page's own handler
    EXPECT_FALSE(page2->minimized);
    EXPECT_TRUE(page1->minimized);
}

}  // namespace
}  // namespace formtest
