// Starting a stored task from its list over the module's browse (SQL mode, the data server or a job of
// this workstation) and the task result of the browse's current record.
#include "WFUNX/browse/upcalls.h"
#include "WFUNX/browse/zembrowse.h"

#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/taskrequest.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemthread.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <unordered_map>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

namespace taskmsg {
constexpr int MarkedOnly = 166;    // "Soll die Aufgabe nur mit den markierten Datensätzen ausgeführt werden?"
constexpr int NoDataServer = 2029;  // the request could not be sent
constexpr int Running = 2102;      // the task runs already on this workstation
}  // namespace taskmsg

// The task result column's values of text tasks carry this mark in front when they hold dates.
constexpr std::string_view kDateMark = "#DAT";

Value fieldIfAny(dbe::WorkArea& wa, const char* name)
{
    const int pos = wa.fieldPos(name);
    return pos ? wa.fieldGet(pos) : Value();
}

std::string trimmed(const Value& v) { return xb::trimBlanks(v.isString() ? v.asStr() : std::string()); }

struct DataServer {
    bool runsTasks = false;
    std::string host;
    int port = 0;
};

DataServer readDataServer(dbe::WorkArea& wa)
{
    DataServer d;
    d.runsTasks = trimmed(fieldIfAny(wa, "PDATASERVU")) == "J";
    d.host = trimmed(fieldIfAny(wa, "SOCKETIPS"));
    d.port = int(fieldIfAny(wa, "SOCKETPORT").toNum());
    return d;
}

// The client's parameter record as it stands now (another workstation may have changed it): the open
// one of the context, else read for this call.
DataServer dataServer()
{
    const std::string alias = xb::trimBlanks(ZemDef().getStr(ZD::ValAlias));
    if (dbe::WorkArea* wa = alias.empty() ? nullptr : dbe::areaByAlias(alias)) {
        wa->goTo(wa->recNo());
        return readDataServer(*wa);
    }
    ShellTable values("MValues", "TASKMVAL", "M");
    DataServer d;
    if (values.ok())
        if (dbe::WorkArea* wa = dbe::areaByAlias(values.alias()))
            d = readDataServer(*wa);
    return d;
}

struct TaskRecord {
    Value refNr, title, notify, priority;
};

size_t lengthOf(const Value& list) { return list.isArray() ? list.arrayLen() : 0; }

void repaintRow(XbpZemBrowse& list)
{
    if (!list.isCreated())
        return;
    list.refreshCurrent();
    list.forceStable();
}

constexpr const char* kRunning = "läuft";
// How often a list looks at the record of a task the data server runs for it.
constexpr std::chrono::milliseconds kWatchInterval{1000};

// Writes the STATUS of the task record the alias stands on, under its lock; false (nothing written) when
// the lock is refused, the field refuses the value, or the record read under the lock holds `unless`.
// was: the status it held.
bool writeTaskStatus(const std::string& alias, const std::string& status, const char* unless = nullptr,
                     std::string* was = nullptr)
{
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    const int pos = wa ? wa->fieldPos("STATUS") : 0;
    if (!pos || !NeRLock(Value(alias)))
        return false;
    const std::string held = trimmed(wa->fieldGet(pos));
    if (was)
        *was = held;
    if (unless && held == unless) {
        NeUnlock(Value(alias));
        return false;
    }
    const bool written = wa->fieldPut(pos, Value(status)) && NeCommitOrLog(Value(alias), "Status nicht gespeichert");
    if (!written)
        wa->rollback();
    NeUnlock(Value(alias));
    return written;
}

// What of a task record a list shows changes with its run: status, counts, date and time.
std::string runStamp(dbe::WorkArea& wa)
{
    std::string stamp;
    for (const char* f : {"STATUS", "ANZAHL", "VANZAHL", "DATUM", "ZEIT"})
        stamp += fieldIfAny(wa, f).toStr() + "|";
    return stamp;
}

