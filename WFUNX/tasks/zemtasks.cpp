#include "WFUNX/tasks/zemtasks.h"

#include "WFUNX/tasks/selections.h"

#include "platform/macro/registry.h"
#include "platform/value/text.h"

#include <functional>

namespace zem {

MemberHolder::MemberHolder(std::string className, const std::vector<const char*>& names)
    : className_(std::move(className)), values_(names.size())
{
    for (const char* n : names)
        keys_.push_back(xb::upperAscii(n));
}

int MemberHolder::index(std::string_view name) const
{
    const std::string key = xb::upperAscii(name);
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key)
            return int(i);
    return -1;
}

bool MemberHolder::getMember(std::string_view name, Value& out)
{
    int i = index(name);
    if (i < 0)
        return false;
    out = values_[size_t(i)];
    return true;
}

bool MemberHolder::setMember(std::string_view name, const Value& v)
{
    int i = index(name);
    if (i < 0)
        return false;
    values_[size_t(i)] = v;
    return true;
}

Value MemberHolder::get(std::string_view name) const
{
    int i = index(name);
    return i < 0 ? Value() : values_[size_t(i)];
}

void MemberHolder::set(std::string_view name, const Value& v) { setMember(name, v); }

std::shared_ptr<MemberHolder> newZemTasks()
{
    auto t = std::make_shared<MemberHolder>(
        "ZemTasks", std::vector<const char*>{"File", "FileExtDir", "FileDbe", "SelectArr", "MAske", "AddiFilter",
                                             "Menue", "Rights", "TaskArr", "FieldArr", "Dbopen", "Description",
                                             "TempIndexBlock", "Excludeblock"});
    t->set("FileExtDir", Value(false));
    t->set("SelectArr", Value::array());
    t->set("TaskArr", Value::array());
    return t;
}

std::shared_ptr<MemberHolder> newZemDefSelParameter()
{
    auto p = std::make_shared<MemberHolder>(
        "ZemDefSelParameter",
        std::vector<const char*>{"CompareAlias", "CompareSelparameter", "CompareDescription", "CompareFunction",
                                 "CompareBlock", "CompareIntern", "CompareMainIntern", "CompareTyp", "CompareLen",
                                 "CompareDateBlock", "CompareBeforeBlock"});
    p->set("CompareIntern", Value(false));
    p->set("CompareMainIntern", Value(false));
    return p;
}

std::shared_ptr<MemberHolder> newZemTbSelParameter()
{
    auto p = std::make_shared<MemberHolder>(
        "ZemTbSelParameter",
        std::vector<const char*>{"Von", "Bis", "CompareData", "CompareDataArr", "CompareDataTempArr",
                                 "CompareFunction", "CompareInternalBlocks", "CompareIntern", "CompareMainIntern",
                                 "CompareOperator", "CompareLogic", "CompareTyp", "CompareLen", "CompareBlock",
                                 "CompareParameter", "CompareParameterArr", "Result", "CompareFile", "CompareAlias",
                                 "CompareUmsatzobj"});
    p->set("CompareIntern", Value(false));
    p->set("CompareMainIntern", Value(false));
    for (const char* list : {"CompareDataArr", "CompareParameterArr", "CompareDataTempArr"})
        p->set(list, Value::array());
    p->set("CompareUmsatzobj", Value(xb::ObjectRef(newZemTbSelUmsatz())));
    return p;
}

std::shared_ptr<MemberHolder> newZemSearch()
{
    return std::make_shared<MemberHolder>(
        "ZemSearch", std::vector<const char*>{"Position", "Bezeichnung", "Feldlaenge", "FeldName", "FeldNameInhalt",
                                              "FeldPicture", "Feldtyp", "Index", "IndexRush", "Funktion",
                                              "NotFoundFunc", "HelpFunktion", "StichwortFeld", "Buffer",
                                              "SearchTyp", "SearchAdvice"});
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
    static const Value tasks = taskClass("ZemTasks", [] { return newZemTasks(); });
    static const Value params = taskClass("ZemDefSelParameter", [] { return newZemDefSelParameter(); });
    static const Value conditions = taskClass("ZemTbSelParameter", [] { return newZemTbSelParameter(); });
    static const Value search = taskClass("ZemSearch", [] { return newZemSearch(); });
    xb::registerFunction("ZemTasks", [](xb::Args) { return tasks; });
    xb::registerFunction("ZemDefSelParameter", [](xb::Args) { return params; });
    xb::registerFunction("ZemTbSelParameter", [](xb::Args) { return conditions; });
    xb::registerFunction("ZemSearch", [](xb::Args) { return search; });
    registerSelectionFunctions();
}

}  // namespace zem
