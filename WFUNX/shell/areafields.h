// The current row of a work area named by its alias, read and written without changing the caller's
// selected area. The list windows use them most (namespace listwin); the record pages too.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem::listwin {

using xb::Value;

// A field of the current row of another work area; NIL when the area is not open or has no such field.
Value fieldOf(const std::string& alias, const char* name);
// The record number of an area, 0 when it is not open.
double recNoOf(const std::string& alias);
// Writes a field of the current row of an area, keeping the caller's selection.
void putField(const std::string& alias, const char* name, const Value& v);
// The alias given, or that of the selected area for NIL.
std::string aliasOr(const Value& alias);

}  // namespace zem::listwin
