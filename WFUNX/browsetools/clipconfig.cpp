// The configuration window "Profile Zwischenablage" (mask "901"): the logged-in user's clipboard profiles
// of one window, the record mask "901M" with the caption and the flag for all users, and the pick list
// "Spalten Auswahl" that chooses and orders the items from the table's field catalogue.
#include "WFUNX/browsetools/clipprofiles.h"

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
#include "WFUNX/registry/lookup.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using listwin::fieldOf;
using listwin::recNoOf;

namespace {

constexpr const char* kTitle = "Profile Zwischenablage";
// The dictionary entry whose column entries the profile list shows.
constexpr const char* kListColumns = "ZwProfil";

// The profile group the open window edits.
std::string g_editing;

// A value that is not a string becomes an empty text.
std::string trimmed(const Value& v) { return std::string(xb::alltrim(v.isString() ? v.asStr() : std::string())); }
// The form in which items and captions are compared, so case and outer blanks do not matter.
std::string trimmedUpper(const Value& v) { return xb::upperUtf8(trimmed(v)); }

// Tests the beginning only, so a marker followed by further text still counts. The text must
// already be in upper case, as trimmedUpper delivers it.
bool isMarker(const std::string& upper, const char* marker) { return upper.rfind(marker, 0) == 0; }

// The pick list "Spalten Auswahl": the table's field catalogue and the current profile's items.
void pickList(XbpZemDialog& d, const Value& fileName)
{
    // Hooks three blocks into the dialog: one fetches the catalogue, one turns the stored profile
    // into captions, one saves the choice. The string beside each block is its form as text.
    d.m(ZM::ZemPickListGet) =
        Value(xb::makeBlock([fileName](Args) { return ZwColConfigArr(fileName); }, "{|| ZwColConfigArr(cFile)}"));
    // The dialog stores the block itself, so a strong reference would keep the dialog alive
    // through its own member. Once it is gone the block returns an empty list.
    std::weak_ptr<XbpZemDialog> weak = std::static_pointer_cast<XbpZemDialog>(d.self());
    d.m(ZM::ZemPickListChoose) = Value(xb::makeBlock(
        [weak](Args) {
            auto w = weak.lock();
            return w ? ZwColConfigGet(Value(w)) : Value::array();
        },
        "{|| ZwColConfigGet(oDlg)}"));
    // Fetches the catalogue right away, because ZwColConfigGet and ZwColConfigSave both translate
    // through this stored copy and not through a new fetch.
    d.m(ZM::ZemPicklistArr) = xb::evalBlock(d.m(ZM::ZemPickListGet));
    d.m(ZM::ZemPickListFunc) = Value(xb::makeBlock(
        [](Args a) {
            ZwColConfigSave(arg(a, 0), arg(a, 1));
            return Value();
        },
        "{|oPick, aChosen| ZwColConfigSave(oPick, aChosen)}"));
}

}  // namespace

