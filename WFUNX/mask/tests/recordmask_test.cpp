// Record masks: registration with buttons and key traps by rights, the keys of a mask window, the refresh
// of a window tree for the current record and closing a mask with its children, tables and jobs.
#include "WFUNX/mask/tests/layoutfixture.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/upcalls.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemthread.h"
#include "platform/macro/macro.h"
#include "platform/tools/dates.h"
#include "platform/value/text.h"
#include "platform/xbp/menu.h"

#include <QFileInfo>
#include <QPixmap>

#include <atomic>
#include <thread>

namespace layouttest {
namespace {

using zem::GM;
using zem::MK;
using zem::ZM;

// Records what reaches it: keys of a browse, captions of a status field, menu items.
class Recorder : public xb::Object {
public:
    // The log is held by reference, so several recorders write into one sequence and a test can
    // check the order between them. It must outlive every recorder.
    Recorder(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    std::string className() const override { return "Recorder"; }
    // Answers the one member TBMASKE, in any case, since the name is upper-cased first. Every
    // other name returns false and leaves `out` untouched.
    bool getMember(std::string_view name, Value& out) override
    {
        if (xb::upperAscii(name) != "TBMASKE")
            return false;
        out = mask;
        return true;
    }
    // Logs one line per call: recorder name, method, then the arguments, with numbers cut to int.
    // Recorder "900 menu" called with enableItem and 3 gives "900 menu enableItem 3"; an empty
    // text argument still leaves its separating blank at the end. Each call counts as handled and
    // results in true.
    bool callMethod(std::string_view name, xb::Args a, Value& result) override
    {
        std::string entry = name_ + " " + std::string(name);
        for (const Value& v : a)
            entry += " " + (v.isNumeric() ? std::to_string(int(v.asNum())) : v.toStr());
        log_.push_back(entry);
        result = Value(true);
        return true;
    }
    // Nil until a test sets it, which stands for a browse without a record mask.
    Value mask;

private:
    std::vector<std::string>& log_;
    std::string name_;
};

class RecordMask : public LayoutFixture {
protected:
    void SetUp() override
    {
        LayoutFixture::SetUp();
        zem::registerMaskRegistryFunctions();
        zem::ZemDef().set(zem::ZD::Confirm, Value(true));
        zem::ZemDef().set(zem::ZD::NetDelay, Value(1));
        // Replaces the message box, so no test waits for a click: the id goes into `shown` and the
        // current `answer` comes back at once.
        zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return answer;
        });
    }

