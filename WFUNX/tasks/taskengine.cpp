// The run of a stored selection in its job's thread, its end, and the stop request.
#include "WFUNX/tasks/taskengine.h"

#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/quiettable.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/threadaliases.h"
#include "WFUNX/shell/userparams.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemmailtables.h"
#include "WFUNX/tasks/resulttables.h"
#include "WFUNX/tasks/zemtasks.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/compare.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace zem {

namespace dbe = xb::dbe;
using xb::arg;
using xb::Args;

namespace {

// The aliases of the run's own tables in its thread.
constexpr const char* kTaskAlias = "SELTASKS";
constexpr const char* kCriteriaAlias = "SELTASKSE";
// Closed twice on a normal run, first by publish so that the work table can be processed by name,
// then by closeAll; closeArea passes over an alias that is no longer open.
constexpr const char* kWorkAlias = "SELWORK";

// Status-field colours: the task colour while a task of the window runs, the field's own at the end.
constexpr int kRunningColour = 5;
constexpr int kClearedColour = -2;

// Several task threads of one window change its list of running tasks.
std::mutex g_counterMutex;

// A value that is not a string reads as empty, so NIL members and missing row values can be
// trimmed and compared without a type check.
std::string text(const Value& v) { return v.isString() ? v.asStr() : std::string(); }
std::string trimmed(const Value& v) { return xb::trimBlanks(text(v)); }
std::string upperTrimmed(const Value& v) { return xb::upperUtf8(trimmed(v)); }
// NIL and non-logical values count as false, so an optional flag of a descriptor may simply be
// absent.
bool isTrue(const Value& v) { return v.isLogical() && v.asBool(); }

// Returns a borrowed pointer, null when the value holds no MemberHolder; the object must be kept
// alive by a Value elsewhere, as rows_ does for the criterion rows.
MemberHolder* holderOf(const Value& v)
{
    return v.isObject() ? dynamic_cast<MemberHolder*>(v.asObject().get()) : nullptr;
}

// The non-empty trimmed parts of s between commas.
Value commaParts(const std::string& s)
{
    Value parts = Value::array();
    size_t start = 0;
    // The bound includes s.size() so that the part after the last comma is read too. "A, ,B" gives
    // {"A", "B"}, the blank middle part being dropped; an empty string gives an empty array.
    while (start <= s.size()) {
        size_t comma = s.find(',', start);
        if (comma == std::string::npos)
            comma = s.size();
        const std::string part = xb::trimBlanks(std::string_view(s).substr(start, comma - start));
        if (!part.empty())
            parts.asArray().items.push_back(Value(part));
        start = comma + 1;
    }
    return parts;
}

// The mask window a task was started from (the MainTb's window), NIL for a task without one.
Value windowOf(const ZemThreadRef& job)
{
    const Value mainTb = job->get(ZT::MainTb);
    return mainTb.isObject() ? memberOf(mainTb, "DialogObj") : Value();
}

// The window's list of its running tasks, changed under the lock. Returns its length afterwards.
size_t changeCounter(const Value& window, const Value& key, bool add)
{
    // A window that is no mask dialog yields 0, so its task never counts as the first one and
    // leaves the status field alone.
    auto dialog = XbpZemDialog::of(window);
    if (!dialog)
        return 0;
    // The lock is held until the length has been read, so two tasks starting together cannot both
    // see the length 1.
    std::lock_guard lock(g_counterMutex);
    Value& counter = dialog->m(ZM::ZemCounterSysTAsk);
    if (!counter.isArray())
        counter = Value::array();
    auto& items = counter.asArray().items;
    if (add) {
        items.push_back(key);
    } else {
        for (auto it = items.begin(); it != items.end(); ++it)
            if (xb::valuesExactEqual(*it, key)) {
                // One entry is removed per call, and the loop must end here because erasing
                // invalidates the iterator.
                items.erase(it);
                break;
            }
    }
    return items.size();
}

// The length of the window's task list and whether key is its first task.
std::pair<size_t, bool> counterState(const Value& window, const Value& key)
{
    auto dialog = XbpZemDialog::of(window);
    if (!dialog)
        return {0, false};
    std::lock_guard lock(g_counterMutex);
    const Value& counter = dialog->m(ZM::ZemCounterSysTAsk);
    if (!counter.isArray() || counter.arrayLen() == 0)
        return {0, false};
    // First means the oldest entry still in the list. When that task leaves, the next one moves to
    // the front and takes over the progress display. TbEndThread passes NIL as key because it
    // needs just the length.
    return {counter.arrayLen(), xb::valuesExactEqual(counter[0], key)};
}

Value statusField(const Value& window)
{
    auto dialog = XbpZemDialog::of(window);
    return dialog ? dialog->m(ZM::ZemStatusRowThreads) : Value();
}

// Text and colour of the status field go through its methods: the GUI layer carries them out.
void setStatusText(const Value& field, const std::string& caption)
{
    if (field.isObject())
        sendTo(field, "setCaption", {Value(caption)});
}
void setStatusColour(const Value& field, int colour)
{
    if (field.isObject())
        sendTo(field, "setColorBG", {Value(colour)});
}

// Evaluates a descriptor's block; false with an event-log line when it raised an error.
bool evalGuarded(const Value& block, std::vector<Value> args, Value& out, const std::string& what,
                 const std::string& title)
{
    // The return value tells whether the block ran through, not what it answered: the answer is in
    // out, which keeps its old value when the block raised. Callers that need a yes must test
    // both.
    std::string why;
    const bool ok = xb::runGuarded(
        [&] {
            out = xb::evalBlock(block, Args(args));
            return true;
        },
        &why);
    if (!ok)
        ZemWriteEp(-1, "Aufgabe " + title + ": " + what + ": " + why, art::Process);
    return ok;
}

void closeArea(const char* alias)
{
    // Testing the alias first makes closing repeatable, which lets closeAll serve every early end
    // of a run, whatever had been opened by then.
    if (dbe::Select(alias) > 0)
        NeUse(Value(), Value(alias));
}

// One run of a task: the state the engine keeps from its start to its end.
class TaskRun {
public:
    explicit TaskRun(ZemThreadRef job) : job_(std::move(job))
    {
        // The key names the job throughout the run: it finds the TAsks record and the criterion
        // rows, names the work and result tables, and marks the task in the window's list.
        key_ = job_->get(ZT::DataRefnr);
        title_ = trimmed(job_->get(ZT::Titel));
        descriptor_ = job_->get(ZT::TAskObj);
        // Later steps take the preset's length and items without asking its type, so anything but
        // an array becomes an empty array, which means the whole table is examined.
        preset_ = job_->get(ZT::VorgabeArr);
        if (!preset_.isArray())
            preset_ = Value::array();
    }