// The browse alias is not needed: the window reads the profiles and the table's dictionary entry.
void ZwColConfig(const Value& lookup, const Value& owner, const Value& group, const Value&, const Value& file)
{
    // Opens the profile window for one group, or returns to the one already open. For an open
    // window the group decides: the same group can start a new lookup, another one only gets the
    // message. A new window is set up through the callbacks of the list definition, and the pick
    // list and the record mask are attached while it is being opened.
    OXA_PROC("ZWCOLCONFIG");
    // Padded to the fixed width so that it compares equal to g_editing and so that the user always
    // starts at the same offset in the scope key.
    const std::string key = xb::padR(group.isString() ? group.asStr() : std::string(), clipprof::GroupWidth);
    if (ZemMasken::find(Value(clipprof::ConfigMask))) {
        const Value open = MskGet(Value(clipprof::ConfigMask));
        // One window at a time: it stays with the profiles of the window it was opened for.
        if (g_editing != key) {
            Mess(Value(clipprof::ConfigBusy), Value(xb::trimBlanks(g_editing)));
        } else if (!lookup.isNil()) {
            // The list belongs to the work area of the window that is already open, so its alias
            // comes from that window's cargo.
            const std::string alias = profwin::cargoAlias(open);
            MskHelpOpenList(Value(clipprof::ConfigMask), lookup,
                            Value(xb::makeBlock([alias](Args) { return fieldOf(alias, "PROFIL"); },
                                                "{|| (cAlias)->Profil}")),
                            Value(""));
        }
        // Reached in both cases, so the open window is shown even after the message that it is
        // busy with another group.
        listwin::showOpen(clipprof::ConfigMask);
        return;
    }
    listwin::ListDef def{.function = "ZWCOLCONFIG", .table = "ZwProfil", .dir = "S", .ext = "R", .file = kListColumns,
                         .title = kTitle, .mask = clipprof::ConfigMask, .browse = clipprof::ConfigBrowse, .task = true,
                         .modality = listwin::Modality::Application, .recordMask = clipprof::ConfigRecordMask};
    // The logged-in user's own profiles of the group (those for all users among them).
    def.scopeKey = [key](const std::string& alias) { return key + profwin::storedUser(alias); };
    // Without a field to fill, as when the window was opened for editing, choosing a row hands
    // nothing back. Otherwise the field receives the record number.
    def.choose = [](const listwin::ListWindow& w, const Value& field) {
        if (!field.isNil())
            MskHelpValueGet(field, Value(recNoOf(w.alias)));
    };
    def.atClose = [](const listwin::ListWindow&) { g_editing.clear(); };
    const Value fileName = file;
    // The group is noted inside the callback, so g_editing changes only once there is a window
    // being opened. This lambda captures by reference and is meant for the duration of the call,
    // whereas pickList copies the file name into its block.
    listwin::openList(def, listwin::ListCall{.owner = owner, .lookup = lookup, .between = [&](listwin::ListWindow& w) {
                                                 g_editing = key;
                                                 pickList(*w.dialog, fileName);
                                                 ZwColConfigM(Value(w.dialog), w.browse, Value(clipprof::ConfigRecordMask),
                                                              Value(w.alias), w.rights, group);
                                             }});
}

// Attaches the record mask to the list and fills in the key fields of new records. A missing mask
// argument falls back to the standard record mask.
void ZwColConfigM(const Value& window, const Value& browse, const Value& maskArg, const Value& aliasArg,
                  const Value& rights, const Value& group)
{
    OXA_PROC("ZWCOLCONFIGM");
    const std::string alias = listwin::aliasOr(aliasArg);
    const Value mask = maskArg.isString() ? maskArg : Value(clipprof::ConfigRecordMask);
    profwin::recordMask(window, browse, mask, alias, rights);
    // A new profile belongs to its creator and to the group.
    const std::string key = xb::padR(group.isString() ? group.asStr() : std::string(), clipprof::GroupWidth);
    // Writes the two values from which the list's scope key is built, the group padded in the same
    // way, so that a new profile falls into the list it was created from.
    MskNewFunc(mask, Value(xb::makeBlock(
                         [alias, key](Args) {
                             listwin::putField(alias, "USER", Value(ZemDef().getStr(ZD::UserNr)));
                             listwin::putField(alias, "PROFIL", Value(key));
                             return Value();
                         },
                         "{|| (cAlias)->User := ZemDefClass():userNr, (cAlias)->Profil := cProfil}")));
}

