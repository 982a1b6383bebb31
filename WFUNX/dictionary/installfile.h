// The readable install files of the data dictionary: one text file per table in install/dictionary/
// with the table's "@" record, its field, tag, search and keyword records and the rows a new
// installation starts with (format in install/README.md).
#pragma once

#include "WFUNX/dictionary/dictionary.h"
#include "platform/value/value.h"

#include <map>
#include <string>
#include <vector>

namespace zem {

// One dictionary record: values by dictionary field name in capitals (GEN, FELDNAME, INDEXKEY …), as text.
using DictRecord = std::map<std::string, std::string>;

struct InstallTable {
    std::string file;                  // the install file's name, for messages
    std::string name;                  // Dbname, upper case
    std::vector<DictRecord> records;   // "@" first, then the others in file order
    std::vector<DictRecord> rows;      // initial rows: values by field name in capitals
};

// Parses one install file; false with "FILE line N: reason" in *error.
bool parseInstallTable(const std::string& content, const std::string& file, InstallTable& out, std::string* error);
// Every *.txt file of a folder, sorted by name; false at the first file that does not parse or names a
// table twice.
bool loadInstallTables(const std::string& folder, std::vector<InstallTable>& out, std::string* error);
// The same for install files already read: {file name, content}, in any order.
bool parseInstallTables(std::vector<std::pair<std::string, std::string>> files, std::vector<InstallTable>& out,
                        std::string* error);

// A value of an install file for a field: numbers, dates as yyyymmdd, logicals as T/F or J/N; in a memo
// the two characters \n end a line (CR LF), since a row is one line of the file. False with the reason
// when the text does not fit the field.
bool installFieldValue(const std::string& text, const xb::dbe::FieldDesc& f, xb::Value& out, std::string& why);

// The table as the table runs see it (what readDictTable would read from the dictionary).
DictTable dictTableOf(const InstallTable& table);

}  // namespace zem
