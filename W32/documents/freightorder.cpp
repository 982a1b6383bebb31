// The freight order ("Speditionsauftrag") of the current delivery note: its fields live in the note's
// header; the dialog proposes what it can, waits in a loop of its own while the list is held, and prints
// through the delivery-note print with the forms of "520F".
#include "W32/documents/deliverynotes.h"

#include "W32/documents/docfields.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"

namespace w32::documents {

namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
namespace slot = zem::slot;
using namespace zem::pagerow;

namespace {

constexpr int kNotes = 520;
constexpr const char* kListMask = "520";
constexpr const char* kMask = "520FRACHT";
constexpr int kOkBitmap = 13;
constexpr size_t kOrderRefWidth = 60;
// The dialog waits for the user in steps of this many hundredths of a second.
constexpr double kWaitStep = 10;

FreightOrderHook& hook()
{
    static FreightOrderHook h;
    return h;
}

std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

std::string fieldText(dbe::WorkArea& wa, const char* name)
{
    const int pos = wa.fieldPos(name);
    return pos ? wa.fieldGet(pos).toStr() : std::string();
}
bool blank(dbe::WorkArea& wa, const char* name) { return xb::trimBlanks(fieldText(wa, name)).empty(); }


// The order reference proposed: the customer's two references and the date of his order, as wide as the
// field. Without a date there is no " vom ".
std::string proposedOrderRef(dbe::WorkArea& head)
{
    std::string ref = xb::trimBlanks(fieldText(head, "IBESTELL")) + " " + xb::trimBlanks(fieldText(head, "IBESTELL2"));
    const int pos = head.fieldPos("IBESTLDAT");
    const Value date = pos ? head.fieldGet(pos) : Value();
    if (date.isDate() && !date.asDate().empty())
        ref += " vom " + xb::dtoc(date.asDate());
    return xb::padR(ref, kOrderRefWidth);
}

// Writes the proposals into the header before the dialog reads it, each group under the header's lock (a
// refused lock has been reported and proposes nothing): the order reference and the client as sender
// when they are empty, the customer's freight address as consignee when its first line is empty.
void propose(const std::string& header, dbe::WorkArea& head, const std::string& addresses)
{
    if (blank(head, "FBESTELL") || blank(head, "FABS1")) {
        if (zem::NeRLock(Value(header))) {
            std::vector<zem::FieldValue> values;
            if (blank(head, "FBESTELL") && !xb::trimBlanks(proposedOrderRef(head)).empty())
                values.push_back({"FBESTELL", Value(proposedOrderRef(head)), true});
            if (blank(head, "FABS1")) {
                zem::ZemDefClass& ctx = zem::ZemDef();
                const zem::ZD client[] = {zem::ZD::Name, zem::ZD::Zusatz, zem::ZD::Strasse, zem::ZD::plzort};
                const char* fields[] = {"FABS1", "FABS2", "FABS3", "FABS4"};
                for (size_t i = 0; i < 4; ++i)
                    values.push_back({fields[i], Value(trimmed(ctx.get(client[i]))), true});
            }
            if (zem::writeFields(head, values, "Frachtbrief: Absender nicht vorgeschlagen"))
                zem::NeCommitOrLog(Value(header), "Fracht nicht gespeichert");
            zem::NeUnlock(Value(header));
        }
    }
    // The address area stands on the note's customer (an address of another note would be wrong here).
    dbe::WorkArea* customer = addresses.empty() ? nullptr : dbe::areaByAlias(addresses);
    const std::string ref = xb::trimBlanks(fieldText(head, "DATAREFNRK"));
    if (customer && (ref.empty() || !seekUnderTag(*customer, "ADRDREF", Value(ref)) || customer->eof()))
        customer = nullptr;
    if (blank(head, "FKUNDE1") && zem::NeRLock(Value(header))) {
        const char* from[] = {"FR1", "FR2", "FR3", "FR4"};
        const char* to[] = {"FKUNDE1", "FKUNDE2", "FKUNDE3", "FKUNDE4"};
        std::vector<zem::FieldValue> values;
        for (size_t i = 0; i < 4; ++i)
            values.push_back(
                {to[i], Value(customer && !customer->eof() ? xb::trimBlanks(fieldText(*customer, from[i])) : std::string()),
                 true});
        if (zem::writeFields(head, values, "Frachtbrief: Empfänger nicht vorgeschlagen"))
            zem::NeCommitOrLog(Value(header), "Fracht nicht gespeichert");
        zem::NeUnlock(Value(header));
    }
}

// The dialog's rows from the top.
zem::PageDef freightRows()
{
    zem::PageDef page;
    page.rows = {field("Absender :", "FABS1", 0), field(":", "FABS2", 0), field(":", "FABS3", 0),
                 field(":", "FABS4", 0), field("Bestellung :", "FBESTELL", 0), empty(),
                 field("Bezeichnung :", "FBEZ1", 0), field(":", "FBEZ2", 0), field("Gewicht :", "FGEWICHT", 0),
                 empty(), field("Kunde :", "FKUNDE1", 0), field(":", "FKUNDE2", 0), field(":", "FKUNDE3", 0),
                 field(":", "FKUNDE4", 0), empty(), field("Text :", "FTEXT1", 0), field(":", "FTEXT2", 0),
                 empty(), field("Endladestation :", "FSTATION", 0), checkBox("Frei Haus :", "FHAUS"),
                 checkBox("Stückgut :", "FSTUECKGUT"), checkBox("Express :", "FEXPRESS"),
                 checkBox("Unfrei :", "FUNFREI"), checkBox("Frei :", "FFREI"), field("Vermerk :", "FVERMERK", 0),
                 field("Versand :", "FVERSAND", 0)};
    page.labelX = 5;
    page.labelWidth = 130;
    page.fieldX = 140;
    return page;
}

// Holds the list while the dialog is open and gives it back, with the dialog's registration, on every
// way out (also when the dialog was closed from outside, as at the program's end).
class ListHeld {
public:
    ListHeld() { zem::MskModal(Value(kListMask)); }
    ~ListHeld()
    {
        zem::MskModal(Value(kListMask), false);
        zem::Mskdel(Value(kMask));
    }
    ListHeld(const ListHeld&) = delete;
    ListHeld& operator=(const ListHeld&) = delete;
};

}  // namespace

bool WpLsFracht()
{
    OXA_PROC("WPLSFRACHT");
    if (zem::listwin::showOpen(kMask))
        return false;
    const std::string header = trimmed(zem::MskAliasget(Value(kNotes), Value(slot::WLSCH)));
    const std::string addresses = trimmed(zem::MskAliasget(Value(kNotes), Value(slot::Adressen)));
    dbe::WorkArea* head = header.empty() ? nullptr : dbe::areaByAlias(header);
    auto list = zem::XbpZemDialog::of(zem::MskGet(Value(kListMask)));
    // Without an open list and a current note there is nothing to fill in.
    if (!list || !head || head->eof())
        return false;
    const uint32_t rec = head->recNo();
    bool confirmed = false;
    {
        ListHeld held;
        zem::GuiOpen o;
        o.titel = Value("Speditionsauftrag");
        o.task = Value(false);
        o.disp = Value(false);
        o.profil = Value(kMask);
        o.pobj = Value(list);
        auto d = zem::GuiStdOPen(o);
        d->cargo = Value::array({Value(double(rec)), Value(double(rec)), Value(header)});
        auto ended = std::make_shared<bool>(false);
        auto ok = std::make_shared<bool>(false);
        d->setSlot("close", [ended, ok](const Value&, const Value&, xbp::XbpPart&) {
            *ended = true;
            *ok = false;
            return Value();
        });
        propose(header, *head, addresses);

        const zem::PageDef page = freightRows();
        // The rows name the header's alias themselves; the group carries none (it would be taken twice).
        auto grp = zem::listwin::maskGroup(*d, Value(kMask), std::string(), page.labelWidth + 10);
        const std::vector<Value> controls = zem::layPageRows(*grp, header, page);
        zem::listwin::fitWindow(*d, *grp);
        // The dialog cannot be made smaller than its rows.
        d->setMember("minSize", Value::array({Value(double(d->currentSize().w)), Value(double(d->currentSize().h))}));
        zem::ZemDialogStatResize(*d);

        const xbp::PartRef area = d->drawingArea();
        auto button = std::make_shared<xbp::XbpPushButton>();
        button->caption = Value(kOkBitmap);
        button->autoSize = true;
        button->group = 2;
        button->tabStop = true;
        button->configure(area, nullptr,
                          {int(zem::ZemDef().fs(zem::fs::ButtonOffset).toNum()), area->currentSize().h - 25}, {}, {},
                          true);
        button->create();
        button->setFontCompoundName("8.Helv.normal");
        button->setSlot("activate", [ended, ok](const Value&, const Value&, xbp::XbpPart&) {
            *ended = true;
            *ok = true;
            return Value();
        });

        zem::listwin::controllerOver(d);
        zem::ZemMskNew(*d, Value(), Value(), Value(), Value(), Value(), Value(list));
        d->show();
        xbp::setAppFocus(d);
        zem::ZemReadData(*d);
        // The typing starts in the sender's first line.
        if (auto first = xbp::partFromValue(controls.empty() ? Value() : controls.front())) {
            first->setInputFocus();
            xbp::setAppFocus(first);
        }
        if (auto& h = hook())
            h(d);
        while (!*ended && d->isCreated()) {
            const Value ev = zem::ZemAppEvent(Value(kWaitStep));
            if (ev.isArray() && ev.arrayLen() >= 2 && int(ev[0].toNum()) == xbe::P_Keyboard) {
                const int key = int(ev[1].toNum());
                if (key == xbe::K_ENTER) {
                    *ok = true;
                    break;
                }
                if (key == xbe::K_ESC)
                    break;
            }
        }
        confirmed = *ok;
        if (confirmed && d->isCreated() && head->goTo(rec))
            zem::ZemWriteData(*d, Value(header));
    }
    if (!confirmed)
        return false;
    head->goTo(rec);
    head->refresh();
    WpLsch(Value("F"));
    return true;
}

FreightOrderHook setFreightOrderHook(FreightOrderHook h)
{
    FreightOrderHook before = std::move(hook());
    hook() = std::move(h);
    return before;
}

}  // namespace w32::documents