    // Runs the steps in a fixed order, with error_ deciding how far it gets. Once prepare has
    // succeeded, publish is reached even after an error, so the end of the task is still recorded.
    // The result is -1 for a stopped run, otherwise the array of matching record numbers, which is
    // empty after an error.
    Value run()
    {
        window_ = windowOf(job_);
        // Settled once at the start: with another task already listed the length is 2, and this
        // run leaves colour and optimisation text to the other. The progress text in visit asks
        // for the first place anew instead.
        if (!window_.isNil())
            ownsStatus_ = changeCounter(window_, key_, true) == 1;
        if (prepare()) {
            readCriteria();
            if (!error_)
                prepareRows();
            // A stop request found in here also sets error_, so publish will not treat a partial
            // pass as completed.
            if (!error_)
                visit();
            publish();
        }
        // Areas are closed before the key leaves the window's list, so a task no longer listed
        // holds none of these tables open.
        closeAll();
        // A run that ended in error marks its own job as stopped.
        if (error_)
            TbStopThread(key_);
        // Has to happen before TbEndThread runs, which clears the status field when it finds the
        // list empty.
        if (!window_.isNil())
            changeCounter(window_, key_, false);
        return stopped_ ? Value(-1) : matches_;
    }

private:
    Value member(const char* name) const { return memberOf(descriptor_, name); }
    bool showsStatus() const { return ownsStatus_ && statusField(window_).isObject(); }