// Follows the record of a task the data server runs for this list, in a read-only work area of its own:
// whenever the record changes the list is drawn again, until the run has ended (a status other than the
// request's and the run's) or the list is closed.
void watchTaskRow(const std::shared_ptr<XbpZemBrowse>& list, const std::string& path, uint32_t rec)
{
    QWidget* widget = list ? list->widget() : nullptr;
    if (!widget)
        return;
    xb::ErrorRef err;
    std::shared_ptr<dbe::WorkArea> wa = dbe::WorkArea::open({path, "", true, true}, err);
    if (!wa || !wa->goTo(rec))
        return;
    auto* timer = new QTimer(widget);
    timer->setInterval(kWatchInterval);
    std::weak_ptr<XbpZemBrowse> weak = list;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, weak, wa, rec, last = runStamp(*wa)]() mutable {
        auto l = weak.lock();
        if (!l || !l->isCreated() || !wa->goTo(rec)) {
            timer->deleteLater();
            return;
        }
        const std::string now = runStamp(*wa);
        if (now == last)
            return;
        last = now;
        l->TBREFRESH(Value(true));
        const std::string status = trimmed(fieldIfAny(*wa, "STATUS"));
        if (status != kTaskRequested && status != kRunning) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

}  // namespace

// Positions of the pairs of a result list by reference number, so that every painted row finds its
// result at once. The list stays the one truth: the index is read again when the list is another array or
// its length or last key changed, and a hit is checked against the pair it points at.
class ResultIndex {
public:
    // 0-based position of the first pair whose reference number is key; -1 when none.
    long find(const Value& list, const std::string& key)
    {
        if (!current(list))
            build(list);
        long i = lookup(key);
        if (i >= 0 && keyAt(list, size_t(i)) != key) {
            build(list);
            i = lookup(key);
        }
        return i;
    }

private:
    static std::string keyAt(const Value& list, size_t i)
    {
        const Value& pair = list[i];
        return pair.isArray() && pair.arrayLen() > 0 && pair[0].isString() ? pair[0].asStr() : std::string();
    }
    bool current(const Value& list) const
    {
        const size_t n = list.arrayLen();
        return list.arrayRef().get() == array_ && n == size_ && (n == 0 || keyAt(list, n - 1) == last_);
    }
    void build(const Value& list)
    {
        positions_.clear();
        const size_t n = list.arrayLen();
        positions_.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const Value& pair = list[i];
            if (pair.isArray() && pair.arrayLen() > 0 && pair[0].isString())
                positions_.emplace(pair[0].asStr(), i);  // the first of equal keys wins, as a scan would
        }
        array_ = list.arrayRef().get();
        size_ = n;
        last_ = n ? keyAt(list, n - 1) : std::string();
    }
    long lookup(const std::string& key) const
    {
        auto it = positions_.find(key);
        return it == positions_.end() ? -1 : long(it->second);
    }

    const void* array_ = nullptr;
    size_t size_ = 0;
    std::string last_;
    std::unordered_map<std::string, size_t> positions_;
};

Value XbpZemBrowse::TbGetErgebnis()
{
    const Value type = m(TB::TbAufgabenTyp);
    const Value& list = m(TB::TBErgebnisArr);
    if (lengthOf(list) == 0)
        return type;
    dbe::WorkArea* wa = alias().empty() ? nullptr : dbe::areaByAlias(alias());
    const Value ref = wa ? fieldIfAny(*wa, "DATAREFNR") : Value();
    if (!ref.isString())
        return type;
    if (!resultIndex_)
        resultIndex_ = std::make_shared<ResultIndex>();
    const long i = resultIndex_->find(list, ref.asStr());
    if (i < 0)
        return type;
    const Value& pair = list[size_t(i)];
    const Value found = pair.arrayLen() > 1 ? pair[1] : Value();
    if (type.isNumeric() || type.isDate() || !found.isString())
        return found;
    // Whether the results carry the date mark is told by the first pair alone.
    const Value& first = list[0];
    const Value firstValue = first.isArray() && first.arrayLen() > 1 ? first[1] : Value();
    if (firstValue.isString() && firstValue.asStr().rfind(kDateMark, 0) == 0)
        return Value(found.asStr().substr(xb::utf8Offset(found.asStr(), kDateMark.size())));
    return found;
}

