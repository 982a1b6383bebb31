/*
 * Opens a settings mask over the article list, where an article's ledger accounts and its yes/no
 * switches are edited, and fills the same kind of switches with defaults in a record. WArtSpara
 * takes the work area and the browse from the open list, lays the rows that taxRows describes,
 * rewires the account fields through blankZeroAccounts and only then finishes and focuses the
 * mask. WArtNewRecord needs no window: it works on an alias alone. Both are reachable by name once
 * registerTaxParameters has run.
 */
#include "W32/articles/taxparams.h"

#include "WFUNX/browse/listwindow.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"

namespace w32::articles {

using namespace zem;
using namespace zem::listwin;
using xb::Args;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kListMask = "560";
constexpr const char* kTaxMask = "5601";
constexpr const char* kAccountPicture = "@Z 9999999";
// Must match the run of account rows that opens taxRows: blankZeroAccounts picks controls by
// position, so adding or moving an account row means changing this number too.
constexpr size_t kAccounts = 4;  // the first rows

// The rows from the top: labels from column 5, fields from column 200.
const PageDef& taxRows()
{
    using namespace zem::pagerow;
    // Built on the first call and kept for the program's life, so callers may hold the returned
    // reference.
    static const PageDef rows = [] {
        PageDef d = rowsFromTop(190, {field("Konto Warenausgang : ", "ERLKTOA", 7, kAccountPicture),
                                      field("Konto EG ohne ID Nr. : ", "ERLKTOAEGO", 7, kAccountPicture),
                                      field("Konto EG mit ID Nr.: ", "ERLKTOAEGM", 7, kAccountPicture),
                                      field("Drittland : ", "ERLKTOAD", 7, kAccountPicture),
                                      empty(),
                                      checkBox("Rohgewinn : ", "ROHGEWINN"),
                                      checkBox("Artikelstatistik : ", "AHISTORIE"),
                                      checkBox("Rabatt fähig : ", "RABATTF"),
                                      checkBox("Vertreter-Provision : ", "VERPROV"),
                                      checkBox("Serien-Nr. : ", "SERIENNR"),
                                      checkBox("Lagerverwaltung :", "LAGER")});
        d.title = "Steuerparameter";
        return d;
    }();
    return rows;
}

// An account of only zeros is no account: its field shows blank (and stores what is typed).
void blankZeroAccounts(const std::vector<Value>& controls)
{
    for (size_t i = 0; i < kAccounts && i < controls.size(); ++i) {
        auto get = XbpGet::of(controls[i]);
        if (!get)
            continue;
        // The former link is saved before it is replaced, because the new block calls it; reading
        // dataLink inside the block would make it call itself.
        const Value link = get->dataLink;
        get->dataLink = Value(xb::makeBlock(
            [link](Args a) {
                const Value v = xb::evalBlock(link, a);
                // With an argument the call is a store: the former link has already run with it,
                // and its result goes back unchanged, zeros included.
                if (!a.empty() && !a[0].isNil())
                    return v;
                // On a read, "0000000" or "  0" comes back blank, while "0008400" stays as it is;
                // a value that is not a string passes through.
                return v.isString() && v.asStr().find_first_not_of("0 ") == std::string::npos ? Value("") : v;
            },
            "{|L_b| iif(L_b == NIL .and. Val(Field) == 0, '', Field := L_b)}"));
        get->SetData();
    }
}

Value sparaFn(Args a)
{
    WArtSpara(xb::arg(a, 0));
    return Value();
}

Value newRecordFn(Args a)
{
    WArtNewRecord(xb::arg(a, 0));
    return Value();
}

}  // namespace

void WArtSpara(const Value& rightsArg)
{
    OXA_PROC("WARTSPARA");
    if (showOpen(kTaxMask))
        return;
    auto list = XbpZemDialog::of(MskGet(Value(kListMask)));
    // The alias is the third element of the list's cargo, so a shorter array ends the call without
    // a message.
    if (!list || !list->cargo.isArray() || list->cargo.arrayLen() < 3)
        return;
    // A blank or non-string argument falls back to the mask's own rights entry.
    const std::string number =
        rightsArg.isString() && !xb::trimBlanks(rightsArg.asStr()).empty() ? rightsArg.asStr() : kTaxParametersEntry;
    const std::string alias = list->cargo[2].toStr();
    const Value browse = MskGetTb(Value(kListMask));
    const Value rights(GetKeyRights(number));
    const Value mask(kTaxMask);
    const PageDef& def = taxRows();
    LayoutCursor cursor;
    auto d = openRecordMask(Value(list), mask, alias, def.title);
    auto grp = maskGroup(*d, mask, std::string(), def.labelWidth);
    const std::vector<Value> controls = layPageRows(*grp, alias, def);
    blankZeroAccounts(controls);
    // The focus starts on the last box.
    const Value last = controls.back();
    finishRecordMask(d, *grp, last, mask, rights, alias, browse, Value(list));
    d->post(xb::xbe::P_Resize);
    MsKStd(Value(list), mask, browse, Value(alias));
    focusOnceVisible(*d, xbp::partFromValue(last));
}

void WArtNewRecord(const Value& aliasArg)
{
    OXA_PROC("WARTNEWRECORD");
    const std::string alias = aliasOr(aliasArg);
    const std::pair<const char*, Value> defaults[] = {
        {"MWST", Value(2.0)},     {"VERPROV", Value("J")},   {"RABATTF", Value("J")},  {"LAGER", Value("J")},
        {"SERIENNR", Value("N")}, {"AHISTORIE", Value("J")}, {"ROHGEWINN", Value("J")},
    };
    for (const auto& [field, value] : defaults)
        putField(alias, field, value);
    // One commit follows all the defaults, so they are saved together.
    NeCommitOrLog(Value(alias), "Steuervorgaben des Artikels nicht gespeichert");
}

void registerTaxParameters()
{
    xb::registerFunction("WArtSpara", &sparaFn);
    xb::registerFunction("WArtNewRecord", &newRecordFn);
}

}  // namespace w32::articles
