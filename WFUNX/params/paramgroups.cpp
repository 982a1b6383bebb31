#include "WFUNX/params/paramgroups.h"

#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/dictionary/memodialog.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/params/upcalls.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/mailpassword.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/userparams.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemmailtables.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"

#include <functional>
#include <utility>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using namespace pagerow;
using namespace paramgroup;

namespace {

// The editor's own work areas: one editor is open at a time (one mask name for every group).
constexpr const char* kValuesAlias = "MVAL006";
constexpr const char* kUserAlias = "PUSR006";
constexpr const char* kValuesTable = "MValues";
constexpr const char* kUserClosed = "ZemEditUserClosed";
// The record pages' field column, their labels ending 10 pixels before it: room for the longest label
// ("Lieferaten synchronisieren :") in the program's font.
constexpr double kFieldColumn = 190;
// The mail and import pages' labels are longer ("User Aufgaben via Datenserver :").
constexpr double kWideFieldColumn = 230;
constexpr const char* kTestMailCaption = "Test-Mail";
constexpr const char* kTestMailFont = "8.Helv.normal";
constexpr double kButtonGap = 5;
constexpr size_t kEntryCount = 9;

PageDef pageWith(double fieldColumn, std::vector<PageRow> rows)
{
    PageDef p;
    p.mask = kPageMask;
    p.labelX = 5;
    p.labelWidth = fieldColumn - 10;
    p.fieldX = fieldColumn;
    p.rows = std::move(rows);
    return p;
}

PageRow triple(std::string label, std::string first, std::string second, std::string third, int len,
               std::string pict)
{
    PageRow r = field(std::move(label), std::move(first), len, pict);
    r.field2 = std::move(second);
    r.len2 = len;
    r.pict2 = pict;
    r.field3 = std::move(third);
    r.len3 = len;
    r.pict3 = std::move(pict);
    return r;
}

// A page beside the list: how its group box lies and which row takes the focus.
struct GroupPage {
    const PageDef& def;
    bool inset;
    size_t focusRow;
};

// What a page adds once its rows are laid (the mail page's button and password field).
using PageExtras = std::function<void(XbpZemStatic& grp, const std::vector<Value>& controls, const std::string& alias)>;

// Builds a record page beside the list window: "Maske " + the list's title, a child of the list that
// follows its record and closes with it, shown with the focus in its focus row.
void openGroupPage(const GroupPage& page, const Value& list, const Value& browse, const Value& maskArg,
                   const Value& aliasArg, const Value& rights, const PageExtras& extras = {})
{
    OXA_PROC("ZEMEDITPAGE");
    if (!XbpZemDialog::of(list))
        return;
    const std::string alias = listwin::aliasOr(aliasArg);
    const Value mask = maskArg.isString() ? maskArg : Value(kPageMask);
    LayoutCursor cursor;
    auto d = listwin::openRecordMask(list, mask, alias);
    const xbp::PartRef drawing = d->drawingArea();
    const xbp::XbPoint at = drawing->currentPos();
    const xbp::XbSize size = drawing->currentSize();
    const double dx = page.inset ? ZemDef().fs(fs::Margin).toNum() : 0;
    const double dy = page.inset ? ZemDef().fs(fs::SizeAllowance).toNum() : 0;
    GroupArgs g;
    g.owner = Value(drawing);
    g.x = Value(at.x + dx);
    g.y = Value(at.y + dy);
    g.lx = Value(size.w - dx);
    g.ly = Value(size.h - dy);
    g.maske = mask;
    std::shared_ptr<XbpZemStatic> grp = GrpStdOPen(g);
    const std::vector<Value> controls = layPageRows(*grp, alias, page.def);
    if (extras)
        extras(*grp, controls, alias);
    fitPageWindow(*d);
    auto controller = listwin::controllerOver(d);
    ZemMskNew(*d, Value(controller), Value(true), rights, Value(alias), browse, list);
    const Value focus = page.focusRow < controls.size() ? controls[page.focusRow] : Value();
    if (!focus.isNil())
        MskSetFirstget(mask, focus);
    // Once the new size is in place, the group and the button row take their places as on any resize.
    d->post(xb::xbe::P_Resize);
    MsKStd(list, mask, browse, Value(alias));
    MskDisp(mask);
    focusOnceVisible(*d, xbp::partFromValue(focus));
}

std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

// The password field shows no echo; the record keeps the password sealed (the mail send opens it), and
// the change history sees the sealed text only.
void sealPasswordField(const std::shared_ptr<XbpGet>& get, const std::string& alias, int shownLength)
{
    if (!get)
        return;
    get->unReadable = true;
    get->refresh();
    std::weak_ptr<XbpGet> weak = get;
    get->dataLink = Value(xb::makeBlock(
        [alias, weak, shownLength](Args a) -> Value {
            if (a.empty() || a[0].isNil()) {
                std::string password;
                openMailPassword(trimmed(listwin::fieldOf(alias, "MAILPASS")), password);
                return Value(xb::padR(password, size_t(shownLength)));
            }
            const std::string typed = xb::trimBlanks(a[0].toStr());
            std::string stored;
            if (!typed.empty() && !isSealedMailPassword(typed)) {
                std::string error;
                stored = sealMailPassword(typed, &error);
                if (stored.empty()) {
                    // Never stored in clear: the record keeps the password it had.
                    ZemWriteEp(-1, "Mail-Kennwort nicht gespeichert: " + error, "E-Mail");
                    Mess(Value(getmsg::WriteFailed));
                    return Value();
                }
            } else {
                stored = typed;
            }
            listwin::putField(alias, "MAILPASS", Value(stored));
            if (auto g = weak.lock())
                g->m(GM::value) = Value(stored);
            return Value(stored);
        },
        "{|x| iif(x == NIL, MailPassOpen(" + alias + "->MAILPASS), " + alias + "->MAILPASS := MailPassSeal(x))}"));
    get->SetData(Args());
}

void mailExtras(XbpZemStatic& grp, const std::vector<Value>& controls, const std::string& alias)
{
    const std::vector<PageRow>& rows = mailPage().rows;
    for (size_t i = 0; i < rows.size() && i < controls.size(); ++i) {
        auto get = XbpGet::of(controls[i]);
        if (!get)
            continue;
        if (xb::upperAscii(rows[i].field) == "MAILPASS")
            sealPasswordField(get, alias, rows[i].len);
        if (xb::upperAscii(rows[i].field) != "FROMADR")
            continue;
        const xbp::XbPoint pos = get->currentPos();
        const xbp::XbSize size = get->currentSize();
        auto button = std::make_shared<xbp::XbpPushButton>();
        button->caption = Value(kTestMailCaption);
        button->autoSize = true;
        button->configure(grp.self(), nullptr, {int(pos.x + size.w + kButtonGap), pos.y}, {0, size.h}, {}, true);
        button->setFontCompoundName(kTestMailFont);
        button->create();
        button->setSlot("activate", Value(xb::makeBlock(
                                        [](Args) {
                                            sendTestMail();
                                            return Value();
                                        },
                                        "{|| ZemSendTestMail()}")));
        button->show();
    }
}

// The user's record of ParamUsr, appended up to it under the file lock when the table ends before it.
bool goUserRecord(const std::string& alias, uint32_t record)
{
    if (record == 0)
        return false;
    dbe::WorkArea* area = dbe::areaByAlias(alias);
    if (!area)
        return false;
    if (area->lastRec() < record) {
        if (!NeFLock(Value(alias)))
            return false;
        const int keep = dbe::Select();
        dbe::DbSelectArea(alias);
        bool ok = true;
        while (ok && dbe::LastRec() < record)
            ok = dbe::DbAppend(false);
        ok = NeCommit(Value(alias)) && ok;
        NeUnlock(Value(alias));
        dbe::DbSelectArea(keep);
        if (!ok)
            return false;
    }
    return area->goTo(record) && area->recNo() == record;
}

Value groupColumns(const ParamGroup& group)
{
    std::vector<Value> out;
    for (const ParamColumn& c : group.columns)
        out.push_back(Value::array({Value(c.code), Value(c.picture), Value(c.heading)}));
    return Value::array(std::move(out));
}

// After the user group's window has closed: its per-user table closes, and the values it saved take
// effect without a new login.
void userGroupClosed()
{
    NeUse(Value(), Value(kUserAlias));
    ZemGetUSrParameter();
}

}  // namespace

