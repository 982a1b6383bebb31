// An object of stored texts with a fixed list of members: the descriptors of the stored selections and the
// search definitions of the browses are such objects. Members are found without regard to case; a holder
// guards them with a mutex, so that threads may read one side by side.
#pragma once

#include "platform/value/object.h"

#include <mutex>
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
    // From now on the named members (all when none are named) refuse a new value with a run-time error.
    void freeze(const std::vector<const char*>& names = {});

private:
    int index(std::string_view name) const;
    std::string className_;
    std::vector<std::string> keys_;
    mutable std::mutex mutex_;
    std::vector<Value> values_;
    std::vector<bool> frozen_;
};

}  // namespace zem
