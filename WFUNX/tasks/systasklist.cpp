/*
 * Shows the system task records as a list, builds their record mask and runs a listed job by hand.
 * ZemSysTAsks hangs a descriptor with the known jobs on the browse; the record mask takes its job
 * names from it, and TbStartSysTAsk finds the block to run there. The start stamps the record and
 * launches a ZemThread whose end block calls TbEndSysThread. That one runs in the job's thread, so
 * it finds the record again by DATAREFNR in a table of its own and only posts the redraw to the
 * list. Buttons and menu entries reach all this through the names registered at the end.
 */
#include "WFUNX/tasks/systasklist.h"

#include "WFUNX/tasks/systasks.h"

#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/history.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/tasks/taskengine.h"
#include "WFUNX/tasks/zemtasks.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/compare.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"

#include <cstring>

namespace zem {

namespace dbe = xb::dbe;
namespace xbe = xb::xbe;
using xb::arg;
using xb::Args;
using namespace zem::listwin;
using namespace zem::pagerow;

namespace {

constexpr const char* kTitle = "Aufgabenfestlegung System";
constexpr const char* kRecordMask = "000MTASKM";
constexpr size_t kListKeyWidth = 30;
// The list's window menu, also the descriptor's menu and rights key (the module lists have 201 and 20101).
constexpr const char* kMenu = "250";
constexpr const char* kRightsKey = "25001";
constexpr int kStopBitmap = 49;
constexpr int kStartBitmap = 50;
// The names the list's buttons call (with the list's browse, alias and window).
constexpr const char* kStopAction = "TbSysTaskListStop";
constexpr const char* kStartAction = "TbSysTaskListStart";
constexpr const char* kTaskTable = "TAsks";

std::string textOf(const Value& v) { return v.isString() ? v.asStr() : std::string(); }
std::string trimmed(const Value& v) { return xb::trimBlanks(textOf(v)); }

// The job names of the list's descriptor, in their order.
std::vector<std::string> jobNames(const Value& taskArr)
{
    // Entries that are no array, or an empty one, are passed over; a first element that is no
    // string gives an empty name, as textOf turns every other type into "".
    std::vector<std::string> names;
    if (taskArr.isArray())
        for (const Value& e : taskArr.asArray().items)
            if (e.isArray() && e.arrayLen() > 0)
                names.push_back(textOf(e[0]));
    return names;
}

// The record mask's rows from the top: the title and the schedule, then the job.
PageDef sysTaskRows(const std::vector<std::string>& jobs)
{
    PageDef p;
    p.labelX = 5;
    p.labelWidth = 130;
    p.fieldX = 140;
    PageRow title = field("Aufgabe : ", "BEZEICH", 50);
    title.first = true;
    PageRow job = combo("Funktion : ", "FUNKTION", 50, jobs);
    job.listType = 3;
    job.wholeText = true;
    job.shown = 30;
    PageRow remark = field("Bemerkung : ", "BEMERKUNG", 80);
    remark.shown = 50;
    p.rows = {title,
              checkBox("Ausgesetzt : ", "STOP"),
              checkBox("immer : ", "IMMER"),
              field("alle (Minuten) : ", "IMMERMIN", 5),
              checkBox("Jeden Tag : ", "JEDENTAG"),
              checkBox("Jede Woche : ", "JEDEWOCHE"),
              field("Tag : ", "TAG", 10),
              field("Uhrzeit : ", "UHRZEIT", 5, "99:99"),
              field("nicht vor : ", "NICHTVOR", 5, "99:99"),
              field("bis : ", "BIS", 5, "99:99"),
              date("nächster Start :", "NDATUM"),
              job,
              remark};
    return p;
}

// The descriptor of the list: the system tasks as its jobs.
Value listDescriptor(const std::shared_ptr<XbpZemBrowse>& b)
{
    auto d = newZemTasks();
    d->set("File", Value("Tasks"));
    d->set("MAske", Value(kSysTaskList));
    d->set("Menue", Value::array({Value(kMenu)}));
    d->set("Rights", Value(kRightsKey));
    const Value jobs = ZemDef().get(ZD::SysTAsks);
    d->set("TaskArr", jobs.isArray() ? jobs : Value::array());
    d->set("SelectArr", b->m(TB::MArkArrTb));
    return Value(xb::ObjectRef(d));
}

// Whether a job of this program runs the task: started here by hand or by the scheduler.
bool taskRuns(const Value& refNr)
{
    Value object;
    return ZemDef().objectOf(refNr, object) || ZemThread::GetPointer(refNr) > 0;
}

// The list's browse once the list is open.
std::shared_ptr<XbpZemBrowse> openListBrowse() { return XbpZemBrowse::of(MskGetTb(Value(kSysTaskList))); }

// Seeks the task record of refNr from the table's first record, in the work area alias (selected).
bool findTask(const std::string& alias, const Value& refNr)
{
    // A plain walk over the table that stops on the match. On success the work area still stands
    // on the found record, and TbEndSysThread relies on that when it locks and stamps by alias
    // alone. found is set only on a match, so a walk that breaks off early counts as not found.
    bool found = false;
    xb::runGuarded([&] {
        dbe::DbSelectArea(alias);
        for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip())
            if (xb::valuesExactEqual(dbe::FieldGet("DATAREFNR"), refNr)) {
                found = true;
                break;
            }
        return true;
    });
    return found;
}

}  // namespace

