// The criteria of the stored selections over addresses and articles, run as the task engine runs them: a
// task in its own job thread, its tables opened by the module's open step, the criterion texts compiled
// there and evaluated per record. A probe around each criterion keeps what it returned and the sales
// figures it left, per record; the case tables were worked out by hand from the fixture rows below. The
// work areas of the same tables in the test's (GUI) thread stand on other records and orders meanwhile.
#include "W32/openitems/rules.h"
#include "W32/statistics/selcriteria.h"
#include "W32/statistics/selopen.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/tasks/systasks.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/threadaliases.h"
#include "WFUNX/shell/zemthread.h"
#include "WFUNX/tasks/resulttables.h"
#include "WFUNX/tasks/zemtasks.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/tablecreate.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <span>

namespace {

using xb::Date;
using xb::Value;
namespace dbe = xb::dbe;
namespace st = w32::statistics;

Date ymd(int y, int m, int d) { return Date::fromYmd(y, m, d); }
// An article number as the archive stores it.
std::string artnr(const char* s) { return xb::padR(s, 15); }
Value day(int y, int m, int d) { return Value(ymd(y, m, d)); }

// Customers: A with invoices, lines, month rows and open items; B dunning-blocked abroad with old
// invoices only; C without a customer number; D whose overdue item is blocked; E with an item not yet due.
constexpr const char* kA = "0000009001";
constexpr const char* kB = "0000009002";
constexpr const char* kC = "0000009003";
constexpr const char* kD = "0000009004";
constexpr const char* kE = "0000009005";
// Articles BUCH-1 .. BUCH-3 and one without a number.
constexpr const char* kA1 = "0000008001";
constexpr const char* kA2 = "0000008002";
constexpr const char* kA3 = "0000008003";
constexpr const char* kA4 = "0000008004";

// What a criterion returned for a record and the sales figures it left.
struct Seen {
    // A nil value together with calls == 0 means the probe never ran for that label and record.
    // The tests assert calls >= 1 before comparing, because otherwise a criterion that was never
    // evaluated could pass for one that returned 0 or blank.
    Value value;
    // The plain fields belong to the asked period and those ending in V to the same period one
    // year earlier. For ArtTag over March 2024 customer A gives 174 / 2 / 6 here and 25 / 1 / 1 in
    // the V fields.
    double umsatz = 0, menge = 0, umsatzV = 0, mengeV = 0, anzahl = 0, anzahlV = 0;
    int calls = 0;
};

// Guards g_seen: the probe writes it from the job threads, four of them at once in
// FourTasksAtOnce, while the tests read it from their own thread through seen().
std::mutex g_seenMutex;
// A later run with the same label and record overwrites the entry, so tasks that run side by side
// need labels of their own. The map is emptied per test in SetUp, not per run, and two runs in one
// test therefore share it.
std::map<std::string, Seen> g_seen;  // label + "/" + DATAREFNR

double member(const Value& sales, const char* name)
{
    const Value v = xb::readMember(sales, name);
    return v.toNum();
}

// SelProbe(label, value, alias, condition): notes the value and the figures, and lets every record pass.
void registerProbe()
{
    // The criterion's call stands as the second argument, so it has been evaluated before this
    // body runs and its sales figures are already in the CompareUmsatzobj of the condition.
    // Reading them here, in the same evaluation, ties the figures to the record the criterion was
    // just asked about.
    xb::registerFunction("SelProbe", [](xb::Args a) {
        const std::string label = xb::arg(a, 0).toStr();
        dbe::WorkArea* wa = dbe::areaByAlias(xb::trimBlanks(xb::arg(a, 2).toStr()));
        // When the alias names no area the key becomes label + "/?". No expectation looks that up,
        // so the lookup for the real record comes back with calls == 0 and the test fails there
        // instead of comparing a wrong value.
        const std::string ref = wa ? xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr()) : "?";
        const Value sales = xb::readMember(xb::arg(a, 3), "CompareUmsatzobj");
        Seen s;
        s.value = xb::arg(a, 1);
        s.umsatz = member(sales, "Umsatz");
        s.menge = member(sales, "Menge");
        s.umsatzV = member(sales, "Umsatz_Vorjahr");
        s.mengeV = member(sales, "menge_Vorjahr");
        s.anzahl = member(sales, "Anzahl");
        s.anzahlV = member(sales, "Anzahl_vorjahr");
        // The lock is taken after the figures have been read, so threads wait for each other while
        // storing and not while evaluating their criteria.
        std::lock_guard lock(g_seenMutex);
        Seen& slot = g_seen[label + "/" + ref];
        // The count is carried over before the whole entry is replaced. A first call finds a fresh
        // entry with calls == 0 and stores 1; a second run over the same record stores 2 together
        // with its own value and figures.
        s.calls = slot.calls + 1;
        slot = s;
        return Value(true);
    });
}

// One criterion of a probe descriptor: its call text, and whether it carries or is an internal criterion.
struct Entry {
    // Ties the parts together: it is the name in TaskArr, the first half of the key in g_seen, and
    // it has to equal the feld of the Row that sets the condition. It is put between single quotes
    // in the criterion text, so it must not contain one.
    std::string label;
    std::string call;
    // A main criterion is offered as a definition object like an internal one, but its call is
    // still wrapped in the probe and so leaves an entry in g_seen.
    bool main = false;
    // The call of an internal criterion is handed over unwrapped, so it leaves nothing in g_seen.
    // Its effect shows in the value of the main criterion.
    bool internal = false;
    int slot = 0;            // the internal table's slot
    std::string type = "L";  // internal criteria: the field's type
};

// Builds the object form of a TaskArr entry. The length is 20 for an internal criterion, whose
// text yields a field's value, and 1 for a main one, whose text is the probe call and yields a
// logical.
Value definition(const Entry& e, const std::string& text)
{
    auto d = zem::newZemDefSelParameter();
    d->set("CompareFunction", Value(text));
    d->set("CompareTyp", Value(e.type));
    d->set("CompareLen", Value(e.internal ? 20.0 : 1.0));
    d->set("CompareMainIntern", Value(e.main));
    d->set("CompareIntern", Value(e.internal));
    d->set("CompareAlias", Value(double(e.slot)));
    return Value(xb::ObjectRef(d));
}

// A module descriptor over file with the real open step and before block, offering the entries.
Value probeDescriptor(const char* file, const char* open, const std::vector<Entry>& entries,
                      const char* before = nullptr)
{
    // Each call that is not internal gets the probe around it. The entry {"Letzter",
    // "AkLastSales(L_Alias, L_RefNr)"} becomes SelProbe('Letzter', AkLastSales(L_Alias, L_RefNr),
    // L_Alias, L_Selobj). The L_ names are left for the task to supply when it compiles and
    // evaluates the text.
    auto d = zem::newZemTasks();
    d->set("File", Value(file));
    d->set("MAske", Value("2000"));
    d->set("Dbopen", xb::compileText(open).block);
    // Without a before block the member is not set, and the criteria meet the thread's tables on
    // the orders the open step gave them. A block such as SelSetINdex(L_Key, 11, ...) changes the
    // order of the invoice lines first.
    if (before)
        d->set("TempIndexBlock", xb::compileText(before).block);
    Value list = Value::array();
    for (const Entry& e : entries) {
        const std::string text =
            e.internal ? e.call : "SelProbe('" + e.label + "', " + e.call + ", L_Alias, L_Selobj)";
        // TaskArr holds two shapes: label and definition object for main and internal criteria, or
        // label, text, type and length for plain ones.
        // RegisteredCriterionTextsRunAgainstTheCriteria tells them apart in the same way, by
        // whether the second element is an object.
        if (e.main || e.internal)
            list.asArray().items.push_back(Value::array({Value(e.label), definition(e, text)}));
        else
            list.asArray().items.push_back(Value::array({Value(e.label), Value(text), Value("L"), Value(1.0)}));
    }
    d->set("TaskArr", list);
    return Value(xb::ObjectRef(d));
}

// A condition of a task (a row of TAsksE).
struct Row {
    // Must equal the label of an Entry of the descriptor, since that is how a condition and its
    // criterion text find each other.
    std::string feld;
    // The period. Nil stands for "not given" and is stored by runTask as an empty date;
    // UmMonOhneVon uses this to ask for a period without a beginning.
    Value von, bis;
    std::string wert = "";
    std::string parameter = "";
    std::string op = "=";
    // "J" marks the condition whose sales figures go into the task's result rows. Leaving it empty
    // still has the criterion evaluated.
    std::string ergebnis = "";
    std::string logik = "";
};

