#include "W32/addresses/extraaddresses.h"

#include "W32/addresses/references.h"
#include "W32/addresses/sublists.h"
#include "W32/addresses/tablelocks.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/guithread.h"

#include <cstdlib>

namespace w32::addresses {

using namespace zem;
using namespace zem::listwin;
using sublist::given;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kAddressList = "2000";
constexpr const char* kRights = "7020107";
constexpr int kBrowse = 2001;
constexpr const char* kUnlinkTip = "Adressverknüpfung löschen";
constexpr int kUnlinkImage = 10;
constexpr size_t kRefWidth = 10;

// The kind letter a kind argument stands for: blank (or none) is an invoice address.
std::string kindLetter(const Value& kind)
{
    const std::string k = kind.isString() ? xb::upperAscii(xb::trimBlanks(kind.asStr())) : std::string();
    return k.empty() ? "R" : k.substr(0, 1);
}

// The field of a document that links an extra address of the kind.
const char* linkField(const std::string& kind) { return kind == "L" ? "DATAREFNR1" : "DATAREFNR2"; }

std::string cargoAlias(const XbpZemDialog& d) { return sublist::cargoAlias(d.cargo); }

PageDef extraRows()
{
    using namespace pagerow;
    return rowsFromTop(120, {field("Kunden-Nr. :", "KUNR", 0),
                             field("Anrede :", "ANREDE", 0),
                             field("Vorname :", "VORNAME", 0),
                             field("Nachname :", "NAME", 0),
                             field("Bezeichnung   :", "ZUSATZ", 30),
                             field("Bezeichnung II : ", "ZUSATZII", 30),
                             field("Strasse : ", "STRASSE", 30),
                             field("PLZ : ", "PLZ", 8),
                             field("Ort : ", "ORT", 30),
                             comboOfKind("Land : ", "LCODE", 30, 1),
                             empty(),
                             field("Telex :", "TELEX", 0),
                             field("Telefax :", "TELEFAX", 0),
                             field("Funktelefon :", "TELEFON_A", 0),
                             field("Telefon 2 :", "TELEFON_2", 0),
                             field("Telefon :", "TELEFON", 0),
                             empty(),
                             linked("E-Mail : ", "EMAIL", 50, LabelLink::Email),
                             linked("WWW : ", "WWW", 50, LabelLink::Web),
                             empty(),
                             field("Bemerkung : ", "BEMERK", 50)});
}

// What a list of the extra addresses works with beyond its window.
struct Scope {
    std::string alias;        // AzAdr
    std::string owner;        // the parent's work area
    std::string ownerField;   // the owner's field that names the address: DATAREFNR or the customer DATAREFNRK
    std::string kind;         // "R" or "L"
    int parentBrowse = 0;     // a document list's browse number, 0 for none
    bool fromAddresses = true;