void XbpZemBrowse::TbStartTask(const Value& taskListValue)
{
    OXA_PROC("TBSTARTTASK");
    auto taskList = XbpZemBrowse::of(taskListValue);
    const std::string taskAlias = taskList ? xb::trimBlanks(taskList->alias()) : std::string();
    dbe::WorkArea* tasks = taskAlias.empty() ? nullptr : dbe::areaByAlias(taskAlias);
    if (!tasks || tasks->eof())
        return;
    TaskRecord task{fieldIfAny(*tasks, "DATAREFNR"), fieldIfAny(*tasks, "BEZEICH"), fieldIfAny(*tasks, "NACHRICHT"),
                    fieldIfAny(*tasks, "PRIORITAET")};
    if (!task.refNr.isString())
        return;

    if (m(TB::TBSql).toBool()) {
        TBExecuteSQL(task.refNr);
        return;
    }

    const DataServer server = dataServer();
    if (server.runsTasks) {
        const Value mask = memberOf(m(TB::DialogObj), "ZemMaske");
        if (!mask.isString())
            return;
        std::string why;
        // The list says at once that the task is asked for (before the server can take it and write its
        // own status); a task that runs keeps its "läuft", as the record holds it under its lock (another
        // station's request may have started it a moment ago: that run answers this request too).
        std::string before = trimmed(fieldIfAny(*tasks, "STATUS"));
        const bool requested = writeTaskStatus(taskAlias, kTaskRequested, kRunning, &before);
        repaintRow(*taskList);
        ZemDef().ZemStartWait();
        const TaskSend sent = sendTaskRequest(server.host, server.port, ZemDef().get(ZD::User).toStr(), mask.asStr(),
                                              task.refNr.asStr(), &why);
        ZemDef().ZemEndWait();
        if (sent != TaskSend::Sent) {
            if (requested && !writeTaskStatus(taskAlias, before))
                ZemWriteEp(-1, "Aufgabe " + trimmed(task.title) + ": Status \"" + kTaskRequested + "\" nicht zurückgesetzt",
                           art::Process);
            repaintRow(*taskList);
            ZemWriteEp(taskmsg::NoDataServer,
                       "Aufgabe " + trimmed(task.title) + " nicht an den Datenserver gesendet: " + why,
                       art::Process);
            Mess(Value(taskmsg::NoDataServer));
            return;
        }
        watchTaskRow(taskList, tasks->path(), tasks->recNo());
        return;
    }

    if (ZemDef().GetPointer(task.refNr) != 0) {
        Mess(Value(taskmsg::Running));
        return;
    }
    const Value dialog = m(TB::DialogObj);
    if (!dialog.isObject())
        return;
    const Value mask = memberOf(dialog, "ZemMaske");
    // Only a run on this workstation can work on the marks: the question is asked for it alone.
    const bool marksOnly = lengthOf(m(TB::MArkArrTb)) > 0 && Mess_Jn(Value(taskmsg::MarkedOnly));

    if (NeRLock(Value(taskAlias))) {
        stampTaskRecord(taskAlias, "läuft", false);
        tasks->goTo(tasks->recNo());
        repaintRow(*taskList);
    }
    if (!mask.isString() || xb::trimBlanks(mask.asStr()).empty())
        return;

    ZemThreadRef job = ZemThread::create(task.refNr, mask);
    job->set(ZT::Titel, task.title);
    job->set(ZT::DataRefnr, task.refNr);
    job->set(ZT::ParentTb, taskListValue);
    job->set(ZT::MainTb, Value(self()));
    if (marksOnly) {
        job->set(ZT::Anwendung, Value("M"));
        job->set(ZT::VorgabeArr, Value::array(m(TB::MArkArrTb).asArray().items));
    }
    job->set(ZT::TAskObj, m(TB::TbTasksobj));
    job->set(ZT::Nachricht, Value(trimmed(task.notify) == "J"));
    job->set(ZT::Prioritaet, Value(xb::upperUtf8(trimmed(task.priority))));
    job->set(ZT::SystemTask, Value(false));
    job->set(ZT::SocketTask, Value(false));
    // The task engine runs the job; the end block holds the job weakly (the job holds the block).
    job->set(ZT::StartBlock, Value(xb::makeBlock([](Args a) {
        const Value& v = arg(a, 0);
        return upcalls::runTask(v.isObject() ? std::dynamic_pointer_cast<ZemThread>(v.asObject()) : nullptr);
    })));
    std::weak_ptr<ZemThread> weak = job;
    job->set(ZT::EndBlock, Value(xb::makeBlock([weak](Args a) {
        upcalls::endTask(arg(a, 0), weak.lock());
        return Value();
    })));
    job->ZemStartThread();
}

void XbpZemBrowse::addTaskMethods(xb::ClassTable<XbpZemBrowse>& c)
{
    c.method("TbStartTask", [](XbpZemBrowse& b, Args a) { b.TbStartTask(arg(a, 0)); return Value(); })
        .method("TbGetErgebnis", [](XbpZemBrowse& b, Args) { return b.TbGetErgebnis(); });
}

}  // namespace zem
