// Work areas and record locks the address operations hold for the length of one call: the client's
// parameter record, a record lock taken unless it was held before, and a second work area over a table
// in which to look numbers up without moving the caller's. Each gives back what it took when it goes,
// and keeps the caller's selected work area selected.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace xb::dbe {
class WorkArea;
}

namespace w32::addresses {

using xb::Value;

// The parameter record: the alias given, else the context's ValAlias, else MValues opened for the call.
// Stands on its record.
class ParameterRecord {
public:
    explicit ParameterRecord(const Value& alias = Value());
    ~ParameterRecord();
    ParameterRecord(const ParameterRecord&) = delete;
    ParameterRecord& operator=(const ParameterRecord&) = delete;
    // "" and nullptr when the parameter table cannot be opened.
    const std::string& alias() const { return alias_; }
    xb::dbe::WorkArea* area() const;

private:
    std::string alias_;
    bool opened_ = false;
};

// The record lock of the current record of an alias, taken by lock() unless the area holds it (or the
// file) already; a lock taken here is given back when the object goes.
class RecordHold {
public:
    explicit RecordHold(std::string alias) : alias_(std::move(alias)) {}
    ~RecordHold();
    RecordHold(const RecordHold&) = delete;
    RecordHold& operator=(const RecordHold&) = delete;
    // False when the area is not open, stands on no record, or the lock is refused (message 102).
    bool lock();

private:
    std::string alias_;
    bool taken_ = false;
};

// The table of path opened shared in a work area of its own, closed when the object goes.
class LookupArea {
public:
    explicit LookupArea(const std::string& path);
    ~LookupArea();
    LookupArea(const LookupArea&) = delete;
    LookupArea& operator=(const LookupArea&) = delete;
    // nullptr when the table could not be opened.
    xb::dbe::WorkArea* area() const;

private:
    std::string alias_;
};

}  // namespace w32::addresses
