#include "WFUNX/mask/tabpages.h"

#include "platform/macro/registry.h"

namespace zem {

using xb::arg;
using xb::Args;

std::shared_ptr<XbpZemTabPage> XbpZemTabPage::of(const Value& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<XbpZemTabPage>(v.asObject()) : nullptr;
}

void XbpZemTabPage::Arrange(const Value& pages)
{
    if (!pages.isArray() || pages.arrayLen() == 0)
        return;
    const double step = 100.0 / double(pages.arrayLen());
    for (size_t i = 0; i < pages.arrayLen(); ++i) {
        auto page = std::dynamic_pointer_cast<xb::xbp::XbpTabPage>(xb::xbp::partFromValue(pages[i]));
        if (!page)
            continue;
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

}  // namespace zem