    // The shared pointers keep window, controller and field alive beyond a close, so a test can
    // still ask the closed window whether it is created.
    struct Masked {
        std::shared_ptr<zem::XbpZemDialog> d;
        std::shared_ptr<zem::XbpGetController> ctrl;
        std::shared_ptr<zem::XbpGet> name;
    };
    // A record mask over KUNDEN with one field, its controller and a close callback, registered.
    Masked recordMask(const char* mask, const char* rights, const Value& parent = Value(), bool options = false)
    {
        Masked m;
        m.d = window(mask, {400, 200});
        // This callback just logs; it neither hides nor destroys the window. It keeps the `mask`
        // pointer, not a copy of the text, so callers must pass a string that outlives the window,
        // such as a literal.
        m.d->setSlot("close", Value(xb::makeBlock([this, mask](xb::Args) {
                         log.push_back(std::string(mask) + " close");
                         return Value();
                     })));
        // The menu has to be in place before ZemMskNew: the options button appears with it (800M)
        // and is missing without it (802M).
        if (options)
            m.d->m(ZM::OptionsMenue) = Value(std::make_shared<xbp::XbpMenu>());
        auto g = group(m.d, 10, 120);
        g->grpAlias = Value("KUNDEN");
        m.name = zem::GrpFieldPos(*g, {.field = "NAME", .x = 100, .y = 10});
        m.ctrl = std::make_shared<zem::XbpGetController>();
        m.ctrl->init(m.d);
        m.ctrl->create(m.d);
        zem::ZemMskNew(*m.d, Value(m.ctrl), Value(true), Value(rights), Value("KUNDEN"), Value(), parent);
        return m;
    }
    // Describes each push button in child order as "caption@x,y tooltip", for example "16@10,175
    // sPeichern STRG+S". Other children of the drawing area, such as the group, are skipped.
    static std::vector<std::string> buttons(const zem::XbpZemDialog& d)
    {
        std::vector<std::string> out;
        for (const auto& c : d.drawingArea()->childList())
            if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(c))
                out.push_back(std::to_string(int(b->caption.toNum())) + "@" + std::to_string(b->currentPos().x) + "," +
                              std::to_string(b->currentPos().y) + " " + b->toolTipText());
        return out;
    }
    // Lists the trapped keys in the order they were registered. The mask must be registered,
    // because the result of find is used directly.
    static std::vector<int> trapKeys(const char* mask)
    {
        std::vector<int> out;
        for (const Value& t : zem::ZemMasken::find(Value(mask))->items(MK::ZemkeyTraps))
            out.push_back(int(t[0].toNum()));
        return out;
    }
    // Returns the action of the first trap for the key, or nil if there is none. Tests compare it
    // by identity with what ZemChkKeys finds, which tells the traps of two masks apart even for
    // the same key.
    static Value trap(const char* mask, int key)
    {
        for (const Value& t : zem::ZemMasken::find(Value(mask))->items(MK::ZemkeyTraps))
            if (int(t[0].toNum()) == key)
                return t[1];
        return Value();
    }
    static bool registered(const char* mask) { return zem::ZemMasken::find(Value(mask)) != nullptr; }

    // What the replaced message box returns: the tests use 1 for yes and 2 for no.
    int answer = 1;
    std::vector<std::string> log;
};

