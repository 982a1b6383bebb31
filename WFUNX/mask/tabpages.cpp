/*
 * Gives the masks a tab page and a radio group that macro code can create by name, and levels the
 * rows of groups on different tab pages. registerTabPageFunctions makes the two classes
 * constructible, and their class tables expose the members that other code reads by name. Arrange
 * touches only the tabs' offsets. alignPageRows moves the controls and needs finished groups,
 * because it measures rows that are already placed; it shifts the stored positions along with the
 * widgets so that both keep agreeing.
 */
#include "WFUNX/mask/tabpages.h"

#include "WFUNX/mask/layout.h"
#include "platform/macro/registry.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zem {

namespace xbp = xb::xbp;
using xb::arg;
using xb::Args;

std::shared_ptr<XbpZemTabPage> XbpZemTabPage::of(const Value& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<XbpZemTabPage>(v.asObject()) : nullptr;
}

void XbpZemTabPage::Arrange(const Value& pages)
{
    // An empty list ends here, before the division by the number of pages.
    if (!pages.isArray() || pages.arrayLen() == 0)
        return;
    const double step = 100.0 / double(pages.arrayLen());
    for (size_t i = 0; i < pages.arrayLen(); ++i) {
        auto page = std::dynamic_pointer_cast<xb::xbp::XbpTabPage>(xb::xbp::partFromValue(pages[i]));
        if (!page)
            continue;
        // With four pages step is 25: the second page gets 25 before its tab and 100 - 25 - 25 =
        // 50 behind it. An entry that is no tab page is skipped but still uses up its share.
        page->preOffset = step * double(i);
        page->postOffset = 100.0 - step - page->preOffset;
        page->refresh();
    }
}

const xb::ClassTable<XbpZemTabPage>& XbpZemTabPage::classTable()
{
    static const xb::ClassTable<XbpZemTabPage> t = [] {
        xb::ClassTable<XbpZemTabPage> c;
        c.member(
            "TabOptions", [](XbpZemTabPage& p) { return p.TabOptions; },
            [](XbpZemTabPage& p, const Value& v) { p.TabOptions = v; });
        // The instance is ignored: the pages to spread come from the first argument.
        c.method("Arrange", [](XbpZemTabPage&, Args a) {
            Arrange(arg(a, 0));
            return Value();
        });
        return c;
    }();
    return t;
}

std::shared_ptr<XbpZemRadioGroup> XbpZemRadioGroup::of(const Value& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<XbpZemRadioGroup>(v.asObject()) : nullptr;
}

const xb::ClassTable<XbpZemRadioGroup>& XbpZemRadioGroup::classTable()
{
    using R = XbpZemRadioGroup;
    static const xb::ClassTable<R> t = [] {
        xb::ClassTable<R> c;
        // The placement members share one getter and setter through member pointers; a further
        // member needs its field in the class and an entry in this list.
        for (auto [name, member] :
             {std::pair{"Ypos", &R::Ypos}, std::pair{"Xpos", &R::Xpos}, std::pair{"SYpos", &R::SYpos},
              std::pair{"SXpos", &R::SXpos}, std::pair{"Proz_X", &R::Proz_X}, std::pair{"Proz_y", &R::Proz_y},
              std::pair{"Ausrichtung", &R::Ausrichtung}})
            c.member(
                name, [member](R& o) { return o.*member; }, [member](R& o, const Value& v) { o.*member = v; });
        return c;
    }();
    return t;
}

namespace {
Value fnXbpZemTabPage(Args) { return Value(std::make_shared<XbpZemTabPage>()); }
Value fnXbpZemRadioGroup(Args) { return Value(std::make_shared<XbpZemRadioGroup>()); }
}  // namespace

void registerTabPageFunctions()
{
    xb::registerFunction("XbpZemTabPage", fnXbpZemTabPage);
    xb::registerFunction("XbpZemRadioGroup", fnXbpZemRadioGroup);
}

// Rows are laid upward from each group's bottom, so a page with fewer rows than the tallest would start
// lower and leave empty room above its first row. Every group is lifted until its first row stands as high
// as the tallest group's: all pages read from the top.
void alignPageRows(const std::vector<Value>& pages)
{
    // A control's top edge as laid out (a combo box's widget also holds its drop-down list).
    const auto topOf = [](const xbp::PartRef& c) {
        // Prefers the laid-out numbers and falls back to the widget's rectangle when either is
        // missing or not numeric.
        Value y, h;
        if (c->getMember("Ypos", y) && y.isNumeric() && c->getMember("SYpos", h) && h.isNumeric())
            return y.asNum() + h.asNum();
        return double(c->currentPos().y + c->currentSize().h);
    };
    std::vector<std::pair<std::shared_ptr<XbpZemStatic>, double>> groups;
    double top = 0;
    for (const Value& page : pages)
        if (auto p = xbp::partFromValue(page))
            for (const xbp::PartRef& child : p->childList())
                if (auto grp = XbpZemStatic::of(Value(child))) {
                    // Stays 0 for a group without controls, which then has nothing to move but
                    // still gets the full lift in Offset_Y.
                    double own = 0;
                    for (const xbp::PartRef& c : grp->childList())
                        own = std::max(own, topOf(c));
                    groups.emplace_back(grp, own);
                    top = std::max(top, own);
                }
    // The tallest group must be known before anything moves, hence the second pass. With tops of
    // 200 and 140 the second group is lifted by 60, and its control at y 30 goes to 90.
    for (const auto& [grp, own] : groups) {
        const double lift = top - own;
        if (lift <= 0)
            continue;
        for (const xbp::PartRef& c : grp->childList()) {
            const xbp::XbPoint at = c->currentPos();
            c->setPos({at.x, at.y + int(std::lround(lift))});
            Value y, org;
            // The stored positions keep the exact lift while the widget moves by whole pixels.
            if (c->getMember("Ypos", y) && y.isNumeric())
                c->setMember("Ypos", Value(y.asNum() + lift));
            if (c->getMember("OrgPos", org) && org.isArray() && org.arrayLen() >= 2)
                c->setMember("OrgPos", Value::array({org[0], Value(org[1].toNum() + lift)}));
        }
        grp->Offset_Y = Value(grp->Offset_Y.toNum() + lift);
    }
}

}  // namespace zem
