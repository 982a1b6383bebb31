// List windows: the browse of a mask window with its button bar, index choice, search field and status
// row, over a books table with two search indexes and one keyword index.
#include "WFUNX/mask/tests/maskfixture.h"

#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/upcalls.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/mask/upcalls.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/callstack.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/order.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/modal.h"
#include "platform/xbp/qtconvert.h"
#include "platform/xbp/stddialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <atomic>
#include <optional>
#include <thread>

namespace masktest {
namespace {

using zem::MK;
using zem::TB;
using zem::XbpZemBrowse;
using zem::ZM;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

inline const char* kTitel = R"(@ TITEL | Bücher
F TITEL  C 30 | Titel
F AUTOR  C 20 | Autor
F PREIS  N  8 2 | Preis
F STICHW C 30 | Stichworte
I TITEL | UPPER(TITEL) | Titel | FELDNAME=TITEL | FELDLAENGE=30 | POSITION=1
I AUTOR | UPPER(AUTOR) | Autor und Verfasser | FELDNAME=AUTOR | FELDLAENGE=20 | POSITION=2
S STICHW 30
)";

inline const char* kOrte = R"(@ ORTTEST | Orte | Dir=C
F PLZ C  8 | Postleitzahl
F ORT C 30 | Ort
I PLZ | UPPER(PLZ) | Postleitzahl
I ORT | UPPER(ORT) | Ort
)";

constexpr int kNr = 39;

class ListMask : public MaskFixture {
protected:
    std::vector<const char*> dictionaryFiles() const override
    {
        return {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "USERDEF.txt", "DATAREF.txt", "TBPROFIL.txt"};
    }
    std::map<std::string, std::string> ownFiles() const override
    {
        return {{"KUNDEN.txt", dicttest::kKunden}, {"TITEL.txt", kTitel}, {"ORTTEST.txt", kOrte}};
    }
    void SetUp() override
    {
        MaskFixture::SetUp();
        zem::registerMaskRegistryFunctions();
        zem::registerBrowseToolFunctions();
        zem::MskResetRegistry();
        XbpZemBrowse::resetRegistry();
        zem::ZemDef().set(zem::ZD::ZemTEstWindow, Value(true));
        zem::ZemDef().setFs(zem::fs::PixelsPerChar, Value(6.5));
        zem::ZemDef().setFs(zem::fs::LabelHeight, Value(20));
        dicttest::fill(dicttest::path("TITEL"),
                       {{{"TITEL", Value("Faust")}, {"AUTOR", Value("Goethe")}, {"PREIS", Value(12.5)}},
                        {{"TITEL", Value("Fabeln")}, {"AUTOR", Value("Lessing")}},
                        {{"TITEL", Value("Effi Briest")}, {"AUTOR", Value("Fontane")}},
                        {{"TITEL", Value("Der Process")}, {"AUTOR", Value("Kafka")}},
                        {{"TITEL", Value("Gelöscht")}, {"AUTOR", Value("Niemand")}}},
                       {false, false, false, false, true});
        ASSERT_TRUE(zem::NeUse(Value("TITEL"), Value("TITEL")));
        auto* l = dbe::OrderLayer::of(*dbe::current());
        l->setFocus(*dbe::current(), l->orderByName("TITEL"));
        dbe::DbGoTop();
    }
    void TearDown() override
    {
        for (const Value& b : XbpZemBrowse::GetTbArr())
            if (auto br = XbpZemBrowse::of(b))
                br->Destroy();
        XbpZemBrowse::resetRegistry();
        zem::MskResetRegistry();
        MaskFixture::TearDown();
    }

    // A list window of that mask name, 1000 x 420, registered, over the books.
    std::shared_ptr<zem::XbpZemDialog> list(const char* mask, bool statusRow = false)
    {
        zem::GuiOpen o = named(mask, "Bücher", "TITEL");
        o.statASize = pair(1000, 420);
        o.statPos = pair(10, 10);
        auto d = open(o);
        d->setSlot("close", Value(xb::makeBlock([this](xb::Args) {
                       ++closes;
                       return Value();
                   })));
        if (statusRow)
            zem::ZemGenStatusRow(*d, Value(kNr));
        zem::ZemMskNew(*d);
        return d;
    }
    static std::shared_ptr<XbpZemBrowse> tbNew(zem::XbpZemDialog& d, zem::TbNewArgs a)
    {
        if (a.tbProNr.isNil())
            a.tbProNr = Value(kNr);
        if (a.alias.isNil())
            a.alias = Value("TITEL");
        if (a.file.isNil())
            a.file = Value("TITEL");
        auto b = XbpZemBrowse::of(zem::ZemTbNew(d, a));
        drain();
        return b;
    }
    static std::vector<int> trapKeys(const std::string& mask)
    {
        std::vector<int> out;
        for (const Value& t : zem::ZemMasken::find(Value(mask))->items(MK::ZemkeyTraps))
            if (int k = int(t[0].toNum()); k != zem::maskkeys::Esc)
                out.push_back(k);
        return out;
    }
    static std::vector<int> browseKeys(const XbpZemBrowse& b)
    {
        std::vector<int> out;
        for (const Value& p : b.m(TB::TbActKeys).asArray().items)
            out.push_back(int(p[0].toNum()));
        return out;
    }
    template <class T>
    static std::shared_ptr<T> partOf(const Value& v)
    {
        return v.isObject() ? std::dynamic_pointer_cast<T>(v.asObject()) : nullptr;
    }
    int closes = 0;
};

// The bar as "picture@x" for buttons, "index@x" and "search@x" for the combo boxes, left to right.
std::vector<std::string> barOf(const XbpZemBrowse& b)
{
    std::vector<std::string> out;
    for (const Value& v : b.m(TB::TBAddArr).asArray().items) {
        auto p = xbp::partFromValue(v);
        const std::string x = std::to_string(p->currentPos().x);
        if (auto button = std::dynamic_pointer_cast<xbp::XbpPushButton>(p))
            out.push_back(std::to_string(int(button->caption.toNum())) + "@" + x);
        else if (std::dynamic_pointer_cast<zem::XbpGetCombobox>(p))
            out.push_back("search@" + x);
        else
            out.push_back("index@" + x);
    }
    return out;
}

// The layout rule of the bar: a cursor from 5, 25 per button, a half step before the archive, before the
// menu group and First when a button stands left of them, before the index choice and the mark buttons,
// a full extra step before the tools.
std::vector<std::string> expectedBar(const std::vector<int>& pictures, int indexWidth, int fieldWidth, bool indexes,
                                     double* end = nullptr)
{
    std::vector<std::string> out;
    double x = 5;
    bool menusSeen = false;
    auto put = [&](const std::string& what) {
        out.push_back(what + "@" + std::to_string(int(x)));
        x += 25;
    };
    for (int pic : pictures) {
        const bool menu = pic == 26 || pic == 21;
        if (pic == 31 || (menu && !menusSeen && x > 5) || (pic == 19 && x > 5) || pic == 28)
            x += 12.5;
        menusSeen = menusSeen || menu;
        if (pic == 53)
            x += 25;
        put(std::to_string(pic));
        if (pic == 20) {
            x += 12.5;
            out.push_back("index@" + std::to_string(int(x)));
            x += indexWidth + 5;
            out.push_back("search@" + std::to_string(int(x)));
            x += indexes ? fieldWidth : -indexWidth;
            x += 5;
            out.push_back("67@" + std::to_string(int(x)));
            x += 10;
        }
    }
    if (end)
        *end = x;
    return out;
}

