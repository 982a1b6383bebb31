// Field access for the engine's guarded steps: a missing field or a refused write is a run-time error
// raised through the error block, and a number is rounded to its field's decimals (the runtime's ROUND)
// before it is written, so that what is summed is what is stored and printed.
#pragma once

#include "platform/value/value.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xb::dbe {
class WorkArea;
}

namespace w32::documents {

using xb::Value;

namespace docfield {

// The field's value on the current record; raises for a field the table lacks.
Value get(xb::dbe::WorkArea& wa, std::string_view name);
double num(xb::dbe::WorkArea& wa, std::string_view name);
// The field's value, fallback for a field the table lacks.
Value getOr(xb::dbe::WorkArea& wa, std::string_view name, const Value& fallback);
// Writes the value (a number rounded to the field's decimals); raises for a missing field, a wrong type
// or a number too wide for the field.
void put(xb::dbe::WorkArea& wa, std::string_view name, const Value& v);
// Writes the record buffer to the file; raises when the write fails.
void commit(xb::dbe::WorkArea& wa);
// The number as the field would store it.
double rounded(xb::dbe::WorkArea& wa, std::string_view name, double n);

}  // namespace docfield

// Fields of one record as they were, written back when a guarded step failed: whatever the step left in
// the record buffer is dropped first.
class RecordSnapshot {
public:
    RecordSnapshot() = default;
    RecordSnapshot(xb::dbe::WorkArea& wa, std::initializer_list<const char*> fields);
    // Goes back to the record, writes the remembered values and commits; the cursor stays on the record.
    void restore() const;

private:
    std::string alias_;
    uint32_t rec_ = 0;
    std::vector<std::pair<int, Value>> values_;
};

// The work area of an alias of the calling thread (trimmed, any case), nullptr when the value is no text or
// no area is open under it.
xb::dbe::WorkArea* areaOf(const Value& alias);
// The client's parameter record (the application context's ValAlias), nullptr when none is open.
xb::dbe::WorkArea* parameterRecord();
// The area registered under a browse number's alias slot, nullptr when none is.
xb::dbe::WorkArea* slotArea(const Value& browseNr, int slot);
// Seeks key under the named tag whatever order controls the area (that order is given back afterwards);
// true when found, the area standing on the record. False without the tag.
bool seekUnderTag(xb::dbe::WorkArea& wa, const char* tag, const Value& key);

// The sum of the field over the lines of a document (key in NUMMER) of the line table, read from the
// table without moving its cursor; deleted lines do not count. The line order WpNrPos finds them.
double documentLineSum(xb::dbe::WorkArea& lines, const std::string& key, const char* field);

}  // namespace w32::documents
