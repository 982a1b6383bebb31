// Field access for the engine's guarded steps: a missing field or a refused write is a run-time error
// raised through the error block, and a number is rounded to its field's decimals (the runtime's ROUND)
// before it is written, so that what is summed is what is stored and printed.
#pragma once

#include "platform/dbe/order.h"
#include "platform/value/value.h"

#include <functional>
#include <initializer_list>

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
// or a number too wide for the field, which is then left as it was (the reason, for the clerk, in
// lastMisfit()).
void put(xb::dbe::WorkArea& wa, std::string_view name, const Value& v);
// Why the last value put refused on this thread did not fit its field, "" after a successful put.
const std::string& lastMisfit();
// Writes the record buffer to the file; raises when the write fails.
void commit(xb::dbe::WorkArea& wa);
// The number as the field would store it.
double rounded(xb::dbe::WorkArea& wa, std::string_view name, double n);

}  // namespace docfield

// The current record of an area as it was, written back when a guarded step failed: whatever the step
// left in the record buffer is dropped first, then every field the step changed gets its value again.
class RecordSnapshot {
public:
    RecordSnapshot() = default;
    explicit RecordSnapshot(xb::dbe::WorkArea& wa);
    // Goes back to the record, writes the changed fields and commits; the cursor stays on the record.
    // False (the reason in the event log) when a field could not be written back.
    bool restore() const;

private:
    std::string alias_;
    uint32_t rec_ = 0;
    std::vector<Value> values_;
};

// A guarded step: the current records of the areas it may change (nullptr is passed over) are taken
// whole before it runs. When the step raises, every field it changed in them goes back and the failure is
// reported: the event log names what failed and why, the clerk reads message 2705 naming the field when
// a value did not fit, else 2052. The caller holds the records' locks until run returns.
class GuardedStep {
public:
    explicit GuardedStep(std::initializer_list<xb::dbe::WorkArea*> records);
    // True when the step ran through; after a failure the records are as they were and why() tells why.
    bool run(const std::function<void()>& step, const std::string& what);
    const std::string& why() const { return why_; }

private:
    std::vector<RecordSnapshot> records_;
    std::string why_;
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

// The controlling order of an area set by name for a while; the former one comes back.
class OrderFocus {
public:
    OrderFocus(xb::dbe::WorkArea& wa, const char* name) : wa_(wa), layer_(xb::dbe::OrderLayer::of(wa))
    {
        if (!layer_)
            return;
        former_ = layer_->focus();
        const int n = layer_->orderByName(name);
        ok_ = n > 0;
        if (ok_ && n != former_)
            layer_->setFocus(wa, n);
    }
    ~OrderFocus()
    {
        if (layer_ && layer_->focus() != former_)
            layer_->setFocus(wa_, former_);
    }
    OrderFocus(const OrderFocus&) = delete;
    OrderFocus& operator=(const OrderFocus&) = delete;
    bool ok() const { return ok_; }

private:
    xb::dbe::WorkArea& wa_;
    xb::dbe::OrderLayer* layer_;
    int former_ = 0;
    bool ok_ = false;
};

// The sum of the field over the lines of a document (key in NUMMER) of the line table, read from the
// table without moving its cursor; deleted lines do not count. The line order WpNrPos finds them.
double documentLineSum(xb::dbe::WorkArea& lines, const std::string& key, const char* field);

}  // namespace w32::documents