TEST_F(ListMask, BarCasesButtonsPositionsAndKeys)
{
    struct Case {
        const char* what;
        const char* rights;
        const char* maske;
        int nr;
        bool options, print, tasks, noCopy, archive, marks;
        std::vector<int> pictures;
        std::vector<int> maskKeys;
        std::vector<int> browseKeys;
        bool actions = false;  // the address actions are there (their button follows the tasks)
    };
    using namespace zem::barkey;
    const std::vector<Case> cases = {
        {"empty rights: the bar begins with First", "", "551M", 7, false, false, true, false, false, false,
         {19, 23, 20, 53}, {}, {Esc}},
        {"the example of the bar", "KLMNS", "551M", 551, true, true, false, false, false, false,
         {8, 15, 12, 9, 10, 26, 21, 18, 19, 23, 20, 53},
         {AltN, AltS, AltM, AltL, AltO, AltD},
         {Esc, Delete, AltT}},
        {"N without copy", "N", "551M", 7, false, false, false, true, false, false, {8, 19, 23, 20, 53}, {AltN}, {Esc}},
        {"address list before the address actions exist", "N", "2000M", 2000, false, false, true, false, false,
         false, {8, 15, 48, 19, 23, 20, 53}, {AltN, AltA}, {Esc}},
        {"address list with tasks", "N", "2000M", 2000, false, false, true, false, false, false,
         {8, 15, 48, 60, 19, 23, 20, 53}, {AltN, AltA}, {Esc}, true},
        {"M without K, archive, designer, details number, marks", "MD", "545M", 545, false, false, false, false, true,
         true, {9, 31, 18, 17, 19, 23, 20, 28, 27, 47, 66, 52, 53}, {AltM},
         {Esc, AltH, AltT, CtrlA, ShiftDown, ShiftUp, CtrlC}},
        {"K with a record mask without M; options only", "K", "060", 7, true, false, false, false, false, false,
         {26, 19, 23, 20, 53}, {AltO}, {Esc}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string mask = "T" + std::to_string(++n);
        if (c.actions)
            zem::upcalls::addressActions.set([](const Value&) {});
        auto d = list(mask.c_str());
        if (c.options)
            d->m(ZM::OptionsMenue) = Value(std::make_shared<xbp::XbpMenu>());
        if (c.print)
            d->m(ZM::DruckMenue) = Value(std::make_shared<xbp::XbpMenu>());
        d->m(ZM::ZemAufgaben) = Value(c.tasks);
        d->m(ZM::ZemNoCopy) = Value(c.noCopy);
        zem::TbNewArgs a;
        a.tbProNr = Value(c.nr);
        a.maske = Value(c.maske);
        a.rights = Value(c.rights);
        if (c.archive)
            a.histBlock = Value(xb::makeBlock([](xb::Args) { return Value(); }));
        if (c.marks)
            a.selectArr = Value::array();
        auto b = tbNew(*d, a);
        ASSERT_TRUE(b) << c.what;
        const int indexW = xbp::partFromValue(b->m(TB::TBComboIndex))->currentSize().w;
        const int fieldW = xbp::partFromValue(b->m(TB::TBSearchget))->currentSize().w;
        EXPECT_EQ(barOf(*b), expectedBar(c.pictures, indexW, fieldW, true)) << c.what;
        EXPECT_EQ(trapKeys(mask), c.maskKeys) << c.what;
        EXPECT_EQ(browseKeys(*b), c.browseKeys) << c.what;
        double end = 0;
        expectedBar(c.pictures, indexW, fieldW, true, &end);
        EXPECT_EQ(b->m(TB::TBLastPushPos).toNum(), end) << c.what;
        // Every control of the bar stands on the bar row; the partial-search button 5 lower.
        const int row = d->drawingArea()->currentSize().h - 30;
        for (const Value& v : b->m(TB::TBAddArr).asArray().items) {
            auto p = xbp::partFromValue(v);
            EXPECT_EQ(p->currentPos().y, p == xbp::partFromValue(b->m(TB::TbWildSeek)) ? row - 5 : row) << c.what;
        }
        // The layout the browse makes for the window's size keeps the positions.
        xbp::dispatchPendingEvents();
        EXPECT_EQ(barOf(*b), expectedBar(c.pictures, indexW, fieldW, true)) << c.what << " (laid out)";
        b->Destroy();
        d->destroy();
    }
}

// The functions the bar reaches by name, as "name/number of arguments".
std::vector<std::string>& barCalls()
{
    static std::vector<std::string> calls;
    return calls;
}
Value record(const char* name, size_t args)
{
    barCalls().push_back(std::string(name) + "/" + std::to_string(args));
    return Value();
}

TEST_F(ListMask, ButtonsToolTipsActionsAndKeyForwarding)
{
    auto d = list("551");
    std::vector<std::string>& calls = barCalls();
    calls.clear();
    namespace up = zem::upcalls;
    const auto search =
        up::tbSearch.set([](const Value&, const Value&, const Value&, const Value&) { return record("TbSearch", 4); });
    const auto tools = up::tbTools.set(
        [](const Value&, const Value&, const Value&, const Value&, const Value&, const Value&, const Value&) {
            record("TbTools", 7);
        });
    const auto tasks = up::tbShowTask.set([](const Value&) { record("TBShowTask", 1); });
    const auto details = up::detailsWindow.set([](int number) { record("details", size_t(number)); });
    d->m(ZM::ZemAufgaben) = Value(true);
    zem::TbNewArgs a;
    a.tbProNr = Value(551);
    a.rights = Value("KLMNS");
    a.maske = Value("551M");
    auto b = tbNew(*d, a);
    std::map<int, std::shared_ptr<xbp::XbpPushButton>> byPicture;
    for (const Value& v : b->m(TB::TBAddArr).asArray().items)
        if (auto p = partOf<xbp::XbpPushButton>(v))
            byPicture[int(p->caption.toNum())] = p;
    const std::map<int, std::string> tips = {
        {8, "Neu     ALT+N"},          {15, "Kopieren"},         {12, "Suchen  ALT+S"},  {9, "Maske   ALT+M"},
        {10, "Löschen ALT+L"},         {48, "Aufgaben  ALT+A"},  {18, "deTails"},        {19, "Erster Datensatz"},
        {23, "Aufsteigend"},           {20, "Letzer Datensatz"}, {67, "Teilsuche"},      {53, "Werkzeuge"}};
    for (const auto& [pic, tip] : tips) {
        ASSERT_TRUE(byPicture.count(pic)) << pic;
        EXPECT_EQ(byPicture[pic]->toolTipText(), tip) << pic;
    }
    // Tasks takes the size of the reference button (Delete) and has no automatic size.
    EXPECT_FALSE(byPicture[48]->autoSize);
    EXPECT_EQ(byPicture[48]->currentSize(), byPicture[10]->currentSize());
    EXPECT_EQ(byPicture[23]->currentSize(), byPicture[19]->currentSize());
    EXPECT_EQ(b->m(TB::TbDescendpush).asObject().get(), byPicture[23].get());
    EXPECT_EQ(b->m(TB::TBSearchBlock).isBlock(), true);

    byPicture[12]->callSlot("activate", Value(), Value());
    byPicture[53]->callSlot("activate", Value(), Value());
    byPicture[18]->callSlot("activate", Value(), Value());
    byPicture[48]->callSlot("activate", Value(), Value());
    EXPECT_EQ(calls, (std::vector<std::string>{"TbSearch/4", "TbTools/7", "details/551", "TBShowTask/1"}));
    up::tbSearch.set(search);
    up::tbTools.set(tools);
    up::tbShowTask.set(tasks);
    up::detailsWindow.set(details);

    // Last, then First, by the buttons.
    byPicture[20]->callSlot("activate", Value(), Value());
    EXPECT_EQ(xb::trimBlanks(dbe::FieldGet("TITEL").toStr()), "Faust");
    byPicture[19]->callSlot("activate", Value(), Value());
    EXPECT_EQ(xb::trimBlanks(dbe::FieldGet("TITEL").toStr()), "Der Process");
    // The order button switches to descending and back.
    byPicture[23]->callSlot("activate", Value(), Value());
    EXPECT_TRUE(b->m(TB::TbDescend).toBool());
    EXPECT_EQ(byPicture[23]->toolTipText(), "Absteigend");
    EXPECT_EQ(int(byPicture[23]->caption.toNum()), 22);
    xb::evalBlock(byPicture[23]->slot("activate").asValue());
    EXPECT_FALSE(b->m(TB::TbDescend).toBool());

    // A key on a forwarding button reaches the browse (Delete runs the browse's delete key); a key on the
    // tools button stays there.
    int deletes = 0;
    for (Value& pair : b->m(TB::TbActKeys).asArray().items)
        if (int(pair[0].toNum()) == zem::barkey::Delete)
            pair = Value::array({Value(zem::barkey::Delete), Value(xb::makeBlock([&deletes](xb::Args) {
                                     ++deletes;
                                     return Value();
                                 }))});
    byPicture[8]->keyboard(zem::barkey::Delete);
    EXPECT_EQ(deletes, 1);
    byPicture[53]->keyboard(zem::barkey::Delete);
    EXPECT_EQ(deletes, 1);
    // Esc in the browse runs the window's close callback.
    b->keyboard(zem::barkey::Esc);
    EXPECT_EQ(closes, 1);
}

TEST_F(ListMask, MembersRegistryColumnsFontAndIndex)
{
    zem::ZemDef().set(zem::ZD::DefFont, Value());
    auto d = list("T39");
    d->m(ZM::ZEMLAstCols) =
        Value(zem::AtoMemo(Value::array({Value::array({Value("TITEL"), Value(""), Value("Titel")}),
                                          Value::array({Value("AUTOR"), Value(""), Value("Autor")})})));
    d->m(ZM::ZemtbfontSize) = Value(0);
    d->m(ZM::IndexTitle) = Value("Autor und Verfasser");
    zem::TbNewArgs a;
    a.rights = Value("N");
    auto first = tbNew(*d, a);
    ASSERT_TRUE(first);
    EXPECT_EQ(d->m(ZM::ZemTbObject).asObject().get(), first.get());
    EXPECT_EQ(first->colCount(), 2);
    EXPECT_EQ(first->m(TB::Tbfont).toNum(), 2);
    EXPECT_EQ(first->m(TB::TbfontSize).toNum(), 1);
    EXPECT_EQ(first->m(TB::TBRights).toStr(), "N");
    EXPECT_EQ(first->m(TB::TbFileSub).toStr(), "M");
    EXPECT_TRUE(first->isVisible());
    // The stored index title is applied while the area has an order; the index choice shows it.
    auto* l = dbe::OrderLayer::of(*dbe::areaByAlias("TITEL"));
    EXPECT_EQ(l->orderName(l->focus()), "AUTOR");
    EXPECT_EQ(partOf<xbp::XbpComboBox>(first->m(TB::TBComboIndex))->editBuffer(), "Autor und Verfasser");
    EXPECT_EQ(zem::ZemMasken::find(Value("T39"))->get(MK::ZemBrowser).asObject().get(), first.get());
    EXPECT_EQ(XbpZemBrowse::find(Value(kNr)).get(), first.get());

    // Geometry: the browse fills the area below the bar, down to the bottom edge without status row.
    const xbp::XbSize area = d->drawingArea()->currentSize();
    EXPECT_EQ(first->currentPos(), (xbp::XbPoint{0, 0}));
    EXPECT_EQ(first->currentSize(), (xbp::XbSize{area.w, area.h - 35}));

    // A second window of the same number: the registry holds the newer browse; without a stored column
    // list the standard columns of the number come from TbProfil.
    {
        ASSERT_TRUE(dbe::DbUseArea(true, "", dicttest::path("TBPROFIL", "S", "R"), "TBP", false));
        while (dbe::LastRec() < uint32_t(kNr)) {
            EXPECT_TRUE(dbe::DbAppend());
        }
        dbe::DbGoto(kNr);
        dbe::FieldPut("PROFILE", Value(zem::AtoMemo(Value::array({Value::array({Value("TITEL"), Value(""), Value("T")}),
                                                                   Value::array({Value("AUTOR"), Value(""), Value("A")}),
                                                                   Value::array({Value("PREIS"), Value(""), Value("P")})}))));
        dbe::DbCloseArea();
        dbe::DbSelectArea("TITEL");
    }
    auto d2 = list("T40", true);
    auto second = tbNew(*d2, a);
    EXPECT_EQ(second->colCount(), 3);
    EXPECT_EQ(XbpZemBrowse::find(Value(kNr)).get(), second.get());
    // With a status row the browse starts above it.
    const int statusH = xbp::partFromValue(d2->m(ZM::ZemWindowStatus))->currentSize().h;
    EXPECT_EQ(second->currentPos().y, statusH);
    EXPECT_EQ(second->currentSize().h, d2->drawingArea()->currentSize().h - 35 - statusH);

    // Browse number 0: nothing is built.
    auto d3 = list("T41");
    zem::TbNewArgs none;
    none.tbProNr = Value(0);
    EXPECT_TRUE(zem::ZemTbNew(*d3, none).isNil());
    EXPECT_TRUE(d3->m(ZM::ZemTbObject).isNil());
}

// The menus the list gets from the browse tools (a heading menu and a row menu).
Value& headingMenu()
{
    static Value menu;
    return menu;
}
Value& rowMenu()
{
    static Value menu;
    return menu;
}

TEST_F(ListMask, FooterMenusSeekAdviceAndTemporaryIndex)
{
    // Footer and status row: the footer goes directly above the status row, the browse above the footer.
    auto d = list("T39", true);
    auto footer = std::make_shared<xbp::XbpStatic>();
    footer->configure(d->drawingArea(), nullptr, {0, 0}, {1000, 40});
    ASSERT_TRUE(footer->create());
    d->m(ZM::ZemWindowFooter) = Value(footer);
    headingMenu() = Value(std::make_shared<xbp::XbpMenu>());
    rowMenu() = Value(std::make_shared<xbp::XbpMenu>());
    const auto headingMenuGen = zem::upcalls::tbColtwMenuGen.set(
        [](const Value&, const Value&, const Value&, const Value&, const Value&, const Value&, const Value&) {
            return headingMenu();
        });
    const auto rowMenuGen = zem::upcalls::zwMenuGen.set(
        [](const Value&, const Value&, const Value&, const Value&, const Value&) { return rowMenu(); });
    auto b = tbNew(*d, {});
    const int statusH = xbp::partFromValue(d->m(ZM::ZemWindowStatus))->currentSize().h;
    EXPECT_EQ(footer->currentPos().y, statusH);
    EXPECT_EQ(b->currentPos().y, statusH + 40);
    EXPECT_EQ(b->currentSize().h, d->drawingArea()->currentSize().h - 35 - statusH - 40);
    EXPECT_FALSE(b->slot("headerRbDown").empty());
    EXPECT_FALSE(b->slot("itemRbDown").empty());
    EXPECT_EQ(b->m(TB::ColRbDownHeader).toNum(), 0);
    EXPECT_TRUE(b->m(TB::TbZwObj).identical(rowMenu()));

    // Only a footer: it keeps its place and the browse starts above its height; a row menu handed in is
    // kept, none is asked for.
    auto d2 = list("T40");
    auto footer2 = std::make_shared<xbp::XbpStatic>();
    footer2->configure(d2->drawingArea(), nullptr, {0, 7}, {1000, 30});
    ASSERT_TRUE(footer2->create());
    d2->m(ZM::ZemWindowFooter) = Value(footer2);
    zem::TbNewArgs a;
    a.zwObj = Value(std::make_shared<xbp::XbpMenu>());
    auto b2 = tbNew(*d2, a);
    EXPECT_EQ(footer2->currentPos().y, 7);
    EXPECT_EQ(b2->currentPos().y, 30);
    EXPECT_TRUE(b2->m(TB::TbZwObj).identical(a.zwObj));

    // Seek advice: the field's list holds the proposal lines and never the history.
    zem::ZemDef().set(zem::ZD::TBsearchgetHistory,
                      Value::array({Value::array({Value(kNr), Value::array({Value("Faust")})})}));
    auto d3 = list("T41");
    d3->m(ZM::Zemseekadvice) = Value(true);
    auto b3 = tbNew(*d3, {});
    auto field = partOf<zem::XbpGetCombobox>(b3->m(TB::TBSearchget));
    EXPECT_TRUE(b3->m(TB::TbseekAdvice).toBool());
    EXPECT_TRUE(field->Seekadvice.isObject());
    EXPECT_EQ(field->numItems(), int(zem::ZemDef().get(zem::ZD::ZEMAdvicetips).toNum()));
    for (int i = 1; i <= field->numItems(); ++i)
        EXPECT_EQ(field->getItem(i), "") << i;
    // Without seek advice the same number offers its history.
    auto d4 = list("T42");
    auto b4 = tbNew(*d4, {});
    auto field4 = partOf<zem::XbpGetCombobox>(b4->m(TB::TBSearchget));
    ASSERT_EQ(field4->numItems(), 1);
    EXPECT_EQ(field4->getItem(1), "Faust");

    // A stored temporary index is built unless the window keeps its index scope.
    for (bool scope : {true, false}) {
        auto w = list(scope ? "T43" : "T44");
        w->m(ZM::IndexDef) = Value("UPPER(AUTOR)");
        w->m(ZM::IndexTitle) = Value("Autor (temp)");
        w->m(ZM::Indexscope) = Value(scope);
        tbNew(*w, {});
        auto* l = dbe::OrderLayer::of(*dbe::areaByAlias("TITEL"));
        const std::string focused = l && l->focus() > 0 ? xb::upperUtf8(l->orderName(l->focus())) : "";
        EXPECT_EQ(focused == "TEMP", !scope) << focused;
    }
    zem::upcalls::tbColtwMenuGen.set(headingMenuGen);
    zem::upcalls::zwMenuGen.set(rowMenuGen);
}

TEST_F(ListMask, IndexChoiceWidths)
{
    struct Case {
        std::vector<std::string> descriptions;
        int chars;
    };
    const Case cases[] = {
        {{}, 15},
        {{"Name", "Lieferant 12  "}, 16},
        {{"Lieferant 12", "Name"}, 14},
        {{"  ", ""}, 15},
        {{"Autor und Verfasser", "Titel"}, 21},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zem::indexChoiceChars(c.descriptions), c.chars) << (c.descriptions.empty() ? "" : c.descriptions[0]);

    // The books: two indexes shown (the keyword index is not), 21 characters of 6.5 pixels; the search
    // field is as wide.
    auto d = list("T39");
    auto b = tbNew(*d, {});
    auto index = partOf<xbp::XbpComboBox>(b->m(TB::TBComboIndex));
    auto field = partOf<zem::XbpGetCombobox>(b->m(TB::TBSearchget));
    EXPECT_EQ(index->numItems(), 2);
    EXPECT_EQ(index->currentSize().w, int(21 * 6.5));
    EXPECT_EQ(field->currentSize().w, index->currentSize().w);
    EXPECT_TRUE(index->isVisible());
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->bufferLength, 35);

    // A list without indexes: both hidden and disabled, 15 blanks, the partial-search button 10 right of
    // the index choice.
    auto d2 = list("T40");
    zem::TbNewArgs a;
    a.tbProNr = Value(40);
    a.file = Value("KEINE");
    auto none = tbNew(*d2, a);
    auto index2 = partOf<xbp::XbpComboBox>(none->m(TB::TBComboIndex));
    auto field2 = partOf<zem::XbpGetCombobox>(none->m(TB::TBSearchget));
    EXPECT_EQ(index2->numItems(), 1);
    EXPECT_EQ(index2->getItem(1), std::string(15, ' '));
    EXPECT_EQ(index2->currentSize().w, int(15 * 6.5));
    EXPECT_FALSE(index2->isVisible());
    EXPECT_FALSE(index2->isEnabled());
    EXPECT_FALSE(field2->isVisible());
    EXPECT_FALSE(field2->isEnabled());
    EXPECT_EQ(xbp::partFromValue(none->m(TB::TbWildSeek))->currentPos().x, index2->currentPos().x + 10);
    EXPECT_EQ(barOf(*none), expectedBar({19, 23, 20, 53}, index2->currentSize().w, 0, false));
}