    // The owner key of the parent's current record: the address's identity and the kind.
    std::string key() const { return refs::fit(xb::trimBlanks(fieldOf(owner, ownerField.c_str()).toStr()), kRefWidth) + kind; }
};

// A new extra address starts as a copy of the owner address (from the address list) or of the document
// list's current address, and belongs to the owner key.
Value newExtra(const Scope& s)
{
    return Value(xb::makeBlock(
        [s](Args) {
            std::string source;
            if (s.fromAddresses) {
                source = s.owner;
            } else if (s.parentBrowse) {
                const Value filed = MskAliasget(Value(s.parentBrowse), Value(slot::Adressen));
                source = filed.isString() ? filed.asStr() : std::string();
            }
            if (dbe::WorkArea* from = refs::areaOf(Value(source)); from && !from->eof())
                // A refused value is raised through the error block.
                (void)CopyRec(Value(source), Value::array({Value("DATAREFNRK"), Value("KUNR")}), Value(),
                              Value(s.alias));
            putField(s.alias, "DATAREFNRK", Value(s.key()));
            if (s.fromAddresses || !source.empty())
                putField(s.alias, "KUNR", Value(""));
            return Value();
        },
        "{|| CopyRec(cOwner, {'DATAREFNRK', 'KUNR'}), (cAlias)->DataRefNrK := cKey, (cAlias)->Kunr := ''}"));
}

// The list's delete: an extra address a document still links stays (message 2682 names the document).
Value guardedDelete(const std::string& alias)
{
    return Value(xb::makeBlock(
        [alias](Args a) {
            const std::string ref = xb::trimBlanks(fieldOf(alias, "DATAREFNR").toStr());
            if (const std::string doc = ref.empty() ? std::string() : linkingDocument(ref); !doc.empty()) {
                Mess(Value(kStillLinked), Value(doc));
                return Value(false);
            }
            auto b = XbpZemBrowse::of(arg(a, 0));
            return Value(NeDelete(Value(alias), Value(true), Value(), Value(), b ? b->m(TB::TBSearchFile) : Value()));
        },
        "{|oBrowse| IIf(lLinked, (Mess(2682, cDocument), .F.), NeDelete(cAlias, .T.,,, oBrowse:TBSearchFile))}"));
}

// Writes value into the kind's link field of the current record of parentAlias under its lock; a refused
// lock (message 102) is followed by message refused, and nothing is written.
bool writeLink(const Value& parentAlias, const std::string& kind, const Value& value, int refused)
{
    dbe::WorkArea* head = refs::areaOf(parentAlias);
    if (!head || head->eof())
        return false;
    const std::string alias = xb::trimBlanks(parentAlias.asStr());
    RecordHold hold(alias);
    if (!hold.lock()) {
        Mess(Value(refused));
        return false;
    }
    putField(alias, linkField(kind), value);
    NeCommitOrLog(Value(alias), "Zusatzadresse nicht gespeichert");
    return true;
}

void refreshRow(const Value& parentBrowse)
{
    if (!parentBrowse.isNumeric())
        return;
    if (auto b = XbpZemBrowse::find(parentBrowse); b && b->isCreated())
        b->refreshCurrent();
}

// The list's window on which a block runs, as long as it is open.
using WeakWindow = std::weak_ptr<XbpZemDialog>;

// From a document list: choosing a row links it, and the button after the bar's last one unlinks.
void linkFromDocument(const ListWindow& w, const Scope& s)
{
    auto b = XbpZemBrowse::of(w.browse);
    if (!b)
        return;
    WeakWindow weak = w.dialog;
    const Value choose(xb::makeBlock(
        [s, weak](Args) {
            if (auto d = weak.lock())
                AdrRUeadr(Value(s.alias), Value(s.owner), Value(s.kind), Value(s.parentBrowse), Value(d));
            return Value();
        },
        "{|| AdrRUeadr(cAlias, cOwner, cKind, nParentBrowse, oDlg)}"));
    w.dialog->m(ZM::ZemSelectFunc) = choose;
    b->setSlot("itemSelected", choose);
    if (auto button = xbp::partFromValue(barControl(w.browse, kUnlinkTip))) {
        button->setFontCompoundName("8.Helv.normal");
        button->setSlot("activate", Value(xb::makeBlock(
                                        [s](Args) {
                                            AdrDeleadr(Value(s.owner), Value(s.kind), Value(s.parentBrowse));
                                            return Value();
                                        },
                                        "{|| AdrDeleadr(cOwner, cKind, nParentBrowse)}")));
    }
}

// After the browse is built: the scope of the owner key, following the parent, the record mask with its
// new-record block, the guarded delete and, under a document list, choosing and unlinking.
void completeList(ListWindow& w, Scope s, const std::string& parent, const std::string& mask,
                  const std::string& recordMask)
{
    auto b = XbpZemBrowse::of(w.browse);
    if (!b)
        return;
    s.alias = w.alias;
    b->TbSetFilter(Value(xb::makeBlock([s](Args) { return Value(fieldOf(s.alias, "DATAREFNRK").toStr() == s.key()); },
                                       "{|| (cAlias)->DataRefNrK == cKey}")),
                   Value(xb::makeBlock([s](Args) { return Value(s.key()); }, "{|| cKey}")), Value(w.dialog));
    std::weak_ptr<XbpZemBrowse> weak = b;
    MskSetCodeblock(Value(parent), Value(xb::makeBlock(
                                       [weak](Args) {
                                           if (auto br = weak.lock())
                                               br->TbCheckAcess();
                                           return Value();
                                       },
                                       "{|| oBrowse:TbCheckAcess()}")),
                    Value(mask));
    AdrAdrM(Value(w.dialog), w.browse, Value(recordMask), Value(w.alias), w.rights);
    MskNewFunc(Value(recordMask), newExtra(s));
    b->TbDelModusfunc(guardedDelete(w.alias));
    if (!s.fromAddresses)
        linkFromDocument(w, s);
}

}  // namespace

