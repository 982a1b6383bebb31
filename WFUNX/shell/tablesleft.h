// The tables the update of the installation had to leave as they were at this program's start (another
// station held them open): they lack what this program adds to them until a later start brings them up,
// and the masks show such fields empty instead of failing on them.
#pragma once

#include <string>

namespace zem {

// Forgets the tables of an earlier run; the update calls it when it begins.
void clearTablesLeft();
// Notes the file of a table the update left.
void noteTableLeft(const std::string& path);
// Whether the table file at path (any spelling of it) is one the update left.
bool tableLeft(const std::string& path);

}  // namespace zem
