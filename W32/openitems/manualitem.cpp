#include "W32/openitems/manualitem.h"

#include "W32/addresses/references.h"
#include "W32/openitems/itemrows.h"
#include "W32/openitems/okbutton.h"
#include "W32/openitems/rules.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"


namespace w32::openitems {

using namespace zem;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

namespace {

constexpr const char* kTitle = "Manueller Eintrag Offene Posten";
constexpr int kUnknownCustomer = 2503;

ManualItemHook& hook()
{
    static ManualItemHook h;
    return h;
}

std::string typedText(const Value& control)
{
    auto get = XbpGet::of(control);
    return get ? xb::trimBlanks(get->m(GM::value).toStr()) : std::string();
}

// The reference of the address with that customer number; "" for none (or an empty number).
std::string customerRef(const std::string& number, const std::string& addresses)
{
    if (number.empty() || addresses.empty())
        return {};
    return xb::trimBlanks(addresses::WuGetKunrRefNr(Value(number), Value(addresses)).toStr());
}

// The customer field: a number no address has is refused with message 2503 (the field keeps the focus);
// the number written, the item's customer reference goes with it.
void equipCustomerField(XbpGet& field, const std::string& alias, const std::string& addresses)
{
    field.m(GM::postBlock) = Value(xb::makeBlock(
        [addresses](Args a) {
            const std::string number = typedText(arg(a, 0));
            if (number.empty() || !customerRef(number, addresses).empty())
                return Value(true);
            Mess(Value(kUnknownCustomer));
            return Value(false);
        },
        "{|oGet| WOpdKunChk(oGet, cAdrAlias)}"));
    // Runs inside the save, under its record lock.
    field.m(GM::PreSaveBlock) = Value(xb::makeBlock(
        [alias, addresses](Args a) {
            const std::string number = typedText(arg(a, 0));
            const std::string ref = customerRef(number, addresses);
            if (!number.empty() && ref.empty())
                return Value(false);
            listwin::putField(alias, "DATAREFNRK", Value(ref));
            return Value(true);
        },
        "{|oGet| (cAlias)->DataRefNrK := WuGetKunrRefNr(AllTrim(oGet:value), cAdrAlias), .T.}"));
}

}  // namespace

void WOpdNewM(const Value& browseArg, const Value& maskArg)
{
    const int browse = browseArg.isNumeric() ? int(browseArg.asNum()) : kOpenItemList;
    const std::string mask = maskArg.isString() && !xb::trimBlanks(maskArg.asStr()).empty()
                                 ? xb::trimBlanks(maskArg.asStr())
                                 : std::string("532");
    auto list = XbpZemDialog::of(MskGet(Value(mask)));
    const std::string alias = MskAliasget(Value(browse), Value(slot::Wopdeb)).toStr();
    const std::string addresses = MskAliasget(Value(browse), Value(slot::Adressen)).toStr();
    dbe::WorkArea* wa = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    if (!list || !wa)
        return;
    MskModal(Value(mask));
    const uint32_t before = wa->recNo();
    if (!NeAppend(Value(alias))) {
        MskModal(Value(mask), false);
        return;
    }
    listwin::putField(alias, "DATUM", Value(opToday()));
    listwin::putField(alias, "RUECKBELEG", Value("M"));
    NeCommitOrLog(Value(alias), "Manueller Posten nicht angelegt");
    NeUnlock(Value(alias));
    const double rec = listwin::recNoOf(alias);

    const std::string dialogMask = mask + "_NEW";
    GuiOpen o;
    o.titel = Value(kTitle);
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(dialogMask);
    o.pobj = Value(list);
    auto d = GuiStdOPen(o);
    d->cargo = Value::array({Value(rec), Value(rec), Value(alias)});
    auto closed = std::make_shared<bool>(false);
    auto written = std::make_shared<bool>(false);
    d->setSlot("close", [closed](const Value&, const Value&, xbp::XbpPart&) {
        *closed = true;
        return Value();
    });
    auto grp = listwin::maskGroup(*d, Value(dialogMask), alias, 120);
    auto customer = std::dynamic_pointer_cast<XbpGet>(layItemRows(*grp, termRows(true)).controls["KUNR"]);
    if (customer)
        equipCustomerField(*customer, alias, addresses);
    listwin::fitWindow(*d, *grp);

    // OK at the top left; it goes along when the window is resized.
    std::weak_ptr<XbpZemDialog> weak = d;
    std::weak_ptr<XbpGet> weakCustomer = customer;
    addOkButton(d, [weak, weakCustomer, alias, closed, written] {
        auto w = weak.lock();
        if (!w)
            return;
        // A customer typed and not yet left is checked here as on leaving the field.
        if (auto c = weakCustomer.lock(); c && !c->postValidate()) {
            xbp::setAppFocus(c);
            return;
        }
        ZemWriteData(*w, Value(alias));
        *written = true;
        *closed = true;
    });

    listwin::controllerOver(d);
    // No rights letters: writing the dialog is not limited by one.
    ZemMskNew(*d, Value(), Value(), Value(), Value(), Value(), Value(list));
    d->show();
    MskDisp(Value(dialogMask));
    if (customer) {
        customer->setInputFocus();
        xbp::setAppFocus(customer);
    }
    if (auto& h = hook())
        h(d);
    while (!*closed && d->isCreated()) {
        const Value ev = ZemAppEvent(Value(10));
        if (ev.isArray() && ev.arrayLen() >= 2 && int(ev[0].toNum()) == xbe::P_Keyboard &&
            int(ev[1].toNum()) == xbe::K_ESC)
            break;
    }
    MskModal(Value(mask), false);
    Mskdel(Value(dialogMask));
    // Cancelled: the item appended for the dialog goes again (it was never the clerk's).
    if (!*written && wa->goTo(uint32_t(rec)))
        if (!NeDelete(Value(alias), Value(false)))
            ZemWriteEp(-1, "Abgebrochener manueller Posten nicht gelöscht", art::Process);
    // The list stands on the new item, or, cancelled, where it stood: what a print or posting from the
    // list takes next is the row the clerk sees.
    wa->goTo(*written ? uint32_t(rec) : before);
    if (auto b = XbpZemBrowse::of(MskGetTb(Value(mask)))) {
        b->refreshAll();
        xbp::setAppFocus(b);
    }
}

ManualItemHook setManualItemHook(ManualItemHook h)
{
    ManualItemHook before = std::move(hook());
    hook() = std::move(h);
    return before;
}

void registerManualItem()
{
    // F1 in the customer field: the address list as a pick list handing back the customer number.
    xb::registerFunction("WOpdKunrHlp", [](Args a) {
        Value args[] = {arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), Value("Kunr")};
        return xb::callFunction("Adressen", Args(args));
    });
    xb::registerFunction("WOpdNewM", [](Args a) {
        WOpdNewM(arg(a, 0), arg(a, 1));
        return Value();
    });
}

}  // namespace w32::openitems