    // Steps up to the open module table; false when the run ends before anything can be written.
    bool prepare()
    {
        file_ = trimmed(member("File"));
        // The directory and the file name are joined as they stand, so UserExtDir must end with
        // its own separator.
        if (!file_.empty() && isTrue(member("FileExtDir")))
            file_ = trimmed(ZemDef().get(ZD::UserExtDir)) + file_;
        if (file_.empty()) {
            Mess(Value(taskmsg::NoModuleTable), Value(title_));
            return false;
        }
        // An old work table of this run's name that cannot be deleted would mix its rows into the result.
        const std::string stale = GenFname(resultWorkName(key_));
        removeResultWorkTable(stale);
        std::error_code ec;
        if (std::filesystem::exists(stale, ec)) {
            ZemWriteEp(taskmsg::StaleWorkTable, "Aufgabe " + title_ + ": " + stale + " nicht gelöscht", art::Process);
            Mess(Value(taskmsg::StaleWorkTable), Value(title_));
            return false;
        }
        work_ = makeResultWorkTable(key_, Value(title_));
        if (work_.empty())
            return false;  // reported with the template's name

        if (!NeUse(Value("TAsks"), Value(kTaskAlias), Value("D"))) {
            // From here on the work table exists on disk, so each early return in this method has
            // to remove it again.
            removeResultWorkTable(work_);
            return false;
        }
        Nesetorder(Value("TASKD"));
        // The seek leaves SELTASKS on the task's record, and endStoredSelection is later given
        // that alias; moving this area in between would change the record it finds.
        const bool found = dbe::DbSeek(key_);
        // System and socket tasks are spared the message, but a missing record ends their run as
        // well, at the test further down.
        if (!found && !isTrue(job_->get(ZT::SystemTask)) && !isTrue(job_->get(ZT::SocketTask)))
            Mess(Value(taskmsg::TaskMissing), Value(trimmed(key_)));
        if (!NeUse(Value(work_), Value(kWorkAlias), Value(), Value(), Value(), Value(true))) {
            closeArea(kTaskAlias);
            removeResultWorkTable(work_);
            Mess(Value(taskmsg::WorkNotOpened), Value(title_));
            return false;
        }
        if (!found) {
            // The table is closed before its file is deleted. SELTASKS may stay open here, because
            // run calls closeAll after a failed prepare too.
            closeArea(kWorkAlias);
            removeResultWorkTable(work_);
            return false;
        }
        // error_ starts as true and is cleared just here, so every earlier return makes run mark
        // the job as stopped.
        error_ = false;
        return true;
    }

    // The criterion rows, each a condition; the module's table opened with its further tables.
    void readCriteria()
    {
        if (!NeUse(Value("TAsksE"), Value(kCriteriaAlias), Value("D"))) {
            error_ = true;
            return;
        }
        const std::string key = trimmed(key_);
        // The row found must also agree in its trimmed REFERENZ, the same test that ends the loop
        // over the rows further down.
        const bool any = dbe::DbSeek(key_) && trimmed(dbe::FieldGet("REFERENZ")) == key;
        if (!any) {
            // Without criteria the task has nothing to select: it ends aborted, not running for ever.
            Mess(Value(taskmsg::NoCriteria), Value(title_));
            error_ = true;
            return;
        }
        if (!NeUse(Value(file_), Value(), Value(), Value(), Value(), Value(), Value(), member("FileDbe"))) {
            error_ = true;
            return;
        }
        // No alias was given when opening, so the one the table received is asked for at once,
        // while its area is still the current one. Field references and later lookups of the area
        // are built on it.
        moduleAlias_ = dbe::Alias();
        dbe::WorkArea* module = dbe::areaByAlias(moduleAlias_);
        const double count = preset_.arrayLen() > 0 ? double(preset_.arrayLen()) : double(module->lastRec());
        // Number of records that make one percent: 2500 records give 25, so 500 visited records
        // show as 20%. An empty table would give 0 and a division by zero in visit, hence the 1.
        percentBase_ = count / 100 > 0 ? count / 100 : 1;

        Value ignored;
        // What Dbopen returns is not looked at; the run ends here just when the block raises an
        // error.
        if (const Value open = member("Dbopen"); open.isBlock() && !evalGuarded(open, {key_}, ignored, "Dbopen", title_)) {
            error_ = true;
            return;
        }
        exclude_ = member("Excludeblock");
        if (const Value before = member("TempIndexBlock"); before.isBlock()) {
            const Value field = statusField(window_);
            if (showsStatus()) {
                setStatusColour(field, kRunningColour);
                setStatusText(field, "Optimierung");
            }
            Value ok;
            // The block has to answer true. An error, NIL or any other value ends the run before a
            // record is examined.
            error_ = !evalGuarded(before, {key_, Value(moduleAlias_)}, ok, "Optimierung", title_) || !isTrue(ok);
            if (showsStatus())
                setStatusText(field, "");
            if (error_)
                return;
        }

        // Opening the module's table and running the descriptor's blocks can leave another area
        // selected, while Eof, FieldGet and DbSkip below work on the current one.
        dbe::DbSelectArea(kCriteriaAlias);
        // The loop ends at the first row with a different REFERENZ, so the rows of one task must
        // follow each other in the active order.
        for (; !dbe::Eof() && trimmed(dbe::FieldGet("REFERENZ")) == key; dbe::DbSkip()) {
            if (!readRow())
                return;
            // Selects the criteria area again so that DbSkip in the loop head moves this table and
            // no other.
            dbe::DbSelectArea(kCriteriaAlias);
        }
        if (rows_.empty()) {
            // Rows without a name are no criteria: the task would select every record unasked.
            Mess(Value(taskmsg::NoCriteria), Value(title_));
            error_ = true;
        }
    }