// The mask name has 8 characters, so 22 blanks follow to make the 30 of kListKeyWidth. New records
// get this same padded text in MASKE, and the list's scope compares with it.
std::string sysTaskListKey() { return kSysTaskList + std::string(kListKeyWidth - std::strlen(kSysTaskList), ' '); }

void ZemShowSysTAskM(const Value& listDialog, const Value& listBrowse, const Value& mask, const Value& alias,
                     const Value& rights)
{
    OXA_PROC("ZEMSHOWSYSTASKM");
    auto b = XbpZemBrowse::of(listBrowse);
    // The names come from this browse's descriptor and not from ZemDef, so the descriptor has to
    // be in place before the mask is built. Whatever is not an array gives no names, and the mask
    // then offers an empty choice of jobs.
    const Value taskArr = memberOf(b ? b->m(TB::TbTasksobj) : Value(), "TaskArr");
    buildRecordMask(listDialog, listBrowse, mask, aliasOr(alias), rights, sysTaskRows(jobNames(taskArr)));
}

void ZemSysTAsks()
{
    OXA_PROC("ZEMSYSTASKS");
    // Static because the definition below keeps only a pointer to its characters, and because the
    // block for new records uses it long after this function has returned.
    static const std::string key = sysTaskListKey();
    // The designated initialisers must stay in the order in which ListDef declares its members, or
    // the code does not compile. The scope pair at the end limits the list to records whose MASKE
    // holds the key.
    const ListDef def{.function = "ZEMSYSTASKS",
                      .table = "Tasks",
                      .dir = "D",
                      .file = "Tasks",
                      .title = kTitle,
                      .mask = kSysTaskList,
                      .browse = kTaskListBrowse,
                      .menu = kMenu,
                      .dictKind = "D",
                      .statusRow = true,
                      .bar = {{.bitmap = kStopBitmap, .tip = "Aufgabe stoppen", .action = kStopAction},
                              {.bitmap = kStartBitmap, .tip = "Aufgabe starten", .action = kStartAction}},
                      .scopeField = "MASKE",
                      .scopeValue = key.c_str(),
                      .recordMask = kRecordMask};
    ListCall call;
    call.between = [](ListWindow& w) {
        auto b = XbpZemBrowse::of(w.browse);
        if (!b)
            return;
        // Runs of the scheduler show at the next refresh by hand; the list's own runs refresh it.
        b->m(TB::TbAutoRefresh) = Value(false);
        // This has to come before ZemShowSysTAskM, which reads the job names out of the descriptor
        // set here.
        b->m(TB::TbTasksobj) = listDescriptor(b);
        ZemShowSysTAskM(Value(w.dialog), w.browse, Value(kRecordMask), Value(w.alias), w.rights);
        // A new record is a system task: no module list owns it.
        const std::string alias = w.alias;
        // Writing the key into MASKE is what makes a new record belong to this list: without it
        // the scope would leave the record out. The alias is captured by value because the block
        // runs later, when w can no longer be relied on.
        MskNewFunc(Value(kRecordMask), Value(xb::makeBlock(
                                           [alias](Args) {
                                               putField(alias, "MASKE", Value(key));
                                               putField(alias, "PARENTMASK", Value(""));
                                               return Value();
                                           },
                                           "{|| (cAlias)->MASKE := cListKey, (cAlias)->PARENTMASK := ''}")));
    };
    openList(def, call);
}

