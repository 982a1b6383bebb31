/*
 * Checks how a double click on a column heading sorts the browse over BUECHER, by a permanent
 * index or by a temporary order with the tag TEMP. A test adds a column, lets TbSetRowIndex put a
 * sort block into its HeaderTempIndex, fires the heading's slot and reads back the focused order,
 * the index box and the titles. Other steps call TBgenTempIndex directly to follow the order's
 * file, its scope and a key that fails. The rounds of a table of cases share one browse, so each
 * starts from what the round before left.
 */
#include "WFUNX/browse/tests/searchfixture.h"

#include "WFUNX/browse/columns.h"
#include "WFUNX/browse/upcalls.h"
#include "WFUNX/controls/tests/gallery.h"
#include "platform/os/os.h"
#include "platform/xbp/controls.h"

#include <unistd.h>

#include <fstream>

namespace searchtest {
namespace {

using TempIndexTest = SearchFixture;

// Gives the key expression of the focused order. An area that is not open, has no order layer or
// has no focus gives "", so these three look alike to a caller.
std::string keyOfFocus()
{
    auto* l = dbe::OrderLayer::of(*dbe::areaByAlias("BUECHER"));
    return l && l->focus() ? l->keyText(l->focus()) : "";
}

// A framework column of the browse over a field of BUECHER.
std::shared_ptr<zem::XbpZemColumn> column(XbpZemBrowse& b, const std::string& field, const std::string& caption)
{
    auto col = std::make_shared<zem::XbpZemColumn>();
    // The block holds its own copy of the field name and looks the area up at each call, so it
    // outlives the arguments of column() and gives NIL once BUECHER is closed.
    col->dataLink = Value(xb::makeBlock([field](xb::Args) {
        auto* wa = dbe::areaByAlias("BUECHER");
        return wa ? wa->fieldGet(wa->fieldPos(field)) : Value();
    }));
    col->setPresParam(xbp::colpp::HA_CAPTION, Value(caption));
    b.addColumn(col);
    return col;
}

// The heading's double click as the grid delivers it.
void doubleClick(const std::shared_ptr<zem::XbpZemColumn>& col) { col->heading()->callSlot("LBDBLCLICK", Value(), Value(1)); }

// Function static, because the recorder set into tbGenArrIndex captures nothing. The list outlives
// a test, so its user clears it first.
std::vector<std::string>& arraySorts()
{
    static std::vector<std::string> calls;
    return calls;
}

TEST_F(TempIndexTest, HeadingsSortByColumnType)
{
    // Notes for the memo column; task results: twice the price.
    for (auto [t, note] : {std::pair{"Faust", "b"}, std::pair{"Fabeln", "a"}}) {
        goTitel(t);
        // The notes are written under a record lock, which is released before the browse exists:
        // TbShowCount and followChanges stand back while a record in the area is locked.
        ASSERT_TRUE(dbe::DbRLock());
        dbe::FieldPut("NOTIZ", Value(note));
        dbe::DbUnlock();
    }
    // Ignores the task number passed to it. Doubling keeps the order of the prices, so the task
    // column must sort exactly like byValue.
    xb::registerFunction("TBGETERGEBNIS", [](xb::Args) {
        auto* wa = dbe::areaByAlias("BUECHER");
        return Value(wa->fieldGet(wa->fieldPos("PREIS")).toNum() * 2);
    });
    auto b = browse();
    // Pairs a field with the second key used behind it. The memo case depends on it: the two
    // titles given notes come first, the other five follow by title.
    b->m(TB::TbSekundArr) = Value::array({Value::array({Value("NOTIZ"), Value("upper(BUECHER->TITEL)")})});
    b->m(TB::TbAufgabenTyp) = Value(0);
    // "Die verlorene Ehre" stands before "Die Verwandlung" because the key ignores case; a plain
    // byte comparison would put the capital V first.
    const std::vector<std::string> byTitle = {"Das Schloss", "Der Process", "Die verlorene Ehre", "Die Verwandlung",
                                              "Effi Briest", "Fabeln", "Faust"};
    // Ascending price, shared by three cases. The one without a field sorts str(PREIS+20,8,2) as
    // text: str pads on the left, so text order equals number order while the sum is not negative,
    // which holds for prices down to -20.
    const std::vector<std::string> byValue = {"Die Verwandlung", "Die verlorene Ehre", "Fabeln", "Der Process",
                                              "Das Schloss", "Effi Briest", "Faust"};
    struct Case {
        const char* what;
        const char* fieldExpr;
        const char* type;
        // Empty, or a name starting with "BUECHER->", since the loop cuts off exactly nine
        // characters.
        const char* field;
        const char* expr;
        bool task;
        const char* tag;      // order afterwards
        const char* box;      // index box text afterwards
        std::vector<std::string> order;
    } cases[] = {
        {"a field with a permanent index chooses it", "TITEL", "C", "BUECHER->TITEL", "BUECHER->TITEL", false, "TITEL",
         "Titel", byTitle},
        {"a date field", "ERSCHIEN", "D", "BUECHER->ERSCHIEN", "BUECHER->ERSCHIEN", false, "TEMP", "Erschienen (temp)",
         {"Fabeln", "Faust", "Effi Briest", "Die Verwandlung", "Der Process", "Das Schloss", "Die verlorene Ehre"}},
        {"a numeric field sorts as the values do, negatives included", "PREIS", "N", "BUECHER->PREIS",
         "BUECHER->PREIS", false, "TEMP", "Preis (temp)", byValue},
        {"a numeric column without field: its expression's text", "", "N", "", "str(BUECHER->PREIS+20,8,2)", false,
         "TEMP", "Text (temp)", byValue},
        {"a memo with its secondary key", "NOTIZ", "M", "BUECHER->NOTIZ", "BUECHER->NOTIZ", false, "TEMP",
         "Notiz (temp)",
         {"Fabeln", "Faust", "Das Schlo", "Der Proce", "Die verlo", "Die Verwa", "Effi Brie"}},
        {"a task-result column", "", "N", "", "TbGetErgebnis(39)", true, "TEMP", "Ergebnis (temp)", byValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The caption comes from the expected box text: "Preis (temp)" gives "Preis", while
        // "Titel" has no suffix, so find returns npos and the whole text stays.
        const std::string caption = std::string(c.box).substr(0, std::string(c.box).find(" (temp)"));
        // "BUECHER->PREIS" becomes "PREIS". A case without a field still needs a column that shows
        // something and takes PREIS.
        auto col = column(*b, c.field[0] ? std::string(c.field).substr(9) : "PREIS", caption);
        b->TbSetRowIndex(Value(xb::ObjectRef(col)), Value(false), Value(c.fieldExpr), Value(c.type), Value(caption),
                         Value(c.field), Value(c.expr), Value(c.task));
        ASSERT_TRUE(col->HeaderTempIndex.isBlock());
        // "Effi Briest" is first in none of the expected orders, so a sort that jumped to the top
        // would be noticed.
        goTitel("Effi Briest");
        doubleClick(col);
        EXPECT_EQ(xb::upperAscii(focused()), c.tag);
        EXPECT_EQ(titel(), "Effi Briest") << "the record stays";
        EXPECT_EQ(index->editBuffer(), c.box);
        // Kept for a rebuild after a scope change; a permanent index forgets it.
        EXPECT_EQ(b->m(TB::TBSwitchHeaderLastINdex).identical(col->HeaderTempIndex), std::string(c.tag) == "TEMP");
        std::vector<std::string> order = titlesInOrder();
        // The memo case lists its titles cut to nine characters, "Die Verwandlung" as "Die Verwa";
        // all seven stay distinct.
        if (std::string(c.type) == "M")
            for (auto& t : order)
                t = t.substr(0, 9);
        EXPECT_EQ(order, c.order);
        // Items count from 1. As the browse is shared, a temporary sort that added its item
        // without replacing the earlier one would give 2 here.
        int temps = 0;
        for (int i = 1; i <= index->numItems(); ++i)
            temps += index->getItem(i).find("(temp)") != std::string::npos;
        EXPECT_EQ(temps, std::string(c.tag) == "TEMP" ? 1 : 0) << "at most one \"(temp)\" item, the last";
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(TempIndexTest, WiringWithoutSorting)
{
    auto b = browse();
    // The hook is global and set returns the function it held before, which must go back at the
    // end or later tests would call this recorder. The test body uses no ASSERT, so a failed check
    // still reaches that line.
    auto* const before = zem::upcalls::tbGenArrIndex.set([](const Value& number, const Value& alias, const Value& key) {
        // The cast to int makes the number read "39"; to_string of a double would give
        // "39.000000".
        arraySorts().push_back(std::to_string(int(number.toNum())) + "|" + alias.toStr() + "|" + key.toStr());
    });
    arraySorts().clear();
    struct Case {
        const char* what;
        bool headerIndex;
        bool arrayMode;
        bool otherEngine;
        bool filter;
        const char* fieldExpr;
        const char* type;
        // "array" stands for a block that passes the sort on to tbGenArrIndex. A key is recognised
        // below by its start, "upper".
        const char* expectKey;  // "" no sorting, "index" the permanent index, else the key
    } cases[] = {
        {"headings switched off", false, false, false, false, "PREIS", "N", ""},
        {"another engine: only permanent indexes", true, false, true, false, "PREIS", "N", ""},
        {"another engine, indexed field", true, false, true, false, "TITEL", "C", "index"},
        {"a scope record test: no permanent index", true, false, false, true, "TITEL", "C", "upper(BUECHER->TITEL)"},
        {"a logical column", true, false, false, false, "PREIS", "L", ""},
        {"array mode", true, true, false, false, "TITEL", "C", "array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three members are written in each round, NIL included, so that no mode leaks from
        // one case into the next.
        b->m(TB::tbHeaderIndex) = Value(c.headerIndex);
        b->m(TB::TBDbe) = c.otherEngine ? Value("ODBCDBE") : Value();
        b->m(TB::TbFilter) = c.filter ? Value(xb::makeBlock([](xb::Args) { return Value(true); })) : Value();
        auto col = column(*b, c.fieldExpr, c.fieldExpr);
        const std::string f = std::string("BUECHER->") + c.fieldExpr;
        b->TbSetRowIndex(Value(xb::ObjectRef(col)), Value(c.arrayMode), Value(c.fieldExpr), Value(c.type),
                         Value("Kopf"), Value(f), Value(f), Value(false));
        const std::string want = c.expectKey;
        EXPECT_EQ(col->HeaderTempIndex.isBlock(), !want.empty());
        if (want == "index") {
            // The order's position as text of width three; TbColSetIndex(2) chooses the same TITEL
            // order in FileScopeAndRecovery.
            EXPECT_EQ(col->ColIndex.toStr(), "  2");
        }
        if (want == "array") {
            doubleClick(col);
            EXPECT_EQ(arraySorts(), std::vector<std::string>{"39|BUECHER|BUECHER->TITEL"});
        }
        if (want.starts_with("upper")) {
            doubleClick(col);
            EXPECT_EQ(keyOfFocus(), want);
            EXPECT_FALSE(index->isEnabled()) << "the box stays disabled under a record test";
        }
    }
    // TBDoNotindex: a heading builds nothing.
    b->m(TB::TbFilter) = Value();
    b->m(TB::TBDoNotindex) = Value(true);
    // AUTOR is a known order other than the one asked for, so a sort carried out in spite of the
    // switch would show.
    focus("AUTOR");
    b->TBgenTempIndex(Value("upper(BUECHER->TITEL)"), Value("Titel"));
    EXPECT_EQ(focused(), "AUTOR");
    zem::upcalls::tbGenArrIndex.set(before);
}

TEST_F(TempIndexTest, FileScopeAndRecovery)
{
    auto b = browse();
    auto statusIndex = std::make_shared<StatusField>();
    dialog->m(zem::ZM::ZemStatusRowIndex) = Value(xb::ObjectRef(statusIndex));
    auto statusProgress = std::make_shared<xbp::XbpStatic>();
    statusProgress->configure(dialog->drawingArea(), nullptr, {210, 350}, {200, 20}, {}, true);
    ASSERT_TRUE(statusProgress->create());
    // The tip serves as a marker: a build that puts its progress bar here leaves the tip empty,
    // one without a bar leaves "frei".
    statusProgress->setToolTipText("frei");
    dialog->m(zem::ZM::ZemStatusRowProgress) = Value(xb::ObjectRef(statusProgress));

    // Another station of the same user left its file: it is not touched.
    const std::string file = b->tempIndexFile();
    EXPECT_EQ(file, xb::os::tempPath() + "70039_" + std::to_string(long(getpid())) + ".cdx");
    const std::string foreign = xb::os::tempPath() + "70039_1.cdx";
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before the first build.
    std::ofstream(foreign) << "held by another station";

    goTitel("Effi Briest");
    b->TBgenTempIndex(Value("dtos(BUECHER->ERSCHIEN)"), Value("Erschienen"), Value("D"));
    EXPECT_TRUE(fsys::exists(file));
    EXPECT_TRUE(fsys::exists(foreign));
    EXPECT_EQ(statusIndex->caption, "Erschienen");
    EXPECT_EQ(statusIndex->colour, 3);
    EXPECT_EQ(keyOfFocus(), "dtos(BUECHER->ERSCHIEN)") << "no creation time outside a scope";
    EXPECT_EQ(statusProgress->toolTipText(), "") << "the progress bar in the status row went with its tip";
    // The title already carries "(temp)"; the item must not end up with the suffix twice.
    b->TBgenTempIndex(Value("upper(BUECHER->AUTOR)"), Value("Autor (temp)"), Value("C"));
    EXPECT_EQ(index->getItem(index->numItems()), "Autor (temp)");
    EXPECT_EQ(index->getItem(index->numItems() - 1), "Stichwort") << "the earlier \"(temp)\" item was replaced";

    // A permanent index drops the temporary order and its file.
    b->TbColSetIndex(2, Value(true));
    EXPECT_EQ(focused(), "TITEL");
    EXPECT_FALSE(fsys::exists(file));
    EXPECT_EQ(index->getItem(index->numItems()), "Stichwort");
    fsys::remove(foreign);

    // Inside a scope only its records, ordered by key and then creation date and time.
    b->TbSetFilter(Value(), Value(xb::makeBlock([](xb::Args) { return Value("D"); })), Value(), Value(false));
    statusProgress->setToolTipText("frei");
    // Text that sorts like the number: -5 gives "0" and 9999999995.0000, -3 gives "0" and
    // 9999999997.0000, so -5 comes first, and both precede prices from zero up, which start with
    // "1".
    b->TBgenTempIndex(Value("if((BUECHER->PREIS)<0,\"0\"+str(10000000000+(BUECHER->PREIS),16,4),\"1\"+str(BUECHER->PREIS,16,4))"),
                      Value("Preis"), Value("N"));
    EXPECT_EQ(focused(), "TEMP");
    EXPECT_TRUE(keyOfFocus().ends_with("+dtos(Newdatum)+newzeit"));
    EXPECT_EQ(statusProgress->toolTipText(), "frei") << "no progress bar inside a scope";
    // Block and value both go, since hasScope looks at either. With the order's ends cleared too,
    // the walk sees all that the index holds, so four titles prove that the build itself took just
    // the scope's records.
    b->m(TB::TBFilterSeekBlock) = Value();
    b->m(TB::TBFilterSeek) = Value();
    auto* l = dbe::OrderLayer::of(*area());
    l->setScope(dbe::ScopeEnd::Top, Value());
    l->setScope(dbe::ScopeEnd::Bottom, Value());
    EXPECT_EQ(titlesInOrder(), (std::vector<std::string>{"Die Verwandlung", "Die verlorene Ehre", "Der Process",
                                                          "Das Schloss"}));

    // A key that fails: order, record and the own index as before; nothing reported to a user.
    b->TbColSetIndex(3, Value(true));
    goTitel("Faust");
    // No scope is set any more, so this build does show a bar; the tip, still "frei" until now,
    // must be empty after the failure.
    b->TBgenTempIndex(Value("nosuchfunction(BUECHER->TITEL)"), Value("Kaputt"), Value("C"));
    EXPECT_EQ(focused(), "AUTOR");
    EXPECT_EQ(titel(), "Faust");
    EXPECT_EQ(l->orderCount(), 5) << "the table's own orders are open again";
    EXPECT_EQ(statusProgress->toolTipText(), "") << "the failed build's bar and tip are gone";
    EXPECT_TRUE(dialog->isVisible());
}

// The gallery picture: the list sorted by the price heading, its "(temp)" item in the index box.
TEST_F(TempIndexTest, GallerySortedByHeading)
{
    auto b = browse();
    auto price = b->getColumn(3);
    auto col = column(*b, "PREIS", "Preis");
    b->TbSetRowIndex(Value(xb::ObjectRef(col)), Value(false), Value("PREIS"), Value("N"), Value("Preis"),
                     Value("BUECHER->PREIS"), Value("BUECHER->PREIS"), Value(false));
    doubleClick(col);
    // Sorting keeps the current record, so the list is moved to its top to picture the order from
    // its first row.
    b->goTop();
    const QImage img = zem::test::saveGallery(dialog, "browse_sorted_by_heading");
    EXPECT_FALSE(img.isNull());
    (void)price;
}

}  // namespace
}  // namespace searchtest