void AdrRadr(const Value& parentMask, const Value& kindArg, const Value& parentBrowse, const Value& rightsKey)
{
    OXA_PROC("ADRRADR");
    const std::string parent = given(parentMask, kAddressList);
    // The mask name keeps the kind as given, a blank one too.
    const std::string mask = parent + "_ADR_" + (kindArg.isString() ? kindArg.asStr() : std::string("R"));
    const std::string recordMask = mask + "M";
    const std::string kind = kindLetter(kindArg);
    if (sublist::frontOpen(mask))
        return;
    auto parentWindow = XbpZemDialog::of(MskGet(Value(parent)));
    if (!parentWindow || cargoAlias(*parentWindow).empty())
        return;
    Scope s;
    s.owner = cargoAlias(*parentWindow);
    s.kind = kind;
    s.fromAddresses = parent == kAddressList;
    s.ownerField = s.fromAddresses ? "DATAREFNR" : "DATAREFNRK";
    s.parentBrowse = parentBrowse.isNumeric() ? int(parentBrowse.asNum())
                     : parentBrowse.isString() ? std::atoi(parentBrowse.asStr().c_str())
                                               : 0;
    const std::string title = kind == "L" ? "Lieferanschriften" : "Rechnungsanschriften";
    ListDef def{
        .function = "ADRRADR",
        .table = "AzAdr",
        .title = title.c_str(),
        .mask = mask.c_str(),
        .browse = kBrowse,
        .rightsKey = kRights,
        .windowMenu = false,
        .history = false,
        .recordMask = recordMask.c_str(),
    };
    if (!s.fromAddresses)
        def.bar = {BarControl{.bitmap = kUnlinkImage, .tip = kUnlinkTip}};
    ListCall call;
    call.rightsKey = Value(given(rightsKey, kRights));
    call.owner = Value(parentWindow);
    // The list's order is the owner key, which its scope seeks.
    call.beforeBrowse = [](ListWindow& w) {
        if (dbe::WorkArea* wa = dbe::areaByAlias(w.alias))
            if (dbe::OrderLayer* orders = dbe::OrderLayer::of(*wa))
                orders->setFocus(*wa, orders->orderByName("AZREF"));
    };
    call.between = [s, parent, mask, recordMask](ListWindow& w) { completeList(w, s, parent, mask, recordMask); };
    openList(def, call);
}

void AdrAdrM(const Value& list, const Value& browse, const Value& mask, const Value& aliasArg, const Value& rights)
{
    OXA_PROC("ADRADRM");
    const std::string alias = aliasOr(aliasArg);
    if (!dbe::areaByAlias(alias))
        return;
    auto d = buildRecordMask(list, browse, mask, alias, rights, extraRows());
    if (!d)
        return;
    auto number = XbpGet::of(controlOf(*d->drawingArea(), alias + "->KUNR"));
    if (!number)
        return;
    WeakWindow weak = d;
    number->m(GM::postBlock) = Value(xb::makeBlock(
        [weak, alias, browse](Args a) {
            auto w = weak.lock();
            return Value(AdrcopyZAdr(arg(a, 0), w ? Value(w) : Value(), Value(alias), browse));
        },
        "{|oGet| AdrcopyZAdr(oGet, oDlg, cAlias, oBrowse)}"));
}

