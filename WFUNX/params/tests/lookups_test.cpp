// Every list built on the list description opened as the F1 lookup of an edit field: the list comes up in
// choose mode over the disabled mask of the field; Enter on a row writes the row's returned field into
// the field, closes the list, releases the mask and runs the field's check; Esc closes the list, leaves
// the field as it was and releases the mask too. Pressed as keys on the windows, the focus is back in the
// field after either and what the user types goes there.
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/params/tests/paramfixture.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/testsupport/keys.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"

#include <QApplication>

#include <set>

namespace paramtest {
using namespace keytest;
namespace {

constexpr const char* kMask = "LOOKUPTEST";

struct Case {
    const char* lookup;    // the registered lookup function
    const char* list;      // the list's mask name
    const char* table;     // its table, opened as NeUse opens it
    const char* dir;
    const char* ext;
    const char* returned;  // the field handed back
    const char* seed;      // the value of the row appended for the choice
    const char* scope;     // KENNUNG of the row (scoped lists), or nullptr
};

const Case kCases[] = {
    {"AversandVorHlp", "101", "Akondvor", "D", nullptr, "KONDITION", "POST", "KV"},
    {"ALieferVorHlp", "102", "Akondvor", "D", nullptr, "KONDITION", "FREI", "KL"},
    {"AZahlVorHlp", "103", "Akondvor", "D", nullptr, "KONDITION", "30T", "KZ"},
    {"WparaKOntenHlp", "120", "WkontenH", nullptr, nullptr, "KONTO", "4711", nullptr},
    {"WparaDatevKOntenHlp", "120", "Wkonten", nullptr, nullptr, "KONTO", "8400", nullptr},
    {"AsprachenHlp", "108", "Wsprache", "D", nullptr, "SPRACHE", "ITA", nullptr},
    {"LaenderHlp", "109", "ALcodes", "D", nullptr, "LCODE", "XY", nullptr},
    {"WparaAGrpCodesHlp", "155", "Agrp", nullptr, nullptr, "GRUPPE", "BUCH", "A"},
    {"WparaAEinCodesHlp", "155", "Agrp", nullptr, nullptr, "GRUPPE", "KG", "E"},
    {"WparaKGrpCodesHlp", "155", "Agrp", nullptr, nullptr, "GRUPPE", "VERL", "K"},
    {"WparaKStGrpCodesHlp", "155", "Agrp", nullptr, nullptr, "GRUPPE", "200", "3"},
    {"WparaVkGruppenHlp", "155", "Agrp", nullptr, nullptr, "GRUPPE", "9", "P"},
    {"TxtSCconfigHlp", "903", "TxtShcut", "S", "R", "BEMERKUNG", "Gruß", nullptr},
    {"WordconfigHlp", "904", "WordCfg", "S", "R", "VORGABE", "S:\\vorlagen\\brief.dotx", nullptr},
    {"AnrconfigHlp", "905", "AnrCfg", "D", nullptr, "KUERZEL", "FRAU", nullptr},
};

class ListLookups : public ParamTest {
protected:
    // Appends the row to choose, as another workstation would.
    static void seed(const Case& c)
    {
        const int keep = dbe::Select();
        ASSERT_TRUE(zem::NeUse(Value(c.table), Value("SEED"), c.dir ? Value(c.dir) : Value(), c.ext ? Value(c.ext) : Value()));
        ASSERT_TRUE(zem::NeAppend(Value("SEED")));
        auto* wa = dbe::areaByAlias("SEED");
        const int pos = wa->fieldPos(c.returned);
        const bool numeric = wa->structure()[size_t(pos - 1)].type == 'N';
        dbe::FieldPut(c.returned, numeric ? Value(std::stod(c.seed)) : Value(c.seed));
        if (c.scope)
            dbe::FieldPut("KENNUNG", Value(c.scope));
        EXPECT_TRUE(zem::NeCommit(Value("SEED")));
        zem::NeUnlock(Value("SEED"));
        zem::NeUse(Value(), Value("SEED"));
        dbe::DbSelectArea(keep);
    }

