// Small helpers the mask windows, controls and business screens share: centring, child lists, the
// insert switch, numeric edit buffers, the uniqueness check of a key field, mask key traps and the
// screen-size and background-colour settings of the application context. None keeps state of its own.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;

// The position that centres size inside reference: {Int((rw - w) / 2), Int((rh - h) / 2)}, cut toward
// zero, so a size larger than the reference gives a negative offset. Missing elements count as 0.
Value CenterPos(const Value& size, const Value& reference);

// The children to be laid out: a plain XbpDialog's drawing-area children, any other part's own children;
// an empty array for anything that is not a part.
Value ChildList(const Value& part);
// Hides, destroys and removes every child of the dialog or group except drawing areas and menu bars.
void DelChildList(const Value& part);
// Clears the group box when asked to or when its next row (offset_y) reached its height - 50, and
// repaints it and obj.
void ZemDelStaticChild(const Value& group, const Value& del, const Value& obj);
// True when obj lies inside part at any depth. Parts are matched by name (setName); an unnamed object
// (name 0) matches only itself, since every unnamed part shares that name.
bool IsChildfrom(const Value& obj, const Value& part);

// Places every control of a bar at height y (combo boxes by their entry field, check boxes 4 higher);
// returns y.
int TbSetIcon(const Value& width, int y, const Value& controls);

// Toggles the insert mode and lets the browses update their insert indicators.
void ZemChangeInsert();
// The value of a numeric edit buffer ("1.234,56" is 1234.56); NIL buffer: the control's editBuffer().
Value ZemGetEdit_N_buffer(const Value& control, const Value& buffer = Value());

// Whether value may be stored as a unique key of alias (NIL: the selected area), seeking it in order
// index (NIL: the active one). The record being edited may carry the value when no other record does,
// unless onlyOne is set. message: NIL or .T. shows 2612 on failure, a number that message, .F. none.
// The area's record and order are the same afterwards.
bool InUnique(const Value& value, const Value& alias = Value(), const Value& message = Value(),
              const Value& onlyOne = Value(), const Value& index = Value(), const Value& emptyAllowed = Value());

// Adds the key trap {key, action, dialog} to a registered mask unless it has one for that key already.
void ZemSetShortcut(const Value& key, const Value& mask, const Value& action);

// The usable screen size {width, height} and the background colour of mask windows.
Value ZemGetMaxScreenSize();
void ZemSetMaxScreenSize(const Value& size);
Value ZemgetBAckClr();
// From {red, green, blue}.
void ZemSetBAckClr(const Value& rgb);

void registerWindowHelperFunctions();

}  // namespace zem
