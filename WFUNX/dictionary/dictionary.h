// The data dictionary: tables Dstrucd (data tables) and Dstrucs (system and configuration tables). One
// table is a group of records sharing Dbname; Gen tells the record kind ("@" table, "F" field, "I" tag,
// "X" extra search entry, "S" keyword field, "P" mask only). The dictionary's tag keys UPPER(DBNAME+GEN),
// so the records of one table and kind follow each other in the order they were stored.
#pragma once

#include "platform/dbe/structure.h"
#include "platform/value/codepage.h"

#include <string>
#include <vector>

namespace zem {

inline constexpr const char* kDataDictionary = "Dstrucd";
inline constexpr const char* kSystemDictionary = "Dstrucs";
inline constexpr const char* kDictionaryTag = "DBNAMGEN";
inline constexpr const char* kDictionaryKey = "UPPER(DBNAME+GEN)";
inline constexpr int kDbnameWidth = 8;

// One index tag of a table: trimmed IndName and Indexkey, the order's display name.
struct DictTag {
    std::string name;
    std::string key;
    std::string description;
};

// What the table runs need of a table's group, read from its "@", "F" and "I" records.
struct DictTable {
    std::string dbname;       // upper case, trimmed
    std::string description;  // Bezeich of the "@" record, trimmed
    std::string typ = "D";    // extension kind; blank read as "D"
    std::string dir = "M";    // directory kind; blank read as "M"
    // The code page a new file of the table is written in (the "@" record's CodePage: 1252 for tables that
    // come from Windows software, anything else 850).
    xb::CodePage codePage = xb::CodePage::CP850;
    xb::dbe::Structure fields;  // the "F" records in dictionary order, as stored
    std::vector<DictTag> tags;  // the "I" records in dictionary order
};

// The seek key of a table's records of one kind: the name trimmed, in capitals, padded to 8, then the kind.
std::string dictKey(const std::string& table, char gen);

// The dictionary that describes tables of a directory kind: Dstrucs for "S" and "C", else Dstrucd.
std::string dictionaryFor(const std::string& dirKind);

// Reads a table's group from a dictionary open in the work area of alias (its controlling order the
// dictionary tag). False when the table has no "@" record; the area's position is not kept.
bool readDictTable(const std::string& alias, const std::string& table, DictTable& out);

// The code page a CodePage value of the "@" record names: 1252 gives Windows-1252, anything else 850.
xb::CodePage codePageOfNumber(int number);

// Only kind "D" tables (blank Typ) carry the audit fields and DATAREFNR.
bool isDataKind(const std::string& typ);

// The table's structure: its fields, then (kind "D" only) the audit fields the dictionary does not list.
// A field record beginning with NEWUSER stands for the three creation fields, one beginning with
// CHANGEUSER for the three change fields, one beginning with DATAREFNR for DATAREFNR.
xb::dbe::Structure tableStructure(const DictTable& table);
// The deleted-records archive: the table's structure followed by DELETDATE, DELETUSER, DELETTIME.
xb::dbe::Structure archiveStructure(const DictTable& table);

// Paths of a described table's files (GenFname with the "@" record's Dir and Typ).
struct TableFiles {
    std::string table;
    std::string index;
    std::string archive;
};
TableFiles tableFiles(const DictTable& table);

}  // namespace zem