// Each case varies rights or menu. With K in the rights the mask gets save and undo, both as
// buttons and as traps for 19 and 327765, and its field is enabled. 801M lacks K: the trap 27 for
// Esc and the options button remain, and the field is disabled.
TEST_F(RecordMask, ButtonsTrapsAndControlsFollowTheRights)
{
    auto list = window("800", {500, 300});
    // Registered with defaults and without a close callback, so the list can serve as parent while
    // having no traps of its own, which the end of the test checks.
    zem::ZemMskNew(*list);
    struct Case {
        const char* mask;
        const char* rights;
        bool options;
        std::vector<std::string> buttons;
        std::vector<int> traps;
        bool enabled;
    } cases[] = {
        {"800M", "KLMNS", true,
         {"16@10,175 sPeichern STRG+S", "14@35,175 aUfheben ALT+U", "26@85,175 Optionen/Eigenschaften   ALT+O"},
         {27, 19, 327765}, true},
        {"801M", "LMNS", true, {"26@35,175 Optionen/Eigenschaften   ALT+O"}, {27}, false},
        {"802M", "KLMNS", false, {"16@10,175 sPeichern STRG+S", "14@35,175 aUfheben ALT+U"}, {27, 19, 327765}, true},
    };
    for (const Case& c : cases) {
        Masked m = recordMask(c.mask, c.rights, Value(list), c.options);
        EXPECT_EQ(buttons(*m.d), c.buttons) << c.mask;
        EXPECT_EQ(trapKeys(c.mask), c.traps) << c.mask;
        EXPECT_EQ(m.name->isEnabled(), c.enabled) << c.mask;
        EXPECT_EQ(m.ctrl->Rights.toStr(), c.rights);
        // Through the parent the controller learns two names: the root is the list "800", the
        // screen mask is the window's own name.
        EXPECT_EQ(m.ctrl->Rootmaske.toStr(), "800");
        EXPECT_EQ(m.ctrl->Screenmaske.toStr(), c.mask);
        auto rec = zem::ZemMasken::find(Value(c.mask));
        EXPECT_EQ(rec->get(MK::ZemParentMAske).toStr(), "800");
        EXPECT_EQ(rec->get(MK::ZemAlias).toStr(), "KUNDEN");
        EXPECT_TRUE(rec->get(MK::ZemGenButtons).toBool());
        // Save and undo start at x 10 and take 25 each, so the position after them is 10 + 2 * 25
        // = 60. The options button does not move it: 801M has one and still shows 0. More than one
        // trap means here that save and undo exist.
        EXPECT_EQ(m.d->m(ZM::ZemLastPushPos).toNum(), c.traps.size() > 1 ? 60 : 0) << c.mask;
    }
    EXPECT_EQ(zem::MskGetChilds(Value("800")).arrayLen(), 3u);

    // A taller window keeps the buttons 25 below the top of its drawing area.
    auto m800 = zem::XbpZemDialog::of(zem::MskGet(Value("800M")));
    m800->setSize({400, 260});
    drain();
    m800->callSlot("resize");
    // y counts upwards from the bottom, so 25 below the top is the height less 25. At the first
    // size that gave 200 - 25 = 175.
    const int top = m800->drawingArea()->currentSize().h - 25;
    for (const auto& c : m800->drawingArea()->childList())
        if (std::dynamic_pointer_cast<xbp::XbpPushButton>(c)) {
            EXPECT_EQ(c->currentPos().y, top);
        }

    // A second window under a name the list has as a child already: not added, no parent name.
    auto again = window("800M", {400, 200});
    zem::ZemMskNew(*again, Value(), Value(false), Value("K"), Value("KUNDEN"), Value(), Value(list));
    EXPECT_EQ(zem::MskGetChilds(Value("800")).arrayLen(), 3u);
    EXPECT_TRUE(zem::ZemMasken::find(Value("800M"))->get(MK::ZemParentMAske).isNil());
    // The second window's registration has taken the place of the first under this name. It was
    // given no controller, so the earlier one is no longer found.
    EXPECT_TRUE(zem::ZemDialogGetCtrl(Value("800M")).isNil());
    EXPECT_TRUE(zem::ZemDialogGetCtrl(Value("nicht da")).isNil());
    EXPECT_EQ(trapKeys("800"), std::vector<int>{}) << "the list has no close callback and no rights";
}