const PageDef& mailPage()
{
    static const PageDef page = pageWith(
        kWideFieldColumn,
        {field("E-Mail Support :", "EmailZem", 50), checkBox("Fehlerkopie an Support:", "FehlerP"),
         field("E-Mail Programm Admin :", "fromAdr", 50), checkBox("Fehlerkopie an Admin:", "FehlerA"),
         field("SMTP Host :", "MailServer", 50), field("SMTP User :", "MailUser", 50),
         field("SMTP Pass :", "MailPass", 50), field("POP3 Host :", "Pop3Host", 50), empty(),
         field("Temp-Verzeichnis :", "TempDir", 50), empty(),
         checkBox("User Aufgaben via Datenserver :", "PdataServU"), field("Port :", "SocketPort", 6),
         field("IP Adresse Server :", "SocketIPS", 15), field("Server hört auf IP :", "SocketBind", 39), empty(),
         triple("Hintergrund :", "Red", "green", "blue", 6, "99999"), field("Formulare :", "Formulare", 10),
         field("Fax-Drucker :", "FaxDrucker", 50), checkBox("Protokoll Meldungen :", "MPMessage"),
         field("Table Refresh (sec) :", "TRefresh", 10), checkBox("DB Historie :", "Dbhistorie")});
    return page;
}

