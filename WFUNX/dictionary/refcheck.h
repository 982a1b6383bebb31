// Repair runs over whole data tables, started from the dictionary list for the marked tables: the
// identity check gives every record with an empty DATAREFNR a new identity from DataRef; the reference
// check fills DATAREFNRA/K/L/V with the DATAREFNR of the article or address a record names by number.
// Each table is opened exclusively (a table in use elsewhere is skipped and said so). GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {

// One kind of reference: the field filled, the lookup table, its order, the key field of the target
// table and the prefix put before the key ("J" for the address flags).
struct RefKind {
    char letter;
    const char* field;
    const char* lookup;
    const char* order;
    const char* key;
    const char* prefix;
};
// The kind of a letter, nullptr for a letter not in the table.
const RefKind* refKind(char letter);

// UtCheckHandle(L_Draw, L_file, L_DBFile): identity check of one table; its result line ("" when the
// dictionary cannot be opened or the table file does not exist).
std::string UtCheckHandle(const xb::Value& draw, const std::string& dictFile, const std::string& dbFile);

// UtCheckDataHandle(L_Draw, L_file, L_DBFile, L_Art): reference check of one table for a kind letter.
std::string UtCheckDataHandle(const xb::Value& draw, const std::string& dictFile, const std::string& dbFile,
                              const std::string& kind);

// UtCheckRef(L_mAske, L_tbNr, L_file, L_Art): the run over the list's marked tables (defaults "055", 55,
// "Dstrucd", " "); a blank kind is the identity check. One protocol row "Geprüft".
void UtCheckRef(const xb::Value& mask = xb::Value(), const xb::Value& browse = xb::Value(),
                const xb::Value& dictFile = xb::Value(), const xb::Value& kind = xb::Value());

}  // namespace zem
