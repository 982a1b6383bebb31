// The sort orders and selection criteria of list prints over an installation's dictionary and a selection
// profile table: which orders and criteria are offered, the dialog's layout, how it ends, what it gives
// back, and the date test of the criteria functions.
#include "WFUNX/mask/tests/maskfixture.h"

#include "WFUNX/browse/inalias.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/output/outputfunctions.h"
#include "WFUNX/output/selindex.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/order.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"

#include <algorithm>

#include <QFileInfo>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

namespace masktest {
namespace {

namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

// ARTIKEL: three tags, one without a description; EINS: one described tag.
Value call(const char* name, std::vector<Value> args) { return xb::callFunction(name, xb::Args(args)); }

// INTERN has an empty description column, so it is not offered as a sort order. The confirming
// test puts ART on this order before each dialog: a choice can only lead to ARTNR or TITEL, so
// INTERN found afterwards shows that the dialog left the order alone.
const char* kArtikel = R"(@ ARTIKEL | Artikel
F ARTNR  C 10 | Artikelnummer
F TITEL  C 30 | Titel
F DATUM  D  8 | Erscheinungsdatum
I ARTNR | UPPER(ARTNR) | Artikelnummer
I INTERN | DTOS(DATUM) |
I TITEL | UPPER(TITEL) | Titel
)";
// With a single described tag there is no choice of order, so cases on this table show the
// criteria without the radio group.
const char* kEins = R"(@ EINS | Eine Sortierung
F NR C 4 | Nummer
I NR | NR | Nummer
)";