// Each test gets the same tables, a fixed day for open items and an empty g_seen. A test then
// describes criteria as Entry and conditions as Row, lets runTask store and execute them, and
// reads the outcome back through seen(), taskStatus() or the result table.
class SelCriteria : public w32test::Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so the failure has to be
        // asked for here. Otherwise the seeding below would run on a session that was not set up.
        if (HasFatalFailure())
            return;
        // SetUp runs once per test but the function needs registering once per process. The
        // initialiser of the static runs a single time, and the comma expression gives it a value
        // to store.
        static const bool once = (registerProbe(), true);
        (void)once;
        {
            std::lock_guard lock(g_seenMutex);
            g_seen.clear();
        }
        // The expectations on open items count from this day: the items dated 25.06.2024 are not
        // yet due on it, those dated 01.04.2024 are. With the real date in its place the first
        // group would have become due as well.
        w32::openitems::setOpToday(ymd(2024, 6, 30));
        seedFixture();
    }
    void TearDown() override
    {
        // The day is a setting outside the fixture object, so it has to be taken back, or
        // 30.06.2024 would carry over to tests that run later in the same process.
        w32::openitems::setOpToday(Date());
        Session::TearDown();
    }

    static void seedFixture()
    {
        // C gets an empty KUNR on purpose of the case below: an invoice with an equally empty KUNR
        // exists, and the two must not be matched. LCODE and PLZ are spread so that home, abroad,
        // no country code, a prefixed postcode and an unknown postcode each occur once.
        auto adr = [](const char* ref, const char* kunr, const char* name, const char* lcode, const char* plz,
                      const char* mahnsperre) {
            return std::vector<std::pair<const char*, Value>>{
                {"DATAREFNR", Value(ref)}, {"KUNR", Value(kunr)},         {"NAME", Value(name)},
                {"LCODE", Value(lcode)},   {"PLZ", Value(plz)},           {"MAHNSPERRE", Value(mahnsperre)},
                {"GESPERRTF", Value("N")}, {"FLAGKUNDE", Value("J")},     {"LS", Value("N")}};
        };
        seed("ADRESSEN", {adr(kA, "90001", "Selektion A", "D", "70173", "N"),
                          adr(kB, "90002", "Selektion B", "A", "1010", "J"),
                          adr(kC, "", "Selektion C", "", "D-70173", "N"),
                          adr(kD, "90004", "Selektion D", "D", "99999", "N"),
                          adr(kE, "90005", "Selektion E", "", "51149", "N")});
        auto head = [](const char* ref, const char* kunr, const char* typ, Value datum, double summe, double summeb) {
            return std::vector<std::pair<const char*, Value>>{{"DATAREFNRK", Value(ref)}, {"KUNR", Value(kunr)},
                                                              {"TYP", Value(typ)},        {"DATUM", datum},
                                                              {"SUMME", Value(summe)},    {"SUMMEB", Value(summeb)}};
        };
        // For March 2024 customer A has 100 + 50 as invoices ("R") and 30 as a credit note ("G"),
        // net 120 and gross 107 + 53.50 - 32.10 = 128.40; March 2023 has 80. The last invoice, 500
        // with a blank customer number, would show up for customer C if blank numbers were
        // matched.
        seed("WHRECH", {head(kA, "90001", "R", day(2024, 3, 5), 100, 107),
                        head(kA, "90001", "R", day(2024, 3, 12), 50, 53.5),
                        head(kA, "90001", "G", day(2024, 3, 20), 30, 32.1),
                        head(kA, "90001", "R", day(2023, 3, 15), 80, 85.6),
                        head(kB, "90002", "R", day(2022, 6, 1), 10, 10.7),
                        head(kB, "90002", "R", day(2023, 11, 15), 10, 10.7),
                        head(kB, "90002", "R", day(2023, 2, 3), 10, 10.7),
                        head(kC, "", "R", day(2024, 3, 8), 500, 535)});
        // RVERWEIS carries the line's date at its end: "RE000120240305" is the kind RE, the number
        // 0001 and the day 05.03.2024. AHISTORIE "N" marks a line that is not in the article
        // history, and GUTSCHRIFT marks a credit line.
        auto line = [](const char* hist, const char* kunde, const char* artRef, const char* artnr, const char* verweis,
                       double gesamt, double gesamtb, double menge, bool credit) {
            return std::vector<std::pair<const char*, Value>>{
                {"AHISTORIE", Value(hist)},     {"DATAREFNRK", Value(kunde)}, {"DATAREFNRA", Value(artRef)},
                {"ARTNR", Value(artnr)},        {"RVERWEIS", Value(verweis)}, {"GESAMT", Value(gesamt)},
                {"GESAMTB", Value(gesamtb)},    {"MENGE", Value(menge)},      {"GUTSCHRIFT", Value(credit)}};
        };
        // Customer A's lines that count for March 2024 are 40, 60, 20, 30, 11 and 13, together
        // 174. Near them stand lines that must stay out, each with its own reason: 1000 has an X
        // kind, 500 has no date, 25 belongs to 2023 and 7 is not in the history. A wrongly counted
        // line can thus be recognised by its amount.
        seed("WHREPOS", {line("J", kA, kA1, "BUCH-1", "RE000120240305", 40, 42.8, 2, false),
                         line("J", kA, kA2, "BUCH-2", "RE000220240312", 60, 64.2, 3, false),
                         line("J", kA, kA1, "BUCH-1", "GU000320240320", 20, 21.4, 2, true),
                         line("J", kA, kA2, "BUCH-2", "GU000420240321", 30, 32.1, 3, true),
                         line("J", kA, kA3, "BUCH-3", "XE000520240310", 1000, 1070, 100, false),
                         line("J", kA, kA1, "BUCH-1", "RE0006        ", 500, 535, 50, false),
                         line("J", kA, kA1, "BUCH-1", "RE000720230308", 25, 26.75, 1, false),
                         line("N", kA, kA3, "BUCH-3", "RE000820240306", 7, 7.49, 1, false),
                         line("J", kA, kA2, "BUCH-2", "RE000920240325", 11, 11.77, 1, false),
                         line("J", kA, kA2, "BUCH-2", "RE001020240305", 13, 13.91, 1, false),
                         line("N", kB, kA1, "BUCH-1", "RE001120240305", 5, 5.35, 1, false)});
        // MONAT is right-aligned in two characters, " 1" for January. ZUSATZ is blank for a month
        // row and names the kind of total otherwise, and those totals lie in the same table as the
        // months.
        auto stat = [](const char* owner, const char* kind, const char* monat, const char* jahr, double umsatz,
                       double menge) {
            return std::vector<std::pair<const char*, Value>>{{"DATAREFNRD", Value(owner)}, {"ZUSATZ", Value(kind)},
                                                              {"MONAT", Value(monat)},      {"JAHR", Value(jahr)},
                                                              {"UMSATZ", Value(umsatz)},    {"MENGE", Value(menge)}};
        };
        // January and February give 100 + 150 = 250 for 2024 and 80 + 120 = 200 for 2023, an
        // increase of 25 percent; the quantities 3 and 4 give -25 percent. The "JAHR" row repeats
        // the 250, so counting it with the months would double the sum.
        seed("WKUMSATZ", {stat(kA, "", " 1", "2024", 100, 2), stat(kA, "", " 2", "2024", 150, 1),
                          stat(kA, "", " 1", "2023", 80, 1),  stat(kA, "", " 2", "2023", 120, 3),
                          stat(kA, "JAHR", "", "2024", 250, 3), stat(kA, "GESAMT", "", "", 999.5, 9),
                          stat(kA, "MPGESAMT", "", "", 111, 1), stat(kB, "", " 1", "2023", 60, 1),
                          stat(kA1, "", " 3", "2024", 70, 4), stat(kA1, "GESAMT", "", "", 500, 20)});
        auto item = [](const char* ref, const char* kunr, Value datum, double summeb, const char* blocked) {
            return std::vector<std::pair<const char*, Value>>{
                {"DATAREFNRK", Value(ref)}, {"KUNR", Value(kunr)},     {"TYP", Value("R")},
                {"DATUM", datum},           {"NETTO", Value(30.0)},    {"SUMME", Value(summeb)},
                {"SUMMEB", Value(summeb)},  {"GESPERRTF", Value(blocked)}};
        };
        // A has 100 not yet due and 200 overdue, so its total and its overdue amount differ (300
        // and 200). D's item is overdue but blocked: it still counts as due, yet not for dunning.
        seed("WOPDEB", {item(kA, "90001", day(2024, 6, 25), 100, "N"), item(kA, "90001", day(2024, 4, 1), 200, "N"),
                        item(kB, "90002", day(2024, 4, 1), 70, "N"), item(kD, "90004", day(2024, 4, 1), 40, "J"),
                        item(kE, "90005", day(2024, 6, 25), 55, "N")});
        auto art = [](const char* ref, const char* artnr) {
            return std::vector<std::pair<const char*, Value>>{{"DATAREFNR", Value(ref)}, {"ARTNR", Value(artnr)},
                                                              {"ARTBEZ1", Value("Selektion " + std::string(artnr))}};
        };
        seed("WARTIKEL", {art(kA1, "BUCH-1"), art(kA2, "BUCH-2"), art(kA3, "BUCH-3"), art(kA4, "")}, "G");
    }

    // The task's record and its conditions, then a run in a job thread as a list starts it; true when it
    // ended by itself.
    static bool runTask(const std::string& ref, const Value& descriptor, const std::vector<Row>& rows)
    {
        // The conditions are separate rows of TASKSE tied to the task by REFERENZ. Runs within one
        // test therefore use different reference numbers; with the same one, the conditions of the
        // earlier run would belong to the later task too.
        seed("TASKS", {{{"DATAREFNR", Value(ref)}, {"MASKE", Value("2000TASK")}, {"BEZEICH", Value("Selektionstest")},
                        {"STATUS", Value("läuft")}}},
             "D");
        for (const Row& r : rows)
            seed("TASKSE",
                 {{{"REFERENZ", Value(ref)}, {"FELD", Value(r.feld)}, {"OPERATOR", Value(r.op)}, {"WERT", Value(r.wert)},
                   {"PARAMETER", Value(r.parameter)}, {"LOGIK", Value(r.logik)}, {"ERGEBNIS", Value(r.ergebnis)},
                   {"VON", r.von.isNil() ? Value(Date()) : r.von}, {"BIS", r.bis.isNil() ? Value(Date()) : r.bis}}},
                 "D");
        // The job works in its own thread while this one goes on handling events until the job is
        // no longer active, for at most 120 seconds. Whether the criteria succeeded is a separate
        // question, answered by taskStatus() and the probe.
        auto job = startJob(ref, descriptor);
        return zem::waitHandlingEvents([&] { return !job->active(); }, std::chrono::seconds(120));
    }

    // The job's members are filled before ZemStartThread, because the start block runs in the new
    // thread and works from them.
    static zem::ZemThreadRef startJob(const std::string& ref, const Value& descriptor)
    {
        auto job = zem::ZemThread::create(Value(ref), Value("2000"));
        job->set(zem::ZT::Titel, Value("Selektionstest"));
        job->set(zem::ZT::DataRefnr, Value(ref));
        job->set(zem::ZT::TAskObj, descriptor);
        // The block passes the arguments it is called with straight on to TbExecuteThread, looked
        // up by name, so the test enters the task engine by its registered function.
        job->set(zem::ZT::StartBlock,
                 Value(xb::makeBlock([](xb::Args a) { return xb::callFunction("TbExecuteThread", a); })));
        job->ZemStartThread();
        // EXPECT and not ASSERT, since a fatal assertion contains a plain return and cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(job->started());
        return job;
    }

    // Returns a copy made under the lock, so the caller may look at it while jobs are still
    // writing. find() is used because operator[] would add an empty entry for each label and
    // record merely asked about.
    static Seen seen(const std::string& label, const char* ref)
    {
        std::lock_guard lock(g_seenMutex);
        auto it = g_seen.find(label + "/" + ref);
        return it == g_seen.end() ? Seen{} : it->second;
    }

    // Opens TASKS a second time under an alias of its own, walks all records and keeps the status
    // of the last one that matches; "?" means there was none. The final NeUse without a table
    // closes the alias again, so that the next call can open it anew.
    static std::string taskStatus(const std::string& ref)
    {
        zem::NeUse(Value("TASKS"), Value("TSTAT"), Value("D"));
        dbe::WorkArea* wa = dbe::areaByAlias("TSTAT");
        std::string status = "?";
        for (wa->goTop(); !wa->eof(); wa->skip(1))
            if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr()) == ref)
                status = xb::trimBlanks(wa->fieldGet(wa->fieldPos("STATUS")).toStr());
        zem::NeUse(Value(), Value("TSTAT"));
        return status;
    }
};

