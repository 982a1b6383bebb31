#include "WFUNX/controls/typednumber.h"

#include "platform/macro/compare.h"
#include "platform/tools/format.h"
#include "platform/tools/get.h"
#include "platform/tools/picture.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zem {

namespace {

namespace xbp = xb::xbp;

bool isMark(char c) { return c == ',' || c == '.'; }

// The digits a number field holds before and after its decimal mark: from its picture, else from the
// value it showed (its width and decimals); -1 where it cannot be told.
struct Room {
    int whole = -1;
    int decimals = -1;
};

Room roomOf(const xb::Get& g)
{
    Room r;
    if (g.hasPicture()) {
        const xb::Picture p = xb::parsePicture(g.picture());
        if (!p.tmpl.empty()) {
            r.whole = r.decimals = 0;
            bool after = false;
            for (char c : p.tmpl) {
                if (c == '.' && !after)
                    after = true;
                else if (xb::isDigitPos(c))
                    ++(after ? r.decimals : r.whole);
            }
            return r;
        }
    }
    const xb::Value& v = g.original();
    if (v.width() >= 1) {
        r.decimals = std::max(v.decimals(), 0);
        r.whole = v.width() - (r.decimals > 0 ? r.decimals + 1 : 0);
    }
    return r;
}

// The decimals of a number as typed, without trailing zeros.
int significantDecimals(const std::string& digitsAfterMark)
{
    const size_t last = digitsAfterMark.find_last_not_of('0');
    return last == std::string::npos ? 0 : int(last) + 1;
}

// The field as a message names it.
std::string quoted(const std::string& label) { return "das Feld \"" + label + "\""; }

std::string decimalsText(int n)
{
    return n == 0 ? "keine Nachkommastellen" : "höchstens " + std::to_string(n) + " Nachkommastelle" + (n == 1 ? "" : "n");
}

}  // namespace

void TypedNumber::start()
{
    text_.clear();
    whole_ = true;
    cut_ = sawMark_ = false;
}

void TypedNumber::typed(char32_t c, bool refused)
{
    if (c < 0x80)
        text_ += char(c);
    if (c == ',' || c == '.') {
        // A second mark makes no number of what was typed; one typed after moving makes it unknown.
        cut_ = cut_ || sawMark_;
        sawMark_ = true;
        return;
    }
    // A zero refused behind the mark changes nothing; any other character refused is lost.
    if (refused && !(c == '0' && sawMark_))
        cut_ = true;
}

bool TypedNumber::startsAnew(const xb::Get& g, std::pair<int, int> marked)
{
    if (g.clear())
        return true;
    const std::string b = g.buffer();
    const int from = std::min(marked.first, marked.second) - 1, to = std::max(marked.first, marked.second) - 1;
    bool digits = false;
    for (int i = 0; i < int(b.size()); ++i)
        if (b[size_t(i)] >= '0' && b[size_t(i)] <= '9') {
            if (i < from || i >= to)
                return false;
            digits = true;
        }
    return digits;
}

std::string TypedNumber::misfit(const xb::Get& g, int fieldDecimals, const std::string& label) const
{
    const xb::Value value = g.bufferValue();
    if (!value.isNumeric())
        return {};
    const Room room = roomOf(g);
    if (whole_ && !text_.empty()) {
        // What was typed read as a number: a sign first, digits, at most one decimal mark.
        std::string whole, after;
        int marks = 0;
        bool number = true;
        for (size_t i = 0; i < text_.size(); ++i) {
            const char c = text_[i];
            if (c == '-')
                number = number && i == 0;
            else if (isMark(c))
                ++marks;
            else if (c >= '0' && c <= '9')
                (marks ? after : whole) += c;
            else
                number = false;
        }
        if (!number || marks > 1)
            return quoted(label) + " nimmt nur eine Zahl auf, nicht " + text_;
        const int decimals = significantDecimals(after);
        const size_t lead = whole.find_first_not_of('0');
        const int wholeDigits = lead == std::string::npos ? 0 : int(whole.size() - lead);
        if (room.whole >= 0 && wholeDigits > room.whole)
            return quoted(label) + " nimmt höchstens " + std::to_string(room.whole) + " Stellen vor dem Komma auf, nicht " +
                   text_;
        if (room.decimals >= 0 && decimals > room.decimals)
            return quoted(label) + " nimmt " + decimalsText(room.decimals) + " auf, nicht " + text_;
        if (fieldDecimals >= 0 && decimals > fieldDecimals)
            return quoted(label) + " nimmt " + decimalsText(fieldDecimals) + " auf, nicht " + text_;
        const double typed = std::strtod(((text_[0] == '-' ? "-" : "") + (whole.empty() ? "0" : whole) + "." +
                                          (after.empty() ? "0" : after)).c_str(),
                                         nullptr);
        if (!xb::numbersEqual(typed, value.asNum()))
            return quoted(label) + " nimmt die Eingabe " + text_ + " nicht so auf";
        return {};
    }
    if (cut_)
        return quoted(label) + " nimmt die Eingabe nicht vollständig auf";
    if (fieldDecimals >= 0 && !xb::numbersEqual(xb::xbRound(value.asNum(), fieldDecimals), value.asNum()))
        return quoted(label) + " nimmt " + decimalsText(fieldDecimals) + " auf";
    return {};
}

std::string controlLabel(const xbp::XbpPart& control, const std::string& fieldName)
{
    const xbp::PartRef parent = control.parent();
    if (!parent)
        return fieldName;
    const xbp::XbPoint at = control.currentPos();
    const xbp::XbSize size = control.currentSize();
    auto text = [](const xbp::PartRef& p) -> std::string {
        auto s = std::dynamic_pointer_cast<xbp::XbpStatic>(p);
        if (!s || s->type != xb::xbe::st::TEXT || !s->caption.isString())
            return {};
        std::string t = xb::trimBlanks(s->caption.asStr());
        while (!t.empty() && (t.back() == ':' || t.back() == ' '))
            t.pop_back();
        // A value shown beside the fields (a total, an amount) is no label.
        return t.find_first_not_of("0123456789.,- ") == std::string::npos ? std::string() : t;
    };
    auto sameRow = [&](const xbp::PartRef& p) {
        const double middle = p->currentPos().y + p->currentSize().h / 2.0;
        return middle >= at.y && middle <= at.y + size.h;
    };
    xbp::PartRef rowLabel;
    for (const xbp::PartRef& p : parent->childList())
        if (p.get() != &control && sameRow(p) && !text(p).empty() && p->currentPos().x + p->currentSize().w <= at.x + 2 &&
            (!rowLabel || p->currentPos().x > rowLabel->currentPos().x))
            rowLabel = p;
    if (!rowLabel)
        return fieldName;
    // Another control between the row's text and this one: the column's heading names it too.
    bool between = false;
    for (const xbp::PartRef& p : parent->childList())
        between = between || (p.get() != &control && text(p).empty() && sameRow(p) &&
                              p->currentPos().x > rowLabel->currentPos().x && p->currentPos().x < at.x);
    std::string head;
    if (between) {
        xbp::PartRef above;
        for (const xbp::PartRef& p : parent->childList()) {
            const xbp::XbPoint q = p->currentPos();
            if (!text(p).empty() && q.y >= at.y + size.h && q.x < at.x + size.w && q.x + p->currentSize().w > at.x &&
                (!above || q.y < above->currentPos().y))
                above = p;
        }
        if (above)
            head = text(above) + " ";
    }
    return head + text(rowLabel);
}

}  // namespace zem