// Runs the modal dialog without a user. The hook installed in SetUp receives the view of the open
// dialog, keeps it in seen, counts it and calls the answer of the current case. Each answer in
// these tests posts an event that ends the dialog; without one choose would not come back.
class SelIndex : public MaskFixture {
protected:
    std::vector<const char*> dictionaryFiles() const override
    {
        return {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "USERDEF.txt", "DATAREF.txt", "SELPROFI.txt"};
    }
    std::map<std::string, std::string> ownFiles() const override
    {
        return {{"KUNDEN.txt", dicttest::kKunden}, {"ARTIKEL.txt", kArtikel}, {"EINS.txt", kEins}};
    }
    void SetUp() override
    {
        MaskFixture::SetUp();
        zem::registerMaskRegistryFunctions();
        zem::registerOutputFunctions();
        zem::MskResetRegistry();
        zem::ZemDef().set(zem::ZD::ZemTEstWindow, Value(true));
        zem::ZemDef().setFs(zem::fs::PixelsPerChar, Value(6.5));
        zem::ZemDef().setFs(zem::fs::LabelHeight, Value(20));
        zem::ZemDef().setFs(zem::fs::LabelColumn, Value(10));
        zem::ZemDef().setFs(zem::fs::RowHeight, Value(25));
        zem::ZemDef().setFs(zem::fs::ButtonOffset, Value(15));
        // The rows are uneven on purpose: the lower-case "d" and the blanks around " TITEL " must
        // be gone when PrGetSelekt returns them. Group 580 has a record without criteria, while
        // 999, used by several tests, has no record at all.
        dicttest::fill(dicttest::path("SELPROFI", "S", "R"),
                       {profile(560, {crit("Erschienen von", "d", 10, "DATUM"), crit("Erschienen bis", "D", 10, "DATUM")}),
                        profile(561, {crit("Titel", "C", 20, " TITEL "), crit("Preis", "N", 12, "Preis(ARTNR)"),
                                      crit("Flag", "L", 1, "X")}),
                        profile(570, {crit("Stichtag", "D", 10, "DATUM")}), profile(580, {}),
                        profile(2000, {crit("Name", "C", 20, "NAME")})});
        // The dialog tests pass the alias ART whatever table they name. The table name only
        // selects the sort orders from the dictionary; criteria sources and the controlling order
        // refer to this open area.
        ASSERT_TRUE(zem::NeUse(Value("ARTIKEL"), Value("ART")));
        // The lambda captures this, so the hook is valid only as long as the fixture. The former
        // hook is kept for TearDown to put back.
        previousHook = zem::setSelIndexHook([this](const zem::SelIndexView& v) {
            seen = v;
            ++dialogs;
            if (answer)
                answer(v);
        });
    }
    void TearDown() override
    {
        // Must happen before the fixture object goes, or a later dialog would call into a
        // destroyed test.
        zem::setSelIndexHook(previousHook);
        zem::NeUse(Value(), Value("ART"));
        zem::MskResetRegistry();
        MaskFixture::TearDown();
    }
    static Value crit(const char* label, const char* type, double width, const char* source)
    {
        // The order label, type, width, source is also the order of the entries PrGetSelekt
        // returns. A confirmed dialog adds the entered value as a fifth entry.
        return Value::array({Value(label), Value(type), Value(width), Value(source)});
    }
    static std::map<std::string, Value> profile(double group, std::vector<Value> criteria)
    {
        // One SELPROFI record. The criteria are stored as memo text made by AtoMemo; an empty list
        // is stored as an empty string, not as the text of an empty array.
        return {{"PRGRUPPE", Value(group)},
                {"PROFILE", Value(criteria.empty() ? std::string() : zem::AtoMemo(Value::array(std::move(criteria))))}};
    }
    static std::string pairs(const Value& list)
    {
        // Flattens a list of pairs for comparison, for example "KUNR=Nummer NAME=Name". An empty
        // list gives an empty string, which the cases use for "no sort orders".
        std::string out;
        for (const Value& e : list.asArray().items)
            out += (out.empty() ? "" : " ") + e[0].toStr() + "=" + e[1].toStr();
        return out;
    }
    static std::string criteria(const Value& list)
    {
        // Writes each criterion as its entries in braces, joined by commas. Numbers are cut to
        // integers, so the width 10 reads "10" and not a padded or decimal form. A criterion left
        // empty by the user ends in a comma, as in "{Preis,N,12,Preis(ARTNR),}".
        std::string out;
        for (const Value& c : list.asArray().items) {
            std::string one;
            for (const Value& e : c.asArray().items)
                one += (one.empty() ? "" : ",") + (e.isNumeric() ? std::to_string(int(e.asNum())) : e.toStr());
            out += "{" + one + "}";
        }
        return out;
    }
    // What the user leaves in a field.
    static void keys(const std::shared_ptr<zem::XbpGet>& f, const std::string& text)
    {
        // Typing is replaced by setting the value and the edit buffer together, so the field is
        // consistent whichever of the two is read when the dialog is confirmed.
        f->m(zem::GM::value) = Value(text);
        f->SetEditBuffer(Value(text));
    }
    // The key is queued, not handled at once, so an answer can post it from inside the hook and
    // return before the dialog reacts.
    static void key(const xbp::PartRef& to, int k) { xbp::postAppEvent(xbe::P_Keyboard, Value(k), Value(), to); }
    // Runs one dialog and hands back its result. seen and dialogs are reset first: when no dialog
    // opens, the count stays 0 and seen.window stays empty, and nothing of the previous case can
    // be mistaken for this one.
    Value choose(const char* table, const char* prof, std::function<void(const zem::SelIndexView&)> how)
    {
        answer = std::move(how);
        seen = {};
        dialogs = 0;
        Value r = zem::PrChooseSelIndex(Value(table), Value("ART"), Value(prof), Value("Artikelliste"));
        drain();
        return r;
    }

    // Read after the dialog has ended as well: title, captions and the list of fields can still be
    // examined through the view, although isCreated() is false by then.
    zem::SelIndexView seen;
    int dialogs = 0;
    std::function<void(const zem::SelIndexView&)> answer;
    zem::SelIndexHook previousHook;
};

