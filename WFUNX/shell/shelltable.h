// A table the shell itself opens for one short use (event log, messages, parameter records).
#pragma once

#include "platform/value/value.h"

#include <cstdint>
#include <string>

namespace zem {

// A table the shell itself opens for one short use with NeUse: shared, in the calling thread's own work
// area under a fixed alias, closed again (and the caller's selected area restored) when the object goes.
// A failed open makes ok() false after NeUse's own report.
class ShellTable {
public:
    ShellTable(const std::string& name, const std::string& alias, const std::string& dirKind);
    ~ShellTable();
    ShellTable(const ShellTable&) = delete;
    ShellTable& operator=(const ShellTable&) = delete;

    bool ok() const { return open_; }
    // Goes to record recno; false when that is past the last record.
    bool go(uint32_t recno);
    // The field's value; NIL when the table has no such field.
    xb::Value get(const std::string& field) const;

private:
    int previousArea_ = 0;
    bool open_ = false;
    std::string alias_;
};

}  // namespace zem
