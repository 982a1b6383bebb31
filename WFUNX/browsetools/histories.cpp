#include "WFUNX/browsetools/histories.h"

#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/registry/history.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/session.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/compare.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kHistoryTable = "dbchange";
constexpr const char* kHistoryOrder = "DbRefNr";
constexpr const char* kDuplicateAlias = "ZEMRESTCHK";

// The archive's own columns after the list's.
const char* const kArchiveColumns[][2] = {
    {"DELETDATE", "gelöscht am"}, {"DELETTIME", "um"}, {"DELETUSER", "gelöscht von"}};

std::string maskOf(const Value& window) { return memberOf(window, "ZemMaske").toStr(); }

// A work-area name of one history window: the prefix and the letters and digits of its mask name.
std::string aliasFor(const char* prefix, const std::string& mask)
{
    std::string out = prefix;
    for (char c : mask)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

Value dataRefOf(const std::string& alias)
{
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    const int pos = wa ? wa->fieldPos("DATAREFNR") : 0;
    return pos ? wa->fieldGet(pos) : Value();
}

// Brings an open history window to the front: its browse with the focus, else the window.
void toFront(const std::string& mask, bool browseFirst)
{
    const Value window = MskGet(Value(mask));
    const Value browse = browseFirst ? MskGetTb(Value(mask)) : Value();
    const Value target = browse.isObject() ? browse : window;
    sendTo(target, "show");
    sendTo(target, "setInputFocus");
}

// The mask window of a history: titled, owned by the parent, cargo and close as every list window.
std::shared_ptr<XbpZemDialog> openWindow(const char* title, const std::string& mask, const Value& parent,
                                         const std::string& alias, int browseNr)
{
    GuiOpen o;
    o.titel = Value(title);
    o.task = Value(true);
    o.disp = Value(true);
    o.profil = Value(mask);
    o.pobj = parent;
    o.fenster = Value(true);
    o.ualias = Value(alias);
    auto d = GuiStdOPen(o);
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    const double recno = wa ? double(wa->recNo()) : 0;
    d->cargo = Value::array({Value(recno), Value(recno), Value(alias)});
    d->setSlot("close", ZemWindowBlock(*d, "{|| oDlg:ZemClose({cAlias}, nTbNr)}", [alias, browseNr](XbpZemDialog& w, Args) {
                   ZemClose(w, Value::array({Value(alias)}), Value(browseNr));
                   return Value();
               }));
    ZemMskNew(*d, Value(), Value(), Value(""), Value(alias), Value(), parent);
    return d;
}

std::shared_ptr<XbpZemBrowse> listOf(XbpZemDialog& d, int number, const std::string& alias, const Value& file,
                                     const Value& recordMask)
{
    TbNewArgs t;
    t.tbProNr = Value(number);
    t.alias = Value(alias);
    t.file = file;
    t.maske = recordMask;
    t.rights = Value("");
    t.track = Value(false);
    t.deleHistory = Value(false);
    auto b = XbpZemBrowse::of(ZemTbNew(d, t));
    if (b)
        b->m(TB::TbAutoRefresh) = Value(false);
    return b;
}

// The archive of a table holds the table's fields: the list's own columns show it, followed by who
// deleted when. Without a list browse every field is a column.
Value archiveColumns(const std::shared_ptr<XbpZemBrowse>& parent, const std::string& alias)
{
    std::vector<Value> defs;
    if (parent) {
        const Value active = parent->TbGetColArr();
        Value own = active.isString() && !xb::trimBlanks(active.asStr()).empty() ? MemotoA(active.asStr()) : Value();
        if (!own.isArray() || own.arrayLen() == 0)
            own = parent->TbColumns()[0];
        if (own.isArray())
            defs = own.asArray().items;
    }
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (defs.empty() && wa)
        for (int i = 1; i <= wa->fieldCount(); ++i) {
            const std::string name = wa->field(i).name;
            if (name.rfind("DELET", 0) != 0)
                defs.push_back(Value::array({Value(name), Value(""), Value(name)}));
        }
    for (const auto& [field, heading] : kArchiveColumns)
        if (wa && wa->fieldPos(field))
            defs.push_back(Value::array({Value(field), Value(""), Value(heading)}));
    return Value::array({Value::array(std::move(defs))});
}

// Whether the table of alias holds a record (not deleted) with that reference number: by an order over
// DATAREFNR when the table has one, else record by record.
bool tableHolds(const std::string& alias, const std::string& ref)
{
    dbe::WorkArea* owner = dbe::areaByAlias(alias);
    if (!owner || ref.empty())
        return false;
    dbe::detail::SelectGuard selection(dbe::Select());
    if (!dbe::DbUseArea(true, "", owner->path(), kDuplicateAlias, true, true))
        return false;
    bool found = false;
    dbe::WorkArea* wa = dbe::areaByAlias(kDuplicateAlias);
    const int pos = wa->fieldPos("DATAREFNR");
    dbe::OrderLayer* l = dbe::OrderLayer::of(*wa);
    int tag = 0;
    for (int i = 1; l && i <= l->orderCount() && !tag; ++i)
        if (xb::upperAscii(xb::trimBlanks(l->keyText(i))) == "DATAREFNR")
            tag = i;
    if (tag) {
        l->setFocus(*wa, tag);
        found = dbe::DbSeek(Value(ref));
    } else {
        if (l)
            l->setFocus(*wa, 0);
        for (uint32_t r = 1; pos && !found && r <= wa->lastRec(); ++r)
            found = wa->goTo(r) && !wa->deleted() && xb::trimBlanks(wa->fieldGet(pos).toStr()) == ref;
    }
    dbe::DbCloseArea();
    return found;
}

}  // namespace

