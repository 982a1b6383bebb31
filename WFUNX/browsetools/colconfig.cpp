// The configuration window "Tabellen Profile" (mask "902"): the column profiles of one browse number,
// the record mask "902M" with the profile's name and its flag for all users, and the pick list
// "Spalten Auswahl" that chooses, orders and marks editable the profile's columns from the catalogue.
#include "WFUNX/browsetools/colprofiles.h"

#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/profilewindow.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/picklist.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/userdef.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"

#include <set>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kTitle = "Tabellen Profile";
// The dictionary entry whose column entries the profile list shows.
constexpr const char* kListColumns = "ZwProfil";

// The browse number whose profiles the open window edits.
int g_editing = 0;

std::string trimmed(const Value& v) { return std::string(xb::alltrim(v.isString() ? v.asStr() : std::string())); }
std::string trimmedUpper(const Value& v) { return xb::upperUtf8(trimmed(v)); }

dbe::WorkArea* areaOf(const std::string& alias) { return alias.empty() ? nullptr : dbe::areaByAlias(alias); }

Value fieldOf(dbe::WorkArea* wa, const char* name)
{
    const int pos = wa ? wa->fieldPos(name) : 0;
    return pos > 0 ? wa->fieldGet(pos) : Value();
}

double recNoOf(const std::string& alias)
{
    dbe::WorkArea* wa = areaOf(alias);
    return wa ? double(wa->recNo()) : 0;
}

// The first catalogue entry whose heading is the text (both trimmed, upper case); nullptr when none.
const Value* catalogueEntry(const Value& catalogue, const Value& heading)
{
    if (!catalogue.isArray())
        return nullptr;
    const std::string wanted = trimmedUpper(Value(heading.toStr()));
    for (const Value& e : catalogue.asArray().items)
        if (e.isArray() && e.arrayLen() >= 3 && trimmedUpper(e[0]) == wanted)
            return &e;
    return nullptr;
}

// The pick list "Spalten Auswahl": the browse's catalogue (or one without browse number) and the current
// profile's columns, which may be marked editable.
void pickList(XbpZemDialog& d, const std::shared_ptr<XbpZemBrowse>& browse, const Value& fileName,
              const std::string& alias)
{
    std::weak_ptr<XbpZemBrowse> weakBrowse = browse;
    d.m(ZM::ZemPickListGet) = Value(xb::makeBlock(
        [weakBrowse, fileName](Args) {
            if (auto b = weakBrowse.lock(); b && b->m(TB::TbFelder).isArray() && b->m(TB::TbFelder).arrayLen() > 0)
                return b->m(TB::TbFelder);
            return TwColConfigArr(fileName);
        },
        "{|| iif(oBrowse != NIL .and. !Empty(oBrowse:TbFelder), oBrowse:TbFelder, TwColConfigArr(cFile))}"));
    std::weak_ptr<XbpZemDialog> weak = std::static_pointer_cast<XbpZemDialog>(d.self());
    d.m(ZM::ZemPickListChoose) = Value(xb::makeBlock(
        [weak, alias](Args) {
            auto w = weak.lock();
            return w ? TwColConfigGet(Value(w), Value(alias), Value(recNoOf(alias))) : Value::array();
        },
        "{|| TwColConfigGet(oDlg, cAlias, (cAlias)->(RecNo()))}"));
    d.m(ZM::ZemPicklistArr) = xb::evalBlock(d.m(ZM::ZemPickListGet));
    d.m(ZM::ZemPicklistCheckBox) = Value(true);
    d.m(ZM::ZemPickListFunc) = Value(xb::makeBlock(
        [](Args a) {
            TwColConfigSave(arg(a, 0), arg(a, 1), arg(a, 2));
            return Value();
        },
        "{|oPick, aChosen, aMarked| TwColConfigSave(oPick, aChosen, aMarked)}"));
}

}  // namespace

// The owner and the table alias are not needed: the window stands on the desktop and reads the profiles.
void TwColConfig(const Value&, const Value& number, const Value&, const Value& file)
{
    OXA_PROC("TWCOLCONFIG");
    auto browse = XbpZemBrowse::find(number);
    const std::string key = colProfileKey(number);
    if (ZemMasken::find(Value(colprof::ConfigMask))) {
        // One window at a time: it stays with the profiles it edits.
        if (g_editing != int(number.toNum()))
            Mess(Value(colprof::ConfigBusy), Value(std::to_string(g_editing)));
        if (auto open = XbpZemDialog::of(MskGet(Value(colprof::ConfigMask)))) {
            open->show();
            xbp::setAppFocus(open);
        }
        return;
    }
    listwin::ListDef def{.function = "TWCOLCONFIG", .table = "TwProfil", .dir = "S", .ext = "R", .file = kListColumns,
                         .title = kTitle, .mask = colprof::ConfigMask, .browse = colprof::ConfigBrowse, .task = true,
                         .modality = listwin::Modality::Application, .recordMask = colprof::ConfigRecordMask};
    // Administrators see every profile of the browse number, other users their own.
    def.scopeKey = [key](const std::string& alias) {
        return ZemDef().getBool(ZD::IsAdmin) ? key : key + profwin::storedUser(alias);
    };
    def.atClose = [number](const listwin::ListWindow& w) { TwColConfigEnd(Value(w.alias), number, Value(w.dialog)); };
    const Value fileName = file;
    listwin::openList(def, listwin::ListCall{.between = [&](listwin::ListWindow& w) {
                          g_editing = int(number.toNum());
                          pickList(*w.dialog, browse, fileName, w.alias);
                          TwColConfigM(Value(w.dialog), w.browse, Value(colprof::ConfigRecordMask), Value(w.alias),
                                       w.rights, number);
                      }});
}