constexpr const char* kAddressOpen = "{|L_Key| AdrSelopen(L_Key)}";
constexpr const char* kArticleOpen = "{|L_Key| WartSelopen(L_Key)}";

// An area of this thread on a chosen order and record, and whether it is still there.
struct Parked {
    std::string alias;
    std::string order;
    uint32_t recNo = 0;
};

// A null order means no controlling order (focus 0). The record number is read back from the area
// instead of being copied from the argument, so expectParked later compares with the place
// actually reached.
Parked park(const char* table, const char* order, uint32_t recNo, const char* dir = nullptr)
{
    EXPECT_TRUE(zem::NeUse(Value(table), Value(), dir ? Value(dir) : Value()));
    dbe::WorkArea* wa = dbe::current();
    dbe::OrderLayer* orders = dbe::OrderLayer::of(*wa);
    const int n = orders && order ? orders->orderByName(order) : 0;
    if (orders)
        orders->setFocus(*wa, n);
    wa->goTo(recNo);
    return {wa->alias(), order ? order : "", wa->recNo()};
}

// Looks the area up again by alias, which also shows that it was not closed. Order names are
// compared in upper case, and an area without a controlling order compares as the empty name. The
// ASSERT leaves just this function; the calling test goes on to its next parked area.
void expectParked(const Parked& p)
{
    dbe::WorkArea* wa = dbe::areaByAlias(p.alias);
    ASSERT_TRUE(wa) << p.alias;
    dbe::OrderLayer* orders = dbe::OrderLayer::of(*wa);
    EXPECT_EQ(orders && orders->focus() ? orders->orderName(orders->focus()) : "", xb::upperAscii(p.order)) << p.alias;
    EXPECT_EQ(wa->recNo(), p.recNo) << p.alias;
}