// A table's name is taken without regard to case and surrounding blanks, and orders are returned
// only when at least two described tags exist. The lookup must leave no trace in the work areas,
// which is checked for the empty results too.
TEST_F(SelIndex, SortOrdersOfATableFromTheDictionary)
{
    struct Case {
        Value table;
        const char* expect;
    } cases[] = {
        {Value("KUNDEN"), "KUNR=Nummer NAME=Name"},
        {Value(" kunden "), "KUNR=Nummer NAME=Name"},
        {Value("ARTIKEL"), "ARTNR=Artikelnummer TITEL=Titel"},  // the tag without a description is left out
        {Value("EINS"), ""},                                    // one sort order is no choice
        {Value("KUND"), ""},                                    // a prefix of a name is another table
        {Value("NIRGENDS"), ""},
        {Value(), ""},
    };
    const int before = dbe::Select();
    for (const Case& c : cases) {
        EXPECT_EQ(pairs(zem::PrGetIndex(c.table)), c.expect) << c.table.toStr();
        EXPECT_EQ(dbe::Select(), before) << "the work area is selected again";
        // Select with an alias gives 0 when no work area carries it.
        EXPECT_EQ(dbe::Select("PRGETIDX"), 0) << "the dictionary is closed again";
    }
    // The function registered for macros must give the same list as the direct call.
    EXPECT_EQ(pairs(call("PrGetIndex", {Value("KUNDEN")})), "KUNR=Nummer NAME=Name");
}