const PageDef& userPage(bool withWindowSwitch)
{
    auto make = [](bool withSwitch) {
        std::vector<PageRow> rows = {checkBox("Zebra Muster :", "Zebra"), checkBox("Meldungen zentral :", "Zentral")};
        if (withSwitch)
            rows.push_back(checkBox("Fenster reduzieren :", "FensterR"));
        for (PageRow r : {checkBox("Negaitv Farbkennung :", "Negativ"), checkBox("Direkt Druck :", "Direktprn"),
                          checkBox("Umsatz Vorschau :", "UmsatzPre"), empty(),
                          checkBox("Artikel synchronisieren :", "WaSynch"),
                          checkBox("Lieferaten synchronisieren :", "AlSynch"),
                          checkBox("Kunden synchronisieren :", "AkSynch"), field("Ihr Name :", "Iname", 0),
                          field("Ihr Zeichen :", "Izeichen", 0), field("Ihre E-MAil-Adresse :", "Email", 0),
                          field("Ihre Vertreter-Nr :", "VerNr", 0), empty(), field("Telefon Anwahl :", "Telewahl", 0),
                          field("Telefon Speed :", "Speed", 5, "99999"), field("Telefon Port :", "TelePort", 2, "99"),
                          field("Telefon Delay :", "TeleDelay", 6, "999999")})
            rows.push_back(std::move(r));
        return pageWith(kFieldColumn, std::move(rows));
    };
    static const PageDef with = make(true), without = make(false);
    return withWindowSwitch ? with : without;
}

const PageDef& importPage()
{
    static const PageDef page = pageWith(
        kWideFieldColumn, {field("Importverzeichnis Rohdaten :", "ImportV", 50), field("Dateiname Rohdaten :", "ImportF", 50),
                           field("Importverzeichnis Stationen :", "ImportSTv", 50),
                           field("Dateiname Stationen :", "ImportStF", 50),
                           // Shared by the subscriber-list imports, whose dialogs do not edit them.
                           field("Abo-Artikel Importe :", "AutoAstip", 15), field("Gruppe Importe :", "AutoGII", 10),
                           field("Gruppe 2 Importe :", "AutoGIII", 10)});
    return page;
}

const PageDef& vatPage()
{
    static const PageDef page =
        pageWith(kFieldColumn, {field("Mehrwertsteuer-Satz 2 :", "MwSt_2", 8, "@Z 9,999.99%"),
                                field("Mehrwertsteuer-Satz 1 :", "MwSt_1", 8, "@Z 9,999.99%"),
                                field("Primärer MwSt-Satz [1/2] :", "PrimMwSt", 3)});
    return page;
}

const PageDef& datevPage()
{
    static const PageDef page = pageWith(
        kFieldColumn, {field("Start Geschäftsjahr :", "StartGjMon", 3), checkBox("RG Warenausgang :", "DatevAn"),
                       checkBox("RG Wareneingang :", "OPKDatev"), checkBox("Zahlungseingang :", "ZEDatev"),
                       checkBox("Zahlungsausgang :", "ZADatev"), checkBox("Gutschriften in OP :", "GutInOp"),
                       field("Mandant :", "Mandant", 8), field("Berater :", "Berater", 8)});
    return page;
}

