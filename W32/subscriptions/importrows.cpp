#include "W32/subscriptions/importrows.h"

#include "WFUNX/mask/dispmess.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <fstream>
#include <sstream>

namespace w32::subscriptions {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// One line of bytes as a row (the line not longer than the limit).
ImportRow parseLine(std::string_view line, bool utf8)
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
            row.elements[size_t(counter - 1)] =
                utf8 ? xb::trimBlanks(buffer) : xb::toUtf8(xb::alltrim(buffer), xb::CodePage::CP1252);
            row.fields = counter;
        }
        buffer.clear();
        if (++counter > kRowFields)
            break;
    }
    return row;
}

}  // namespace

std::vector<ImportRow> parseRows(std::string_view text, bool utf8, const std::function<void(int)>& progress)
{
    std::vector<ImportRow> rows;
    if (text.starts_with(kUtf8Mark)) {
        utf8 = true;
        text.remove_prefix(kUtf8Mark.size());
    }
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
        const bool overlong = line.size() > kRowLineLimit;
        for (size_t from = 0; from == 0 || from < line.size(); from += kRowLineLimit) {
            ImportRow row = parseLine(line.substr(from, kRowLineLimit), utf8);
            row.line = number;
            row.overlong = overlong;
            row.continued = from > 0;
            rows.push_back(std::move(row));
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
