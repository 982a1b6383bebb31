// Moving tables into an SQL database: per table a "CREATE TABLE" script (table name + ".sql") built
// from the dictionary's field records and, for the dump run, a tab-separated dump of its records (table
// name + ".csv"), both in the working directory. GUI thread only.
#pragma once

#include "WFUNX/dictionary/dictionary.h"
#include "platform/value/value.h"

#include <functional>
#include <string>
#include <vector>

namespace zem {

// One column of the script and the dump: name trimmed and upper-cased, type letter, width, decimals.
struct SqlColumn {
    std::string name;
    char type = 'C';
    int len = 0;
    int dec = 0;
};

// The script text of a table (name as the worklist holds it: upper case, padded to 8) and its column
// list: every C, D, L and N field in dictionary order, then DATAREFNR C 10 when no field begins with
// that name. A table without fields gives an empty script and no columns.
std::string sqlScript(const std::string& dbFile, const DictTable& table, std::vector<SqlColumn>& columns);

// The dump of the table open in the work area of alias into file: the header of the columns the table
// has, then one line per record not marked deleted, in record order; values end with a tab, lines are
// separated by CR LF and written in Windows-1252. Columns the table lacks are left out of header and
// lines; their names are returned in missing. progress (when given) is called with each record number.
// False when the file cannot be written.
bool sqlDump(const std::string& alias, const std::vector<SqlColumn>& columns, const std::string& file,
             std::vector<std::string>& missing, const std::function<void(uint32_t)>& progress = {});

// UtSqlHandle(L_Draw, L_file, L_DBFile, L_dump): writes the script of the table and, with dump, its dump.
// Returns the table's result line: empty when all went well.
std::string UtSqlHandle(const xb::Value& draw, const std::string& dictFile, const std::string& dbFile,
                        bool dump = false);

// The runs of the "Datendateien" list (mask "055", browse 55): script only, or script and dump.
void UtGenSqLS();
void UtGenSqLD();

}  // namespace zem
