/*
 * Works out the text of a part's tip. tipTextFor goes from the part through helpLabelOf to the
 * label's textFor, and reads toolTipText only where the link holds no label. The program sets and
 * reads a label through classTable, whose entries call the same locked accessors.
 */
#include "platform/xbp/helplabel.h"

#include "platform/macro/error.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/part.h"

#include <atomic>
#include <cstdio>

namespace xb::xbp {
namespace {

std::atomic<bool> g_hoverTips{true};

}  // namespace

Value XbpHelpLabel::helpObject() const
{
    std::lock_guard lock(mu_);
    return helpObject_;
}

void XbpHelpLabel::setHelpObject(Value v)
{
    std::lock_guard lock(mu_);
    helpObject_ = std::move(v);
}

std::string XbpHelpLabel::textFor(const std::shared_ptr<XbpPart>& part) const
{
    // Works on a copy taken under the lock, which is free again before the block runs. A block may
    // therefore read or replace helpObject itself; with mu_ still held it would deadlock.
    Value v = helpObject();
    if (v.isBlock()) {
        try {
            v = evalBlockWith(v, part ? Value(part) : Value());
        } catch (const BreakException&) {
            // The tip is asked for from Qt's event handling, which no BREAK of the program may cross.
            std::fprintf(stderr, "xbp: a help label's block broke off\n");
            return {};
        }
    }
    // Nothing is converted: a block that gives a number or another block yields "".
    return v.isString() ? std::string(trimSpace(v.asStr())) : std::string();
}

const ClassTable<XbpHelpLabel>& XbpHelpLabel::classTable()
{
    using H = XbpHelpLabel;
    static const ClassTable<H> t = [] {
        ClassTable<H> c;
        c.member("helpObject", [](H& h) { return h.helpObject(); }, [](H& h, const Value& v) { h.setHelpObject(v); })
            .method("showHelp", [](H& h, Args) { return Value(h.showHelp()); })
            .method("new", [](H& h, Args a) {
                if (!a.empty())
                    h.setHelpObject(a[0]);
                return Value(h.shared_from_this());
            });
        // Both only return the label; destroy leaves helpObject as it is.
        for (const char* name : {"create", "destroy"})
            c.method(name, [](H& h, Args) { return Value(h.shared_from_this()); });
        return c;
    }();
    return t;
}

std::shared_ptr<XbpHelpLabel> helpLabelOf(const XbpPart& part)
{
    const Value link = part.helpLink;
    return link.isObject() ? std::dynamic_pointer_cast<XbpHelpLabel>(link.asObject()) : nullptr;
}

std::string tipTextFor(const std::shared_ptr<XbpPart>& part)
{
    if (!part)
        return {};
    // A label decides even when its text is empty: "" is returned then, not toolTipText.
    if (auto label = helpLabelOf(*part))
        return label->textFor(part);
    return part->toolTipText();
}

void setHoverTips(bool on) { g_hoverTips = on; }
bool hoverTips() { return g_hoverTips; }

}  // namespace xb::xbp