TEST_F(SelCriteria, AddressCriteriaInATaskThread)
{
    // This thread's areas of the same tables, elsewhere.
    const std::vector<Parked> parked = {park("WHRECH", "WHRDAT", 2), park("WHREPOS", "WHRPVERW", 3),
                                        park("WKUMSATZ", nullptr, 4), park("WOPDEB", "WODRE", 2),
                                        park("WARTIKEL", "AKNAME", 2, "G")};
    // The cases come in families that differ in one thing, so a wrong figure points at its cause:
    // another start date, gross for net, a count or quantity for the amount, last year for this
    // year. UmMonAb10, for example, begins on 10.03., loses the invoice of 05.03. and leaves 50 -
    // 30 = 20.
    const struct {
        const char* label;
        const char* call;
        Row row;
    } cases[] = {
        {"Letzter", "AkLastSales(L_Alias, L_RefNr)", {}},
        {"UmMon", "AkGetUmMon(L_Alias, L_RefNr, L_Selobj)", {"", day(2024, 3, 1), day(2024, 3, 31)}},
        {"UmMonAnzahl", "AkGetUmMon(L_Alias, L_RefNr, L_Selobj, .t.)", {"", day(2024, 3, 1), day(2024, 3, 31)}},
        {"UmMonAb10", "AkGetUmMon(L_Alias, L_RefNr, L_Selobj)", {"", day(2024, 3, 10), day(2024, 3, 31)}},
        {"UmMonBrutto", "AkGetUmMon(L_Alias, L_RefNr, L_Selobj, .f., .t.)", {"", day(2024, 3, 1), day(2024, 3, 31)}},
        {"UmMonOhneVon", "AkGetUmMon(L_Alias, L_RefNr, L_Selobj)", {"", Value(), day(2024, 3, 31)}},
        {"Max", "AkGetMaxEumsatz(L_Alias, L_RefNr, L_Selobj)", {"", day(2024, 3, 1), day(2024, 3, 31)}},
        {"MaxNetto", "AkGetMaxEumsatz(L_Alias, L_RefNr, L_Selobj, .f.)", {"", day(2024, 3, 1), day(2024, 3, 31)}},
        {"MaxNurGutschrift", "AkGetMaxEumsatz(L_Alias, L_RefNr, L_Selobj)", {"", day(2024, 3, 15), day(2024, 3, 31)}},
        {"ArtTag", "AkGetArtUmTag(L_Alias, L_RefNr, L_Selobj,.f.,.f.)", {"", day(2024, 3, 1), day(2024, 3, 31)}},
        {"ArtTagBuch2", "AkGetArtUmTag(L_Alias, L_RefNr, L_Selobj)", {"", day(2024, 3, 1), day(2024, 3, 31), "", "buch-2"}},
        {"ArtTagAnzahl", "AkGetArtUmTag(L_Alias, L_RefNr, L_Selobj, .f., .f., .t.)", {"", day(2024, 3, 1), day(2024, 3, 31)}},
        {"ArtTagMenge", "AkGetArtUmTag(L_Alias, L_RefNr, L_Selobj, .t., .f., .t.)", {"", day(2024, 3, 1), day(2024, 3, 31)}},
        {"ArtTagBrutto", "AkGetArtUmTag(L_Alias, L_RefNr, L_Selobj, .f., .t.)", {"", day(2024, 3, 1), day(2024, 3, 31)}},
        {"ArtTagLang", "AkGetArtUmTag(L_Alias, L_RefNr, L_Selobj)", {"", day(2023, 3, 1), day(2024, 3, 31)}},
        {"Gut", "AkGetGutUmTag(L_Alias, L_RefNr, L_Selobj)", {"", day(2024, 3, 1), day(2024, 3, 31)}},
        {"GutMenge", "AkGetGutUmTag(L_Alias, L_RefNr, L_Selobj, .t.)", {"", day(2024, 3, 1), day(2024, 3, 31)}},
        {"WkMon", "AkGetWkMonUm(L_Alias, L_RefNr, L_Selobj)", {"", day(2024, 1, 1), day(2024, 2, 29)}},
        {"WkMonMenge", "AkGetWkMonUm(L_Alias, L_RefNr, L_Selobj,.t.)", {"", day(2024, 1, 1), day(2024, 2, 29)}},
        {"WkMonVorjahr", "AkGetWkMonUm(L_Alias, L_RefNr, L_Selobj, .f., .t.)", {"", day(2024, 1, 1), day(2024, 2, 29)}},
        {"WkMonJanuar", "AkGetWkMonUm(L_Alias, L_RefNr, L_Selobj)", {"", day(2024, 1, 15), day(2024, 2, 10)}},
        {"Prozent", "AkGetIncreaseProzMonUm(L_Alias, L_RefNr, L_Selobj,.f.)", {"", day(2024, 1, 1), day(2024, 2, 29)}},
        {"ProzentMenge", "AkGetIncreaseProzMonUm(L_Alias, L_RefNr, L_Selobj,.t.)", {"", day(2024, 1, 1), day(2024, 2, 29)}},
        {"Gesamt", "WaGesamtUms(L_Alias, L_RefNr, L_Selobj)", {}},
        {"GesamtMenge", "WaGesamtUms(L_Alias, L_RefNr, L_Selobj, .t.)", {}},
        {"GesamtOnline", "WaGesamtUms(L_Alias, L_RefNr, L_Selobj, .f., .t.)", {}},
        {"ArtNr", "AkIsArtNr(L_Alias, L_RefNr, L_selobj)", {"", Value(), Value(), "BUCH"}},
        {"ArtNr2", "AkIsArtNr(L_Alias, L_RefNr, L_selobj)", {"", Value(), Value(), "BUCH-2"}},
        {"ArtNrListe", "AkIsArtNr(L_Alias, L_RefNr, L_selobj)", {"", Value(), Value(), "KEINS,BUCH-2"}},
        {"OpGesamt", "AkGetWodBetrag(L_Alias, L_RefNr)", {}},
        {"OpFaellig", "AkGetWodBetrag(L_Alias, L_RefNr, .f.)", {}},
        {"Faellig", "AkGetWodFaellig(L_Alias, L_RefNr)", {}},
        {"Mahn", "AkGetWodMahn(L_Alias, L_RefNr)", {}},
        {"Land", "AkSelGetBland(L_Alias, L_RefNr)", {}},
        {"LandNr", "AkSelGetBland(L_Alias, L_RefNr, .t.)", {}},
        {"Feld", "AdrSelCharField(L_Alias, L_RefNr, 'NAME')", {}},
    };
    std::vector<Entry> entries;
    std::vector<Row> rows;
    // The label written in the case is used for the entry and as feld of its condition, which
    // keeps the two in step. With "oder" a condition that fails does not end the evaluation for a
    // record, so the remaining probes still run.
    for (const auto& c : cases) {
        entries.push_back({c.label, c.call});
        Row r = c.row;
        r.feld = c.label;
        r.logik = "oder";
        rows.push_back(r);
    }
    ASSERT_TRUE(runTask("0000090001", probeDescriptor("ADRESSEN", kAddressOpen, entries), rows));
    EXPECT_EQ(taskStatus("0000090001"), "OK");

    // An address without a known state yields the state field's 50 blanks and not an empty text.
    // The comparison below is exact and includes these blanks.
    const std::string state(50, ' ');
    // The name has 17 characters, so 33 blanks fill it up to 50. The 17 is written out as a number
    // because size() would give 18 where the ü is stored as two bytes in UTF-8, and the padding
    // would come out one short.
    const std::string bw = std::string("Baden-Württemberg") + std::string(50 - 17, ' ');
    // Sums not spelled out beside their rows: ArtTagBuch2 is 60 + 30 + 11 + 13 = 114, ArtTagBrutto
    // is 42.80 + 64.20 + 21.40 + 32.10 + 11.77 + 13.91 = 186.18, GutMenge is -2 - 3 = -5. Credit
    // lines thus add to the amount but subtract from the quantity. Prozent for B compares 0 with
    // 60 and gives -100; E has no rows in either year and gives 0.
    const struct {
        const char* label;
        const char* ref;
        Value value;
    } expected[] = {
        {"Letzter", kA, day(2024, 3, 20)},  // the credit note counts too
        {"Letzter", kB, day(2023, 11, 15)},
        {"Letzter", kC, Value(Date())},     // no customer number: no invoices, whatever the archive holds
        {"UmMon", kA, Value(120.0)},        // 100 + 50 - 30
        {"UmMon", kB, Value(0.0)},
        {"UmMon", kC, Value(0.0)},
        {"UmMonAnzahl", kA, Value(1.0)},    // two invoices, one credit note
        {"UmMonAb10", kA, Value(20.0)},
        {"UmMonBrutto", kA, Value(128.4)},  // 107 + 53.50 - 32.10
        {"UmMonOhneVon", kA, Value(0.0)},
        {"Max", kA, Value(107.0)},
        {"MaxNetto", kA, Value(100.0)},
        {"MaxNurGutschrift", kA, Value(0.0)},
        {"ArtTag", kA, Value(174.0)},       // 40 + 60 + 20 + 30 + 11 + 13: no X line, no line without a date
        {"ArtTagBuch2", kA, Value(114.0)},
        {"ArtTagAnzahl", kA, Value(6.0)},
        {"ArtTagMenge", kA, Value(2.0)},    // 2 + 3 - 2 - 3 + 1 + 1
        {"ArtTagBrutto", kA, Value(186.18)},
        {"ArtTagLang", kA, Value(199.0)},   // the line of 08.03.2023 is in both periods
        {"ArtTag", kB, Value(0.0)},
        {"Gut", kA, Value(50.0)},
        {"GutMenge", kA, Value(-5.0)},
        {"WkMon", kA, Value(250.0)},
        {"WkMonMenge", kA, Value(3.0)},
        {"WkMonVorjahr", kA, Value(200.0)},
        {"WkMonJanuar", kA, Value(100.0)},  // the month of February ends after the period
        {"Prozent", kA, Value(25.0)},       // 250 against 200
        {"ProzentMenge", kA, Value(-25.0)}, // 3 against 4
        {"Prozent", kB, Value(-100.0)},
        {"Prozent", kE, Value(0.0)},
        {"Gesamt", kA, Value(999.5)},
        {"GesamtMenge", kA, Value(9.0)},
        {"GesamtOnline", kA, Value(111.0)},
        {"Gesamt", kB, Value(0.0)},
        {"ArtNr", kA, Value(artnr("BUCH-1"))},
        {"ArtNr2", kA, Value(artnr("BUCH-2"))},
        {"ArtNrListe", kA, Value(artnr("BUCH-2"))},  // the first value of the list is not there, the second is
        {"ArtNr", kB, Value("")},             // B's line is not in the article history
        {"OpGesamt", kA, Value(300.0)},
        {"OpFaellig", kA, Value(200.0)},      // the item of June is not due yet
        {"OpFaellig", kE, Value(0.0)},
        {"OpGesamt", kE, Value(55.0)},
        {"OpGesamt", kC, Value(0.0)},
        {"Faellig", kA, Value("J")},
        {"Faellig", kB, Value("J")},
        {"Faellig", kD, Value("J")},
        {"Faellig", kE, Value("N")},
        {"Mahn", kA, Value("J")},
        {"Mahn", kB, Value("N")},             // excluded from dunning
        {"Mahn", kD, Value("N")},             // its only overdue item is blocked
        {"Land", kA, Value(bw)},
        {"LandNr", kA, Value("08")},
        {"LandNr", kE, Value("05")},          // no country code counts as home
        {"Land", kB, Value(state)},           // abroad
        {"Land", kC, Value(state)},           // "D-70173" is sought as "D-701"
        {"Land", kD, Value(state)},           // postcode not in the table
        {"Feld", kA, Value("")},              // an address selection files no addresses
    };
    for (const auto& e : expected) {
        const Seen s = seen(e.label, e.ref);
        SCOPED_TRACE(std::string(e.label) + " " + e.ref);
        // Without this a criterion that never ran would be compared by its nil value, and the many
        // rows expecting 0 or blank could pass unnoticed.
        ASSERT_GE(s.calls, 1);
        if (e.value.isNumeric()) {
            // The type is checked first, because a text converted to a number could happen to
            // match an expected 0. The tolerance of 0.005 is half a cent.
            ASSERT_TRUE(s.value.isNumeric()) << s.value.toStr();
            EXPECT_NEAR(s.value.asNum(), e.value.asNum(), 0.005);
        } else if (e.value.isDate()) {
            // Dates are compared as year-month-day text, so that an empty date compares equal to
            // another empty one and a difference is readable in the failure message.
            EXPECT_EQ(s.value.toDate().toDtos(), e.value.toDate().toDtos());
        } else {
            EXPECT_EQ(s.value.toStr(), e.value.toStr());
        }
    }

    // The sales figures the criteria leave for the result row: this year's and last year's side by side.
    const struct {
        const char* label;
        // For UmMon menge counts invoices less credit notes, 2 - 1 = 1. ArtTagLang asks for
        // 01.03.2023 to 31.03.2024; shifted back a year this ends on 31.03.2023, so the line of
        // 08.03.2023 with 25 counts in both halves: 174 + 25 = 199 now and 25 before.
        double umsatz, menge, umsatzV, mengeV, anzahl, anzahlV;
    } figures[] = {
        {"UmMon", 120, 1, 80, 1, 0, 0},
        {"ArtTag", 174, 2, 25, 1, 6, 1},
        {"ArtTagLang", 199, 3, 25, 1, 7, 1},
        {"Gut", 50, -5, 0, 0, 2, 0},
        {"WkMon", 250, 3, 200, 4, 0, 0},
        {"Max", 0, 0, 0, 0, 0, 0},  // adds nothing
        {"Gesamt", 999.5, 9, 0, 0, 0, 0},
    };
    for (const auto& f : figures) {
        SCOPED_TRACE(f.label);
        const Seen s = seen(f.label, kA);
        EXPECT_NEAR(s.umsatz, f.umsatz, 0.005);
        EXPECT_NEAR(s.menge, f.menge, 0.005);
        EXPECT_NEAR(s.umsatzV, f.umsatzV, 0.005);
        EXPECT_NEAR(s.mengeV, f.mengeV, 0.005);
        EXPECT_NEAR(s.anzahl, f.anzahl, 0.005);
        EXPECT_NEAR(s.anzahlV, f.anzahlV, 0.005);
    }
    // Checked after the job has ended: moving the record or changing the order of a table in the
    // job thread must not show in this thread's areas of the same tables.
    for (const Parked& p : parked)
        expectParked(p);
}