TEST_F(RecordMask, KeysReachTheTrapsTheBrowseAndTheWindow)
{
    auto list = window("810", {500, 300});
    list->setName(81);
    zem::ZemMskNew(*list, Value(), Value(false), Value("KLMNS"), Value("KUNDEN"));
    Masked m = recordMask("810M", "KLMNS", Value(list));
    m.d->setName(82);
    // Save and undo work on the current record of KUNDEN, so the record is chosen and read into
    // the field before any key is sent.
    dbe::DbSelectArea("KUNDEN");
    dbe::DbGoto(1);
    zem::ZemReadData(*m.d);

    // Ctrl+S typed into the field saves, Alt+U undoes, Esc closes (through the window's close event).
    m.name->m(GM::value) = Value("Neu");
    // Value and changed flag are set by hand in place of real typing.
    m.name->m(GM::changed) = Value(true);
    // This key goes in through the controller, with the field as its source; the next ones go to
    // the dialog itself. Both routes must end at the same traps.
    EXPECT_TRUE(m.ctrl->keyboard(zem::maskkeys::CtrlS, m.name));
    // Character fields of the table are padded with blanks to their full width, hence the trim
    // before comparing.
    EXPECT_EQ(std::string(xb::rtrim(field("NAME"))), "Neu");
    m.name->m(GM::value) = Value("Weg");
    m.name->m(GM::changed) = Value(true);
    m.d->keyboard(zem::maskkeys::AltU);
    EXPECT_FALSE(m.name->Changed());
    // Undo returns to "Neu", the value the save above stored, not to the name the record had at
    // the start.
    EXPECT_EQ(std::string(xb::rtrim(m.name->m(GM::value).toStr())), "Neu");
    m.d->keyboard(zem::maskkeys::Esc);
    // Esc leaves a close event in the queue. The callback runs when that event is taken out here,
    // which puts "810M close" first in the log compared below.
    zem::ZemAppEvent(Value(1), Value(0));

    // A window registered as child of the list, holding a browse (its drawing area bears its id), finds the
    // list's trap; one without is left to the dialog.
    auto child = window("811", {300, 200});
    child->setName(83);
    // Registered by hand with just a window and a parent name. The child thus has no traps itself,
    // and one that is found must come from "810".
    zem::MaskRegistration reg;
    reg.window = Value(child);
    reg.parentName = Value("810");
    zem::MskRegister("811", reg);
    EXPECT_TRUE(zem::ZemChkKeys(*child, zem::maskkeys::CtrlS).isNil());
    child->drawingArea()->setName(83);
    EXPECT_TRUE(zem::ZemChkKeys(*child, zem::maskkeys::CtrlS).identical(trap("810", zem::maskkeys::CtrlS)));
    EXPECT_TRUE(zem::ZemChkKeys(*m.d, zem::maskkeys::CtrlS).identical(trap("810M", zem::maskkeys::CtrlS)))
        << "the window's own trap first";

    // Characters and arrows go to the browse; other keys do not; Ctrl+arrows move the window.
    auto browse = std::make_shared<Recorder>(log, "browse");
    list->m(ZM::ZemTbObject) = Value(xb::ObjectRef(browse));
    // Covers both sides of the limit for characters: 255 is passed on, 256 is not. Of the six keys
    // four reach the browse.
    for (int key : {97, 255, zem::maskkeys::Down, zem::maskkeys::Left, 256, 65649})
        list->keyboard(key);
    EXPECT_EQ(log, (std::vector<std::string>{"810M close", "browse keyboard 97", "browse keyboard 255",
                                             "browse keyboard 65576", "browse keyboard 65573"}));
    const auto before = list->currentPos();
    list->keyboard(zem::keys::CtrlUp);
    m.d->keyboard(zem::keys::CtrlRight);
    // Ctrl+Up raises y by 1, because y grows upwards.
    EXPECT_EQ(list->currentPos().y, before.y + 1);
}

