// The rows of the small dialogs over one open item (the item entered by hand, its terms, its block): a
// label at x 5, 110 wide and right-aligned, its field 10 pixels after it, further labels and fields on
// the same row each 10 pixels after the one before, every field bound to its field of the item's work
// area. GUI thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace xb::xbp {
class XbpPart;
}

namespace zem {
class XbpZemStatic;
class XbpGetText;
}  // namespace zem

namespace w32::openitems {

// One field of a row with its label: name, length (0: the field's own), picture, F1 lookup; a check box
// ("J" / "N") instead of an edit field.
struct ItemField {
    const char* label;
    const char* field;
    int len = 0;
    const char* pict = nullptr;
    const char* help = nullptr;
    bool check = false;
};
using ItemRows = std::vector<std::vector<ItemField>>;

// The rows of an item's terms from the top: net days, discount, note, the amounts, customer, date and
// number; the customer with its F1 lookup or without.
ItemRows termRows(bool customerLookup);

// What the layout made, by field name as the rows give it.
struct LaidRows {
    std::map<std::string, std::shared_ptr<xb::xbp::XbpPart>> controls;
    std::map<std::string, std::shared_ptr<zem::XbpGetText>> labels;
};
// Lays the rows out in the group (the layout goes from the bottom up), the first row a label height
// below the group's top.
LaidRows layItemRows(zem::XbpZemStatic& grp, const ItemRows& rows);

}  // namespace w32::openitems