    // The criterion row the TAsksE area stands on; false (error set) when it names nothing known.
    bool readRow()
    {
        const std::string name = upperTrimmed(dbe::FieldGet("FELD"));
        // A row without a field name is skipped and not treated as an error; when all rows are
        // like that, readCriteria ends the run with its message.
        if (name.empty())
            return true;
        // The descriptor's own criteria are searched first, so an entry in TaskArr takes
        // precedence over a table field of the same name.
        const Value criterion = findEntry(member("TaskArr"), name);
        auto row = newZemTbSelParameter();
        row->set("CompareFile", Value(file_));
        // Values are compared in capitals, without outer blanks. With "a10, b20" CompareData
        // becomes "A10, B20" and CompareDataArr becomes {"A10", "B20"}; without a comma no array
        // is set here.
        const std::string data = upperTrimmed(dbe::FieldGet("WERT"));
        row->set("CompareData", Value(data));
        if (data.find(',') != std::string::npos)
            row->set("CompareDataArr", commaParts(data));
        row->set("CompareOperator", Value(upperTrimmed(dbe::FieldGet("OPERATOR"))));
        row->set("CompareLogic", Value(upperTrimmed(dbe::FieldGet("LOGIK"))));
        const std::string parameter = upperTrimmed(dbe::FieldGet("PARAMETER"));
        row->set("CompareParameter", Value(parameter));
        if (parameter.find(',') != std::string::npos)
            row->set("CompareParameterArr", commaParts(parameter));
        row->set("Result", Value());
        const bool resultRow = upperTrimmed(dbe::FieldGet("ERGEBNIS")) == "J";
        if (criterion.isArray()) {
            // An entry of TaskArr comes in two shapes: {name, object}, where the object carries
            // the settings, or {name, function, type, length}, where missing type or length become
            // empty text and NIL.
            const Value how = criterion.arrayLen() > 1 ? criterion[1] : Value();
            if (how.isObject()) {
                // The two flags for internal conditions are copied in this branch alone, so a
                // criterion must be described by an object to take part in the regrouping done by
                // prepareRows.
                for (const char* m : {"CompareFunction", "CompareTyp", "CompareLen", "CompareIntern", "CompareMainIntern",
                                      "CompareAlias"})
                    row->set(m, memberOf(how, m));
            } else {
                row->set("CompareFunction", how);
                row->set("CompareTyp", Value(upperTrimmed(criterion.arrayLen() > 2 ? criterion[2] : Value())));
                row->set("CompareLen", criterion.arrayLen() > 3 ? criterion[3] : Value());
            }
            // The bounds are taken over untrimmed and in their stored type, unlike the texts
            // above, and just for criteria found in TaskArr.
            row->set("Von", dbe::FieldGet("VON"));
            row->set("Bis", dbe::FieldGet("BIS"));
        } else if (!fieldRow(*row, name)) {
            return false;
        }
        // The row is appended before the result index is taken, because resultIndex_ counts from 1
        // and 0 stands for no result row.
        rows_.push_back(Value(xb::ObjectRef(row)));
        if (resultRow) {
            // The first row marked as result keeps its role; a second one brings a message but
            // stays in the list as an ordinary condition.
            if (resultIndex_ > 0)
                Mess(Value(taskmsg::SecondResult), Value(title_));
            else
                resultIndex_ = int(rows_.size());
        }
        return true;
    }

    // Expects name already trimmed and in capitals, as the first element of each entry is brought
    // to that form here. The first match wins; NIL comes back when nothing matches or the list is
    // no array.
    static Value findEntry(const Value& list, const std::string& name)
    {
        if (list.isArray())
            for (const Value& e : list.asArray().items)
                if (e.isArray() && e.arrayLen() > 0 && upperTrimmed(e[0]) == name)
                    return e;
        return Value();
    }

