#include "W32/documents/customercheck.h"

#include "W32/addresses/references.h"
#include "W32/documents/docfields.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/doclocks.h"
#include "W32/documents/stock.h"
#include "W32/documents/upcalls.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/messages.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/object.h"
#include "platform/value/text.h"

#include <array>

namespace w32::documents {

namespace dbe = xb::dbe;
using xb::arg;
using xb::Args;

namespace {

constexpr int kInvoiceList = 551;
// Invoices take no customer numbers below this one (they belong to other kinds of partners).
constexpr double kFirstInvoiceCustomer = 20000;
// The key width of a condition code in AKondVor when the table does not say.
constexpr size_t kConditionWidth = 10;

std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

// The kind letter of an argument: its first character in upper case, "R" when none is given.
char kindLetter(const Value& kind)
{
    const std::string k = xb::upperAscii(trimmed(kind));
    return k.empty() ? 'R' : k[0];
}

// The kinds whose header masks check a customer: each with its header table's slot.
const DocKind* customerKind(char letter)
{
    static constexpr std::string_view kLetters = "RBAGFL";
    return kLetters.find(letter) != std::string_view::npos ? kindOf(letter) : nullptr;
}

// The header slots of the lists the credit limit is asked for.
int limitSlot(int browseNr)
{
    static constexpr std::array<std::pair<int, int>, 5> kSlots{
        {{551, zem::slot::Wrech}, {524, zem::slot::WAuftrag}, {522, zem::slot::WAngebot}, {554, zem::slot::Wgut},
         {520, zem::slot::WLSCH}}};
    for (const auto& [nr, slot] : kSlots)
        if (nr == browseNr)
            return slot;
    return 0;
}

std::string slotAlias(int browseNr, int slot)
{
    const Value a = zem::MskAliasget(Value(browseNr), Value(slot));
    return trimmed(a);
}

dbe::WorkArea* areaOf(const std::string& alias) { return alias.empty() ? nullptr : dbe::areaByAlias(alias); }

// Customer field and the header field of the same meaning, in the order they are copied after the
// shipping condition (the condition text goes by kind).
struct Transfer {
    const char* from;
    const char* to;
};
constexpr std::array<Transfer, 13> kTransfers{{{"LKONDITION", "LKONDITION"},
                                                {"ZKONDITION", "ZKONDITION"},
                                                {"VALTAGE", "VALTAGE"},
                                                {"SKTO1PCT", "SKTO1PCT"},
                                                {"SKTO1TAGE", "SKTO1TAGE"},
                                                {"SKTO2PCT", "SKTO2PCT"},
                                                {"SKTO2TAGE", "SKTO2TAGE"},
                                                {"SKTO1FMON", "SKTO1FMON"},
                                                {"ZLGTAGE", "ZLGTAGE"},
                                                {"RABPCT", "RABPCT"},
                                                {"MITMWST", "MITMWST"},
                                                {"OPLIMIT", "OPLIMIT"},
                                                {"AERLKTO", "AERLKTO"}}};
// The terms a payment condition of its own replaces when the document is printed.
constexpr std::array<const char*, 6> kPaymentTerms{"VALTAGE", "SKTO1PCT", "SKTO1TAGE", "SKTO2PCT", "SKTO2TAGE", "ZLGTAGE"};

// The footer text field a kind takes the condition text into; nullptr for kinds without one.
const char* footerTextField(char kind)
{
    switch (kind) {
    case 'R':
    case 'G': return "R_TEXTE";
    case 'B': return "B_TEXTE";
    case 'A': return "A_TEXTE";
    default: return nullptr;
    }
}

// Whether AKondVor holds the payment condition: "KZ" and the code in capitals as wide as the table's
// code, so that code "1" never finds "10".
bool paymentConditionExists(int browseNr, const std::string& code)
{
    dbe::WorkArea* conditions = refs::slotArea(Value(browseNr), zem::slot::AKondVor);
    if (!conditions || code.empty())
        return false;
    const int pos = conditions->fieldPos("KONDITION");
    const size_t width = pos ? size_t(conditions->field(pos).len) : kConditionWidth;
    const std::string key = "KZ" + xb::padR(xb::upperAscii(code), width);
    dbe::OrderLayer* orders = dbe::OrderLayer::of(*conditions);
    if (orders && orders->orderByName("KENNUNG") > 0)
        return refs::seekUnder(*conditions, "KENNUNG", key);
    return refs::seekHere(*conditions, key);
}

// The identity of the customer's extra address of that kind ("L" delivery, "R" invoice), "" for none.
std::string extraAddress(dbe::WorkArea* extra, const std::string& customerRef, char which)
{
    if (!extra)
        return {};
    const std::string key = xb::padR(customerRef, refs::kRefWidth) + which;
    return refs::seekUnder(*extra, "AZREF", key) ? refs::fieldText(*extra, "DATAREFNR") : std::string();
}

// Writes the customer into the header under its lock; false when the lock is refused or a step fails
// (then the header is as it was).
bool writeCustomer(const std::string& header, dbe::WorkArea& head, dbe::WorkArea& customers, dbe::WorkArea* extra,
                   int browseNr, char kind, const std::string& number)
{
    DocumentLocks locks;
    if (!locks.acquire(header))
        return false;
    GuardedStep step({&head});
    const bool done = step.run(
        [&] {
            docfield::put(head, "DLAGER", Value(1));
            docfield::put(head, "AERLKTO", Value("0"));
            WuKondUe(Value(header), Value(customers.alias()), Value(browseNr), Value(std::string(1, kind)));
            const std::string ref = refs::fieldText(customers, "DATAREFNR");
            docfield::put(head, "DATAREFNRK", Value(ref));
            docfield::put(head, "KUNR", Value(number));
            // A customer without name, town and postcode keeps the header's extra addresses.
            const std::string named = refs::fieldText(customers, "NAME") + refs::fieldText(customers, "ORT") +
                                      refs::fieldText(customers, "PLZ");
            if (!xb::trimBlanks(named).empty()) {
                docfield::put(head, "DATAREFNR1", Value(extraAddress(extra, ref, 'L')));
                docfield::put(head, "DATAREFNR2", Value(extraAddress(extra, ref, 'R')));
            }
            // A blank or non-numeric revenue code becomes "0".
            if (xb::xbVal(docfield::get(head, "AERLKTO").toStr()).toNum() == 0)
                docfield::put(head, "AERLKTO", Value("0"));
            docfield::commit(head);
        },
        "Kunde nicht in den Beleg übernommen");
    locks.release();
    return done;
}

}  // namespace

bool WuKondUe(const Value& headerAliasArg, const Value& customerAlias, const Value& browseNrArg, const Value& kindArg)
{
    OXA_PROC("WUKONDUE");
    const char kind = kindLetter(kindArg);
    const int browseNr = intArg(browseNrArg, kInvoiceList);
    dbe::WorkArea* head = areaOf(trimmed(headerAliasArg));
    dbe::WorkArea* customer = areaOf(trimmed(customerAlias));
    if (!head || !customer || customer->eof())
        return false;
    docfield::put(*head, "VKONDITION", docfield::get(*customer, "VKONDITION"));
    if (browseNr != kShippingOnlyBrowse) {
        for (const Transfer& t : kTransfers)
            docfield::put(*head, t.to, docfield::get(*customer, t.from));
        docfield::commit(*head);
        if (xb::trimBlanks(docfield::get(*head, "MITMWST").toStr()).empty())
            docfield::put(*head, "MITMWST", Value("J"));
        if (const char* footer = footerTextField(kind))
            docfield::put(*head, footer, docfield::get(*customer, "TEXTKOND"));
        // The payment condition's own terms replace these on the printed document; the month day stays.
        const std::string code = xb::trimBlanks(docfield::get(*head, "ZKONDITION").toStr());
        if (paymentConditionExists(browseNr, code))
            for (const char* f : kPaymentTerms)
                docfield::put(*head, f, Value(0));
    }
    docfield::commit(*head);
    return true;
}

bool WRKunChk(const Value& getArg, const Value& kindArg, const Value& browseNrArg, const Value& dialog,
              const Value& displayBlock, const Value& previousNumber)
{
    OXA_PROC("WRKUNCHK");
    auto get = zem::XbpGet::of(getArg);
    const int browseNr = intArg(browseNrArg, 0);
    const std::string addresses = slotAlias(browseNr, zem::slot::Adressen);
    dbe::WorkArea* extra = refs::slotArea(Value(browseNr), zem::slot::AzAdr);
    const std::string number = get ? xb::upperAscii(xb::trimBlanks(get->editBuffer())) : std::string();
    const char kind = kindLetter(kindArg);
    const DocKind* docKind = customerKind(kind);
    const std::string header = docKind ? headerAlias(*docKind, browseNr) : std::string();
    dbe::WorkArea* head = areaOf(header);
    if (!docKind || !head)
        return true;
    if (number.empty())
        return false;
    dbe::WorkArea* customers = areaOf(addresses);
    if (customers)
        addresses::WuGetKunrRefNr(Value(number), Value(addresses));
    // The lookup finds a longer number beginning with the one typed: that is another customer's.
    if (!customers || customers->eof() ||
        xb::upperAscii(xb::trimBlanks(refs::fieldText(*customers, "KUNR"))) != number) {
        zem::Mess(Value(kCustomerUnknown));
        return false;
    }
    // Both tests hold for every check, also of the number the header has.
    if (xb::upperAscii(refs::fieldText(*customers, "GESPERRTF")).starts_with("J")) {
        zem::Mess(Value(kCustomerBlocked));
        return false;
    }
    if (kind == 'R' && xb::xbVal(number).toNum() < kFirstInvoiceCustomer) {
        zem::Mess(Value(kSmallCustomerNumber));
        return false;
    }
    // The whole number decides: 2001 typed over 20017 is another customer.
    if (xb::upperAscii(trimmed(previousNumber)) == number)
        return true;
    if (!writeCustomer(header, *head, *customers, extra, browseNr, kind, number)) {
        // The header keeps its customer, and so does the field.
        if (get)
            get->SetData();
        return false;
    }
    if (auto d = zem::XbpZemDialog::of(dialog))
        zem::ZemReadData(*d);
    if (displayBlock.isBlock())
        xb::evalBlock(displayBlock);
    if (auto b = zem::XbpZemBrowse::of(zem::Tbget(Value(browseNr))))
        b->refreshCurrent();
    return true;
}

bool takeCustomer(char kind, int browseNr, const std::string& number)
{
    const DocKind* docKind = customerKind(kind);
    dbe::WorkArea* head = docKind ? areaOf(headerAlias(*docKind, browseNr)) : nullptr;
    const std::string addresses = slotAlias(browseNr, zem::slot::Adressen);
    dbe::WorkArea* customers = areaOf(addresses);
    if (!head || head->eof() || !customers || xb::trimBlanks(number).empty())
        return false;
    addresses::WuGetKunrRefNr(Value(number), Value(addresses));
    if (customers->eof() || xb::upperAscii(xb::trimBlanks(refs::fieldText(*customers, "KUNR"))) != xb::upperAscii(number) ||
        xb::upperAscii(refs::fieldText(*customers, "GESPERRTF")).starts_with("J"))
        return false;
    return writeCustomer(headerAlias(*docKind, browseNr), *head, *customers,
                         refs::slotArea(Value(browseNr), zem::slot::AzAdr), browseNr, kind, number);
}

bool WRechLimit(const Value& browseNrArg, const Value& blocking, const Value& extra)
{
    OXA_PROC("WRECHLIMIT");
    const int browseNr = intArg(browseNrArg, 0);
    dbe::WorkArea* head = areaOf(slotAlias(browseNr, limitSlot(browseNr)));
    if (!head || head->eof())
        return true;
    const double limit = docfield::getOr(*head, "OPLIMIT", Value(0)).toNum();
    if (limit == 0)
        return true;
    // A header without a customer has no open items (an empty reference would total everybody's).
    const std::string ref = refs::fieldText(*head, "DATAREFNRK");
    double open = 0;
    if (!xb::trimBlanks(ref).empty()) {
        open = xb::readMember(upcalls::openItemTotals(Value(ref), Value(browseNr)), "OpGesamt").toNum();
    }
    if (open + extra.toNum() < limit)
        return true;
    zem::Mess(Value(kCreditLimitReached));
    return !(blocking.isNil() || blocking.toBool());
}

void WRechP()
{
    OXA_PROC("WRECHP");
    dbe::WorkArea* head = areaOf(slotAlias(kInvoiceList, zem::slot::Wrech));
    if (!head)
        return;
    WRechLimit(Value(kInvoiceList), Value(false), docfield::getOr(*head, "SUMME", Value(0)));
    Value args[] = {Value(kInvoiceList), Value("R" + refs::fieldText(*head, "RECHNUNG"))};
    xb::callIfRegistered("Wposten", Args(args));
}

void registerCustomerCheck()
{
    xb::registerFunction("WRKunChk", [](Args a) {
        return Value(WRKunChk(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5)));
    });
    xb::registerFunction("WuKondUe",
                         [](Args a) { return Value(WuKondUe(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3))); });
    xb::registerFunction("WRechLimit", [](Args a) { return Value(WRechLimit(arg(a, 0), arg(a, 1), arg(a, 2))); });
    xb::registerFunction("WRechP", [](Args) {
        WRechP();
        return Value();
    });
}

}  // namespace w32::documents
