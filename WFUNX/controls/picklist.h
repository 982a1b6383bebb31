// The two-list chooser: available texts on the left, the chosen ones in their order on the right, six
// picture buttons between them; and its small non-modal dialog, one per owner window, whose save button
// hands the choice (and the texts flagged "Editierbar") to the owner.
#pragma once

#include "WFUNX/controls/groupmanager.h"

#include "platform/xbp/dialog.h"

#include <string>
#include <vector>

namespace zem {

class XbpPickList : public xb::xbp::PartClass<XbpPickList, xb::xbp::XbpStatic> {
public:
    XbpPickList();
    std::string className() const override { return "XbpPickList"; }
    static const xb::ClassTable<XbpPickList>& classTable();

    std::unique_ptr<GroupManager> groupMgr;  // the six buttons, a column of 28 x 28
    std::shared_ptr<xb::xbp::XbpStatic> leftText, rightText;
    std::shared_ptr<xb::xbp::XbpListBox> leftListBox, rightListBox;
    xb::Value dataLink;

    bool create() override;
    // Resizes the panel and lays out lists, captions and buttons.
    void setSize(xb::xbp::XbSize size);
    // The smallest useful size: the button column's minimum plus room for two lists.
    xb::xbp::XbSize minSize() const;
    void checkButtonState();
    // Moves the marked texts (all with all) from sender to receiver, below the receiver's last mark;
    // marker texts (":ZS", ":LZ") are copied, not moved. sort re-sorts the receiver (German order).
    void transferItems(xb::xbp::XbpListBox& sender, xb::xbp::XbpListBox& receiver, bool all = false, bool sort = false);
    // The marked chosen text one place up or down.
    void VtransferItems(bool up = true);
    void setData(const std::vector<std::string>& available, const std::vector<std::string>& chosen = {});
    // A copy of the chosen texts, through dataLink when set.
    xb::Value getData();
    std::vector<std::string> chosen() const;

private:
    void transferAction(bool toRight, bool all);
};

class XbpPicklistDialog : public xb::xbp::PartClass<XbpPicklistDialog, xb::xbp::XbpDialog> {
public:
    XbpPicklistDialog();
    std::string className() const override { return "XbpPicklistDialog"; }
    static const xb::ClassTable<XbpPicklistDialog>& classTable();

    std::unique_ptr<GroupManager> groupMgr;  // save button and the check box, 72 x 24
    std::shared_ptr<XbpPickList> pickList;
    xb::Value selectedItems;
    xb::ObjectRef RootObj;
    std::shared_ptr<xb::xbp::XbpCheckBox> RightCheckBox;
    std::vector<std::string> RightCheckFields;

    bool create() override;
    // Lays out the drawing area with 12-pixel margins.
    void resize();
    // The save button: the owner's ZemPickListFunc gets (dialog, chosen texts, RightCheckFields).
    void save();
};

// Fills (and on the first call for this owner creates, invisible) the owner's pick-list dialog and
// returns the records itemFunc gave. Texts already chosen leave the available list, except the markers.
xb::Value Picklist(xb::ObjectRef owner, const xb::Value& itemFunc, const std::string& title = "",
                   const xb::Value& chosenFunc = {}, const std::string& availText = "",
                   const std::string& chosenText = "", const xb::Value& helpLink = {});
// Centres the dialog over its owner (or puts it at pos, relative to the owner).
void MoveToOwner(xb::xbp::XbpDialog& dialog, std::optional<xb::xbp::XbPoint> pos = {});
// The check box "Editierbar :" flags or unflags the marked chosen text.
void RightcheckFields(bool check, xb::xbp::XbpListBox& rightList, XbpPicklistDialog& dialog);
// Marking a chosen text shows in the check box whether it is flagged.
void RightcheckMarkFields(xb::xbp::XbpListBox& rightList, XbpPicklistDialog& dialog);

void registerPicklistFunctions();

}  // namespace zem
