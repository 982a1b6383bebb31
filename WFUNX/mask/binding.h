// The record binding of a mask window: the data controls of its drawing area show, compare, undo and
// save the current record of a work area. Controls are told apart by their class name and reached by
// message name (setData, getData, undo, changed, editBuffer, OrgField, PreSaveBlock), so each carries
// its own binding to one field. Walks go over the controls in creation order, each control one guarded
// step: an error on one control ends that control only.
//
// A save (ZemWriteData) writes only what the user changed, under the record lock taken before any field
// or old value is read, so values another station stored in other fields survive. Field values, audit
// stamps and copy marker are committed together; the change history rows follow a commit that
// succeeded. A failed commit keeps the user's edits in the controls and writes nothing.
// GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <string>
#include <vector>

namespace zem {

using xb::Value;
class XbpZemDialog;

namespace msg {
constexpr int SaveFailed = 2090;       // the record could not be stored; the edits stay in the mask
constexpr int CopyRowsKept = 2091;     // detail rows of a copy still carry the copy's reference
constexpr int CopyRefIsOwnRef = 2092;  // a copy's reference equals the record's own one
constexpr int StoredElsewhere = 2462;  // a field the user changed was stored anew elsewhere: overwrite?
constexpr int CharacterNotStorable = 2463;  // a typed character the table cannot store ("€"): not saved
constexpr int RecordGone = 2465;  // the record the mask shows was deleted since it was read: not saved
constexpr int LeaveRefusedInput = 2830;  // closing a mask whose input a check refuses: close without it?
}  // namespace msg

// The controls a walk starts from: the elements of an array, else the children of the drawing area.
std::vector<Value> bindingControls(XbpZemDialog& d, const Value& children = Value());

// Shows the current record in the controls (each control's setData; a combo box then runs its selection
// callback with 0, 0 and itself; a check box with a field binding gets Cargo "J" / "N"). Read whole (no
// children given), the window notes the record of each table its controls name and of its own table: its
// saves write there, wherever the table stands by then.
void ZemReadData(XbpZemDialog& d, const Value& children = Value());
// Whether the user changed a control; a radio group counts when its button differs from the stored value.
bool ZemHasChanged(XbpZemDialog& d, const Value& children = Value());
// Puts back the values the controls had when last read.
void ZemUndo(XbpZemDialog& d, const Value& children = Value());
// Writes the changed controls of a container (default the drawing area) into the current record of alias.
// Fields only this mask changed are written over the record as stored now (another station's changes of
// other fields stay). A control (edit field, check box, combo box, memo) whose stored value is no longer
// the one it read (another station saved it meanwhile) is written only when the user confirms question
// 2462, which shows both values; declined, it shows the stored value and is not written. A field with a PreSaveBlock compares with the stored value
// itself.
// Inside ZemWriteData the save commits; called on its own it commits and writes the history itself.
// True when a control was written.
bool ZemWriteChildData(XbpZemDialog& d, const Value& container = Value(), const Value& alias = Value());
// Writes one control when it changed (or force): not a number retyped unchanged, not when its
// PreSaveBlock answers false (the stored value is shown again). text receives the history text.
bool ZemGetChanges(XbpZemDialog& d, const Value& control, Value* text = nullptr, bool force = false,
                   const Value& alias = Value());
// Writes one changed control into its record (the one its window shows, as ZemWriteData) at once and then
// runs `then` (a combo box's mark function, which expects the value in the field). In a shared table the record lock is taken first (refused:
// message 102, nothing written, `then` not run, the control stays changed), the control and whatever
// `then` writes are committed with the audit stamp and history row, the lock is released and the
// window's list refreshed. A lock this station holds already (or an exclusive table) stays with its
// holder, which commits. False when nothing could be written.
bool ZemWriteControlNow(const Value& control, const std::function<void()>& then);
// Saves the record of alias the window shows: right "K", lock, changed controls with their history rows,
// audit stamps, one commit, the detail rows of a fresh copy, the save and refresh blocks, unlock, browse
// refresh. The record is the one the window's controls were read from (ZemReadData), also when its list
// moved on meanwhile (a row outside the list's filter, no row left); the table stands where it stood
// afterwards. A window never read writes the current record. True when the record was written; false
// without right, without change, when the lock was refused, when every write was vetoed, when the commit
// failed (message 2090, edits kept), or when the record was deleted since it was read (message 2465; the
// edits are undone, nothing is written).
bool ZemWriteData(XbpZemDialog& d, const Value& alias, const Value& all = Value());
// Whether writes of the window are allowed: only a registered window; its controller's rights, else
// those of the nearest parent mask with a controller; without any controller in the chain, allowed.
bool mayWrite(const XbpZemDialog& d);
// Moves the detail rows of a fresh copy from the copy's reference (copyRef) to the record's own one, for
// every copy definition of the window's list in DstrucC. True when every definition was fully done; a
// refused row lock, a detail table or DstrucC that cannot be opened leave rows behind (message 2091).
bool ZemCopyMask(XbpZemDialog& d, const Value& copyRef, const Value& alias);

// One row of DstrucC: a detail table of a list, trimmed.
struct CopyDefinition {
    std::string table;        // Dbname (empty: the row names no table)
    std::string caption;      // Benennung: the question "Kopieren der " + caption before a copy
    std::string tag;          // INdname: the detail table's order
    std::string ownerField;   // Indexfeld of the list's table
    std::string detailField;  // IndexfeldD of the detail table
    std::string constant;     // Konstante before the link value
};
// The rows of DstrucC for the list a mask name belongs to (the name before its first capital "M",
// upper case), in index order; opened is false when DstrucC could not be opened.
std::vector<CopyDefinition> ZemCopyDefinitions(const std::string& maske, bool& opened);
// The directory kind a detail table opens from: "D" (data directory) for the task table TASKSE, NIL
// (the default directory) for every other.
Value ZemCopyDetailDir(const std::string& table);

}  // namespace zem
