// A table the shell opens for itself for one short use, reporting nothing: what the message and event-log
// tables are read and written with (they are what a report would need).
#pragma once

#include "platform/value/value.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zem {

// A table opened shared, in the calling thread's own work area under a fixed alias (empty: from the
// name), closed again (and the caller's selected area restored) when the object goes. A sharing conflict
// is retried within the NetDelay budget; a run-time error ends the open without a report: ok() is false
// and error() true, the caller reports. ShellTable (shelltable.h) is the same with NeUse's reports.
class QuietTable {
public:
    // extKind: the extension kind of GenFname (empty: a table).
    QuietTable(const std::string& name, const std::string& alias, const std::string& dirKind,
               const std::string& extKind = {});
    ~QuietTable();
    QuietTable(const QuietTable&) = delete;
    QuietTable& operator=(const QuietTable&) = delete;

    bool ok() const { return open_; }
    // A run-time error ended the open (a damaged table or index), not a sharing conflict; why() is its text.
    bool error() const { return !why_.empty(); }
    const std::string& why() const { return why_; }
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

protected:
    // Opens with open instead (true when opened); it reports its own failures.
    using Opener = bool (*)(const std::string& name, const std::string& alias, const std::string& dirKind,
                            const std::string& extKind);
    QuietTable(const std::string& name, const std::string& alias, const std::string& dirKind,
               const std::string& extKind, Opener open);

private:
    int previousArea_ = 0;
    bool open_ = false;
    std::string alias_;
    std::string why_;
};

}  // namespace zem
