// The clean-up of orphaned document lines ("Fragmente löschen") over a new installation: which lines go
// and which stay (a line is kept only by a header of its own kind), a second run that removes nothing, and a
// table that cannot be opened. Its run as a system task in a task thread is in systemtasks_test.cpp.
#include "W32/documents/cleanup.h"
#include "W32/tests/postedfixture.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/testsupport/heldelsewhere.h"

#include <algorithm>

namespace w32test {
namespace {

class LineCleanup : public DocSession {
protected:
    static bool kept(const std::string& key, const char* article)
    {
        for (const Row& r : rowsWhere("WPosten", "NUMMER", key))
            if (trim(r.at("ARTNR")) == article)
                return true;
        return false;
    }
    static std::vector<std::string> logLines()
    {
        std::vector<std::string> out;
        for (const Row& r : rowsOf("RunError", "C"))
            if (const std::string t = trim(r.at("DURCHF")); t.starts_with("Fragmente löschen"))
                out.push_back(t);
        return out;
    }
};

TEST_F(LineCleanup, OnlyLinesWithoutAHeaderOfTheirOwnKindGo)
{
    seed("Wrech", {{{"RECHNUNG", Value("000124")}}});
    seed("WLSCH", {{{"NUMMER", Value("000123")}}, {{"NUMMER", Value("000201")}}});
    seed("WLSH", {{{"NUMMER", Value("000200")}}});
    struct Case {
        const char* what;
        const char* key;
        const char* article;  // tells the line apart
        bool kept;
    } cases[] = {
        {"an invoice line whose number is only a delivery note's", "R000123", "C1", false},
        {"an invoice line of an open invoice", "R000124", "C2", true},
        {"a line of an archived delivery note", "L000200", "C3", true},
        {"a line of an open delivery note", "L000201", "C4", true},
        {"a delivery-note line whose number is only an invoice's", "L000124", "C5", false},
        {"a credit-note line without its credit note", "G000300", "C6", true},
        {"a line of another kind", "A000400", "C7", true},
        {"a freed line", "XXXXXX", "C8", true},
    };
    for (const Case& c : cases)
        seed("WPosten", {{{"NUMMER", Value(c.key)}, {"ARTNR", Value(c.article)}}});
    EXPECT_TRUE(w32::documents::WaufResReset().isNil());
    for (const Case& c : cases)
        EXPECT_EQ(kept(c.key, c.article), c.kept) << c.what;
    const size_t rows = rowsOf("WPosten").size();
    EXPECT_EQ(logLines().back(), "Fragmente löschen: 2 verwaiste Belegpositionen gelöscht");
    // What went is in the deleted-records archive of the lines.
    ASSERT_TRUE(zem::NeUse(Value(zem::deletedArchivePath(zem::GenFname("WPosten"))), Value("DELARCH")));
    std::vector<std::string> archived;
    for (area("DELARCH").goTop(); !area("DELARCH").eof(); area("DELARCH").skip(1))
        archived.push_back(trim(get("DELARCH", "ARTNR")));
    zem::NeUse(Value(), Value("DELARCH"));
    std::sort(archived.begin(), archived.end());
    EXPECT_EQ(archived, (std::vector<std::string>{"C1", "C5"}));

    // A second run has nothing left to remove.
    EXPECT_TRUE(w32::documents::WaufResReset().isNil());
    EXPECT_EQ(rowsOf("WPosten").size(), rows);
    EXPECT_EQ(logLines().back(), "Fragmente löschen: 0 verwaiste Belegpositionen gelöscht");
    EXPECT_EQ(openAreas(), 1) << "only the parameter record stays open";
}

TEST_F(LineCleanup, ATableThatCannotBeOpenedEndsTheRunWithNothingRemoved)
{
    seed("WPosten", {{{"NUMMER", Value("R000999")}, {"ARTNR", Value("C1")}}});
    {
        oxa::test::HeldElsewhere other(zem::GenFname("WLSH"));
        ASSERT_TRUE(other.held());
        const Value r = w32::documents::WaufResReset();
        EXPECT_TRUE(r.isLogical() && !r.asBool());
    }
    EXPECT_TRUE(kept("R000999", "C1"));
    EXPECT_EQ(logLines().back(), "Fragmente löschen: die Tabelle WLSH kann nicht geöffnet werden");
    EXPECT_EQ(openAreas(), 1);
}

}  // namespace
}  // namespace w32test
