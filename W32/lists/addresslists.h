// The address list prints: the plain list (form group "2000" and a caller's suffix), the sheet of one address
// ("2000_I"), the agreed article prices of each address ("2000KUNP") and the address list with each address's
// sales of the last ten years, as customer ("2000UMS") or as supplier ("2000LUMS"). One set-up, AlAdrFunc,
// serves them all: it takes the address list's marks, filter and current address when the list is open, or a
// stored selection of the address task list.
//
// GUI thread only.
#pragma once

#include "WFUNX/output/outputdef.h"

#include <string>

namespace w32::lists {

using xb::Value;
using zem::ZemOutputDefRef;

// The entries: task flag, task list mask, task browse number, single address, per-record blocks, suffix of
// the form group; every argument may be NIL. AlAdressen asks for "2000" [+ "_I"] + suffix; the two sales
// entries print the current address only unless info is given as false.
void AlAdressen(const Value& task = Value(), const Value& taskMask = Value(), const Value& taskBrowse = Value(),
                const Value& info = Value(), const Value& blocks = Value(), const Value& suffix = Value());
void AlAdressenUms(const Value& task = Value(), const Value& taskMask = Value(), const Value& taskBrowse = Value(),
                   const Value& info = Value(), const Value& blocks = Value(), const Value& suffix = Value());
void AlAdressenUmsLNR(const Value& task = Value(), const Value& taskMask = Value(), const Value& taskBrowse = Value(),
                      const Value& info = Value(), const Value& blocks = Value(), const Value& suffix = Value());

// The set-up and run; the first five as the form choice hands them to a print block.
void AlAdrFunc(const Value& group, const Value& designer, const Value& projectFile, const Value& title,
               const Value& formChoice, const Value& task = Value(), const Value& taskMask = Value(),
               const Value& taskBrowse = Value(), const Value& info = Value(), const Value& blocks = Value(),
               const Value& sales = Value(), const Value& supplier = Value());

// The ten yearly rows of the address def's Alias stands on, with the address's totals, shares and changes;
// the company's yearly totals on the rows of the run's first address only. 0 when all ten printed, else the
// answer that ended them.
int AlAdrIblock(const ZemOutputDefRef& def, const std::string& salesAlias, bool supplier);

// True while the next address printed is the first of a sales run (S_first).
bool& S_first();

void registerAddressLists();

}  // namespace w32::lists
