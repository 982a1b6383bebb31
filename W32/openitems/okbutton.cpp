/*
 * Builds the push button of an entry dialog and ties it to two events: its activation runs the
 * caller's action, and the dialog's resize puts it back below the top edge.
 */
#include "W32/openitems/okbutton.h"

#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/shell/zemdef.h"

namespace w32::openitems {

namespace xbp = xb::xbp;
using xb::Value;

namespace {
constexpr int kOkBitmap = 13;
// Positions count from the bottom edge, so the button's y is the area's height less this: a height
// of 400 gives 375. Creation and resize must use the same distance, or the button jumps at the
// first resize.
constexpr int kBelowTop = 25;
}  // namespace

std::shared_ptr<xbp::XbpPushButton> addOkButton(const std::shared_ptr<zem::XbpZemDialog>& d,
                                                std::function<void()> action)
{
    const xbp::PartRef area = d->drawingArea();
    auto ok = std::make_shared<xbp::XbpPushButton>();
    ok->caption = Value(kOkBitmap);
    ok->autoSize = true;
    ok->preSelect = true;
    ok->configure(area, nullptr,
                  {int(zem::ZemDef().fs(zem::fs::ButtonOffset).toNum()), area->currentSize().h - kBelowTop}, {}, {},
                  true);
    ok->create();
    ok->setFontCompoundName("8.Helv.normal");
    ok->setSlot("activate", [action = std::move(action)](const Value&, const Value&, xbp::XbpPart&) {
        action();
        return Value();
    });
    // The dialog keeps this slot itself; a shared pointer to it in there would keep the dialog
    // alive for good.
    std::weak_ptr<zem::XbpZemDialog> weak = d;
    std::weak_ptr<xbp::XbpPushButton> weakOk = ok;
    d->setSlot("resize", [weak, weakOk](const Value&, const Value&, xbp::XbpPart&) {
        auto w = weak.lock();
        if (!w)
            return Value();
        zem::ZemDialogStatResize(*w);
        if (auto b = weakOk.lock(); b && w->drawingArea())
            b->setPos({b->currentPos().x, w->drawingArea()->currentSize().h - kBelowTop});
        return Value();
    });
    return ok;
}

}  // namespace w32::openitems