const PageDef& orderPage()
{
    static const PageDef page = [] {
        PageDef p;
        p.title = "Anwendungsparameter Auftragswesen";
        p.mask = "150";
        p.rightsKey = "000060114";
        // The lowest row stays empty.
        p.rows = {field("Profil E-Mail RG : ", "RGEMAILP", 50), empty()};
        return p;
    }();
    return page;
}

void ZemEdit99Values(const Value& list, const Value& browse, const Value& mask, const Value& alias, const Value& rights)
{
    openGroupPage({mailPage(), true, 0}, list, browse, mask, alias, rights, mailExtras);
}

void ZemEdit100Values(const Value& list, const Value& browse, const Value& mask, const Value& aliasArg,
                      const Value& rights)
{
    const std::string alias = listwin::aliasOr(aliasArg);
    const dbe::WorkArea* area = dbe::areaByAlias(alias);
    const bool withSwitch = area && area->fieldPos("FENSTERR") > 0;
    openGroupPage({userPage(withSwitch), false, 0}, list, browse, mask, Value(alias), rights);
}

void ZemEdit101Values(const Value& list, const Value& browse, const Value& mask, const Value& alias, const Value& rights)
{
    openGroupPage({importPage(), true, 0}, list, browse, mask, alias, rights);
}

void ZemEdit104Values(const Value& list, const Value& browse, const Value& mask, const Value& alias, const Value& rights)
{
    openGroupPage({vatPage(), true, 0}, list, browse, mask, alias, rights);
}

void ZemEdit106Values(const Value& list, const Value& browse, const Value& mask, const Value& alias, const Value& rights)
{
    openGroupPage({datevPage(), false, 1}, list, browse, mask, alias, rights);
}

const std::vector<ParamGroup>& paramGroups()
{
    // The text groups show the first line of each text.
    static const std::vector<ParamGroup> groups = {
        {1, "Mailparameter", Beside::Page, ZemEdit99Values, {},
         {{"MAILSERVER", "", "SMTP Host"}, {"FROMADR", "", "E-Mail Admin"}, {"EMAILZEM", "", "E-Mail Support"}}},
        {100, "Benutzerparameter", Beside::Page, ZemEdit100Values, {},
         {{"ParamUsrField('INAME')", "", "Ihr Name"}, {"ParamUsrField('IZEICHEN')", "", "Ihr Zeichen"},
          {"ParamUsrField('EMAIL')", "", "E-Mail-Adresse"}}},
        {101, "Importparameter", Beside::Page, ZemEdit101Values, {},
         {{"IMPORTV", "", "Importverzeichnis Rohdaten"}, {"IMPORTF", "", "Dateiname Rohdaten"}}},
        {102, "Konditionen", Beside::Conditions, nullptr, {},
         {{"VKONDITION", "", "Versand"}, {"LKONDITION", "", "Lieferung"}, {"ZKONDITION", "", "Zahlung"},
          {"RABPCT", "@Z 9,999.99", "Rabatt %"}}},
        {103, "Rechnungstexte", Beside::Texts, nullptr, {{"R_textK", "K", "Rechnungskopf"}, {"R_textE", "E", "Rechnungsfuss"}},
         {{"MEMOLINE(R_TEXTK, 60, 1)", "", "Rechnungskopf"}, {"MEMOLINE(R_TEXTE, 60, 1)", "", "Rechnungsfuss"}}},
        {104, "MwSt.", Beside::Page, ZemEdit104Values, {},
         {{"MWST_1", "@Z 9,999.99", "MwSt 1"}, {"MWST_2", "@Z 9,999.99", "MwSt 2"}, {"PRIMMWST", "", "Primär"}}},
        {106, "Datevübergabe", Beside::Page, ZemEdit106Values, {},
         {{"MANDANT", "", "Mandant"}, {"BERATER", "", "Berater"}, {"STARTGJMON", "", "Start Geschäftsjahr"}}},
        {107, "Bestelltext", Beside::Texts, nullptr, {{"Best_textE", "E", "Bestellfuss"}},
         {{"MEMOLINE(BEST_TEXTE, 60, 1)", "", "Bestellfuss"}}},
        {108, "Auftragstexte", Beside::Texts, nullptr, {{"B_textK", "K", "Auftragskopf"}, {"B_textE", "E", "Auftragsfuss"}},
         {{"MEMOLINE(B_TEXTK, 60, 1)", "", "Auftragskopf"}, {"MEMOLINE(B_TEXTE, 60, 1)", "", "Auftragsfuss"}}},
        {109, "Angebotstexte", Beside::Texts, nullptr, {{"A_textK", "K", "Angebotskopf"}, {"A_textE", "E", "Angebotsfuss"}},
         {{"MEMOLINE(A_TEXTK, 60, 1)", "", "Angebotskopf"}, {"MEMOLINE(A_TEXTE, 60, 1)", "", "Angebotsfuss"}}},
        {1500, "Trommelerinnerung", Beside::Texts, nullptr, {{"TrommelE", "E", "Trommel"}},
         {{"MEMOLINE(TROMMELE, 60, 1)", "", "Trommel"}}},
    };
    return groups;
}

