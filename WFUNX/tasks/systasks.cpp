/*
 * Fills two program-wide lists in ZemDef: the system jobs that can be scheduled or started by
 * hand, and the selection descriptors of the addresses, articles and open items. The constant
 * tables hold function calls and blocks as text; ZemRegisterTasks turns them into values, adds a
 * criterion for each usable column of the related table and appends the results under ZemDef's
 * lock. Nothing looks for duplicates, so a second call would list everything twice.
 * systemTaskEntry is the way back from a job name stored in a record to its entry.
 */
#include "WFUNX/tasks/systasks.h"

#include "WFUNX/browsetools/clipprofiles.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/tasks/zemtasks.h"
#include "platform/macro/callstack.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/value/collation.h"
#include "platform/value/object.h"
#include "platform/value/text.h"

namespace zem {

namespace {

// The blocks are stored texts: the functions they call are found by name when they run.
Value block(const char* text) { return xb::compileText(text).block; }

// A row becomes a list entry of five elements in addTextCriteria: description, call, type, length
// and a block or nil. "Artikel" gives "C", 15 and nil; "Kunden RG (Tag)" gives "N", 12 and the
// period block.
struct TextCriterion {
    const char* description;
    // Stays text in the entry and is not compiled here, so a misspelt function name does not show
    // at registration.
    const char* call;
    const char* type;
    int length;
    // True puts kPeriodBlock into the fifth element; false leaves nil there.
    bool period;
};

// Several rows share one function and differ only in a last argument: "Gesamt Umsatz Kunde" and
// "Gesamt RG Kunde" both call WaGesamtUms, the second with .t. added. The number of rows is taken
// with std::size, so a new row needs no other change.
const TextCriterion kAddressCriteria[] = {
    {"Letzter Umsatz", "AkLastSales(L_Alias, L_RefNr)", "D", 8, false},
    {"Artikel", "AkIsArtNr(L_Alias, L_RefNr, L_selobj)", "C", 15, false},
    {"AboAblauf", "AkIsAboEnde(L_Alias, L_RefNr, L_selobj)", "C", 1, false},
    {"Gesamt Umsatz Kunde", "WaGesamtUms(L_Alias, L_RefNr, L_Selobj)", "N", 8, false},
    {"Gesamt RG Kunde", "WaGesamtUms(L_Alias, L_RefNr, L_Selobj, .t.)", "N", 8, false},
    {"Kunden Umsatz Betrag (Tag)", "AkGetUmMon(L_Alias, L_RefNr, L_Selobj)", "N", 12, true},
    {"Kunden RG (Tag)", "AkGetUmMon(L_Alias, L_RefNr, L_Selobj, .t.)", "N", 12, true},
    {"Kunden Umsatz Betrag (Monat)", "AkGetWkMonUm(L_Alias, L_RefNr, L_Selobj)", "N", 12, true},
    {"Kunden RG (Monat)", "AkGetWkMonUm(L_Alias, L_RefNr, L_Selobj,.t.)", "N", 12, true},
    {"Kunden Umsatzveränderung Betrag % (Monat)", "AkGetIncreaseProzMonUm(L_Alias, L_RefNr, L_Selobj,.f.)", "N", 12,
     true},
};

// The same functions serve the articles, but here the extra .t. stands behind the rows labelled
// "Menge", where the address rows say "RG".
const TextCriterion kArticleCriteria[] = {
    {"Gesamt Umsatz", "WaGesamtUms(L_Alias, L_RefNr, L_selobj)", "N", 8, false},
    {"Gesamt Menge", "WaGesamtUms(L_Alias, L_RefNr,L_Selobj, .t.)", "N", 8, false},
    {"Artikel Umsatz Betrag (Monat)", "AkGetWkMonUm(L_Alias, L_RefNr, L_Selobj)", "N", 12, true},
    {"Artikel Umsatz Menge (Monat)", "AkGetWkMonUm(L_Alias, L_RefNr, L_Selobj,.t.)", "N", 12, true},
    {"Artikel Umsatzveränderung Betrag % (Monat)", "AkGetIncreaseProzMonUm(L_Alias, L_RefNr, L_Selobj,.f.)", "N", 12,
     true},
    {"Artikel Umsatzveränderung Menge  % (Monat)", "AkGetIncreaseProzMonUm(L_Alias, L_RefNr, L_Selobj,.t.)", "N", 12,
     true},
    {"Artikel Autor", "WartHasautor(L_Alias, L_RefNr, L_selobj)", "C", 1, false},
    {"Autoren", "WartWelcheautoren(L_Alias, L_RefNr, L_selobj)", "C", 1, false},
};

// The module that a descriptor offers, and the other one whose columns it offers as criteria.
struct Module {
    const char* file;
    const char* mask;
    const char* menu1;
    const char* menu2;
    const char* rights;
    const char* dbopen;
    const char* description;  // nullptr: not set
    const TextCriterion* criteria;
    size_t criteriaCount;
    int turnoverAlias;           // slot of the table the day-turnover criterion reads
    const char* turnoverCall;    // its function text
    const char* turnoverBefore;  // its before block: the archive's index
    const char* columnsOf;       // the other module's table, as the dictionary names it
    const char* columnPrefix;    // "Artikel : " / "Adressen : "
    int columnAlias;
    // Ends inside an open quote; descriptor() adds the field name and the closing "')".
    const char* columnCall;  // the text before the quoted field name
};

// The values are given by position and most are plain strings, so two swapped ones still compile:
// keep to the order of the fields above. The modules refer to each other, addresses offering the
// columns of WARTIKEL and articles those of ADRESSEN.
const Module kModules[] = {
    {"ADRESSEN", "2000", "70210", "70211", "7021001", "{|L_Key| AdrSelopen(L_Key)}", "Adressselektion",
     kAddressCriteria, std::size(kAddressCriteria), 8, "AkGetArtUmTag(L_Alias, L_RefNr, L_Selobj,.f.,.f.)",
     "{|L_Key, L_Alias| SelSetINdex(L_Key, 11, \"WhrpKnAn\")}", "WARTIKEL", "Artikel : ", 8,
     "ZemSelGetField(L_Alias, '"},
    {"Wartikel", "560", "201", "202", "20101", "{|L_Key| WartSelopen(L_Key)}", nullptr, kArticleCriteria,
     std::size(kArticleCriteria), 27, "WaGetArtUmMon(L_Alias, L_RefNr, L_Selobj,.f.)",
     "{|L_Key, L_Alias| SelSetINdex(L_Key, 11, \"Whrpdat\")}", "ADRESSEN", "Adressen : ", 27,
     "ZemSelGetField(L_Alias,'"},
};

// The open items ("Forderungen", mask "532"): four criteria of the item rules, no turnover or column criteria.
const TextCriterion kOpenItemCriteria[] = {
    {"Fällig", "WodSelFaellig(L_Alias, L_RefNr)", "C", 1, false},
    {"Mahnstufe", "WodSelStufe(L_Alias, L_RefNr)", "N", 1, false},
    {"Restbetrag", "WodSelRestbetrag(L_Alias, L_RefNr)", "N", 12, false},
    {"Doppelte Rechnung", "WodSelDoppelt(L_Alias, L_RefNr)", "C", 1, false},
};

// The two blocks differ only in the last argument, .F. in the second. This one goes into the text
// criteria, the other into the CompareDateBlock of the day-turnover object.
constexpr const char* kPeriodBlock = "{|L_Row, L_Alias, L_Parent, L_Browse| TbselGetDate(L_Row, L_Alias, L_Parent, L_Browse)}";
constexpr const char* kParamPeriodBlock =
    "{|L_Row, L_Alias, L_Parent, L_Browse| TbselGetDate(L_Row, L_Alias, L_Parent, L_Browse, .F.)}";

Value newObject(std::shared_ptr<MemberHolder> holder) { return Value(xb::ObjectRef(std::move(holder))); }

// Does nothing when the target is no object, so the callers can set a row of members without
// testing each time.
void put(const Value& object, const char* member, const Value& v)
{
    if (object.isObject())
        object.asObject()->setMember(member, v);
}

// The other shape of a criterion: two elements, the second an object and not a call text. Both
// shapes stand side by side in one TaskArr.
Value paramCriterion(const Value& description, const Value& parameter)
{
    return Value::array({description, parameter});
}

void addTextCriteria(std::vector<Value>& list, const TextCriterion* criteria, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const TextCriterion& c = criteria[i];
        list.push_back(Value::array({Value(c.description), Value(c.call), Value(c.type), Value(c.length),
                                     c.period ? block(kPeriodBlock) : Value()}));
    }
}

// One descriptor with its fixed criteria, its day-turnover criterion and one per column of the other table.
Value descriptor(const Module& m)
{
    Value tasks = newObject(newZemTasks());
    if (!tasks.isObject())
        return Value();
    put(tasks, "File", Value(m.file));
    put(tasks, "SelectArr", Value::array());
    put(tasks, "MAske", Value(m.mask));
    put(tasks, "Menue", Value::array({Value(m.menu1), Value(m.menu2)}));
    put(tasks, "Rights", Value(m.rights));
    put(tasks, "Dbopen", block(m.dbopen));
    Value criteria = Value::array();
    put(tasks, "TaskArr", criteria);
    if (m.description)
        put(tasks, "Description", Value(m.description));
    // A reference to the vector itself, not to an element, so it stays valid while the vector
    // grows. The order of the calls below is the order of the list: fixed criteria, day turnover,
    // then columns.
    auto& list = criteria.asArray().items;
    addTextCriteria(list, m.criteria, m.criteriaCount);

    // Both modules give this criterion the same label; the alias, the function and the index block
    // come from the module's row.
    Value turnover = newObject(newZemDefSelParameter());
    put(turnover, "CompareAlias", Value(m.turnoverAlias));
    put(turnover, "CompareDescription", Value("Artikel Umsatz Betrag (Tag)"));
    put(turnover, "CompareTyp", Value("N"));
    put(turnover, "CompareLen", Value(12));
    put(turnover, "CompareFunction", Value(m.turnoverCall));
    put(turnover, "CompareDateBlock", block(kParamPeriodBlock));
    put(turnover, "CompareBeforeBlock", block(m.turnoverBefore));
    put(turnover, "CompareMainIntern", Value(true));
    // The label is read back from the object, so the list and the object cannot show different
    // texts.
    list.push_back(paramCriterion(xb::readMember(turnover, "CompareDescription"), turnover));

    Value columns = ZwColConfigArr(Value(m.columnsOf), Value(false), Value(true));
    if (columns.isArray()) {
        for (const Value& col : columns.asArray().items) {
            // Elements up to index 4 are read below, so a shorter row is skipped. Used are 0 for
            // the name, 2 for the field, 3 for the type and 4 for the length.
            if (!col.isArray() || col.arrayLen() < 5)
                continue;
            const std::string name = col[0].toStr();
            Value p = newObject(newZemDefSelParameter());
            put(p, "CompareAlias", Value(m.columnAlias));
            put(p, "CompareDescription", Value(name));
            put(p, "CompareTyp", col[3]);
            put(p, "CompareLen", col[4]);
            // For the addresses, a column with the field NAME becomes ZemSelGetField(L_Alias,
            // 'NAME').
            put(p, "CompareFunction", Value(std::string(m.columnCall) + col[2].toStr() + "')"));
            put(p, "CompareIntern", Value(true));
            // The list shows the name with its prefix, such as "Artikel : Preis" for a column
            // called Preis, while CompareDescription keeps the bare name.
            list.push_back(paramCriterion(Value(m.columnPrefix + name), p));
        }
    }
    return tasks;
}

// The descriptor of the open items: the item's table, the list "532" and its menus, the open block of the
// tables the criteria read in the task's thread.
Value openItemDescriptor()
{
    Value tasks = newObject(newZemTasks());
    if (!tasks.isObject())
        return Value();
    put(tasks, "File", Value("Wopdeb"));
    put(tasks, "SelectArr", Value::array());
    put(tasks, "MAske", Value("532"));
    put(tasks, "Menue", Value::array({Value("53210"), Value("53211")}));
    put(tasks, "Rights", Value("5321001"));
    put(tasks, "Dbopen", block("{|L_Key| WODSelopen(L_Key)}"));
    put(tasks, "Description", Value("Offene Posten"));
    Value criteria = Value::array();
    addTextCriteria(criteria.asArray().items, kOpenItemCriteria, std::size(kOpenItemCriteria));
    put(tasks, "TaskArr", criteria);
    return tasks;
}

void append(ZD member, const Value& item)
{
    // Reading, creating and extending the list is one step under the lock. Otherwise two threads
    // could both find no list, and the entry of one would be lost with the list the other
    // replaces.
    ZemDef().locked([&] {
        Value list = ZemDef().get(member);
        if (!list.isArray()) {
            list = Value::array();
            ZemDef().set(member, list);
        }
        list.asArray().items.push_back(item);
    });
}

}  // namespace

