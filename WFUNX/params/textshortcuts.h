// Text shortcuts: stored texts every edit and memo field offers in its context menu and inserts on the keys
// F2 to F9. Table TxtShcut (system directory, ".pro") holds them per user; the list window "903" with its
// record mask "903M" maintains them, and its child window "903_SP" the texts of the current shortcut in
// further languages (table WTxtSp, rows owned by the shortcut's DATAREFNR). GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <array>
#include <string>

namespace zem {

using xb::Value;

namespace txtsc {
constexpr const char* kListMask = "903";
constexpr const char* kRecordMask = "903M";
constexpr int kListBrowse = 903;
constexpr const char* kLanguageMask = "903_SP";
constexpr const char* kLanguageRecordMask = "903_SPM";
constexpr int kLanguageBrowse = 202;
constexpr const char* kMenu = "105";
}  // namespace txtsc

// The keys a shortcut may name and their key codes (65536 + the virtual-key code); S_Keys is also the item
// list of the key combo box.
inline constexpr std::array<const char*, 8> S_Keys = {"F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"};
inline constexpr std::array<int, 8> S_KeyCodes = {65649, 65650, 65651, 65652, 65653, 65654, 65655, 65656};

// The key code of a key name (exact and case-sensitive; the name itself is not trimmed), NIL for any
// other name.
Value TxtHetShortCutId(const Value& keyName);

// The rows of TxtShcut for the logged-in user: own rows (user number compared trimmed and exactly) and
// rows offered to all ("J"), each as {description, text, key name} trimmed, in table order. NIL when the
// table cannot be opened.
Value TxtShCutLoad();
// Hands TxtShCutLoad's list to the edit controls; when the table cannot be opened the previous list stays.
void TxtShCutinit();

// The list window "Text Vorgaben" (application-modal, menu bar of menu 105), or the open one to the front.
void TxtSCconfig();
// The record mask "903M" of the list window.
void TxTscConfigM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights);

// The window "Spracheingaben Textbausteine" of the current shortcut's language texts; nothing without an
// open list window "903".
void TxtEntWsp(const Value& rightsKey = Value());
// Its record mask: language combo box (the code before " - " is stored) and the text memo.
void TxtEntWspM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights);

// Registers the functions above by name.
void registerTextShortcutFunctions();

}  // namespace zem