TEST_F(ListMask, SearchFoundWildcardNotFoundAndSharedHistory)
{
    auto d = list("T39");
    d->m(ZM::IndexTitle) = Value("Titel");
    auto b = tbNew(*d, {});
    auto field = partOf<zem::XbpGetCombobox>(b->m(TB::TBSearchget));
    auto wild = partOf<xbp::XbpPushButton>(b->m(TB::TbWildSeek));
    auto type = [&](const std::string& text) {
        field->setEditBuffer(text);
        field->keyboard(xbe::K_ENTER);
        drain();
    };
    auto title = [] { return xb::trimBlanks(dbe::areaByAlias("TITEL")->fieldGet(1).toStr()); };

    type("Faust");
    EXPECT_EQ(title(), "Faust");
    EXPECT_EQ(xb::trimBlanks(field->editBuffer()), "") << "found: the field is emptied";
    EXPECT_FALSE(wild->isVisible());

    type("F*");
    EXPECT_EQ(title(), "Fabeln") << "the wildcard search from the top";
    EXPECT_TRUE(wild->isVisible());
    EXPECT_TRUE(wild->isEnabled());
    wild->callSlot("activate", Value(), Value());
    EXPECT_EQ(title(), "Faust") << "the partial search goes on";
    EXPECT_TRUE(shown.empty());

    type("Zzz");
    EXPECT_EQ(shown, std::vector<int>{2010});
    EXPECT_EQ(title(), "Faust") << "not found: the browse stays";
    EXPECT_EQ(field->editBuffer(), xb::padR("Zzz", 35)) << "the text is kept, padded";

    // A second window of the browse number offers the texts found in the first.
    auto d2 = list("T40");
    auto b2 = tbNew(*d2, {});
    auto field2 = partOf<zem::XbpGetCombobox>(b2->m(TB::TBSearchget));
    std::vector<std::string> items;
    for (int i = 1; i <= field2->numItems(); ++i)
        items.push_back(field2->getItem(i));
    EXPECT_EQ(items, (std::vector<std::string>{"Faust", "F*"}));

    // Picking an index in the index choice switches the order.
    auto index = partOf<xbp::XbpComboBox>(b2->m(TB::TBComboIndex));
    index->setCurrentItem(2);
    index->callSlot("itemSelected", Value(2), Value());
    auto* l = dbe::OrderLayer::of(*dbe::areaByAlias("TITEL"));
    EXPECT_EQ(l->orderName(l->focus()), "AUTOR");
}