bool AdrcopyZAdr(const Value& fieldArg, const Value& dialog, const Value& aliasArg, const Value& browse)
{
    OXA_PROC("ADRCOPYZADR");
    auto field = XbpGet::of(fieldArg);
    if (!field)
        return true;
    const std::string number = xb::upperAscii(xb::trimBlanks(field->editBuffer()));
    if (number.empty())
        return true;
    LookupArea addresses(xb::resolvePath(GenFname("Adressen")));
    dbe::WorkArea* adr = addresses.area();
    const int numberPos = adr ? adr->fieldPos("KUNR") : 0;
    if (!numberPos)
        return true;
    // The whole number: one longer than the field would be cut to another customer's.
    const size_t width = adr->field(numberPos).len;
    if (number.size() > width || !refs::seekUnder(*adr, "ADRKUNR", refs::fit(number, width)))
        return false;
    const std::string alias = aliasOr(aliasArg);
    {
        RecordHold hold(alias);
        if (!hold.lock())
            return true;
        // A refused value is raised through the error block.
        (void)CopyRec(Value(adr->alias()), Value::array({Value("KUNR"), Value("DATAREFNRK")}), Value(), Value(alias));
        putField(alias, "KUNR", Value(""));
        NeCommitOrLog(Value(alias), "Zusatzadresse nicht gespeichert");
    }
    if (auto d = XbpZemDialog::of(dialog))
        ZemReadData(*d);
    if (auto b = XbpZemBrowse::of(browse); b && b->isCreated())
        b->refreshAll();
    return true;
}

void AdrRUeadr(const Value& alias, const Value& parentAlias, const Value& kind, const Value& parentBrowse,
               const Value& list)
{
    OXA_PROC("ADRRUEADR");
    dbe::WorkArea* extra = refs::areaOf(alias);
    if (!extra || extra->eof())
        return;
    if (!writeLink(parentAlias, kindLetter(kind), Value(refs::fieldText(*extra, "DATAREFNR")), kLinkRefused))
        return;
    refreshRow(parentBrowse);
    // Closed once the choice that led here has been handled: the browse that reported it goes with the list.
    WeakWindow weak = XbpZemDialog::of(list);
    xbp::postToGui([weak] {
        if (auto d = weak.lock())
            d->callSlot("close");
    });
}

void AdrDeleadr(const Value& parentAlias, const Value& kind, const Value& parentBrowse)
{
    OXA_PROC("ADRDELEADR");
    if (writeLink(parentAlias, kindLetter(kind), Value(""), kUnlinkRefused))
        refreshRow(parentBrowse);
}

std::string linkingDocument(const std::string& ref)
{
    // The header tables of the document kinds, their names and number fields.
    static const struct {
        const char* table;
        const char* name;
        const char* number;
    } kHeaders[] = {{"Wrech", "Rechnung", "RECHNUNG"},
                    {"Wgut", "Gutschrift", "GUTSCHRIFT"},
                    {"WAuftrag", "Auftrag", "NUMMER"},
                    {"WLSCH", "Lieferschein", "NUMMER"},
                    {"WBestell", "Bestellung", "BESTNR"}};
    const std::string wanted = xb::trimBlanks(ref);
    for (const auto& h : kHeaders) {
        const std::string path = GenFname(h.table);
        if (!xb::fileExists(path))
            continue;
        LookupArea headers(xb::resolvePath(path));
        dbe::WorkArea* wa = headers.area();
        if (!wa)
            continue;
        const int delivery = wa->fieldPos("DATAREFNR1"), invoice = wa->fieldPos("DATAREFNR2");
        if (!delivery && !invoice)
            continue;
        if (dbe::OrderLayer* orders = dbe::OrderLayer::of(*wa))
            orders->setFocus(*wa, 0);
        for (wa->goTop(); !wa->eof(); wa->skip()) {
            if (wa->deleted())
                continue;
            if ((delivery && xb::trimBlanks(wa->fieldGet(delivery).toStr()) == wanted) ||
                (invoice && xb::trimBlanks(wa->fieldGet(invoice).toStr()) == wanted))
                return std::string(h.name) + " " + xb::trimBlanks(refs::fieldText(*wa, h.number));
        }
    }
    return {};
}

void registerExtraAddresses()
{
    xb::registerFunction("AdrRadr", [](Args a) {
        AdrRadr(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("AdrAdrM", [](Args a) {
        AdrAdrM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
    xb::registerFunction("AdrcopyZAdr",
                         [](Args a) { return Value(AdrcopyZAdr(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3))); });
    xb::registerFunction("AdrRUeadr", [](Args a) {
        AdrRUeadr(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
    xb::registerFunction("AdrDeleadr", [](Args a) {
        AdrDeleadr(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
}

}  // namespace w32::addresses
