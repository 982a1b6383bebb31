// The delivery-note list of a new installation, open, with notes written into it line by line, for the
// tests of posting and converting delivery notes.
#pragma once

#include "W32/documents/posting.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/postedfixture.h"
#include "WFUNX/registry/aliasslots.h"

namespace w32test {

using xb::Date;
using w32::documents::kNoteList;
namespace slot = zem::slot;

constexpr const char* kNowhere = "0000000999";  // no address
inline const std::string kBlank(10, ' ');

// A line of a note: article number ("" a text line), quantity, line total, text of a text line.
struct NoteLine {
    const char* article;
    double quantity;
    double total = 0;
    const char* text = "Bitte Lieferung prüfen";  // of a text line
};

class NoteList : public DocSession {
protected:
    void SetUp() override
    {
        DocSession::SetUp();
        if (HasFatalFailure())
            return;
        xb::macroEval("WLS()");
        settle();
        shown.clear();
        answer = 1;
    }

    static std::string header() { return zem::MskAliasget(Value(kNoteList), Value(slot::WLSCH)).toStr(); }
    static std::string lines() { return zem::MskAliasget(Value(kNoteList), Value(slot::WPosten)).toStr(); }

    // A note of the list with its lines; its header's identity.
    static std::string note(const std::string& number, const char* customer, const Date& date,
                            const std::vector<NoteLine>& rows)
    {
        EXPECT_TRUE(zem::NeAppend(Value(header())));
        put(header(), {{"NUMMER", Value(number)}, {"DATUM", Value(date)}, {"DATAREFNRK", Value(customer)},
                       {"KUNR", Value("10000")}, {"IBESTELL", Value("Bestellung " + number)}, {"DLAGER", Value(1.0)}});
        const std::string ref = text(header(), "DATAREFNR");
        EXPECT_TRUE(zem::NeCommit(Value(header())));
        zem::NeUnlock(Value(header()));
        int position = 0;
        for (const NoteLine& l : rows) {
            EXPECT_TRUE(zem::NeAppend(Value(lines())));
            put(lines(), {{"NUMMER", Value("L" + number)}, {"LPOSITION", Value(double(2000 * ++position))}});
            if (*l.article)
                put(lines(), {{"ARTNR", Value(l.article)}, {"MENGE", Value(l.quantity)}, {"BMENGE", Value(l.quantity)},
                              {"GESAMT", Value(l.total)}, {"TEXT", Value(std::string("Titel ") + l.article)}});
            else
                put(lines(), {{"PTEXT", Value(true)}, {"TEXT", Value(l.text)}});
            EXPECT_TRUE(zem::NeCommit(Value(lines())));
            zem::NeUnlock(Value(lines()));
        }
        return ref;
    }
    // Whether the list's table holds the note (not deleted), standing on it when it does.
    static bool standOn(const std::string& number)
    {
        xb::dbe::WorkArea& wa = area(header());
        for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
            wa.goTo(r);
            if (!wa.deleted() && trim(wa.fieldGet(wa.fieldPos("NUMMER"))) == number)
                return true;
        }
        wa.goTop();
        return false;
    }
    // "Verbuchen" of the list's print popup on the note, its question answered "Ja"; shown keeps what
    // came after the question.
    void postByMenu(const std::string& number)
    {
        ASSERT_TRUE(standOn(number)) << number;
        shown.clear();
        answer = 1;
        ASSERT_TRUE(choosePrintPopup("520", "Verbuchen"));
        settle();
        ASSERT_FALSE(shown.empty()) << "the posting asked nothing";
        ASSERT_EQ(shown.front(), w32::documents::kNotePostQuestion);
        shown.erase(shown.begin());
    }
};

}  // namespace w32test
