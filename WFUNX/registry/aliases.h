// The alias registry: per browse number, the aliases a screen opened, each under a slot number
// (aliasslots.h), so that the screen's other functions find "slot 27 of browse 2000" by number.
//
// Browse numbers and slots are compared exactly. A slot registered twice for one browse number keeps both
// pairs; a lookup answers the first. The registry is guarded by its own mutex; background threads keep
// their aliases in their own registry instead.
#pragma once

#include "platform/value/object.h"

namespace zem {

using xb::Value;

// Registers alias under slot for browseNr (a new group when the number has none).
void MskAliasAdd(const Value& browseNr, const Value& alias, const Value& slot);
// With a slot: the alias of the first pair of browseNr with that slot, NIL when the number or the slot is
// not registered. Without: a new array of all aliases of browseNr in registration order, NIL when the
// number is not registered.
Value MskAliasget(const Value& browseNr, const Value& slot = Value());
// Removes the pairs of alias (compared without case) from the group of browseNr.
void MskAliasRemove(const Value& browseNr, const Value& alias);
// Drops the group of browseNr (its pairs with it); nothing when none.
void ZemAliasDelObj(const Value& browseNr);

// The class object ZemAlias() of stored texts: GetPointer(nr), SetAlias(index, alias, slot), DelObj(nr),
// GetAliasArr(index) (a copy of the pairs), New(nr, alias, slot).
Value ZemAliasClass();

// Empties the registry (tests).
void ZemAliasReset();

void registerAliasRegistryFunctions();

}  // namespace zem
