/*
 * Opens the list of bank accounts that belongs to the current address of a parent list, with a
 * record mask for editing one account. WEnterBank describes the list and passes openList a
 * callback; the callback has WEnterbankM build the mask and then sets the block that fills a new
 * account. If the bank-code table was opened, WEnterbankM hangs Wenterbankue on the bank-code
 * field, which copies the bank's name into its neighbour. The steps share work areas by alias
 * name, and each mask name is derived from the parent's.
 */
#include "W32/addresses/bankconnections.h"

#include "W32/addresses/references.h"
#include "W32/addresses/sublists.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/genfname.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

namespace w32::addresses {

using namespace zem;
using namespace zem::listwin;
using sublist::given;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kAddressList = "2000";
constexpr const char* kSuffix = "_BANK";
constexpr const char* kRights = "7020101";
constexpr int kBrowse = 400;
// Serves both as the file name tested before opening and as the table name given to the list, so
// the two uses cannot drift apart.
constexpr const char* kBankTable = "banken";

// The rows from the top in four groups; IBAN and BIC only where the table has them.
PageDef bankRows(bool withBic)
{
    using namespace pagerow;
    PageDef page = rowsFromTop(230, {field("Konto :", "KONTO", 0), field("Kontobezeichnung :", "KONTOBEZ", 0), empty(),
                                     field("Bezeichnung im Zahlungsverkehr : ", "ZVKTOBEZ1", 0),
                                     field(" : ", "ZVKTOBEZ2", 0), empty(), field("BLZ : ", "BLZ", 10, "@R 99999999"),
                                     field("Bankname : ", "BANK", 0)});
    // Pushed straight after the bank name, with no empty row between, so both fields join the bank
    // code's group.
    if (withBic) {
        page.rows.push_back(field("IBAN : ", "IBAN", 0));
        page.rows.push_back(field("BIC : ", "BIC", 0));
    }
    page.rows.push_back(empty());
    page.rows.push_back(checkBox("Datenträgeraustausch :", "DTA"));
    return page;
}

std::string cargoAlias(const Value& window)
{
    auto d = XbpZemDialog::of(window);
    return d ? sublist::cargoAlias(d->cargo) : std::string();
}

// A new account belongs to the owner's current address and is named after it.
Value newAccount(const std::string& alias, const std::string& owner)
{
    // The block holds copies of both alias names, but reads the owner's fields when it runs, so
    // the account follows whichever address is current at that moment.
    return Value(xb::makeBlock(
        [alias, owner](Args) {
            // DATAREFNRK is the list's ownField: without this value the new account would not be
            // linked to its address.
            putField(alias, "DATAREFNRK", fieldOf(owner, "DATAREFNR"));
            putField(alias, "ZVKTOBEZ1", fieldOf(owner, "NAME"));
            putField(alias, "ZVKTOBEZ2", fieldOf(owner, "ZUSATZ"));
            putField(alias, "DTA", Value("J"));
            putField(alias, "KONTOBEZ", fieldOf(owner, "NAME"));
            return Value();
        },
        "{|| (cAlias)->DataRefNrK := (cOwner)->DATAREFNR, (cAlias)->ZvKtobez1 := (cOwner)->Name, "
        "(cAlias)->ZvKtoBez2 := (cOwner)->Zusatz, (cAlias)->DTA := 'J', (cAlias)->KontoBez := (cOwner)->Name}"));
}

Value bankFn(Args a)
{
    WEnterBank(arg(a, 0), arg(a, 1));
    return Value();
}

Value maskFn(Args a)
{
    WEnterbankM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
    return Value();
}

}  // namespace