const ParamGroup* paramGroup(int group)
{
    for (const ParamGroup& g : paramGroups())
        if (g.group == group)
            return &g;
    return nullptr;
}

void ZemEditValues(const Value& groupArg, const Value& keyArg)
{
    OXA_PROC("ZEMEDITVALUES");
    const int number = groupArg.isNumeric() ? int(groupArg.asNum()) : int(kDefaultGroup);
    const std::string key = trimmed(keyArg).empty() ? std::string(kDefaultRights) : keyArg.asStr();
    // All groups share the window: a second call fronts it unchanged.
    if (listwin::showOpen(kListMask))
        return;
    const ParamGroup* group = paramGroup(number);
    if (!group) {
        ZemWriteEp(-1, "ZemEditValues: keine Parametergruppe " + std::to_string(number), "Parameter");
        return;
    }
    const bool user = number == User;
    const std::string pageAlias = user ? kUserAlias : kValuesAlias;
    if (user) {
        // The per-user table lies apart (its own directory and extension); without the user's record the
        // page would edit nothing.
        if (listwin::openTable(kParamUsrTable, kUserAlias, "C", "P").empty())
            return;
        if (!goUserRecord(kUserAlias, userParamRecord())) {
            NeUse(Value(), Value(kUserAlias));
            return;
        }
    }
    // The group's columns, whatever the window's profile kept from the group shown last.
    const Value columns(AtoMemo(groupColumns(*group)));
    const listwin::ListDef def{.table = kValuesTable,
                               .alias = kValuesAlias,
                               .title = group->title,
                               .mask = kListMask,
                               .browse = kBrowse,
                               .task = true,
                               .recordMask = kPageMask,
                               .afterClose = user ? kUserClosed : nullptr};
    listwin::ListCall call;
    call.rightsKey = Value(key);
    call.beforeBrowse = [columns](listwin::ListWindow& w) { w.dialog->m(ZM::ZEMLAstCols) = columns; };
    call.between = [columns, user](listwin::ListWindow& w) {
        auto b = XbpZemBrowse::of(w.browse);
        if (!b)
            return;
        b->m(TB::TbStdCols) = columns;  // "Standard" in the heading menu
        if (user) {
            // The row shows the user's page, not a page over the parameter record.
            std::weak_ptr<xb::Object> weakList = w.dialog->weak_from_this();
            std::weak_ptr<xb::Object> weakBrowse = b->weak_from_this();
            b->setSlot("itemSelected", [weakList, weakBrowse](const Value&, const Value&, xbp::XbpPart&) {
                auto l = weakList.lock();
                auto br = weakBrowse.lock();
                if (l && br)
                    MsKStd(Value(l), Value(kPageMask), Value(br), Value(kUserAlias));
                return Value();
            });
        }
        dbe::DbSelectArea(kValuesAlias);
        dbe::DbGoTop();
    };
    const listwin::ListWindow w = listwin::openList(def, call);
    if (!w) {
        if (user)
            NeUse(Value(), Value(kUserAlias));
        return;
    }
    const Value list(w.dialog);
    const Value browse = w.browse;
    const Value rights = w.rights;

    switch (group->beside) {
    case Beside::Page:
        group->page(list, browse, Value(kPageMask), Value(pageAlias), rights);
        break;
    case Beside::Conditions:
        // The conditions mask of the addresses, run over the parameter record without the credit limit.
        if (upcalls::conditionsMask.isSet()) {
            upcalls::conditionsMask(Value(kListMask), Value(true), Value(), Value(), Value(key));
        } else {
            ZemWriteEp(-1, "ZemEditValues: die Konditionsmaske AuKond fehlt", "Parameter");
        }
        break;
    case Beside::Texts:
        for (const ParamText& text : group->texts) {
            MemoTextArgs a;
            a.mask = Value(kListMask);
            a.field = Value(text.field);
            a.suffix = Value(text.kind);
            a.header = Value(text.header);
            EntTxTNew(a);
        }
        break;
    }
}