TEST_F(RecordMask, DisplayRefreshRunsDownTheTreeInItsOrder)
{
    const std::string table = (root / "AUFTRAG.DBF").string();
    ASSERT_TRUE(dbe::DbCreate(table, {{"NAME", 'C', 20, 0},
                                      {"CHANGEUSER", 'C', 20, 0},
                                      {"CHANGEDATE", 'D', 8, 0},
                                      {"CHANGETIME", 'C', 8, 0},
                                      {"DATAREFNR", 'C', 10, 0}}));
    ASSERT_TRUE(dbe::DbUseArea(true, "", table, "AUFTRAG", false));
    ASSERT_TRUE(dbe::DbAppend());
    dbe::FieldPut("NAME", Value("Eins"));
    dbe::FieldPut("CHANGEUSER", Value("SUPERVISOR"));
    dbe::FieldPut("CHANGEDATE", Value(xb::Date::fromYmd(2009, 3, 12)));
    // The seconds are there to be cut: the status row shows 09:05.
    dbe::FieldPut("CHANGETIME", Value("09:05:33"));
    dbe::FieldPut("DATAREFNR", Value("0000000042"));
    // This record has a user but no change date or time. Its status caption must be wholly empty,
    // so the user name may not appear alone.
    ASSERT_TRUE(dbe::DbAppend());
    dbe::FieldPut("NAME", Value("Zwei"));
    dbe::FieldPut("CHANGEUSER", Value("SUPERVISOR"));
    dbe::DbCommit();
    dbe::DbGoto(1);

    // Three levels; each logs its status row, its field read, its display action and its own action.
    bool itemOn = true;
    // Builds one window of the tree and registers it under its parent, or as root if `parent` is
    // null. The blocks refer to the test's log, so they may run only while the test does.
    auto level = [&](const char* mask, const char* parent) {
        auto d = window(mask, {300, 200});
        d->cargo = Value::array({Value(1), Value(1), Value("AUFTRAG")});
        d->m(ZM::ZemStatusRowChange) = Value(xb::ObjectRef(std::make_shared<Recorder>(log, std::string(mask) + " change")));
        d->m(ZM::ZemStatusRowDataRef) = Value(xb::ObjectRef(std::make_shared<Recorder>(log, std::string(mask) + " ref")));
        d->m(ZM::ZemDispFunc) = Value(xb::makeBlock([&, mask](xb::Args) {
            log.push_back(std::string(mask) + " function");
            return Value();
        }));
        auto f = std::make_shared<zem::XbpGet>();
        // A data link is called without a value to read and with one to write. Logging the nil
        // case alone keeps writes out of the expected sequence.
        f->dataLink = Value(xb::makeBlock([&, mask](xb::Args a) {
            if (xb::arg(a, 0).isNil())
                log.push_back(std::string(mask) + " read");
            return Value("x");
        }));
        f->configure(d->drawingArea(), nullptr, {10, 10}, {100, 22});
        f->create();
        zem::MaskRegistration reg;
        reg.window = Value(d);
        if (parent)
            reg.parentName = Value(parent);
        zem::MskRegister(mask, reg);
        // The display action is attached by mask name, so the mask has to be registered first.
        zem::MskSetCodeblock(Value(mask), Value(xb::makeBlock([&, mask](xb::Args) {
                                 log.push_back(std::string(mask) + " display");
                                 return Value();
                             })));
        return d;
    };
    auto top = level("900", nullptr);
    level("900M", "900");
    level("900N", "900M");
    top->m(ZM::zemTBzwobj) = Value(xb::ObjectRef(std::make_shared<Recorder>(log, "900 menu")));
    // Each entry pairs a condition with a menu item number. The block reads `itemOn` by reference,
    // so flipping the flag later turns enableItem 3 into disableItem 3 at the next refresh.
    top->m(ZM::zemTBzwCodeblocks) = Value::array({Value::array({Value(xb::makeBlock([&](xb::Args) { return Value(itemOn); })), Value(3)})});

    // Drops whatever was logged while the windows were built, so the comparison covers the refresh
    // alone.
    log.clear();
    zem::ZemDispRootDetails(*top);
    // On the way down each level does status row, reference, field read and display action before
    // its child starts. The display functions run on the way back, deepest first: 900N, 900M, 900.
    // The root's menu items are set just before its own function.
    const std::vector<std::string> expected = {
        "900 change setCaption 12.03.2009/09:05 SUPERVISOR", "900 ref setCaption 0000000042", "900 read", "900 display",
        "900M change setCaption 12.03.2009/09:05 SUPERVISOR", "900M ref setCaption 0000000042", "900M read",
        "900M display", "900N change setCaption 12.03.2009/09:05 SUPERVISOR", "900N ref setCaption 0000000042",
        "900N read", "900N display", "900N function", "900M function", "900 menu enableItem 3", "900 function"};
    EXPECT_EQ(log, expected);

    // A record without a change date shows an empty field; a browse without a record mask leaves the fields.
    log.clear();
    itemOn = false;
    dbe::DbGoto(2);
    // Its mask is still nil, so the root skips its field read but does everything else.
    auto browse = std::make_shared<Recorder>(log, "browse");
    zem::ZemDispRootDetails(*top, Value(xb::ObjectRef(browse)));
    EXPECT_EQ(log.front(), "900 change setCaption ");
    EXPECT_EQ(std::count(log.begin(), log.end(), "900 read"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "900M read"), 1) << "children refresh without a browse";
    EXPECT_EQ(std::count(log.begin(), log.end(), "900 menu disableItem 3"), 1);
    log.clear();
    // Once the browse names a record mask, the same call reads the root's fields again.
    browse->mask = Value("900M");
    zem::ZemDispRootDetails(*top, Value(xb::ObjectRef(browse)));
    EXPECT_EQ(std::count(log.begin(), log.end(), "900 read"), 1);

    // The optional mask blocks.
    EXPECT_TRUE(zem::ZemDispAddiMasks(*top).isNil());
    top->m(ZM::ZemAddiMAsks) = Value(xb::makeBlock([](xb::Args) { return Value("900N"); }));
    EXPECT_EQ(zem::ZemDispAddiMasks(*top).toStr(), "900N");
}

