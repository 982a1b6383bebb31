// Checked field writes: a value is tried against its field before anything is written, so that a step
// writes all of its values or none. The engine stores a number too wide for its field as asterisks (read
// back as 0) and answers false; code that writes business data goes through these functions instead of
// calling WorkArea::fieldPut and forgetting the answer.
#pragma once

#include "platform/value/value.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace xb::dbe {
class WorkArea;
struct FieldDesc;
}  // namespace xb::dbe

namespace zem {

namespace msg {
constexpr int FieldNotStored = 2052;  // a field's value was not stored
constexpr int ValueTooLarge = 2705;   // a value that does not fit its field (the field and what it holds)
}  // namespace msg

// The values a numeric field holds, as a clerk reads them: "-999.999 bis 9.999.999" (N 7),
// "-999.999,99 bis 9.999.999,99" (N 10 2).
std::string fieldRange(const xb::dbe::FieldDesc& f);

// Why the field of wa cannot take the value (the field named, with what it holds), "" when it can. A
// field the table lacks cannot take anything. label: the name the clerk reads beside the field, in place
// of the field's own.
std::string fieldMisfit(xb::dbe::WorkArea& wa, std::string_view name, const xb::Value& v, std::string_view label = {});

struct FieldValue {
    std::string_view name;
    xb::Value value;
    bool ifPresent = false;  // a field the table lacks is passed over
};
// Every value checked first, then all written into the current record's buffer; false with nothing
// written when one does not fit (why names it) or the engine refuses one (the values written before it
// are put back).
[[nodiscard]] bool putFields(xb::dbe::WorkArea& wa, const std::vector<FieldValue>& values, std::string* why = nullptr);
[[nodiscard]] bool putFieldValue(xb::dbe::WorkArea& wa, std::string_view name, const xb::Value& v, std::string* why = nullptr);

// The first value of the list its field cannot take, described; "" when all fit.
std::string firstMisfit(xb::dbe::WorkArea& wa, const std::vector<FieldValue>& values);

// putFields for a write outside a guarded step: when it fails, the record buffer is rolled back (nothing
// the caller put into it reaches the file), the event log names what and why, and the clerk reads 2705
// naming the field that does not fit, or 2052.
[[nodiscard]] bool writeFields(xb::dbe::WorkArea& wa, const std::vector<FieldValue>& values, const std::string& what);

}  // namespace zem