QColor textColour(const xbp::XbpPart& p) { return p.widget()->palette().color(QPalette::WindowText); }

// Frame widths and left edges of the status row for a character width and text height.
struct RowGeometry {
    std::vector<int> widths, lefts;
};
RowGeometry expectedRow(double lx)
{
    const double u = 5 * lx;
    const double w[] = {2 * lx + 4, 5 * lx + 4, 5 * lx + 4, u + 2, 3 * u + 2, 2 * u + 4, u + 4, 3 * u + 2, u + 2, 25 + u + 2};
    RowGeometry g;
    int x = 2;
    for (size_t i = 0; i < std::size(w); ++i) {
        if (i > 0)
            x += g.widths.back() + (i == 9 ? 2 : 1);
        g.widths.push_back(int(w[i]));
        g.lefts.push_back(x);
    }
    return g;
}

TEST_F(ListMask, StatusRowFieldsCountInsertFilterSceneAndRebuild)
{
    for (auto [lx, ly] : {std::pair{6.5, 20.0}, std::pair{8.0, 24.0}}) {
        zem::ZemDef().setFs(zem::fs::PixelsPerChar, Value(lx));
        zem::ZemDef().setFs(zem::fs::LabelHeight, Value(ly));
        auto d = list(lx == 8 ? "T2" : "T1", true);
        auto group = zem::XbpZemStatic::of(d->m(ZM::ZemWindowStatus));
        ASSERT_TRUE(group);
        EXPECT_EQ(group->currentSize(), (xbp::XbSize{d->drawingArea()->currentSize().w, int(ly + 3)}));
        EXPECT_EQ(group->currentPos(), (xbp::XbPoint{0, 0}));
        const auto frames = group->childList();
        ASSERT_EQ(frames.size(), 10u);
        RowGeometry got;
        for (const auto& f : frames) {
            got.widths.push_back(f->currentSize().w);
            got.lefts.push_back(f->currentPos().x);
            EXPECT_EQ(f->currentSize().h, int(ly + 2));
        }
        const RowGeometry want = expectedRow(lx);
        EXPECT_EQ(got.widths, want.widths) << lx;
        EXPECT_EQ(got.lefts, want.lefts) << lx;
        d->destroy();
    }
    zem::ZemDef().setFs(zem::fs::PixelsPerChar, Value(6.5));
    zem::ZemDef().setFs(zem::fs::LabelHeight, Value(20));

    // The user has a stored scene with autostart for the mask.
    setProfile("T3", {{"SCENE", Value("MnOpenMsk('x')")}, {"SCENEAUTO", Value("J")}, {"FIX", Value("N")}});
    auto d = list("T3", true);
    auto text = [&](ZM m) { return partOf<zem::XbpGetText>(d->m(m)); };
    EXPECT_EQ(text(ZM::ZemStatusRowRecords)->caption.toStr(), "5") << "deleted records count";
    EXPECT_EQ(text(ZM::ZemStatusRowRecords)->toolTipText(), "Record");
    EXPECT_EQ(text(ZM::ZemStatusrowInsert)->caption.toStr(), "ÜB");
    EXPECT_EQ(text(ZM::ZemStatusrowFilter)->caption.toStr(), "Filter");
    EXPECT_EQ(text(ZM::ZemStatusRowDataRef)->toolTipText(), "Datenreferenz");
    EXPECT_EQ(textColour(*text(ZM::ZemStatusRowScene)), xbp::colorFromXb(12)) << "a stored scene";
    EXPECT_TRUE(d->m(ZM::ZemTbAutostart).toBool());
    EXPECT_TRUE(d->m(ZM::ZemStatusRowEdit).isNil());
    EXPECT_TRUE(d->m(ZM::ZemStatusRowIndex).isNil());

    // The scene menu: twelve items, separators at 3, 6, 8 and 10, check marks from the stored scene.
    auto sceneFrame = text(ZM::ZemStatusRowScene)->parent();
    std::shared_ptr<xbp::XbpMenu> menu;
    for (const auto& c : sceneFrame->childList())
        if (auto m = std::dynamic_pointer_cast<xbp::XbpMenu>(c))
            menu = m;
    ASSERT_TRUE(menu);
    std::vector<std::string> captions;
    for (int i = 1; i <= menu->numItems(); ++i) {
        const Value item = menu->getItem(i);
        captions.push_back(item[0].isString() ? item[0].asStr() : "-");
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Aufnahme", "Stop", "-", "Abspielen", "Autostart", "-",
                                                  "Scene fixieren", "-", "ShortCuts löchen", "-", "Start Index",
                                                  "Zurücksetzen"}));
    EXPECT_TRUE(menu->isItemChecked(5));
    EXPECT_FALSE(menu->isItemChecked(7));
    // "Start Index" before the browse exists does nothing; afterwards it takes the browse's index.
    EXPECT_TRUE(menu->selectItem(11));
    xbp::dispatchPendingEvents();
    auto b = tbNew(*d, {});
    EXPECT_TRUE(menu->selectItem(11));
    xbp::dispatchPendingEvents();
    EXPECT_EQ(b->m(TB::TbStdIndex).toStr(), "TITEL");

    // Insert: a double click toggles the mode and every list shows it.
    const bool before = xb::xbp::readInsert();
    text(ZM::ZemStatusrowInsert)->callSlot("lbDblClick", Value(), Value());
    EXPECT_EQ(text(ZM::ZemStatusrowInsert)->caption.toStr(), before ? "ÜB" : "EIN");
    text(ZM::ZemStatusrowInsert)->parent()->callSlot("lbDblClick", Value(), Value());
    EXPECT_EQ(text(ZM::ZemStatusrowInsert)->caption.toStr(), before ? "EIN" : "ÜB");
    EXPECT_EQ(xb::xbp::readInsert(), before);

    // Filter: the window's own action, else the browse's filter settings (the call reaches the browse).
    int own = 0;
    d->m(ZM::ZemFilterFunc) = Value(xb::makeBlock([&own](xb::Args) {
        ++own;
        return Value();
    }));
    text(ZM::ZemStatusrowFilter)->callSlot("lbDblClick", Value(), Value());
    text(ZM::ZemStatusrowFilter)->parent()->callSlot("lbDblClick", Value(), Value());
    EXPECT_EQ(own, 2);
    d->m(ZM::ZemFilterFunc) = Value();
    text(ZM::ZemStatusrowFilter)->callSlot("lbDblClick", Value(), Value());
    EXPECT_EQ(own, 2);
    EXPECT_EQ(text(ZM::ZemStatusrowFilter)->widget()->cursor().shape(), xbp::cursorOfPointer(32));

    // A rebuild leaves one group with ten fields; the members point to the new fields.
    const Value oldInsert = d->m(ZM::ZemStatusrowInsert);
    const Value group = d->m(ZM::ZemWindowStatus);
    zem::ZemGenStatusRow(*d, Value(kNr));
    drain();
    EXPECT_TRUE(d->m(ZM::ZemWindowStatus).identical(group));
    EXPECT_EQ(xbp::partFromValue(group)->childList().size(), 10u);
    EXPECT_FALSE(d->m(ZM::ZemStatusrowInsert).identical(oldInsert));
}

