#include "platform/report/placeholder.h"

#include "platform/report/expr.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"

namespace xb::report {

std::string formatValue(const Value& v, const std::string& picture)
{
    if (!picture.empty())
        return xbTransform(v, picture);
    if (v.isDate() && v.asDate().empty())
        return {};
    if (v.isString())
        return v.asStr();
    return std::string(alltrim(xbTransform(v, "")));
}

std::string expandText(const std::string& text, const Lookup& lookup, const Evaluator& eval, bool skipBlankLines)
{
    std::string out;
    out.reserve(text.size());
    // Per line of a text of several lines: where it starts in out, whether it holds a field and whether
    // anything but fields and blanks. A line of fields only that comes out blank is left out, so that an
    // address without its second name line prints no gap.
    const bool severalLines = skipBlankLines && text.find('\n') != std::string::npos;
    size_t lineStart = 0;
    bool field = false, literal = false;
    const auto blankFieldLine = [&] {
        return severalLines && field && !literal && out.find_first_not_of(" \t\r", lineStart) == std::string::npos;
    };
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            out += c;
            literal = true;
            i += 2;
            continue;
        }
        if (c == '\n') {
            if (blankFieldLine())
                out.erase(lineStart);
            else
                out += c;
            lineStart = out.size();
            field = literal = false;
            ++i;
            continue;
        }
        if (c != '{') {
            out += c;
            literal = literal || (c != ' ' && c != '\t' && c != '\r');
            ++i;
            continue;
        }
        if (eval && i + 1 < text.size() && text[i + 1] == '=') {
            size_t end = expressionEnd(text, i);
            if (end != std::string::npos) {
                if (auto v = eval(text.substr(i + 2, end - i - 2)))
                    out += formatValue(*v, "");
                field = true;
                i = end + 1;
                continue;
            }
        }
        size_t close = text.find('}', i + 1);
        if (close == std::string::npos) {
            out.append(text, i, std::string::npos);
            literal = true;
            break;
        }
        std::string inner = text.substr(i + 1, close - i - 1);
        size_t colon = inner.find(':');
        std::string name(alltrim(inner.substr(0, colon)));
        std::string picture = colon == std::string::npos ? std::string() : inner.substr(colon + 1);
        std::optional<Value> v = name.empty() ? std::nullopt : lookup(upperUtf8(name));
        if (v) {
            out += formatValue(*v, picture);
            field = true;
        } else {
            out.append(text, i, close - i + 1);
            literal = true;
        }
        i = close + 1;
    }
    // A blank last line goes with the line break before it.
    if (blankFieldLine()) {
        out.erase(lineStart);
        if (!out.empty() && out.back() == '\n')
            out.pop_back();
    }
    return out;
}

}  // namespace xb::report
