/*
 * Makes the member holders through which stored texts and the selection engine exchange modules,
 * criteria and conditions. The new... functions build an InitHolder, whose init function gives the
 * defaults at construction and again whenever a stored text calls init. Stored texts get there by
 * way of a shared class object: ZemTasks() answers it, and its new() calls the maker for a fresh
 * holder. A descriptor is filled first and frozen afterwards, since freezing closes its definition
 * members to later writes. AnalyseInternalBlocks serves a condition during a run, working on the
 * table that the running thread has open.
 */
#include "WFUNX/tasks/zemtasks.h"

#include "WFUNX/browse/search.h"
#include "WFUNX/tasks/dataserver.h"
#include "WFUNX/tasks/eventprotocol.h"
#include "WFUNX/tasks/resultmarks.h"
#include "WFUNX/tasks/selections.h"
#include "WFUNX/tasks/systasklist.h"
#include "WFUNX/tasks/taskengine.h"
#include "WFUNX/tasks/tasklist.h"

#include "WFUNX/shell/threadaliases.h"
#include "WFUNX/tasks/testtask.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/error.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"

#include <functional>

namespace zem {

namespace {

// A holder whose method init sets the defaults again, and whose other methods are given by name.
class InitHolder : public MemberHolder {
public:
    using Method = std::function<Value(InitHolder&, xb::Args)>;
    // Runs init at the end of construction, when no shared_ptr owns the object yet. An init
    // function may therefore set members but must not ask for shared_from_this().
    InitHolder(std::string className, const std::vector<const char*>& names, std::function<void(MemberHolder&)> init,
               std::vector<std::pair<std::string, Method>> methods = {})
        : MemberHolder(std::move(className), names), init_(std::move(init)), methods_(std::move(methods))
    {
        init_(*this);
    }
    // Compares names in upper case, so stored texts may write them in any case, while the names in
    // methods_ must be given in capitals or they are never found. INIT is tested first and can't
    // be replaced by an entry there. False means the name is unknown, and result is then left
    // alone.
    bool callMethod(std::string_view name, xb::Args args, Value& result) override
    {
        const std::string m = xb::upperAscii(name);
        if (m == "INIT") {
            init_(*this);
            // Answers the object itself, so that new():init() in a stored text yields the holder.
            result = Value(shared_from_this());
            return true;
        }
        for (const auto& [n, fn] : methods_)
            if (n == m) {
                result = fn(*this, args);
                return true;
            }
        return false;
    }

private:
    std::function<void(MemberHolder&)> init_;
    std::vector<std::pair<std::string, Method>> methods_;
};

}  // namespace

// FileDbe and AddiFilter are set to nil explicitly, so a repeated init clears them too. Members
// that init does not name, such as File or Dbopen, keep what they hold.
std::shared_ptr<MemberHolder> newZemTasks()
{
    return std::make_shared<InitHolder>(
        "ZemTasks",
        std::vector<const char*>{"File", "FileExtDir", "FileDbe", "SelectArr", "MAske", "AddiFilter", "Menue",
                                 "Rights", "TaskArr", "FieldArr", "Dbopen", "Description", "TempIndexBlock",
                                 "Excludeblock"},
        [](MemberHolder& t) {
            t.set("FileExtDir", Value(false));
            t.set("SelectArr", Value::array());
            t.set("TaskArr", Value::array());
            t.set("FileDbe", Value());
            t.set("AddiFilter", Value());
        });
}

std::shared_ptr<MemberHolder> newZemDefSelParameter()
{
    return std::make_shared<InitHolder>(
        "ZemDefSelParameter",
        std::vector<const char*>{"CompareAlias", "CompareSelparameter", "CompareDescription", "CompareFunction",
                                 "CompareBlock", "CompareIntern", "CompareMainIntern", "CompareTyp", "CompareLen",
                                 "CompareDateBlock", "CompareBeforeBlock"},
        [](MemberHolder& p) {
            p.set("CompareIntern", Value(false));
            p.set("CompareMainIntern", Value(false));
        });
}

std::shared_ptr<MemberHolder> newZemTbSelParameter()
{
    return std::make_shared<InitHolder>(
        "ZemTbSelParameter",
        std::vector<const char*>{"Von", "Bis", "CompareData", "CompareDataArr", "CompareDataTempArr",
                                 "CompareFunction", "CompareInternalBlocks", "CompareIntern", "CompareMainIntern",
                                 "CompareOperator", "CompareLogic", "CompareTyp", "CompareLen", "CompareBlock",
                                 "CompareParameter", "CompareParameterArr", "Result", "CompareFile", "CompareAlias",
                                 "CompareUmsatzobj"},
        [](MemberHolder& p) {
            p.set("CompareIntern", Value(false));
            p.set("CompareMainIntern", Value(false));
            // Value::array() is called anew for each name, so the three lists are separate and an
            // entry added to one does not show up in the others.
            for (const char* list : {"CompareDataArr", "CompareParameterArr", "CompareDataTempArr"})
                p.set(list, Value::array());
            // A repeated init puts a new object here; whoever still holds the former one no longer
            // shares it with the condition.
            p.set("CompareUmsatzobj", Value(xb::ObjectRef(newZemTbSelUmsatz())));
        },
        std::vector<std::pair<std::string, InitHolder::Method>>{
            {"ANALYSEINTERNALBLOCKS", [](InitHolder& self, xb::Args a) {
                 return Value(AnalyseInternalBlocks(self, xb::arg(a, 0), xb::arg(a, 1)));
             }}});
}

bool AnalyseInternalBlocks(MemberHolder& condition, const Value& seekKey, const Value& threadKey)
{
    const Value internal = condition.get("CompareInternalBlocks");
    // Nothing to judge counts as met: without internal conditions or without one of the keys, the
    // condition must not shut the record out.
    if (!internal.isArray() || seekKey.isNil() || threadKey.isNil())
        return true;
    const Value alias = ZemThreadAliasget(threadKey, condition.get("CompareAlias"));
    xb::dbe::WorkArea* area = alias.isString() ? xb::dbe::areaByAlias(alias.asStr()) : nullptr;
    if (!area)
        return true;
    // Stays false unless the seek ran and hit the key. A seek broken off by an error inside the
    // guard is thus treated like a key that is not there.
    bool found = false;
    xb::runGuarded([&] {
        // seek answers whether it ran; found() whether the key is there.
        found = area->seek(seekKey) && area->found();
        return true;
    });
    if (!found)
        return false;
    Value args[] = {internal, alias, threadKey, Value(0)};
    const Value verdict = xb::callIfRegistered("TbSelThreadData", xb::Args(args));
    // Only a logical true counts as met. An answer of another type, nil for instance, is taken as
    // not met and is not converted.
    return verdict.isLogical() && verdict.asBool();
}

// Does nothing for a value that is not a member holder. Call it only when the criteria are
// complete, because TaskArr itself is among the frozen members.
void freezeDescriptor(const Value& descriptor)
{
    auto* tasks = descriptor.isObject() ? dynamic_cast<MemberHolder*>(descriptor.asObject().get()) : nullptr;
    if (!tasks)
        return;
    const Value criteria = tasks->get("TaskArr");
    // Freezes only the entries that are pairs with a definition object in second place, and those
    // as a whole. Entries of another form are passed over.
    if (criteria.isArray())
        for (const Value& entry : criteria.asArray().items)
            if (entry.isArray() && entry.arrayLen() == 2 && entry[1].isObject())
                if (auto* definition = dynamic_cast<MemberHolder*>(entry[1].asObject().get()))
                    definition->freeze();
    // SelectArr, FieldArr and TempIndexBlock are left out of this list and so stay writable. A
    // member added to ZemTasks as part of the definition has to be named here as well, or it
    // remains open to change.
    tasks->freeze({"File", "FileExtDir", "FileDbe", "MAske", "AddiFilter", "Menue", "Rights", "TaskArr", "Dbopen",
                   "Description", "Excludeblock"});
}

namespace {

// The class object of stored texts: Name():new() makes an initialised object.
class TaskClassObject : public xb::Object {
public:
    TaskClassObject(std::string name, std::function<xb::ObjectRef()> make)
        : name_(std::move(name)), make_(std::move(make))
    {
    }
    std::string className() const override { return name_; }
    // Knows new alone, in any case of letters, and ignores its arguments; values are set on the
    // object afterwards.
    bool callMethod(std::string_view method, xb::Args, Value& result) override
    {
        if (xb::upperAscii(method) != "NEW")
            return false;
        result = Value(make_());
        return true;
    }

private:
    std::string name_;
    std::function<xb::ObjectRef()> make_;
};

}  // namespace

Value taskClass(std::string name, std::function<xb::ObjectRef()> make)
{
    return Value(xb::ObjectRef(std::make_shared<TaskClassObject>(std::move(name), std::move(make))));
}

void registerTaskClassFunctions()
{
    // Created once, at the first registration, and kept until the program ends. Each call of
    // ZemTasks() answers this same class object, and only new() makes something new. Being static,
    // the values can be used in the lambdas without a capture.
    static const Value tasks = taskClass("ZemTasks", [] { return newZemTasks(); });
    static const Value params = taskClass("ZemDefSelParameter", [] { return newZemDefSelParameter(); });
    static const Value conditions = taskClass("ZemTbSelParameter", [] { return newZemTbSelParameter(); });
    static const Value search = taskClass("ZemSearch", [] { return newZemSearch(); });
    xb::registerFunction("ZemTasks", [](xb::Args) { return tasks; });
    xb::registerFunction("ZemDefSelParameter", [](xb::Args) { return params; });
    xb::registerFunction("ZemTbSelParameter", [](xb::Args) { return conditions; });
    xb::registerFunction("ZemSearch", [](xb::Args) { return search; });
    xb::registerFunction("ZemFreezeTasks", [](xb::Args a) {
        freezeDescriptor(xb::arg(a, 0));
        return Value();
    });
    registerSelectionFunctions();
    registerTestTaskFunctions();
    registerTaskEngineFunctions();
    registerTaskListFunctions();
    registerSystemTaskListFunctions();
    registerEventProtocolFunctions();
    registerResultMarkFunctions();
    registerDataServerFunctions();
}

}  // namespace zem