TEST_F(ListMask, WorkerWritesStatusFieldsThroughTheirMethods)
{
    auto d = list("T39", true);
    auto b = tbNew(*d, {});
    const Value progress = d->m(ZM::ZemStatusRowProgress);
    const Value threads = d->m(ZM::ZemStatusRowThreads);
    xbp::resetGuiThreadViolations();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            zem::sendTo(threads, "setCaption", {Value("Optimierung " + std::to_string(i))});
            zem::sendTo(threads, "setColorBG", {Value(5)});
            progress.asObject()->setMember("toolTipText", Value("Summieren"));
        }
        zem::sendTo(threads, "setCaption", {Value(std::string(15, ' '))});
        done = true;
    });
    // The window is used meanwhile: moved through the records and resized.
    int turns = 0;
    while (!done) {
        b->TBGOBot(Value(true));
        b->TBGOTop(Value(true));
        d->setSize({1000 - (turns++ % 5), 420});
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    worker.join();
    drain();
    EXPECT_EQ(xbp::guiThreadViolations(), 0);
    EXPECT_EQ(partOf<zem::XbpGetText>(threads)->caption.toStr(), std::string(15, ' '));
    EXPECT_EQ(partOf<zem::XbpGetText>(progress)->toolTipText(), "Summieren");
}

// Lets the windows handle what is pending, as the program's event loop does (the fixture's drain drops it).
void pump()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        xbp::dispatchPendingEvents();
    }
}

void click(const xbp::PartRef& p)
{
    ASSERT_TRUE(p && p->widget());
    QTest::mouseClick(p->widget(), Qt::LeftButton, Qt::NoModifier, p->widget()->rect().center());
    pump();
}

TEST_F(ListMask, DescribedListOrderSearchBarControlsAndModality)
{
    using zem::listwin::BarControl;
    using zem::listwin::ListDef;
    using zem::listwin::Modality;
    zem::registerModalityFunctions();
    xb::registerFunction("LDBARACTION", [](xb::Args a) {
        auto b = XbpZemBrowse::of(xb::arg(a, 0));
        const Value box = zem::listwin::barControl(xb::arg(a, 0), "/K");
        auto ticked = partOf<xbp::XbpSelectable>(box);
        barCalls().push_back(xb::arg(a, 1).toStr() + ":" + (b ? "browse" : "-") + ":" +
                             (zem::XbpZemDialog::of(xb::arg(a, 2)) ? "window" : "-") + ":" +
                             (ticked && ticked->isSelected() ? "ticked" : "clear"));
        return Value();
    });
    barCalls().clear();
    const ListDef books{.function = "BUECHER", .table = "TITEL", .alias = "BUCH", .title = "Bücher", .mask = "LD1",
                        .browse = 77, .modality = Modality::Caller, .index = "Autor und Verfasser",
                        .seekAdvice = true,
                        .bar = {BarControl{.caption = "/K", .tip = "Filter Klassiker", .action = "LDBARACTION"},
                                BarControl{.bitmap = 17, .tip = "Extra", .action = "LDBARACTION"}}};
    auto caller = list("LDCALLER");
    caller->show();
    pump();
    ASSERT_TRUE(caller->isEnabled());

    auto w = zem::listwin::openList(books, {.caller = Value("LDCALLER")});
    pump();
    ASSERT_TRUE(w);
    auto b = XbpZemBrowse::of(w.browse);
    ASSERT_TRUE(b);
    EXPECT_EQ(w.alias, "BUCH");

    // The order: the list's own while the profile holds none; the index choice shows it.
    auto* l = dbe::OrderLayer::of(*dbe::areaByAlias("BUCH"));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->orderName(l->focus()), "AUTOR");
    EXPECT_EQ(partOf<xbp::XbpComboBox>(b->m(TB::TBComboIndex))->editBuffer(), "Autor und Verfasser");
    // The search field proposes rows while the user types.
    EXPECT_TRUE(partOf<zem::XbpGetCombobox>(b->m(TB::TBSearchget))->Seekadvice.isObject());

    // The bar controls stand after the tools, in their order, and move with the bar.
    const auto& bar = b->m(TB::TBAddArr).asArray().items;
    ASSERT_GE(bar.size(), 2u);
    auto box = partOf<zem::XbpchkBox>(bar[bar.size() - 2]);
    auto button = partOf<xbp::XbpPushButton>(bar.back());
    ASSERT_TRUE(box && button);
    EXPECT_EQ(box->caption, "/K");
    EXPECT_EQ(box->toolTipText(), "Filter Klassiker");
    EXPECT_EQ(button->toolTipText(), "Extra");
    EXPECT_EQ(int(button->caption.toNum()), 17);
    auto tools = xbp::partFromValue(bar[bar.size() - 3]);
    EXPECT_GT(box->currentPos().x, tools->currentPos().x);
    EXPECT_GT(button->currentPos().x, box->currentPos().x);
    EXPECT_EQ(button->currentPos().y, tools->currentPos().y);
    EXPECT_NEAR(box->currentPos().y, tools->currentPos().y, 5) << "check boxes stand a little raised";
    EXPECT_GE(b->m(TB::TBLastPushPos).toNum(), button->currentPos().x + 25.0);
    EXPECT_TRUE(zem::listwin::barControl(w.browse, "Extra").identical(bar.back()));
    EXPECT_TRUE(zem::listwin::barControl(w.browse, "/L").isNil());

    // A click on the box ticks it and runs its action with the browse, the alias and the window; the
    // button runs its own.
    click(box);
    EXPECT_TRUE(box->isSelected());
    click(button);
    click(box);
    // The space ticks the box from the keyboard.
    QTest::keyClick(box->widget(), Qt::Key_Space);
    pump();
    EXPECT_EQ(barCalls(), (std::vector<std::string>{"BUCH:browse:window:ticked", "BUCH:browse:window:ticked",
                                                    "BUCH:browse:window:clear", "BUCH:browse:window:ticked"}));

    // The caller waits for the list; Esc closes the list and releases it.
    EXPECT_FALSE(caller->isEnabled());
    EXPECT_EQ(w.dialog->getModalState(), xbe::MODALSTATE_NONE) << "the other windows stay usable";
    // A second call fronts the open list and disables nothing more.
    EXPECT_FALSE(zem::listwin::openList(books, {.caller = Value("LDCALLER")}));
    // Esc typed in the bar's check box goes on to the browse, which closes its window.
    QTest::keyClick(box->widget(), Qt::Key_Escape);
    pump();
    EXPECT_FALSE(zem::ZemMasken::find(Value("LD1")));
    EXPECT_TRUE(caller->isEnabled());

    // The order chosen by the user is kept in the profile and wins at the next opening.
    setProfile("LD1", {{"INDEX", Value("TITEL")}, {"INDEXTITEL", Value("Titel")}});
    ListDef modal = books;
    modal.modality = Modality::Application;
    auto again = zem::listwin::openList(modal);
    pump();
    ASSERT_TRUE(again);
    l = dbe::OrderLayer::of(*dbe::areaByAlias(again.alias));
    EXPECT_EQ(l->orderName(l->focus()), "TITEL");
    EXPECT_EQ(again.dialog->getModalState(), xbe::MODALSTATE_APPLICATION);
    EXPECT_TRUE(caller->isEnabled()) << "only a caller-modal list disables its caller";
    again.dialog->callSlot("close", Value(), Value());
    pump();
}