Value systemTaskEntry(const Value& list, const std::string& function)
{
    // Applied to both sides, so blanks at the ends and case do not count, umlauts included:
    // "FRAGMENTE LÖSCHEN" finds "Fragmente löschen". The first match wins, and no match gives nil,
    // which callers must test for.
    auto key = [](const std::string& s) { return xb::upperUtf8(xb::trimBlanks(s)); };
    const std::string wanted = key(function);
    if (list.isArray())
        for (const Value& e : list.asArray().items)
            if (e.isArray() && e.arrayLen() > 0 && e[0].isString() && key(e[0].asStr()) == wanted)
                return e;
    return Value();
}

void ZemRegisterTasks()
{
    OXA_PROC("ZEMREGISTERTASKS");
    // A job that rebuilds tables needs them alone: its third element names them (an empty list: every
    // data table), and the data server starts it only when nobody else holds them.
    const Value quickTables =
        Value::array({Value("Wrech"), Value("Wposten"), Value("Wopdeb"), Value("wgut"), Value("Wlsch")});
    // The quick job names its five tables twice, in the block's text and in quickTables. Change
    // both together, or the job works on a table that was not checked for other users.
    const struct {
        const char* name;
        const char* text;
        Value alone;
    } systemTasks[] = {
        {"Test", "{|oThread| TbTestThread(oThread)}", Value()},
        {"Daten Dateien Reorganisiern", "{|oThread| PdDatareorg(oThread)}", Value::array()},
        {"Daten Dateien Schnellreorg",
         "{|oThread| PdDatareorg(oThread, {\"Wrech\", \"Wposten\", \"Wopdeb\", \"wgut\", \"Wlsch\"})}", quickTables},
        {"Fragmente löschen", "{|oThread| WaufResReset()}", Value()},
    };
    // The name is also the key that task records store in FUNKTION, so renaming a job leaves
    // existing records without one until they are changed.
    for (const auto& t : systemTasks) {
        Value entry = Value::array({Value(t.name), block(t.text)});
        // nil and an empty array mean different things here: "Test" stays an entry of two
        // elements, while the full reorganisation gets an empty third one that stands for every
        // data table.
        if (t.alone.isArray())
            entry.asArray().items.push_back(t.alone);
        append(ZD::SysTAsks, entry);
    }
    std::vector<Value> descriptors;
    for (const Module& m : kModules)
        descriptors.push_back(descriptor(m));
    descriptors.push_back(openItemDescriptor());
    // A descriptor whose object could not be created comes back as nil and is left out; the others
    // are still registered.
    for (const Value& d : descriptors)
        if (d.isObject()) {
            // Task threads read the definitions side by side from now on.
            freezeDescriptor(d);
            // Appending comes after freezing, because from this moment other threads can reach the
            // descriptor through the list.
            append(ZD::USrTasks, d);
        }
}

}  // namespace zem