    // The mask with the field whose F1 opens the list; its check counts its runs.
    std::shared_ptr<zem::XbpGet> openMask(const char* lookup)
    {
        zem::GuiOpen o;
        o.titel = Value("Auswahlprüfung");
        o.task = Value(false);
        o.disp = Value(true);
        o.profil = Value(kMask);
        mask = zem::GuiStdOPen(o);
        auto grp = zem::listwin::maskGroup(*mask, Value(kMask), std::string(), 120);
        grp->Grptxt({.titel = Value("Wert :")});
        auto f = grp->GrpField({.len = Value(40), .help = Value(lookup)});
        f->m(GM::postBlock) = Value(xb::makeBlock([this](xb::Args) {
            ++checks;
            return Value(true);
        }));
        controller = zem::listwin::controllerOver(mask);
        zem::ZemMskNew(*mask, Value(controller), Value(), Value("KLMNS"));
        controller->Rootmaske = Value(kMask);
        xb::xbp::setAppFocus(f);
        f->setInputFocus();
        drain();
        return f;
    }

    void pressF1(const std::shared_ptr<zem::XbpGet>& f)
    {
        xb::xbp::postAppEvent(xb::xbe::P_Keyboard, Value(xb::xbe::K_F1), Value(), f);
        drain();
    }

    // The list's browse standing on the seeded row.
    std::shared_ptr<zem::XbpZemBrowse> onSeed(const Case& c, const std::shared_ptr<zem::XbpZemDialog>& list)
    {
        auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value(c.list)));
        if (!b)
            return nullptr;
        auto* wa = dbe::areaByAlias(list->cargo[2].toStr());
        if (!wa)
            return nullptr;
        b->TBGOTop();
        while (text(wa->fieldGet(wa->fieldPos(c.returned))) != c.seed)
            if (b->TBSKIPPER(1) != 1)
                return nullptr;
        b->refreshAll();
        drain();
        return b;
    }

    // A key typed in the list's browse.
    static void pressIn(const std::shared_ptr<zem::XbpZemBrowse>& b, int key)
    {
        xb::xbp::setAppFocus(b);
        xb::xbp::postAppEvent(xb::xbe::P_Keyboard, Value(key), Value(), b);
        drain();
        drain();
    }

    static std::string text(const Value& v) { return xb::trimBlanks(v.isNumeric() ? xb::xbStr(v) : v.toStr()); }

    int counter() const { return int(mask->m(zem::ZM::zemModalCounter).toNum()); }

    std::shared_ptr<zem::XbpZemDialog> mask;
    std::shared_ptr<zem::XbpGetController> controller;
    int checks = 0;
};

TEST_F(ListLookups, EachListHandsItsRowBackOrLeavesTheFieldOnEsc)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.lookup);
        ASSERT_TRUE(xb::isFunctionRegistered(c.lookup));
        seed(c);
        auto f = openMask(c.lookup);
        checks = 0;

        // Chosen with Enter.
        pressF1(f);
        auto list = window(c.list);
        ASSERT_TRUE(list) << "the list opened for the lookup";
        EXPECT_TRUE(list->getTitle().ends_with(" (Auswahl)")) << list->getTitle();
        EXPECT_TRUE(f->m(GM::HelpModus).toBool());
        EXPECT_EQ(counter(), 1) << "the field's mask waits for the choice";
        auto b = onSeed(c, list);
        ASSERT_TRUE(b);
        pressIn(b, xb::xbe::K_ENTER);
        EXPECT_EQ(text(f->m(GM::value)), c.seed);
        EXPECT_FALSE(window(c.list)) << "the list closed with the choice";
        EXPECT_FALSE(f->m(GM::HelpModus).toBool());
        EXPECT_EQ(counter(), 0) << "the mask is released";
        EXPECT_TRUE(mask->isEnabled());
        EXPECT_GE(checks, 1) << "the field's check ran on the value";

        // Left with Esc: the field keeps its value.
        const Value before = f->m(GM::value);
        pressF1(f);
        list = window(c.list);
        ASSERT_TRUE(list);
        b = zem::XbpZemBrowse::of(zem::MskGetTb(Value(c.list)));
        ASSERT_TRUE(b);
        pressIn(b, xb::xbe::K_ESC);
        EXPECT_FALSE(window(c.list)) << "Esc closed the list";
        EXPECT_EQ(text(f->m(GM::value)), text(before));
        EXPECT_FALSE(f->m(GM::HelpModus).toBool());
        EXPECT_EQ(counter(), 0);
        EXPECT_TRUE(mask->isEnabled());

        zem::ZemClose(*mask);
        drain();
        ASSERT_FALSE(window(kMask));
    }
}