// Counts the hides of top-level windows: a shown window hidden again is unmapped and mapped anew, and a
// busy window manager may leave it unmapped, a modal window nobody sees that blocks every other one.
class HideCounter : public QObject {
public:
    HideCounter() { qApp->installEventFilter(this); }
    ~HideCounter() override { qApp->removeEventFilter(this); }
    std::vector<std::string> hidden;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow() && e->type() == QEvent::Hide)
            hidden.push_back(w->windowTitle().toStdString());
        return false;
    }
};

TEST_F(ListMask, AnApplicationModalListIsShownOnceAlreadyModal)
{
    using zem::listwin::ListDef;
    zem::registerModalityFunctions();
    const ListDef books{.function = "BUECHER", .table = "TITEL", .alias = "BUCH", .title = "Bücher", .mask = "LD1",
                        .browse = 77, .modality = zem::listwin::Modality::Application, .index = "Titel"};
    auto other = list("LDOTHER");
    other->show();
    pump();

    std::optional<HideCounter> hides;
    hides.emplace();
    auto w = zem::listwin::openList(books);
    pump();
    ASSERT_TRUE(w);
    QWidget* window = w.dialog->widget();
    EXPECT_EQ(hides->hidden, std::vector<std::string>{}) << "the list is never hidden while it opens";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), window);
    EXPECT_EQ(w.dialog->getModalState(), xbe::MODALSTATE_APPLICATION);
    EXPECT_TRUE(xbp::isBlockedByModal(other->widget())) << "the other windows wait for the list";
    // Made modal once more (a stored text asks it), the list stays where it is.
    EXPECT_TRUE(w.dialog->setModalState(xbe::MODALSTATE_APPLICATION));
    pump();
    EXPECT_EQ(hides->hidden, std::vector<std::string>{});
    hides.reset();

    w.dialog->callSlot("close", Value(), Value());
    pump();
    EXPECT_FALSE(zem::ZemMasken::find(Value("LD1")));
    EXPECT_FALSE(xbp::isBlockedByModal(other->widget())) << "closed, the list holds nobody";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The order an open area has the focus in; "" when the area is not open.
std::string orderOf(const char* alias)
{
    auto* wa = dbe::areaByAlias(alias);
    auto* l = wa ? dbe::OrderLayer::of(*wa) : nullptr;
    return l ? l->orderName(l->focus()) : std::string();
}

// Further tables open before the window and close with it; when one cannot be opened (missing, or held
// exclusively by another process) no window is made, nothing stays open and a field's lookup ends at once
// with its mask usable.
TEST_F(ListMask, FurtherTablesOpenWithTheListAndCloseWithIt)
{
    using zem::listwin::ListTable;
    zem::registerModalityFunctions();
    struct Case {
        const char* name;
        std::vector<ListTable> tables;
        int held;     // the further table another process holds exclusively; -1: none
        bool lookup;  // opened as the lookup of a field
        bool opens;
    };
    const ListTable kunden{.table = "KUNDEN", .slot = 5, .order = "NAME", .alias = "LT_K"};
    const ListTable orte{.table = "ORTTEST", .dir = "C", .slot = 65, .order = "PLZ", .alias = "LT_O"};
    const ListTable missing{.table = "FEHLT", .slot = 6, .alias = "LT_F"};
    const std::vector<Case> cases = {
        {"both further tables", {kunden, orte}, -1, false, true},
        {"both further tables, as a lookup", {kunden, orte}, -1, true, true},
        {"a missing table", {kunden, missing}, -1, false, false},
        {"a missing table, as a lookup", {kunden, missing}, -1, true, false},
        {"a table held exclusively elsewhere", {kunden, orte}, 1, false, false},
        {"a table held exclusively elsewhere, as a lookup", {kunden, orte}, 1, true, false},
    };
    auto caller = list("LTCALLER");
    auto grp = zem::listwin::maskGroup(*caller, Value("LTCALLER"), std::string(), 120);
    auto field = grp->GrpField({.len = Value(10)});
    caller->show();
    pump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zem::listwin::ListDef def{.table = "TITEL", .alias = "LT_T", .slot = 27, .tables = c.tables, .title = "Bücher",
                                  .mask = "LT1", .browse = 80, .returns = "TITEL"};
        std::optional<oxa::test::HeldElsewhere> other;
        if (c.held >= 0) {
            other.emplace(dicttest::path(c.tables[size_t(c.held)].table, c.tables[size_t(c.held)].dir));
            ASSERT_TRUE(other->held());
        }
        field->m(zem::GM::HelpModus) = Value(c.lookup);
        shown.clear();
        bool opened = false;
        if (c.lookup)
            opened = zem::listwin::openListLookup(def, Value(field), Value("LTCALLER"));
        else
            opened = bool(zem::listwin::openList(def));
        pump();
        EXPECT_EQ(opened, c.opens);
        auto w = zem::XbpZemDialog::of(zem::MskGet(Value("LT1")));
        EXPECT_EQ(bool(w), c.opens);
        EXPECT_EQ(caller->isEnabled(), !(c.opens && c.lookup)) << "only an open lookup holds its caller";
        EXPECT_FALSE(field->m(zem::GM::HelpModus).toBool() && !c.opens) << "a lookup that opened nothing ended";
        if (!c.opens) {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back(), zem::msg::NetError) << "the failed open is reported";
            for (const char* a : {"LT_T", "LT_K", "LT_O", "LT_F"})
                EXPECT_FALSE(dbe::areaByAlias(a)) << a << " stays open";
            EXPECT_TRUE(zem::MskAliasget(Value(80)).isNil());
            continue;
        }
        // Each table in its slot under the browse number, in its own order; the list's table is selected.
        EXPECT_EQ(zem::MskAliasget(Value(80), Value(27)).toStr(), "LT_T");
        EXPECT_EQ(zem::MskAliasget(Value(80), Value(5)).toStr(), "LT_K");
        EXPECT_EQ(zem::MskAliasget(Value(80), Value(65)).toStr(), "LT_O");
        EXPECT_EQ(orderOf("LT_K"), "NAME");
        EXPECT_EQ(orderOf("LT_O"), "PLZ");
        // A second call fronts the list and opens nothing twice.
        EXPECT_FALSE(zem::listwin::openList(def));
        EXPECT_EQ(zem::MskAliasget(Value(80)).arrayLen(), 3u);
        w->callSlot("close", Value(), Value());
        pump();
        EXPECT_FALSE(zem::ZemMasken::find(Value("LT1")));
        for (const char* a : {"LT_T", "LT_K", "LT_O"})
            EXPECT_FALSE(dbe::areaByAlias(a)) << a << " closes with the list";
        EXPECT_TRUE(zem::MskAliasget(Value(80)).isNil());
        EXPECT_TRUE(caller->isEnabled());
    }
}

