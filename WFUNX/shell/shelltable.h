// A table the shell itself opens for one short use (event log, messages, parameter records).
#pragma once

#include "platform/value/value.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zem {

// A table the shell itself opens for one short use with NeUse: shared, in the calling thread's own work
// area under a fixed alias, closed again (and the caller's selected area restored) when the object goes.
// A failed open makes ok() false after NeUse's own report.
class ShellTable {
public:
    // extKind: the extension kind of GenFname (empty: a table).
    ShellTable(const std::string& name, const std::string& alias, const std::string& dirKind,
               const std::string& extKind = {});
    ~ShellTable();
    ShellTable(const ShellTable&) = delete;
    ShellTable& operator=(const ShellTable&) = delete;

    bool ok() const { return open_; }
    const std::string& alias() const { return alias_; }
    // Goes to record recno; false when that is past the last record.
    bool go(uint32_t recno);
    // Seeks key in the controlling order; true when found (the table then stands on that record).
    bool seek(const xb::Value& key);
    // Calls fn for every record in the controlling order, with this table selected; false when reading
    // failed part way.
    bool forEach(const std::function<void()>& fn);
    // The field's value; NIL when the table has no such field.
    xb::Value get(const std::string& field) const;

private:
    int previousArea_ = 0;
    bool open_ = false;
    std::string alias_;
};

}  // namespace zem