// F1 in the field and Esc in the list as keys on the windows: the list closes, the mask is in front with
// the focus in the field, and the next keys the user types go into it.
TEST_F(ListLookups, AfterEscTheUserTypesOnInTheField)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.lookup);
        auto f = openMask(c.lookup);
        press(mask, Qt::Key_F1);
        auto list = window(c.list);
        ASSERT_TRUE(list && list->isVisible()) << "F1 opened the list";
        EXPECT_TRUE(f->m(GM::HelpModus).toBool());
        press(list, Qt::Key_Escape);
        EXPECT_FALSE(window(c.list)) << "Esc closed the list";
        EXPECT_EQ(counter(), 0) << "the mask is released";
        EXPECT_EQ(xb::xbp::appFocus(), f) << "the focus is in the field";
        EXPECT_EQ(QApplication::activeWindow(), mask->widget()) << "the mask is in front";
        const std::string before = f->editBuffer();
        typeText(mask, "QZ");
        EXPECT_EQ(xb::trimBlanks(f->editBuffer()).substr(0, 2), "QZ") << "typed into the field: " << f->editBuffer()
                                                                      << ", before: " << before;
        zem::ZemClose(*mask);
        settle();
        ASSERT_FALSE(window(kMask));
    }
}

// A list open already when F1 is pressed: the same window comes to the front in choose mode; the choice
// or Esc ends only the lookup, and the list stays open as it was, its title, close and choice its own.
TEST_F(ListLookups, AnOpenListIsFrontedSwitchedIntoChoosingAndBack)
{
    struct Open {
        const char* opener;  // the list's own function
        const char* lookup;
    };
    const Open kOpen[] = {{"Asprachen", "AsprachenHlp"}, {"Laender", "LaenderHlp"}, {"AZahlVor", "AZahlVorHlp"},
                          {"WparaKOnten", "WparaKOntenHlp"}};
    for (const Open& o : kOpen) {
        SCOPED_TRACE(o.lookup);
        const Case* found = nullptr;
        for (const Case& c : kCases)
            if (std::string(c.lookup) == o.lookup)
                found = &c;
        ASSERT_TRUE(found);
        const Case& c = *found;
        seed(c);
        xb::callFunction(o.opener, xb::Args());
        drain();
        auto list = window(c.list);
        ASSERT_TRUE(list) << "the list is open before the lookup";
        const std::string title = list->getTitle();
        const Value ownClose = xb::readMember(Value(list), "close");
        auto f = openMask(c.lookup);

        // Chosen with Enter: the value goes to the field, the list stays open and is its own again.
        pressF1(f);
        EXPECT_EQ(window(c.list).get(), list.get()) << "the open list, not a second one";
        EXPECT_TRUE(list->getTitle().ends_with(" (Auswahl)")) << list->getTitle();
        EXPECT_TRUE(f->m(GM::HelpModus).toBool());
        EXPECT_EQ(counter(), 1);
        EXPECT_FALSE(mask->isEnabled());
        auto b = onSeed(c, list);
        ASSERT_TRUE(b);
        pressIn(b, xb::xbe::K_ENTER);
        EXPECT_EQ(text(f->m(GM::value)), c.seed);
        ASSERT_EQ(window(c.list).get(), list.get()) << "the list stays open";
        EXPECT_EQ(list->getTitle(), title);
        EXPECT_TRUE(xb::readMember(Value(list), "close").identical(ownClose)) << "its own close again";
        EXPECT_FALSE(f->m(GM::HelpModus).toBool());
        EXPECT_EQ(counter(), 0);
        EXPECT_TRUE(mask->isEnabled());

        // Left with Esc: the lookup ends, the list stays, the field keeps its value.
        const Value before = f->m(GM::value);
        pressF1(f);
        EXPECT_TRUE(list->getTitle().ends_with(" (Auswahl)"));
        pressIn(b, xb::xbe::K_ESC);
        ASSERT_EQ(window(c.list).get(), list.get());
        EXPECT_EQ(list->getTitle(), title);
        EXPECT_EQ(text(f->m(GM::value)), text(before));
        EXPECT_FALSE(f->m(GM::HelpModus).toBool());
        EXPECT_EQ(counter(), 0);
        EXPECT_TRUE(mask->isEnabled());

        // Its own close closes it again.
        zem::ZemClose(*mask);
        close(list);
        EXPECT_FALSE(window(c.list));
    }
}

}  // namespace
}  // namespace paramtest

