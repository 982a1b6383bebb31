/*
 * Lays out a column of radio buttons inside a frame and keeps one number, current_, in step with
 * the button that is on. create makes the frame, has calcSize measure the captions and then places
 * the buttons, so the captions must be set before it runs. A click reaches buttonSelected through
 * a button's slot, which has setData redraw the group and then evaluates the user's block. getData
 * goes the other way, from the buttons to current_ and the data link. classTable offers these
 * calls by name.
 */
#include "WFUNX/controls/radiogroup.h"

#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/graphics.h"
#include "platform/xbp/guithread.h"

#include <QAbstractButton>
#include <QButtonGroup>

namespace zem {

using xb::arg;
using xb::Args;
namespace xbe = xb::xbe;
namespace xbp = xb::xbp;

XbpRadioGroup::XbpRadioGroup()
{
    type = xbe::st::GROUPBOX;
    caption = Value("");
    autoSize = true;
    tabStop = true;
}

xbp::XbSize XbpRadioGroup::calcSize()
{
    auto ps = xbp::lockPresSpace(*this);
    // Text boxes are {upper left, lower left, upper right, lower right, concatenation point}.
    const Value probe = ps->queryTextBox("^g");
    // y grows upwards, so upper minus lower edge is the text height. With a box 14 high the row
    // height becomes 18; two captions, the widest 40, then give {76, 40}, and a group box adds a
    // title row for {76, 58}.
    fontHeight_ = int(probe[0][1].toNum() - probe[1][1].toNum()) + 4;
    int widest = 0, height = 0;
    for (const auto& c : captions) {
        const Value box = ps->queryTextBox(c);
        widest = std::max(widest, int(box[2][0].toNum() - box[0][0].toNum()));
        height += fontHeight_;
    }
    xbp::XbSize s{widest + 36, height + 4};
    if (type == xbe::st::GROUPBOX)
        s.h += fontHeight_;
    return s;
}

bool XbpRadioGroup::create()
{
    // The frame has to exist first: calcSize measures in its presentation space and the buttons
    // are created as its children.
    if (!XbpStatic::create())
        return false;
    // Runs even without autoSize, because it also sets fontHeight_, which the button positions
    // below depend on.
    const xbp::XbSize computed = calcSize();
    if (autoSize)
        setSize(computed);
    groupSize_ = autoSize ? computed : currentSize();
    buttons_.clear();
    const int n = int(captions.size());
    // The first button goes at the top and the loop steps down one row at a time. For a group box
    // 58 high with rows of 18: 58 - 18 - 2 = 38, less the title row gives y = 20, and the second
    // button lands at y = 2.
    xbp::XbPoint at{4, groupSize_->h - fontHeight_ - 2};
    if (type == xbe::st::GROUPBOX)
        at.y -= fontHeight_;
    const xbp::XbSize buttonSize{groupSize_->w - 8, fontHeight_};
    // The buttons' slots hold the group weakly. The group owns the buttons through buttons_, so a
    // strong pointer here would form a cycle that keeps both alive.
    std::weak_ptr<xb::Object> weak = weak_from_this();
    for (int i = 0; i < n; ++i) {
        auto b = std::make_shared<xbp::XbpRadioButton>();
        b->configure(self(), self(), at, buttonSize, {}, true);
        b->tabStop = i == 0;
        b->group = i == 0 ? xbe::GROUP_BEGIN : i == n - 1 ? xbe::GROUP_END : xbe::GROUP_WITHIN;
        b->caption = captions[size_t(i)];
        b->setSlot("selected", [weak](const Value& mp1, const Value&, xbp::XbpPart& button) -> Value {
            if (auto g = std::dynamic_pointer_cast<XbpRadioGroup>(weak.lock()))
                g->buttonSelected(mp1, button);
            return Value();
        });
        // A key in a button is a key of the group: the form controller sees it first.
        b->setSlot("keyboard", [weak](const Value& mp1, const Value& mp2, xbp::XbpPart&) -> Value {
            auto g = std::dynamic_pointer_cast<XbpRadioGroup>(weak.lock());
            return g ? g->callSlot("keyboard", mp1, mp2) : Value();
        });
        b->create();
        buttons_.push_back(b);
        at.y -= fontHeight_;
    }
    return true;
}

void XbpRadioGroup::destroyGroup()
{
    destroy();
    buttons_.clear();
    // The captions go too, so they must be set again before another create gives any buttons.
    captions.clear();
    groupSize_.reset();
}

void XbpRadioGroup::buttonSelected(const Value& state, const xbp::XbpPart& button)
{
    const bool on = state.toBool();
    int n = 0;
    // n is the button's position counted from 1. A report of "off", or a button that is not in the
    // list, leaves it at 0, and setData(0) then shows no button as on.
    for (size_t i = 0; on && i < buttons_.size(); ++i)
        if (buttons_[i].get() == &button)
            n = int(i) + 1;
    setData(Value(n));
    if (selected.isBlock())
        xb::evalBlockWith(selected, Value(on), Value(n), Value(self()));
}

int XbpRadioGroup::setData(std::optional<Value> n)
{
    const Value v = n ? *n : dataLink.isBlock() ? xb::evalBlock(dataLink) : Value();
    // Every button off: an exclusive group lets no button go off by itself.
    if (!buttons_.empty() && buttons_.front()->isCreated())
        xbp::onGui([this] {
            auto* first = static_cast<QAbstractButton*>(buttons_.front()->widget());
            QButtonGroup* group = first->group();
            if (group)
                group->setExclusive(false);
            for (const auto& b : buttons_)
                if (b->isCreated()) {
                    auto* w = static_cast<QAbstractButton*>(b->widget());
                    // Unchecking here is not a user's choice; blocked signals keep the widget from
                    // announcing it while the group is being reset.
                    QSignalBlocker block(w);
                    w->setChecked(false);
                }
            if (group)
                group->setExclusive(true);
        });
    for (const auto& b : buttons_)
        b->setData(Value(false));
    // A number outside the range is kept and returned but turns no button on: 5 in a group of
    // three leaves the three off and current_ at 5.
    current_ = int(v.toNum());
    if (current_ >= 1 && current_ <= int(buttons_.size()))
        buttons_[size_t(current_ - 1)]->setData(Value(true));
    return current_;
}

int XbpRadioGroup::getData()
{
    current_ = 0;
    for (size_t i = 0; i < buttons_.size() && !current_; ++i)
        if (buttons_[i]->isSelected())
            current_ = int(i) + 1;
    // With no button on, the result is 0 and the data link is not written, so what it refers to
    // keeps its value.
    if (current_ > 0 && dataLink.isBlock())
        xb::evalBlockWith(dataLink, Value(current_));
    return current_;
}

bool XbpRadioGroup::setInputFocus()
{
    // The first button is the fallback. In a group without buttons the range check below fails and
    // the focus is not taken.
    current_ = 1;
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isSelected()) {
            current_ = int(i) + 1;
            break;
        }
    if (current_ >= 1 && current_ <= int(buttons_.size()))
        return buttons_[size_t(current_ - 1)]->setInputFocus();
    return false;
}