    // A row naming a field of the module's table: the field is looked up before any reference is made.
    bool fieldRow(MemberHolder& row, const std::string& name)
    {
        const Value entry = findEntry(member("FieldArr"), name);
        // An entry in FieldArr can give a field another name for the criterion: its third element
        // is then the field looked up. Without such an entry the criterion's name is the field
        // name itself.
        const std::string fieldName = entry.isArray() && entry.arrayLen() > 2 ? upperTrimmed(entry[2]) : name;
        dbe::WorkArea* module = dbe::areaByAlias(moduleAlias_);
        const int pos = module ? module->fieldPos(fieldName) : 0;
        // The type is derived from the value in the module's current record, so a field that
        // yields NIL is refused like an unknown one.
        const Value value = pos > 0 ? module->fieldGet(pos) : Value();
        if (pos <= 0 || value.isNil()) {
            ZemWriteEp(taskmsg::UnknownField, "Aufgabe " + title_ + ": Kriterium " + name + " unbekannt", art::Process);
            Mess(Value(taskmsg::UnknownField), Value(name));
            error_ = true;
            return false;
        }
        // A memo value reads as a string and would be classed "C"; with "M" it is left out of the
        // padding in prepareRows.
        const char fieldType = module->field(pos).type;
        std::string type = value.isDate() ? "D" : value.isNumeric() ? "N" : value.isLogical() ? "L" : "C";
        if (fieldType == 'M')
            type = "M";
        // Logical, date and numeric fields get fixed lengths. For text it is the number of
        // characters, not bytes, in the value just read, and prepareRows pads to that length for
        // "==".
        const double len = type == "L" ? 1 : type == "D" ? 10 : type == "N" ? 14 : double(xb::utf8Length(text(value)));
        row.set("CompareTyp", Value(type));
        row.set("CompareLen", Value(len));
        // The reference names the field as the table spells it, never the typed text.
        row.set("CompareFunction", Value(moduleAlias_ + "->" + module->field(pos).name));
        return true;
    }

    // Text conditions padded for "==", the internal conditions moved into their main condition.
    void prepareRows()
    {
        // Collects the internal conditions first and removes them from rows_ afterwards, because
        // mainIndex and resultIndex_ refer to positions in the complete list until then.
        std::vector<Value> internal;
        int mainIndex = 0;
        for (size_t i = 0; i < rows_.size(); ++i) {
            MemberHolder* r = holderOf(rows_[i]);
            if (upperTrimmed(r->get("CompareTyp")) == "C") {
                const std::string data = text(r->get("CompareData"));
                if (trimmed(r->get("CompareOperator")) == "==") {
                    const size_t len = size_t(std::max(0.0, r->get("CompareLen").toNum()));
                    const size_t have = xb::utf8Length(data);
                    // With length 5, "AB" becomes "AB" plus three blanks and "ABCDEFG" is cut to
                    // "ABCDE". The cut goes through utf8Offset, as cutting at a byte count could
                    // split an umlaut.
                    r->set("CompareData", Value(have >= len ? data.substr(0, xb::utf8Offset(data, len))
                                                            : data + std::string(len - have, ' ')));
                } else if (data.empty()) {
                    // For the other operators an empty text is compared as one blank.
                    r->set("CompareData", Value(" "));
                }
            }
            if (isTrue(r->get("CompareIntern")))
                internal.push_back(rows_[i]);
            // Position counted from 1, with 0 for none; if several rows carry the flag, the last
            // one is used.
            if (isTrue(r->get("CompareMainIntern")))
                mainIndex = int(i) + 1;
        }
        if (internal.empty())
            return;
        if (mainIndex > 0)
            holderOf(rows_[size_t(mainIndex - 1)])->set("CompareInternalBlocks", Value::array(internal));
        else
            Mess(Value(taskmsg::NoMainRow), Value(title_));
        // The result row is remembered as an object because the removal shifts positions: with an
        // internal row first and the result row second, resultIndex_ goes from 2 to 1. If the
        // result row is itself internal it leaves the list and the index ends as 0.
        const Value resultRow = resultIndex_ > 0 ? rows_[size_t(resultIndex_ - 1)] : Value();
        std::erase_if(rows_, [](const Value& v) { return isTrue(holderOf(v)->get("CompareIntern")); });
        resultIndex_ = 0;
        for (size_t i = 0; i < rows_.size(); ++i)
            if (resultRow.isObject() && rows_[i].asObject() == resultRow.asObject())
                resultIndex_ = int(i) + 1;
    }