TEST_F(RecordMask, CloseRefusesHidesOrClosesChildrenLastFirst)
{
    auto list = window("820", {500, 300});
    // Logs nothing, so the log further down holds the closes of the children alone.
    list->setSlot("close", Value(xb::makeBlock([](xb::Args) { return Value(); })));
    zem::ZemMskNew(*list, Value(), Value(false), Value("KLMNS"), Value("KUNDEN"));
    Masked first = recordMask("820M", "KLMNS", Value(list));
    Masked second = recordMask("820N", "KLMNS", Value(list));
    const std::string params = (root / "PARAMS.DBF").string();
    ASSERT_TRUE(dbe::DbCreate(params, {{"WERT", 'C', 10, 0}}));
    ASSERT_TRUE(dbe::DbUseArea(true, "", params, "PARAMS", true));
    auto rootWindow = window("000", {300, 200});
    zem::ZemDef().set(zem::ZD::ZemMainDialog, Value(rootWindow));
    // Names the table that must stay open even when it is in the list of tables to close, as it is
    // below.
    zem::ZemDef().set(zem::ZD::ValAlias, Value("PARAMS"));

    // Refused: running jobs and the answer "no".
    zem::ZemMasken::AddThreadRef(Value("820"));
    answer = 2;
    EXPECT_FALSE(zem::ZemClose(*list, Value::array({Value("KUNDEN"), Value("PARAMS")})));
    // Reports the outcome of the last close, so it has to follow the return value: false here,
    // true after the hide.
    EXPECT_FALSE(zem::closingAllowed());
    EXPECT_EQ(shown, std::vector<int>{zem::msg::ThreadsRunning});
    EXPECT_TRUE(registered("820"));
    zem::ZemMasken::DelThreadRef(Value("820"));

    // Hidden: registry, children and tables stay.
    list->m(ZM::ZemCloseWindow) = Value(xb::makeBlock([&](xb::Args a) {
        // Runs with .T. when the window is hidden. The real close below does not call it, since
        // the log there has no such entry.
        log.push_back(std::string("820 closewindow ") + (xb::arg(a, 0).toBool() ? ".T." : ".F."));
        return Value();
    }));
    EXPECT_TRUE(zem::ZemClose(*list, Value::array({Value("KUNDEN")}), Value(), Value(true)));
    EXPECT_TRUE(zem::closingAllowed());
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(registered("820") && registered("820M") && registered("820N"));
    // Select gives the number of the work area, or 0 if the alias is not open.
    EXPECT_GT(dbe::Select("KUNDEN"), 0);
    EXPECT_EQ(log, std::vector<std::string>{"820 closewindow .T."});

    // Closed: children last to first, each through its close callback, then the list, its tables but the
    // parameter record; by name through Modulclose.
    log.clear();
    EXPECT_TRUE(zem::Modulclose(Value("820"), Value::array({Value("KUNDEN"), Value("PARAMS")})));
    // 820M was registered before 820N, so last to first means 820N goes first.
    EXPECT_EQ(log, (std::vector<std::string>{"820N close", "820M close"}));
    EXPECT_FALSE(registered("820") || registered("820M") || registered("820N"));
    EXPECT_FALSE(first.d->isCreated());
    EXPECT_FALSE(list->isCreated());
    EXPECT_EQ(dbe::Select("KUNDEN"), 0);
    EXPECT_GT(dbe::Select("PARAMS"), 0);
}