namespace paramtest {
namespace {

// The group lists share the mask "155": a lookup of one group while the list of another is open chooses
// from the rows of the field's group under its title, and the open list shows its own group again after
// the choice or Esc.
TEST_F(ListLookups, AGroupListOpenForAnotherGroupChoosesFromTheFieldsGroup)
{
    const Case* articles = nullptr;
    const Case* customers = nullptr;
    for (const Case& c : kCases) {
        if (std::string(c.lookup) == "WparaAGrpCodesHlp")
            articles = &c;
        if (std::string(c.lookup) == "WparaKGrpCodesHlp")
            customers = &c;
    }
    ASSERT_TRUE(articles && customers);
    seed(*articles);
    seed(*customers);
    xb::callFunction("WparaAGrpCodes", xb::Args());
    drain();
    auto list = window("155");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->getTitle(), "Artikel Gruppen");
    auto* wa = dbe::areaByAlias(list->cargo[2].toStr());
    ASSERT_TRUE(wa);
    // The KENNUNG of every row the list shows.
    const auto shown = [&] {
        std::set<std::string> groups;
        auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value("155")));
        b->TBGOTop();
        do
            groups.insert(xb::trimBlanks(wa->fieldGet(wa->fieldPos("KENNUNG")).toStr()));
        while (b->TBSKIPPER(1) == 1);
        return groups;
    };
    ASSERT_EQ(shown(), std::set<std::string>{"A"});

    for (const int key : {xb::xbe::K_ENTER, xb::xbe::K_ESC}) {
        SCOPED_TRACE(key);
        auto f = openMask(customers->lookup);
        const Value before = f->m(GM::value);
        pressF1(f);
        EXPECT_EQ(window("155").get(), list.get()) << "the open list, not a second one";
        EXPECT_EQ(list->getTitle(), "Kunden Gruppen (Auswahl)");
        EXPECT_EQ(shown(), std::set<std::string>{"K"});
        auto b = onSeed(*customers, list);
        ASSERT_TRUE(b) << "the customer group is offered";
        pressIn(b, key);
        EXPECT_EQ(text(f->m(GM::value)), key == xb::xbe::K_ENTER ? std::string(customers->seed) : text(before));
        ASSERT_EQ(window("155").get(), list.get()) << "the list stays open";
        EXPECT_EQ(list->getTitle(), "Artikel Gruppen");
        EXPECT_EQ(shown(), std::set<std::string>{"A"}) << "its own group again";
        EXPECT_EQ(counter(), 0);
        EXPECT_TRUE(mask->isEnabled());
        zem::ZemClose(*mask);
        drain();
    }

    // A new row of the list belongs to its own group again.
    auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value("155")));
    ASSERT_TRUE(b);
    const Value newRow = b->m(zem::TB::NewRecordfunc);
    ASSERT_TRUE(newRow.isBlock());
    EXPECT_NE(newRow.asBlock()->text().find("'A'"), std::string::npos) << newRow.asBlock()->text();
    close(list);
    EXPECT_FALSE(window("155"));
}

}  // namespace
}  // namespace paramtest
