// The frame every list print stands on: an entry the menu calls by name offers the forms of its form group
// (PrChooseFormular); the chosen form starts the list's set-up, which opens the list's tables in fresh work
// areas under the list's own browse number (ListTables), fills an output definition (listDefinition),
// and runs it (runList: the job, the per-record routine, the designer samples, the engine's walk, the
// job's close, the preview choice kept). The per-record routine prints its row with printListRow.
//
// GUI thread only: the tables, the alias registry entries and the preview choice belong to it.
#pragma once

#include "WFUNX/output/outputdef.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace xb::dbe {
class WorkArea;
}

namespace w32::lists {

using xb::Value;
using zem::ZemOutputDefRef;

// The preview choice of all list prints (S_Vorschau): false at program start; each list print starts with
// the value the last one ended with.
bool& S_Vorschau();

// Prints the defined fields as one row; after a full page (-998) starts the next page and prints the row
// again. The last answer of LlPrintFields.
int printListRow(const Value& job);

// Called after every row printed through printListRow with the job and the answer (tests read the row's
// fields from the job here). Returns the hook before.
using ListRowHook = std::function<void(int job, int answer)>;
ListRowHook setListRowHook(ListRowHook hook);

// The tables of one run, each in a new work area of this thread (also when a screen holds the same table),
// registered under the list's browse number. The destructor closes them and drops the registration, on
// every way out of the run.
class ListTables {
public:
    // browse 0: the tables are not registered.
    explicit ListTables(int browse) : browse_(browse) {}
    ~ListTables();
    ListTables(const ListTables&) = delete;
    ListTables& operator=(const ListTables&) = delete;

    // Opens the table (directory kind dir, nullptr: the client's), sets its order, registers it under
    // slot (0: not registered). A table that cannot be opened closes every table of the run and shows
    // message 1550 naming it; false. optional: a table the list does without; its failure closes nothing
    // and says nothing.
    bool open(const char* table, int slot, const char* order = nullptr, const char* dir = nullptr,
              bool optional = false);
    // The alias of the table opened under slot; of the last table opened.
    std::string alias(int slot) const;
    const std::string& lastAlias() const { return last_; }
    int browse() const { return browse_; }
    // Closes the tables now (the destructor then does nothing).
    void close();

private:
    int browse_;
    std::vector<std::pair<int, std::string>> opened_;  // slot, alias
    std::string last_;
};

// The designer flag as an entry passes it: NIL is false. A number means the call came from elsewhere and
// the set-up stops (false).
bool designerFlag(const Value& designer, bool& out);

// A new output definition with the members every list sets, in the frame's order: Designer, text, Alias,
// JobFile, file, Profil, Vorschau (the kept preview choice), Gotop.
ZemOutputDefRef listDefinition(bool designer, const Value& title, const std::string& alias, const Value& projectFile,
                               const Value& file, const Value& profile);

// A field or variable a list declares before its run with a sample value, so that the designer offers it.
struct Sample {
    const char* name;
    Value value;
};

// A sample surname for names.
constexpr const char* kSampleName = "Mustermann";

// The run of a filled definition: PrLLOutinit, then before(job) (variables of the list's own), IBlock :=
// perRecord, the samples as fields, PrLLOutStd, PrLLClose, the preview choice kept. Returns the run's
// status.
using PerRecord = std::function<int(const ZemOutputDefRef& def)>;
int runList(const ZemOutputDefRef& def, const PerRecord& perRecord, const std::vector<Sample>& samples,
            const std::function<void(int job)>& before = {});

// A block the definition holds that runs body with the definition; it holds the definition weakly (the
// definition holds the block) and gives NIL once the definition is gone.
Value definitionBlock(const ZemOutputDefRef& def, std::function<Value(const ZemOutputDefRef&)> body,
                      const std::string& source);

// An array member's copy (the marks of a browse), an empty array for anything else.
Value copyOfList(const Value& list);

// A field of the work area's current record (at its end the blank values): NIL without the area or the
// field; as text, "" for what is not one; as number, 0 for what is not one.
Value fieldOf(xb::dbe::WorkArea* wa, const char* name);
std::string textOf(xb::dbe::WorkArea* wa, const char* name);
double numberOf(xb::dbe::WorkArea* wa, const char* name);
// Line n of a memo as the run time breaks it: 79 characters at word boundaries, padded with blanks.
std::string memoLine(const std::string& memo, int n);

// The print block of an entry: the form choice hands six values, setUp takes the first four.
using SetUp = void (*)(const Value&, const Value&, const Value&, const Value&);
Value printBlock(SetUp setUp, const char* text);

// The fields of a work area's structure under report names (prefix + field name) with their structure
// letters, as DefLLData takes them.
struct FieldGroup {
    std::vector<Value> names, types;
    bool empty() const { return names.empty(); }
};
FieldGroup fieldGroup(const std::string& alias, const std::string& prefix = {});
// The current record of alias as fields (or variables) under the group's names.
void defineGroup(int job, const std::string& alias, const FieldGroup& group, bool asFields = true);
// Every field of the group as the text "NULL" (the referenced record was not found).
void defineNullGroup(int job, const FieldGroup& group);

}  // namespace w32::lists
