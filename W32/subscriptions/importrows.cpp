#include "W32/subscriptions/importrows.h"

#include "WFUNX/mask/dispmess.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace w32::subscriptions {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Code units of unit bytes each, little- or big-endian, as UTF-8; a unit or surrogate that is no
// character becomes U+FFFD, which the row check refuses.
std::string unitsToUtf8(std::string_view b, size_t unit, bool little)
{
    std::string out;
    out.reserve(b.size());
    auto at = [&](size_t i) {
        char32_t v = 0;
        for (size_t k = 0; k < unit; ++k)
            v |= char32_t((unsigned char)b[i + (little ? k : unit - 1 - k)]) << (8 * k);
        return v;
    };
    size_t i = 0;
    for (; i + unit <= b.size(); i += unit) {
        char32_t c = at(i);
        if (unit == 2 && c >= 0xD800 && c <= 0xDBFF && i + 2 * unit <= b.size()) {
            const char32_t low = at(i + unit);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += unit;
            }
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            c = 0xFFFD;
        xb::appendUtf8(out, c);
    }
    if (i < b.size())
        xb::appendUtf8(out, 0xFFFD);
    return out;
}

// Whether every byte beyond ASCII belongs to a valid UTF-8 sequence: a line in the Windows code page
// almost never is (its umlauts stand alone, not as lead and trail bytes).
bool validUtf8(std::string_view b)
{
    for (size_t i = 0; i < b.size();) {
        if ((unsigned char)b[i] < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        if (xb::decodeUtf8(b, i, &len) == 0xFFFD)
            return false;
        i += len;
    }
    return true;
}

// One line of the text as a row (the line not longer than the limit).
ImportRow parseLine(std::string_view line)
{
    ImportRow row;
    int counter = 0;
    std::string buffer;
    for (char c : line) {
        if (c == '"')
            continue;
        if (c != ';') {
            buffer += c;
            continue;
        }
        if (counter != 0) {
            row.elements[size_t(counter - 1)] = xb::trimBlanks(buffer);
            row.fields = counter;
        }
        buffer.clear();
        if (++counter > kRowFields)
            break;
    }
    return row;
}

}  // namespace

std::string importText(std::string_view b)
{
    if (b.starts_with(std::string_view("\xFF\xFE\0\0", 4)))
        return unitsToUtf8(b.substr(4), 4, true);
    if (b.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
        return unitsToUtf8(b.substr(4), 4, false);
    if (b.starts_with(kUtf8Mark))
        return std::string(b.substr(kUtf8Mark.size()));
    if (b.starts_with("\xFF\xFE"))
        return unitsToUtf8(b.substr(2), 2, true);
    if (b.starts_with("\xFE\xFF"))
        return unitsToUtf8(b.substr(2), 2, false);
    // Without a mark each line is read as UTF-8 when it is valid UTF-8, else in the Windows code page: a
    // line of stray bytes does not turn the others into mojibake.
    std::string out;
    out.reserve(b.size());
    for (size_t pos = 0; pos < b.size();) {
        size_t end = b.find('\n', pos);
        end = end == std::string_view::npos ? b.size() : end + 1;
        const std::string_view line = b.substr(pos, end - pos);
        if (validUtf8(line))
            out.append(line);
        else
            out += xb::toUtf8(line, xb::CodePage::CP1252);
        pos = end;
    }
    return out;
}

std::string rowFault(const ImportRow& row, xb::CodePage stored, int* column)
{
    for (int k = 1; k <= row.fields; ++k) {
        const std::string& v = row.at(k);
        if (column)
            *column = k + 1;
        const std::string where = " in Spalte " + std::to_string(k + 1);
        for (size_t i = 0; i < v.size();) {
            size_t len = 0;
            const char32_t c = xb::decodeUtf8(v, i, &len);
            i += len;
            if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
                return "Steuerzeichen" + where;
            if (c == 0xFFFD)
                return "ungültiges Zeichen" + where;
        }
        size_t lost = 0;
        xb::fromUtf8(v, stored, &lost);
        if (lost)
            return "nicht darstellbares Zeichen" + where;
    }
    if (column)
        *column = 0;
    return {};
}

std::vector<ImportRow> parseRows(std::string_view bytes, bool utf8, const std::function<void(int)>& progress)
{
    std::vector<ImportRow> rows;
    if (bytes.starts_with(kUtf8Mark))
        bytes.remove_prefix(kUtf8Mark.size());
    const std::string decoded = utf8 ? std::string() : importText(bytes);
    const std::string_view text = utf8 ? bytes : std::string_view(decoded);
    int number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // A line ends at CR LF, LF or a lone CR.
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2
                                                                                                      : end + 1;
        ++number;
        if (progress)
            progress(number);
        if (number == 1)
            continue;
        // The limit counts characters; a part never ends inside one.
        const bool overlong = line.size() > kRowLineLimit && xb::utf8Length(line) > kRowLineLimit;
        for (size_t from = 0; from == 0 || from < line.size();) {
            const std::string_view rest = line.substr(from);
            const size_t part = overlong ? xb::utf8Offset(rest, kRowLineLimit) : rest.size();
            ImportRow row = parseLine(rest.substr(0, part));
            row.line = number;
            row.overlong = overlong;
            row.continued = from > 0;
            rows.push_back(std::move(row));
            from += std::max<size_t>(part, 1);
        }
    }
    return rows;
}

bool readImportFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return false;
    text = bytes.str();
    return true;
}

xb::Value AkGenAdrArr(const xb::Value& text, const xb::Value& window)
{
    const bool shown = window.isObject();
    const std::vector<ImportRow> rows = parseRows(text.isString() ? text.asStr() : std::string(), true, [&](int line) {
        if (shown)
            zem::ZemDispDetails(xb::Value("Einlesen " + xb::padL(std::to_string(line), 4) + " ...."), window);
    });
    std::vector<xb::Value> out;
    out.reserve(rows.size());
    for (const ImportRow& r : rows) {
        std::vector<xb::Value> elements(kRowElements);
        for (int k = 1; k <= r.fields; ++k)
            elements[size_t(k - 1)] = xb::Value(r.at(k));
        out.push_back(xb::Value::array(std::move(elements)));
    }
    return xb::Value::array(std::move(out));
}

}  // namespace w32::subscriptions