// The main article criterion of the address selection with an internal criterion on the thread's articles:
// only the lines of articles that pass count.
TEST_F(SelCriteria, InternalArticleCriteriaFilterTheLines)
{
    // The fields after the call are main, internal, slot and type. Both entries name the article
    // slot: the main criterion walks invoice lines, and the internal one reads ARTNR from the
    // article belonging to a line.
    const std::vector<Entry> entries = {
        {"ArtTag", "AkGetArtUmTag(L_Alias, L_RefNr, L_Selobj,.f.,.f.)", true, false, zem::slot::WArtikel},
        {"I-Artnr", "ZemSelGetField(L_Alias,'ARTNR')", false, true, zem::slot::WArtikel, "C"},
    };
    // For customer A in March 2024 the lines of BUCH-1 are 40 + 20 = 60 and those of BUCH-2 are 60
    // + 30 + 11 + 13 = 114. No article is called KEINS, so no line remains. The two sums add up to
    // the unfiltered 174.
    const struct {
        const char* ref;
        const char* artnr;
        double expected;
    } cases[] = {{"0000090011", "BUCH-1", 60.0}, {"0000090012", "BUCH-2", 114.0}, {"0000090013", "KEINS", 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.artnr);
        ASSERT_TRUE(runTask(c.ref, probeDescriptor("ADRESSEN", kAddressOpen, entries, "{|L_Key, L_Alias| SelSetINdex(L_Key, 11, \"WhrpKnAn\")}"),
                            {{"ArtTag", day(2024, 3, 1), day(2024, 3, 31)},
                             {"I-Artnr", Value(), Value(), c.artnr}}));
        // g_seen is not emptied between the cases. As neighbouring cases expect different numbers,
        // a run that never reached the probe would leave the previous figure standing and fail
        // here.
        EXPECT_NEAR(seen("ArtTag", kA).value.toNum(), c.expected, 0.005);
    }
}

// The article selection: the day-period sales of an article from the invoice lines (ordered by the before
// block), with and without internal address criteria, and the statistics criteria over articles.
TEST_F(SelCriteria, ArticleCriteriaInATaskThread)
{
    // These two tables are also used by the article task, the lines even with an order change
    // through the before block. Parking this thread's areas on another order and record shows at
    // the end that the change stayed in the job thread.
    const Parked lines = park("WHREPOS", "WHRPKNAN", 5);
    const Parked addresses = park("ADRESSEN", "AKNAME", 3);
    const std::vector<Entry> entries = {
        {"ArtMon", "WaGetArtUmMon(L_Alias, L_RefNr, L_Selobj,.f.)", true, false, zem::slot::Adressen},
        {"I-Name", "ZemSelGetField(L_Alias,'NAME')", false, true, zem::slot::Adressen, "C"},
        {"ArtMonMenge", "WaGetArtUmMon(L_Alias, L_RefNr, L_Selobj, .t.)"},
        {"ArtMonBrutto", "WaGetArtUmMon(L_Alias, L_RefNr, L_Selobj, .f., .t.)"},
        {"ArtTagAdr", "WaGetArtUmTagAdr(L_Alias, L_RefNr, L_Selobj)"},
        {"WkMon", "AkGetWkMonUm(L_Alias, L_RefNr, L_Selobj)"},
        {"WkMonMenge", "AkGetWkMonUm(L_Alias, L_RefNr, L_Selobj,.t.)"},
        {"Gesamt", "WaGesamtUms(L_Alias, L_RefNr, L_selobj)"},
        {"GesamtMenge", "WaGesamtUms(L_Alias, L_RefNr,L_Selobj, .t.)"},
    };
    // Slot 11 is the thread's WHREPOS area. The block puts it on Whrpdat before the records are
    // walked, the order in which the article criteria of this test read the lines.
    const char* before = "{|L_Key, L_Alias| SelSetINdex(L_Key, 11, \"Whrpdat\")}";
    // Only the customer name changes between the two runs; it is the value of the internal
    // criterion I-Name. ArtMon carries "J", so its figures are the ones found in the result table.
    auto rows = [](const char* name) {
        return std::vector<Row>{{"ArtMon", day(2024, 3, 1), day(2024, 3, 31), "", "", "=", "J", "oder"},
                                {"I-Name", Value(), Value(), name, "", "=", "", "oder"},
                                {"ArtMonMenge", day(2024, 3, 1), day(2024, 3, 31), "", "", "=", "", "oder"},
                                {"ArtMonBrutto", day(2024, 3, 1), day(2024, 3, 31), "", "", "=", "", "oder"},
                                {"ArtTagAdr", day(2024, 3, 10), day(2024, 3, 20), "", "", "=", "", "oder"},
                                {"WkMon", day(2024, 3, 1), day(2024, 3, 31), "", "", "=", "", "oder"},
                                {"WkMonMenge", day(2024, 3, 1), day(2024, 3, 31), "", "", "=", "", "oder"},
                                {"Gesamt", Value(), Value(), "", "", "=", "", "oder"},
                                {"GesamtMenge", Value(), Value(), "", "", "=", "", "oder"}};
    };
    ASSERT_TRUE(runTask("0000090021", probeDescriptor("WARTIKEL", kArticleOpen, entries, before), rows("SELEKTION A")));
    EXPECT_EQ(taskStatus("0000090021"), "OK");
    // BUCH-1 has 40 and the credit of 20 from customer A, gross 42.80 + 21.40 = 64.20. B's line of
    // 5 is not in the history and A's line of 25 belongs to 2023, so neither counts. ArtTagAdr
    // covers 10.03. to 20.03. and so misses BUCH-2's lines of 05.03., 21.03. and 25.03.
    const struct {
        const char* label;
        const char* ref;
        double value;
    } expected[] = {
        {"ArtMon", kA1, 60},          // 40 + the credit line of 20; not the line without a date
        {"ArtMon", kA2, 114},
        {"ArtMon", kA4, 0},           // no article number
        {"ArtMonMenge", kA1, 0},      // 2 - 2
        {"ArtMonMenge", kA2, 2},      // 1 + 3 - 3 + 1
        {"ArtMonBrutto", kA1, 64.2},
        {"ArtTagAdr", kA2, 60},       // 10.03.-20.03.: only the line of 12.03
        {"WkMon", kA1, 70},
        {"WkMonMenge", kA1, 4},
        {"Gesamt", kA1, 500},
        {"GesamtMenge", kA1, 20},
        {"Gesamt", kA2, 0},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(std::string(e.label) + " " + e.ref);
        const Seen s = seen(e.label, e.ref);
        ASSERT_GE(s.calls, 1);
        EXPECT_NEAR(s.value.toNum(), e.value, 0.005);
    }
    // The previous year lands in the sales object only.
    const Seen a1 = seen("ArtMon", kA1);
    EXPECT_NEAR(a1.umsatz, 60, 0.005);
    // The 25 and the quantity 1 come from the line of 08.03.2023, a year before the asked period.
    // The criterion's own value stays 60.
    EXPECT_NEAR(a1.umsatzV, 25, 0.005);
    EXPECT_NEAR(a1.mengeV, 1, 0.005);
    // The result row of the main criterion carries those figures.
    const std::string sel = zem::GenFname(zem::resultTableName(Value("0000090021")));
    ASSERT_TRUE(std::filesystem::exists(sel));
    ASSERT_TRUE(zem::NeUse(Value(sel), Value("SELA")));
    // The expectations on the row stand inside the loop and would be skipped silently if no row
    // carried the article's number; the flag turns that into a failure.
    bool sawA1 = false;
    for (dbe::WorkArea* wa = dbe::areaByAlias("SELA"); !wa->eof(); wa->skip(1))
        if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("REFERENZ")).toStr()) == kA1) {
            sawA1 = true;
            EXPECT_NEAR(wa->fieldGet(wa->fieldPos("UMSATZ")).toNum(), 60, 0.005);
            EXPECT_NEAR(wa->fieldGet(wa->fieldPos("MENGE")).toNum(), 0, 0.005);
            EXPECT_NEAR(wa->fieldGet(wa->fieldPos("UMSATZV")).toNum(), 25, 0.005);
            EXPECT_NEAR(wa->fieldGet(wa->fieldPos("MENGEV")).toNum(), 1, 0.005);
        }
    zem::NeUse(Value(), Value("SELA"));
    EXPECT_TRUE(sawA1);

    // Customer B passes the internal criterion, and B's only line is not in the history.
    ASSERT_TRUE(runTask("0000090022", probeDescriptor("WARTIKEL", kArticleOpen, entries, before), rows("SELEKTION B")));
    // The first run left 60 under the same key, so the 0 shows that this run evaluated the
    // criterion anew with customer B's name. ArtTagAdr keeps its 60 although that amount comes
    // from a line of customer A.
    EXPECT_NEAR(seen("ArtMon", kA1).value.toNum(), 0, 0.005);
    EXPECT_NEAR(seen("ArtTagAdr", kA2).value.toNum(), 60, 0.005) << "no internal criteria there";
    expectParked(lines);
    expectParked(addresses);
}

// --- The open steps, the index functions and the criteria with a thread table missing --------------------

// Runs fn in a job thread of its own (as a task's job runs) and hands back what it returned.
Value inThread(const std::string& key, std::function<Value()> fn)
{
    // Work areas belong to the thread that opens them, so functions working on thread tables have
    // to be called inside fn and their findings carried out as a Value. fn must also close the
    // aliases it files. The block holds its own copy of fn, and the result is fetched after the
    // wait for the job to end.
    auto job = zem::ZemThread::create(Value(key), Value("2000"));
    job->set(zem::ZT::DataRefnr, Value(key));
    job->set(zem::ZT::StartBlock, Value(xb::makeBlock([fn](xb::Args) { return fn(); })));
    job->ZemStartThread();
    EXPECT_TRUE(zem::waitHandlingEvents([&] { return !job->active(); }, std::chrono::seconds(60)));
    return job->result();
}