const xb::ClassTable<XbpRadioGroup>& XbpRadioGroup::classTable()
{
    using G = XbpRadioGroup;
    static const xb::ClassTable<G> t = [] {
        xb::ClassTable<G> c;
        c.member(
            "dataLink", [](G& g) { return g.dataLink; }, [](G& g, const Value& v) { g.dataLink = v; });
        c.member(
            "captions",
            [](G& g) {
                std::vector<Value> all(g.captions.begin(), g.captions.end());
                return Value::array(std::move(all));
            },
            [](G& g, const Value& v) {
                // The old list is dropped before the type check, so assigning something other than
                // an array leaves the group without captions.
                g.captions.clear();
                for (size_t i = 0; v.isArray() && i < v.arrayLen(); ++i)
                    g.captions.push_back(v[i].toStr());
            });
        c.member(
            "selected", [](G& g) { return g.selected; }, [](G& g, const Value& v) { g.selected = v; });
        c.method("calcSize", [](G& g, Args) { return xbp::sizeValue(g.calcSize()); });
        c.method("create", [](G& g, Args a) {
            xbp::configureFromArgs(g, a);
            g.create();
            return Value(g.self());
        });
        c.method("destroy", [](G& g, Args) {
            g.destroyGroup();
            return Value(g.self());
        });
        c.method("selected", [](G& g, Args a) {
            if (auto b = xbp::partFromValue(arg(a, 2)))
                g.buttonSelected(arg(a, 0), *b);
            return Value(g.self());
        });
        c.method("setData", [](G& g, Args a) {
            return Value(g.setData(a.empty() || a[0].isNil() ? std::nullopt : std::optional<Value>(a[0])));
        });
        c.method("getData", [](G& g, Args) { return Value(g.getData()); });
        c.method("editBuffer", [](G& g, Args) { return Value(g.editBuffer()); });
        c.method("setInputFocus", [](G& g, Args) {
            g.setInputFocus();
            return Value(g.self());
        });
        return c;
    }();
    return t;
}

void registerRadioGroupFunctions()
{
    xb::registerFunction("XbpRadioGroup", [](Args) { return Value(std::make_shared<XbpRadioGroup>()); });
}

}  // namespace zem