    // The record loop over the whole table or the preset.
    void visit()
    {
        // The array is built once, but its elements refer to the same row objects as rows_, so
        // what a test stores in a row can be read through resultRow below.
        const Value rows = Value::array(rows_);
        const Value alias(moduleAlias_);
        const Value field = statusField(window_);
        dbe::WorkArea* module = dbe::areaByAlias(moduleAlias_);
        // Position 0 means the table has no DATAREFNR; the result lines then get an empty
        // REFERENZ.
        const int refPos = module->fieldPos("DATAREFNR");
        module->goTop();
        if (showsStatus())
            setStatusColour(field, kRunningColour);
        // The plain pointer stays valid because rows_ is not changed any more from here on.
        MemberHolder* resultRow = resultIndex_ > 0 ? holderOf(rows_[size_t(resultIndex_ - 1)]) : nullptr;
        const auto& preset = preset_.asArray().items;
        size_t presetPos = 0;
        // Limits the status text to every second record while this task is first in the list: one
        // pass writes and clears the flag, the next one sets it again. A task that is not first
        // keeps the flag set and looks again at each record.
        bool progress = true;
        std::vector<Value> matches, data;
        while (!module->eof()) {
            if (!preset.empty()) {
                // A number outside the table is passed over: there is no record to test.
                do {
                    // presetPos is raised before the test and so counts from 1. With the preset
                    // {0, 7, 900} and 500 records, the first pass skips 0 and goes to record 7;
                    // the second skips 900, reaches position 4 and ends the loop.
                    ++presetPos;
                } while (presetPos <= preset.size() &&
                         (preset[presetPos - 1].toNum() < 1 || preset[presetPos - 1].toNum() > module->lastRec()));
                if (presetPos > preset.size())
                    break;
                module->goTo(uint32_t(preset[presetPos - 1].toNum()));
            }
            // Counted before exclusion and tests, so the percentage shows records passed, not
            // records that qualified.
            ++visited_;
            const uint32_t recNo = module->recNo();
            bool excluded = false;
            if (exclude_.isBlock()) {
                Value out;
                // A record whose exclusion block raises an error is left out, and the run goes on
                // with the next one.
                excluded = !evalGuarded(exclude_, {alias}, out, "Excludeblock", title_) || isTrue(out);
            }
            if (!excluded && TbSelThreadData(rows, alias, key_, resultIndex_)) {
                // Criterion functions can open and close tables, so both areas are looked up again
                // by alias before they are used.
                module = dbe::areaByAlias(moduleAlias_);
                dbe::WorkArea* work = dbe::areaByAlias(kWorkAlias);
                if (!module || !work || !work->append()) {
                    ZemWriteEp(taskmsg::AppendFailed, "Aufgabe " + title_ + ": Ergebniszeile nicht angefügt",
                               art::Process);
                    Mess(Value(taskmsg::AppendFailed), Value(title_));
                    // The loop is left before the check for a stop request, so stopped_ stays
                    // false and the run ends as an error, not as a stop.
                    job_->terminate();
                    error_ = true;
                    break;
                }
                // The test may have moved the module's table, and the reference has to come from
                // the record that was tested.
                module->goTo(recNo);
                const Value ref = refPos > 0 ? module->fieldGet(refPos) : Value("");
                std::vector<FieldValue> row{{"REFERENZ", ref, true}};
                if (resultRow) {
                    // The sales figures come from the result row's object. A member that is NIL
                    // adds no entry, so that field of the line is not written.
                    const Value sales = resultRow->get("CompareUmsatzobj");
                    for (const auto& [field, member] : {std::pair{"UMSATZ", "Umsatz"}, {"MENGE", "Menge"},
                                                        {"UMSATZV", "Umsatz_Vorjahr"}, {"MENGEV", "Menge_Vorjahr"}})
                        if (const Value v = memberOf(sales, member); !v.isNil())
                            row.push_back({field, v, true});
                }
                std::string why;
                if (!putFields(*work, row, &why)) {
                    ZemWriteEp(taskmsg::AppendFailed, "Aufgabe " + title_ + ": Ergebniszeile nicht geschrieben: " + why,
                               art::Process);
                    Mess(Value(taskmsg::AppendFailed), Value(title_));
                    job_->terminate();
                    error_ = true;
                    break;
                }
                matches.push_back(Value(double(recNo)));
                // The result is taken directly after this record's test, because the same row
                // object serves for all records.
                if (resultRow)
                    data.push_back(Value::array({ref, resultRow->get("Result")}));
                ++found_;
            }
            // The blocks may have closed the module's table; without it there is no record to go
            // on to, so the run ends as an error.
            module = dbe::areaByAlias(moduleAlias_);
            if (!module) {
                error_ = true;
                break;
            }
            if (!window_.isNil() && progress) {
                // Asked anew on each writing pass, so this task starts to show its progress as
                // soon as the ones before it in the list have ended.
                const auto [running, first] = counterState(window_, key_);
                if (field.isObject() && first) {
                    char buf[64];
                    // Shows running tasks, percentage and matches: two tasks, 500 of 2500 records
                    // and 13 matches give "2/ 20%/13".
                    std::snprintf(buf, sizeof buf, "%zu/%3lld%%/%lld", running,
                                  static_cast<long long>(std::llround(visited_ / percentBase_)),
                                  static_cast<long long>(found_));
                    setStatusText(field, buf);
                    progress = false;
                }
            } else {
                progress = true;
            }
            // With a preset the next position comes from goTo at the top of the loop, so skipping
            // here could run into the end of the table and finish too early.
            if (preset.empty())
                module->skip(1);
            // A stop takes effect between records: the current one is finished, including its
            // result line. Setting both flags lets publish record an incomplete run while run
            // still returns -1.
            if (job_->Isterminated()) {
                stopped_ = !error_;
                error_ = true;
                break;
            }
        }
        matches_ = Value::array(std::move(matches));
        data_ = Value::array(std::move(data));
    }

