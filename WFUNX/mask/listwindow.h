// What the list windows of the parameter screens share: a list window over a table with its browse, the
// record mask beside it ("Maske " + the list's title) with one group box over its drawing area, and field
// access to other work areas that keeps the caller's selection. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <memory>
#include <string>

namespace zem {

using xb::Value;

class XbpZemDialog;
class XbpZemStatic;
class XbpGetMemo;
class XbpGetController;

namespace listwin {

// A field of the current row of another work area; NIL when the area is not open or has no such field.
Value fieldOf(const std::string& alias, const char* name);
// The record number of an area, 0 when it is not open.
double recNoOf(const std::string& alias);
// Writes a field of the current row of an area, keeping the caller's selection.
void putField(const std::string& alias, const char* name, const Value& v);
// The alias given, or that of the selected area for NIL.
std::string aliasOr(const Value& alias);

// Brings an open registered window to the front; false when none is open under the name.
bool showOpen(const char* mask);

// The child mask window of a list window: "Maske " + the owner's title, no menu, no own task entry.
std::shared_ptr<XbpZemDialog> openRecordMask(const Value& owner, const Value& mask, const std::string& alias);
// The group box over the whole drawing area of a mask, its rows starting one label height above its frame.
std::shared_ptr<XbpZemStatic> maskGroup(XbpZemDialog& d, const Value& mask, const std::string& alias,
                                        double labelColumn);
// A memo at the end of the label column, 50 characters wide and 100 pixels high, its label level with its
// top edge; the row goes on above it.
std::shared_ptr<XbpGetMemo> memoRow(XbpZemStatic& grp, const char* label, const std::string& alias,
                                    const char* field);
// Fits the window to its rows: ZemSizeWindow, then the window grows or shrinks so that its drawing area
// holds the group's rows below the button row.
void fitWindow(XbpZemDialog& d, XbpZemStatic& grp);
// A form controller over the window's controls.
std::shared_ptr<XbpGetController> controllerOver(const std::shared_ptr<XbpZemDialog>& d);
// Ends a record mask: fits the window, makes its controller, registers it as the list's mask with the
// first control (which gets the focus).
void finishRecordMask(const std::shared_ptr<XbpZemDialog>& d, XbpZemStatic& grp, const Value& first,
                      const Value& mask, const Value& rights, const std::string& alias, const Value& browse,
                      const Value& owner);
// A new row of the mask's list gets the logged-in user's number in USER.
void newRowsOwnedByUser(const Value& mask, const std::string& alias);

}  // namespace listwin
}  // namespace zem
