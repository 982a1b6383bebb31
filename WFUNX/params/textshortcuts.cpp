#include "WFUNX/params/textshortcuts.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/browsemask.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/listwindow.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/linklabels.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"

namespace zem {

using xb::arg;
using xb::Args;
namespace xbp = xb::xbp;
namespace dbe = xb::dbe;

using namespace listwin;

namespace {

constexpr const char* kListTitle = "Text Vorgaben";
constexpr const char* kLanguageTitle = "Spracheingaben Textbausteine";

std::string trimmedField(const char* name) { return xb::trimBlanks(dbe::FieldGet(name).toStr()); }

}  // namespace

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
    const int previous = dbe::Select();
    if (!NeUse(Value("TxtShcut"), Value(), Value("S"), Value("R"))) {
        dbe::DbSelectArea(previous);
        return Value();
    }
    const std::string alias = dbe::Alias();
    // The user number compared whole: user "1" must not load the rows of user "12".
    const std::string user = xb::trimBlanks(ZemDef().getStr(ZD::UserNr));
    std::vector<Value> list;
    for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip()) {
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
    if (Value list = TxtShCutLoad(); list.isArray())
        XbpSaveShCuts(list);
}

void TxtSCconfig()
{
    OXA_PROC("TXTSCCONFIG");
    if (showOpen(txtsc::kListMask))
        return;
    if (!NeUse(Value("TxtShcut"), Value(), Value("S"), Value("R")))
        return;
    const std::string alias = dbe::Alias();
    if (NeUseError()) {
        NeUse(Value(), Value(alias));
        return;
    }
    const Value rights(GetAllKeyRights());
    GuiOpen o;
    o.titel = Value(kListTitle);
    o.task = Value(false);
    o.disp = Value(true);
    o.profil = Value(txtsc::kListMask);
    o.menu = Value::array({Value(txtsc::kMenu)});
    o.fenster = Value(true);
    o.ualias = Value(alias);
    auto d = GuiStdOPen(o);
    const double recno = recNoOf(alias);
    d->cargo = Value::array({Value(recno), Value(recno), Value(alias)});
    // Closing reloads the shortcuts, so that the edit fields offer what was just saved.
    d->setSlot("close", ZemWindowBlock(*d, "{|| oDlg:ZemClose({cAlias}, 903), TxtShCutinit()}",
                                       [alias](XbpZemDialog& w, Args) {
                                           ZemClose(w, Value::array({Value(alias)}), Value(txtsc::kListBrowse));
                                           TxtShCutinit();
                                           return Value();
                                       }));
    ZemMskNew(*d);
    TbNewArgs t;
    t.tbProNr = Value(txtsc::kListBrowse);
    t.alias = Value(alias);
    t.file = Value("TxShcuts");
    t.maske = Value(txtsc::kRecordMask);
    t.rights = rights;
    const Value browse = ZemTbNew(*d, t);
    TxTscConfigM(Value(d), browse, Value(txtsc::kRecordMask), Value(alias), rights);
    if (auto b = XbpZemBrowse::of(browse))
        b->TBShowAtStart();
    d->setModalState(xb::xbe::MODALSTATE_APPLICATION);
}

void TxTscConfigM(const Value& owner, const Value& browse, const Value& mask, const Value& aliasArg, const Value& rights)
{
    OXA_PROC("TXTSCCONFIGM");
    const std::string alias = aliasOr(aliasArg);
    auto d = openRecordMask(owner, mask, alias);
    auto grp = maskGroup(*d, mask, alias, 120);

    // From the bottom up.
    memoRow(*grp, "Text :", alias, "TEXT");
    grp->NewRow();
    auto bisLabel = grp->Grptxt({.titel = Value("bis :")});
    auto bis = grp->GrpField({.field = Value("DATUMBIS"), .len = Value(10)});
    auto vonLabel = grp->Grptxt({.titel = Value("Zeitraum von :")});
    auto von = grp->GrpField({.field = Value("DATUMVON"), .len = Value(10)});
    struct Flag {
        const char* label;
        const char* field;
    };
    static constexpr Flag kFlags[] = {{"Bestellung :", "BESTELLUNG"}, {"Gutschrift :", "GUTSCHRIFT"},
                                      {"Rechnung :", "RECHNUNG"},     {"Lieferschein :", "LIEFSCHEIN"},
                                      {"Auftrag :", "AUFTRAG"},       {"Angebot :", "ANGEBOT"}};
    for (const Flag& f : kFlags) {
        grp->Grptxt({.titel = Value(f.label)});
        grp->GrpCbox({.field = Value(f.field)});
    }
    grp->NewRow();
    std::vector<Value> keys(S_Keys.begin(), S_Keys.end());
    grp->Grptxt({.titel = Value("Taste :")});
    grp->GrpCombobox({.field = Value("SHORTCUT"), .len = Value(25), .vorgabe = Value::array(std::move(keys))});
    grp->Grptxt({.titel = Value("Alle Benutzer : ")});
    grp->GrpCbox({.field = Value("ALLE")});
    grp->Grptxt({.titel = Value("Bezeichnung : ")});
    auto bemerkung = grp->GrpField({.field = Value("BEMERKUNG")});
    ZemSetCalendarLink(Value(vonLabel), Value(von));
    ZemSetCalendarLink(Value(bisLabel), Value(bis));

    finishRecordMask(d, *grp, Value(bemerkung), mask, rights, alias, browse, owner);
    newRowsOwnedByUser(mask, alias);
}