// Translates the stored profile into the captions the pick list shows, the reverse of
// ZwColConfigSave. In a catalogue entry element 0 is the caption and element 2 the item: with an
// entry of "Name", something, "NAME1", a stored "name1" comes back as "Name". The stored order is
// kept.
Value ZwColConfigGet(const Value& window)
{
    auto d = XbpZemDialog::of(window);
    const std::string alias = profwin::cargoAlias(window);
    std::vector<Value> captions;
    const std::string memo = fieldOf(alias, "PROFILE").toStr();
    // A blank memo means a profile without items and is not passed to MemotoA.
    const Value list = xb::alltrim(memo).empty() ? Value::array() : MemotoA(memo);
    // Without a dialog there is no catalogue, and then only the marker entries survive the loop.
    const Value catalogue = d ? d->m(ZM::ZemPicklistArr) : Value();
    if (!list.isArray())
        return Value::array();
    for (const Value& e : list.asArray().items) {
        // Skips the empty entry that ZwColConfigSave puts at the end of the list.
        if (!e.isArray() || e.arrayLen() < 1)
            continue;
        const std::string item = trimmedUpper(Value(e[0].toStr()));
        // Markers have no catalogue entry, so they are passed through as their own caption before
        // the search.
        if (isMarker(item, clipprof::EmptyLine) || isMarker(item, clipprof::Blank)) {
            captions.push_back(Value(item));
            continue;
        }
        // Fields the catalogue no longer offers are dropped.
        if (catalogue.isArray())
            for (const Value& c : catalogue.asArray().items)
                if (c.isArray() && c.arrayLen() >= 3 && trimmedUpper(c[2]) == item) {
                    captions.push_back(c[0]);
                    break;
                }
    }
    return Value::array(std::move(captions));
}

// Writes the chosen captions as items into the current profile record, in the order chosen. The
// pick list's RootObj leads to the configuration window, which supplies both the catalogue and the
// alias; without it nothing is saved.
void ZwColConfigSave(const Value& dialog, const Value& chosen)
{
    OXA_PROC("ZWCOLCONFIGSAVE");
    auto pick = std::dynamic_pointer_cast<XbpPicklistDialog>(xbp::partFromValue(dialog));
    auto root = pick ? XbpZemDialog::of(Value(pick->RootObj)) : nullptr;
    if (!root)
        return;
    const Value catalogue = root->m(ZM::ZemPicklistArr);
    std::vector<Value> items;
    if (chosen.isArray())
        for (const Value& c : chosen.asArray().items) {
            const std::string caption = trimmedUpper(Value(c.toStr()));
            // Tested before the catalogue, and stored as the bare marker: text after it in the
            // caption is not kept.
            if (isMarker(caption, clipprof::EmptyLine)) {
                items.push_back(Value::array({Value(clipprof::EmptyLine)}));
                continue;
            }
            if (isMarker(caption, clipprof::Blank)) {
                items.push_back(Value::array({Value(clipprof::Blank)}));
                continue;
            }
            // Captions the catalogue does not know (a changed dictionary) are dropped.
            if (catalogue.isArray())
                for (const Value& e : catalogue.asArray().items)
                    if (e.isArray() && e.arrayLen() >= 3 && trimmedUpper(e[0]) == caption) {
                        // Only the item is stored, so a caption changed later in the catalogue
                        // still matches when the profile is read. If two captions are equal after
                        // trimming and upper-casing, the first entry wins.
                        items.push_back(Value::array({e[2]}));
                        break;
                    }
        }
    // Ends a list that has items with an empty entry, so two chosen columns give three entries. An
    // empty choice gets none and is written as an empty text below.
    if (!items.empty())
        items.push_back(Value::array());
    const std::string alias = profwin::cargoAlias(Value(root));
    dbe::WorkArea* wa = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    // Without a work area or the record lock the stored profile stays as it was; this return needs
    // no unlock.
    if (!wa || !NeRLock(Value(alias)))
        return;
    // Commits only after a successful write, while the unlock below runs in either case.
    if (writeFields(*wa, {{"PROFILE", Value(items.empty() ? std::string() : AtoMemo(Value::array(items)))}},
                    "Profil der Zwischenablage nicht gespeichert"))
        NeCommitOrLog(Value(alias), "Profil der Zwischenablage nicht gespeichert");
    NeUnlock(Value(alias));
}

}  // namespace zem