struct ThreadTableRow {
    // The number under which the open step files the table for the thread, and under which
    // threadArea finds it again.
    int slot;
    const char* file;
    // Null leaves the directory to GenFname's default; "G" is passed on for the tables that are
    // kept elsewhere.
    const char* dir;
};

// The address open step's tables in their order; those without a reader here are made for the test.
const ThreadTableRow kAddressTables[] = {
    {16, "WHRECH", nullptr},   {11, "WHREPOS", nullptr}, {5011, "TITEL", nullptr}, {5016, "LGUTH", nullptr},
    {26, "WKUMSATZ", nullptr}, {5000, "ELIZENZ", nullptr}, {9, "WOPDEB", nullptr},  {3, "MVALUES", nullptr},
    {51, "BLAND", nullptr},    {67, "TGENRE", nullptr},  {75, "TKOMP", nullptr},   {59, "ABO", "G"},
    {52, "PLZEX", nullptr},    {76, "TLIZINT", nullptr}, {8, "WARTIKEL", "G"},     {14, "PKOSTEN", nullptr},
    {5002, "BEMUST", nullptr}, {80, "ILIZENZ", nullptr},
};
// The position matters: OpenStepsFileEveryTableAndSkipAMissingOne picks BEMUST as element 8 and
// expects the nine tables listed here.
const ThreadTableRow kArticleTables[] = {
    {16, "WHRECH", nullptr}, {11, "WHREPOS", nullptr}, {26, "WKUMSATZ", nullptr}, {27, "ADRESSEN", nullptr},
    {5012, "BTITEL", nullptr}, {3, "MVALUES", nullptr}, {5030, "WAAUTOR", nullptr}, {14, "PKOSTEN", nullptr},
    {5002, "BEMUST", nullptr},
};

std::string tablePath(const ThreadTableRow& t)
{
    return zem::GenFname(t.file, t.dir ? Value(t.dir) : Value(), Value("D"));
}

// The tables no criterion reads, as small tables of their own.
void makeOtherTables()
{
    // The open steps skip a table that does not exist, so without these files the counts of 18 and
    // 9 could not be reached. One text column is enough because the tables are opened but not
    // read. Files already there are left as they are.
    for (const char* name : {"TITEL", "LGUTH", "ELIZENZ", "TGENRE", "TKOMP", "TLIZINT", "BEMUST", "ILIZENZ", "BTITEL"}) {
        const std::string path = zem::GenFname(name, Value(), Value("D"));
        if (std::filesystem::exists(path))
            continue;
        xb::ErrorRef err;
        ASSERT_TRUE(dbe::createTable(path, dbe::Structure{{"NAME", 'C', 20, 0, 0}}, err)) << name;
    }
}

// In the thread: the open step, then per slot the path of its table ("" for an empty slot) and the
// controlling order, and the number of filed aliases.
Value openedSlots(const std::string& key, const char* open, std::span<const ThreadTableRow> tables)
{
    // The slot numbers are copied into a vector that the lambda holds by value, as it runs in
    // another thread.
    std::vector<int> slotList;
    for (const auto& t : tables)
        slotList.push_back(t.slot);
    // Slot 27 is asked about in addition, to show that the address step leaves it empty. In the
    // article list it then occurs twice, which does no harm: pathIn and orderIn take the first
    // match.
    slotList.push_back(27);
    return inThread(key, [key, open, slotList] {
        Value args[] = {Value(key)};
        xb::evalBlock(xb::compileText(open).block, xb::Args(args));
        Value out = Value::array();
        for (int slot : slotList) {
            // Null for a slot with nothing filed. Path and order then become empty texts, which is
            // how the caller recognises a table that was skipped.
            dbe::WorkArea* wa = st::threadArea(Value(key), slot);
            dbe::OrderLayer* orders = wa ? dbe::OrderLayer::of(*wa) : nullptr;
            const std::string order = orders && orders->focus() ? orders->orderName(orders->focus()) : "";
            out.asArray().items.push_back(Value::array({Value(double(slot)), Value(wa ? xb::upperAscii(wa->path()) : ""),
                                                        Value(order)}));
        }
        const Value all = zem::ZemThreadAliasget(Value(key));
        // Appended last and as a bare number, not as an array. pathIn and orderIn step over it by
        // their isArray() check, and filedCount takes the last element.
        out.asArray().items.push_back(Value(all.isArray() ? double(all.arrayLen()) : 0.0));
        // Closed in the same thread and after everything has been read from the areas. The caller
        // later checks that no thread key is left with filed aliases.
        zem::ZemThreadAliasClose(Value(key));
        return out;
    });
}

// Two kinds of absence are kept apart: "" is a slot that was asked about and found empty, "?" a
// slot that was not in the list at all.
std::string pathIn(const Value& opened, int slot)
{
    for (const Value& e : opened.asArray().items)
        if (e.isArray() && e[0].toNum() == slot)
            return e[1].toStr();
    return "?";
}

std::string orderIn(const Value& opened, int slot)
{
    for (const Value& e : opened.asArray().items)
        if (e.isArray() && e[0].toNum() == slot)
            return e[2].toStr();
    return "?";
}

double filedCount(const Value& opened) { return opened.asArray().items.back().toNum(); }

TEST_F(SelCriteria, OpenStepsFileEveryTableAndSkipAMissingOne)
{
    makeOtherTables();
    const Value all = openedSlots("0000090101", "{|k| AdrSelopen(k)}", kAddressTables);
    EXPECT_EQ(filedCount(all), 18);
    for (const auto& t : kAddressTables)
        EXPECT_EQ(pathIn(all, t.slot), xb::upperAscii(tablePath(t))) << t.file;
    EXPECT_EQ(pathIn(all, 27), "") << "an address selection files no addresses";
    EXPECT_EQ(orderIn(all, 16), "WHRECHDK");
    EXPECT_EQ(orderIn(all, 9), "WOPDEBDK");
    EXPECT_EQ(orderIn(all, 8), "WADREF");
    EXPECT_EQ(orderIn(all, 59), "ABO");
    // Each table missing in turn: its slot stays empty, the others are filed.
    for (const auto& t : kAddressTables) {
        SCOPED_TRACE(t.file);
        const std::string path = tablePath(t);
        // The table is renamed for one run and put back before the expectations, so each round
        // lacks exactly one table: 18 - 1 = 17 filed. Since all tables take their turn, the step
        // is shown to carry on after a gap at the beginning, in the middle and at the end of its
        // list.
        std::filesystem::rename(path, path + ".weg");
        const Value opened = openedSlots("0000090102", "{|k| AdrSelopen(k)}", kAddressTables);
        std::filesystem::rename(path + ".weg", path);
        EXPECT_EQ(filedCount(opened), 17);
        EXPECT_EQ(pathIn(opened, t.slot), "");
    }

    const Value articles = openedSlots("0000090103", "{|k| WartSelopen(k)}", kArticleTables);
    EXPECT_EQ(filedCount(articles), 9);
    for (const auto& t : kArticleTables)
        EXPECT_EQ(pathIn(articles, t.slot), xb::upperAscii(tablePath(t))) << t.file;
    EXPECT_EQ(orderIn(articles, 27), "ADRDREF");
    const std::string bemust = tablePath(kArticleTables[8]);
    // Element 8 is BEMUST. It is deleted for good, as nothing after this run in the test needs it,
    // and the count falls from 9 to 8.
    std::filesystem::remove(bemust);
    const Value withoutBemust = openedSlots("0000090104", "{|k| WartSelopen(k)}", kArticleTables);
    EXPECT_EQ(filedCount(withoutBemust), 8);
    EXPECT_EQ(pathIn(withoutBemust, 5002), "");
    EXPECT_EQ(zem::threadAliasKeyCount(), 0u) << "every run's aliases closed";
}

