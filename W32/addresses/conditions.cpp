#include "W32/addresses/conditions.h"

#include "WFUNX/browse/listwindow.h"
#include "WFUNX/dictionary/memodialog.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/maskinput.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/shutdown.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"


namespace w32::addresses {

using namespace zem;
using namespace zem::listwin;
using xb::arg;
using xb::Args;

namespace {

constexpr const char* kAddressList = "2000";
constexpr const char* kCustomerSuffix = "_KOND";
constexpr const char* kSupplierSuffix = "_LKOND";

// One condition row: its label, the customer's field and the supplier's twin (none: the row is the
// customer's only), its control and the group it stands in from the top.
struct ConditionRow {
    const char* label;
    const char* customer;
    const char* supplier;
    int group;
    int len = 0;
    const char* pict = "";
    RowKind kind = RowKind::Field;
    int comboKind = 0;
};

constexpr const char* kRate = "@Z 9,999.99%";
constexpr const char* kDays = "@Z 999";
// The combo kinds of the condition presets' lists.
constexpr int kShipping = 5, kDelivery = 6, kPayment = 7;
// The groups whose rows depend on the caller.
constexpr int kBottomGroup = 5;
constexpr const char* kMonthDay = "SKTO1FMON";
constexpr const char* kCreditLimit = "OPLIMIT";

const ConditionRow kRows[] = {
    {"Versandart : ", "VKONDITION", "LVKOND", 1, 25, "", RowKind::Combo, kShipping},
    {"Lieferbedingung : ", "LKONDITION", "LLKOND", 1, 25, "", RowKind::Combo, kDelivery},
    {"Zahlungsbedingung : ", "ZKONDITION", "LZKOND", 1, 25, "", RowKind::Combo, kPayment},
    {"Skonto 1 : ", "SKTO1PCT", "LSKTO1PCT", 2, 8, kRate},
    {"Tage : ", "SKTO1TAGE", "LSKTO1TAGE", 2, 3, kDays},
    {"Monatstag : ", kMonthDay, nullptr, 2, 3, kDays},
    {"Skonto 2 : ", "SKTO2PCT", "LSKTO2PCT", 3, 8, kRate},
    {"Tage : ", "SKTO2TAGE", "LSKTO2TAGE", 3, 3, kDays},
    {"Netto : ", "ZLGTAGE", "LZLGTAGE", 4, 3, kDays},
    {"Valuta : ", "VALTAGE", "LVALTAGE", 4, 3, kDays},
    {"Mehrwert-Steuer : ", "MITMWST", "LMITMWST", kBottomGroup, 0, "", RowKind::CheckBox},
    {"Rabatt : ", "RABPCT", "LRABPCT", kBottomGroup, 8, kRate},
    {"OP Limit : ", kCreditLimit, "LOPLIMIT", kBottomGroup, 12, "@Z 99,999,999.99"},
};

// Which rows a window shows.
struct Shown {
    bool supplier = false;
    bool monthDay = true;
    bool bottom = true;       // the VAT, discount and credit-limit group
    bool creditLimit = true;  // its credit limit
};

bool shows(const ConditionRow& r, const Shown& s)
{
    const std::string_view customer = r.customer;
    if (s.supplier)
        return r.supplier != nullptr;
    if (customer == kMonthDay)
        return s.monthDay;
    if (r.group == kBottomGroup)
        return s.bottom && (s.creditLimit || customer != kCreditLimit);
    return true;
}

// The rows from the top, an empty line between two groups; labels in one column, fields in a second.
PageDef conditionRows(const Shown& s, std::string title, std::string menu)
{
    PageDef page = rowsFromTop(140, {});
    page.title = std::move(title);
    page.menu = std::move(menu);
    int group = 0;
    for (const ConditionRow& r : kRows) {
        if (!shows(r, s))
            continue;
        if (group && r.group != group)
            page.rows.push_back(pagerow::empty());
        group = r.group;
        PageRow row = pagerow::field(r.label, s.supplier ? r.supplier : r.customer, r.len, r.pict);
        row.kind = r.kind;
        row.comboKind = r.comboKind;
        page.rows.push_back(std::move(row));
    }
    return page;
}

std::string given(const Value& v, const char* fallback)
{
    if (v.isString() && !xb::trimBlanks(v.asStr()).empty())
        return xb::trimBlanks(v.asStr());
    return fallback;
}

// Closing writes the changed fields and closes the window. When the save could not be made (the record
// locked elsewhere: the binding says so) the window stays open with the edits instead of losing them.
void closeWrites(XbpZemDialog& d, const std::string& alias)
{
    const std::string mask = d.maske();
    d.setSlot("close", ZemWindowBlock(d, "{|| oDlg:ZemWriteData(cAlias), Modulclose(cMaske, , , , , cParent)}",
                                      [alias, mask](XbpZemDialog& w, Args) {
                                          if (!MskInputValid(Value(w.self())))
                                              return Value(false);
                                          ZemWriteData(w, Value(alias));
                                          if (ZemHasChanged(w))
                                              return Value(false);
                                          // The window's own tables only: the list's stay open.
                                          return Value(Modulclose(Value(mask), Value::array()));
                                      }));
}

struct Opening {
    std::string parent;
    const char* suffix;
    PageDef rows;
    std::string rightsKey;
    bool hideOnClose = false;
};

std::shared_ptr<XbpZemDialog> openConditions(const Opening& o)
{
    const std::string mask = o.parent + o.suffix;
    if (showOpen(mask.c_str()))
        return XbpZemDialog::of(MskGet(Value(mask)));
    auto list = XbpZemDialog::of(MskGet(Value(o.parent)));
    if (!list)
        return nullptr;
    const std::string alias = list->cargo.isArray() && list->cargo.arrayLen() >= 3 ? list->cargo[2].toStr() : "";
    if (alias.empty())
        return nullptr;
    const Value browse = MskGetTb(Value(o.parent));
    auto d = buildRecordMask(Value(list), browse, Value(mask), alias, Value(GetKeyRights(o.rightsKey)), o.rows);
    if (!d)
        return nullptr;
    if (MsKStd(Value(list), Value(mask), browse, Value(alias)).isNil()) {
        // The list stands on no record: there are no terms to show.
        Modulclose(Value(mask), Value::array());
        return nullptr;
    }
    MskDisp(Value(mask));
    // The top control keeps the focus when the menu or list that called gives it back to the list.
    const std::string rights = GetKeyRights(o.rightsKey);
    if (IsRight(rights, "K"))
        focusOnceVisible(*d, xb::xbp::partFromValue(MskGetFirstget(Value(mask))));
    if (!o.hideOnClose)
        closeWrites(*d, alias);
    return d;
}

}  // namespace

std::shared_ptr<XbpZemDialog> AuKond(const Value& parentMask, const Value& values, const Value& onlyPayment,
                                     const Value& menu, const Value& rightsKey, const Value& kind)
{
    OXA_PROC("AUKOND");
    const bool valuesMode = values.toBool();
    Shown s;
    s.monthDay = xb::upperAscii(given(kind, "R")) != "E";
    s.creditLimit = !valuesMode;
    s.bottom = !(valuesMode && onlyPayment.toBool());
    return openConditions({.parent = given(parentMask, kAddressList),
                           .suffix = kCustomerSuffix,
                           .rows = conditionRows(s, "Konditionen ", given(menu, "51601")),
                           .rightsKey = given(rightsKey, "702010806"),
                           .hideOnClose = valuesMode});
}

std::shared_ptr<XbpZemDialog> AuLKond(const Value& parentMask, const Value& rightsKey, const Value& menu)
{
    OXA_PROC("AULKOND");
    return openConditions({.parent = given(parentMask, kAddressList),
                           .suffix = kSupplierSuffix,
                           .rows = conditionRows({.supplier = true}, "Konditionen Lieferant", given(menu, "")),
                           .rightsKey = given(rightsKey, "702010906")});
}

namespace {

void conditionText(const char* suffix, const char* field)
{
    const std::string mask = std::string(kAddressList) + suffix;
    // Only the address list's window: a document's conditions window holds no such text.
    if (!ZemMasken::find(Value(mask)))
        return;
    MemoTextArgs a;
    a.mask = Value(mask);
    a.field = Value(field);
    EntTxTNew(a);
}

}  // namespace

void AdrKkondText()
{
    OXA_PROC("ADRKKONDTEXT");
    conditionText(kCustomerSuffix, "TextKond");
}

void AdrLkondText()
{
    OXA_PROC("ADRLKONDTEXT");
    conditionText(kSupplierSuffix, "LTextKond");
}

void registerConditions()
{
    xb::registerFunction("AuKond", [](Args a) {
        AuKond(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
        return Value();
    });
    xb::registerFunction("AuLKond", [](Args a) {
        AuLKond(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
    xb::registerFunction("AdrKkondText", [](Args) {
        AdrKkondText();
        return Value();
    });
    xb::registerFunction("AdrLkondText", [](Args) {
        AdrLkondText();
        return Value();
    });
}

}  // namespace w32::addresses
