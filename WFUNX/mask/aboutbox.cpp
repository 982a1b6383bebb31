/*
 * Shows a small information window built as a mask, and starts the change of user. AboutBox looks
 * in the mask registry first and reuses a box open under the same name; otherwise it opens a
 * window, makes sure it is registered, adds texts and button, and shows it. It runs no event loop
 * of its own: closing comes later through the slots, which all end in closeBox. The slots share
 * only a weak pointer to the window and the mask name.
 */
#include "WFUNX/mask/aboutbox.h"

#include "WFUNX/mask/alertbox.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/windowhelpers.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"

namespace zem {

using xb::arg;
using xb::Args;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

namespace {

constexpr int kMsgChangeUser = 2011;
constexpr int kEsc = 27;

// Only a value that is no string is replaced; an empty string is kept. A number as title thus
// gives "Programminformation", while "" gives an empty title.
Value textOr(const Value& v, const char* fallback) { return v.isString() ? v : Value(fallback); }

// Closes the box through the mask window's close; a mask window that does not close itself yet is
// taken out of the registry and destroyed here.
void closeBox(const std::weak_ptr<XbpZemDialog>& weak, const std::string& mask)
{
    // The locked pointer keeps the window alive to the end of the function, so it can still be
    // compared after ZemClose. If the window has already gone there is nothing to do.
    auto window = weak.lock();
    if (!window)
        return;
    xb::sendMethod(Value(window), "ZemClose");
    // The name alone is not enough: another window may be registered under it by now. Only a
    // record that still holds this very window is deleted.
    if (ZemMasken::find(Value(mask)) && MskGet(Value(mask)).identical(Value(window)))
        Mskdel(Value(mask));
}

std::shared_ptr<xbp::XbpStatic> text(const xbp::PartRef& area, xbp::XbPoint pos, xbp::XbSize size, const Value& caption,
                                     int options, int type = xbe::st::TEXT)
{
    auto s = std::make_shared<xbp::XbpStatic>();
    s->type = type;
    s->options = options;
    s->caption = caption;
    s->configure(area, nullptr, pos, size, {}, true);
    s->create();
    return s;
}

}  // namespace

void AboutBox(const Value& title, const Value& program, const Value& version, const Value& third,
              const Value& further, const Value&, const Value& maskName)
{
    const Value mask = textOr(maskName, "001");
    // Once the name is registered no second box is made, even if its record holds no window part
    // that could be shown.
    if (ZemMasken::GetPointer(mask) != 0) {
        const Value open = MskGet(mask);
        if (auto w = std::dynamic_pointer_cast<xbp::XbpPart>(open.isObject() ? open.asObject() : nullptr)) {
            xbp::setAppFocus(w);
            w->show();
        }
        return;
    }
    const Value size = Value::array({Value(250), Value(280)});
    const xbp::XbSize desk = xbp::appDesktop()->currentSize();
    GuiOpen o;
    o.titel = textOr(title, "Programminformation");
    o.task = Value(false);
    o.disp = Value(true);
    o.profil = mask;
    o.fenster = Value(true);
    o.statASize = size;
    o.statPos = CenterPos(size, Value::array({Value(desk.w), Value(desk.h)}));
    auto window = GuiStdOPen(o);
    const std::string name = mask.asStr();
    std::weak_ptr<XbpZemDialog> weak = window;
    // The window owns this block, so a shared pointer in it would be a cycle that keeps the window
    // alive.
    window->setSlot("close", Value(xb::makeBlock([weak, name](Args) {
        closeBox(weak, name);
        return Value();
    })));
    // The mask window registers itself; until it does, the registry record is written here.
    xb::sendMethod(Value(window), "ZemMskNew");
    // Without a record the next call would not find the open box and would build a second one.
    if (!ZemMasken::find(mask)) {
        MaskRegistration reg;
        reg.window = Value(window);
        MskRegister(name, reg);
    }

    const xbp::PartRef area = window->drawingArea();
    area->setFontCompoundName(kDialogFont);
    const int centred = xbe::so::CENTER | xbe::so::VCENTER;
    const int wrapped = xbe::so::CENTER | xbe::so::WORDBREAK;
    auto head = text(area, {16, 204}, {216, 24}, textOr(program, ""), centred);
    head->setFontCompoundName("11.Helv.bold");
    // As high as a line of the dialog font: at 12 pixels the version line lost its lower half.
    text(area, {16, 176}, {216, 18}, textOr(version, ""), centred);
    text(area, {16, 132}, {216, 36}, textOr(third, ""), wrapped);
    text(area, {16, 120}, {216, 2}, Value(), 0, xbe::st::RAISEDLINE);
    text(area, {16, 60}, {216, 48}, textOr(further, ""), wrapped);
    auto ok = std::make_shared<xbp::XbpPushButton>();
    ok->caption = Value("Ok");
    ok->configure(area, nullptr, {86, 12}, {67, 24}, {}, true);
    ok->setFontCompoundName("8.Helv.normal");
    ok->setSlot("activate", [weak, name](const Value&, const Value&, xbp::XbpPart&) {
        closeBox(weak, name);
        return Value();
    });
    // Esc and Enter close the box and return true; other keys return an empty Value.
    ok->setSlot("keyboard", [weak, name](const Value& key, const Value&, xbp::XbpPart&) {
        if (key.toNum() == kEsc || key.toNum() == xbe::K_ENTER) {
            closeBox(weak, name);
            return Value(true);
        }
        return Value();
    });
    ok->create();
    window->show();
    // The button holds the focus, so that Esc and Enter typed at once reach it.
    xbp::setAppFocus(ok);
}

void MnChangeUser()
{
    if (!Mess_Jn(Value(kMsgChangeUser)))
        return;
    // The masks are closed before the change is requested; a "no" above leaves them untouched.
    MskCloseAll();
    USerchange();
}

void registerAboutFunctions()
{
    // Arguments go by position: the sixth is the unused bitmap, so a mask name has to be the
    // seventh.
    xb::registerFunction("AboutBox", [](Args a) {
        AboutBox(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6));
        return Value();
    });
    xb::registerFunction("MnChangeUser", [](Args) {
        MnChangeUser();
        return Value();
    });
}

}  // namespace zem
