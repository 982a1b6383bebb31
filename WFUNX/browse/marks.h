// Inside the table browser's marks: the index beside a mark list that answers "is this record marked?"
// in constant time, the progress bar of a browse's long run, and the mark count of a status row.
// GUI thread, except where a function says otherwise.
#pragma once

#include "platform/value/value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace xb::dbe {
class WorkArea;
}

namespace zem {

using xb::Value;
class ProgressBar;
class MarkIndex;

class XbpZemBrowse;

// What a job needs to open its browse's table again in a work area of its own, copied on the GUI thread:
// the file (in the user's extension directory when the window says so), directory kind, engine, index
// set-up block, scope value and order, and a filter block of the caller's.
struct BrowseJob {
    Value file;
    Value sub;
    Value dbeName;
    Value indexBlock;
    Value scope;
    std::string order;
    Value filter;
};
BrowseJob browseJobOf(XbpZemBrowse& b, const std::string& orderName, const Value& filter = Value());
// Opens the job's table in the calling thread (its work area selected), in the job's order within the
// scope or in natural order without one, at the top; nullptr when it cannot be opened (NeUse reported it).
xb::dbe::WorkArea* openJobTable(const BrowseJob& job);
// Walks the job's table in the calling thread: prepare gives the test of a record (none: no walk); the
// record numbers that pass, in the walk's order, counted into ready when given. A stop request (tested
// before each record) gives an empty result. The table is closed again.
using RecordTest = std::function<bool(xb::dbe::WorkArea&)>;
Value walkJobTable(const BrowseJob& job, const std::function<RecordTest(xb::dbe::WorkArea&)>& prepare,
                   const std::function<bool()>& stop, ProgressBar* bar, MarkIndex* ready);
// The name of the current order of an alias, "" for natural order.
std::string currentOrderName(const std::string& alias);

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

// How a browse's job starts: its registry key, the tool tip of its progress bar (empty: no bar) and the
// bar's maximum, the wait pointer, a bar free in the window when the window has no progress field.
struct BrowseJobStart {
    std::string name;
    std::string tip;
    double max = 0;
    bool wait = true;
    bool freeBar = true;
};
// The walk of a job in its thread, with its stop test and the bar to advance (may be null).
using JobWalk = std::function<Value(const std::function<bool()>& stop, ProgressBar* bar)>;
// What the GUI thread does with the job's result (only while the browse lives).
using JobDone = std::function<void(XbpZemBrowse& b, const Value& result)>;
// A job registered under its name: when one runs, it is asked to stop; true when there was one.
bool stopRunningJob(const std::string& name);
// Starts a job of the browse's mask under start.name: the wait pointer and the bar meanwhile, the
// result posted (event 134267730) and handed to done on the GUI thread after the bar is gone. False
// when the thread could not start.
bool startBrowseJob(XbpZemBrowse& b, const BrowseJobStart& start, JobWalk walk, JobDone done);

// The count of marks into the window's status-row field ZemStatusrowMArk: the number on cyan, or ten
// blanks on white without marks. Nothing without such a field.
void showMarkCount(const Value& window, size_t count);

// A progress bar for a browse's long run: in the window's status-row field ZemStatusRowProgress (its tool
// tip tip) or free in the window; title "Daten werden ermittelt ...", 1 .. max.
std::shared_ptr<ProgressBar> openBrowseBar(const Value& window, const std::string& tip, double max);
// Destroys the bar and empties the field's tool tip.
void closeBrowseBar(std::shared_ptr<ProgressBar>& bar, const Value& window);

}  // namespace zem
