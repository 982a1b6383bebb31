// The record walk of a report run: which records of the output definition's work area Alias are visited
// (the start record only, all of the order, the marks in array or index order, under a date filter), which
// of them are accepted (selection criteria, marks, the caller's SyncFunc), what is defined for an accepted
// record (the caller's blocks, its fields, the fields of a task result) and the print calls with their
// repetition on a full page. The frame of the run (PrLLOutStd) starts the print, calls the walk, then ends
// the walk with PrLLWalkEnd before the table footer and the end of the print.
//
// Runs on the thread that opened the job. The only value another thread writes is the abort flag, read
// after every visited record.
#pragma once

#include "WFUNX/output/outputdef.h"

#include <cstdint>
#include <string>

namespace zem {

// Status of a walk the user aborted.
constexpr int kPrAborted = -99;
// Status of a walk ended by a run-time error in the caller's blocks (written to the event log).
constexpr int kPrWalkFailed = -98;
// Answer of a print call whose line or label did not fit on the page: break the page and call again.
constexpr int kLlNeedsNewPage = -998;

// Project type handed to the layer: 1 label ("E"), 3 single pre-printed form ("K"), 2 list (any other).
int PrProjectKind(const Value& jobArt);

// The run's own values that the frame and the walk share.
struct PrRun {
    int ret = 0;                // status of the run (L_ret): 0 when the walk may start; the walk's end status
    uint32_t startRecord = 0;   // record number of Alias when the run began (L_rec)
    int projectKind = 2;        // PrProjectKind(JobArt) (L_ProArt)
    std::string media;          // the output device as the layer named it ("PRV", "PRN", ...) (L_Media)
    Value formChoice;           // the form-choice window (mask "200"), NIL when not open (L_PlObj)
    Value formAlias;            // its work area of Plformat on the chosen form, NIL without it (L_plAlias)
    Value progressWindow;       // the progress window the walk opened (NIL with NoDisp)

    // The filter Alias had before the run, put back by PrLLWalkEnd (a filter the caller's browse had
    // must survive the print).
    bool filterSaved = false;
    Value oldFilter;
    std::string oldFilterText;
};

// Remembers the filter of Alias in run (once; later calls keep the first). The frame calls it at its start,
// before the print dialog may set a filter of its own; the walk calls it before setting its date filter.
void PrSaveAliasFilter(const ZemOutputDefRef& def, PrRun& run);

// Walks and prints the records: preparation (single record, the list's first page, marks, start position,
// date filter, the task result table, the caller's Beforescope, the progress window), then per record the
// acceptance, the definitions and the print calls, the progress count and the abort test. run.ret must be
// 0 (else nothing happens); returns run.ret, which is -99 after an abort, the Beforescope's or IBlock's
// non-zero answer, a print call's answer other than 0 and -998, or -98 after a run-time error. The
// caller's blocks run with Alias selected.
int PrLLWalk(const ZemOutputDefRef& def, PrRun& run);

// The end of a walk, before the table footer: ends the progress thread, puts back the filter Alias had
// (PrSaveAliasFilter), closes the progress window and the task result table (TAskAlias becomes NIL).
void PrLLWalkEnd(const ZemOutputDefRef& def, PrRun& run);

}  // namespace zem