// A caller's check runs once the list's tables are open and before any window: it may seek, refuse (no
// window, nothing open) or have the list built without being shown (its caller runs it and closes it). The
// call's rights letters replace those of the rights key; its closed hook runs once the list has closed.
TEST_F(ListMask, ACheckBeforeTheWindowRefusesShowsOrHides)
{
    using zem::listwin::Opening;
    const zem::listwin::ListTable kunden{.table = "KUNDEN", .slot = 5, .alias = "CK_K"};
    struct Case {
        Opening decision;
        bool escape;  // closed by Esc on the list (else through its close block)
    } cases[] = {{Opening::Refused, false}, {Opening::Shown, true}, {Opening::Hidden, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.decision));
        zem::listwin::ListDef def{.table = "TITEL", .alias = "CK_T", .slot = 27, .tables = {kunden},
                                  .title = "Bücher", .mask = "CK1", .browse = 82, .rightsKey = "99999",
                                  .modality = zem::listwin::Modality::Application, .index = "Titel"};
        std::vector<std::string> seen;
        int closed = 0;
        zem::listwin::ListCall call{.rights = Value("\r")};
        call.check = [&](const zem::listwin::ListWindow& w) {
            seen.push_back(dbe::Alias() + "|" + w.alias + "|" + (w.tables.empty() ? "" : w.tables[0]) + "|" +
                           (w.dialog || zem::ZemMasken::find(Value("CK1")) ? "window" : "none") + "|" +
                           zem::MskAliasget(Value(82)).toStr());
            EXPECT_TRUE(dbe::DbSeek(Value("FAUST")));
            return c.decision;
        };
        call.closed = [&] {
            ++closed;
            EXPECT_FALSE(zem::ZemMasken::find(Value("CK1"))) << "after the close";
        };
        shown.clear();
        const QWidgetList before = QApplication::topLevelWidgets();
        auto w = zem::listwin::openList(def, call);
        pump();
        EXPECT_EQ(seen, std::vector<std::string>{"CK_T|CK_T|CK_K|none|"});
        if (c.decision == Opening::Refused) {
            EXPECT_FALSE(w);
            EXPECT_EQ(QApplication::topLevelWidgets().size(), before.size()) << "no window made";
            EXPECT_FALSE(zem::ZemMasken::find(Value("CK1")));
            for (const char* a : {"CK_T", "CK_K"})
                EXPECT_FALSE(dbe::areaByAlias(a)) << a << " stays open";
            EXPECT_TRUE(zem::MskAliasget(Value(82)).isNil());
            EXPECT_TRUE(shown.empty()) << "the check gives its own message";
            EXPECT_EQ(closed, 0);
            continue;
        }
        ASSERT_TRUE(w);
        auto b = XbpZemBrowse::of(w.browse);
        ASSERT_TRUE(b);
        const bool hidden = c.decision == Opening::Hidden;
        EXPECT_EQ(w.dialog->isVisible(), !hidden);
        EXPECT_EQ(w.dialog->getModalState(), hidden ? xbe::MODALSTATE_NONE : xbe::MODALSTATE_APPLICATION)
            << "a hidden list holds no other window";
        EXPECT_EQ(b->m(TB::TBRights).toStr(), "\r");
        EXPECT_EQ(xb::trimBlanks(w.dialog->cargo[2].toStr()), "CK_T");
        EXPECT_EQ(xb::trimBlanks(zem::listwin::fieldOf("CK_T", "TITEL").toStr()), "Faust")
            << "the list starts on the row the check sought";
        EXPECT_EQ(zem::MskAliasget(Value(82), Value(5)).toStr(), "CK_K");
        if (c.escape)
            QTest::keyClick(b->widget(), Qt::Key_Escape);
        else
            w.dialog->callSlot("close", Value(), Value());
        pump();
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(zem::ZemMasken::find(Value("CK1")));
        for (const char* a : {"CK_T", "CK_K"})
            EXPECT_FALSE(dbe::areaByAlias(a)) << a << " closes with the list";
    }
}

TEST_F(ListMask, DescribedRecordMaskOnTabPages)
{
    using namespace zem::pagerow;
    zem::registerModalityFunctions();
    zem::PageDef rows;
    rows.tabs = {{.caption = "Titel", .rows = {field("Titel :", "TITEL", 30), field("Autor :", "AUTOR", 20)},
                  .right = {field("Preis :", "PREIS", 8)}, .share = 60},
                 {.caption = "Stichworte", .rows = {field("Stichworte :", "STICHW", 30)}}};
    const zem::listwin::ListDef def{.table = "TITEL", .alias = "TABS", .title = "Bücher", .mask = "LD2", .browse = 78,
                                    .rows = &rows};
    auto w = zem::listwin::openList(def);
    pump();
    ASSERT_TRUE(w);
    // The record mask takes the list's name with "M".
    auto mask = zem::XbpZemDialog::of(zem::MskGet(Value("LD2M")));
    ASSERT_TRUE(mask);
    EXPECT_EQ(XbpZemBrowse::of(w.browse)->m(TB::TbMAske).toStr(), "LD2M");
    std::vector<std::shared_ptr<zem::XbpZemTabPage>> pages;
    for (const auto& c : mask->drawingArea()->childList())
        if (auto p = std::dynamic_pointer_cast<zem::XbpZemTabPage>(c))
            pages.push_back(p);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]->caption, "Titel");
    EXPECT_EQ(pages[1]->caption, "Stichworte");
    EXPECT_FALSE(pages[0]->minimized) << "the first page in front";
    EXPECT_TRUE(pages[1]->minimized);
    EXPECT_DOUBLE_EQ(pages[1]->preOffset, 50);
    EXPECT_DOUBLE_EQ(pages[0]->postOffset, 50);

    // Each page's groups with their fields bound to the list's row; the second group stands right.
    auto fieldsOn = [](const xbp::PartRef& part) {
        std::vector<std::string> out;
        std::function<void(const xbp::PartRef&)> walk = [&](const xbp::PartRef& p) {
            for (const auto& c : p->childList()) {
                if (auto g = std::dynamic_pointer_cast<zem::XbpGet>(c))
                    out.push_back(g->m(zem::GM::OrgField).toStr());
                walk(c);
            }
        };
        walk(part);
        return out;
    };
    EXPECT_EQ(fieldsOn(pages[0]), (std::vector<std::string>{"TABS->AUTOR", "TABS->TITEL", "TABS->PREIS"}));
    EXPECT_EQ(fieldsOn(pages[1]), (std::vector<std::string>{"TABS->STICHW"}));
    std::vector<std::shared_ptr<zem::XbpZemStatic>> groups;
    for (const auto& c : pages[0]->childList())
        if (auto g = zem::XbpZemStatic::of(Value(c)))
            groups.push_back(g);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->Proz_X.toNum(), 60);
    EXPECT_EQ(groups[1]->Proz_X.toNum(), 40);
    EXPECT_EQ(groups[1]->Ausrichtung.toStr(), "M");

    // The mask shows the list's row; a click on the second tab brings its page to the front.
    w.dialog->keyboard(zem::barkey::AltM);
    pump();
    ASSERT_TRUE(mask->isVisible());
    EXPECT_GT(groups[1]->currentPos().x, groups[0]->currentPos().x);
    auto* tab = pages[1]->widget()->findChild<QToolButton*>();
    ASSERT_TRUE(tab);
    QTest::mouseClick(tab, Qt::LeftButton);
    pump();
    EXPECT_TRUE(pages[0]->minimized);
    EXPECT_FALSE(pages[1]->minimized);
    const QString path = (QString(MASK_GALLERY_DIR) + QStringLiteral("/mask_tabbed_record_mask.png"));
    EXPECT_TRUE(mask->widget()->grab().save(path));
    w.dialog->callSlot("close", Value(), Value());
    pump();
    EXPECT_FALSE(zem::ZemMasken::find(Value("LD2M"))) << "the record mask closes with its list";
}

