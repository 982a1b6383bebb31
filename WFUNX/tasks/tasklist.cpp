/*
 * Opens the two windows in which a module's stored selections are edited and readies a task for
 * its start. TBShowTask stores the usable names in the module's descriptor, from where the
 * criteria mask later reads them, so the task list has to come before the criteria list. The
 * windows find one another by names built from the module's mask. The start button runs
 * TbselGetData, which walks the task's criteria and asks for periods, and calls TbStartTask on the
 * module's browse only when that succeeds. Blocks and helpers pass work areas by alias, and
 * aliases are looked up again where a dialog may have closed them.
 */
#include "WFUNX/tasks/tasklist.h"

#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/clipprofiles.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/tasks/taskengine.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"

namespace zem {

namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
using xb::Args;
using namespace zem::listwin;
using namespace zem::pagerow;

namespace {

// Counted in characters. The list filter compares the whole key, trailing blanks included, with
// MASKE, so this has to equal the length MASKE reads with.
constexpr size_t kListKeyWidth = 30;
constexpr const char* kListTitle = "Aufgabenfestlegung";
constexpr const char* kCriteriaTitle = "Aufgaben Kriterien";
// Bitmaps of the task list's two buttons and of the period dialog's confirmation.
constexpr int kStopBitmap = 49;
constexpr int kStartBitmap = 50;
constexpr int kConfirmBitmap = 13;
// The names the task list's buttons call (with the list's browse, alias and window).
constexpr const char* kStopAction = "TbTaskListStop";
// Like kStopAction, it is also the name under which registerTaskListFunctions registers the
// function, so button and function stay matched.
constexpr const char* kStartAction = "TbTaskListStart";

// Anything but a string, NIL included, reads as empty text, so callers can test for empty instead
// of checking types.
std::string textOf(const Value& v) { return v.isString() ? v.asStr() : std::string(); }
std::string trimmed(const Value& v) { return xb::trimBlanks(textOf(v)); }
// The form in which criterion names are compared: entryNamed expects its name argument to have
// gone through this.
std::string upperTrimmed(const Value& v) { return xb::upperUtf8(trimmed(v)); }

// Padded with blanks or cut to the list key's 30 characters.
std::string listKeyOf(const std::string& key)
{
    // Length is taken in characters and the cut made at the matching byte offset, so an umlaut is
    // not split. "2000TASK" has 8 characters and gets 22 blanks.
    const size_t len = xb::utf8Length(key);
    return len >= kListKeyWidth ? key.substr(0, xb::utf8Offset(key, kListKeyWidth))
                                : key + std::string(kListKeyWidth - len, ' ');
}

Value descriptorOf(const std::shared_ptr<XbpZemBrowse>& b) { return b ? b->m(TB::TbTasksobj) : Value(); }

// Changes the object itself, not a copy, so a member set here is seen by everyone who holds the
// same descriptor. An object argument that is NIL is passed over.
void putMember(const Value& object, const char* name, const Value& v)
{
    if (object.isObject())
        object.asObject()->setMember(name, v);
}

// The names a criterion may use: the module table's columns by their pick names, sorted, then the
// criterion functions in their order.
Value buildFieldArr(const Value& descriptor)
{
    // Each row has three elements. A column is copied as it comes and left out when its third
    // element is blank; a criterion becomes its name, an empty text and its second element, which
    // may be an object rather than text (see blocksOf). A name that is both column and criterion
    // appears twice, and TbselGetData then takes it as the criterion.
    std::vector<Value> out;
    Value args[] = {memberOf(descriptor, "File"), Value(false)};
    const Value columns = ZwColConfigArr(args[0], args[1]);
    if (columns.isArray())
        for (const Value& c : columns.asArray().items)
            if (c.isArray() && c.arrayLen() >= 3 && !trimmed(c[2]).empty())
                out.push_back(Value::array({c[0], c[1], c[2]}));
    const Value criteria = memberOf(descriptor, "TaskArr");
    if (criteria.isArray())
        for (const Value& e : criteria.asArray().items)
            if (e.isArray() && e.arrayLen() >= 2)
                out.push_back(Value::array({e[0], Value(""), e[1]}));
    return Value::array(std::move(out));
}

// The list key of a module: its list mask, followed by what the descriptor's extra filter gives for the
// module's current record.
std::string computeListKey(const std::string& listMask, const Value& descriptor, const std::string& moduleAlias)
{
    // With a filter block, its text for the module's alias is appended before padding: "2000TASK"
    // and "A17" give "2000TASKA17" and 19 blanks. A result that is not a string adds nothing, and
    // whatever passes 30 characters is cut.
    const Value filter = memberOf(descriptor, "AddiFilter");
    if (!filter.isBlock())
        return listKeyOf(listMask);
    return listKeyOf(listMask + textOf(xb::evalBlockWith(filter, Value(moduleAlias))));
}

// The module list a task list belongs to: the mask name before "TASK".
std::string moduleMaskOf(const std::string& listMask)
{
    // Searches from the end, so only the last "TASK" is cut: "2000TASK" gives "2000", and a module
    // mask that itself contains TASK stays whole. Without "TASK" the result is empty.
    const size_t cut = listMask.rfind("TASK");
    return cut == std::string::npos ? std::string() : listMask.substr(0, cut);
}

// Goes from the task list's mask name to the module's dialog and from there to its browse. NIL
// when no dialog is found, which the start button takes as nothing to start.
Value moduleBrowseOf(XbpZemDialog& listDialog)
{
    auto module = XbpZemDialog::of(MskGet(Value(moduleMaskOf(xb::trimBlanks(listDialog.maske())))));
    return module ? module->m(ZM::ZemTbObject) : Value();
}

// The task list's record mask rows; "Besten : " only where the table has the field.
PageDef taskRows(bool withBest)
{
    PageDef p;
    p.labelX = 5;
    p.labelWidth = 170;
    p.fieldX = 180;
    p.rows = {field("Aufgabe : ", "BEZEICH", 50), checkBox("benachrichtigen : ", "NACHRICHT"),
              combo("Priorität : ", "PRIORITAET", 25, {"Niedrig", "Normal", "Hoch", "Höchste"})};
    // Ten characters hold the picture's eight digits and two separators; @Z shows a zero as
    // blanks.
    if (withBest)
        p.rows.push_back(field("Besten : ", "BESTEN", 10, "@Z 99,999,999"));
    p.rows.push_back(empty());
    PageRow remark = field("Bemerkung :", "BEMERKUNG", 0);
    remark.shown = 50;
    p.rows.push_back(remark);
    p.rows.front().first = true;
    return p;
}

// The criteria mask's rows, with the names a criterion may use.
PageDef criteriaRows(const std::vector<std::string>& names)
{
    // The FELD text chosen here decides how a row is treated at a start: TbselGetData looks it up
    // among the descriptor's criteria, ignoring case and outer blanks, and takes a name it does
    // not find there as a table field.
    PageDef p;
    p.labelX = 5;
    p.labelWidth = 140;
    p.fieldX = 150;
    PageRow feld = combo("Feld/Funktion() : ", "FELD", 150, names);
    feld.listType = 3;
    feld.wholeText = true;
    feld.shown = 45;
    feld.first = true;
    PageRow parameter = field("Parameter : ", "PARAMETER", 250);
    parameter.shown = 45;
    PageRow value = field("Wert : ", "WERT", 150);
    value.shown = 45;
    p.rows = {feld,
              parameter,
              empty(),
              comboOfKind("Vergleich von : ", "OPERATOR", 12, 8),
              value,
              combo("Logik : ", "LOGIK", 8, {"und", "oder"}),
              empty(),
              checkBox("Ergebniswert :", "ERGEBNIS"),
              pagerow::text("", 1)};
    return p;
}

}  // namespace

// Computes the rows from the descriptor's File and TaskArr and neither reads nor changes the
// FieldArr stored in it.
Value taskFieldArr(const Value& descriptor) { return buildFieldArr(descriptor); }

void TbShowTAskM(const Value& listDialog, const Value& listBrowse, const Value& mask, const Value& aliasArg,
                 const Value& rights, const Value& moduleDialog, bool addiFilter, const Value& moduleBrowse)
{
    OXA_PROC("TBSHOWTASKM");
    const std::string alias = aliasOr(aliasArg);
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    // The field is looked up in the open table, so an alias that is not open simply gives a mask
    // without the "Besten : " row.
    const PageDef rows = taskRows(wa && wa->fieldPos("BESTEN") > 0);
    auto d = buildRecordMask(listDialog, listBrowse, mask, alias, rights, rows);
    auto module = XbpZemDialog::of(moduleDialog);
    if (!d || !module)
        return;
    // The list's caption names the module window (and with an extra filter the module's current plan).
    std::weak_ptr<XbpZemDialog> weakList = XbpZemDialog::of(listDialog);
    // Both windows are held weakly because the block stays with the mask and must not keep a
    // closed window alive. Once either is gone the block does nothing.
    std::weak_ptr<XbpZemDialog> weakModule = module;
    const std::string moduleAlias = trimmed(memberOf(moduleBrowse, "TbAlias"));
    MskSetCodeblock(mask, Value(xb::makeBlock(
                              [weakList, weakModule, addiFilter, moduleAlias](Args) {
                                  auto l = weakList.lock();
                                  auto m = weakModule.lock();
                                  if (!l || !m)
                                      return Value();
                                  std::string title = std::string(kListTitle) + " : ";
                                  // VPLAN is read when the block runs, not when it is made, so the
                                  // caption shows the plan of the record the module stands on at
                                  // that moment. The module's title is trimmed here so that one
                                  // blank separates the two.
                                  if (addiFilter)
                                      title += xb::trimBlanks(m->getTitle()) + " " + textOf(fieldOf(moduleAlias, "VPLAN"));
                                  else
                                      title += m->getTitle();
                                  l->setTitle(title);
                                  return Value();
                              },
                              "{|| oList:setTitle('Aufgabenfestlegung : ' + oModule:getTitle())}")));
}

void TBShowTask(const Value& browse)
{
    OXA_PROC("TBSHOWTASK");
    auto module = XbpZemBrowse::of(browse);
    auto moduleDialog = module ? XbpZemDialog::of(module->m(TB::DialogObj)) : nullptr;
    const Value descriptor = descriptorOf(module);
    // Without a window there is no owner for the list, and without a descriptor no place for the
    // names, so the call ends before anything is changed.
    if (!moduleDialog || !descriptor.isObject())
        return;
    // Rebuilt on every call: the dictionary may have changed since the list was last opened.
    putMember(descriptor, "FieldArr", buildFieldArr(descriptor));

    const std::string moduleMask = xb::trimBlanks(moduleDialog->maske());
    // Both names derive from the module's mask: "2000" gives "2000TASK" and "2000TASKM".
    // moduleMaskOf and TBEnterCritTask rely on this scheme, so a changed suffix has to be changed
    // there too.
    const std::string listMask = moduleMask + "TASK";
    const std::string recordMask = moduleMask + "TASKM";
    // Comes after the FieldArr is rebuilt, so bringing an open list to the front renews the names
    // as well; a criteria mask built afterwards offers them.
    if (showOpen(listMask.c_str()))
        return;
    const std::string moduleAlias = xb::trimBlanks(module->alias());
    const bool addiFilter = memberOf(descriptor, "AddiFilter").isBlock();
    // One text shared by the list's filter, the block for new records and, with an extra filter,
    // the block on the module's mask. That last one overwrites the text in place, and the other
    // two see the new key without being set again.
    auto key = std::make_shared<std::string>(computeListKey(listMask, descriptor, moduleAlias));

    std::string menus;
    // The entries are joined with commas, "A" and "B" to "A,B". Without entries the text stays
    // empty and the definition gets a null pointer instead.
    if (const Value menu = memberOf(descriptor, "Menue"); menu.isArray()) {
        for (const Value& m : menu.asArray().items)
            menus += (menus.empty() ? "" : ",") + trimmed(m);
    }
    // The c_str() pointers given here are valid only while listMask, recordMask and menus live
    // unchanged, so nothing may alter those strings before openList has returned.
    ListDef def{.function = "TBSHOWTASK",
                .table = "Tasks",
                .dir = "D",
                .file = "Tasks",
                .title = kListTitle,
                .mask = listMask.c_str(),
                .browse = kTaskListBrowse,
                .menu = menus.empty() ? nullptr : menus.c_str(),
                .dictKind = "D",
                .statusRow = true,
                .bar = {{.bitmap = kStopBitmap, .tip = "Aufgabe stoppen", .action = kStopAction},
                        {.bitmap = kStartBitmap, .tip = "Aufgabe starten", .action = kStartAction}},
                .recordMask = recordMask.c_str()};
    ListCall call;
    call.owner = Value(moduleDialog);
    // Captures this function's locals by reference and so may run only while openList is being
    // called. The blocks made inside live longer and therefore copy their texts, share key or hold
    // the windows weakly.
    call.between = [&](ListWindow& w) {
        auto b = XbpZemBrowse::of(w.browse);
        if (!b)
            return;
        b->m(TB::TbAutoRefresh) = Value(true);
        const std::string alias = w.alias;
        // The list shows the tasks of its key, which an extra filter moves with the module's record.
        b->TbSetFilter(Value(xb::makeBlock(
                           [alias, key](Args) { return Value(textOf(fieldOf(alias, "MASKE")) == *key); },
                           "{|| (cAlias)->MASKE == cListKey}")),
                       Value(xb::makeBlock([key](Args) { return Value(*key); }, "{|| cListKey}")));
        // Has to precede MskNewFunc: it builds and registers the record mask to which the block
        // for new records is attached.
        TbShowTAskM(Value(w.dialog), w.browse, Value(recordMask), Value(alias), w.rights, Value(moduleDialog),
                    addiFilter, browse);
        const std::string moduleName = moduleMask;
        // A new task gets the current key in MASKE; without it the record would fail the list's
        // own filter and not be shown. "Normal" is one of the four texts the priority box offers.
        MskNewFunc(Value(recordMask), Value(xb::makeBlock(
                                          [alias, key, moduleName](Args) {
                                              putField(alias, "MASKE", Value(*key));
                                              putField(alias, "PARENTMASK", Value(moduleName));
                                              putField(alias, "PRIORITAET", Value("Normal"));
                                              return Value();
                                          },
                                          "{|| (cAlias)->MASKE := cListKey, (cAlias)->PARENTMASK := cModule, "
                                          "(cAlias)->PRIORITAET := 'Normal'}")));
        // Only an extra filter makes the key depend on the module's record; otherwise it stays as
        // first computed and the module's mask needs no block.
        if (addiFilter) {
            std::weak_ptr<XbpZemBrowse> weakList = b;
            std::weak_ptr<XbpZemBrowse> weakModule = module;
            MskSetCodeblock(Value(moduleMask), Value(xb::makeBlock(
                                                   [weakList, weakModule, key, listMask, descriptor](Args) {
                                                       auto l = weakList.lock();
                                                       auto m = weakModule.lock();
                                                       if (!l || !m)
                                                           return Value();
                                                       *key = computeListKey(listMask, descriptor,
                                                                             xb::trimBlanks(m->alias()));
                                                       // Must follow the new key, since the list's filter
                                                       // compares with whatever the shared text holds at
                                                       // that moment.
                                                       l->TbCheckAcess();
                                                       return Value();
                                                   },
                                                   "{|| cListKey := <key>, oBrowse:TbCheckAcess()}")),
                            Value(listMask));
        }
    };
    openList(def, call);
}

void TbEnterCritTAskM(const Value& listDialog, const Value& listBrowse, const Value& mask, const Value& aliasArg,
                      const Value& rights, const Value& moduleBrowse)
{
    OXA_PROC("TBENTERCRITTASKM");
    // Takes the first element of each FieldArr row. If TBShowTask has not filled FieldArr, the
    // list of names stays empty.
    std::vector<std::string> names;
    if (const Value fields = memberOf(descriptorOf(XbpZemBrowse::of(moduleBrowse)), "FieldArr"); fields.isArray())
        for (const Value& f : fields.asArray().items)
            if (f.isArray() && f.arrayLen() > 0)
                names.push_back(textOf(f[0]));
    buildRecordMask(listDialog, listBrowse, mask, aliasOr(aliasArg), rights, criteriaRows(names));
}

void TBEnterCritTask(const Value& moduleMaskArg, const Value& moduleBrowseNr)
{
    OXA_PROC("TBENTERCRITTASK");
    if (!moduleMaskArg.isString() || xb::trimBlanks(moduleMaskArg.asStr()).empty())
        return;
    const std::string moduleMask = xb::trimBlanks(moduleMaskArg.asStr());
    // strtod reads the leading number only: "2000" gives 2000, "560X" gives 560, and a name that
    // does not begin with a number gives 0.
    const Value number = moduleBrowseNr.isNumeric() ? moduleBrowseNr : Value(std::strtod(moduleMask.c_str(), nullptr));
    const std::string taskMask = moduleMask + "TASK";
    const std::string listMask = moduleMask + "TASKEK";
    const std::string recordMask = moduleMask + "TASKEKM";
    auto taskList = XbpZemDialog::of(MskGet(Value(taskMask)));
    const Value moduleBrowse = Tbget(number);
    // Both are needed: the task list's alias supplies the reference for new criteria, and the
    // module's browse leads to the descriptor with the names.
    if (!taskList || !XbpZemBrowse::of(moduleBrowse))
        return;
    const std::string taskAlias = trimmed(taskList->m(ZM::ObjAlias));
    if (showOpen(listMask.c_str()))
        return;
    // A criterion row carries in REFERENZ the DATAREFNR of its task. The parent entries here, the
    // block for new records and the walk in TbselGetData all depend on that link. Within the list
    // only the WERT cells are named for editing.
    ListDef def{.function = "TBENTERCRITTASK",
                .table = "TasksE",
                .dir = "D",
                .file = "TasksE",
                .title = kCriteriaTitle,
                .mask = listMask.c_str(),
                .browse = kTaskCriteriaBrowse,
                .dictKind = "D",
                .editing = Editing::ListedCells,
                .cells = {"WERT"},
                .recordMask = recordMask.c_str(),
                .parentMask = taskMask.c_str(),
                .parentField = "DATAREFNR",
                .ownField = "REFERENZ"};
    ListCall call;
    call.between = [&](ListWindow& w) {
        if (auto b = XbpZemBrowse::of(w.browse))
            b->m(TB::TbAutoRefresh) = Value(true);
        // The mask comes first here too, then the block that fills new records. That block reads
        // DATAREFNR when a record is created, so it follows the task list to another task.
        TbEnterCritTAskM(Value(w.dialog), w.browse, Value(recordMask), Value(w.alias), w.rights, moduleBrowse);
        // A new criterion belongs to the task current in the task list (the mask is registered only now).
        const std::string alias = w.alias;
        MskNewFunc(Value(recordMask), Value(xb::makeBlock(
                                          [alias, taskAlias](Args) {
                                              putField(alias, "REFERENZ", fieldOf(taskAlias, "DATAREFNR"));
                                              return Value();
                                          },
                                          "{|| (cAlias)->REFERENZ := (cTasks)->DATAREFNR}")));
    };
    openList(def, call);
}

namespace {

// A criterion's period and temporary-index blocks as its descriptor entry gives them.
struct CriterionBlocks {
    // Called before the start; only a logical true lets the start go on. NIL when the criterion
    // asks for no period.
    Value period;
    // Goes into the descriptor's TempIndexBlock; NIL leaves that member untouched.
    Value before;
};

// An entry comes in two forms. If its second element is an object, the blocks are that object's
// members and further elements are ignored; otherwise they are the fifth and sixth elements, so an
// entry of five can have a period but no index block. The caller must pass an array.
CriterionBlocks blocksOf(const Value& entry)
{
    CriterionBlocks out;
    const Value how = entry.arrayLen() > 1 ? entry[1] : Value();
    if (how.isObject()) {
        if (const Value b = memberOf(how, "CompareBeforeBlock"); b.isBlock())
            out.before = b;
        if (const Value p = memberOf(how, "CompareDateBlock"); p.isBlock())
            out.period = p;
        return out;
    }
    if (entry.arrayLen() >= 5 && entry[4].isBlock())
        out.period = entry[4];
    // Here any value but NIL is taken, while the period in both forms, and this value in the
    // object form, must be a block.
    if (entry.arrayLen() >= 6 && !entry[5].isNil())
        out.before = entry[5];
    return out;
}

// The name must be trimmed and in upper case already; the entry's own name is brought to that form
// here. Of several entries with the same name the first wins, and NIL means that none matches.
Value entryNamed(const Value& criteria, const std::string& name)
{
    if (criteria.isArray())
        for (const Value& e : criteria.asArray().items)
            if (e.isArray() && e.arrayLen() > 0 && upperTrimmed(e[0]) == name)
                return e;
    return Value();
}

// The criteria work area of one preparation, closed on every way out.
class OwnArea {
public:
    OwnArea()
    {
        // The opened table becomes the selected area, so its alias is read at once, before
        // anything else can select another. If opening fails the alias stays empty, which tells
        // the caller and keeps the destructor from closing anything.
        if (NeUse(Value("TAsksE"), Value(), Value("D")))
            alias_ = dbe::Alias();
    }
    ~OwnArea()
    {
        if (!alias_.empty())
            NeUse(Value(), Value(alias_));
    }
    // A copy would hold the same alias and close the area a second time.
    OwnArea(const OwnArea&) = delete;
    OwnArea& operator=(const OwnArea&) = delete;
    const std::string& alias() const { return alias_; }

private:
    std::string alias_;
};

// Keeps the caller's selected work area.
class KeepSelection {
public:
    KeepSelection() : alias_(dbe::Alias()) {}
    ~KeepSelection()
    {
        // Goes by name and checks that the area is still open, since it may have been closed while
        // a dialog was running.
        if (!alias_.empty() && dbe::areaByAlias(alias_))
            dbe::DbSelectArea(alias_);
    }
    KeepSelection(const KeepSelection&) = delete;
    KeepSelection& operator=(const KeepSelection&) = delete;

private:
    std::string alias_;
};

}  // namespace

bool TbselGetData(const Value& taskAliasArg, const Value& moduleBrowse, const Value& listBrowse)
{
    OXA_PROC("TBSELGETDATA");
    // Declared before the criteria area and so destroyed after it: the criteria table is closed
    // first, then the caller's area is selected again.
    KeepSelection keep;
    const std::string taskAlias = trimmed(taskAliasArg);
    dbe::WorkArea* tasks = dbe::areaByAlias(taskAlias);
    if (!tasks || tasks->eof())
        return false;
    const std::string refNr = trimmed(fieldOf(taskAlias, "DATAREFNR"));
    OwnArea criteria;
    dbe::WorkArea* wa = criteria.alias().empty() ? nullptr : dbe::areaByAlias(criteria.alias());
    if (!wa || refNr.empty())
        return false;
    const Value descriptor = descriptorOf(XbpZemBrowse::of(moduleBrowse));
    const Value taskArr = memberOf(descriptor, "TaskArr");
    // DbSeek works on the selected area. The REFERENZ comparison after it is needed because a seek
    // with a trimmed key can stop on a longer one: "12" may land on "123" when task 12 has no
    // rows.
    dbe::DbSelectArea(criteria.alias());
    // A task without criteria is not started.
    if (!dbe::DbSeek(Value(refNr)) || trimmed(fieldOf(criteria.alias(), "REFERENZ")) != refNr)
        return false;
    bool first = true;
    // The rows of one task lie together in the index, so the first foreign REFERENZ ends the walk.
    // The area is looked up again on each pass, because a period block may have closed it and a
    // kept pointer would dangle.
    for (; (wa = dbe::areaByAlias(criteria.alias())) && !wa->eof() &&
           trimmed(fieldOf(criteria.alias(), "REFERENZ")) == refNr;
         wa->skip(1)) {
        const Value entry = entryNamed(taskArr, upperTrimmed(fieldOf(criteria.alias(), "FELD")));
        if (!entry.isArray())
            continue;  // a field of the module's table
        const CriterionBlocks blocks = blocksOf(entry);
        // There is one member for the whole task, so if several criteria bring such a block, the
        // last one stands.
        if (!blocks.before.isNil())
            putMember(descriptor, "TempIndexBlock", blocks.before);
        if (!blocks.period.isBlock())
            continue;
        // The order matches the first four parameters of TbselGetDate, so a period block can hand
        // its arguments straight on.
        Value args[] = {Value(taskAlias), Value(criteria.alias()), moduleBrowse, listBrowse};
        const Value go = xb::evalBlock(blocks.period, Args(args));
        // Any answer other than a logical true, NIL included, cancels the whole start; later
        // criteria are not asked any more.
        if (!go.isLogical() || !go.asBool())
            return false;
        // The block may have run a dialog with its own event loop, during which either table can
        // be closed; the fields below are read only if both are still open.
        if (!dbe::areaByAlias(criteria.alias()) || !dbe::areaByAlias(taskAlias))
            return false;
        const Value from = fieldOf(criteria.alias(), "VON"), to = fieldOf(criteria.alias(), "BIS");
        // One date is enough, so a period open at one end counts as well.
        const bool anyPeriod = (from.isDate() && !from.asDate().empty()) || (to.isDate() && !to.asDate().empty());
        // A criterion left without dates does not use up the turn: if the first has none, the
        // second March and the third April, the task gets March.
        if (first && anyPeriod) {
            first = false;
            // Without the lock the task keeps its former dates and the preparation goes on. With
            // it, the commit comes before the unlock, so others do not get the record before it is
            // stored.
            if (NeRLock(Value(taskAlias))) {
                putField(taskAlias, "DATUMVON", from);
                putField(taskAlias, "DATUMBIS", to);
                NeCommitOrLog(Value(taskAlias), "Zeitraum der Aufgabe nicht gespeichert");
                NeUnlock(Value(taskAlias));
            }
        }
    }
    return true;
}

namespace {

// 17.03.2024 becomes 01.03.2024, and monthEnd makes 10.02.2024 into 29.02.2024. An empty date
// stays empty in both, so a period open at one end stays open.
xb::Date monthStart(xb::Date d) { return d.empty() ? d : xb::Date::fromYmd(d.year(), d.month(), 1); }
xb::Date monthEnd(xb::Date d)
{
    return d.empty() ? d : xb::Date::fromYmd(d.year(), d.month(), xb::daysInMonth(d.year(), d.month()));
}

}  // namespace

bool TbselGetDate(const Value& taskAliasArg, const Value& criteriaAliasArg, const Value& moduleBrowse,
                  const Value&, const Value& wholeMonthsArg)
{
    OXA_PROC("TBSELGETDATE");
    const std::string taskAlias = trimmed(taskAliasArg);
    const std::string criteriaAlias = trimmed(criteriaAliasArg);
    // Anything but a logical value, so also an omitted argument, means whole months.
    const bool wholeMonths = wholeMonthsArg.isLogical() ? wholeMonthsArg.asBool() : true;
    if (!dbe::areaByAlias(taskAlias) || !dbe::areaByAlias(criteriaAlias))
        return false;
    auto module = XbpZemBrowse::of(moduleBrowse);
    const Value parent = module ? module->m(TB::DialogObj) : Value();
    // The criterion's own DATAREFNR makes the name, so each criterion has its own dialog:
    // reference "77" gives "77DATE".
    const std::string mask = trimmed(fieldOf(criteriaAlias, "DATAREFNR")) + "DATE";
    // A second start for the same criterion fronts the open dialog and goes no further.
    if (showOpen(mask.c_str()))
        return false;

    GuiOpen o;
    o.titel = Value("Zeitraum ");
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(mask);
    o.pobj = parent;
    auto d = GuiStdOPen(o);
    if (!d)
        return false;
    ZemMskNew(*d, Value(), Value(), Value(), Value(), Value(), parent);
    auto grp = maskGroup(*d, Value(mask), criteriaAlias, 120);
    // Its rows name their aliases themselves: the task's and the criterion's.
    grp->grpAlias = Value("");
    // The period's rows first (they stand lowest), then the task's name above them.
    const PageDef period{.rows = {date("von :", "VON"), date("bis :", "BIS")}, .labelWidth = 110, .fieldX = 120};
    // The controls are kept because the first of them, "von", receives the focus once the window
    // is visible.
    const std::vector<Value> dates = layPageRows(*grp, criteriaAlias, period);
    PageRow name = field("Zeitraum für : ", "BEZEICH", 0);
    // The task's name only tells the user what the period is for and cannot be changed here.
    name.disabled = true;
    name.shown = 40;
    const PageDef title{.rows = {name, empty()}, .bottomOffset = false, .labelWidth = 110, .fieldX = 120};
    layPageRows(*grp, taskAlias, title);
    fitWindow(*d, *grp);

    // Shared with the button's and the close slot's blocks, which can outlive this call; a
    // reference to a local would then dangle.
    auto state = std::make_shared<std::pair<bool, bool>>(false, false);  // {closed, confirmed}
    const int x = int(ZemDef().fs(fs::ButtonOffset).toNum());
    // Heights count from the bottom edge, so the button sits near the top: a drawing area 120 high
    // gives 95. The size is final only after fitWindow, which therefore has to run first.
    const int y = d->drawingArea() ? d->drawingArea()->currentSize().h - 25 : 0;
    auto confirm = ZemMaskButton(*d, kConfirmBitmap, "Übernehmen", xbe::GROUP_WITHIN, x, y,
                                 Value(xb::makeBlock(
                                     [state](Args) {
                                         *state = {true, true};
                                         return Value();
                                     },
                                     "{|| lClose := .T., lResult := .T.}")));
    if (confirm) {
        confirm->preSelect = true;
        confirm->setFontCompoundName(kMaskButtonFont);
    }
    // Closing the window counts as cancelling. The block only sets the flags; the window is
    // destroyed at the end of the function, after the loop has seen them.
    d->setSlot("close", Value(xb::makeBlock(
                            [state](Args) {
                                *state = {true, false};
                                return Value();
                            },
                            "{|| lClose := .T., lResult := .F.}")));
    controllerOver(d);
    d->show();
    ZemReadData(*d);
    if (!dates.empty())
        focusOnceVisible(*d, xbp::partFromValue(dates.front()));
    // Starts as true because Enter leaves the loop without setting it; Esc and a vanished window
    // set it to false.
    bool result = true;
    std::weak_ptr<XbpZemDialog> weak = d;
    while (!state->first) {
        const Value ev = ZemAppEvent(Value(10), Value(0), Value(true));
        // Handling an event can destroy the window; there is then nothing left to read from, and
        // the period counts as cancelled.
        if (weak.expired() || !d->isCreated()) {
            result = false;
            break;
        }
        if (ev.isArray() && ev.arrayLen() >= 2 && ev[0].toNum() == xbe::P_Keyboard) {
            const int key = int(ev[1].toNum());
            if (key == xbe::K_ESC) {
                result = false;
                break;
            }
            if (key == xbe::K_ENTER)
                break;
        }
    }
    // What the button or the close slot decided takes precedence over a key that ended the loop in
    // the same pass.
    if (state->first)
        result = state->second;
    // Window and table are tested again, since the events of the loop may have closed either one.
    if (result && d->isCreated() && dbe::areaByAlias(criteriaAlias)) {
        // Must come before the widening, which reads VON and BIS back from the record and not from
        // the dialog.
        ZemWriteData(*d, Value(criteriaAlias));
        if (NeRLock(Value(criteriaAlias))) {
            // An entry of 17.03. to 05.04. is stored as 01.03. to 30.04. Without the lock the
            // dates stay as entered and the result is still true.
            if (wholeMonths) {
                putField(criteriaAlias, "VON", Value(monthStart(fieldOf(criteriaAlias, "VON").toDate())));
                putField(criteriaAlias, "BIS", Value(monthEnd(fieldOf(criteriaAlias, "BIS").toDate())));
            }
            NeCommitOrLog(Value(criteriaAlias), "Zeitraum des Kriteriums nicht gespeichert");
            NeUnlock(Value(criteriaAlias));
        }
    }
    // Reached after confirming and cancelling alike, so the mask's name does not stay behind. The
    // window is then destroyed only if an event has not done so already.
    Mskdel(Value(mask));
    if (d->isCreated())
        d->destroy();
    return result;
}

void registerTaskListFunctions()
{
    using xb::arg;
    xb::registerFunction("TBShowTask", [](Args a) {
        TBShowTask(arg(a, 0));
        return Value();
    });
    xb::registerFunction("TbShowTAskM", [](Args a) {
        TbShowTAskM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6).toBool(), arg(a, 7));
        return Value();
    });
    xb::registerFunction("TBEnterCritTask", [](Args a) {
        TBEnterCritTask(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("TbEnterCritTAskM", [](Args a) {
        TbEnterCritTAskM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
        return Value();
    });
    xb::registerFunction("TbselGetData",
                         [](Args a) { return Value(TbselGetData(arg(a, 0), arg(a, 1), arg(a, 2))); });
    xb::registerFunction("TbselGetDate", [](Args a) {
        return Value(TbselGetDate(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)));
    });
    // The task list's buttons: stop the current task; prepare it and start it in the module's browse.
    xb::registerFunction(kStopAction, [](Args a) {
        // Reads the reference of the record the task list stands on when the button is pressed;
        // the second argument is the list's alias.
        TbStopThread(fieldOf(trimmed(arg(a, 1)), "DATAREFNR"));
        return Value();
    });
    xb::registerFunction(kStartAction, [](Args a) {
        auto list = XbpZemDialog::of(arg(a, 2));
        const Value module = list ? moduleBrowseOf(*list) : Value();
        auto moduleBrowse = XbpZemBrowse::of(module);
        // The preparation runs to its end first, with all its period dialogs, so a cancelled
        // period means that TbStartTask is not reached.
        if (moduleBrowse && TbselGetData(arg(a, 1), module, arg(a, 0)))
            moduleBrowse->TbStartTask(arg(a, 0));
        return Value();
    });
}

}  // namespace zem