// SelSetINdex on a filed and an empty slot; WaSelTempINdex builds each thread's own index file, in the
// client's directory or in TEMPDIR, and it goes with the run.
TEST_F(SelCriteria, IndexFunctionsOfTheThread)
{
    // The results are collected in a fixed order, and the checks after the run address them by
    // position, r[0] to r[8]. A new entry in between shifts all later ones and the expected length
    // of 9.
    const Value r = inThread("0000090111", [] {
        const Value key("0000090111");
        st::WartSelopen(key);
        dbe::WorkArea* lines = st::threadArea(key, 11);
        Value out = Value::array();
        // Asks the lines area for its controlling order at the moment of the call, so the same
        // lambda shows the effect of each step: WHRPDAT after the first, still WHRPDAT after an
        // unknown order name, TEMP after the temporary index.
        auto focus = [&] {
            dbe::OrderLayer* o = lines ? dbe::OrderLayer::of(*lines) : nullptr;
            return Value(o && o->focus() ? o->orderName(o->focus()) : "");
        };
        out.asArray().items.push_back(Value(st::SelSetINdex(key, Value(11.0), Value("Whrpdat"))));
        out.asArray().items.push_back(focus());
        out.asArray().items.push_back(Value(st::SelSetINdex(key, Value(52.0), Value("PLZEX"))));
        out.asArray().items.push_back(Value(st::SelSetINdex(key, Value(11.0), Value("GIBTESNICHT"))));
        out.asArray().items.push_back(focus());
        out.asArray().items.push_back(Value(st::WaSelTempINdex(key)));
        out.asArray().items.push_back(focus());
        // The day-period criterion walks the temporary order as it walks Whrpdat.
        dbe::WorkArea* article = nullptr;
        // The criterion reads the article from the current record of the alias it is given. The
        // test plays the part of the task here: it opens the articles itself, puts them on WADREF
        // and seeks BUCH-2 by its reference number.
        if (zem::NeUse(Value("WArtikel"), Value("ARTTEST"), Value("G"))) {
            article = dbe::areaByAlias("ARTTEST");
            dbe::OrderLayer* byRef = dbe::OrderLayer::of(*article);
            byRef->setFocus(*article, byRef->orderByName("WADREF"));
        }
        auto c = zem::newZemTbSelParameter();
        c->set("Von", day(2024, 3, 10));
        c->set("Bis", day(2024, 3, 20));
        // Stays nil if the article could not be opened or found. Otherwise, for 10.03. to 20.03.,
        // it is the 60 of the line of 12.03.2024.
        Value sum;
        if (article && article->seek(Value(kA2)) && article->found())
            sum = st::WaGetArtUmTagAdr(Value("ARTTEST"), key, Value(xb::ObjectRef(c)));
        out.asArray().items.push_back(sum);
        // Asked before the aliases are closed, while the index is in use. After the run the test
        // asks for the same path again and expects the file to be gone.
        out.asArray().items.push_back(Value(std::filesystem::exists(zem::GenFname("0000090111", Value(), Value("I")))));
        zem::NeUse(Value(), Value("ARTTEST"));
        zem::ZemThreadAliasClose(key);
        return out;
    });
    ASSERT_TRUE(r.isArray() && r.arrayLen() == 9) << r.toStr();
    EXPECT_TRUE(r[0].toBool());
    EXPECT_EQ(r[1].toStr(), "WHRPDAT");
    EXPECT_FALSE(r[2].toBool()) << "no postcodes in an article selection";
    EXPECT_TRUE(r[3].toBool()) << "the slot is filed; its order stays";
    EXPECT_EQ(r[4].toStr(), "WHRPDAT");
    EXPECT_TRUE(r[5].toBool());
    EXPECT_EQ(r[6].toStr(), "TEMP");
    EXPECT_NEAR(r[7].toNum(), 60, 0.005);
    EXPECT_TRUE(r[8].toBool()) << "in the client's directory, named by the thread key";
    EXPECT_FALSE(std::filesystem::exists(zem::GenFname("0000090111", Value(), Value("I")))) << "gone with the run";

    // With TEMPDIR set the file lies there; a run without the parameter record builds nothing.
    const std::filesystem::path dir = temp.path() / "tempidx";
    std::filesystem::create_directories(dir);
    // The parameter record is changed in this thread under its own alias, which is closed again
    // before the job starts and opens the table for itself.
    ASSERT_TRUE(zem::NeUse(Value("MValues"), Value("MVSET")));
    storeField(dbe::areaByAlias("MVSET"), "TEMPDIR", Value(dir.string()));
    zem::NeUse(Value(), Value("MVSET"));
    const Value inDir = inThread("0000090112", [dir] {
        const Value key("0000090112");
        st::WartSelopen(key);
        const bool built = st::WaSelTempINdex(key);
        // The file is named after the thread key, so runs sharing one TEMPDIR do not meet in the
        // same file.
        const bool there = std::filesystem::exists(dir / "0000090112.cdx");
        zem::ZemThreadAliasClose(key);
        return Value::array({Value(built), Value(there)});
    });
    EXPECT_TRUE(inDir[0].toBool());
    EXPECT_TRUE(inDir[1].toBool());
    const Value without = inThread("0000090113", [] {
        const Value key("0000090113");
        // No open step has run under this key, so neither the invoice lines nor the parameter
        // record are filed and the function has to answer false.
        const bool built = st::WaSelTempINdex(key);
        return Value(built);
    });
    EXPECT_FALSE(without.toBool());
}

// A criterion whose thread table is missing gives its empty value; the others still answer.
TEST_F(SelCriteria, CriteriaWithoutTheirTableGiveTheirEmptyValues)
{
    makeOtherTables();
    // Each round takes one table away; the last one, with null names, takes none and proves that
    // the same calls give the full figures when everything is there.
    const struct {
        const char* file;
        const char* dir;
    } tables[] = {{"WHRECH", nullptr}, {"WHREPOS", nullptr}, {"WKUMSATZ", nullptr}, {"WOPDEB", nullptr},
                  {"MVALUES", nullptr}, {"BLAND", nullptr},   {"PLZEX", nullptr},    {nullptr, nullptr}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.file ? t.file : "all there");
        const std::string path = t.file ? zem::GenFname(t.file, Value(), Value("D")) : "";
        if (t.file)
            std::filesystem::rename(path, path + ".weg");
        const Value r = inThread("0000090121", [] {
            const Value key("0000090121");
            const Value alias("ADRSEL");
            // An address selection files no addresses for the thread, so the record the criteria
            // start from needs an area of its own, placed on customer A through ADRDREF.
            zem::NeUse(Value("Adressen"), alias);
            st::AdrSelopen(key);
            dbe::WorkArea* adr = dbe::areaByAlias("ADRSEL");
            Value out = Value::array();
            // The empty array fails the check for 11 results after the run, which also happens
            // after the renamed table has been put back.
            if (!adr)
                return out;
            dbe::OrderLayer* orders = dbe::OrderLayer::of(*adr);
            orders->setFocus(*adr, orders->orderByName("ADRDREF"));
            adr->seek(Value(kA));
            auto c = zem::newZemTbSelParameter();
            c->set("Von", day(2024, 3, 1));
            c->set("Bis", day(2024, 3, 31));
            c->set("CompareData", Value("BUCH"));
            // cond refers to the object behind c, not to a copy. Setting Von and Bis on c further
            // down therefore changes what the later criteria see: March for the invoice criteria,
            // then January and February for the month rows.
            const Value cond{xb::ObjectRef(c)};
            auto& o = out.asArray().items;
            o.push_back(st::AklAstsales(alias, key));
            o.push_back(st::AkGetUmMon(alias, key, cond));
            o.push_back(st::AkGetMaxEumsatz(alias, key, cond));
            o.push_back(st::AkIsArtNr(alias, key, cond));
            o.push_back(st::AkGetArtUmTag(alias, key, cond));
            c->set("Von", day(2024, 1, 1));
            c->set("Bis", day(2024, 2, 29));
            o.push_back(st::AkGetWkMonUm(alias, key, cond));
            o.push_back(st::WaGesamtUms(alias, key, cond));
            o.push_back(st::AkGetWodBetrag(alias, key));
            o.push_back(st::AkGetWodFaellig(alias, key));
            o.push_back(st::AkGetWodMahn(alias, key));
            o.push_back(st::AkSelGetBland(alias, key, Value(true)));
            zem::ZemThreadAliasClose(key);
            zem::NeUse(Value(), alias);
            return out;
        });
        // Put back before the first assertion, since a failing ASSERT ends the test at once and
        // would leave the table renamed.
        if (t.file)
            std::filesystem::rename(path + ".weg", path);
        ASSERT_TRUE(r.isArray() && r.arrayLen() == 11) << r.toStr();
        auto missing = [&](const char* f) { return t.file && std::string(t.file) == f; };
        // An empty date shows as eight blanks in this form. Each line below names the tables its
        // criterion depends on, so a round also proves that the other criteria are not affected.
        EXPECT_EQ(r[0].toDate().toDtos(), missing("WHRECH") ? "        " : "20240320");
        EXPECT_NEAR(r[1].toNum(), missing("WHRECH") ? 0 : 120, 0.005);
        EXPECT_NEAR(r[2].toNum(), missing("WHRECH") ? 0 : 107, 0.005);
        EXPECT_EQ(xb::trimBlanks(r[3].toStr()), missing("WHREPOS") ? "" : "BUCH-1");
        EXPECT_NEAR(r[4].toNum(), missing("WHREPOS") ? 0 : 174, 0.005);
        EXPECT_NEAR(r[5].toNum(), missing("WKUMSATZ") ? 0 : 250, 0.005);
        EXPECT_NEAR(r[6].toNum(), missing("WKUMSATZ") ? 0 : 999.5, 0.005);
        // The open-item criteria need the parameter record as well as the items. Without either,
        // the amount is 0 and both flags are "N".
        const bool noItems = missing("WOPDEB") || missing("MVALUES");
        EXPECT_NEAR(r[7].toNum(), noItems ? 0 : 300, 0.005);
        EXPECT_EQ(r[8].toStr(), noItems ? "N" : "J");
        EXPECT_EQ(r[9].toStr(), noItems ? "N" : "J");
        // Without the parameter record the home country is not known: "D" is no home address then.
        const bool noState = missing("BLAND") || missing("PLZEX") || missing("MVALUES");
        EXPECT_EQ(r[10].toStr(), noState ? std::string(50, ' ') : "08");
    }
}

