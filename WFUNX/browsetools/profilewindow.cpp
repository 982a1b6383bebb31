/*
 * Reads the profile alias from a window's cargo, brings the user number to the form the profile
 * table stores, and builds the record mask for one profile. The mask's rows are laid inside its
 * drawing area, the window is sized after them, and it is then registered with its controller,
 * rights, alias, browse and list window. Last comes a block stored under the mask name that shows
 * the pick list. The functions keep no state of their own between calls.
 */
#include "WFUNX/browsetools/profilewindow.h"

#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

namespace zem::profwin {

namespace dbe = xb::dbe;

namespace {
constexpr double kLabelX = 5;
constexpr double kLabelWidth = 100;
constexpr double kFieldX = 110;
}  // namespace

std::string cargoAlias(const Value& window)
{
    // The length is tested before the index because the alias sits in the third element. A value
    // that is no window, a shorter array or a non-string there gives the empty alias.
    auto d = XbpZemDialog::of(window);
    if (!d || !d->cargo.isArray() || d->cargo.arrayLen() < 3 || !d->cargo[2].isString())
        return {};
    return std::string(xb::alltrim(d->cargo[2].asStr()));
}

std::string storedUser(const std::string& alias)
{
    const std::string user = xb::trimBlanks(ZemDef().getStr(ZD::UserNr));
    // With a USER width of 5, "1" becomes "1" and four blanks. Without an alias, an open area or a
    // USER field the trimmed number comes back unpadded.
    dbe::WorkArea* wa = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    const int pos = wa ? wa->fieldPos("USER") : 0;
    return pos > 0 ? xb::padR(user, size_t(wa->field(pos).len)) : user;
}

std::shared_ptr<XbpZemDialog> recordMask(const Value& window, const Value& browse, const Value& mask,
                                         const std::string& alias, const Value& rights)
{
    auto d = listwin::openRecordMask(window, mask, alias);
    auto area = d->drawingArea();
    GroupArgs g;
    g.owner = Value(area);
    g.x = Value(area->currentPos().x);
    g.y = Value(area->currentPos().y);
    g.lx = Value(area->currentSize().w);
    g.ly = Value(area->currentSize().h);
    g.maske = mask;
    auto grp = GrpStdOPen(g);
    std::shared_ptr<XbpGet> header;
    {
        // From the bottom up: the flag for all users, then the caption.
        LayoutCursor cursor;
        cursor.V_y = ZemDef().fs(fs::LabelColumn);
        auto label = [&](const char* caption) {
            GrpTxtPos(*grp, {.titel = Value(caption), .x = Value(kLabelX), .lx = Value(kLabelWidth)});
        };
        label("Alle Benutzer :");
        GrpCBoxPos(*grp, {.field = Value(alias + "->ALLE"), .x = Value(kFieldX)});
        label("Bemerkung : ");
        header = GrpFieldPos(*grp, {.field = Value(alias + "->HEADER"), .x = Value(kFieldX), .len = Value(50)});
    }
    ZemSizeWindow(*d);
    auto ctrl = listwin::controllerOver(d);
    ZemMskNew(*d, Value(ctrl), Value(true), rights, Value(alias), browse, window);
    // Without a caption field the mask gets neither an initial focus nor a first field.
    if (header) {
        header->setInputFocus();
        MskSetFirstget(mask, Value(header));
    }
    // The block is stored under the mask name, so it holds the window weakly: it does not keep the
    // window alive, and a run after its end returns NIL.
    std::weak_ptr<XbpZemDialog> weak = d;
    MskSetCodeblock(mask, Value(xb::makeBlock(
                              [weak](xb::Args) {
                                  if (auto w = weak.lock())
                                      ZemPickShow(*w);
                                  return Value();
                              },
                              "{|| oMask:ZemPickShow()}")));
    return d;
}

}  // namespace zem::profwin
