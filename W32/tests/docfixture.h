// The document engine's tests: a session with the client's parameter record open as the application
// context's ValAlias, and the record helpers of their cases.
#pragma once

#include "W32/tests/w32fixture.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/macro.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/value/text.h"

#include <string>
#include <utility>
#include <vector>

namespace w32test {

using Fields = std::vector<std::pair<const char*, Value>>;

class DocSession : public Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(zem::NeUse(Value("MValues")));
        values = xb::dbe::Alias();
        zem::ZemDef().set(zem::ZD::ValAlias, Value(values));
        shown.clear();
    }

    static xb::dbe::WorkArea& area(const std::string& alias)
    {
        xb::dbe::WorkArea* wa = xb::dbe::areaByAlias(alias);
        EXPECT_NE(wa, nullptr) << alias;
        return *wa;
    }
    static Value get(const std::string& alias, const char* field)
    {
        xb::dbe::WorkArea& wa = area(alias);
        return wa.fieldGet(wa.fieldPos(field));
    }
    static std::string text(const std::string& alias, const char* field) { return get(alias, field).toStr(); }
    // Writes fields into the current record, which the caller holds locked.
    static void put(const std::string& alias, const Fields& fields)
    {
        xb::dbe::WorkArea& wa = area(alias);
        for (const auto& [name, v] : fields)
            ASSERT_TRUE(wa.fieldPut(wa.fieldPos(name), v)) << name;
    }
    // Writes fields of the current record under its lock, committed.
    static void set(const std::string& alias, const Fields& fields)
    {
        ASSERT_TRUE(zem::NeRLock(Value(alias)));
        put(alias, fields);
        EXPECT_TRUE(zem::NeCommit(Value(alias)));
        zem::NeUnlock(Value(alias));
    }

    // Gives the address with that identity the customer number (invoices take numbers from 20000 on).
    static void giveCustomerNumber(const char* ref, const char* number)
    {
        ASSERT_TRUE(zem::NeUse(Value("Adressen"), Value("NUMBERED")));
        xb::dbe::WorkArea& adr = area("NUMBERED");
        for (adr.goTop(); !adr.eof() && xb::trimBlanks(text("NUMBERED", "DATAREFNR")) != ref; adr.skip(1)) {
        }
        ASSERT_FALSE(adr.eof()) << ref;
        set("NUMBERED", {{"KUNR", Value(number)}});
        zem::NeUse(Value(), Value("NUMBERED"));
    }

    // Runs a stored text (a function's name alone, or a call).
    static void runText(const std::string& text)
    {
        xb::macroEval(text.find('(') == std::string::npos ? text + "()" : text);
        settle();
    }
    // The rows of the area's table that are not deleted.
    static int liveRows(const std::string& alias)
    {
        xb::dbe::WorkArea& wa = area(alias);
        int n = 0;
        for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
            const uint32_t keep = wa.recNo();
            wa.goTo(r);
            n += !wa.deleted();
            wa.goTo(keep);
        }
        return n;
    }

    std::string values;  // the parameter record's alias
};

}  // namespace w32test
