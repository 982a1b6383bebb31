// Saving the window and browse profile when a mask window closes.
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/shell/userdef.h"

#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/upcalls.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"

namespace zem {

namespace dbe = xb::dbe;

namespace {

constexpr int kMsgStdIndexTooLong = 87;
// The frame state in which ZemDispSaveParam stores no geometry and does not hide the window.
constexpr int kFrameMinimized = 1;

std::string trimmed(const Value& v) { return std::string(xb::alltrim(v.toStr())); }

// Record number and active order of the table a list window shows (its cargo {rec, rec, alias}).
struct TablePosition {
    // 0 and an empty order mean that no position is known. saveProfile writes them like any other,
    // so they replace what the profile held.
    double record = 0;
    std::string order;
};

// Gives the empty position unless the cargo has exactly three elements and the third names an open
// work area.
TablePosition positionOf(const Value& cargo)
{
    TablePosition pos;
    if (!cargo.isArray() || cargo.arrayLen() != 3 || !cargo[2].isString())
        return pos;
    dbe::WorkArea* wa = dbe::areaByAlias(trimmed(cargo[2]));
    if (!wa)
        return pos;
    // The record comes from where the work area stands now; the two numbers in the cargo are not
    // read.
    pos.record = wa->recNo();
    if (auto* layer = dbe::OrderLayer::of(*wa); layer && layer->focus() > 0)
        pos.order = layer->orderName(layer->focus());
    return pos;
}

// The browse's column layout as memo text (the browse gives an array, or text already).
Value layoutText(const Value& layout)
{
    if (layout.isArray())
        return Value(AtoMemo(layout));
    // Anything else becomes an empty text, which saveBrowseSettings does not store.
    return layout.isString() ? layout : Value("");
}

// The browse settings of step 7: layout, search filter, standard index, direction, font.
void saveBrowseSettings(UserDefArea& ud, const Value& browse, const Value& layout, bool hide)
{
    if (!xb::isEmptyValue(layout))
        ud.put("TBPROFILM", layout);
    // With a search filter set, this 0 replaces the record number saveProfile has just put, so it
    // has to run after that.
    if (!xb::isEmptyValue(xb::readMember(browse, "TbFilterSeek")))
        ud.put("RECORD", Value(0));
    if (!trimmed(xb::readMember(browse, "TbStdIndex")).empty()) {
        const std::string def = trimmed(xb::readMember(browse, "TbStdDef"));
        // Counted in characters, not bytes, and strictly below the field width: in a field 100
        // wide, 99 characters are stored and 100 bring the message. Index, name and definition are
        // written together or not at all.
        if (int(xb::utf8Length(def)) < ud.width("TBSTDDEF")) {
            ud.put("TBSTDINDEX", xb::readMember(browse, "TbStdIndex"));
            ud.put("TBSTDNAME", xb::readMember(browse, "TbStdName"));
            ud.put("TBSTDDEF", xb::readMember(browse, "TbStdDef"));
        } else {
            Mess(Value(kMsgStdIndexTooLong));
        }
    }
    // A direction that is not logical leaves the stored one as it is.
    if (Value descend = xb::readMember(browse, "TBDescend"); descend.isLogical())
        ud.put("DESCEND", Value(descend.asBool() ? "J" : "N"));
    if (Value finder = xb::readMember(browse, "Finderobj"); !hide && finder.isObject())
        xb::sendMethod(finder, "CloseIndex");
    // A numbered font choice is stored; a font object chosen in a font dialog is not.
    if (Value font = xb::readMember(browse, "TbFont"); !font.isNil() && !font.isObject()) {
        ud.put("FONT", xb::readMember(browse, "tbfont"));
        ud.put("FONTSIZE", xb::readMember(browse, "tbfontSize"));
        ud.put("FONTBOLD", xb::readMember(browse, "tbfontBold"));
        ud.put("FONTITALIC", xb::readMember(browse, "tbfontitalic"));
    }
}

// The column-layout record of the browse's column-definition header.
void saveColumnLayout(UserDefArea& ud, const std::string& profile, const Value& browseNumber,
                      const std::string& header, const Value& layout)
{
    const Value alias(ud.alias());
    bool ready;
    // An existing layout record is locked and overwritten; without one a new record is added, and
    // only then are user and profile filled in.
    if (ud.seek(ud.key(profile, header))) {
        ready = NeRLock(alias);
    } else {
        ready = NeAppend(alias, Value(), Value(), Value(false));
        if (ready) {
            ud.put("USER", ZemDef().get(ZD::User));
            ud.put("PROFIL", Value(xb::upperUtf8(profile)));
            NeCommitOrLog(alias, "Fensterprofil nicht gespeichert");
        }
    }
    if (!ready)
        return;
    ud.put("TBPROFIL", browseNumber);
    ud.put("HEADER", Value(xb::upperUtf8(header)));
    ud.put("TBPROFILM", layout);
    NeCommitOrLog(alias, "Fensterprofil nicht gespeichert");
    NeUnlock(alias);
}

}  // namespace

// Works on the window's own record first, under one lock: geometry, table position and titles,
// then the browse settings. The column layout follows in a separate record. Without a profile
// record or its lock nothing is saved, and the window is not hidden here either.
void XbpZemDialog::saveProfile(const Value& profile, const Value& browseNumber, bool hide)
{
    // A window opened without a profile record (UserDef was not available) leaves UserDef alone.
    if (!hasProfile_ || !profile.isString() || trimmed(profile).empty())
        return;
    UserDefArea ud;
    if (!ud.ok())
        return;
    const std::string name = xb::upperUtf8(trimmed(profile));
    const Value alias(ud.alias());
    const TablePosition table = positionOf(cargo);
    if (!ud.seek(ud.windowKey(name)) || !NeRLock(alias))
        return;
    // A fixed window keeps its stored geometry. It also skips the hiding, which happens inside
    // ZemDispSaveParam.
    if (ud.text("FIX") != "J")
        ZemDispSaveParam(ud.alias(), Value(true));
    ud.put("RECORD", Value(table.record));
    ud.put("INDEX", Value(table.order));
    // Main title "Artikel" and index title "Nummer" give "Artikel/Nummer".
    ud.put("TITEL", Value(trimmed(m(ZM::MainTitle)) + "/" + trimmed(m(ZM::IndexTitle))));
    ud.put("INDEXTITEL", Value(trimmed(m(ZM::IndexTitle))));
    NeCommitOrLog(alias, "Fensterprofil nicht gespeichert");

    const bool withBrowse = browseNumber.isNumeric() && browseNumber.asNum() != 0;
    Value browse, layout;
    if (withBrowse) {
        // The number is stored even when no browse object is found for it.
        ud.put("TBPROFIL", browseNumber);
        browse = upcalls::tbget(browseNumber);
        if (browse.isObject()) {
            layout = layoutText(xb::sendMethod(browse, "TbGetColArr"));
            saveBrowseSettings(ud, browse, layout, hide);
        }
    }
    NeCommitOrLog(alias, "Fensterprofil nicht gespeichert");
    // Released before saveColumnLayout, which moves the same work area to another record and locks
    // that one.
    NeUnlock(alias);

    const Value header = xb::readMember(browse, "TBColDefHEader");
    if (browse.isObject() && header.isString() && !trimmed(header).empty())
        saveColumnLayout(ud, name, browseNumber, header.asStr(), layout);
}

// Writes to the record the work area stands on, so the caller must have found and locked it, and
// must unlock it afterwards.
void XbpZemDialog::ZemDispSaveParam(const std::string& alias, const Value& hideFlag)
{
    if (getFrameState() == kFrameMinimized)
        return;
    // Only an explicit false keeps the window visible; a missing or non-logical flag hides it.
    if (!hideFlag.isLogical() || hideFlag.asBool())
        hide();
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa)
        return;
    // FieldPut writes to the selected area, so the profile's area is selected for the writes and
    // the former one restored at the end.
    const int previous = dbe::Select();
    dbe::DbSelectArea(alias);
    const xb::xbp::XbSize size = currentSize();
    const xb::xbp::XbPoint pos = currentPos();
    Value screen = ZemGetMaxScreenSize();
    const double screenW = screen.isArray() && screen.arrayLen() >= 2 ? screen[0].toNum() : 600;
    const double screenH = screen.isArray() && screen.arrayLen() >= 2 ? screen[1].toNum() : 400;
    dbe::FieldPut("AX", Value(size.w));
    dbe::FieldPut("AY", Value(size.h));
    // A coordinate at 0 or off the usable screen keeps the stored one.
    if (pos.x > 0 && pos.x < screenW)
        dbe::FieldPut("PX", Value(pos.x));
    // Each axis is judged alone: on a 600 by 400 screen, position 700/50 keeps the stored PX and
    // writes 50 to PY.
    if (pos.y > 0 && pos.y < screenH)
        dbe::FieldPut("PY", Value(pos.y));
    NeCommitOrLog(Value(alias), "Fensterprofil nicht gespeichert");
    dbe::DbSelectArea(previous);
}

}  // namespace zem
