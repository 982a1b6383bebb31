// The fields the program keeps by itself on the records of a data table: who made a record and when, its
// identity, who changed it last and when, and the marks of a table's mirror in an SQL database. A clerk types
// into none of them: a copy takes none of them, a comparison of contents leaves them aside.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace zem::audit {

struct Field {
    const char* name;
    char type;
    int len;
};

// Stamped when a record is made.
inline constexpr std::array<Field, 3> kCreated{{{"NEWUSER", 'C', 25}, {"NEWDATUM", 'D', 8}, {"NEWZEIT", 'C', 8}}};
// The record's identity, drawn from the counter when it is made.
inline constexpr Field kIdentity{"DATAREFNR", 'C', 10};
// Stamped with every save: a save that writes the values a record had changes only these.
inline constexpr std::array<Field, 3> kChanged{
    {{"CHANGEUSER", 'C', 25}, {"CHANGEDATE", 'D', 8}, {"CHANGETIME", 'C', 8}}};
// Set by a table's mirror in an SQL database; the dictionary makes no such fields.
inline constexpr std::array<const char*, 2> kMirrorMarks{"C_UPDATE", "C_NEW"};

// Field names as the tables give them (upper case).
inline bool isChangeStamp(std::string_view name)
{
    return std::any_of(kChanged.begin(), kChanged.end(), [&](const Field& f) { return name == f.name; });
}

inline bool isAuditField(std::string_view name)
{
    return isChangeStamp(name) || name == kIdentity.name ||
           std::any_of(kCreated.begin(), kCreated.end(), [&](const Field& f) { return name == f.name; }) ||
           std::any_of(kMirrorMarks.begin(), kMirrorMarks.end(), [&](const char* m) { return name == m; });
}

}  // namespace zem::audit