void WEnterBank(const Value& parentMask, const Value& rightsKey)
{
    OXA_PROC("WENTERBANK");
    const std::string parent = given(parentMask, kAddressList);
    // With no parent given, the names become "2000_BANK" for the list and "2000_BANKM" for the
    // record mask.
    const std::string mask = parent + kSuffix, recordMask = mask + "M";
    if (sublist::frontOpen(mask))
        return;
    // The definition borrows the character data of mask, recordMask and parent, so these strings
    // must stay alive and unchanged until openList has used it.
    ListDef def{
        .function = "WENTERBANK",
        .table = "Abanken",
        .title = "Bankverbindung",
        .mask = mask.c_str(),
        .browse = kBrowse,
        .rightsKey = kRights,
        .windowMenu = false,
        .history = false,
        .recordMask = recordMask.c_str(),
        .parentMask = parent.c_str(),
        .parentField = "DATAREFNR",
        .ownField = "DATAREFNRK",
    };
    // The bank-code table is optional: without its file the list works without the look-up.
    if (xb::fileExists(GenFname(kBankTable, Value("C"))))
        def.tables.push_back({.table = kBankTable, .dir = "C"});
    ListCall call;
    call.rightsKey = Value(given(rightsKey, kRights));
    // Captures the names by value, so the callback does not depend on this function's locals. The
    // bank-code table is the only extra table the definition can carry, so the front entry is its
    // alias, and an empty list means no look-up.
    call.between = [recordMask, parent](ListWindow& w) {
        const Value bankAlias = w.tables.empty() ? Value() : Value(w.tables.front());
        WEnterbankM(Value(w.dialog), w.browse, Value(recordMask), Value(w.alias), w.rights, bankAlias);
        MskNewFunc(Value(recordMask), newAccount(w.alias, cargoAlias(MskGet(Value(parent)))));
    };
    openList(def, call);
}

void WEnterbankM(const Value& list, const Value& browse, const Value& mask, const Value& aliasArg, const Value& rights,
                 const Value& bankAlias)
{
    OXA_PROC("WENTERBANKM");
    const std::string alias = aliasOr(aliasArg);
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa)
        return;
    auto d = buildRecordMask(list, browse, mask, alias, rights, bankRows(wa->fieldPos("BIC") > 0));
    // Without a bank alias the mask is already complete; only the look-up is left out.
    if (!d || !bankAlias.isString() || xb::trimBlanks(bankAlias.asStr()).empty())
        return;
    auto code = XbpGet::of(controlOf(*d->drawingArea(), alias + "->BLZ"));
    // Held weakly because the block is stored in another control: it must not keep the name field
    // alive, and does nothing once that field is gone.
    std::weak_ptr<XbpGet> name = XbpGet::of(controlOf(*d->drawingArea(), alias + "->BANK"));
    if (!code)
        return;
    const std::string banks = xb::trimBlanks(bankAlias.asStr());
    code->m(GM::postBlock) = Value(xb::makeBlock(
        [name, banks](Args a) {
            if (auto n = name.lock())
                Wenterbankue(arg(a, 0), Value(n), Value(banks));
            return Value(true);
        },
        "{|oGet| Wenterbankue(oGet, oBankGet, cBankAlias)}"));
}

bool Wenterbankue(const Value& codeField, const Value& nameField, const Value& bankAlias)
{
    OXA_PROC("WENTERBANKUE");
    auto code = XbpGet::of(codeField);
    auto name = XbpGet::of(nameField);
    dbe::WorkArea* banks = refs::areaOf(bankAlias);
    if (!code || !name || !banks)
        return true;
    // Takes the text being edited, which may not yet be in the record.
    const std::string typed = xb::trimBlanks(code->editBuffer());
    if (typed.empty())
        return true;
    // The code must be found whole: a seek of a shorter one stops on the first bank that begins with it.
    dbe::OrderLayer* orders = dbe::OrderLayer::of(*banks);
    // Typing "1002" may land on the key "10020030"; the trimmed texts differ, so the name stays as
    // it is. The key is read after the seek because it depends on the record reached.
    if (!orders || !refs::seekHere(*banks, typed) || xb::trimBlanks(orders->currentKey(*banks).toStr()) != typed)
        return true;
    // Changed, so that the save writes it; the field keeps the name it was read with as its original,
    // against which the save tells another station's change from this one.
    const Value readWith = name->m(GM::original);
    name->SetData(banks->fieldGet(banks->fieldPos("NAME")));
    name->ChgData(true, readWith);
    return true;
}

void registerBankConnections()
{
    xb::registerFunction("WEnterBank", &bankFn);
    xb::registerFunction("WEnterbankM", &maskFn);
    // Hands its logical result back to the caller, whereas the two window functions return an
    // empty value.
    xb::registerFunction("Wenterbankue",
                         [](Args a) { return Value(Wenterbankue(arg(a, 0), arg(a, 1), arg(a, 2))); });
}

}  // namespace w32::addresses
