// The task table of a test installation: going to a task in the TASKS work area, writing fields of it under
// its lock, and reading its fields as another workstation sees them.
#pragma once

#include "WFUNX/dictionary/tests/dictfixture.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/tools/format.h"

#include <map>
#include <string>
#include <vector>

namespace tasktest {

using xb::Value;

// The work area TASKS on the task of a reference number.
inline void goTask(const char* refNr)
{
    namespace dbe = xb::dbe;
    dbe::DbSelectArea("TASKS");
    for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip())
        if (dbe::FieldGet("DATAREFNR").toStr() == refNr)
            return;
    ADD_FAILURE() << "no task " << refNr;
}

inline void setTask(const char* refNr, const std::map<std::string, Value>& values)
{
    goTask(refNr);
    ASSERT_TRUE(zem::NeRLock(Value("TASKS")));
    for (const auto& [k, v] : values)
        xb::dbe::FieldPut(k, v);
    EXPECT_TRUE(zem::NeCommit(Value("TASKS")));
    zem::NeUnlock(Value("TASKS"));
}

// Writes fields of the task record as another workstation or the data server does: in a work area of its own,
// under the record's lock.
inline void storeTask(const char* refNr, const std::map<std::string, Value>& values)
{
    namespace dbe = xb::dbe;
    xb::ErrorRef err;
    auto wa = dbe::WorkArea::open({dicttest::path("TASKS", "D"), "", true, false}, err);
    ASSERT_TRUE(wa);
    for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
        wa->goTo(r);
        if (wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr() != refNr)
            continue;
        ASSERT_TRUE(wa->lockRecord(r));
        for (const auto& [k, v] : values)
            ASSERT_TRUE(wa->fieldPut(wa->fieldPos(k), v)) << k;
        ASSERT_TRUE(wa->commit());
        wa->unlockRecord(r);
    }
}

// The task record's fields, as another reader sees them: trimmed, numbers with two decimals, dates as
// yyyymmdd, joined by "|".
inline std::string task(const char* refNr, const std::vector<std::string>& fields)
{
    namespace dbe = xb::dbe;
    xb::ErrorRef err;
    auto wa = dbe::WorkArea::open({dicttest::path("TASKS", "D"), "", true, true}, err);
    if (!wa)
        return "cannot open";
    for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
        wa->goTo(r);
        if (wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr() != refNr)
            continue;
        std::string line;
        for (const std::string& f : fields) {
            Value v = wa->fieldGet(wa->fieldPos(f));
            std::string s = v.isDate() ? v.asDate().toDtos() : v.isNumeric() ? xb::xbStr(v, -1, 2) : v.toStr();
            s = std::string(xb::alltrim(s));
            line += (line.empty() ? "" : "|") + s;
        }
        return line;
    }
    return "none";
}

// The event log's process lines ("P"), number and text joined by "|".
inline std::vector<std::string> logLines()
{
    std::vector<std::string> lines;
    for (const std::string& r : dicttest::records(dicttest::path("RunError", "C"), {"ART", "MS_DOS", "DURCHF"}))
        if (r.rfind("P|", 0) == 0)
            lines.push_back(std::string(xb::alltrim(r.substr(2))));
    return lines;
}

}  // namespace tasktest