TEST_F(RecordMask, TheAddressListWithMarksAsksFirst)
{
    auto rootWindow = window("000", {300, 200});
    zem::ZemDef().set(zem::ZD::ZemMainDialog, Value(rootWindow));
    // The handler below has no captures and reaches the log through this static pointer. A static
    // is initialised once, so the assignment after it points it to the log of the current run.
    static std::vector<std::string>* actions = nullptr;
    actions = &log;
    // The value returned by set is kept and put back at the end, so later tests do not meet this
    // handler.
    const auto addressActions = zem::upcalls::addressActions.set([](const Value& tb) {
        actions->push_back("AkShowAction " + std::to_string(int(xb::readMember(tb, "TBProNr").toNum())));
    });
    // Stored texts find the list's browse by the browse layer's Tbget.
    xb::registerFunction("Tbget", [](xb::Args a) { return zem::Tbget(xb::arg(a, 0)); });
    auto browse = std::make_shared<zem::XbpZemBrowse>();
    browse->m(zem::TB::TBProNr) = Value(zem::kAddressBrowse);
    browse->m(zem::TB::MArkArrTb) = Value::array({Value(4)});
    browse->m(zem::TB::TbAutoRefresh) = Value(true);
    zem::XbpZemBrowse::Register(browse);
    struct Case {
        const char* mask;
        int answer;
        bool marked, closed;
        std::vector<int> asked;
    } cases[] = {
        {"860", 1, true, false, {zem::msg::AddressesMarked}},  // yes: to the address actions instead
        {"861", 2, true, true, {zem::msg::AddressesMarked}},
        {"862", 1, false, true, {}},
    };
    for (const Case& c : cases) {
        auto list = window(c.mask, {400, 200});
        zem::ZemMskNew(*list);
        // Marks decide whether the question comes at all. In 862 there are none, so its answer of
        // 1 is never used and the list simply closes.
        browse->m(zem::TB::MArkArrTb) = c.marked ? Value::array({Value(4)}) : Value::array();
        answer = c.answer;
        shown.clear();
        log.clear();
        EXPECT_EQ(zem::ZemClose(*list, Value::array(), Value(zem::kAddressBrowse)), c.closed) << c.mask;
        EXPECT_EQ(shown, c.asked) << c.mask;
        EXPECT_EQ(zem::closingAllowed(), c.closed) << c.mask;
        EXPECT_EQ(registered(c.mask), !c.closed) << c.mask;
        EXPECT_EQ(log, c.closed ? std::vector<std::string>{} : std::vector<std::string>{"AkShowAction 2000"}) << c.mask;
        if (c.closed) {
            EXPECT_FALSE(browse->m(zem::TB::TbAutoRefresh).toBool()) << "the closed list's browse stops refreshing";
        }
        // A successful close switches this off, so it is switched on again for the next case to
        // show the change.
        browse->m(zem::TB::TbAutoRefresh) = Value(true);
    }
    zem::upcalls::addressActions.set(addressActions);
    // The browse was registered globally; removing it keeps later tests from finding it under this
    // number.
    zem::XbpZemBrowse::Delobj(zem::XbpZemBrowse::GetPointer(Value(zem::kAddressBrowse)));
}

