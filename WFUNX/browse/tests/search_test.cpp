/*
 * Checks how a browse searches its table: loading the search definitions, prefix and wildcard
 * seeks, the not-found function, the history of search texts and the list of advice rows. A test
 * puts a text into the edit buffer and calls TbSearchGet, TbWildseek or the advice object's Doseek
 * directly, without key events. It then compares the record of the books area, the recorded
 * message numbers, the field text or the button state. Record, history and messages carry over
 * between the steps of one test, so the order of steps matters.
 */
#include "WFUNX/browse/tests/searchfixture.h"

#include "WFUNX/controls/tests/gallery.h"
#include "WFUNX/shell/genfname.h"

namespace searchtest {
namespace {

using SearchTest = SearchFixture;

std::vector<std::string> texts(const Value& v)
{
    std::vector<std::string> out;
    if (v.isArray())
        for (const Value& x : v.asArray().items)
            out.push_back(x.toStr());
    return out;
}

TEST_F(SearchTest, DefinitionsFromTheDictionary)
{
    auto b = browse();
    const Value defs = b->m(TB::SearchArr);
    ASSERT_TRUE(defs.isArray());
    struct Expect {
        const char* bezeichnung;
        double position;
        const char* index;
        const char* typ;
        const char* funktion;
        bool advice;
    } expect[] = {
        {"Titel und Autor", 1, "TITAUT", "I", "", false},
        {"Titel", 2, "TITEL", "I", "", true},
        {"Autor", 3, "AUTOR", "I", "TBTESTTRANS", true},
        {"Preis extern", 4, "PREIS", "I", "", false},
        {"Stichwort", 999, "", "S", "", false},
    };
    ASSERT_EQ(defs.arrayLen(), std::size(expect)) << "AKNAME and PREIS have no length: not offered";
    for (size_t i = 0; i < std::size(expect); ++i) {
        const Value d = defs[i];
        const Expect& e = expect[i];
        SCOPED_TRACE(e.bezeichnung);
        EXPECT_EQ(xb::readMember(d, "Bezeichnung").toStr(), e.bezeichnung);
        EXPECT_EQ(xb::readMember(d, "Position").toNum(), e.position);
        EXPECT_EQ(xb::readMember(d, "SearchTyp").toStr(), e.typ);
        EXPECT_EQ(xb::readMember(d, "SearchAdvice").isBlock(), e.advice);
        // The keyword entry, type S, skips these members; its empty index and funktion in the
        // table are fillers that nothing compares.
        if (*e.typ == 'I') {
            EXPECT_EQ(xb::readMember(d, "Index").toStr(), e.index);
            EXPECT_EQ(xb::readMember(d, "Funktion").toStr(), e.funktion);
            EXPECT_EQ(xb::readMember(d, "FeldNameInhalt").toStr(), std::string(30, ' '));
            EXPECT_EQ(xb::readMember(d, "IndexRush").toStr(), "") << "only tables of the data root";
        }
    }
    EXPECT_EQ(xb::readMember(defs[1], "Feldtyp").toStr(), "C") << "upper-cased";
    EXPECT_EQ(xb::readMember(defs[1], "FeldPicture").toStr(), "@!");
    EXPECT_EQ(xb::readMember(defs[2], "NotFoundFunc").toStr(), "TBTESTNOTFOUND");
    EXPECT_EQ(texts(xb::readMember(defs[4], "StichwortFeld")), (std::vector<std::string>{"AUTOR", "TITEL"}));
    EXPECT_EQ(texts(b->m(TB::Stichwortfelder)), (std::vector<std::string>{"AUTOR", "TITEL"}));
    EXPECT_EQ(b->m(TB::SearchHeader).toStr(), "Suchen in Bücher ");
    EXPECT_EQ(b->m(TB::SearchBezLen).toNum(), 15) << "\"Titel und Autor\"";

    // The advice block gives the record's text of any alias.
    goTitel("Faust");
    EXPECT_EQ(xb::trimBlanks(xb::evalBlockWith(xb::readMember(defs[1], "SearchAdvice"), Value("BUECHER")).toStr()),
              "Faust");

    // Without a mask name no keyword definition; a table the dictionary does not know has none at all,
    // and a missing dictionary leaves an empty list.
    auto plain = std::make_shared<XbpZemBrowse>();
    // This browse has no DialogObj, hence no mask name: of the five definitions the four index
    // entries remain and the keyword entry drops out.
    plain->TBGetSearch(Value("BUECHER"), Value("M"));
    EXPECT_EQ(plain->m(TB::SearchArr).arrayLen(), 4u);
    EXPECT_TRUE(plain->m(TB::Stichwortfelder).asArray().items.empty());
    // The same object is loaded again, so the four entries and the width from before must be
    // replaced, not kept.
    plain->TBGetSearch(Value("NIXDA"), Value());
    EXPECT_EQ(plain->m(TB::SearchArr).arrayLen(), 0u);
    EXPECT_EQ(plain->m(TB::SearchBezLen).toNum(), 0);
    EXPECT_TRUE(messages.empty());
}

// The rows run in order on one table and one history: a row's expected record and history include
// what the rows before it left. Moving or removing a row changes the expectations after it.
TEST_F(SearchTest, SearchCases)
{
    auto b = browse();
    // Without this copy, wild would mean browse 40's button from the next line on, while b still
    // switches its own.
    const auto wild39 = wild;  // the second list bar replaces the fixture's controls
    auto other = browse(40);
    goTitel("Effi Briest");
    struct Case {
        const char* what;
        int browseNr;
        const char* order;
        const char* funktion;
        const char* typed;
        const char* at;        // record afterwards
        bool message;          // 2010 shown
        std::string field;     // search field afterwards
        bool wildButton;
        std::vector<std::string> history;  // of browse 39 afterwards
    };
    const std::string pad35 = std::string(35, ' ');
    // Fills a text to the 35 characters of the field's bufferLength: "xyz" gets 32 blanks. substr
    // throws for a text longer than 35 bytes.
    auto padded = [&](const std::string& s) { return s + pad35.substr(s.size()); };
    // In the row "wildcard from the top" the record before is Fabeln and the hit Die verlorene
    // Ehre sorts ahead of it, so a search going on from the current record would miss it. Of the
    // three Kafka books Der Process is expected for "#kaf"; it has the lowest record number.
    // Misses leave the history unchanged.
    const Case cases[] = {
        {"empty text: nothing", 39, "TITEL", "", "", "Effi Briest", false, "", false, {}},
        {"blank text: nothing", 39, "TITEL", "", "   ", "Effi Briest", false, "   ", false, {}},
        {"prefix seek, upper-cased", 39, "TITEL", "", "fa", "Fabeln", false, "", false, {"fa"}},
        {"found again: history once", 39, "TITEL", "", "fa", "Fabeln", false, "", false, {"fa"}},
        {"not found: record kept, text selected", 39, "TITEL", "", "xyz", "Fabeln", true,
         padded("xyz"), false, {"fa"}},
        {"wildcard from the top", 39, "TITEL", "", "*ver*", "Die verlorene Ehre", false, padded("*ver*"),
         true, {"fa", "*ver*"}},
        {"wildcard not found", 39, "TITEL", "", "q*z", "Die verlorene Ehre", true, padded("q*z"), false,
         {"fa", "*ver*"}},
        {"transformation", 39, "AUTOR", "TBTESTTRANS", "#kaf", "Der Process", false, "", false,
         {"fa", "*ver*", "#kaf"}},
        {"failing transformation: the text as typed", 39, "AUTOR", "TBTESTTRANS", "go!", "Der Process",
         true, padded("go!"), false, {"fa", "*ver*", "#kaf"}},
        {"another browse number keeps its own history", 40, "TITEL", "", "fa", "Fabeln", false, "", false,
         {"fa", "*ver*", "#kaf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& br = c.browseNr == 39 ? b : other;
        focus(c.order);
        br->m(TB::TbSearchGetFunktion) = Value(c.funktion);
        messages.clear();
        // Clears what a wildcard hit in the previous row left, so that the button state checked
        // below comes from this row.
        b->TbWildseekOff();
        search->setEditBuffer(c.typed);
        // Both browses search through the same control, the one made last; the fourth argument is
        // the not-found function, none here.
        br->TbSearchGet(Value(xb::ObjectRef(search)), Value(false), Value(""), Value());
        EXPECT_EQ(titel(), c.at);
        EXPECT_EQ(messages, c.message ? std::vector<int>{2010} : std::vector<int>{});
        EXPECT_EQ(searchText(), c.field);
        EXPECT_EQ(wild39->isVisible() && wild39->isEnabled(), c.wildButton);
        // The history holds pairs of browse number and texts. Without a pair for 39 the vector
        // stays empty, which is also what the first two rows expect.
        std::vector<std::string> history;
        for (const Value& pair : zem::ZemDef().get(zem::ZD::TBsearchgetHistory).asArray().items)
            if (pair[0].toNum() == 39)
                history = texts(pair[1]);
        EXPECT_EQ(history, c.history);
    }
    // Browse 40 has its own pair; the control's list got each new text once.
    EXPECT_EQ(zem::ZemDef().get(zem::ZD::TBsearchgetHistory).arrayLen(), 2u);
    // Three texts from browse 39 plus "fa" again from browse 40: the histories are separate, but
    // both browses were given this control.
    EXPECT_EQ(search->numItems(), 4);
}

// In title order the two titles containing "ver" are neighbours and none follows them: the first
// call finds one, TbWildseek the next, and a further TbWildseek nothing.
TEST_F(SearchTest, WildcardContinuesAndNotFoundFunction)
{
    auto b = browse();
    search->setEditBuffer("*VER*");
    b->TbSearchGet(Value(xb::ObjectRef(search)));
    EXPECT_EQ(titel(), "Die verlorene Ehre");
    EXPECT_TRUE(wild->isVisible());
    b->TbWildseek();
    EXPECT_EQ(titel(), "Die Verwandlung");
    EXPECT_TRUE(messages.empty());
    b->TbWildseek();
    EXPECT_EQ(titel(), "Die Verwandlung") << "nothing further: the record stays";
    EXPECT_EQ(messages, std::vector<int>{2010});
    EXPECT_FALSE(wild->isVisible());
    EXPECT_FALSE(wild->isEnabled());

    // The not-found function gets the (transformed) search text.
    messages.clear();
    search->setEditBuffer("nobody");
    // The name is given in mixed case though it was registered in capitals. The message is
    // expected in addition to the call.
    b->TbSearchGet(Value(xb::ObjectRef(search)), Value(false), Value(), Value("TbTestNotFound"));
    EXPECT_EQ(notFoundCalls(), std::vector<std::string>{"NOBODY"});
    EXPECT_EQ(messages, std::vector<int>{2010});
}

// Twenty-two texts go in and twenty stay, so "f" and "fa" drop out. Were case ignored, the three
// forms of "die" would count as one, just twenty texts would remain and "f" would still be first.
TEST_F(SearchTest, HistoryKeepsTheNewestTwenty)
{
    auto b = browse();
    // Distinct texts that are all found: title prefixes, the last ones differing only in case.
    const std::string stems[] = {"f", "fa", "fab", "fabe", "fabel", "fabeln", "fau", "faus", "faust", "e", "ef",
                                 "eff", "effi", "d", "da", "das", "de", "der", "di", "die", "dIe", "DIE"};
    for (const std::string& s : stems) {
        search->setEditBuffer(s);
        b->TbSearchGet(Value(xb::ObjectRef(search)));
    }
    // A text that isn't found doesn't enter the history, so a miss here would upset the counts
    // below.
    EXPECT_TRUE(messages.empty());
    const Value pairs = zem::ZemDef().get(zem::ZD::TBsearchgetHistory);
    ASSERT_EQ(pairs.arrayLen(), 1u);
    const std::vector<std::string> kept = texts(pairs[0][1]);
    EXPECT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept.front(), "fab") << "the two oldest went";
    EXPECT_EQ(kept.back(), "DIE");
    EXPECT_EQ(search->numItems(), 20);
    EXPECT_EQ(search->getItem(1), "fab");
}

TEST_F(SearchTest, AdviceCases)
{
    // Twenty titles of one stem, a run of forty equal titles, three of another stem.
    for (int i = 1; i <= 20; ++i)
        append({("Schiff " + std::string(i < 10 ? "0" : "") + std::to_string(i)).c_str(), "See", 1, "20000101"});
    for (int i = 0; i < 40; ++i)
        append({"Zauberberg", "Mann", 1, "19240101"});
    // Sorts behind the forty equal titles and also begins with "zauber"; its absence from the
    // expected rows shows that the run ended the list.
    append({"Zauberflöte", "Schikaneder", 1, "17910101"});
    for (const char* t : {"Quelle eins", "Quelle zwei", "Quelle zwei", "Quellen"})
        append({t, "Nord", 1, "20000101"});
    // Written out before the advice object opens a work area of its own on the table.
    dbe::DbCommit();
    auto b = browse();
    b->m(TB::TBSearchget) = Value();
    Value advice = zem::newSeekAdvice(Value("BUECHER"), Value(xb::ObjectRef(b)));
    EXPECT_TRUE(b->m(TB::TbseekAdvice).toBool());
    EXPECT_TRUE(b->m(TB::TbseekAdviceobj).identical(advice));
    // Doseek fills the rows the box already has; their number, eight here, is the limit for the
    // values shown.
    for (int i = 0; i < 8; ++i)
        search->addItem("");
    goTitel("Faust");
    struct Case {
        const char* what;
        const char* index;
        const char* typed;
        std::vector<std::string> rows;
    } cases[] = {
        {"more values than rows: the first eight",
         "Titel",
         "sch",
         {"Schiff 01", "Schiff 02", "Schiff 03", "Schiff 04", "Schiff 05", "Schiff 06", "Schiff 07", "Schiff 08"}},
        {"fewer values than rows, repeats once", "Titel", "quel", {"Quelle eins", "Quelle zwei", "Quellen", "", "", "", "", ""}},
        {"a long run of one value ends the list", "Titel", "zauber", {"Zauberberg", "", "", "", "", "", "", ""}},
        {"nothing begins with the text", "Titel", "xx", {"", "", "", "", "", "", "", ""}},
        {"the index's function transforms", "Autor", "kaf", {"Kafka", "", "", "", "", "", "", ""}},
        {"a failing function shows no advice", "Autor", "ka!", {"", "", "", "", "", "", "", ""}},
        {"an index without advice", "Titel und Autor", "fa", {"", "", "", "", "", "", "", ""}},
        {"a temporary index matches no definition", "PREIS (temp)", "fa", {"", "", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        index->setEditBuffer(c.index);
        // Stale text in the rows makes a row that Doseek leaves untouched show up as a mismatch,
        // even where a blank one is expected.
        for (int i = 1; i <= 8; ++i)
            search->setItem(i, "old");
        xb::sendMethod(advice, "Doseek", {Value(c.typed), Value(xb::ObjectRef(search))});
        std::vector<std::string> rows;
        for (int i = 1; i <= search->numItems(); ++i)
            rows.push_back(xb::trimBlanks(search->getItem(i)));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(titel(), "Faust") << "the browse's record never moves";
        EXPECT_EQ(focused(), "TITEL");
    }
    // A table without the tag "AKNAme" shows no advice.
    {
        // The one record begins with the text sought and the TITEL tag exists, so an empty row
        // can't come from a lack of matches.
        const std::string path = zem::GenFname("OHNEAK", Value("M"), Value("D"));
        ASSERT_TRUE(dbe::DbCreate(path, dbe::Structure{{"TITEL", 'C', 30, 0}}));
        ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", path, "OHNEAK", false, false));
        EXPECT_TRUE(dbe::DbAppend());
        dbe::FieldPut("TITEL", Value("Schiff"));
        dbe::OrderCreateSpec tag;
        tag.tag = "TITEL";
        tag.keyText = "UPPER(TITEL)";
        ASSERT_TRUE(dbe::OrderLayer::ensure(*dbe::current()).create(*dbe::current(), tag));
        dbe::DbCloseArea();
        Value plain = zem::newSeekAdvice(Value("OHNEAK"), Value(xb::ObjectRef(b)));
        EXPECT_NE(dbe::Select(xb::readMember(plain, "Alias").toStr()), 0) << "its own area is open";
        // The last row above left "PREIS (temp)" in the box, which matches no definition.
        index->setEditBuffer("Titel");
        xb::sendMethod(plain, "Doseek", {Value("sch"), Value(xb::ObjectRef(search))});
        EXPECT_EQ(xb::trimBlanks(search->getItem(1)), "");
        xb::sendMethod(plain, "close");
    }
    // Nor does an advice object whose area was closed.
    xb::sendMethod(advice, "close");
    EXPECT_TRUE(xb::readMember(advice, "Tbobj").isNil());
    EXPECT_EQ(dbe::Select(xb::readMember(advice, "Alias").toStr()), 0);
    index->setEditBuffer("Titel");
    xb::sendMethod(advice, "Doseek", {Value("sch"), Value(xb::ObjectRef(search))});
    EXPECT_EQ(xb::trimBlanks(search->getItem(1)), "");
}

// The gallery picture: the list window after a wildcard hit, the partial-search button shown.
TEST_F(SearchTest, GalleryWildcardHit)
{
    auto b = browse();
    search->setEditBuffer("*ver*");
    b->TbSearchGet(Value(xb::ObjectRef(search)));
    // Only the existence of the picture is checked, not its content.
    const QImage img = zem::test::saveGallery(dialog, "browse_search_wildcard");
    EXPECT_FALSE(img.isNull());
}

}  // namespace
}  // namespace searchtest
