#include "WFUNX/params/wordtemplates.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/browsemask.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/listwindow.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/helpinfo.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"

namespace zem {

using xb::arg;
using xb::Args;
namespace xbp = xb::xbp;
namespace dbe = xb::dbe;
using namespace listwin;

namespace {

constexpr const char* kWordTitle = "Word Vorlagen";
constexpr const char* kSalutationTitle = "Anrede Vorgaben";
// The lookup of the template field, by name as the mask's field help.
constexpr const char* kFileLookup = "WordConfigFile";
constexpr double kPathChars = 60;

std::string trimmedOf(const std::string& alias, const char* field)
{
    const Value v = fieldOf(alias, field);
    return v.isString() ? xb::trimBlanks(v.asStr()) : std::string();
}

// The window's list over its table: opens the table, the window with its browse; the caller adds what
// differs. Null when the table cannot be opened.
struct ListWindow {
    std::shared_ptr<XbpZemDialog> dialog;
    std::string alias;
    Value rights;
};
ListWindow openListWindow(const char* table, const char* dir, const char* kind, const char* title, const char* mask,
                          int browseNr)
{
    ListWindow w;
    if (!NeUse(Value(table), Value(), Value(dir), kind ? Value(kind) : Value()))
        return w;
    w.alias = dbe::Alias();
    if (NeUseError()) {
        NeUse(Value(), Value(w.alias));
        return w;
    }
    w.rights = Value(GetAllKeyRights());
    GuiOpen o;
    o.titel = Value(title);
    o.task = Value(false);
    o.disp = Value(true);
    o.profil = Value(mask);
    o.fenster = Value(true);
    o.ualias = Value(w.alias);
    w.dialog = GuiStdOPen(o);
    const double recno = recNoOf(w.alias);
    w.dialog->cargo = Value::array({Value(recno), Value(recno), Value(w.alias)});
    const std::string alias = w.alias;
    w.dialog->setSlot("close", ZemWindowBlock(*w.dialog,
                                              "{|| oDlg:ZemClose({cAlias}, " + std::to_string(browseNr) + ")}",
                                              [alias, browseNr](XbpZemDialog& d, Args) {
                                                  ZemClose(d, Value::array({Value(alias)}), Value(browseNr));
                                                  return Value();
                                              }));
    return w;
}

// F1 in the template field and its lookup button: the file dialog starting at the field's text.
Value lookupTemplateFile(Args a)
{
    const Value get = arg(a, 0);
    const Value root = arg(a, 3);
    const Value start = xb::readMember(get, "originalBevorHelp");
    return ZemReadFileName(root.isObject() ? root : Value(),
                           Value(start.isString() ? xb::trimBlanks(start.asStr()) : std::string()), get);
}

// The first occurrence of a placeholder replaced: text before and after it trimmed, joined by the
// replacement as given.
void replaceFirst(std::string& line, const std::string& placeholder,
                  const std::function<std::string(const std::string&, const std::string&)>& join)
{
    const size_t at = line.find(placeholder);
    if (at == std::string::npos)
        return;
    line = join(xb::trimBlanks(line.substr(0, at)), xb::trimBlanks(line.substr(at + placeholder.size())));
}

// The salutation row of the key in the area's current order; false when none.
bool seekSalutation(const std::string& alias, const Value& key)
{
    const int previous = dbe::Select();
    bool found = false;
    if (dbe::DbSelectArea(alias) > 0)
        found = dbe::DbSeek(Value(xb::upperUtf8(key.isString() ? key.asStr() : std::string(" "))));
    dbe::DbSelectArea(previous);
    return found;
}

// Both aliases name open areas; a NIL alias or a closed area gives the empty lines.
bool usable(const Value& salutationAlias, const Value& addressAlias)
{
    return salutationAlias.isString() && addressAlias.isString() && dbe::areaByAlias(salutationAlias.asStr()) &&
           dbe::areaByAlias(addressAlias.asStr());
}

}  // namespace

void Wordconfig()
{
    OXA_PROC("WORDCONFIG");
    if (showOpen(wordcfg::kListMask))
        return;
    ListWindow w = openListWindow("WordCfg", "S", "R", kWordTitle, wordcfg::kListMask, wordcfg::kListBrowse);
    if (!w.dialog)
        return;
    ZemMskNew(*w.dialog);
    TbNewArgs t;
    t.tbProNr = Value(wordcfg::kListBrowse);
    t.alias = Value(w.alias);
    t.file = Value("Wordcfg");
    t.maske = Value(wordcfg::kRecordMask);
    t.rights = w.rights;
    const Value browse = ZemTbNew(*w.dialog, t);
    WordConfigM(Value(w.dialog), browse, Value(wordcfg::kRecordMask), Value(w.alias), w.rights);
    if (auto b = XbpZemBrowse::of(browse))
        b->TBShowAtStart();
    w.dialog->setModalState(xb::xbe::MODALSTATE_APPLICATION);
}

void WordConfigM(const Value& owner, const Value& browse, const Value& mask, const Value& aliasArg, const Value& rights)
{
    OXA_PROC("WORDCONFIGM");
    const std::string alias = aliasOr(aliasArg);
    auto d = openRecordMask(owner, mask, alias);
    auto grp = maskGroup(*d, mask, alias, 120);

    // From the bottom up.
    grp->NewRow();
    grp->Grptxt({.titel = Value("Vorgabe : ")});
    // A path may take the field's 200 characters; the field shows 60 of them and scrolls.
    auto vorgabe = grp->GrpField({.field = Value("VORGABE"),
                                  .lx = Value(kPathChars * ZemDef().fs(fs::PixelsPerChar).toNum()),
                                  .help = Value(kFileLookup)});
    grp->Grptxt({.titel = Value("Bezeichnung : ")});
    grp->GrpField({.field = Value("BEMERKUNG")});

    finishRecordMask(d, *grp, Value(vorgabe), mask, rights, alias, browse, owner);
    // A new row names the user who made it; every user is offered every row.
    newRowsOwnedByUser(mask, alias);
}

void Anrconfig()
{
    OXA_PROC("ANRCONFIG");
    if (showOpen(wordcfg::kSalutationMask))
        return;
    ListWindow w = openListWindow("AnrCfg", "D", nullptr, kSalutationTitle, wordcfg::kSalutationMask,
                                  wordcfg::kSalutationBrowse);
    if (!w.dialog)
        return;
    // The three columns are edited in their cells; there is no record mask.
    w.dialog->setMember("ZemPossibleGets", Value::array({Value("KUERZEL"), Value("ANREDE1"), Value("ANREDE2")}));
    ZemMskNew(*w.dialog);
    TbNewArgs t;
    t.tbProNr = Value(wordcfg::kSalutationBrowse);
    t.alias = Value(w.alias);
    t.file = Value("Anrcfg");
    t.rights = w.rights;
    const Value browse = ZemTbNew(*w.dialog, t);
    if (auto b = XbpZemBrowse::of(browse)) {
        b->cursorMode = xb::xbe::BRW_CURSOR_CELL;
        b->setSlot("itemSelected", Value());
        b->TBShowAtStart();
    }
    w.dialog->setModalState(xb::xbe::MODALSTATE_APPLICATION);
}

Value AdrConfigAnr1(const Value& key, const Value& salutationAlias, const Value& addressAlias)
{
    if (!usable(salutationAlias, addressAlias))
        return Value(std::string());
    std::string line = trimmedOf(addressAlias.asStr(), "ANREDE");
    if (line.empty() && seekSalutation(salutationAlias.asStr(), key))
        line = trimmedOf(salutationAlias.asStr(), "ANREDE1");
    return Value(line);
}

Value AdrConfigAnr2(const Value& key, const Value& salutationAlias, const Value& addressAlias)
{
    if (!usable(salutationAlias, addressAlias))
        return Value(std::string());
    const std::string address = addressAlias.asStr();
    // A table without ANREDE2, TITEL or AGRAD reads them as empty.
    std::string line = trimmedOf(address, "ANREDE2");
    const std::string title = trimmedOf(address, "TITEL");
    const std::string degree = trimmedOf(address, "AGRAD");
    if (line.empty() && seekSalutation(salutationAlias.asStr(), key.isNil() ? Value(" ") : key))
        line = trimmedOf(salutationAlias.asStr(), "ANREDE2");
    if (line.find('<') != std::string::npos) {
        const std::string name = trimmedOf(address, "NAME"), first = trimmedOf(address, "VORNAME");
        // The surname joins the text behind it; first name, title and degree are followed by a blank.
        replaceFirst(line, "<NAME>", [&](const std::string& b, const std::string& a) { return b + " " + name + a; });
        replaceFirst(line, "<VORNAME>",
                     [&](const std::string& b, const std::string& a) { return b + " " + first + " " + a; });
        replaceFirst(line, "<TITEL>",
                     [&](const std::string& b, const std::string& a) { return b + " " + title + " " + a; });
        replaceFirst(line, "<AGRAD>", [&](const std::string& b, const std::string& a) {
            return degree.empty() ? b + " " + a : b + " " + degree + " " + a;
        });
    }
    return Value(xb::trimBlanks(line));
}

void registerWordTemplateFunctions()
{
    xb::registerFunction("Wordconfig", [](Args) {
        Wordconfig();
        return Value();
    });
    xb::registerFunction("WordConfigM", [](Args a) {
        WordConfigM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
    xb::registerFunction(kFileLookup, lookupTemplateFile);
    xb::registerFunction("Anrconfig", [](Args) {
        Anrconfig();
        return Value();
    });
    xb::registerFunction("AdrConfigAnr1", [](Args a) { return AdrConfigAnr1(arg(a, 0), arg(a, 1), arg(a, 2)); });
    xb::registerFunction("AdrConfigAnr2", [](Args a) { return AdrConfigAnr2(arg(a, 0), arg(a, 1), arg(a, 2)); });
}

}  // namespace zem
