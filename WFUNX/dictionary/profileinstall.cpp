/*
 * Reads the whole definition file into lists sorted by browse number, and opens TbProfil only when
 * every line has parsed, so a faulty line leaves the table untouched. The writing step then
 * appends numbered records up to the highest browse number and commits once at the end.
 */
#include "WFUNX/dictionary/profileinstall.h"

#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/memotext.h"
#include "platform/dbe/workarea.h"
#include "platform/value/text.h"

#include <fstream>
#include <map>

namespace zem {

using xb::Value;

namespace {

bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

std::vector<std::string> columnsOf(const std::string& line)
{
    // Bars separate and do not terminate: "KUNR | @! |" gives "KUNR", "@!" and an empty third
    // column, which passes as a column with an empty heading.
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t bar = line.find('|', start);
        out.emplace_back(xb::alltrim(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
        if (bar == std::string::npos)
            return out;
        start = bar + 1;
    }
}

bool wholeNumber(const std::string& s, long& n)
{
    // Six digits at most keep std::stol within range, and the digit test keeps it from throwing.
    // "007" gives 7; "0", "-5" and "12a" are refused.
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = std::stol(s);
    return n >= 1;
}

}  // namespace

bool installColumnProfiles(const std::string& file, std::string* error)
{
    std::ifstream in(file);
    if (!in)
        return fail(error, file + ": cannot be read");
    std::map<long, std::vector<Value>> lists;
    // Points into the map; std::map nodes do not move, so later blocks leave it valid. Null until
    // the first [number] line, which makes a column before any block an error.
    std::vector<Value>* current = nullptr;
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string text(xb::alltrim(line));
        if (text.empty() || text[0] == '#')
            continue;
        const std::string where = file + ":" + std::to_string(lineNo) + ": ";
        if (text[0] == '[') {
            long number = 0;
            const size_t close = text.find(']');
            if (close == std::string::npos || !wholeNumber(text.substr(1, close - 1), number))
                return fail(error, where + "no browse number: " + text);
            if (lists.count(number))
                return fail(error, where + "browse number given twice: " + text);
            current = &lists[number];
            continue;
        }
        const std::vector<std::string> cols = columnsOf(text);
        if (!current || (cols.size() != 3 && cols.size() != 5) || cols[0].empty())
            return fail(error, where + "not a column (code | picture | heading [| width | height]): " + text);
        std::vector<Value> definition{Value(cols[0]), Value(cols[1]), Value(cols[2])};
        for (size_t i = 3; i < cols.size(); ++i) {
            long pixels = 0;
            if (!wholeNumber(cols[i], pixels))
                return fail(error, where + "width and height are pixels: " + text);
            definition.emplace_back(double(pixels));
        }
        current->push_back(Value::array(std::move(definition)));
    }
    if (lists.empty())
        return true;
    // Exclusive, because record number and browse number must agree: an append from elsewhere
    // during the loop would shift them.
    ExclusiveArea area(GenFname("TBPROFIL", Value("S"), Value("R")));
    std::string why;
    if (!area.open(why))
        return fail(error, why);
    xb::dbe::WorkArea& wa = *area.area();
    const int numberPos = wa.fieldPos("TBPRONR"), profilePos = wa.fieldPos("PROFILE");
    if (!numberPos || !profilePos)
        return fail(error, "TbProfil has no fields TBPRONR and PROFILE");
    const long last = lists.rbegin()->first;
    // Every number up to the highest gets a record, so gaps are filled. With blocks 2 and 5 and an
    // empty table, records 1 to 5 are appended, and 1, 3 and 4 carry just their number.
    for (long n = long(wa.lastRec()) + 1; n <= last; ++n) {
        if (!wa.append() || !wa.fieldPut(numberPos, Value(double(n))))
            return fail(error, "TbProfil: record " + std::to_string(n) + " cannot be appended");
        if (auto it = lists.find(n); it != lists.end() && !wa.fieldPut(profilePos, Value(AtoMemo(Value::array(it->second)))))
            return fail(error, "TbProfil: the profile of list " + std::to_string(n) + " cannot be written");
    }
    if (!wa.commit())
        return fail(error, "TbProfil: commit failed");
    return true;
}

}  // namespace zem