// The two registered descriptors: every criterion text they offer compiled in a task thread and run over
// the fixture (all conditions linked by OR, so each is evaluated for every record); no criterion fails and
// the result rows carry the sales of the result criterion.
TEST_F(SelCriteria, RegisteredCriterionTextsRunAgainstTheCriteria)
{
    zem::ZemRegisterTasks();
    const Value modules = zem::ZemDef().get(zem::ZD::USrTasks);
    ASSERT_TRUE(modules.isArray());
    const struct {
        const char* file;
        const char* task;
        const char* result;  // the criterion whose figures the result rows carry
        const char* ref;
        double umsatz;
    } runs[] = {{"ADRESSEN", "0000090131", "Kunden Umsatz Betrag (Tag)", kA, 120},
                {"WARTIKEL", "0000090132", "Artikel Umsatz Betrag (Tag)", kA1, 60}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.file);
        Value descriptor;
        for (const Value& m : modules.asArray().items)
            if (xb::upperAscii(xb::trimBlanks(xb::readMember(m, "File").toStr())) == run.file)
                descriptor = m;
        ASSERT_TRUE(descriptor.isObject());
        std::vector<Row> rows;
        size_t texts = 0;
        for (const Value& entry : xb::readMember(descriptor, "TaskArr").asArray().items) {
            // The second element is a definition object or the criterion text itself. In the first
            // case the type comes from the object's CompareTyp, in the second from the entry's
            // third element.
            const Value how = entry[1];
            if (how.isObject() && xb::readMember(how, "CompareIntern").toBool())
                continue;  // a field of the other table: an internal criterion
            const std::string name = entry[0].toStr();
            Row r{name, day(2024, 3, 1), day(2024, 3, 31), "", "", ">=", name == run.result ? "J" : "", "oder"};
            const std::string type = how.isObject() ? xb::readMember(how, "CompareTyp").toStr() : entry[2].toStr();
            // The comparison has to suit the type of the criterion's result: "<>" with an empty
            // value for texts, ">=" with a date text for dates, and ">=" with an empty value for
            // the rest.
            if (type == "C")
                r.op = "<>";
            else if (type == "D")
                r.wert = "01.01.2000";
            rows.push_back(r);
            ++texts;
        }
        // Guards against a descriptor that offers few or no criteria, with which the run would
        // succeed without having tested much.
        EXPECT_GE(texts, 8u);
        // The list puts the main criterion's before block into the descriptor when it starts the task.
        for (const Value& entry : xb::readMember(descriptor, "TaskArr").asArray().items)
            if (entry[1].isObject() && xb::readMember(entry[1], "CompareMainIntern").toBool())
                descriptor.asObject()->setMember("TempIndexBlock", xb::readMember(entry[1], "CompareBeforeBlock"));
        ASSERT_TRUE(runTask(run.task, descriptor, rows));
        EXPECT_EQ(taskStatus(run.task), "OK");
        ASSERT_TRUE(zem::NeUse(Value("RunError"), Value("EPROT"), Value("C")));
        // A criterion that cannot be compiled or evaluated would be reported with the word
        // "Kriterium". Which column holds the message is not assumed: the character columns of a
        // record are joined and searched as one text.
        for (dbe::WorkArea* wa = dbe::areaByAlias("EPROT"); !wa->eof(); wa->skip(1)) {
            std::string line;
            for (int i = 1; i <= wa->fieldCount(); ++i)
                if (wa->field(i).type == 'C')
                    line += wa->fieldGet(i).toStr();
            EXPECT_EQ(line.find("Kriterium"), std::string::npos) << line;
        }
        zem::NeUse(Value(), Value("EPROT"));
        const std::string sel = zem::GenFname(zem::resultTableName(Value(run.task)));
        ASSERT_TRUE(zem::NeUse(Value(sel), Value("SELR")));
        // Starts at -1, a figure neither run expects, so a missing result row fails the comparison
        // below. The expected values are those of the single criteria: 120 for customer A and 60
        // for BUCH-1.
        double umsatz = -1;
        for (dbe::WorkArea* wa = dbe::areaByAlias("SELR"); !wa->eof(); wa->skip(1))
            if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("REFERENZ")).toStr()) == run.ref)
                umsatz = wa->fieldGet(wa->fieldPos("UMSATZ")).toNum();
        zem::NeUse(Value(), Value("SELR"));
        EXPECT_NEAR(umsatz, run.umsatz, 0.005);
    }
}

// Four selections at once, two over the addresses and two over the articles, each article run on its own
// temporary index of the invoice lines: each gets the figures a run alone gets.
TEST_F(SelCriteria, FourTasksAtOnce)
{
    const char* tempIndex = "{|L_Key, L_Alias| WaSelTempINdex(L_Key)}";
    struct Run {
        // The label is put in front of each criterion name. g_seen is shared by all four tasks,
        // and two of them work on the same records with the same criteria; without the prefix they
        // would overwrite each other's entries.
        std::string ref, label;
        bool articles;
        zem::ZemThreadRef job;
    };
    std::vector<Run> runs = {{"0000090141", "T1", false, nullptr},
                             {"0000090142", "T2", true, nullptr},
                             {"0000090143", "T3", false, nullptr},
                             {"0000090144", "T4", true, nullptr}};
    for (Run& r : runs) {
        std::vector<Entry> entries;
        std::vector<Row> rows;
        // Enters the criterion and its condition under one prefixed name, such as "T1UmMon", the
        // name by which the result is looked up at the end.
        auto add = [&](const std::string& name, const char* call, Value von, Value bis) {
            entries.push_back({r.label + name, call});
            rows.push_back({r.label + name, von, bis, "", "", "=", "", "oder"});
        };
        if (r.articles) {
            add("ArtMon", "WaGetArtUmMon(L_Alias, L_RefNr, L_Selobj,.f.)", day(2024, 3, 1), day(2024, 3, 31));
            add("ArtTagAdr", "WaGetArtUmTagAdr(L_Alias, L_RefNr, L_Selobj)", day(2024, 3, 10), day(2024, 3, 20));
            add("WkMon", "AkGetWkMonUm(L_Alias, L_RefNr, L_Selobj)", day(2024, 3, 1), day(2024, 3, 31));
        } else {
            add("UmMon", "AkGetUmMon(L_Alias, L_RefNr, L_Selobj)", day(2024, 3, 1), day(2024, 3, 31));
            add("ArtTag", "AkGetArtUmTag(L_Alias, L_RefNr, L_Selobj,.f.,.f.)", day(2024, 3, 1), day(2024, 3, 31));
            add("WkMon", "AkGetWkMonUm(L_Alias, L_RefNr, L_Selobj)", day(2024, 1, 1), day(2024, 2, 29));
            add("Mahn", "AkGetWodMahn(L_Alias, L_RefNr)", Value(), Value());
            add("Land", "AkSelGetBland(L_Alias, L_RefNr, .t.)", Value(), Value());
        }
        seed("TASKS", {{{"DATAREFNR", Value(r.ref)}, {"MASKE", Value("2000TASK")}, {"BEZEICH", Value("Gleichzeitig")}}},
             "D");
        for (const Row& row : rows)
            seed("TASKSE", {{{"REFERENZ", Value(r.ref)}, {"FELD", Value(row.feld)}, {"OPERATOR", Value(row.op)},
                             {"LOGIK", Value(row.logik)}, {"VON", row.von.isNil() ? Value(Date()) : row.von},
                             {"BIS", row.bis.isNil() ? Value(Date()) : row.bis}}},
                 "D");
        // Both article runs build a temporary index over the same invoice lines. The index is
        // named after the thread key, so each has its own file and order.
        const Value d = r.articles ? probeDescriptor("WARTIKEL", kArticleOpen, entries, tempIndex)
                                   : probeDescriptor("ADRESSEN", kAddressOpen, entries);
        r.job = zem::ZemThread::create(Value(r.ref), Value("2000"));
        r.job->set(zem::ZT::Titel, Value("Gleichzeitig"));
        r.job->set(zem::ZT::DataRefnr, Value(r.ref));
        r.job->set(zem::ZT::TAskObj, d);
        r.job->set(zem::ZT::StartBlock,
                   Value(xb::makeBlock([](xb::Args a) { return xb::callFunction("TbExecuteThread", a); })));
    }
    // The start is a loop of its own, after all tasks have been stored and all jobs filled, so
    // that the four run beside each other and not one behind the preparation of the next.
    for (Run& r : runs)
        r.job->ZemStartThread();
    ASSERT_TRUE(zem::waitHandlingEvents(
        [&] { return std::none_of(runs.begin(), runs.end(), [](const Run& r) { return r.job->active(); }); },
        std::chrono::seconds(120)));
    for (const Run& r : runs) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(taskStatus(r.ref), "OK");
        if (r.articles) {
            EXPECT_NEAR(seen(r.label + "ArtMon", kA1).value.toNum(), 60, 0.005);
            EXPECT_NEAR(seen(r.label + "ArtMon", kA2).value.toNum(), 114, 0.005);
            EXPECT_NEAR(seen(r.label + "ArtTagAdr", kA2).value.toNum(), 60, 0.005);
            EXPECT_NEAR(seen(r.label + "WkMon", kA1).value.toNum(), 70, 0.005);
            // The index file goes with its run even while other runs are at work on the same
            // table.
            EXPECT_FALSE(std::filesystem::exists(zem::GenFname(r.ref, Value(), Value("I"))));
        } else {
            EXPECT_NEAR(seen(r.label + "UmMon", kA).value.toNum(), 120, 0.005);
            EXPECT_NEAR(seen(r.label + "ArtTag", kA).value.toNum(), 174, 0.005);
            EXPECT_NEAR(seen(r.label + "WkMon", kA).value.toNum(), 250, 0.005);
            EXPECT_EQ(seen(r.label + "Mahn", kA).value.toStr(), "J");
            EXPECT_EQ(seen(r.label + "Land", kE).value.toStr(), "05");
        }
    }
}

}  // namespace
