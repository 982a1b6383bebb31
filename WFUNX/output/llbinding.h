// The binding of the report layer: the reporting library's 148 function names, each registered as a function
// stored texts and code call, behind a per-thread entry that ll13ModuleInit makes. The names the system uses
// map onto platform/report with the library's parameters in order; every other name answers
// kLlNotAvailable. The layer is part of the program, so loading cannot fail and no load-failure box exists.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <span>
#include <string_view>

namespace zem {

// Answer of a name the report layer has no counterpart for (also logged once per name and run).
constexpr int kLlNotAvailable = -50;
// Answer of a wrapper called on a thread without ll13ModuleInit (after an error through the error block).
constexpr int kLlNoBinding = -51;

// One row of the function table: the row number (the template's element, 2 to 149), the library's name and
// export ordinal, the parameters in order ("&" before a parameter passed by reference; empty where the
// system passes none it relies on) and whether the wrapper answers NIL.
struct LlFunction {
    int row;
    const char* name;
    int ordinal;
    const char* params;
    bool returnsNil;
    bool used;  // mapped onto the report layer
};
// The 148 rows in row order.
std::span<const LlFunction> llFunctionTable();

// Makes the calling thread's entry anew (a second call replaces it; jobs opened before stay open) and
// prepares its templates.
void ll13ModuleInit();
// Prepares the templates of the calling thread's entry; nothing without an entry.
void ll13LoadTemplates();
// Empties the calling thread's entry; its jobs are not closed.
void ll13ModuleExit();
// Whether the calling thread may call the wrappers.
bool llThreadReady();
// For the report routines that call the layer directly: true when the thread is ready, else raises the
// error of a wrapper called without an entry (named by caller) and returns false.
bool llRequireBinding(std::string_view caller);

// Calls the wrapper of a row number with the arguments as a stored text passes them (written back where the
// caller passed by reference).
xb::Value llCall(int row, xb::Args args);
// The row number of a name (case-insensitive), 0 when none.
int llRowOf(std::string_view name);

// Called after every wrapper call with the row, the arguments and the answer: a test reads what a print
// had defined when it printed a row. Set while no print runs. Returns the observer before.
using LlCallObserver = std::function<void(int row, xb::Args args, const xb::Value& answer)>;
LlCallObserver setLlCallObserver(LlCallObserver observer);

void registerLlBindingFunctions();

}  // namespace zem