    void publish()
    {
        // The work area is closed before endStoredSelection receives the work table by its name.
        closeArea(kWorkAlias);
        SelectionEnd end;
        // For an error or a stop just this flag is set, and the other values of SelectionEnd keep
        // their defaults.
        end.completed = !error_;
        if (end.completed) {
            dbe::WorkArea* module = dbe::areaByAlias(moduleAlias_);
            end.found = double(found_);
            // With a preset its full length counts as examined, including numbers that visit
            // passed over because no such record exists.
            end.examined = preset_.arrayLen() > 0 ? double(preset_.arrayLen()) : module ? double(module->lastRec()) : 0;
            end.applied = text(job_->get(ZT::Anwendung));
            end.preset = preset_;
            end.matches = matches_;
            end.data = data_;
        }
        const bool stored = endStoredSelection(kTaskAlias, work_, end);
        if (!stored)
            error_ = true;
        if (stored && end.completed) {
            std::error_code ec;
            // A stored end alone is not taken as success: without the result table's file the run
            // still becomes an error.
            if (!std::filesystem::exists(GenFname(resultTableName(key_)), ec)) {
                Mess(Value(taskmsg::NoResultTable), Value(title_));
                error_ = true;
            }
        }
        // After an error no record numbers are handed out. A stopped run keeps them in matches_,
        // though run then returns -1 in their place.
        if (error_ && !stopped_)
            matches_ = Value::array();
    }

    void closeAll()
    {
        ZemThreadAliasClose(key_);
        // The alias is empty when the run ended before the module's table was opened.
        if (!moduleAlias_.empty())
            closeArea(moduleAlias_.c_str());
        closeArea(kWorkAlias);
        closeArea(kCriteriaAlias);
        closeArea(kTaskAlias);
    }

    ZemThreadRef job_;
    Value key_, descriptor_, preset_, window_, exclude_;
    std::string title_, file_, work_, moduleAlias_;
    std::vector<Value> rows_;
    Value matches_ = Value::array();
    Value data_ = Value::array();
    // Position in rows_ counted from 1, 0 for no result row; TbSelThreadData receives it in this
    // form.
    int resultIndex_ = 0;
    double percentBase_ = 1;
    long long visited_ = 0, found_ = 0;
    bool error_ = true;  // until the task record is found
    bool stopped_ = false;
    bool ownsStatus_ = false;
};

// Gives null for anything that is not a thread object; TbExecuteThread and TbEndThread test for
// that first.
ZemThreadRef jobOf(const Value& v) { return v.isObject() ? std::dynamic_pointer_cast<ZemThread>(v.asObject()) : nullptr; }

// The mail address of a user: the EMAIL of the ParamUsr record numbered by the user's USERNR.
std::string mailAddressOf(const std::string& user)
{
    const std::string wanted = xb::upperUtf8(xb::trimBlanks(user));
    double number = 0;
    {
        QuietTable users("User", "SELUSER", "C", "C");
        if (!users.ok())
            return {};
        users.forEach([&] {
            // The first matching user with a number other than 0 decides; the test on number makes
            // the remaining records pass unused.
            if (number == 0 && xb::upperUtf8(trimmed(users.get("USER"))) == wanted)
                number = xb::xbVal(trimmed(users.get("USERNR"))).toNum();
        });
    }
    // USERNR serves directly as a record number in the next table, USERNR 12 meaning record 12, so
    // values below 1 name no record.
    if (number < 1)
        return {};
    QuietTable params(kParamUsrTable, "SELPARUS", "C", "P");
    return params.ok() && params.go(uint32_t(number)) ? trimmed(params.get("EMAIL")) : std::string();
}

void mailEnd(const std::string& user, const std::string& title)
{
    const std::string address = mailAddressOf(user);
    // A missing address or a failed mail is written to the event log and nothing more; the outcome
    // of the selection is not touched.
    if (address.empty()) {
        ZemWriteEp(-1, "Aufgabe " + title + " beendet: Benutzer " + user + " hat keine E-Mail-Adresse", art::Process);
        return;
    }
    std::string error;
    if (!ZemSendMail(Value(), Value(), Value(address), Value("Selektion beendet"), Value(title), Value(), Value(),
                     Value(), error))
        ZemWriteEp(-1, "Aufgabe " + title + ": Mail an " + address + " nicht gesendet: " + error, art::Process);
}

}  // namespace

