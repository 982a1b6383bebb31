// The group layout of record masks and dialogs: group boxes (XbpZemStatic) that keep a running layout
// position and make, row by row, the labels, edit fields, check boxes, combo boxes and lookup buttons of a
// mask, bound to table fields by name; the free position functions (GrpTxtPos, GrpFieldPos, …) that keep a
// mask-wide layout cursor in step with the group; and the label class XbpGetText.
//
// Positions are pixels, y upward from the parent's lower-left corner: a new row has a larger y.
// Every argument is optional (NIL takes the default), as stored texts pass them positionally; C++ masks
// name them: GrpFieldPos(grp, {.field = "NAME", .help = "WuGetArtNr"}). GUI thread only.
#pragma once

#include "platform/xbp/controls.h"

namespace zem {

using xb::Value;

class XbpGet;
class XbpchkBox;
class XbpGetCombobox;

// The layout cursor V_x / V_y of the mask function being built: open one for the duration of the
// function (it starts at 0, 0); the position functions of this thread read and write the innermost one.
// Without one, or while V_x / V_y holds no number, the group's own position serves.
class LayoutCursor {
public:
    LayoutCursor();
    ~LayoutCursor();
    LayoutCursor(const LayoutCursor&) = delete;
    LayoutCursor& operator=(const LayoutCursor&) = delete;
    Value V_x{0};
    Value V_y{0};
    // The innermost open cursor of the calling thread, nullptr when none.
    static LayoutCursor* current();

private:
    LayoutCursor* outer_;
};

// A static text that records where it was placed (the resize logic reads SXpos / SYpos).
class XbpGetText : public xb::xbp::PartClass<XbpGetText, xb::xbp::XbpStatic> {
public:
    std::string className() const override { return "XbpGetText"; }
    static const xb::ClassTable<XbpGetText>& classTable();
    static std::shared_ptr<XbpGetText> of(const Value& v);
    Value Ypos, Xpos, SYpos, SXpos;
};

// Arguments of the layout calls, in the order stored texts pass them.
struct TxtArgs {
    Value titel{}, x{}, y{}, lx{}, ly{}, position{}, len{};
    static TxtArgs fromArgs(xb::Args a);
};
struct FieldArgs {
    Value field{}, x{}, y{}, lx{}, ly{}, len{}, pict{}, func{}, end{}, valid{}, help{}, pre{}, dblock{}, align{};
    static FieldArgs fromArgs(xb::Args a);
};
struct CboxArgs {
    Value field{}, x{}, y{}, lx{}, ly{}, pre{};
    static CboxArgs fromArgs(xb::Args a);
};
struct ComboArgs {
    Value field{}, x{}, y{}, lx{}, ly{}, len{}, pict{}, func{}, end{}, comboArt{}, mark{}, comboLy{}, help{}, vorgabe{},
        dblock{}, type{}, noTrim{};
    static ComboArgs fromArgs(xb::Args a);
};
struct GroupArgs {
    Value owner{};   // a mask's drawing area or a tab page
    Value x{};       // default 10
    Value y{};
    Value lx{};      // default 780
    Value ly{};
    Value titel{};   // caption of the frame; empty: none
    Value size{};    // {w, h} of the area: the group keeps its right-most 28 pixels free
    Value maske{};   // mask under which the group is registered for resizing
    Value wait{};    // no effect
    Value zwobj{};   // a popup menu shown on a right click in the group
    Value rahmen{};  // default .T.: a framed group box; .F.: a plain area
    Value ap{};      // presentation parameters
    static GroupArgs fromArgs(xb::Args a);
};

// The combo box items of the compare operators (kind 8).
const std::vector<std::string>& compareOperatorItems();

// The group box of a mask. Members after GrpStdOPen: Proz_X 100, Proz_y 100, Ausrichtung "L",
// Offset_x FS[21], Offset_Y 0, ColStartPos 5, ColLenghtxt 80; grpAlias is put before every field name.
class XbpZemStatic : public xb::xbp::PartClass<XbpZemStatic, xb::xbp::XbpStatic> {
public:
    std::string className() const override { return "XbpZemStatic"; }
    static const xb::ClassTable<XbpZemStatic>& classTable();
    static std::shared_ptr<XbpZemStatic> of(const Value& v);

