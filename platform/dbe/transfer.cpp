// COPY TO and APPEND FROM: tables (fields matched by name), delimited text and SDF. Text files carry the
// table's code-page bytes unchanged, one record a line (CR LF), closed by an end-of-file byte.
#include "platform/dbe/dbe.h"
#include "platform/dbe/dbffile.h"
#include "platform/dbe/fieldcodec.h"
#include "platform/dbe/fileio.h"
#include "platform/dbe/filterplan.h"
#include "platform/dbe/session.h"
#include "platform/dbe/tablecreate.h"
#include "platform/dbe/tablefiles.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/files.h"
#include "platform/value/block.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace xb::dbe {

namespace {

// Its result is the constant false, so a caller can report an error and leave in one statement:
// return raise(e).
bool raise(const ErrorRef& e)
{
    raiseError(e);
    return false;
}

ErrorRef transferError(int gen, std::string_view op, const std::string& file, const std::string& why)
{
    ErrorRef e = makeError(gen, 0, op, why);
    e->subSystem = "DBFDBE";
    e->fileName = file;
    return e;
}

// Positions of the named fields in an area (all fields when names is empty); unknown names are left out.
std::vector<int> selectFields(WorkArea& wa, const std::vector<std::string>& names)
{
    // Positions are 1-based and fieldPos gives 0 for an unknown name, which is why a plain truth
    // test drops it. The result follows the order of names, so the caller's list decides the
    // column order.
    std::vector<int> out;
    if (names.empty()) {
        for (int i = 1; i <= wa.fieldCount(); ++i)
            out.push_back(i);
        return out;
    }
    for (auto& n : names)
        if (int p = wa.fieldPos(n))
            out.push_back(p);
    return out;
}

// Walks the records a scope selects in the current area (FOR, WHILE, NEXT, RECORD, REST) and calls fn
// on each; false as soon as fn or a move fails. FOR is answered from the tags as far as they allow.
template <class Fn>
bool forEachInScope(WorkArea& wa, const TransferSpec& s, Fn fn)
{
    // WHILE and NEXT have to see the records FOR rejects as well, one to stop at them and one to
    // count them, so the last argument is true only when neither is in use.
    ForCondition cond(wa, s.forBlock, s.whileBlock.isNil() && s.next <= 0);
    // A record number overrides the rest of the scope: WHILE, NEXT and REST are not looked at.
    // Landing at end of file counts as success with nothing processed.
    if (s.record > 0) {
        if (!wa.goTo(s.record))
            return false;
        return wa.eof() || !cond.holds() || fn();
    }
    if (!s.rest && !wa.goTop())
        return false;
    // done counts visited records, not accepted ones: with next = 10 and three matches among those
    // ten, fn runs three times. A next of 0 or less means no limit.
    for (long done = 0; !wa.eof() && (s.next <= 0 || done < s.next); ++done) {
        if (!s.whileBlock.isNil() && !wa.evalHere(s.whileBlock).toBool())
            break;
        // A rejected record skips fn but still reaches cond.next(), which moves on; a false from
        // there is a failed move, since the end of the table is detected by eof() in the loop
        // head.
        if (cond.holds() && !fn())
            return false;
        if (!cond.next())
            return false;
    }
    return true;
}

std::string textLine(WorkArea& wa, const std::vector<int>& fields, const TransferSpec& s)
{
    std::string line;
    // The word BLANK selects a space between fields and no quotes. With other delimiters only the
    // first character is used, as the quote around character fields, and the separator is a comma.
    bool blank = upperAscii(s.delimiter) == "BLANK";
    std::string quote = blank ? "" : s.delimiter.substr(0, 1);
    bool first = true;
    for (int pos : fields) {
        const FieldDesc& f = wa.field(pos);
        if (isMemoType(f.type))
            continue;
        std::string_view raw = wa.recordBytes().substr(f.offset, size_t(f.len));
        // SDF takes each field at full width, padding included and without separators: widths 10
        // and 5 give a 15-byte line. appendFromText finds its columns by the same widths.
        if (s.format == TextFormat::Sdf) {
            line += raw;
            continue;
        }
        if (!first)
            line += blank ? " " : ",";
        first = false;
        switch (f.type) {
        // Only trailing blanks are dropped; leading ones are data and stay inside the quotes.
        case 'C': line += quote + std::string(rtrim(raw)) + quote; break;
        case 'N': case 'F': line += std::string(alltrim(raw)); break;
        case 'L': line += (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y') ? "T" : "F"; break;
        default: line += std::string(alltrim(raw)); break;
        }
    }
    return line + "\r\n";
}

// The whole text is built in memory and written only after the walk has succeeded, so a failed
// walk creates no file.
bool copyToText(WorkArea& wa, const TransferSpec& s)
{
    std::vector<int> fields = selectFields(wa, s.fields);
    std::string out;
    bool ok = forEachInScope(wa, s, [&] {
        out += textLine(wa, fields, s);
        return true;
    });
    if (!ok)
        return raise(wa.lastError());
    out.push_back(0x1A);
    if (!writeNewFile(s.file, out))
        return raise(transferError(eg::CREATE, "__dbCopy", s.file, s.file + ": " + std::strerror(errno)));
    return true;
}

// Copies the fields of the same name from one area's current record into another's.
bool copyRecord(WorkArea& from, WorkArea& to, const std::vector<std::pair<int, int>>& map)
{
    Value v;
    for (auto [src, dst] : map) {
        if (!from.fieldGet(src, v))
            return false;
        const FieldDesc& f = to.field(dst);
        // Fields that share a name but not a value type are skipped, not converted; a memo value
        // counts as character.
        if ((v.isMemo() ? 'C' : v.typeLetter()) != valueTypeOf(f.type))
            continue;
        // A value too wide for its field does not stop the transfer; other errors do.
        if (!to.fieldPut(dst, v) && to.lastError()->genCode != eg::DATAWIDTH)
            return false;
    }
    return !from.deleted() || to.deleteRecord();
}

// Pairs each source position with the target position of the same name; source fields the target
// lacks are left out.
std::vector<std::pair<int, int>> fieldMap(WorkArea& from, WorkArea& to, const std::vector<int>& fields)
{
    std::vector<std::pair<int, int>> map;
    for (int pos : fields)
        if (int dst = to.fieldPos(from.field(pos).name))
            map.emplace_back(pos, dst);
    return map;
}

bool copyToTable(WorkArea& wa, const TransferSpec& s)
{
    std::vector<int> fields = selectFields(wa, s.fields);
    Structure st;
    for (int p : fields)
        st.push_back(wa.field(p));
    ErrorRef err;
    if (!createTable(s.file, st, err, wa.codePage()))
        return raise(err);
    auto target = WorkArea::open({s.file, "", false, false}, err);
    if (!target)
        return raise(err);
    auto map = fieldMap(wa, *target, fields);
    bool ok = forEachInScope(wa, s, [&] {
        if (!target->append())
            return false;
        return copyRecord(wa, *target, map);
    });
    if (!ok)
        return raise(wa.lastError() ? wa.lastError() : target->lastError());
    // Committing explicitly, before target goes out of scope, lets a failed write reach the caller
    // as an error.
    if (!target->commit())
        return raise(target->lastError());
    return true;
}

// Splits a delimited line into raw field texts.
std::vector<std::string> splitDelimited(std::string_view line, const std::string& delimiter)
{
    std::vector<std::string> out;
    if (upperAscii(delimiter) == "BLANK") {
        std::istringstream in{std::string(line)};
        std::string w;
        while (in >> w)
            out.push_back(w);
        return out;
    }
    char q = delimiter.empty() ? '"' : delimiter[0];
    size_t i = 0;
    // The <= is needed for a trailing comma: for "a," the second pass starts at i = 2, the line's
    // size, and adds the empty last field.
    while (i <= line.size()) {
        std::string field;
        // Commas between quotes belong to the field: "A,B",7 gives A,B and 7. Without a closing
        // quote the field runs to the end of the line, and text between the closing quote and the
        // next comma is ignored.
        if (i < line.size() && line[i] == q) {
            size_t end = line.find(q, i + 1);
            if (end == std::string_view::npos)
                end = line.size();
            field = std::string(line.substr(i + 1, end - i - 1));
            i = end + 1;
            size_t comma = line.find(',', i);
            i = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
        } else {
            size_t comma = line.find(',', i);
            size_t end = comma == std::string_view::npos ? line.size() : comma;
            field = std::string(alltrim(line.substr(i, end - i)));
            i = end + 1;
        }
        out.push_back(std::move(field));
    }
    return out;
}

Value valueFromText(const FieldDesc& f, std::string_view raw, CodePage cp)
{
    switch (f.type) {
    case 'C': return Value(toUtf8(raw, cp));
    case 'N': case 'F': return Value(parseNumber(raw), f.len, f.dec);
    case 'D': return Value(Date::fromDtos(alltrim(raw)));
    case 'L': return Value(!raw.empty() && std::strchr("TtYy", raw[0]) != nullptr);
    default: return Value(toUtf8(raw, cp));
    }
}

bool appendFromText(WorkArea& wa, const TransferSpec& s)
{
    // Binary mode keeps the line ends and the end-of-file byte from being translated or acted on
    // by the runtime.
    std::ifstream in(resolvePath(s.file), std::ios::binary);
    if (!in)
        return raise(transferError(eg::OPEN, "__dbApp", s.file, s.file + ": cannot open"));
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t eof = content.find('\x1A');
    if (eof != std::string::npos)
        content.resize(eof);
    std::vector<int> fields = selectFields(wa, s.fields);
    size_t start = 0;
    while (start < content.size()) {
        size_t nl = content.find('\n', start);
        std::string_view line(content.data() + start, (nl == std::string::npos ? content.size() : nl) - start);
        start = nl == std::string::npos ? content.size() : nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (!wa.append())
            return raise(wa.lastError());
        std::vector<std::string> parts;
        if (s.format == TextFormat::Delimited)
            parts = splitDelimited(line, s.delimiter);
        // col is the byte offset for SDF, idx the next part for delimited text. Memo fields
        // advance neither, matching textLine, which writes nothing for them.
        size_t col = 0, idx = 0;
        for (int pos : fields) {
            const FieldDesc& f = wa.field(pos);
            if (isMemoType(f.type))
                continue;
            std::string_view raw;
            if (s.format == TextFormat::Sdf) {
                // The test keeps substr from throwing on a short line. With widths 10, 5 and 3 and
                // a 12-byte line, the second field gets 2 bytes and the third an empty text.
                raw = col < line.size() ? line.substr(col, size_t(f.len)) : std::string_view();
                col += size_t(f.len);
            } else {
                // A delimited line with too few parts leaves the remaining fields as append() made
                // them.
                if (idx >= parts.size())
                    break;
                raw = parts[idx++];
            }
            if (!wa.fieldPut(pos, valueFromText(f, raw, wa.codePage())) && wa.lastError()->genCode != eg::DATAWIDTH)
                return raise(wa.lastError());
        }
    }
    return wa.commit() || raise(wa.lastError());
}

bool appendFromTable(WorkArea& wa, const TransferSpec& s)
{
    ErrorRef err;
    auto source = WorkArea::open({s.file, "", true, true}, err);
    if (!source)
        return raise(err);
    // The source is selected while FOR and WHILE run, so that they name its fields.
    int area = detail::addTemporaryArea(std::move(source));
    WorkArea& src = *areaAt(area);
    // Names are looked up in the source here, whereas appendFromText looks them up in the target.
    std::vector<int> fields = selectFields(src, s.fields);
    auto map = fieldMap(src, wa, fields);
    bool ok = forEachInScope(src, s, [&] {
        if (!wa.append())
            return false;
        return copyRecord(src, wa, map);
    });
    // The error has to be fetched before the erase below, which ends the life of the area src
    // refers to.
    ErrorRef failure = ok ? nullptr : (src.lastError() ? src.lastError() : wa.lastError());
    detail::session().areas.erase(area);
    if (!ok)
        return raise(failure);
    return wa.commit() || raise(wa.lastError());
}

}  // namespace

bool __dbCopy(const TransferSpec& request)
{
    WorkArea* wa = requireCurrent("__dbCopy");
    if (!wa)
        return false;
    // Both text formats share one function, which tells SDF from delimited field by field.
    return request.format == TextFormat::Table ? copyToTable(*wa, request) : copyToText(*wa, request);
}

bool __dbApp(const TransferSpec& request)
{
    WorkArea* wa = requireCurrent("__dbApp");
    if (!wa)
        return false;
    return request.format == TextFormat::Table ? appendFromTable(*wa, request) : appendFromText(*wa, request);
}

}  // namespace xb::dbe
