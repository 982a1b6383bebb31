// Tables of the subscription runs: opened for the run in a work area of their own and closed with it,
// with small readers and writers of their fields by name.
#pragma once

#include "platform/value/date.h"
#include "platform/value/value.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace xb::dbe {
class WorkArea;
}

namespace w32::subscriptions {

using xb::Value;

// A table the run opens (NeUse: retried within the budget, a failure reported with message 10), closed
// again when the object goes.
class RunTable {
public:
    RunTable() = default;
    ~RunTable();
    RunTable(const RunTable&) = delete;
    RunTable& operator=(const RunTable&) = delete;

    // dir: directory kind (nullptr: the client's); order: the controlling order (nullptr: the first); ext:
    // the extension kind of a table that is no ".dbf" (the clients' "C").
    bool open(const char* file, const char* dir, bool exclusive, const char* order = nullptr, const char* ext = nullptr);
    // Another order of the open table.
    void order(const char* name);
    // Closes the table before the object goes.
    void close();
    bool isOpen() const { return wa_ != nullptr; }
    xb::dbe::WorkArea& operator*() const { return *wa_; }
    xb::dbe::WorkArea* operator->() const { return wa_; }
    const std::string& alias() const { return alias_; }

private:
    xb::dbe::WorkArea* wa_ = nullptr;
    std::string alias_;
};

// Runs a run started without a window (oxatool, another process) with the client's parameter record
// open: where no client is open the run opens it for itself and closes it afterwards. The run's result;
// false when the record cannot be opened.
bool withParameterRecord(const std::function<bool()>& run);

std::string text(xb::dbe::WorkArea& wa, const char* field);
std::string trimmed(xb::dbe::WorkArea& wa, const char* field);
double number(xb::dbe::WorkArea& wa, const char* field);
xb::Date dateOf(xb::dbe::WorkArea& wa, const char* field);
// Writes the fields of the current record the table has (one it lacks is passed over), all or none:
// false with nothing written (why names it) when one does not take its value.
using FieldList = std::vector<std::pair<const char*, Value>>;
[[nodiscard]] bool putAll(xb::dbe::WorkArea& wa, const FieldList& fields, std::string* why = nullptr);
// The work area of an alias of this thread; nullptr when none.
xb::dbe::WorkArea* areaOf(const std::string& alias);
// Seeks the key in the controlling order; true when found.
bool seekKey(xb::dbe::WorkArea& wa, const std::string& key);
// The subscription's own key: its identity, or its record number where it has none.
std::string subscriptionKey(xb::dbe::WorkArea& abo);
// Whether the text begins with the prefix (over the prefix's length, as "=" compares texts).
bool beginsWith(const std::string& text, const std::string& prefix);
// A counter right-aligned in width characters.
std::string counterText(double n, int width);

}  // namespace w32::subscriptions
