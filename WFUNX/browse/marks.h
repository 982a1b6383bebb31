// Inside the table browser's marks: the index beside a mark list that answers "is this record marked?"
// in constant time, the progress bar of a browse's long run, and the mark count of a status row.
// GUI thread, except where a function says otherwise.
#pragma once

#include "platform/value/value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zem {

using xb::Value;
class ProgressBar;

// Counts per record number of one mark list (an array of record numbers). The list stays the one
// truth: the index notices when the list is another array or was changed behind its back (length or last
// element differ) and reads it again.
class MarkIndex {
public:
    // Brings the index in line with the list (an array; anything else counts as empty).
    void sync(const Value& list);
    bool contains(double recNo) const;
    // Appends recNo to the list and counts it.
    void append(const Value& list, double recNo);
    // Removes the first element recNo from the list (the elements behind it move up); false when absent.
    bool remove(const Value& list, double recNo);
    // Counts the numbers of a list that is not shared yet (any thread), for adopting it later.
    void build(const std::vector<Value>& items);
    // Takes a list as its own after build() (the list the index was built from).
    void adopt(const Value& list);

private:
    void clear();
    void count(double recNo, int by);
    void fingerprint(const Value& list);
    bool current(const Value& list) const;

    const void* array_ = nullptr;
    size_t size_ = 0;
    double last_ = 0;
    std::vector<uint8_t> dense_;                 // record numbers 1 .. kDense
    std::unordered_map<double, uint32_t> other_;  // anything else (and counts beyond 255)
};

// The count of marks into the window's status-row field ZemStatusrowMArk: the number on cyan, or ten
// blanks on white without marks. Nothing without such a field.
void showMarkCount(const Value& window, size_t count);

// A progress bar for a browse's long run: in the window's status-row field ZemStatusRowProgress (its tool
// tip tip) or free in the window; title "Daten werden ermittelt ...", 1 .. max.
std::shared_ptr<ProgressBar> openBrowseBar(const Value& window, const std::string& tip, double max);
// Destroys the bar and empties the field's tool tip.
void closeBrowseBar(std::shared_ptr<ProgressBar>& bar, const Value& window);

}  // namespace zem
