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
#include <string_view>
#include <vector>

namespace zem {

namespace {

namespace xbp = xb::xbp;

// What was typed, read as a German reads a number.
struct Reading {
    bool number = false;  // false: no number (a letter, a sign not first, two commas, stray points)
    bool grouped = false;  // points between groups of three stood before the decimal comma
    bool negative = false;
    std::string whole, after;  // the digits before and after the decimal mark

    double value() const
    {
        return std::strtod(((negative ? "-" : "") + (whole.empty() ? "0" : whole) + "." + (after.empty() ? "0" : after))
                               .c_str(),
                           nullptr);
    }
};

// A sign first, digits, "," the decimal mark. Points between groups of three digits before it are
// thousands points (1.000, 1.234.567,89; the first group one to three digits, not beginning with 0). A
// single point placed otherwise is the decimal key, as the field has always taken it (12.5, 0.500,
// 1.2345); any other point makes no number (1.000.5, a point after the comma).
Reading readGerman(std::string_view text)
{
    Reading r;
    if (!text.empty() && text.front() == '-') {
        r.negative = true;
        text.remove_prefix(1);
    }
    if (text.find_first_not_of("0123456789.,") != std::string_view::npos)
        return r;
    const size_t comma = text.find(',');
    const std::string_view before = text.substr(0, comma);
    const std::string_view after = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (after.find_first_of(".,") != std::string_view::npos)
        return r;
    std::vector<std::string_view> groups;
    for (size_t from = 0;;) {
        const size_t point = before.find('.', from);
        groups.push_back(before.substr(from, point == std::string_view::npos ? std::string_view::npos : point - from));
        if (point == std::string_view::npos)
            break;
        from = point + 1;
    }
    r.after = after;
    r.grouped = groups.size() > 1 && !groups[0].empty() && groups[0].size() <= 3 && groups[0][0] != '0' &&
                std::all_of(groups.begin() + 1, groups.end(), [](std::string_view g) { return g.size() == 3; });
    if (groups.size() == 1 || r.grouped) {
        for (std::string_view g : groups)
            r.whole += g;
    } else if (groups.size() == 2 && comma == std::string_view::npos) {
        r.whole = groups[0];
        r.after = groups[1];
    } else {
        return r;
    }
    r.number = true;
    return r;
}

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

bool TypedNumber::startsAnew(const xb::Get& g, std::pair<int, int> marked) const
{
    if (g.clear())
        return true;
    const std::string b = g.buffer();
    const int from = std::min(marked.first, marked.second) - 1, to = std::max(marked.first, marked.second) - 1;
    bool digits = false, sign = false;
    for (int i = 0; i < int(b.size()); ++i)
        if (b[size_t(i)] >= '0' && b[size_t(i)] <= '9') {
            if (i < from || i >= to)
                return false;
            digits = true;
        } else if (b[size_t(i)] == '-') {
            sign = true;
        }
    // A field emptied by an edit (Ctrl+Y, Delete) starts anew too; while a number is typed its buffer may
    // show no digit yet (the decimal key first).
    return digits || (!whole_ && !sign);
}

namespace {

// Why a field with room (fieldDecimals: those of its table field, -1 for none) cannot hold the number r
// typed as text; "" when it can.
std::string roomMisfit(const Reading& r, const std::string& text, const Room& room, int fieldDecimals,
                       const std::string& label)
{
    if (!r.number)
        return quoted(label) + " nimmt nur eine Zahl auf, nicht " + text;
    const int decimals = significantDecimals(r.after);
    const size_t lead = r.whole.find_first_not_of('0');
    const int wholeDigits = lead == std::string::npos ? 0 : int(r.whole.size() - lead);
    if (room.whole >= 0 && wholeDigits > room.whole)
        return quoted(label) + " nimmt höchstens " + std::to_string(room.whole) + " Stellen vor dem Komma auf, nicht " +
               text;
    if (room.decimals >= 0 && decimals > room.decimals)
        return quoted(label) + " nimmt " + decimalsText(room.decimals) + " auf, nicht " + text;
    if (fieldDecimals >= 0 && decimals > fieldDecimals)
        return quoted(label) + " nimmt " + decimalsText(fieldDecimals) + " auf, nicht " + text;
    return {};
}

}  // namespace

std::optional<double> TypedNumber::regrouped(const xb::Get& g, int fieldDecimals) const
{
    const xb::Value value = g.bufferValue();
    if (!whole_ || text_.empty() || !value.isNumeric())
        return std::nullopt;
    const Reading r = readGerman(text_);
    if (!r.grouped || !roomMisfit(r, text_, roomOf(g), fieldDecimals, {}).empty() ||
        xb::numbersEqual(r.value(), value.asNum()))
        return std::nullopt;
    return r.value();
}

std::string TypedNumber::misfit(const xb::Get& g, int fieldDecimals, const std::string& label) const
{
    const xb::Value value = g.bufferValue();
    if (!value.isNumeric())
        return {};
    if (whole_ && !text_.empty()) {
        const Reading r = readGerman(text_);
        if (std::string why = roomMisfit(r, text_, roomOf(g), fieldDecimals, label); !why.empty())
            return why;
        if (!xb::numbersEqual(r.value(), value.asNum()))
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