Value TbExecuteThread(const ZemThreadRef& job)
{
    OXA_PROC("TBEXECUTETHREAD");
    // The same empty array as after a failed run, so the caller need not handle a separate value.
    if (!job)
        return Value::array();
    return TaskRun(job).run();
}

void TbEndThread(const Value& result, const ZemThreadRef& job, const Value& user)
{
    OXA_PROC("TBENDTHREAD");
    if (!job)
        return;
    const Value taskList = Tbget(Value(kTaskListBrowse));
    // A socket task is handled as if it had no window: no status change, no list refresh and no
    // message.
    const Value window = isTrue(job->get(ZT::SocketTask)) ? Value() : windowOf(job);
    if (!window.isNil()) {
        const Value field = statusField(window);
        // The field is cleared by whichever task finds the list empty, so the display stays while
        // other tasks of the window are still running.
        if (field.isObject() && counterState(window, Value()).first == 0) {
            setStatusText(field, std::string(15, ' '));
            setStatusColour(field, kClearedColour);
        }
        if (taskList.isObject())
            xb::xbp::postAppEvent(kTaskListRefreshEvent, Value(xb::makeBlock([](Args a) {
                                      // The refresh is posted as an event to the task list instead
                                      // of being called from here; the block gets the object to
                                      // refresh as its first argument.
                                      sendTo(arg(a, 0), "Refreshall");
                                      return Value();
                                  })),
                                  Value(), taskList.asObject());
        // The number -1 is what run returns for a stopped task, which is how the two messages are
        // told apart.
        if (isTrue(job->get(ZT::Nachricht)))
            Mess(Value(result.isNumeric() && result.toNum() == -1 ? taskmsg::Stopped : taskmsg::Finished),
                 Value(trimmed(job->get(ZT::Titel))));
    }
    // Stands outside the window test, so tasks without a window send their mail as well; a blank
    // user means no mail is wanted.
    if (user.isString() && !xb::trimBlanks(user.asStr()).empty())
        mailEnd(xb::trimBlanks(user.asStr()), trimmed(job->get(ZT::Titel)));
}

void TbStopThread(const Value& refNr)
{
    Value object;
    // A number without a registered object is passed over silently. This is also the way a run
    // that failed marks its own job.
    if (!ZemDef().objectOf(refNr, object))
        return;
    // This is a request, not an immediate end: the record loop in visit asks Isterminated after
    // each record and then closes its tables in the normal order.
    if (auto job = jobOf(object); job && job->active())
        job->terminate();
}

void registerTaskEngineFunctions()
{
    xb::registerFunction("TbExecuteThread", [](Args a) { return TbExecuteThread(jobOf(arg(a, 0))); });
    xb::registerFunction("TbEndThread", [](Args a) {
        TbEndThread(arg(a, 0), jobOf(arg(a, 1)), arg(a, 2));
        return Value();
    });
    xb::registerFunction("TbStopThread", [](Args a) {
        TbStopThread(arg(a, 0));
        return Value();
    });
    xb::registerFunction("TbSelThreadData", [](Args a) {
        // The fourth argument is the position of the result row counted from 1, as visit passes
        // it.
        return Value(TbSelThreadData(arg(a, 0), arg(a, 1), arg(a, 2), int(arg(a, 3).toNum())));
    });
    xb::registerFunction("TbSelChecker", [](Args a) { return TbSelChecker(arg(a, 0), arg(a, 1), arg(a, 2)); });
}

}  // namespace zem
