/*
 * Reads one table's description from an open dictionary and turns it into record structures and
 * file paths. readDictTable seeks the "@", "F" and "I" groups in turn and fills a DictTable;
 * tableStructure, archiveStructure and tableFiles then work on that copy alone, without the work
 * area. The group loops stop at the first record with another key, so they need the dictionary tag
 * as the controlling order.
 */
#include "WFUNX/dictionary/dictionary.h"

#include "WFUNX/shell/auditfields.h"
#include "WFUNX/shell/genfname.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/tablefiles.h"
#include "platform/dbe/workarea.h"

namespace zem {

namespace dbe = xb::dbe;
using xb::Value;

namespace {

// A field the open dictionary does not have reads as an empty string, and as 0 in number, so
// callers need not test for it.
std::string text(dbe::WorkArea& wa, const char* field)
{
    int pos = wa.fieldPos(field);
    return pos ? xb::trimBlanks(wa.fieldGet(pos).toStr()) : std::string();
}

int number(dbe::WorkArea& wa, const char* field)
{
    int pos = wa.fieldPos(field);
    return pos ? int(wa.fieldGet(pos).asNum()) : 0;
}

// The record's upper-cased Dbname + Gen, compared with a seek key.
std::string recordKey(dbe::WorkArea& wa)
{
    int name = wa.fieldPos("DBNAME");
    int gen = wa.fieldPos("GEN");
    // An empty key equals no result of dictKey, so a loop over a group ends at once.
    if (!name || !gen)
        return {};
    return xb::upperAscii(wa.fieldGet(name).toStr() + wa.fieldGet(gen).toStr());
}

// Positions on the first record of the table and kind; false when there is none.
bool seekGroup(dbe::WorkArea& wa, const std::string& key)
{
    return wa.seek(Value(key)) && !wa.eof();
}

// A group of audit fields, at the end of the table's own unless the dictionary lists its first one.
template <size_t N>
void addAudit(dbe::Structure& s, const DictTable& table, const std::array<audit::Field, N>& group)
{
    for (const dbe::FieldDesc& f : table.fields)
        if (xb::upperAscii(f.name).starts_with(group[0].name))
            return;
    for (const audit::Field& f : group)
        s.push_back({f.name, f.type, f.len, 0});
}

}  // namespace

std::string dictKey(const std::string& table, char gen)
{
    // "dstrucd" with 'F' gives "DSTRUCD F": seven letters, one blank of padding, the kind. A name
    // longer than 8 is not cut.
    std::string name = xb::upperAscii(xb::trimBlanks(table));
    if (name.size() < size_t(kDbnameWidth))
        name.resize(size_t(kDbnameWidth), ' ');
    return name + gen;
}

std::string dictionaryFor(const std::string& dirKind)
{
    std::string k = xb::upperAscii(xb::trimBlanks(dirKind));
    return k == "S" || k == "C" ? kSystemDictionary : kDataDictionary;
}

bool readDictTable(const std::string& alias, const std::string& table, DictTable& out)
{
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa)
        return false;
    // From here on a failure leaves a default DictTable; with an unknown alias, out keeps its old
    // content.
    out = DictTable();
    std::string key = dictKey(table, '@');
    if (!seekGroup(*wa, key))
        return false;
    out.dbname = xb::upperAscii(text(*wa, "DBNAME"));
    out.description = text(*wa, "BEZEICH");
    std::string typ = xb::upperAscii(text(*wa, "TYP"));
    std::string dir = xb::upperAscii(text(*wa, "DIR"));
    out.typ = typ.empty() ? "D" : typ;
    out.dir = dir.empty() ? "M" : dir;
    out.codePage = codePageOfNumber(number(*wa, "CODEPAGE"));

    key = dictKey(table, 'F');
    // A table without "F" or "I" records is still read successfully, with empty lists. The blank
    // added to Feldtyp guarantees a first character, so an empty type gives ' '.
    if (seekGroup(*wa, key))
        for (; !wa->eof() && recordKey(*wa) == key; wa->skip())
            out.fields.push_back({xb::upperAscii(text(*wa, "FELDNAME")),
                                  xb::upperAscii(text(*wa, "FELDTYP") + " ")[0], number(*wa, "FELDLAENGE"),
                                  number(*wa, "FELDDEZ")});
    key = dictKey(table, 'I');
    if (seekGroup(*wa, key))
        for (; !wa->eof() && recordKey(*wa) == key; wa->skip())
            out.tags.push_back({text(*wa, "INDNAME"), text(*wa, "INDEXKEY"), text(*wa, "BEZEICH")});
    return true;
}

xb::CodePage codePageOfNumber(int number) { return number == 1252 ? xb::CodePage::CP1252 : xb::CodePage::CP850; }

bool isDataKind(const std::string& typ)
{
    std::string t = xb::upperAscii(xb::trimBlanks(typ));
    return t.empty() || t == "D";
}

dbe::Structure tableStructure(const DictTable& table)
{
    dbe::Structure s = table.fields;
    if (!isDataKind(table.typ))
        return s;
    // The order of the calls fixes the order of the added columns: creation, DATAREFNR, change.
    addAudit(s, table, audit::kCreated);
    addAudit(s, table, std::array{audit::kIdentity});
    addAudit(s, table, audit::kChanged);
    return s;
}

dbe::Structure archiveStructure(const DictTable& table)
{
    dbe::Structure s = tableStructure(table);
    // Added for every kind, also where tableStructure adds no audit fields.
    s.insert(s.end(), {{"DELETDATE", 'D', 8, 0}, {"DELETUSER", 'C', 25, 0}, {"DELETTIME", 'C', 8, 0}});
    return s;
}

TableFiles tableFiles(const DictTable& table)
{
    // The index takes kind "I" in place of the table's own Typ; the archive differs from the table
    // only in the last argument.
    Value dir(table.dir), typ(table.typ);
    return {GenFname(table.dbname, dir, typ), GenFname(table.dbname, dir, Value("I")),
            GenFname(table.dbname, dir, typ, true)};
}

}  // namespace zem