void TxtEntWsp(const Value& rightsKey)
{
    OXA_PROC("TXTENTWSP");
    const std::string key = rightsKey.isString() ? rightsKey.asStr() : std::string();
    auto list = XbpZemDialog::of(MskGet(Value(txtsc::kListMask)));
    if (showOpen(txtsc::kLanguageMask))
        return;
    if (!list)
        return;
    if (!NeUse(Value("WTxtSp")))
        return;
    const std::string alias = dbe::Alias();
    const std::string owner = list->cargo.isArray() && list->cargo.arrayLen() >= 3 ? list->cargo[2].toStr() : "";
    if (NeUseError() || owner.empty()) {
        NeUse(Value(), Value(alias));
        return;
    }
    const Value rights(GetKeyRights(key));
    GuiOpen o;
    o.titel = Value(kLanguageTitle);
    o.task = Value(true);
    o.disp = Value(true);
    o.profil = Value(txtsc::kLanguageMask);
    o.pobj = Value(list);
    o.ualias = Value(alias);
    auto d = GuiStdOPen(o);
    const double recno = recNoOf(alias);
    d->cargo = Value::array({Value(recno), Value(recno), Value(alias)});
    d->setSlot("close", ZemWindowBlock(*d, "{|| oDlg:ZemClose({cAlias}, 202)}", [alias](XbpZemDialog& w, Args) {
                   ZemClose(w, Value::array({Value(alias)}), Value(txtsc::kLanguageBrowse));
                   return Value();
               }));
    ZemMskNew(*d, Value(), Value(), Value(), Value(), Value(), Value(list));
    TbNewArgs t;
    t.tbProNr = Value(txtsc::kLanguageBrowse);
    t.alias = Value(alias);
    t.file = Value("WTxtSp");
    t.maske = Value(txtsc::kLanguageRecordMask);
    t.rights = rights;
    const Value browse = ZemTbNew(*d, t);
    auto b = XbpZemBrowse::of(browse);
    const Value ownerRef(xb::makeBlock([owner](Args) { return fieldOf(owner, "DATAREFNR"); },
                                       "{|| (cOwner)->DatarefNr}"));
    if (b) {
        b->TbSetFilter(Value(xb::makeBlock(
                           [alias, owner](Args) {
                               return Value(fieldOf(alias, "ZUGRIFF").toStr() == fieldOf(owner, "DATAREFNR").toStr());
                           },
                           "{|| (cAlias)->Zugriff == (cOwner)->DatarefNr}")),
                       ownerRef, Value(d));
        b->TbMskSetTb(Value(txtsc::kLanguageMask));
    }
    TxtEntWspM(Value(d), browse, Value(txtsc::kLanguageRecordMask), Value(alias), rights);
    MskNewFunc(Value(txtsc::kLanguageRecordMask),
               Value(xb::makeBlock(
                   [alias, owner](Args) {
                       putField(alias, "ZUGRIFF", fieldOf(owner, "DATAREFNR"));
                       return Value();
                   },
                   "{|| (cAlias)->Zugriff := (cOwner)->DatarefNr}")));
    // Each redisplay of the shortcut list scopes the language texts to its current shortcut.
    std::weak_ptr<XbpZemBrowse> weak = b;
    MskSetCodeblock(Value(txtsc::kListMask),
                    Value(xb::makeBlock(
                        [weak](Args) {
                            if (auto br = weak.lock())
                                br->TbCheckAcess();
                            return Value();
                        },
                        "{|| oBrowse:TbCheckAcess()}")),
                    Value(txtsc::kLanguageMask));
    if (b)
        b->TBShowAtStart();
}

void TxtEntWspM(const Value& owner, const Value& browse, const Value& mask, const Value& aliasArg, const Value& rights)
{
    OXA_PROC("TXTENTWSPM");
    const std::string alias = aliasOr(aliasArg);
    auto d = openRecordMask(owner, mask, alias);
    auto grp = maskGroup(*d, mask, alias, 100);

    memoRow(*grp, "Text : ", alias, "TEXT");
    grp->NewRow();
    grp->Grptxt({.titel = Value("Sprache :"), .lx = Value(90)});
    auto language = grp->GrpCombobox({.field = Value("SPRACHE"), .len = Value(10), .comboArt = Value(3)});

    finishRecordMask(d, *grp, Value(language), mask, rights, alias, browse, owner);
}

void registerTextShortcutFunctions()
{
    xb::registerFunction("TxtHetShortCutId", [](Args a) { return TxtHetShortCutId(arg(a, 0)); });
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