Value WparaAuftrag(const Value& mask, const Value& rightsKey) { return ParaPageOpen(orderPage(), mask, rightsKey); }

bool sendTestMail()
{
    OXA_PROC("ZEMSENDTESTMAIL");
    // The address as stored now, not what the page shows unsaved.
    const std::string alias = xb::trimBlanks(ZemDef().getStr(ZD::ValAlias));
    if (dbe::WorkArea* area = dbe::areaByAlias(alias))
        area->goTo(area->recNo());
    const std::string to = trimmed(listwin::fieldOf(alias, "FROMADR"));
    std::string error;
    return ZemSendMail(Value(), Value(), Value(to), Value("test"), Value("Testnachricht an den Administrator"),
                       Value(), Value(), Value(), error);
}

const std::vector<ParamEntry>& paramEntries()
{
    static const std::vector<ParamEntry> entries = {
        {"UtParaUser", 100, "0000607"},      {"AparaKondVor", 102, "000060303"}, {"WParaReTxStd", 103, "000060204"},
        {"WparaMwSt", 104, "000060101"},     {"WparaDatev", 106, "000060105"},   {"WParaBeTxStd", 107, "000060203"},
        {"WParaAuTxStd", 108, "000060202"},  {"WParaANTxStd", 109, "000060201"}, {"WParaTrTe", 1500, "000060221"},
    };
    return entries;
}

namespace {

template <void (*Page)(const Value&, const Value&, const Value&, const Value&, const Value&)>
Value fnPage(Args a)
{
    Page(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
    return Value();
}

// The entry function of row I of the entry table; only the conditions take a rights key of their own.
template <size_t I>
Value fnEntry(Args a)
{
    const ParamEntry& e = paramEntries()[I];
    const Value given = arg(a, 0);
    const bool ownKey = e.group == 102 && given.isString() && !xb::trimBlanks(given.asStr()).empty();
    ZemEditValues(Value(e.group), ownKey ? given : Value(e.rightsKey));
    return Value();
}

template <size_t... I>
void registerEntries(std::index_sequence<I...>)
{
    (xb::registerFunction(paramEntries()[I].function, fnEntry<I>), ...);
}

}  // namespace

void registerParamGroupFunctions()
{
    xb::registerFunction("ZemEditValues", [](Args a) {
        ZemEditValues(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction(kUserClosed, [](Args) {
        userGroupClosed();
        return Value();
    });
    xb::registerFunction("ZemEdit99Values", fnPage<ZemEdit99Values>);
    xb::registerFunction("ZemEdit100Values", fnPage<ZemEdit100Values>);
    xb::registerFunction("ZemEdit101Values", fnPage<ZemEdit101Values>);
    xb::registerFunction("ZemEdit104Values", fnPage<ZemEdit104Values>);
    xb::registerFunction("ZemEdit106Values", fnPage<ZemEdit106Values>);
    xb::registerFunction("WparaAuftrag", [](Args a) { return WparaAuftrag(arg(a, 0), arg(a, 1)), Value(); });
    xb::registerFunction("ZemSendTestMail", [](Args) { return Value(sendTestMail()); });
    // A column of the user group's list: the browse runs over the parameter record, the values are the user's.
    xb::registerFunction("ParamUsrField", [](Args a) {
        return arg(a, 0).isString() ? listwin::fieldOf(kUserAlias, arg(a, 0).asStr().c_str()) : Value();
    });
    xb::registerFunction("MailPassOpen", [](Args a) {
        std::string password;
        openMailPassword(trimmed(arg(a, 0)), password);
        return Value(password);
    });
    registerEntries(std::make_index_sequence<kEntryCount>());
}

}  // namespace zem
