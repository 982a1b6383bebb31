/*
 * Defines the windows for a user's text shortcuts and their translations, and loads the shortcuts
 * for the edit fields. Two list definitions carry table, masks and rows; openList opens a window
 * from one, and the functions ending in M pass the same definition to buildListMask. TxtShCutLoad
 * turns the table into an array that TxtShCutinit hands to XbpSaveShCuts. The shortcut list names
 * TxtShCutinit as text to be run after closing, so that name and its registration have to change
 * together.
 */
#include "WFUNX/params/textshortcuts.h"

#include "WFUNX/browse/listwindow.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

using namespace listwin;

namespace {

// Reads from the selected area, so the shortcut table must be the selected one when this is
// called.
std::string trimmedField(const char* name) { return xb::trimBlanks(dbe::FieldGet(name).toStr()); }

}  // namespace

// S_Keys and S_KeyCodes belong together by index, so both must be kept in the same order. The name
// has to match exactly, including case; an unknown name or a value that is not text gives NIL.
Value TxtHetShortCutId(const Value& keyName)
{
    if (!keyName.isString())
        return Value();
    for (size_t i = 0; i < S_Keys.size(); ++i)
        if (keyName.asStr() == S_Keys[i])
            return Value(double(S_KeyCodes[i]));
    return Value();
}

Value TxtShCutLoad()
{
    OXA_PROC("TXTSHCUTLOAD");
    // The caller's area is selected again on both ways out, also when the table cannot be opened.
    const int previous = dbe::Select();
    if (!NeUse(Value("TxtShcut"), Value(), Value("S"), Value("R"))) {
        dbe::DbSelectArea(previous);
        // NIL means the table could not be opened, whereas a table without matching rows gives an
        // empty array.
        return Value();
    }
    // No alias was passed to NeUse, so the one actually given is read back and used to close the
    // table.
    const std::string alias = dbe::Alias();
    // The user number compared whole: user "1" must not load the rows of user "12".
    const std::string user = xb::trimBlanks(ZemDef().getStr(ZD::UserNr));
    std::vector<Value> list;
    for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip()) {
        // A row counts when it belongs to the user or is marked "J" for all. Each entry holds
        // description, text and key name in that order.
        if (trimmedField("USER") == user || dbe::FieldGet("ALLE").toStr() == "J")
            list.push_back(Value::array(
                {Value(trimmedField("BEMERKUNG")), Value(trimmedField("TEXT")), Value(trimmedField("SHORTCUT"))}));
    }
    NeUse(Value(), Value(alias));
    dbe::DbSelectArea(previous);
    return Value::array(std::move(list));
}

void TxtShCutinit()
{
    // After a failed load nothing is passed on; an empty list still is.
    if (Value list = TxtShCutLoad(); list.isArray())
        XbpSaveShCuts(list);
}

namespace {

// The record mask "903M" from the top.
const PageDef& shortcutRows()
{
    using namespace pagerow;
    // Built once at the first call and kept, because the list definition stores its address. The
    // key choices come from S_Keys, the same names TxtHetShortCutId looks up.
    static const PageDef rows = rowsFromTop(
        110, {field("Bezeichnung : ", "BEMERKUNG", 0), checkBox("Alle Benutzer : ", "ALLE"),
              combo("Taste :", "SHORTCUT", 25, {S_Keys.begin(), S_Keys.end()}), empty(),
              checkBox("Angebot :", "ANGEBOT"), checkBox("Auftrag :", "AUFTRAG"),
              checkBox("Lieferschein :", "LIEFSCHEIN"), checkBox("Rechnung :", "RECHNUNG"),
              checkBox("Gutschrift :", "GUTSCHRIFT"), checkBox("Bestellung :", "BESTELLUNG"),
              date("Zeitraum von :", "DATUMVON"), date("bis :", "DATUMBIS"), empty(), memo("Text :", "TEXT")});
    return rows;
}

// The record mask "903_SPM" from the top: the language (the code before " - " is stored) and the text.
const PageDef& languageRows()
{
    using namespace pagerow;
    static const PageDef rows = rowsFromTop(90, {comboOfKind("Sprache :", "SPRACHE", 10, 3), empty(), memo("Text : ", "TEXT")});
    return rows;
}

// Closing reloads the shortcuts, so that the edit fields offer what was just saved.
const ListDef kShortcutList{.function = "TXTSCCONFIG", .table = "TxtShcut", .dir = "S", .ext = "R", .file = "TxShcuts",
                            .title = "Text Vorgaben", .mask = txtsc::kListMask, .browse = txtsc::kListBrowse,
                            .menu = txtsc::kMenu, .modality = Modality::Application, .recordMask = txtsc::kRecordMask,
                            .rows = &shortcutRows(), .rowsOwnedByUser = true, .afterClose = "TxtShCutinit",
                            .returns = "BEMERKUNG"};

// A child of the shortcut list: its rows hang on the parent's row through ZUGRIFF here and
// DATAREFNR there.
const ListDef kLanguageList{.function = "TXTENTWSP", .table = "WTxtSp", .title = "Spracheingaben Textbausteine",
                            .mask = txtsc::kLanguageMask, .browse = txtsc::kLanguageBrowse, .rightsKey = "",
                            .task = true, .recordMask = txtsc::kLanguageRecordMask, .rows = &languageRows(),
                            .parentMask = txtsc::kListMask, .parentField = "DATAREFNR", .ownField = "ZUGRIFF"};

}  // namespace

void TxtSCconfig() { openList(kShortcutList); }

void TxTscConfigM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights)
{
    OXA_PROC("TXTSCCONFIGM");
    buildListMask(kShortcutList, owner, browse, mask, alias, rights);
}

// Unlike TxtSCconfig, this passes the caller's rights key on to openList.
void TxtEntWsp(const Value& rightsKey) { openList(kLanguageList, rightsKey); }

void TxtEntWspM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights)
{
    OXA_PROC("TXTENTWSPM");
    buildListMask(kLanguageList, owner, browse, mask, alias, rights);
}

void registerTextShortcutFunctions()
{
    registerLookup("TxtSCconfigHlp", kShortcutList);
    xb::registerFunction("TxtHetShortCutId", [](Args a) { return TxtHetShortCutId(arg(a, 0)); });
    // Run by name when the shortcut list closes, as its afterClose entry says.
    xb::registerFunction("TxtShCutinit", [](Args) {
        TxtShCutinit();
        return Value();
    });
    xb::registerFunction("TxtSCconfig", [](Args) {
        TxtSCconfig();
        return Value();
    });
    xb::registerFunction("TxTscConfigM", [](Args a) {
        TxTscConfigM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
    xb::registerFunction("TxtEntWsp", [](Args a) {
        TxtEntWsp(arg(a, 0));
        return Value();
    });
    xb::registerFunction("TxtEntWspM", [](Args a) {
        TxtEntWspM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
}

}  // namespace zem
