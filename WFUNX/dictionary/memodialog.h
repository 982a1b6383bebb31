// The memo text dialog: a memo field of the record a mask shows, edited in a small child window of that
// mask with Save and Undo buttons. The dialog's mask name (and window profile) is the mask's name +
// "_TEXT" + a suffix, so every text of every mask remembers its own geometry. The text is written
// through the record binding (ZemWriteData) when the field loses the focus, by the Save button and when
// the window closes; the caller's save block runs after each of these. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;
class XbpZemDialog;

// The arguments of EntTxTNew in the order stored texts pass them; NIL stands for a missing one.
struct MemoTextArgs {
    Value mask;        // 1 the parent mask (default "2000")
    Value field;       // 2 the memo field (default "TextK")
    Value edit;        // 3 editing allowed (default .T.)
    Value suffix;      // 4 added to the dialog's mask name (default "")
    Value header;      // 5 first part of the title (default "Notizen")
    Value addTitle;    // 6 append the parent window's title (default .T.)
    Value background;  // 7 background colour of the field (default ZemgetBAckClr())
    Value saveBlock;   // 8 evaluated after every save and on closing
    Value alias;       // 9 the work area (default element 3 of the parent's cargo)
    static MemoTextArgs fromArgs(xb::Args a);
};

// Opens the dialog and returns it; NIL when a dialog of that name was open already (it is raised
// instead) or when the parent mask is not open.
Value EntTxTNew(const MemoTextArgs& args);
// The dialog's resize callback: the buttons go to the top strip of 25 pixels, the field fills the rest.
void EntTxTResize(XbpZemDialog& dialog, const Value& edit, const Value& buttons);

// EntTxTNew and EntTxTResize for stored texts.
void registerMemoDialogFunctions();

}  // namespace zem