// A record mask on tab pages with the options of a page: the mask's options button pops up those of the
// page in front (one entry runs at once) and is disabled while a page without options is in front.
TEST_F(ListMask, TabPagesBringTheirOwnOptions)
{
    using namespace zem::pagerow;
    zem::registerModalityFunctions();
    static std::vector<std::string> ran;
    ran.clear();
    // The menus of table Menu: "MOPT" the mask's bar with its options, "T1" the first page's options.
    xb::NativeFn previous = xb::findFunction("MenuCreate");
    xb::registerFunction("MenuCreate", [](xb::Args a) {
        auto menu = std::make_shared<xbp::XbpMenu>();
        const std::string head = a[1].toStr();
        menu->addItem(Value::array({Value("~Eintrag"), Value(xb::makeBlock([head](xb::Args) {
                                        ran.push_back(head);
                                        return Value();
                                    }))}));
        if (a.size() > 9 && !a[9].isNil())
            a[9] = Value(menu);
        else if (head == "MOPT")
            a[8].asObject()->setMember("OptionsMenue", Value(menu));
        return Value(1.0);
    });
    zem::PageDef rows;
    rows.menu = "MOPT";
    rows.tabs = {{.caption = "Titel", .rows = {field("Titel :", "TITEL", 30)}, .options = "T1"},
                 {.caption = "Stichworte", .rows = {field("Stichworte :", "STICHW", 30)}}};
    const zem::listwin::ListDef def{.table = "TITEL", .alias = "TABO", .title = "Bücher", .mask = "LD4", .browse = 80,
                                    .rows = &rows};
    auto w = zem::listwin::openList(def);
    pump();
    xb::registerFunction("MenuCreate", previous);
    ASSERT_TRUE(w);
    auto mask = zem::XbpZemDialog::of(zem::MskGet(Value("LD4M")));
    ASSERT_TRUE(mask);
    std::vector<std::shared_ptr<zem::XbpZemTabPage>> pages;
    std::shared_ptr<xbp::XbpPushButton> options;
    for (const auto& c : mask->drawingArea()->childList()) {
        if (auto p = std::dynamic_pointer_cast<zem::XbpZemTabPage>(c))
            pages.push_back(p);
        if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(c);
            b && b->caption.isNumeric() && int(b->caption.asNum()) == zem::maskbmp::Options)
            options = b;
    }
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_TRUE(options) << "the mask's menu has options";
    EXPECT_TRUE(pages[0]->TabOptions.isObject());
    EXPECT_TRUE(pages[1]->TabOptions.isNil());

    w.dialog->keyboard(zem::barkey::AltM);
    pump();
    ASSERT_TRUE(mask->isVisible());
    ASSERT_TRUE(options->isEnabled());
    QTest::mouseClick(options->widget(), Qt::LeftButton);
    pump();
    EXPECT_EQ(ran, std::vector<std::string>{"T1"}) << "the first page's options";

    auto tabOf = [](const std::shared_ptr<zem::XbpZemTabPage>& p) { return p->widget()->findChild<QToolButton*>(); };
    ASSERT_TRUE(tabOf(pages[1]));
    QTest::mouseClick(tabOf(pages[1]), Qt::LeftButton);
    pump();
    EXPECT_FALSE(options->isEnabled()) << "the second page has no options";
    QTest::mouseClick(tabOf(pages[0]), Qt::LeftButton);
    pump();
    ASSERT_TRUE(options->isEnabled());
    QTest::mouseClick(options->widget(), Qt::LeftButton);
    pump();
    EXPECT_EQ(ran, (std::vector<std::string>{"T1", "T1"}));
    w.dialog->callSlot("close", Value(), Value());
    pump();
}

// A list's own hooks: the scope on its order's key, the choice for the field it was opened for (Enter
// in the browse), and the close hook that still reads the list's table; an application-modal list lets
// the others go at its close.
TEST_F(ListMask, DescribedListsOwnScopeChoiceAndClose)
{
    std::vector<std::string> calls;
    zem::listwin::ListDef def{.table = "TITEL", .alias = "HOOKS", .title = "Bücher", .mask = "LD3", .browse = 79,
                              .modality = zem::listwin::Modality::Application, .index = "Titel"};
    def.scopeKey = [&](const std::string& alias) {
        calls.push_back("scope:" + alias);
        return std::string("F");
    };
    def.choose = [&](const zem::listwin::ListWindow& w, const Value& field) {
        calls.push_back("choose:" + xb::trimBlanks(zem::listwin::fieldOf(w.alias, "TITEL").toStr()) + ":" +
                        field.toStr());
    };
    def.atClose = [&](const zem::listwin::ListWindow& w) {
        calls.push_back("close:" + std::to_string(int(zem::listwin::recNoOf(w.alias))) + ":" +
                        std::to_string(w.dialog->getModalState()));
    };
    auto w = zem::listwin::openList(def, {.lookup = Value("Feld")});
    pump();
    ASSERT_TRUE(w);
    auto b = XbpZemBrowse::of(w.browse);
    ASSERT_TRUE(b);
    EXPECT_EQ(w.dialog->getTitle(), "Bücher (Auswahl)") << "opened to choose for a field";
    // Only the rows whose key begins with the scope: "FABELN", "FAUST".
    std::vector<std::string> rows;
    auto* wa = dbe::areaByAlias("HOOKS");
    b->TBGOTop();
    do
        rows.push_back(xb::trimBlanks(wa->fieldGet(wa->fieldPos("TITEL")).toStr()));
    while (b->TBSKIPPER(1) == 1);
    EXPECT_EQ(rows, (std::vector<std::string>{"Fabeln", "Faust"}));
    b->TBGOTop();
    b->refreshAll();
    pump();

    QTest::keyClick(b->widget(), Qt::Key_Return);
    pump();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "scope:HOOKS");
    EXPECT_EQ(calls[1], "choose:Fabeln:Feld");
    const int fabeln = int(wa->recNo());

    w.dialog->callSlot("close", Value(), Value());
    pump();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], "close:" + std::to_string(fabeln) + ":" + std::to_string(xbe::MODALSTATE_APPLICATION))
        << "the hook runs first, the table still open";
    EXPECT_FALSE(zem::ZemMasken::find(Value("LD3")));
    EXPECT_FALSE(dbe::areaByAlias("HOOKS")) << "the table closed with the list";
}

// F1 on a list that is open already: the list chooses for the field with its own choice (not by handing
// back its returned field), and the lookup ends: the caller is released and the list keeps its own close.
TEST_F(ListMask, LookupOnAnOpenListRunsItsOwnChoice)
{
    zem::registerModalityFunctions();
    std::vector<std::string> calls;
    zem::listwin::ListDef def{.table = "TITEL", .alias = "OWNCH", .title = "Bücher", .mask = "LD4", .browse = 81,
                              .index = "Titel", .returns = "AUTOR"};
    def.choose = [&](const zem::listwin::ListWindow& w, const Value& field) {
        calls.push_back("choose:" + xb::trimBlanks(zem::listwin::fieldOf(w.alias, "TITEL").toStr()) +
                        (field.isObject() ? ":field" : ":none"));
    };
    def.atClose = [&](const zem::listwin::ListWindow&) { calls.push_back("close"); };
    auto caller = list("LD4CALLER");
    auto grp = zem::listwin::maskGroup(*caller, Value("LD4CALLER"), std::string(), 120);
    auto field = grp->GrpField({.len = Value(10)});
    caller->show();
    pump();
    auto w = zem::listwin::openList(def);
    ASSERT_TRUE(w);
    pump();
    auto b = XbpZemBrowse::of(w.browse);
    ASSERT_TRUE(b);

    field->m(zem::GM::HelpModus) = Value(true);
    ASSERT_TRUE(zem::listwin::openListLookup(def, Value(field), Value("LD4CALLER")));
    pump();
    EXPECT_FALSE(caller->isEnabled()) << "the caller waits for the choice";
    EXPECT_TRUE(w.dialog->getTitle().ends_with(" (Auswahl)")) << w.dialog->getTitle();
    b->TBGOTop();
    b->refreshAll();
    pump();
    const std::string first = xb::trimBlanks(zem::listwin::fieldOf("OWNCH", "TITEL").toStr());
    // What the list runs for the row chosen while it chooses for a field.
    xb::evalBlock(xb::readMember(Value(w.dialog), "ZemSelectFunc"));
    pump();
    ASSERT_EQ(calls, std::vector<std::string>{"choose:" + first + ":field"});
    EXPECT_EQ(xb::trimBlanks(field->editBuffer()), "") << "not the returned field";
    EXPECT_TRUE(caller->isEnabled()) << "the lookup ended";
    EXPECT_FALSE(field->m(zem::GM::HelpModus).toBool());
    ASSERT_TRUE(zem::ZemMasken::find(Value("LD4"))) << "the list stays open";

    w.dialog->callSlot("close", Value(), Value());
    pump();
    EXPECT_EQ(calls.back(), "close") << "the list's own close again";
    EXPECT_FALSE(zem::ZemMasken::find(Value("LD4")));
    EXPECT_FALSE(dbe::areaByAlias("OWNCH"));
}

TEST_F(ListMask, ListWindowAsPicture)
{
    auto d = list("551", true);
    d->m(ZM::OptionsMenue) = Value(std::make_shared<xbp::XbpMenu>());
    d->m(ZM::DruckMenue) = Value(std::make_shared<xbp::XbpMenu>());
    d->m(ZM::ZEMLAstCols) = Value(zem::AtoMemo(Value::array({Value::array({Value("TITEL"), Value(""), Value("Titel")}),
                                                             Value::array({Value("AUTOR"), Value(""), Value("Autor")}),
                                                             Value::array({Value("PREIS"), Value(""), Value("Preis")})})));
    zem::TbNewArgs a;
    a.tbProNr = Value(551);
    a.rights = Value("KLMNS");
    a.maske = Value("551M");
    a.selectArr = Value::array();
    auto b = tbNew(*d, a);
    d->show();
    drain();
    b->refreshAll();
    drain();
    QPixmap shot = d->widget()->grab();
    const QString path = (QString(MASK_GALLERY_DIR) + QStringLiteral("/mask_list_window.png"));
    ASSERT_TRUE(shot.save(path));
    EXPECT_GT(QFileInfo(path).size(), 2000);
}

}  // namespace
}  // namespace masktest