bool TbStartSysTAsk(const Value& aliasArg, const Value& browseArg)
{
    OXA_PROC("TBSTARTSYSTASK");
    const std::string alias = trimmed(aliasArg);
    auto b = XbpZemBrowse::of(browseArg);
    dbe::WorkArea* wa = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    // Without a browse, an open work area or a current record there is nothing to start. The
    // answer is still true, since false is kept for a task that is running already.
    if (!b || !wa || wa->eof())
        return true;
    const Value taskArr = memberOf(b->m(TB::TbTasksobj), "TaskArr");
    auto dialog = XbpZemDialog::of(b->m(TB::DialogObj));
    const Value refNr = fieldOf(alias, "DATAREFNR");
    // Tested before anything is written, so a second start neither changes the record of the
    // running job nor creates another thread.
    if (taskRuns(refNr)) {
        Mess(Value(systaskmsg::Running));
        return false;
    }
    if (!dialog || xb::trimBlanks(dialog->maske()).empty())
        return true;
    const std::string title = trimmed(fieldOf(alias, "BEZEICH"));
    // The field comes padded with blanks; systemTaskEntry trims both sides and ignores case, so
    // "test" filled up with blanks finds the job "Test". The entry holds the name at 0 and the
    // block at 1.
    const Value entry = systemTaskEntry(taskArr, fieldOf(alias, "FUNKTION").toStr());
    const Value job = entry.isArray() && entry.arrayLen() > 1 ? entry[1] : Value();
    // Covers both an unknown name and an entry without a block. It returns before the stamp, so
    // the record's status stays as it was.
    if (!job.isBlock()) {
        MskDbHistorie(Value(alias), Value("F"), Value("Aufgabe nicht gefunden"), Value(""), Value(""));
        Mess(Value(systaskmsg::UnknownJob), Value(title));
        return true;
    }
    // A record held elsewhere gets no start status (NeRLock says so); the job runs all the same.
    if (NeRLock(Value(alias))) {
        stampTaskRecord(alias, "läuft", false);
        if (b->isCreated())
            b->refreshCurrent();
    }
    auto t = ZemThread::create(refNr, Value(dialog->maske()));
    // The end block is stored in the thread object itself. A shared pointer in it would make the
    // object keep itself alive, so it holds a weak one; should the object be gone, lock() gives
    // null and TbEndSysThread returns at once.
    std::weak_ptr<ZemThread> weak = t;
    // Everything the job's thread needs is set before ZemStartThread. TbEndSysThread reads
    // DataRefnr, Titel and ParentTb from this object, and a short job can reach its end before
    // this function has gone on.
    t->set(ZT::StartBlock, job);
    t->set(ZT::EndBlock, Value(xb::makeBlock(
                             [weak](Args a) {
                                 TbEndSysThread(arg(a, 0), weak.lock());
                                 return Value();
                             },
                             "{|xResult| TbEndSysThread(xResult, oThread)}")));
    t->set(ZT::Titel, fieldOf(alias, "BEZEICH"));
    t->set(ZT::DataRefnr, refNr);
    t->set(ZT::ParentTb, browseArg);
    t->set(ZT::Nachricht, Value(false));
    t->set(ZT::SystemTask, Value(true));
    t->ZemStartThread();
    // The stamp from above is replaced by "Abbruch!" here, because without a thread no end block
    // would ever do it. The result stays true in this case as well.
    if (!t->started()) {
        // No thread: the task is not left standing on "läuft".
        ZemWriteEp(-1, title + " Abbruch", art::Process);
        if (NeRLock(Value(alias), Value(false)))
            stampTaskRecord(alias, "Abbruch!", false);
        if (b->isCreated())
            b->refreshCurrent();
    }
    return true;
}