void TbTrackobj(const Value& parentAlias, const Value& parentWindow, const Value& parentMask, const Value&)
{
    OXA_PROC("TBTRACKOBJ");
    const std::string mask = maskOf(parentWindow) + histwin::TrackSuffix;
    const std::string source = parentAlias.toStr();
    dbe::WorkArea* parent = dbe::areaByAlias(source);
    if (!parent || parent->eof()) {
        Mess(Value(msg::NoRecordToTrack));
        return;
    }
    if (ZemMasken::find(Value(mask))) {
        toFront(mask, true);
        return;
    }
    dbe::detail::SelectGuard selection(dbe::Select());
    const std::string alias = aliasFor("TRK", mask);
    if (!NeUse(Value(kHistoryTable), Value(alias)) || NeUseError())
        return;
    auto d = openWindow("Tracking", mask, parentWindow, alias, histwin::TrackBrowse);
    Nesetorder(Value(kHistoryOrder));
    auto b = listOf(*d, histwin::TrackBrowse, alias, Value(kHistoryTable), Value());
    if (!b)
        return;
    // Both blocks read the parent when they run: the history always belongs to its current record.
    const Value seek(xb::makeBlock([source](Args) { return dataRefOf(source); }, "{|| (cParent)->DataRefNr}"));
    const Value test(xb::makeBlock(
        [source, alias](Args) { return Value(xb::valuesExactEqual(dataRefOf(source), dataRefOf(alias))); },
        "{|| (cParent)->DataRefNr == (cAlias)->DataRefNr}"));
    b->TbSetFilter(test, seek, Value(d));
    std::weak_ptr<XbpZemBrowse> weak = b;
    MskSetCodeblock(parentMask.isString() ? parentMask : Value(maskOf(parentWindow)),
                    Value(xb::makeBlock(
                        [weak](Args) {
                            if (auto history = weak.lock())
                                history->TbCheckAcess();
                            return Value();
                        },
                        "{|| oTrack:tBCheckAcess()}")),
                    Value(mask));
    b->TbMskSetTb(Value(mask));
    b->TBShowAtStart();
}

std::string deletedArchivePath(const Value& table)
{
    if (!table.isString() || xb::trimBlanks(table.asStr()).empty())
        return {};
    const std::string name = xb::trimBlanks(table.asStr());
    // A name with its folder: beside that table (the name as GenFname spells it); a bare name: a table of
    // the client's folder.
    if (name.find_first_of("/\\") != std::string::npos)
        return deletedArchivePath(GenFname(name));
    return GenFname(name, Value("M"), Value("D"), true);
}

