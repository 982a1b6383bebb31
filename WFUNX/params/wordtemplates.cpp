#include "WFUNX/params/wordtemplates.h"

#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/recordmask.h"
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

std::string trimmedOf(const std::string& alias, const char* field)
{
    const Value v = fieldOf(alias, field);
    return v.isString() ? xb::trimBlanks(v.asStr()) : std::string();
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

// The record mask "904M" from the top: a path may take the field's 200 characters; the field shows 60 of
// them and scrolls. The template field has the focus first.
const PageDef& wordRows()
{
    static const PageDef rows = [] {
        PageDef p = rowsFromTop(110, {pagerow::field("Bezeichnung : ", "BEMERKUNG", 0),
                                      pagerow::lookup("Vorgabe : ", "VORGABE", kFileLookup, 60), pagerow::empty()});
        p.rows[1].first = true;
        return p;
    }();
    return rows;
}

// A new row names the user who made it; every user is offered every row.
const ListDef kWordList{.function = "WORDCONFIG", .table = "WordCfg", .dir = "S", .ext = "R", .file = "Wordcfg",
                        .title = kWordTitle, .mask = wordcfg::kListMask, .browse = wordcfg::kListBrowse,
                        .modality = Modality::Application, .recordMask = wordcfg::kRecordMask, .rows = &wordRows(),
                        .rowsOwnedByUser = true, .returns = "VORGABE"};

// The three columns are edited in their cells; there is no record mask.
const ListDef kSalutationList{.function = "ANRCONFIG", .table = "AnrCfg", .dir = "D", .file = "Anrcfg",
                              .title = kSalutationTitle, .mask = wordcfg::kSalutationMask,
                              .browse = wordcfg::kSalutationBrowse, .modality = Modality::Application, .editing = Editing::ListedCells,
                              .cells = {"KUERZEL", "ANREDE1", "ANREDE2"}, .returns = "KUERZEL"};

}  // namespace

void Wordconfig() { openList(kWordList); }

void WordConfigM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights)
{
    OXA_PROC("WORDCONFIGM");
    buildListMask(kWordList, owner, browse, mask, alias, rights);
}

void Anrconfig() { openList(kSalutationList); }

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
    registerLookup("WordconfigHlp", kWordList);
    registerLookup("AnrconfigHlp", kSalutationList);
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
