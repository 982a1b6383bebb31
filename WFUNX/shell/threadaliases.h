// The aliases of a background run's tables: a run opens its tables in its own thread and files their
// aliases under the run's key and a slot number (the mask alias registry's numbering: 8 articles, 27
// addresses, …), so that the criteria functions find them again. Only names are kept: an alias is
// usable only in the thread that opened it. One list for the process, guarded by a mutex.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;

// Files the alias under key and slot (a slot filed twice keeps both; the first one is found).
void ZemThreadAliasAdd(const Value& key, const Value& alias, const Value& slot);
// With a slot: the alias filed under key and slot, NIL when there is none or it is empty. Without a
// slot (NIL): a new list of all aliases of key in filing order, NIL when key is not filed.
Value ZemThreadAliasget(const Value& key, const Value& slot = Value());
// Closes key's tables in the calling thread, all but the client's parameter record, and forgets key.
void ZemThreadAliasClose(const Value& key);

// The keys filed now (tests).
size_t threadAliasKeyCount();

void registerThreadAliasFunctions();

}  // namespace zem
