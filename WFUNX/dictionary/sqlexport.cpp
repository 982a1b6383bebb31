/*
 * Writes tables of the data dictionary out as SQL create scripts and, on request, as text dumps of
 * their records. Both menu runs hand UtSqlHandle to runFromDictList, which calls it for one table
 * at a time and collects the returned result lines. Per table, the dictionary entry is read first;
 * sqlScript then builds the script and fills the column list that sqlDump takes, so the script
 * must be built before the dump. Work areas opened on the way are closed again and the area
 * selected at the start is restored.
 */
#include "WFUNX/dictionary/sqlexport.h"

#include "WFUNX/dictionary/msgnumbers.h"
#include "WFUNX/dictionary/reorg.h"
#include "WFUNX/dictionary/tablerun.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <cstdio>
#include <fstream>

namespace zem {

namespace dbe = xb::dbe;
using xb::Value;

namespace {

const char* const kCrLf = "\r\n";

// An empty return means the type has no SQL counterpart here, and sqlScript skips such a field. A
// field N 8 2 gives "decimaL(8,2) not null default 0".
std::string typeClause(char type, int len, int dec)
{
    switch (type) {
    case 'C': return "char(" + xb::trimBlanks(xb::xbStr(double(len), 3, 0)) + ") not null default ''";
    case 'D': return "date not null default '1900-01-01'";
    case 'L': return " BOOLEAN DEFAULT false";
    case 'N':
        return "decimaL(" + xb::trimBlanks(xb::xbStr(double(len), 3, 0)) + "," +
               xb::trimBlanks(xb::xbStr(double(dec), 2, 0)) + ") not null default 0";
    default: return {};
    }
}

// Only the tens and ones of n are written, higher digits drop out. A year therefore goes in as two
// halves: 2024 is passed as 20 and then 24.
void twoDigits(std::string& out, int n)
{
    out += char('0' + n / 10 % 10);
    out += char('0' + n % 10);
}

// One value of a record line (without its tab).
void appendValue(std::string& out, const Value& v, const SqlColumn& c)
{
    switch (c.type) {
    case 'D': {
        const xb::Date d = v.toDate();
        // An empty date gets the same day that the script sets as the default of a date column.
        if (d.empty()) {
            out += "01.01.1900";
            break;
        }
        int y = 0, m = 0, day = 0;
        d.toYmd(y, m, day);
        twoDigits(out, day);
        out += '.';
        twoDigits(out, m);
        out += '.';
        twoDigits(out, y / 100);
        twoDigits(out, y % 100);
        break;
    }
    case 'L': out += v.isLogical() && v.asBool() ? '1' : '0'; break;
    case 'N': {
        // A value that is not numeric counts as 0. The number keeps the blanks that pad it to the
        // field width, so 12.5 in N 8 2 becomes "   12,50".
        std::string n = xb::xbStr(v.isNumeric() ? v : Value(0), c.len, c.dec);
        for (char& ch : n)
            if (ch == '.')
                ch = ',';
        out += n;
        break;
    }
    default: {
        std::string s(xb::alltrim(v.toStr()));
        // A tab or line break inside a value would shift the columns of every reader.
        for (char& ch : s)
            if (ch == '\t' || ch == '\r' || ch == '\n')
                ch = ' ';
        out += s;
    }
    }
}

}  // namespace

std::string sqlScript(const std::string& dbFile, const DictTable& table, std::vector<SqlColumn>& columns)
{
    columns.clear();
    if (table.fields.empty())
        return {};
    // The table line, then an empty line before the columns.
    std::string script = "CREATE TABLE " + dbFile + " (" + kCrLf + kCrLf;
    bool identity = false;
    for (const dbe::FieldDesc& f : table.fields) {
        const char type = char(std::toupper(static_cast<unsigned char>(f.type)));
        const std::string clause = typeClause(type, f.len, f.dec);
        if (clause.empty())
            continue;
        const std::string name = xb::upperAscii(xb::trimBlanks(f.name));
        // Only the beginning of the name is compared, and only for fields that got a clause, since
        // skipped ones never reach this line.
        identity = identity || name.starts_with("DATAREFNR");
        // The comma goes before each column but the first. Testing the list, not the loop
        // position, keeps a skipped field from leaving a stray comma.
        if (!columns.empty())
            script += std::string(",") + kCrLf;
        script += xb::trimBlanks(f.name) + " " + clause;
        columns.push_back({name, type, f.len, f.dec});
    }
    if (!identity) {
        script += std::string(",") + kCrLf + "DATAREFNR CHAR(10)" + kCrLf;
        // Listed like a real field, so a dump of a table without it reports DATAREFNR among the
        // missing ones.
        columns.push_back({"DATAREFNR", 'C', 10, 0});
    }
    return script + ") " + kCrLf;
}

bool sqlDump(const std::string& alias, const std::vector<SqlColumn>& columns, const std::string& file,
             std::vector<std::string>& missing, const std::function<void(uint32_t)>& progress)
{
    missing.clear();
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!wa || !out)
        return false;
    std::vector<std::pair<int, SqlColumn>> present;
    std::string line;
    for (const SqlColumn& c : columns) {
        // Position 0 means the table lacks the field. Positions are looked up once here, so the
        // record loop needs no search by name.
        if (int pos = wa->fieldPos(c.name)) {
            present.emplace_back(pos, c);
            line += c.name + "\t";
        } else {
            missing.push_back(c.name);
        }
    }
    out << xb::fromUtf8(line, xb::CodePage::CP1252);
    // Order 0 is the natural record order; with an index in focus, its sorting and any condition
    // of it would decide which records appear and where. The focus is not set back.
    if (dbe::OrderLayer* l = dbe::OrderLayer::of(*wa))
        l->setFocus(*wa, 0);
    Value v;
    for (wa->goTop(); !wa->eof(); wa->skip()) {
        if (wa->deleted())
            continue;
        if (progress)
            progress(wa->recNo());
        // The line break comes before each record, so the header needs none and the file ends
        // without one.
        line.assign(kCrLf);
        for (const auto& [pos, c] : present) {
            wa->fieldGet(pos, v);
            appendValue(line, v, c);
            line += '\t';
        }
        out << xb::fromUtf8(line, xb::CodePage::CP1252);
    }
    // Flushing first lets a write error still held in the buffer show in the returned state.
    out.flush();
    return bool(out);
}