void TwColConfigM(const Value& window, const Value& browse, const Value& maskArg, const Value& aliasArg,
                  const Value& rights, const Value& number)
{
    OXA_PROC("TWCOLCONFIGM");
    const std::string alias = aliasArg.isString() ? aliasArg.asStr() : dbe::Alias();
    const Value mask = maskArg.isString() ? maskArg : Value(colprof::ConfigRecordMask);
    profwin::recordMask(window, browse, mask, alias, rights);
    // A new profile belongs to its creator and to the browse number.
    MskNewFunc(mask, Value(xb::makeBlock(
                         [alias, number](Args) {
                             // A profile without its owner would belong to nobody: the new row is refused.
                             if (dbe::WorkArea* wa = areaOf(alias);
                                 wa && !writeFields(*wa, {{"USER", ZemDef().get(ZD::UserNr)}, {"PROFIL", Value(number.toNum())}},
                                                    "Spaltenprofil nicht angelegt"))
                                 return Value(false);
                             return Value();
                         },
                         "{|| (cAlias)->User := ZemDefClass():userNr, (cAlias)->Profil := nTbNr}")));
}

Value TwColConfigGet(const Value& window, const Value&, const Value& record)
{
    const std::string alias = profwin::cargoAlias(window);
    dbe::WorkArea* wa = areaOf(alias);
    if (!wa)
        return Value::array();
    const std::string text = fieldOf(wa, "PROFILE").toStr();
    const Value list = xb::alltrim(text).empty() ? Value::array() : MemotoA(text);
    if (record.isNumeric() && record.asNum() >= 1)
        wa->goTo(uint32_t(record.asNum()));
    std::vector<Value> headings;
    if (list.isArray())
        for (const Value& e : list.asArray().items)
            if (e.isArray() && e.arrayLen() >= 3)
                headings.push_back(e[2]);
    return Value::array(std::move(headings));
}

void TwColConfigSave(const Value& dialog, const Value& chosen, const Value& marked)
{
    OXA_PROC("TWCOLCONFIGSAVE");
    auto pick = std::dynamic_pointer_cast<XbpPicklistDialog>(xbp::partFromValue(dialog));
    auto root = pick ? XbpZemDialog::of(Value(pick->RootObj)) : nullptr;
    if (!root)
        return;
    const Value catalogue = root->m(ZM::ZemPicklistArr);
    std::vector<Value> columns, editable;
    if (chosen.isArray())
        for (const Value& h : chosen.asArray().items)
            if (const Value* e = catalogueEntry(catalogue, h))
                columns.push_back(Value::array({(*e)[2], (*e)[1], Value(trimmed((*e)[0]))}));
    if (marked.isArray())
        for (const Value& h : marked.asArray().items)
            if (const Value* e = catalogueEntry(catalogue, h))
                editable.push_back(Value(trimmed((*e)[2])));
    const std::string alias = profwin::cargoAlias(Value(root));
    dbe::WorkArea* wa = areaOf(alias);
    if (!wa || !NeRLock(Value(alias)))
        return;
    if (writeFields(*wa,
                    {{"PROFILE", Value(columns.empty() ? std::string() : AtoMemo(Value::array(columns)))},
                     {"EDITFIELDS", Value(editable.empty() ? std::string() : AtoMemo(Value::array(editable))), true}},
                    "Spaltenprofil nicht gespeichert"))
        NeCommitOrLog(Value(alias), "Spaltenprofil nicht gespeichert");
    NeUnlock(Value(alias));
}

void TwColConfigEnd(const Value& aliasArg, const Value& number, const Value& window)
{
    OXA_PROC("TWCOLCONFIGEND");
    ZemDef().ZemStartWait();
    const std::string alias = trimmed(aliasArg);
    // The headings of the profiles the list shows (its scope lies on the profile area).
    std::set<std::string> headings;
    if (dbe::WorkArea* wa = areaOf(alias)) {
        const uint32_t keep = wa->recNo();
        for (wa->goTop(); !wa->eof(); wa->skip(1))
            if (const std::string h = trimmedUpper(Value(xb::padR(fieldOf(wa, "HEADER").toStr(), colprof::HeaderWidth)));
                !h.empty())
                headings.insert(h);
        wa->goTo(keep);
    }
    UserDefArea layouts;
    if (layouts.ok() && !headings.empty()) {
        // Only the layouts of the edited profiles: those of the standard columns (blank heading) and of
        // other profiles stay.
        dbe::WorkArea* ud = dbe::areaByAlias(layouts.alias());
        const Value udAlias(layouts.alias());
        for (ud->goTop(); !ud->eof(); ud->skip(1)) {
            if (fieldOf(ud, "TBPROFIL").toNum() != number.toNum() || !headings.count(trimmedUpper(fieldOf(ud, "HEADER"))))
                continue;
            if (!NeRLock(udAlias, Value(false)))
                continue;
            if (writeFields(*ud, {{"TBPROFILM", Value("")}}, "Spaltenlayout nicht zurückgesetzt"))
                NeCommitOrLog(udAlias, "Spaltenlayout nicht zurückgesetzt");
            NeUnlock(udAlias);
        }
    }
    if (auto d = XbpZemDialog::of(window))
        d->setModalState(xb::xbe::MODALSTATE_NONE);
    g_editing = 0;
    ZemDef().ZemEndWait();
}

}  // namespace zem
