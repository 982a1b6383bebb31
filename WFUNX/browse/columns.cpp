/*
 * Sets up the columns of the table browser and decides the colours of their cells. A column is
 * built by init, reached by name through the class objects registered at the end, which merges the
 * caller's presentation pairs with the defaults. TbColSetColor is a later step that needs the
 * browse, its alias and tint as well as the column's heading and data link, and it leaves behind a
 * block that gives foreground and background for a cell. A second column class has a heading of
 * two rows and is configured without those defaults.
 */
#include "WFUNX/browse/columns.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/zemcolors.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/value/block.h"
#include "platform/xbp/stddialogs.h"

namespace zem {

using xb::arg;
using xb::Args;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

namespace {

// The presentation defaults every browse column gets after the caller's own pairs.
Value withDefaults(const Value& pp)
{
    // The items are copied, so the defaults appended below do not end up in the caller's own
    // array.
    std::vector<Value> pairs = pp.isArray() ? pp.asArray().items : std::vector<Value>{};
    const Value back = ZemgetBAckClr();
    const std::pair<int, Value> defaults[] = {
        {120, Value(530)}, {xbp::colpp::DA_BGCLR, back.isNumeric() ? back : Value(xbe::clr::WHITE)},
        {114, Value(2)},   {112, Value(1)},
        {113, Value(2)},   {xbp::colpp::DA_HILITE_BGCLR, Value(-32)},
        {xbp::colpp::FA_CAPTION, Value("")}, {127, Value(0)},
        {128, Value(2)},   {124, Value(0)},
        {125, Value(0)},
    };
    // The caller's pairs come first and hold: a default is added only for a parameter not given.
    auto given = [&](int id) {
        for (const Value& p : pairs)
            if (p.isArray() && p.arrayLen() >= 1 && int(p[0].toNum()) == id)
                return true;
        return false;
    };
    for (const auto& [id, v] : defaults)
        if (!given(id))
            pairs.push_back(Value::array({Value(id), v}));
    return Value::array(std::move(pairs));
}

// The marked-record question goes to the browse's marks; a browse without them marks nothing.
bool recordMarked(XbpZemBrowse& b)
{
    Value r;
    return b.callMethod("TbIsRecMArked", {}, r) && r.isLogical() && r.asBool();
}

}  // namespace

void XbpZemColumn::init(Args args)
{
    std::vector<Value> a(args.begin(), args.end());
    // Padding to six arguments makes sure that element 4, the presentation parameters, exists even
    // when init is called with none.
    a.resize(std::max<size_t>(a.size(), 6));
    a[4] = withDefaults(a[4]);
    xbp::configureFromArgs(*this, Args(a));
    IsNumTotal = Value(false);
    IsNumTotalDisp = Value(false);
    IsGetColumn = Value(false);
    // The default font is set after the caller's pairs have been applied, and only when one is
    // named.
    if (const std::string font = xbp::compoundNameOf(ZemDef().get(ZD::DefFont)); !font.empty())
        setPresParam(xbp::colpp::COMPOUNDNAME, Value(font));
}

void XbpZemColumn::TbColSetColor(XbpZemBrowse& browse)
{
    const std::string alias = browse.alias();
    // The colour block is stored in the column, so a strong reference here would keep the browse
    // alive as long as the column. Once the browse is gone, marking no longer counts and the zebra
    // rule alone decides.
    std::weak_ptr<XbpZemBrowse> weak = std::static_pointer_cast<XbpZemBrowse>(browse.self());
    std::function<Value(const Value&)> fg = [](const Value&) { return Value(); };
    std::function<Value(int)> zebra = [](int) { return Value(); };

    // The negative-number rule only for a column that is numeric on the record current now.
    if (ZemDef().getBool(ZD::Negativ) && xb::evalBlock(dataLink).isNumeric())
        fg = [](const Value& v) { return v.isNumeric() && v.asNum() < 0 ? Value(xbe::clr::PINK) : Value(); };
    if (ZemDef().getBool(ZD::Zebra)) {
        Value tint;
        // The tint is read once, now; a later change of TbrowColor shows only after TbColSetColor
        // has run again.
        browse.getMember("TbrowColor", tint);
        zebra = [tint](int row) { return row % 2 == 0 ? tint : Value(); };
    }
    // Marked rows come before the zebra tint: a marked row 4 is cyan, an unmarked row 4 gets the
    // tint and an unmarked row 3 gets NIL, meaning no colour of its own.
    std::function<Value(int)> rowRule = [weak, zebra](int row) {
        auto b = weak.lock();
        return b && recordMarked(*b) ? Value(xbe::clr::CYAN) : zebra(row);
    };
    std::function<Value(const Value&, int)> bg = [rowRule](const Value&, int row) { return rowRule(row); };
    auto rule = std::dynamic_pointer_cast<ZemColors>(ZemBGColorBlock.isObject() ? ZemBGColorBlock.asObject() : nullptr);
    if (rule && rule->ZemLogicBlock.isBlock()) {
        const std::string title = heading()->caption();
        // The field's own rule comes before marks and zebra, which apply only where it does not
        // hold. The heading text is taken now, so the rule keeps seeing this title even if the
        // caption changes.
        bg = [rule, rowRule, alias, title](const Value& v, int row) {
            return zemColorHolds(*rule, v, alias, title) ? rule->ZemColor : rowRule(row);
        };
        // With a field rule the pink for negative numbers is dropped for the whole column, also in
        // cells where the rule does not hold.
        fg = [](const Value&) { return Value(); };
    }
    colorBlock = Value(xb::makeBlock([fg, bg](Args a) {
        // A call without a row number is treated as row 0, which is even and so takes the zebra
        // tint if there is one.
        const int row = arg(a, 2).isNumeric() ? int(arg(a, 2).asNum()) : 0;
        return Value::array({fg(arg(a, 0)), bg(arg(a, 0), row)});
    }));
}

void XbpZemColumn::release()
{
    // The base class releases first; then the members go to NIL, so that the column no longer
    // holds the field or colour rule. The flags become NIL too, not false.
    XbpColumn::release();
    for (Value* v : {&OrgField, &orgItem, &ColIndex, &IsGetColumn, &IsNumTotal, &IsNumTotalDisp, &HeaderTempIndex,
                     &ZemBGColorBlock})
        *v = Value();
}

void XbpZemColumn::TbColDelFootercell()
{
    if (footing()->caption().empty())
        return;
    // Only the colour changes: the caption keeps the old total, and code that reads the footing
    // still finds it.
    footing()->setColorFG(xbe::clr::WHITE);
}

const xb::ClassTable<XbpZemColumn>& XbpZemColumn::classTable()
{
    using C = XbpZemColumn;
    static const xb::ClassTable<C> t = [] {
        xb::ClassTable<C> c;
// One name yields both the registered text and the accessors, so the two cannot drift apart.
#define ZEMCOLUMN_MEMBER(name) \
    c.member(#name, [](C& col) { return col.name; }, [](C& col, const Value& v) { col.name = v; });
        ZEMCOLUMN_MEMBER(OrgField)
        ZEMCOLUMN_MEMBER(orgItem)
        ZEMCOLUMN_MEMBER(ColIndex)
        ZEMCOLUMN_MEMBER(IsGetColumn)
        ZEMCOLUMN_MEMBER(IsNumTotal)
        ZEMCOLUMN_MEMBER(IsNumTotalDisp)
        ZEMCOLUMN_MEMBER(HeaderTempIndex)
        ZEMCOLUMN_MEMBER(ZemBGColorBlock)
#undef ZEMCOLUMN_MEMBER
        auto self = [](C& col) { return Value(col.self()); };
        c.method("init", [self](C& col, Args a) {
            col.init(a);
            return self(col);
        });
        c.method("new", [self](C& col, Args a) {
            col.init(a);
            return self(col);
        });
        // An argument that is not a browse leaves the colours as they are; the column is returned
        // either way, so calls can be chained.
        c.method("TbColSetColor", [self](C& col, Args a) {
            if (auto b = XbpZemBrowse::of(arg(a, 0)))
                col.TbColSetColor(*b);
            return self(col);
        });
        c.method("TbColDelFootercell", [](C& col, Args) {
            col.TbColDelFootercell();
            return Value();
        });
        c.method("Resize", [self](C& col, Args) { return self(col); });
        return c;
    }();
    return t;
}

MultiLineCellGroup::MultiLineCellGroup(xbp::XbpColumn* column) : XbpCellGroup(column, Area::Heading) {}

bool MultiLineCellGroup::create()
{
    // Set again just before creation, so a value assigned since the constructor does not take away
    // the second row.
    maxRow = 2;
    return XbpCellGroup::create();
}

XbpMultiZemColumn::XbpMultiZemColumn()
{
    auto h = std::make_shared<MultiLineCellGroup>(this);
    h->maxRow = 2;
    setHeading(h);
}

const xb::ClassTable<XbpMultiZemColumn>& XbpMultiZemColumn::classTable()
{
    using C = XbpMultiZemColumn;
    static const xb::ClassTable<C> t = [] {
        xb::ClassTable<C> c;
        // The platform column alone: no defaults, the flags stay NIL.
        auto plain = [](C& col, Args a) {
            xbp::configureFromArgs(col, a);
            return Value(col.self());
        };
        c.method("init", plain).method("new", plain);
        return c;
    }();
    return t;
}

void registerColumnFunctions()
{
    // One class object per class is shared by all calls, whereas MultiLineCellGroup below makes a
    // new group, without a column, each time.
    static Value zem{xb::ObjectRef(std::make_shared<ColumnClassObject<XbpZemColumn>>("XbpZemColumn"))};
    static Value multi{xb::ObjectRef(std::make_shared<ColumnClassObject<XbpMultiZemColumn>>("XbpMultiZemColumn"))};
    xb::registerFunction("XbpZemColumn", [](Args) { return zem; });
    xb::registerFunction("XbpMultiZemColumn", [](Args) { return multi; });
    xb::registerFunction("MultiLineCellGroup", [](Args) {
        return Value(xb::ObjectRef(std::make_shared<MultiLineCellGroup>(nullptr)));
    });
}

}  // namespace zem
