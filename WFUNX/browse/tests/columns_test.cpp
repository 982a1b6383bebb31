#include "WFUNX/browse/tests/cellfixture.h"

#include "WFUNX/controls/tests/gallery.h"
#include "WFUNX/controls/zemcolors.h"
#include "platform/value/collation.h"

#include <set>

namespace browsetest {
namespace {

using ColumnsTest = CellFixture;

// A browse whose marks are a set of record numbers (the marks themselves come with the marks list).
class MarkingBrowse : public XbpZemBrowse {
public:
    bool callMethod(std::string_view name, xb::Args args, Value& result) override
    {
        if (xb::upperUtf8(std::string(name)) == "TBISRECMARKED") {
            result = Value(marked.count(int(dbe::areaByAlias("PREISE")->recNo())) > 0);
            return true;
        }
        return XbpZemBrowse::callMethod(name, args, result);
    }
    std::set<int> marked;
};

constexpr int kRuleColour = xb::xbe::clr::rgb(255, 220, 160);

// A browse of PREISE with name and price columns, colours installed for the switches given.
std::shared_ptr<MarkingBrowse> colouredBrowse(const std::shared_ptr<xbp::XbpDialog>& dlg, bool negativ, bool zebra,
                                              const char* rule, std::set<int> marks)
{
    zem::ZemDef().set(zem::ZD::Negativ, Value(negativ));
    zem::ZemDef().set(zem::ZD::Zebra, Value(zebra));
    auto b = std::make_shared<MarkingBrowse>();
    b->marked = std::move(marks);
    b->m(TB::TBProNr) = Value(40);
    b->m(TB::TbAlias) = Value("PREISE");
    for (const char* field : {"NAME", "PREIS"}) {
        auto col = std::make_shared<zem::XbpZemColumn>();
        col->init();
        const std::string f = field;
        col->dataLink = xb::macroEval("{|| PREISE->" + f + "}");
        col->OrgField = Value("PREISE->" + f);
        col->setPresParam(xbp::colpp::HA_CAPTION, Value(f == "NAME" ? "Name" : "Preis"));
        if (rule && f == "PREIS")
            col->ZemBGColorBlock = Value(xb::ObjectRef(zem::makeZemColors(Value(kRuleColour), rule, "Preis")));
        b->addColumn(col);
    }
    b->configure(dlg->drawingArea(), nullptr, {5, 5}, {300, 220}, {}, true);
    EXPECT_TRUE(b->create());
    dbe::DbSelectArea("PREISE");
    dbe::DbGoTop();
    for (int c = 1; c <= b->colCount(); ++c)
        std::static_pointer_cast<zem::XbpZemColumn>(b->getColumn(c))->TbColSetColor(*b);
    b->goTop();
    b->refreshAll();
    return b;
}

// Cell colours of the first page: prices are 2, 4, -4.5, 8, 10, -9, … (every third negative).
TEST_F(ColumnsTest, CellColours)
{
    namespace clr = xb::xbe::clr;
    const int tint = xb::xbe::clr::rgb(240, 240, 240);
    const int D = clr::DEFAULT;
    struct Case {
        const char* name;
        bool negativ, zebra;
        const char* rule;
        std::set<int> marks;
        // {fg, bg} of the price cell in rows 1 to 4, and the bg of the name cell in row 2 and 4
        std::vector<std::pair<int, int>> price;
        int nameBg2, nameBg4;
    } cases[] = {
        {"plain", false, false, nullptr, {}, {{D, D}, {D, D}, {D, D}, {D, D}}, D, D},
        {"negative numbers", true, false, nullptr, {}, {{D, D}, {D, D}, {clr::PINK, D}, {D, D}}, D, D},
        {"zebra", false, true, nullptr, {}, {{D, D}, {D, tint}, {D, D}, {D, tint}}, tint, tint},
        {"a marked record on row 4 is cyan, not tinted", false, true, nullptr, {4},
         {{D, D}, {D, tint}, {D, D}, {D, clr::CYAN}}, tint, clr::CYAN},
        {"a rule true for negatives wins over marks and hides the minus colour", true, true, "L_field < 0", {3, 4},
         {{D, D}, {D, tint}, {D, kRuleColour}, {D, clr::CYAN}}, tint, clr::CYAN},
        {"a rule always false leaves marks and tint", true, true, "L_field > 1000", {1},
         {{D, clr::CYAN}, {D, tint}, {D, D}, {D, tint}}, tint, tint},
        {"a failing rule counts as false", false, true, "L_field + \"x\" = 1", {},
         {{D, D}, {D, tint}, {D, D}, {D, tint}}, tint, tint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = colouredBrowse(window(), c.negativ, c.zebra, c.rule, c.marks);
        for (int row = 1; row <= 4; ++row) {
            auto [fg, bg] = b->cellColors(row, 2);
            EXPECT_EQ(fg, c.price[size_t(row) - 1].first) << "row " << row;
            EXPECT_EQ(bg, c.price[size_t(row) - 1].second) << "row " << row;
        }
        EXPECT_EQ(b->cellColors(2, 1).second, c.nameBg2);
        EXPECT_EQ(b->cellColors(4, 1).second, c.nameBg4);
        // A name never takes the minus colour.
        EXPECT_EQ(b->cellColors(3, 1).first, D);
        b->destroy();
    }
    // The failing rule was reported once (after the paint), not per cell.
    xbp::dispatchPendingEvents();
    pump();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 2058.0), 1);
}

// A column that is not numeric on the record current when colours are installed gets no minus colour.
TEST_F(ColumnsTest, MinusColourDecidedOnTheCurrentRecord)
{
    zem::ZemDef().set(zem::ZD::Negativ, Value(true));
    auto col = std::make_shared<zem::XbpZemColumn>();
    col->init();
    bool text = true;
    col->dataLink = Value(xb::makeBlock([&text](xb::Args) { return text ? Value("-1") : Value(-1); }));
    auto b = std::make_shared<XbpZemBrowse>();
    b->m(TB::TbAlias) = Value("PREISE");
    b->addColumn(col);
    col->TbColSetColor(*b);
    text = false;
    Value pair = xb::evalBlockWith(col->colorBlock, Value(-1), Value(col), Value(1));
    EXPECT_TRUE(pair[0].isNil());
}

// Defaults after the caller's pairs, flags, the footer blanked by TbColDelFootercell.
TEST_F(ColumnsTest, DefaultsFlagsAndFooter)
{
    zem::ZemDef().set(zem::ZD::BackClr, Value(xb::xbe::clr::rgb(250, 250, 200)));
    auto col = std::make_shared<zem::XbpZemColumn>();
    Value args[] = {Value(), Value(), Value(), Value(),
                    Value::array({Value::array({Value(xbp::colpp::FA_CAPTION), Value("Summe")})})};
    col->init(xb::Args(args));
    EXPECT_FALSE(col->IsNumTotal.toBool());
    EXPECT_TRUE(col->IsNumTotal.isLogical());
    EXPECT_TRUE(col->IsGetColumn.isLogical());
    auto b = browse(41, false);
    b->addColumn(col);
    // The caller's footer text holds against the default empty one.
    EXPECT_EQ(col->footing()->caption(), "Summe");
    EXPECT_EQ(col->presParam(xbp::colpp::DA_BGCLR).toNum(), xb::xbe::clr::rgb(250, 250, 200));
    EXPECT_EQ(col->presParam(xbp::colpp::DA_HILITE_BGCLR).toNum(), -32);
    col->footing()->setCell(1, Value("1.234,00"));
    col->TbColDelFootercell();
    EXPECT_EQ(col->footing()->fgColor(), xb::xbe::clr::WHITE);
    EXPECT_EQ(col->footing()->caption(), "1.234,00");
    // Without a footer nothing changes.
    auto bare = std::make_shared<zem::XbpZemColumn>();
    bare->init();
    bare->TbColDelFootercell();
    EXPECT_EQ(bare->footing()->fgColor(), xb::xbe::clr::DEFAULT);
}

// The gallery: an editable list with row colours, edited cells and the cell editor open on a price.
TEST_F(ColumnsTest, GalleryEditableListWithColours)
{
    zem::ZemDef().set(zem::ZD::Negativ, Value(true));
    zem::ZemDef().set(zem::ZD::Zebra, Value(true));
    auto b = editBrowse(20, {5, 5}, {420, 260});
    window()->setTitle("Preise bearbeiten");
    for (int c = 1; c <= b->colCount(); ++c)
        column(b, c)->TbColSetColor(*b);
    activate();
    b->refreshAll();
    xbp::setAppFocus(b);
    pump();
    // Two prices edited, then the editor left open on the third row's price.
    b->setColPos(2);
    for (const char* typed : {"19,90", "-3,5"}) {
        key(xbe::K_ENTER);
        type(typed);
        key(xbe::K_DOWN);
        zem::XbpGetColEnd(Value(), Value(b));
        pump();
    }
    EXPECT_EQ(stored(1, "PREIS").toNum(), 19.9);
    EXPECT_EQ(stored(2, "PREIS").toNum(), -3.5);
    xbp::setAppFocus(b);
    pump();
    key(xbe::K_ENTER);
    type("7");
    ASSERT_TRUE(column(b, 2)->isOpen());
    EXPECT_EQ(b->cellColors(2, 2).first, xb::xbe::clr::PINK);
    EXPECT_EQ(b->cellColors(2, 1).second, xb::xbe::clr::rgb(240, 240, 240));
    const QImage img = zem::test::saveGallery(window(), "browse_cell_editor");
    EXPECT_FALSE(img.isNull());
}

}  // namespace
}  // namespace browsetest