    Value Proz_X, Proz_y, Ausrichtung, RootObject, Offset_x, Offset_Y, ColStartPos, ColLenghtxt, grpAlias;

    // A label: x ColStartPos, y Offset_Y, width ColLenghtxt - 10, height FS[14], alignment "R". The row
    // goes on after it.
    std::shared_ptr<XbpGetText> Grptxt(const TxtArgs& a);
    // An edit field bound to the field (text stored trimmed), its lookup button when a lookup function is
    // named; ends the row. Set up guarded: null when it failed before the field was made, a field not
    // created when it failed after; the position advances only when the set-up went through.
    std::shared_ptr<XbpGet> GrpField(const FieldArgs& a);
    // A check box: a logical field, or a text field shown ticked for "J" and "X" and stored "J" / "N".
    std::shared_ptr<XbpchkBox> GrpCbox(const CboxArgs& a);
    // A combo box with the items of its kind (1 countries, 2 "E"/"S", 3 languages, 4 "0"-"2" over a number,
    // 5 shipping, 6 delivery, 7 payment, 8 compare operators, empty: the given list); the list drops
    // below the row, which ends 8 pixels higher than a field row.
    std::shared_ptr<XbpGetCombobox> GrpCombobox(const ComboArgs& a);
    // The lookup button right of the field (default action: focus to the field, then F1).
    std::shared_ptr<xb::xbp::XbpPushButton> GrpHlpPB(const std::shared_ptr<XbpGet>& field, const Value& block = Value());
    // Moves the group (and the cursor's V_y) count rows up.
    XbpZemStatic& NewRow(const Value& count = Value());
    // Lists the group with the mask of that name for resizing (the registry record is made when missing).
    XbpZemStatic& NewStat(const Value& maske);
    // A label on the group: caption trimmed (empty: one blank), options "L" / "R" / "B", colour "W" gives
    // the system background. Without a position: the group's position, x + 10; without a size it sizes
    // itself.
    std::shared_ptr<XbpGetText> DispTExt(const Value& caption, const Value& pos = Value(), const Value& size = Value(),
                                         const Value& options = Value(), const Value& color = Value());

private:
    void advanceRow(double width, double extraHeight);
};

// Creates a group on a drawing area or tab page; it takes the part name of the tab page or of the mask
// window. The cursor is not changed.
std::shared_ptr<XbpZemStatic> GrpStdOPen(const GroupArgs& a);
// The position functions: x / y not given come from the cursor (or the group); afterwards the cursor holds
// the group's new position.
std::shared_ptr<XbpGetText> GrpTxtPos(XbpZemStatic& grp, TxtArgs a);
std::shared_ptr<XbpGet> GrpFieldPos(XbpZemStatic& grp, FieldArgs a);
std::shared_ptr<XbpchkBox> GrpCBoxPos(XbpZemStatic& grp, CboxArgs a);
std::shared_ptr<XbpGetCombobox> GrpComboBox(XbpZemStatic& grp, ComboArgs a);
// The lookup button at the cursor's x + 5 beside the field (default action: F1 to the field, the focus
// stays where it is); the cursor and the group move on by its width + 15.
std::shared_ptr<xb::xbp::XbpPushButton> GrpHelpPB(const std::shared_ptr<XbpGet>& field, const Value& owner = Value(),
                                                  const Value& block = Value());
// Row steps of the cursor: a control row FS[3], a label row FS[3] - 3.
void GrpNewLine(const Value& count = Value());
void GrpTxtNewLine(const Value& count = Value());
double CalcGrpTxtNewLine(const Value& count = Value());

// Registers the layout functions and classes for stored texts.
void registerLayoutFunctions();

}  // namespace zem