std::string UtSqlHandle(const Value& draw, const std::string& dictFile, const std::string& dbFile, bool dump)
{
    OXA_PROC("UTSQLHANDLE");
    const int previous = dbe::Select();
    if (!NeUse(Value(dictFile), Value(), Value("S"))) {
        dbe::DbSelectArea(previous);
        return {};
    }
    const std::string dictAlias = dbe::Alias();
    DictTable table;
    const bool described = readDictTable(dictAlias, dbFile, table);
    // Closed before the result is looked at, so that the dictionary is released on both paths.
    NeUse(Value(), Value(dictAlias));
    if (!described) {
        dbe::DbSelectArea(previous);
        return {};
    }
    dictProgress(draw, table.description);
    std::vector<SqlColumn> columns;
    const std::string script = sqlScript(dbFile, table, columns);
    // The name may come padded with blanks, which must not get into the file names.
    const std::string base = xb::trimBlanks(dbFile);
    std::string result;
    if (!script.empty()) {
        std::ofstream out(xb::resolvePath(base + ".sql"), std::ios::binary | std::ios::trunc);
        if (!(out << script))
            result = "Skript nicht geschrieben";
    }
    if (dump) {
        // The table where the dictionary places it, opened shared in a work area of its own.
        if (!NeUse(Value(table.dbname), Value(), Value(table.dir), Value(table.typ))) {
            dbe::DbSelectArea(previous);
            // A script error noted earlier takes precedence over the failed open.
            return result.empty() ? std::string("Tabelle nicht geöffnet") : result;
        }
        const std::string alias = dbe::Alias();
        std::vector<std::string> missing;
        const bool written = sqlDump(alias, columns, xb::resolvePath(base + ".csv"), missing, [&](uint32_t rec) {
            if (!draw.isNil())
                dictProgress(draw, dbFile + " " + xb::xbStr(double(rec), 6, 0));
        });
        NeUse(Value(), Value(alias));
        if (!written)
            result += std::string(result.empty() ? "" : " ") + "Dump nicht geschrieben";
        // Missing fields give a result text even though the dump itself was written.
        if (!missing.empty()) {
            std::string names;
            for (const std::string& m : missing)
                names += (names.empty() ? "" : ", ") + m;
            result += std::string(result.empty() ? "" : " ") + "Felder fehlen in der Tabelle: " + names;
        }
    }
    dbe::DbSelectArea(previous);
    return result;
}

void UtGenSqLS()
{
    OXA_PROC("UTGENSQLS");
    // The three NIL values select the default list, browse and dictionary. The last member,
    // sayDone, is not given and stays false, so no closing message appears.
    runFromDictList({Value(), Value(), Value(), dictmsg::SqlScriptQuestion, "SQL Struktur erzeugen", "Angelegt", true,
                     [](const Value& draw, const std::string&, const std::string& name) {
                         return UtSqlHandle(draw, kDataDictionary, name, false);
                     }});
}

void UtGenSqLD()
{
    OXA_PROC("UTGENSQLD");
    runFromDictList({Value(), Value(), Value(), dictmsg::SqlDumpQuestion, "SQL dump erzeugen", "erzeugt", true,
                     [](const Value& draw, const std::string&, const std::string& name) {
                         return UtSqlHandle(draw, kDataDictionary, name, true);
                     }});
}

}  // namespace zem