void TbDelhistorieobj(const Value& parentAlias, const Value& parentWindow, const Value& parentMask,
                      const Value& parentBrowse, const Value& table)
{
    OXA_PROC("TBDELHISTORIEOBJ");
    const std::string mask = maskOf(parentWindow) + histwin::DeletedSuffix;
    if (!table.isString() || xb::trimBlanks(table.asStr()).empty())
        return;
    // The archive lies beside the table the list shows, in whichever directory that is.
    const dbe::WorkArea* source = dbe::areaByAlias(parentAlias.toStr());
    const std::string path = source ? deletedArchivePath(source->path()) : deletedArchivePath(table);
    if (ZemMasken::find(Value(mask))) {
        toFront(mask, false);
        return;
    }
    // No archive yet: nothing of this table was deleted, which is no fault of the program.
    if (!xb::fileExists(path)) {
        Mess(Value(msg::NoDeletedRecords));
        return;
    }
    dbe::detail::SelectGuard selection(dbe::Select());
    const std::string alias = aliasFor("DEL", mask);
    if (!NeUse(Value(path), Value(alias)) || NeUseError())
        return;
    auto d = openWindow("Löschhistorie", mask, parentWindow, alias, histwin::DeletedBrowse);
    auto b = listOf(*d, histwin::DeletedBrowse, alias, Value(path), parentMask);
    if (!b)
        return;
    b->TbGenColumns(archiveColumns(XbpZemBrowse::of(parentBrowse), alias), Value(true));

    auto area = d->drawingArea();
    const Value archive(b->self());
    const Value action(xb::makeBlock(
        [archive, alias, parentBrowse, parentAlias](Args) {
            TbDelRecallhistorie(archive, Value(alias), parentBrowse, parentAlias);
            return Value();
        },
        "{|| TbDelRecallhistorie(oBrowse, cAlias, oParent, cParentAlias)}"));
    auto button = ZemMaskButton(*d, histwin::RestoreBitmap, "wiederherstellen", 3,
                                int(b->m(TB::TBLastPushPos).toNum()) + 25, area->currentSize().h - 25, action);
    if (!b->m(TB::TBAddArr).isArray())
        b->m(TB::TBAddArr) = Value::array();
    b->m(TB::TBAddArr).asArray().items.push_back(Value(button));
    b->TbSetIconOrgPos(b->m(TB::TBAddArr));
    b->TbMskSetTb(Value(mask));
    b->TBShowAtStart();
}

void TbDelRecallhistorie(const Value& archiveBrowse, const Value& archiveAliasArg, const Value& parentBrowse,
                         const Value& parentAliasArg)
{
    OXA_PROC("TBDELRECALLHISTORIE");
    const std::string archive = archiveAliasArg.toStr();
    const std::string target = parentAliasArg.toStr();
    dbe::WorkArea* wa = dbe::areaByAlias(archive);
    if (!wa || wa->eof() || !dbe::areaByAlias(target))
        return;
    const Value ref = dataRefOf(archive);
    if (!Mess_Jn(Value(msg::RestoreQuestion), false, Value(), true))
        return;
    dbe::detail::SelectGuard selection(dbe::Select());
    // The archive row first: while another station holds it, it may be restoring it just now.
    if (!NeRLock(Value(archive), Value(false))) {
        Mess(Value(msg::ArchiveRowLocked));
        return;
    }
    const std::string number = xb::trimBlanks(ref.toStr());
    if (tableHolds(target, number)) {
        NeUnlock(Value(archive));
        Mess(Value(msg::RestoreDuplicate), Value(number));
        return;
    }
    if (!NeAppend(Value(target), Value(), Value(), Value(false))) {
        NeUnlock(Value(archive));
        return;
    }
    // A record restored under another identity would lose its links: then it is not restored (nor one
    // whose value the target refuses, raised by CopyRec), and the archive row stays.
    const bool copied = CopyRec(Value(archive), Value(), Value(), Value(target));
    if (dbe::WorkArea* t = dbe::areaByAlias(target);
        t && (!copied ||
              (!ref.isNil() && !writeFields(*t, {{"DATAREFNR", ref, true}}, "Datensatz nicht wiederhergestellt")))) {
        takeBackRow(*t);
        NeUnlock(Value(target));
        NeUnlock(Value(archive));
        return;
    }
    if (!NeCommitOrLog(Value(target), "Datensatz nicht wiederhergestellt")) {
        NeUnlock(Value(target));
        NeUnlock(Value(archive));
        Mess(Value(msg::FieldNotStored));
        return;
    }
    NeUnlock(Value(target));
    MskDbHistorie(Value(target), Value(hist::Restored), Value("Wiederhergestellt"));
    // No question, no next record, no archive copy and no history row of its own.
    if (!NeDelete(Value(archive), Value(false), Value(false), Value(), Value(), Value(false)))
        Mess(Value(msg::ArchiveRowKept));
    NeUnlock(Value(archive));
    for (const Value& b : {archiveBrowse, parentBrowse})
        if (auto br = XbpZemBrowse::of(b); br && br->isCreated())
            br->refreshAll();
}

void registerHistoryWindowFunctions()
{
    xb::registerFunction("TbTrackobj", [](Args a) {
        TbTrackobj(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("TbDelhistorieobj", [](Args a) {
        TbDelhistorieobj(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
    xb::registerFunction("TbDelRecallhistorie", [](Args a) {
        TbDelRecallhistorie(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
}

}  // namespace zem
