#include "W32/documents/doctexts.h"

#include "W32/addresses/conditions.h"
#include "W32/addresses/references.h"
#include "W32/documents/dockinds.h"
#include "WFUNX/dictionary/memodialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

namespace w32::documents {

namespace dbe = xb::dbe;
using xb::arg;
using xb::Args;

namespace {

constexpr int kInvoices = 551;
constexpr int kCredits = 554;
// The key width of a condition code when the conditions table does not say.
constexpr size_t kCodeWidth = 10;

std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

dbe::WorkArea* areaOf(const std::string& alias) { return alias.empty() ? nullptr : dbe::areaByAlias(alias); }

// The footer text field of a kind, nullptr for a kind without one.
const char* footerField(char kind)
{
    switch (kind) {
    case 'R':
    case 'G': return "R_TEXTE";
    case 'B': return "B_TEXTE";
    case 'A': return "A_TEXTE";
    case 'E': return "BEST_TEXTE";
    default: return nullptr;
    }
}

bool blank(dbe::WorkArea& wa, const char* field) { return xb::trimBlanks(refs::fieldText(wa, field)).empty(); }

// Writes a text into a field the header has (one it lacks is passed over); false, the buffer rolled back
// and the clerk told, when the engine refuses it.
[[nodiscard]] bool putText(dbe::WorkArea& wa, const char* field, const std::string& text)
{
    return zem::writeFields(wa, {{field, Value(text), true}}, std::string("Belegtext ") + field + " nicht übernommen");
}

// The parameter record (the client's MValues), nullptr when none is open.
dbe::WorkArea* parameters()
{
    dbe::WorkArea* wa = areaOf(trimmed(zem::ZemDef().get(zem::ZD::ValAlias)));
    if (wa && wa->eof())
        wa->goTop();
    return wa && !wa->eof() ? wa : nullptr;
}

bool headTextsOn(dbe::WorkArea* values)
{
    return values && xb::trimBlanks(refs::fieldText(*values, "RGKOPF")).starts_with("J");
}

// A text window of the mask: the memo field, editable or not, the window's suffix.
void textWindow(const Value& mask, const char* field, bool edit, const char* suffix)
{
    zem::MemoTextArgs a;
    a.mask = mask;
    a.field = Value(field);
    a.edit = Value(edit);
    a.suffix = Value(suffix);
    zem::EntTxTNew(a);
}

// Fills the empty texts of the list's current document under its lock: the head text (invoices) from
// the client's default, the footer text from the payment condition, else from the client's default.
void fillTexts(int browse, char kind, bool headText)
{
    const DocKind* k = kindOf(kind);
    const std::string header = k ? headerAlias(*k, browse) : std::string();
    dbe::WorkArea* head = areaOf(header);
    if (!head || head->eof())
        return;
    const bool headEmpty = headText && blank(*head, "R_TEXTK");
    if (!headEmpty && !blank(*head, "R_TEXTE"))
        return;
    if (!zem::NeRLock(Value(header)))
        return;
    dbe::WorkArea* values = parameters();
    bool ok = !(headEmpty && values) || putText(*head, "R_TEXTK", refs::fieldText(*values, "R_TEXTK"));
    const std::string conditions = trimmed(zem::MskAliasget(Value(browse), Value(zem::slot::AKondVor)));
    // A condition text the header refuses has been reported (the buffer rolled back); the default text
    // takes its place.
    if (ok)
        WuKondTxt(Value(header), Value(conditions), Value(std::string(1, kind)));
    if (ok && blank(*head, "R_TEXTE") && values)
        ok = putText(*head, "R_TEXTE", refs::fieldText(*values, "R_TEXTE"));
    if (ok)
        zem::NeCommitOrLog(Value(header), "Belegtext nicht gespeichert");
    zem::NeUnlock(Value(header));
}

}  // namespace

bool WuKondTxt(const Value& headerAliasArg, const Value& conditionsAlias, const Value& kindArg)
{
    OXA_PROC("WUKONDTXT");
    dbe::WorkArea* head = areaOf(trimmed(headerAliasArg));
    dbe::WorkArea* conditions = areaOf(trimmed(conditionsAlias));
    if (!head || !conditions || head->eof())
        return false;
    const std::string code = xb::upperAscii(xb::trimBlanks(refs::fieldText(*head, "ZKONDITION")));
    if (code.empty())
        return false;
    const int codePos = conditions->fieldPos("KONDITION");
    const size_t width = codePos ? size_t(conditions->field(codePos).len) : kCodeWidth;
    const std::string key = "KZ" + xb::padR(code, width);
    dbe::OrderLayer* orders = dbe::OrderLayer::of(*conditions);
    const bool found = orders && orders->orderByName("KENNUNG") > 0 ? refs::seekUnder(*conditions, "KENNUNG", key)
                                                                     : refs::seekHere(*conditions, key);
    if (!found)
        return false;
    const std::string kind = xb::upperAscii(trimmed(kindArg));
    // A text the header refuses has been reported and rolled back.
    if (const char* field = footerField(kind.empty() ? 'R' : kind[0]); field && blank(*head, field))
        if (!putText(*head, field, refs::fieldText(*conditions, "KONDTEXT")))
            return false;
    return true;
}

void WRechtexte()
{
    OXA_PROC("WRECHTEXTE");
    fillTexts(kInvoices, 'R', true);
    const Value mask(std::to_string(kInvoices));
    if (headTextsOn(parameters()))
        textWindow(mask, "R_textK", true, "1");
    textWindow(mask, "R_textE", true, "2");
}

void WGuttexte()
{
    OXA_PROC("WGUTTEXTE");
    fillTexts(kCredits, 'G', false);
    textWindow(Value(std::to_string(kCredits)), "R_textE", true, "2");
}

void WArchivRechtexte(const Value& maskArg)
{
    OXA_PROC("WARCHIVRECHTEXTE");
    const std::string given = trimmed(maskArg);
    const Value mask(given.empty() ? std::string("2545") : given);
    if (headTextsOn(parameters()))
        textWindow(mask, "R_textK", false, "1");
    textWindow(mask, "R_textE", false, "2");
}

void WuKond(const Value& mask, const Value& kind, const Value& menu, const Value& rights)
{
    OXA_PROC("WUKOND");
    addresses::AuKond(mask, Value(), Value(), menu, rights, kind);
}

void registerDocumentTexts()
{
    xb::registerFunction("WuKondTxt", [](Args a) { return Value(WuKondTxt(arg(a, 0), arg(a, 1), arg(a, 2))); });
    xb::registerFunction("WRechtexte", [](Args) {
        WRechtexte();
        return Value();
    });
    xb::registerFunction("WGuttexte", [](Args) {
        WGuttexte();
        return Value();
    });
    xb::registerFunction("WArchivRechtexte", [](Args a) {
        WArchivRechtexte(arg(a, 0));
        return Value();
    });
    xb::registerFunction("WuKond", [](Args a) {
        WuKond(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
}

}  // namespace w32::documents
