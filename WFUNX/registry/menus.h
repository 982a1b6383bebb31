// Menus from table Menu: one recursive builder turns the subtree below a number into menu parts for the
// logged-in user, files each entry's rights byte, composes each entry's action text and runs it guarded.
#pragma once

#include "platform/xbp/menu.h"

#include <string>

namespace zem {

// MenuCreate's parameters by name (the registered function takes them by position, in this order).
struct MenuBuild {
    xb::xbp::PartRef menuBar;   // receives the built submenu (a menu bar or a menu)
    std::string head;           // number of the head entry
    bool help = false;          // append "~?"
    bool window = false;        // append "~Fenster"
    bool extra = false;         // append the pull-down of head "000"
    bool reset = false;         // empty the rights cache first
    bool print = false;         // append the pull-down of head "650"
    bool autostart = false;     // autostart editing is allowed for this menu
    xb::ObjectRef mask;         // the mask window the menu is built for, or none
    xb::Value* out = nullptr;   // when given, the submenu is returned here instead of being added
    bool skip = false;          // consume the subtree without building anything
    // A nested call hands its finished submenu to its parent's items here (added with them at once).
    std::vector<xb::Value>* collect = nullptr;
};

// Builds the menu; returns the record number of the last record the call consumed (0: head not found).
uint32_t MenuCreate(const MenuBuild& build);

// The action text of an entry: its call recorded in the call stack (and registered for a function key
// when the menu belongs to a mask with a name).
std::string menuActionText(const std::string& call, const std::string& ordNr, const std::string& maskName);

std::shared_ptr<xb::xbp::XbpMenu> SubMenuNew(const xb::xbp::PartRef& parent, const std::string& title,
                                             bool ownerDrawn = false, const std::string& barText = "");
// The caption with the hot-key mark: the first "\" becomes "~", else "~" goes before the first character.
std::string GenHotkey(const std::string& caption);
void HelpMenu(const xb::xbp::PartRef& menuBar);
void FensterMenu(const xb::xbp::PartRef& menuBar);

// The entries built as check items while the autostart list is edited: {caption, call text}.
xb::Value autostartEntries();
// The entry built for that item of that menu, NIL for an item that is no such check item.
xb::Value autostartEntryOf(const xb::xbp::XbpMenuBase& menu, int item);
void clearAutostartEntries();

void registerMenuFunctions();

}  // namespace zem