TEST_F(RecordMask, AMaskClosedWhileItsJobRunsStopsItAndDropsItsLateEvent)
{
    auto list = window("830", {400, 200});
    zem::ZemMskNew(*list);
    // Both flags are atomic because the job's thread and the test's thread share them.
    std::atomic<bool> sawStop{false};
    std::atomic<bool> ran{false};
    Value late(xb::makeBlock([&](xb::Args) {
        ran = true;
        return Value();
    }));
    // The job holds the window weakly, so a running job does not keep a closed window alive.
    std::weak_ptr<zem::XbpZemDialog> weak = list;
    auto job = zem::ZemThread::create(Value("Job"), Value("830"));
    // Runs in the job's thread and receives the job as its first argument. It idles until told to
    // stop, notes that, and then posts a block to the window, which is the late event of this
    // test.
    job->set(zem::ZT::StartBlock, Value(xb::makeBlock([&, weak, late](xb::Args a) {
        auto self = std::dynamic_pointer_cast<zem::ZemThread>(xb::arg(a, 0).asObject());
        while (self && !self->Isterminated())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sawStop = true;
        if (auto w = weak.lock())
            w->post(xbe::U_BrowseEnd, late);
        return Value();
    })));
    job->ZemStartThread();
    ASSERT_TRUE(job->started());
    // Waits up to 500 * 5 ms = 2.5 s for the job to be counted under its mask. Closing earlier
    // could find no running job, and the test would prove nothing.
    for (int i = 0; i < 500 && zem::ZemMasken::find(Value("830"))->get(MK::ZemThreads).toNum() <= 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(zem::ZemMasken::find(Value("830"))->get(MK::ZemThreads).toNum(), 0);

    answer = 1;
    EXPECT_TRUE(zem::ZemClose(*list));
    // Read right after ZemClose returns, so the close must have waited until the job noticed the
    // stop.
    EXPECT_TRUE(sawStop);
    EXPECT_FALSE(registered("830"));
    // However late the job's block comes, the closed window does not run it.
    list->post(xbe::U_BrowseEnd, late);
    zem::ZemAppEvent(Value(1), Value(0));
    // A second round leaves room for both posts, the job's and the test's.
    zem::ZemAppEvent(Value(1), Value(0));
    EXPECT_FALSE(ran) << "the block of the closed window is not run";
}

TEST_F(RecordMask, TheListShowsItsRecordMaskWhichOnlyHidesWhenClosed)
{
    auto list = window("850", {500, 300});
    zem::ZemMskNew(*list, Value(), Value(false), Value("KLMNS"), Value("KUNDEN"));
    Masked m = recordMask("850M", "KLMNS", Value(list));
    zem::MskSetFirstget(Value("850M"), Value(m.name));
    m.d->hide();
    auto browse = std::make_shared<Recorder>(log, "browse");
    zem::ZemMskStd(*list, Value("nicht da"), Value(xb::ObjectRef(browse)));
    EXPECT_FALSE(m.d->isVisible()) << "a mask name not registered shows nothing";

    // The call below passes the same unknown name as before, so the mask that now appears can come
    // from this block alone.
    list->m(ZM::ZemAddiMAsks) = Value(xb::makeBlock([](xb::Args) { return Value("850M"); }));
    dbe::DbSelectArea("KUNDEN");
    dbe::DbGoto(1);
    // A value the record does not have, so "Dorn" in the field proves that it was read anew.
    m.name->m(GM::value) = Value("alt");
    zem::ZemMskStd(*list, Value("nicht da"), Value(xb::ObjectRef(browse)));
    EXPECT_TRUE(m.d->isVisible());
    EXPECT_EQ(std::string(xb::rtrim(m.name->m(GM::value).toStr())), "Dorn") << "the read shows the record";

    // Its close hides it; the registration stays for the next record.
    xb::evalBlockWith(m.d->slot("close").asValue(), Value(false), Value(), Value(m.d));
    drain();
    EXPECT_FALSE(m.d->isVisible());
    EXPECT_TRUE(registered("850M"));
}

TEST_F(RecordMask, RecordMaskWithItsButtonsAsPicture)
{
    zem::ZemDef().setFs(zem::fs::PixelsPerChar, Value(10));
    Masked m = recordMask("840M", "KLMNS", Value(), true);
    zem::ZemReadData(*m.d);
    m.d->widget()->show();
    drain();
    QPixmap shot = m.d->widget()->grab();
    const QString path = (QString(MASK_GALLERY_DIR) + QStringLiteral("/mask_record_mask_buttons.png"));
    ASSERT_TRUE(shot.save(path));
    // Checks that a picture of more than 1000 bytes was written; its content is not compared.
    EXPECT_GT(QFileInfo(path).size(), 1000);
}

}  // namespace
}  // namespace layouttest