void TbEndSysThread(const Value& result, const ZemThreadRef& thread)
{
    OXA_PROC("TBENDSYSTHREAD");
    if (!thread)
        return;
    // As on schedule: only false is an abort; a job that returns nothing ("Fragmente löschen") has done it.
    const bool broken = result.isLogical() && !result.asBool();
    const Value refNr = thread->get(ZT::DataRefnr);
    const std::string title = trimmed(thread->get(ZT::Titel));
    {
        // The list's own cursor may have moved to another task while the job ran, so the record is
        // looked up afresh by its reference number. The inner scope ends this table object before
        // the redraw is posted.
        ShellTable table(kTaskTable, "", "D");
        if (table.ok()) {
            const std::string alias = table.alias();
            // The record can have been deleted during the run. Then only the change history gets
            // an entry, as there is nothing left to stamp.
            if (!findTask(alias, refNr)) {
                MskDbHistorie(Value(alias), Value("F"), Value("Aufgabe nicht gefunden"), Value(""), Value(""));
            } else if (NeRLock(Value(alias), Value(false))) {
                // An abort leaves its trace in three places: the change history, the event log and
                // the record's status. A good end is written to the log and the record only.
                if (broken) {
                    MskDbHistorie(Value(alias), Value("F"), Value("Abbruch"), Value(""), Value(""));
                    ZemWriteEp(-1, title + " Abbruch", art::Process);
                } else {
                    ZemWriteEp(-1, title + " beendet", art::Process);
                }
                // This is the one stamp that passes true, for a run that has really ended; the
                // stamps in TbStartSysTAsk pass false.
                stampTaskRecord(alias, broken ? "Abbruch!" : "OK!", true);
            } else {
                // The record keeps the status it had before, so the event log and the message are
                // what tells the user that the run is over.
                ZemWriteEp(systaskmsg::EndNotStored, title + ": Ende nicht gespeichert, der Datensatz ist gesperrt",
                           art::Process);
                Mess(Value(systaskmsg::EndNotStored), Value(title));
            }
        }
    }
    // The list redraws its rows on its own thread.
    const Value parent = thread->get(ZT::ParentTb);
    // The job's thread must not touch the window itself, so it posts a block for the browse to
    // run. The list may have been closed by then, which is why the block checks isCreated() when
    // it runs and not when it is posted.
    if (parent.isObject())
        xb::xbp::postAppEvent(xbe::U_TaskEnd, Value(xb::makeBlock(
                                                  [](Args a) {
                                                      if (auto b = XbpZemBrowse::of(arg(a, 0)); b && b->isCreated())
                                                          b->refreshAll();
                                                      return Value();
                                                  },
                                                  "{|oBrowse| oBrowse:Refreshall()}")),
                              Value(), parent.asObject());
}

void registerSystemTaskListFunctions()
{
    xb::registerFunction("ZemSysTAsks", [](Args) {
        ZemSysTAsks();
        return Value();
    });
    xb::registerFunction("ZemShowSysTAskM", [](Args a) {
        ZemShowSysTAskM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
    xb::registerFunction("TbStartSysTAsk", [](Args a) { return Value(TbStartSysTAsk(arg(a, 0), arg(a, 1))); });
    xb::registerFunction("TbEndSysThread", [](Args a) {
        const Value t = arg(a, 1);
        // An object of another class turns into null in the cast, and TbEndSysThread ignores a
        // null thread.
        TbEndSysThread(arg(a, 0), t.isObject() ? std::dynamic_pointer_cast<ZemThread>(t.asObject()) : nullptr);
        return Value();
    });
    // The list's buttons (browse, alias, window) and its menu's entries (the open list's current task).
    xb::registerFunction(kStopAction, [](Args a) {
        TbStopThread(fieldOf(trimmed(arg(a, 1)), "DATAREFNR"));
        return Value();
    });
    // The buttons pass browse, alias and window, but TbStartSysTAsk takes the alias first, hence
    // the swapped arguments. Its result is dropped, as the user has already seen the message.
    xb::registerFunction(kStartAction, [](Args a) {
        TbStartSysTAsk(arg(a, 1), arg(a, 0));
        return Value();
    });
    // A menu entry passes nothing along, so the browse is found through the list's mask name. With
    // the list closed, nothing happens.
    xb::registerFunction("ZemSysTaskStart", [](Args) {
        if (auto b = openListBrowse())
            TbStartSysTAsk(Value(b->alias()), Value(b->self()));
        return Value();
    });
    xb::registerFunction("ZemSysTaskStop", [](Args) {
        if (auto b = openListBrowse())
            TbStopThread(fieldOf(xb::trimBlanks(b->alias()), "DATAREFNR"));
        return Value();
    });
}

}  // namespace zem
