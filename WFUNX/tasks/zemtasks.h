// The descriptors of the stored selections: ZemTasks describes one module (its table, mask, menus,
// rights, the block that opens its tables for a selection run, and its criteria); ZemDefSelParameter
// is one criterion given as an object; ZemTbSelParameter is one condition of a task as it is run. All are
// plain member holders that the selection engine reads; every member is reachable by name from stored
// texts.
#pragma once

#include "platform/value/object.h"

#include <functional>
#include <string>
#include <vector>

namespace zem {

using xb::Value;

// An object with a fixed list of members, compared without case.
class MemberHolder : public xb::Object {
public:
    MemberHolder(std::string className, const std::vector<const char*>& names);
    std::string className() const override { return className_; }
    bool getMember(std::string_view name, Value& out) override;
    bool setMember(std::string_view name, const Value& v) override;
    Value get(std::string_view name) const;
    void set(std::string_view name, const Value& v);

private:
    int index(std::string_view name) const;
    std::string className_;
    std::vector<std::string> keys_;
    std::vector<Value> values_;
};

// init: FileExtDir false, SelectArr and TaskArr empty lists.
std::shared_ptr<MemberHolder> newZemTasks();
// init: CompareIntern and CompareMainIntern false.
std::shared_ptr<MemberHolder> newZemDefSelParameter();
// init: CompareIntern and CompareMainIntern false; CompareDataArr, CompareParameterArr and
// CompareDataTempArr empty lists; CompareUmsatzobj a new ZemTbSelUmsatz.
std::shared_ptr<MemberHolder> newZemTbSelParameter();

// A search definition of a browse: every member NIL.
std::shared_ptr<MemberHolder> newZemSearch();

// The class object of stored texts named name: Name():new() answers make().
Value taskClass(std::string name, std::function<xb::ObjectRef()> make);

// ZemTasks(), ZemDefSelParameter(), ZemTbSelParameter() and ZemSearch() for stored texts: class objects answering new().
void registerTaskClassFunctions();

}  // namespace zem
