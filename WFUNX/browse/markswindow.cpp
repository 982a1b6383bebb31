// The marks window of a table browser: a mask window (mask name + "CA") with an array browse over the
// browser's own mark list, kept hidden until asked for; paging over the array, the parent following the
// cursor, keys handed to the parent and the delete action.
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/upcalls.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"

#include <cctype>

namespace zem {

using xb::Args;
namespace dbe = xb::dbe;
namespace xbe = xb::xbe;
namespace xbp = xb::xbp;

namespace {
constexpr int kAltL = 327756;
}  // namespace

Value XbpZemBrowse::TbDispMArkarrObj(const Value& file, const Value& sub)
{
    auto parentDialog = XbpZemDialog::of(m(TB::DialogObj));
    const std::string parentMask = parentDialog ? parentDialog->maske() : std::string();
    const Value name(parentMask + "CA");
    if (ZemMasken::GetPointer(name) != 0) {
        const Value window = MskGet(name);
        sendTo(window, "setInputFocus");
        sendTo(window, "show");
        return Value();
    }
    std::string alias;
    {
        // The second work area of the table; the caller's selected area stays.
        const int selected = dbe::Select();
        const std::string ext = m(TB::TBfileExtdir).toBool() ? ZemDef().get(ZD::UserExtDir).toStr() : std::string();
        // An alias of its own: the table's name is the browse's alias already.
        std::string own = "MARKS_";
        for (char c : parentMask)
            own += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        const bool opened = file.isString() && NeUse(Value(ext + file.asStr()), Value(own), sub, Value(), Value(),
                                                     Value(), Value(), m(TB::TBDbe));
        if (opened)
            alias = dbe::Alias();
        dbe::DbSelectArea(selected);
        if (!opened)
            return Value();
    }
    GuiOpen o;
    o.titel = Value("Markierungen : " + (parentDialog ? parentDialog->title : std::string()));
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = name;
    o.pobj = m(TB::DialogObj);
    const std::shared_ptr<XbpZemDialog> window = GuiStdOPen(o);
    const Value windowValue(window->self());
    std::weak_ptr<XbpZemBrowse> weak = std::static_pointer_cast<XbpZemBrowse>(self());
    // Closing the window only hides it; the parent's mask closes it for real.
    window->setSlot("close", [weak](const Value&, const Value&, xbp::XbpPart&) {
        if (auto b = weak.lock())
            b->TbMArkObjShow(Value(true), Value(true));
        return Value();
    });
    ZemMskNew(*window, Value(), Value(), Value(), Value(), Value(), m(TB::DialogObj));
    std::weak_ptr<XbpZemDialog> weakWindow = window;
    window->m(ZM::ZemCloseWindow) = Value(xb::makeBlock([weak, weakWindow, alias](Args a) {
        auto w = weakWindow.lock();
        if (!w)
            return Value();
        if (xb::arg(a, 0).toBool()) {
            if (auto b = weak.lock())
                b->TbMArkObjShow(Value(true), Value(true));
            return Value();
        }
        return Value(ZemClose(*w, Value(alias), Value(), Value(false)));
    }));

    // The array browse is one of the browse tools.
    const Value marks =
        upcalls::tbObjectArr(windowValue, m(TB::TBProNr), Value(alias), file, m(TB::MArkArrTb), Value(parentMask));
    auto marksBrowse = of(marks);
    if (!marksBrowse)
        return Value();
    marksBrowse->m(TB::TbActKeys) = Value::array();
    marksBrowse->m(TB::TBMarkRefObject) = Value(true);
    return marks;
}

void XbpZemBrowse::setMarksParent(const std::shared_ptr<XbpZemBrowse>& parent, const Value& deleteAction)
{
    marksParent_ = parent;
    marksDelete_ = deleteAction;
}

// In a marks window: characters go to the parent browse (its search field), Alt+L deletes the mark.
bool XbpZemBrowse::marksWindowKey(int key)
{
    if (!m(TB::TBMarkRefObject).toBool())
        return false;
    if (key >= 32 && key <= 255) {
        if (auto parent = marksParent_.lock())
            parent->keyboard(key);
        return true;
    }
    if (key == kAltL && marksDelete_.isBlock()) {
        xb::evalBlock(marksDelete_);
        return true;
    }
    return false;
}

void XbpZemBrowse::TbMArkObjShow(const Value& hide, const Value& alive)
{
    auto marks = of(m(TB::MArkObject));
    if (!alive.toBool() || !marks)
        return;
    const xbp::PartRef window = xbp::partFromValue(marks->m(TB::DialogObj));
    if (!hide.toBool()) {
        if (window)
            window->show();
        marks->show();
        if (marks->isCreated())
            marks->refreshAll();
    } else {
        if (window)
            window->hide();
        marks->hide();
    }
}

// Clamps MArkArrPos to the array and puts the work area on its record (the phantom record without one).
void XbpZemBrowse::positionArray()
{
    const Value list = m(TB::MArkArr);
    const double last = list.isArray() ? double(list.arrayLen()) : 0;
    double pos = m(TB::MArkArrPos).toNum();
    pos = last == 0 ? 0 : std::clamp(pos, 1.0, last);
    m(TB::MArkArrPos) = Value(pos);
    dbe::WorkArea* wa = alias().empty() ? nullptr : dbe::areaByAlias(alias());
    if (!wa)
        return;
    wa->goTo(pos == 0 ? 0 : uint32_t(list[size_t(pos) - 1].toNum()));
}

int XbpZemBrowse::TbSkipArray(int n)
{
    const Value list = m(TB::MArkArr);
    const int last = list.isArray() ? int(list.arrayLen()) : 0;
    if (last == 0) {
        m(TB::MArkArrPos) = Value(0);
        positionArray();
        return 0;
    }
    const int pos = int(m(TB::MArkArrPos).toNum());
    int moved = n;
    if (pos + n < 1)
        moved = 1 - pos;
    else if (pos + n > last)
        moved = last - pos;
    m(TB::MArkArrPos) = Value(pos + moved);
    positionArray();
    return moved;
}

void XbpZemBrowse::TBarrSync(const Value& parentBrowse, const Value& parentMask, const Value& force)
{
    auto parent = of(parentBrowse);
    if (!parent || !(force.toBool() || (isCreated() && hasInputFocus())))
        return;
    if (ZemMasken::GetPointer(parentMask) == 0)
        return;
    dbe::WorkArea* wa = alias().empty() ? nullptr : dbe::areaByAlias(alias());
    if (!wa || wa->eof())
        return;
    const uint32_t rec = wa->recNo();
    if (dbe::WorkArea* pa = parent->alias().empty() ? nullptr : dbe::areaByAlias(parent->alias()))
        pa->goTo(rec);
    if (parent->isCreated())
        parent->refreshAll();
}

}  // namespace zem
