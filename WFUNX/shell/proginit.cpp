#include "WFUNX/shell/proginit.h"

#include "WFUNX/shell/codetables.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/upcalls.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/registry.h"
#include "platform/xbp/dialog.h"

#include <string>

namespace zem {

using xb::Value;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kTitle = "Initialisierung des Programm-Systems";
constexpr const char* kProfile = "000S";

// The group box over the drawing area and its status texts, made by the mask layer's group layout
// (GrpStdOPen, DispTExt).
class StatusGroup {
public:
    explicit StatusGroup(const xbp::PartRef& area)
    {
        if (!area)
            return;
        const xbp::XbPoint pos = area->currentPos();
        const xbp::XbSize size = area->currentSize();
        group_ = upcalls::openGroup(Value(area), Value(pos.x), Value(pos.y), Value(size.w), Value(size.h),
                                    Value(kProfile));
    }

    // Shows text at pos ({x, y}; NIL: the group's first text position) and returns the position used.
    Value show(const std::string& text, const Value& pos)
    {
        Value shown = sendTo(group_, "DispTExt", {Value(text), pos});
        return shown.isArray() && shown.arrayLen() > 0 ? shown[0] : pos;
    }

private:
    Value group_;
};

// The next status text one label height further.
Value nextRow(const Value& pos)
{
    if (!pos.isArray() || pos.arrayLen() < 2)
        return pos;
    return Value::array({pos[0], Value(pos[1].toNum() + ZemDef().fs(fs::LabelHeight).toNum())});
}

}  // namespace

void ProgInit()
{
    const Value window =
        upcalls::openMaskWindow(Value(kTitle), Value(true), Value(true), Value(kProfile), Value(true), Value(false));
    xbp::PartRef area;
    if (auto dialog = std::dynamic_pointer_cast<xbp::XbpDialog>(xbp::partFromValue(window))) {
        area = dialog->drawingArea();
        if (area)
            area->setColorBG(0);
        dialog->show();
    }
    // The flag of the window's own open (its profile table): a failed open leaves the lists as they were.
    const bool netErr = xb::dbe::NetErr();
    StatusGroup group(area);
    if (!netErr) {
        ZemDefClass& ctx = ZemDef();
        Value pos = group.show("Sprachtabellen ....", Value());
        ctx.set(ZD::SprachCodes, GetLCodes(true));
        pos = group.show("Länderdefinitionen ....", nextRow(pos));
        ctx.set(ZD::LaenderCodes, GetLCodes(false));
        pos = group.show("Konditionen ....", nextRow(pos));
        ctx.set(ZD::VersandArten, GetVerCodes("KV"));
        ctx.set(ZD::Lieferarten, GetVerCodes("KL"));
        ctx.set(ZD::Zahlungsarten, GetVerCodes("KZ"));
        group.show("Text Short Cuts ....", nextRow(pos));
        upcalls::loadTextShortcuts();
    }
    sendTo(window, "Destroy", {Value(kProfile)});
}

void registerProgInitFunctions()
{
    xb::registerFunction("ProgInit", [](xb::Args) {
        ProgInit();
        return Value();
    });
}

}  // namespace zem