// The record is found by the leading number of the profile name, so "560_I" reads group 560 and
// "2000UMS" reads group 2000. The type letter comes back in upper case. An existing group with an
// empty memo and a missing group both give an empty list.
TEST_F(SelIndex, CriteriaOfAProfile)
{
    struct Case {
        const char* profile;
        const char* expect;
    } cases[] = {
        {"560", "{Erschienen von,D,10,ART->DATUM}{Erschienen bis,D,10,ART->DATUM}"},
        {"560_I", "{Erschienen von,D,10,ART->DATUM}{Erschienen bis,D,10,ART->DATUM}"},
        // A field name is trimmed behind the alias, an expression stays as it is.
        {"561", "{Titel,C,20,ART->TITEL}{Preis,N,12,Preis(ARTNR)}{Flag,L,1,ART->X}"},
        {"2000UMS", "{Name,C,20,ART->NAME}"},
        {"580", ""},
        {"999", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(criteria(zem::PrGetSelekt(Value(c.profile), Value("ART"))), c.expect) << c.profile;
    EXPECT_EQ(dbe::Select("SELPROFI"), 0) << "the profile table is closed again";

    // Without the table: no criteria.
    fsys::remove(dicttest::path("SELPROFI", "S", "R"));
    EXPECT_EQ(criteria(zem::PrGetSelekt(Value("560"), Value("ART"))), "");
}

// Covers the four combinations of sort orders and criteria. With neither, no dialog opens and the
// result is nil; in the other cases Esc ends the dialog, so the result is nil there too and
// dialogs tells them apart.
TEST_F(SelIndex, TheDialogOffersWhatTheTableAndProfileHave)
{
    struct Case {
        const char* what;
        const char* table;
        const char* profile;
        bool dialog, radio, group;
        std::vector<std::string> labels;  // the criteria, one row each
    } cases[] = {
        {"nothing to offer", "EINS", "580", false, false, false, {}},
        {"sort orders only", "KUNDEN", "999", true, true, false, {}},
        {"criteria only", "EINS", "560", true, false, true, {"Erschienen von:", "Erschienen bis:"}},
        {"both", "ARTIKEL", "561", true, true, true, {"Titel:", "Preis:", "Flag:"}},
    };
    for (const Case& c : cases) {
        bool editable = true;
        std::vector<std::string> shownLabels;
        // Widget states and positions can be read only while the dialog is open, so they are
        // gathered here into locals and compared after choose has returned.
        const Value r = choose(c.table, c.profile, [&](const zem::SelIndexView& v) {
            // Every entry is open to the user.
            editable = !v.radio || v.radio->isEnabled();
            // An empty entry stands for a criterion that has a label but no entry field; it does
            // not count as locked.
            for (const auto& f : v.fields)
                editable = editable && (!f || f->isEnabled());
            // The criteria's labels as they stand on the screen, from the top.
            QWidget* top = v.window->widget();
            std::vector<std::pair<int, std::string>> placed;
            // Goes down the tree of parts, since the labels may sit inside nested groups. Only
            // captions ending in a colon are taken, which leaves out a heading such as
            // "Sortierfolge". The std::function is captured by reference so that the lambda can
            // call itself.
            std::function<void(const xbp::PartRef&)> walk = [&](const xbp::PartRef& p) {
                for (const auto& ch : p->childList()) {
                    if (auto l = std::dynamic_pointer_cast<xbp::XbpStatic>(ch); l && ch->widget()) {
                        const std::string cap = l->caption.isString() ? l->caption.asStr() : std::string();
                        if (cap.ends_with(":"))
                            placed.push_back({ch->widget()->mapTo(top, QPoint(0, 0)).y(), cap});
                    }
                    walk(ch);
                }
            };
            walk(v.window->drawingArea());
            // The order of the children says nothing about the screen, so labels are sorted by
            // their height within the window. mapTo made these heights comparable across different
            // parents.
            std::stable_sort(placed.begin(), placed.end());
            for (const auto& [y, cap] : placed)
                shownLabels.push_back(cap);
            key(v.ok, 27);
        });
        EXPECT_EQ(shownLabels, c.labels) << c.what;
        EXPECT_TRUE(r.isNil()) << c.what;
        EXPECT_EQ(dialogs, c.dialog ? 1 : 0) << c.what;
        // Everything below reads seen, which is empty when no dialog was opened.
        if (!c.dialog)
            continue;
        ASSERT_TRUE(seen.window) << c.what;
        EXPECT_EQ(seen.window->getTitle(), "Artikelliste") << c.what;
        // The dialog is registered under the profile name with "PR" added, for example "560PR".
        // The pointer 0 further down shows that the name is free again after the end.
        EXPECT_EQ(seen.window->maske(), std::string(c.profile) + "PR") << c.what;
        EXPECT_FALSE(seen.window->isCreated()) << c.what << ": the dialog is gone";
        EXPECT_EQ(zem::ZemMasken::GetPointer(Value(std::string(c.profile) + "PR")), 0) << c.what;
        EXPECT_EQ(bool(seen.radio), c.radio) << c.what;
        if (seen.radio) {
            EXPECT_EQ(seen.radio->caption.toStr(), "Sortierfolge") << c.what;
            // Beside a criteria group the radio group takes 50 percent of the width; alone it
            // takes all 100 and changes its alignment from "M" to "L".
            EXPECT_EQ(seen.radio->Proz_X.toNum(), c.group ? 50 : 100) << c.what;
            EXPECT_EQ(seen.radio->Ausrichtung.toStr(), c.group ? "M" : "L") << c.what;
            EXPECT_EQ(seen.radio->Proz_y.toNum(), 100) << c.what;
        }
        EXPECT_EQ(seen.fields.size(), c.labels.size()) << c.what;
        EXPECT_TRUE(editable) << c.what;
    }
    // The criteria of "both": text, number, and a kind without an entry field.
    ASSERT_EQ(seen.fields.size(), 3u);
    // seen still holds the view of the last case, so "both" has to remain the last entry of the
    // table for these checks.
    EXPECT_TRUE(seen.fields[0] && seen.fields[1]);
    EXPECT_FALSE(seen.fields[2]) << "type L gets a label but no field";
}

// OK, Enter and a click on the window confirm; Esc and closing give nil. A confirmed result holds
// the description of the chosen order, empty when none was offered, and then the full list of
// criteria. Unfilled criteria stay in the list with an empty value, so a position in the result
// matches the position in the profile.
TEST_F(SelIndex, ConfirmingGivesTheOrderAndTheCriteriaInProfileOrder)
{
    // OrdSetFocus below works on the selected work area, so ART must be selected for the whole
    // test.
    zem::InAlias in("ART");
    struct Case {
        const char* what;
        const char* table;
        const char* profile;
        std::function<void(const zem::SelIndexView&)> how;
        const char* description;  // nullptr: no result
        // nullptr stands for the Stichtag criterion with today's date, which the loop puts
        // together.
        const char* criteria;
        const char* order;  // the controlling order of ART afterwards
    };
    const std::string today = xb::dtoc(xb::Date::today());
    const Case cases[] = {
        {"second sort order by a click and OK", "ARTIKEL", "999",
         [](const zem::SelIndexView& v) {
             // The number counts the offered orders from 1, not the tags: 2 is TITEL, although
             // TITEL is the third tag of the table, because INTERN is not offered.
             v.radio->setData(Value(2));
             xbp::postAppEvent(xbe::P_Activate, Value(), Value(), v.ok);
         },
         "Titel", "", "TITEL"},
        {"first sort order by Enter", "ARTIKEL", "999",
         [](const zem::SelIndexView& v) { key(v.radio->radioButtons()[0], 13); }, "Artikelnummer", "", "ARTNR"},
        {"both filled, Enter", "EINS", "560",
         [](const zem::SelIndexView& v) {
             keys(v.fields[0], "01.01.2026");
             keys(v.fields[1], "31.12.2026");
             key(v.fields[1], 13);
         },
         "", "{Erschienen von,D,10,ART->DATUM,01.01.2026}{Erschienen bis,D,10,ART->DATUM,31.12.2026}", "INTERN"},
        {"only the second filled: the first keeps its place", "EINS", "560",
         [](const zem::SelIndexView& v) {
             keys(v.fields[1], "31.12.2026");
             key(v.fields[1], 13);
         },
         "", "{Erschienen von,D,10,ART->DATUM,}{Erschienen bis,D,10,ART->DATUM,31.12.2026}", "INTERN"},
        {"a text criterion upper case, a click on the window", "ARTIKEL", "561",
         [](const zem::SelIndexView& v) {
             v.radio->setData(Value(2));
             // Blanks and lower case are typed on purpose; the result must hold "FAUST".
             keys(v.fields[0], "  faust ");
             xbp::postAppEvent(xbe::M_LbClick, Value::array({Value(1), Value(1)}), Value(), v.window);
         },
         "Titel", "{Titel,C,20,ART->TITEL,FAUST}{Preis,N,12,Preis(ARTNR),}{Flag,L,1,ART->X,}", "TITEL"},
        {"one date starts with today", "EINS", "570",
         [](const zem::SelIndexView& v) {
             // Nothing is entered here. A profile with one date criterion starts with today's
             // date, whereas the case above with two date criteria leaves the untouched first one
             // empty.
             xbp::postAppEvent(xbe::P_Activate, Value(), Value(), v.ok); }, "",
         nullptr, "INTERN"},
        {"Esc after typing", "ARTIKEL", "560",
         [](const zem::SelIndexView& v) {
             // An order is picked before Esc to show that the choice takes effect only on
             // confirming: ART must still be on INTERN.
             v.radio->setData(Value(2));
             keys(v.fields[0], "01.01.2026");
             key(v.fields[0], 27);
         },
         nullptr, "", "INTERN"},
        {"the window closed", "ARTIKEL", "560",
         [](const zem::SelIndexView& v) { xbp::postAppEvent(xbe::P_Close, Value(), Value(), v.window); }, nullptr, "",
         "INTERN"},
    };
    for (const Case& c : cases) {
        // Each case starts from the order that the dialog cannot select, so no result is carried
        // over from the case before.
        dbe::OrdSetFocus(Value("INTERN"));
        const Value r = choose(c.table, c.profile, c.how);
        ASSERT_EQ(dialogs, 1) << c.what;
        EXPECT_FALSE(seen.window->isCreated()) << c.what;
        if (!c.description) {
            EXPECT_TRUE(r.isNil()) << c.what;
        } else {
            ASSERT_TRUE(r.isArray()) << c.what;
            EXPECT_EQ(r[0].toStr(), c.description) << c.what;
            const std::string expect =
                c.criteria ? c.criteria : "{Stichtag,D,10,ART->DATUM," + today + "}";
            EXPECT_EQ(criteria(r[1]), expect) << c.what;
        }
        // Called with nil, OrdSetFocus reports the current order without changing it.
        EXPECT_EQ(xb::trimBlanks(dbe::OrdSetFocus(Value()).toStr()), c.order) << c.what;
    }
}

TEST_F(SelIndex, DateTest)
{
    // An empty text becomes an empty date, which serves both as a missing record date and as an
    // open bound.
    const auto d = [](const char* text) { return Value(xb::ctod(text)); };
    struct Case {
        Value date, from, to;
        bool expect;
    } cases[] = {
        {d(""), d("01.01.2026"), d("31.01.2026"), true},    // an empty date passes
        {d(""), d("31.01.2026"), d("01.01.2026"), true},
        {d("15.01.2026"), d(""), d(""), true},               // open bounds
        {d("01.01.2026"), d("01.01.2026"), d("31.01.2026"), true},  // bounds inclusive
        {d("31.01.2026"), d("01.01.2026"), d("31.01.2026"), true},
        {d("31.12.2025"), d("01.01.2026"), d("31.01.2026"), false},
        {d("01.02.2026"), d("01.01.2026"), d("31.01.2026"), false},
        {d("01.02.2026"), d("01.01.2026"), d(""), true},
        {d("01.02.2026"), d(""), d("31.01.2026"), false},
        {d("15.01.2026"), d("31.01.2026"), d("01.01.2026"), false},  // from after to: nothing passes
        {d("31.01.2026"), d("31.01.2026"), d("01.01.2026"), false},
    };
    // The date passes when it is empty or lies between the bounds, both included. An empty bound
    // does not limit its side: 01.02.2026 passes from 01.01.2026 with no end, but fails with no
    // start and an end of 31.01.2026. The bounds are not swapped when from is later than to.
    for (const Case& c : cases) {
        EXPECT_EQ(zem::PrCompDat(c.date, c.from, c.to), c.expect)
            << xb::dtoc(c.date.toDate()) << " " << xb::dtoc(c.from.toDate()) << " " << xb::dtoc(c.to.toDate());
        EXPECT_EQ(call("PrCompDat", {c.date, c.from, c.to}).toBool(), c.expect);
    }
}

// Saves one picture with sort orders and criteria (561) and one with sort orders alone (999). The
// check is coarse: the file must be written and exceed 2000 bytes, but its content is not
// compared.
TEST_F(SelIndex, DialogAsPicture)
{
    for (const auto& [profile, name] : {std::pair{"561", "output_selindex.png"}, std::pair{"999", "output_selindex_orders.png"}}) {
        QPixmap shot;
        choose("ARTIKEL", profile, [&shot](const zem::SelIndexView& v) {
            drain();
            // The grab has to come before the Esc below, while the window still has its widget.
            shot = v.window->widget()->grab();
            key(v.ok, 27);
        });
        const QString path = (QString(OUTPUT_GALLERY_DIR) + QStringLiteral("/")) + QString::fromLatin1(name);
        ASSERT_TRUE(shot.save(path));
        EXPECT_GT(QFileInfo(path).size(), 2000);
    }
}

}  // namespace
}  // namespace masktest
