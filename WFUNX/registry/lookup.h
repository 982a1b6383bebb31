// Lookups from edit fields: F1 in a field opens a list mask in choose mode; the row the user chooses
// goes into the field. An already open list is switched into choose mode for the time of the lookup
// (title " (Auswahl)", application modal, its close ends the lookup, its choose block hands the value
// back) and switched back afterwards.
//
// The list window's ZemHelpObjects holds one entry per field with an open lookup:
//   {field, control that had the focus, browser's former itemSelected, former close callback,
//    former modal state, former Zemselectfunc, root mask the lookup disabled, itemSelected replaced}
// The first six are what stored texts read; an entry belongs to the field whose setName it carries
// (an unnamed field only to itself). GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;

// Switches the open list mask into choose mode for field; returnBlock runs when a row is chosen. With
// browserSwitch a double click or Enter on a row chooses it; a push button becomes the choose button.
// False (nothing changed) when the list is not open or the field has a lookup on it already.
bool Mskhlpopen(const Value& listMask, const Value& field, const Value& returnBlock,
                const Value& rootMask = Value(""), bool browserSwitch = false, const Value& button = Value());
// Switches the list back and ends the field's lookup; nothing when the field has no lookup on it.
void Mskhlpclose(const Value& listMask, const Value& field, bool browserSwitch = true, const Value& button = Value());
// Hands the chosen value (or the result of a block) to field, runs closeBlock, posts a Tab to the field
// when it has a form controller, and leaves the field changed against its value before the lookup.
void MskHelpValueGet(const Value& field, const Value& value, const Value& closeBlock = Value());
// Ends the field's lookup mode and releases the mask the lookup disabled.
void MskHelpEnd(const Value& field, const Value& listMask);

// The lookup function's part for a list that is open already: a return block that hands
// valueBlock's result (the returned field of the list's current record) to field through the list's
// close, the switch into choose mode, and the field's mask disabled for the lookup. False when the
// list is not open or the field has a lookup on it already; then nothing is disabled.
bool MskHelpOpenList(const Value& listMask, const Value& field, const Value& valueBlock, const Value& rootMask,
                     bool browserSwitch = true, const Value& button = Value());

void registerLookupFunctions();

}  // namespace zem
