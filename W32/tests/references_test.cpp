// The lookups between numbers, identities and names over the demo addresses and articles, with small row
// tables filed under browse numbers and slots as the lists file theirs: results and widths, where record
// pointer and order stand afterwards, empty and unknown references, unregistered slots, the seek keys over
// the article list's current article, and the same functions called from stored column texts of a browse.
#include "W32/addresses/references.h"
#include "W32/articles/references.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/columns.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace slot = zem::slot;
using namespace w32::addresses;
using namespace w32::articles;
using w32::refs::kNotFound;

// Pads with blanks on the right and also cuts: the not-found text at width 15 becomes "** nicht
// gefund". The lookups return fixed-width texts, so expected values go through here before they
// are compared.
std::string pad(std::string_view s, size_t n) { return xb::padR(s, n); }
const std::string kNone50 = pad(kNotFound, 50);

// Each test starts with four open tables, known by alias: addresses, articles, an empty row table
// and the extra addresses. The helpers take aliases, not work area pointers, and look the area up
// at each use. A test adds rows, files the aliases under a browse number and slot with file(),
// places the row pointer and calls a lookup, which finds its tables through that filing.
class References : public w32test::Session {
protected:
    // The tests read the selected alias right after opening a table, so each opening must be
    // followed directly by its dbe::Alias() call.
    void SetUp() override
    {
        Session::SetUp();
        // A fatal assertion in the base set-up returns from that function alone; without this
        // check the code below would run on a session that is not ready.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(zem::NeUse(Value("Adressen")));
        adr = dbe::Alias();
        ASSERT_TRUE(zem::NeUse(Value("Wartikel"), Value(), Value("G")));
        art = dbe::Alias();
        // Identity order is the starting state for the articles. Several tests check that a lookup
        // which searches by number puts exactly this order back.
        focus(art, "WADREF");
        // One table plays all the row tables. The last letter of the field tells which reference
        // it is: L supplier, K customer, N named address, A article, 2 extra address. ARTNR and
        // KUNR serve the functions that start from a number. The empty tag name leaves the table
        // without an index, so its rows stand in record order.
        rows = fixtureTable("REFROWS",
                            {{"DATAREFNR", 'C', 10, 0}, {"DATAREFNRL", 'C', 10, 0}, {"DATAREFNRK", 'C', 10, 0},
                             {"DATAREFNRN", 'C', 10, 0}, {"DATAREFNRA", 'C', 10, 0}, {"DATAREFNR2", 'C', 10, 0},
                             {"KUNR", 'C', 5, 0}, {"ARTNR", 'C', 15, 0}},
                            "");
        // The installation's extra addresses.
        ASSERT_TRUE(zem::NeUse(Value("AzAdr")));
        extra = dbe::Alias();
        focus(extra, "AZADRREF");
    }

    // A table of the test's own in the client's folder (with one tag on DATAREFNR when named), opened.
    static std::string fixtureTable(const char* name, const dbe::Structure& fields, const char* tag)
    {
        const std::string path = zem::GenFname(name);
        // The installation's own table of that name goes with its index.
        std::filesystem::remove(std::filesystem::path(path).replace_extension(".cdx"));
        // On a case-sensitive file system the two spellings are two different files, so both are
        // removed. Removing a file that does not exist is no error here.
        std::filesystem::remove(std::filesystem::path(path).replace_extension(".CDX"));
        // Failures are reported with EXPECT in this function and in addRow because they return a
        // value, and a fatal gtest assertion can stand only in a function returning void.
        EXPECT_TRUE(dbe::DbCreate(path, fields)) << path;
        if (*tag) {
            EXPECT_TRUE(dbe::DbUseArea(true, "FOXCDX", path, "NEWTABLE", false, false));
            dbe::OrderCreateSpec order;
            order.tag = tag;
            order.keyText = "DATAREFNR";
            EXPECT_TRUE(dbe::OrderLayer::ensure(*dbe::current()).create(*dbe::current(), order));
            dbe::DbCloseArea();
        }
        EXPECT_TRUE(zem::NeUse(Value(name)));
        return dbe::Alias();
    }
    // The alias must be open: areaByAlias gives null for a closed one, and the result is
    // dereferenced unchecked.
    static dbe::WorkArea& area(const std::string& alias) { return *dbe::areaByAlias(alias); }
    static void focus(const std::string& alias, const char* tag)
    {
        dbe::OrderLayer* o = dbe::OrderLayer::of(area(alias));
        ASSERT_TRUE(o);
        // A null tag selects order 0, which means no controlling order; order() reports that state
        // as an empty string.
        o->setFocus(area(alias), tag ? o->orderByName(tag) : 0);
    }
    static std::string order(const std::string& alias)
    {
        dbe::OrderLayer* o = dbe::OrderLayer::of(area(alias));
        return o && o->focus() > 0 ? o->orderName(o->focus()) : std::string();
    }
    // The field is read by name and trimmed of blanks, so compare the result with unpadded values.
    static std::string text(const std::string& alias, const char* field)
    {
        dbe::WorkArea& wa = area(alias);
        return xb::trimBlanks(wa.fieldGet(wa.fieldPos(field)).toStr());
    }
    // A new row, current, with the fields given; its record number.
    static uint32_t addRow(const std::string& alias, std::initializer_list<std::pair<const char*, const char*>> fields)
    {
        // The appended row stays current after the unlock. Tests that call a lookup straight after
        // addRow rely on that. An empty field list is allowed and gives a row without references.
        EXPECT_TRUE(zem::NeAppend(Value(alias)));
        dbe::WorkArea& wa = area(alias);
        for (const auto& [name, v] : fields)
            EXPECT_TRUE(wa.fieldPut(wa.fieldPos(name), Value(v))) << name;
        EXPECT_TRUE(zem::NeCommit(Value(alias)));
        zem::NeUnlock(Value(alias));
        return wa.recNo();
    }
    // Changes fields of the record that key finds in the current order (the pointer stays there).
    static void change(const std::string& alias, const std::string& key,
                       std::initializer_list<std::pair<const char*, const char*>> fields)
    {
        dbe::WorkArea& wa = area(alias);
        // The key must suit the order that has the focus: "0000000208" works for articles under
        // WADREF, "1002" under WAAN. With an empty field list the function serves to place the
        // pointer on a record.
        ASSERT_TRUE(wa.seek(Value(key)) && wa.found()) << key;
        ASSERT_TRUE(zem::NeRLock(Value(alias)));
        for (const auto& [name, v] : fields)
            ASSERT_TRUE(wa.fieldPut(wa.fieldPos(name), Value(v))) << name;
        EXPECT_TRUE(zem::NeCommit(Value(alias)));
        zem::NeUnlock(Value(alias));
    }
    // This filing is how the lookups reach their tables: they get a browse number and ask for the
    // alias under a slot. The same alias may be filed under several slots and browse numbers.
    static void file(int browse, const std::string& alias, int slot)
    {
        zem::MskAliasAdd(Value(browse), Value(alias), Value(slot));
    }
    static void go(const std::string& alias, uint32_t rec) { area(alias).goTo(rec); }
    // One past the last record is the end-of-file position, where the fields read as blank.
    static void goEof(const std::string& alias) { area(alias).goTo(area(alias).lastRec() + 1); }
    // Drops the error part of the outcome; a test that must see errors calls evalTextSafely
    // itself.
    static Value eval(const std::string& text) { return xb::evalTextSafely(text).value; }

    std::string adr, art, rows, extra;
};

// --- Numbers, identities and names of addresses -------------------------------------------------------

TEST_F(References, NumbersTurnIntoIdentitiesUnderTheirTagsAndTheOrderIsSetBack)
{
    struct Case {
        Value (*fn)(const Value&, const Value&);
        const char* name;
        const char* number;
        std::string expected;
        bool eofAfter;
    };
    const std::string tenBlanks(10, ' ');
    // Each function searches the tag of its own kind of number. So 10000, which is found as a
    // customer number, is unknown as a supplier number, and 70001 is a supplier number but not one
    // for WuGetAnrRefNr.
    const Case cases[] = {
        {WuGetKunrRefNr, "kunr", "10000", "0000000101", false},
        {WuGetKunrRefNr, "kunr unknown", "99999", "", true},
        {WuGetLiefRefNr, "lnr", "70001", "0000000105", false},
        {WuGetLiefRefNr, "lnr unknown", "79999", tenBlanks, true},
        {WuGetLiefRefNr, "lnr of a customer", "10000", tenBlanks, true},
        {WuGetVnrRefNr, "vernr", "1", "0000000112", false},
        {WuGetVnrRefNr, "vernr unknown", "7", "", true},
        {WuGetAnrRefNr, "anr", "50002", "0000000108", false},
        {WuGetAnrRefNr, "anr of a supplier", "70001", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixed starting record makes pointer moves visible: a hit leaves the area on the
        // address found, a miss leaves it at end of file.
        go(adr, 3);
        EXPECT_EQ(c.fn(Value(c.number), Value(adr)).toStr(), c.expected);
        EXPECT_EQ(area(adr).eof(), c.eofAfter);
        if (!c.eofAfter) {
            EXPECT_EQ(text(adr, "DATAREFNR"), c.expected);
        }
        // The search needs the tag of the number, yet the identity order must be in force again
        // afterwards, on a hit and on a miss.
        EXPECT_EQ(order(adr), "ADRDREF");
        // An empty number does nothing: the pointer stays.
        go(adr, 3);
        // The miss value differs: WuGetLiefRefNr gives ten blanks, the full width of an identity,
        // while the other three give an empty string.
        const std::string none = c.fn == WuGetLiefRefNr ? tenBlanks : "";
        EXPECT_EQ(c.fn(Value("     "), Value(adr)).toStr(), none);
        EXPECT_EQ(c.fn(Value("10000"), Value()).toStr(), none);
        // Checked after both calls, so neither the blank number nor the missing alias may start a
        // search; a miss would have left the area at end of file.
        EXPECT_EQ(area(adr).recNo(), 3u);
    }
}

TEST_F(References, IdentitiesTurnIntoNumbers)
{
    struct Case {
        const char* ref;
        Value kind;
        const char* expected;
    };
    // One address can carry several numbers: 0000000109 is 20003 as kind K and 50003 as kind U.
    // Without a kind, K applies. A hit keeps the width of the field, so the number 1 comes back as
    // "1    ", while an unknown kind or identity gives an empty string.
    const Case cases[] = {
        {"0000000109", Value(), "20003"},      {"0000000109", Value("K"), "20003"},
        {"0000000109", Value("U"), "50003"},   {"0000000109", Value("Ums"), "50003"},  // first letter counts
        {"0000000112", Value("V"), "1    "},   {"0000000109", Value("X"), ""},
        {"0000000999", Value("K"), ""},        {"", Value("K"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WuGetKunrNr(Value(c.ref), Value(adr), c.kind).toStr(), c.expected) << c.ref << c.kind.toStr();
    EXPECT_EQ(WuGetKunrNr(Value("0000000109"), Value()).toStr(), "");

    // Unlike WuGetKunrNr, this function returns five blanks when there is no number, whether the
    // address is no supplier, is unknown or the identity is empty.
    EXPECT_EQ(WuGetLiefNr(Value("0000000110"), Value(adr)).toStr(), "70003");
    EXPECT_EQ(WuGetLiefNr(Value("0000000101"), Value(adr)).toStr(), "     ");  // a customer only
    EXPECT_EQ(WuGetLiefNr(Value("0000000999"), Value(adr)).toStr(), "     ");
    EXPECT_EQ(WuGetLiefNr(Value(""), Value(adr)).toStr(), "     ");

    addRow(rows, {{"DATAREFNRL", "0000000106"}});
    file(2592, adr, slot::Adressen);
    // Combines both sources: DATAREFNRL comes from the current row of the given alias, the address
    // area from the browse number's slot. Here 0000000106 leads to 70002.
    EXPECT_EQ(WuGetLnr(Value(rows), Value(2592)).toStr(), "70002");
    EXPECT_EQ(WuGetLnr(Value(), Value(2592)).toStr(), "     ");
    EXPECT_EQ(WuGetLnr(Value(rows), Value(4242)).toStr(), "     ");  // no address area
}

TEST_F(References, DisplayTextsOfTheRowsOfABrowse)
{
    const uint32_t full = addRow(rows, {{"DATAREFNRL", "0000000105"}, {"DATAREFNRK", "0000000101"},
                                        {"DATAREFNRN", "0000000103"}});
    const uint32_t unknown = addRow(rows, {{"DATAREFNRL", "0000000999"}, {"DATAREFNRK", "0000000999"},
                                           {"DATAREFNRN", "0000000999"}});
    const uint32_t empty = addRow(rows, {});
    // Each list reads its supplier row from its own slot; other browse numbers read the production costs.
    const std::pair<int, int> suppliers[] = {{533, 12}, {550, slot::WEin}, {2592, slot::WArtlief},
                                             {2596, slot::WBestell}, {2609, slot::Abo}, {560, slot::PKosten}};
    for (auto [browse, s] : suppliers) {
        // A browse number gets its rows under one slot alone, so a lookup that read the wrong slot
        // would find no row and show the not-found text.
        file(browse, rows, s);
        file(browse, adr, slot::Adressen);
    }
    // The customer's name and the named address read the row through different slots, so the same
    // table is filed twice.
    file(7001, rows, w32::addresses::refslot::CustomerRow);
    file(7001, rows, w32::addresses::refslot::NamedRow);
    file(7001, adr, slot::Adressen);
    struct Case {
        uint32_t row;
        const char* supplier;
        const char* customer;
        const char* named;
    };
    // The customer text is number, blank and name; the named address is first name, blank and last
    // name.
    const Case cases[] = {
        {full, "Druckerei Hoffmann GmbH", "10000 Buchhandlung Müller & Söhne", "Hannelore Weiß"},
        {unknown, kNotFound, kNotFound, kNotFound},
        {empty, kNotFound, "", ""},  // only the supplier's name says "not found" for an empty reference
    };
    for (const Case& c : cases) {
        // The row is placed once for all the calls below, so none of the lookups may move the row
        // table.
        go(rows, c.row);
        for (auto [browse, s] : suppliers)
            EXPECT_EQ(WuLiefname(Value(browse)).toStr(), pad(c.supplier, 50)) << browse << " row " << c.row;
        EXPECT_EQ(WuKunrname(Value(7001)).toStr(), pad(c.customer, 50)) << c.row;
        EXPECT_EQ(WuGetAdrNAme(Value(7001)).toStr(), pad(c.named, 50)) << c.row;
    }
    // Without a first name the name follows one blank.
    go(rows, full);
    ASSERT_TRUE(zem::NeRLock(Value(rows)));
    EXPECT_TRUE(area(rows).fieldPut(area(rows).fieldPos("DATAREFNRN"), Value("0000000101")));
    zem::NeUnlock(Value(rows));
    EXPECT_EQ(WuGetAdrNAme(Value(7001)).toStr(), pad(" Buchhandlung Müller & Söhne", 50));
}

TEST_F(References, TheRepresentativesNameKeepsTheAddressPointer)
{
    file(7002, adr, slot::Adressen);
    for (const char* ref : {"0000000112", "0000000999"}) {
        // The representative's lookup gets the identity as an argument and has to search the
        // address area, so the pointer must return to record 4 both after the hit and after the
        // miss.
        go(adr, 4);
        const std::string expected = std::string(ref) == "0000000112" ? "Fuchs" : kNotFound;
        EXPECT_EQ(WuVnrname(Value(7002), Value(ref)).toStr(), pad(expected, 50));
        EXPECT_EQ(area(adr).recNo(), 4u) << ref;
    }
    // An empty identity and a browse number without an address area both give blanks here; the
    // not-found text is kept for an identity that was looked for in vain.
    EXPECT_EQ(WuVnrname(Value(7002), Value("")).toStr(), pad("", 50));
    EXPECT_EQ(WuVnrname(Value(4242), Value("0000000112")).toStr(), pad("", 50));
}

TEST_F(References, TheAddressTextOfADocumentByKindSelectorAndPostedFlag)
{
    const uint32_t muller = addRow(rows, {{"DATAREFNRK", "0000000101"}});
    // Each kind reads the document area of its slot: a browse number with only that slot filed finds the
    // customer, with any other kind it finds no document.
    struct KindCase {
        const char* kind;
        bool posted;
        int slot;
    };
    // The posted flag matters for kind L, which reads slot 49 without it and slot 92 with it.
    const KindCase kinds[] = {
        {"A", false, 45},   {"P", false, 11}, {"Z", false, 34}, {"O", false, 9},     {"R", false, 2},
        {"B", false, 35},   {"L", false, 49}, {"L", true, 92},  {"G", false, 20},    {"H", false, 16},
        {"F", false, 37},   {"N", false, 5022}, {"V", false, 62}, {"1", false, 38}, {"2", false, 39},
        {"3", false, 40},   {"4", false, 48}, {"5", false, 5024}, {"6", false, 17},   {"7", false, 60},
        {"Rechnung", false, 2},  // only the first letter counts
    };
    int browse = 7100;
    for (const KindCase& k : kinds) {
        // A fresh browse number per case keeps the filings apart: the first case gets 7101, the
        // second 7102, so no document area left from an earlier kind can satisfy a later one.
        ++browse;
        file(browse, rows, k.slot);
        file(browse, adr, slot::Adressen);
        go(rows, muller);
        EXPECT_EQ(WuKunName(Value(browse), Value(k.kind), Value(false), Value(" "), Value(k.posted)).toStr(),
                  pad("Buchhandlung Müller & Söhne", 50))
            << k.kind << k.posted;
        // The counter-check needs a kind whose slot is not filed under this number. P reads slot
        // 11 and serves for all cases but its own, where R with slot 2 takes over.
        const char* other = k.slot == 11 ? "R" : "P";
        EXPECT_EQ(WuKunName(Value(browse), Value(other)).toStr(), kNone50) << k.kind;
    }
    // 7101 holds slot 45 alone, so the posted kind L finds no document there.
    EXPECT_EQ(WuKunName(Value(7101), Value("L"), Value(false), Value(" "), Value(true)).toStr(), kNone50);
    // A kind outside the table (a lower-case letter too) reads the selected work area.
    file(7200, adr, slot::Adressen);
    for (const char* kind : {"X", "r"}) {
        // The address table is selected first: it has no customer reference field, so the result
        // is the not-found text. With the row table selected the same call finds the customer,
        // which shows that the selection decides.
        dbe::DbSelectArea(adr);
        EXPECT_EQ(WuKunName(Value(7200), Value(kind)).toStr(), kNone50) << "an address has no customer";
        dbe::DbSelectArea(rows);
        go(rows, muller);
        EXPECT_EQ(WuKunName(Value(7200), Value(kind)).toStr(), pad("Buchhandlung Müller & Söhne", 50)) << kind;
    }
}

TEST_F(References, TheAddressTextsSelectorsAndTheExtraAddressFallback)
{
    // A one-time customer: an address without name or town, its document carrying an extra address.
    ASSERT_TRUE(zem::NeAppend(Value(adr)));
    // Nothing here writes DATAREFNR: the append has given the new address its identity, and the
    // rows below refer to it.
    const std::string oneTime = text(adr, "DATAREFNR");
    // Name and town are left empty on purpose; that is the state in which the text comes from the
    // extra address instead.
    EXPECT_TRUE(area(adr).fieldPut(area(adr).fieldPos("KUNR"), Value("19999")));
    EXPECT_TRUE(area(adr).fieldPut(area(adr).fieldPos("LS"), Value("J")));
    EXPECT_TRUE(zem::NeCommit(Value(adr)));
    zem::NeUnlock(Value(adr));
    addRow(extra, {{"NAME", "Einmalkunde Meier"}, {"ORT", "Kassel"}, {"PLZ", "34117"}});
    const std::string extraRef = text(extra, "DATAREFNR");
    // This row also carries an extra address, so the cases can show that a customer with a name
    // and town of its own is not overruled by it.
    const uint32_t mueller = addRow(rows, {{"DATAREFNRK", "0000000101"}, {"DATAREFNR2", extraRef.c_str()}});
    const uint32_t schaefer = addRow(rows, {{"DATAREFNRK", "0000000102"}});
    const uint32_t once = addRow(rows, {{"DATAREFNRK", oneTime.c_str()}, {"DATAREFNR2", extraRef.c_str()}});
    // An extra address does not stand in for a customer that is unknown or missing; this row and
    // the next expect the not-found text.
    const uint32_t lost = addRow(rows, {{"DATAREFNRK", "0000000999"}, {"DATAREFNR2", extraRef.c_str()}});
    const uint32_t noCustomer = addRow(rows, {{"DATAREFNR2", extraRef.c_str()}});
    const int b = 7300;
    // Kind "O", which all calls in this test use, reads its document from this slot.
    file(b, rows, slot::Wopdeb);
    file(b, adr, slot::Adressen);
    file(b, extra, slot::AzAdr);
    // With no order in force, the search for the extra address must set one itself, and the check
    // in the loop sees whether none is in force again afterwards.
    focus(extra, nullptr);

    struct Case {
        uint32_t row;
        Value number;
        const char* selector;
        const char* expected;
    };
    // The selector picks the field: blank or an unknown letter the name, P the postcode, O the
    // town, Z the second name line, S the street, L the country, 1 the LS flag. A logical true as
    // third argument asks for the number instead. For the row "once" the name and town are empty
    // in the address 19999, so they come from the extra address: Einmalkunde Meier, Kassel.
    const Case cases[] = {
        {mueller, Value(false), " ", "Buchhandlung Müller & Söhne"},
        {mueller, Value(true), " ", "10000"},
        {mueller, Value(1), " ", "Buchhandlung Müller & Söhne"},  // a number is no flag
        {mueller, Value(false), "P", "70173"},
        {mueller, Value(false), "O", "Stuttgart"},  // the customer's town, not the extra address's
        {mueller, Value(false), "Z", "Inh. Jürgen Müller"},
        {mueller, Value(false), "S", "Königstraße 12"},
        {mueller, Value(false), "L", "D"},
        {mueller, Value(false), "1", ""},  // LS "N" shows blank
        {mueller, Value(false), "X", "Buchhandlung Müller & Söhne"},
        {schaefer, Value(false), "1", "J"},
        {once, Value(false), " ", "Einmalkunde Meier"},
        {once, Value(false), "O", "Kassel"},
        {once, Value(false), "P", "34117"},
        {once, Value(false), "1", "J"},     // the address's own flag
        {once, Value(true), " ", "19999"},  // the number needs no fallback
        {lost, Value(false), " ", kNotFound},
        {noCustomer, Value(false), " ", kNotFound},
    };
    for (const Case& c : cases) {
        go(rows, c.row);
        EXPECT_EQ(WuKunName(Value(b), Value("O"), c.number, Value(c.selector)).toStr(), pad(c.expected, 50))
            << "row " << c.row << " selector " << c.selector << " number " << c.number.toStr();
        EXPECT_EQ(order(extra), "") << "the extra addresses' order is set back";
    }
    // The address area stays on the customer; at end of file the text is blank.
    go(rows, schaefer);
    WuKunName(Value(b), Value("O"));
    EXPECT_EQ(text(adr, "DATAREFNR"), "0000000102");
    // End of file is told apart from a row without a customer: the first gives blanks, the second
    // the not-found text.
    goEof(rows);
    EXPECT_EQ(WuKunName(Value(b), Value("O")).toStr(), pad("", 50));
}

TEST_F(References, TheNamedAddressIsWrittenUnderTheRecordLock)
{
    const uint32_t row = addRow(rows, {});
    // Changes nothing; it makes address 107 the current one, whose identity the function then
    // copies into the row.
    change(adr, "0000000107", {});
    go(rows, row);
    EXPECT_TRUE(WuWriteNAme(Value(rows), Value(adr)).isNil());
    EXPECT_EQ(text(rows, "DATAREFNRN"), "0000000107");
    // The function takes the lock itself and must release it, or the row would stay blocked for
    // others.
    EXPECT_TRUE(area(rows).lockedRecords().empty());

    // Another workstation holds the row: nothing is written, the lock function says so.
    zem::ZemDef().set(zem::ZD::NetDelay, Value(0.3));
    // A different address is current now, so a write that got through in spite of the foreign lock
    // would show as 108 in place of 107.
    change(adr, "0000000108", {});
    // The object holds the record until the end of the test, so it must outlive the call below.
    oxa::test::HeldElsewhere other(area(rows).path(), row);
    ASSERT_TRUE(other.held());
    shown.clear();
    go(rows, row);
    WuWriteNAme(Value(rows), Value(adr));
    area(rows).refresh();
    EXPECT_EQ(text(rows, "DATAREFNRN"), "0000000107");
    // The whole list is compared: one lock message and no other.
    EXPECT_EQ(shown, std::vector<int>{zem::msg::RecordLockFailed});
}

// --- Articles ----------------------------------------------------------------------------------------

TEST_F(References, ArticleNumbersTurnIntoIdentitiesExactOrFuzzy)
{
    const uint32_t before = 5;
    struct Case {
        const char* number;
        Value fuzzy;
        const char* expected;  // "" leaves the pointer on its record
    };
    // Exact search needs the whole number; without the flag, or with false, "10" finds nothing.
    // Fuzzy search drops the trailing blanks and takes the first number with that beginning: "10
    // " leads to 1001 and its identity 0000000201.
    const Case cases[] = {
        {"1001", Value(), "0000000201"},
        {"1001", Value(true), "0000000201"},
        {"10  ", Value(), ""},                // blanks after the first characters: no article
        {"10  ", Value(false), ""},
        {"10  ", Value(true), "0000000201"},  // the first article beginning with "10"
        {"1012  ", Value(true), "0000000206"},
        {"9999", Value(true), ""},
        {"", Value(true), ""},
    };
    for (const Case& c : cases) {
        go(art, before);
        EXPECT_EQ(WuGetArtikelRefNr(Value(c.number), Value(art), c.fuzzy).toStr(), c.expected)
            << c.number << c.fuzzy.toStr();
        if (*c.expected) {
            EXPECT_EQ(text(art, "DATAREFNR"), c.expected);
        } else {
            // On a miss this function puts the pointer back on the record where it stood.
            EXPECT_EQ(area(art).recNo(), before) << c.number;
        }
        EXPECT_EQ(order(art), "WADREF");
    }
    EXPECT_EQ(WuGetArtRefNr(Value("1003"), Value(art)).toStr(), "0000000203");
    EXPECT_EQ(order(art), "WADREF");
    EXPECT_EQ(WuGetArtRefNr(Value("10  "), Value(art)).toStr(), "");
    // Here the two functions differ: WuGetArtRefNr leaves the area at end of file after a miss, so
    // a caller that needs the old article must save its position.
    EXPECT_TRUE(area(art).eof());

    // A hit has the full 15 characters of the number field, a miss is an empty string. WGetArtNr,
    // which starts from a row, gives 15 blanks when there is no row.
    EXPECT_EQ(WuGetArtNr(Value("0000000204"), Value(art)).toStr(), pad("1005", 15));
    EXPECT_EQ(WuGetArtNr(Value("0000000999"), Value(art)).toStr(), "");
    EXPECT_EQ(WuGetArtNr(Value(""), Value(art)).toStr(), "");
    addRow(rows, {{"DATAREFNRA", "0000000205"}});
    file(7400, art, slot::WArtikel);
    EXPECT_EQ(WGetArtNr(Value(rows), Value(7400)).toStr(), pad("1008", 15));
    EXPECT_EQ(WGetArtNr(Value(), Value(7400)).toStr(), pad("", 15));
}

TEST_F(References, ArticleColumnsOfARow)
{
    // With ARTBEZ1 empty, WuArtBez has to take the description from elsewhere in the article;
    // "Über die Brücke. Gedichte, Broschur" is that text. The change comes first and relies on the
    // identity order set up for the articles.
    change(art, "0000000208", {{"ARTBEZ1", ""}});
    const uint32_t known = addRow(rows, {{"DATAREFNRA", "0000000201"}});
    const uint32_t memoOnly = addRow(rows, {{"DATAREFNRA", "0000000208"}});
    const uint32_t unknown = addRow(rows, {{"DATAREFNRA", "0000000999"}});
    const uint32_t empty = addRow(rows, {});
    file(7500, art, slot::WArtikel);
    struct Case {
        uint32_t row;  // 0: end of file
        const char* bez;
        const char* nr;
        double stock;
    };
    // An unknown and an empty article reference both show the not-found text, cut to 15 characters
    // in the number column, and a stock of 0. End of file gives blanks instead.
    const Case cases[] = {
        {known, "Die Stadt am Fluss", "1001", 1250},
        {memoOnly, "Über die Brücke. Gedichte, Broschur", "1021", 45},
        {unknown, kNotFound, "** nicht gefund", 0},
        {empty, kNotFound, "** nicht gefund", 0},
        {0, "", "", 0},
    };
    for (const Case& c : cases) {
        // Record numbers start at 1, so 0 is free to mark end of file.
        c.row ? go(rows, c.row) : goEof(rows);
        EXPECT_EQ(WuArtBez(Value(7500), Value(rows)).toStr(), pad(c.bez, 50)) << c.row;
        EXPECT_EQ(WuArtArtNr(Value(7500), Value(rows)).toStr(), pad(c.nr, 15)) << c.row;
        EXPECT_EQ(WuArtBest(Value(7500), Value(rows)).toNum(), c.stock) << c.row;
    }
}

TEST_F(References, TheArticleTextByModeAndTheRowOfTheBrowse)
{
    // The mixed line ends matter for mode M, which turns each control character into one blank:
    // two after "Lausitz" for the carriage return and line feed, one after "Anfängen". The joined
    // text is then cut at 50 characters, which falls exactly after "heute".
    change(art, "0000000203", {{"ARTBEZM", "Geschichte der Lausitz\r\nVon den Anfängen\nbis heute, mit 120 Abbildungen"}});
    addRow(rows, {{"DATAREFNRA", "0000000203"}});
    file(565, rows, slot::WartPrku);
    file(565, art, slot::WArtikel);
    file(2587, rows, w32::articles::refslot::ArticleRow);
    file(2587, art, slot::WArtikel);
    // Filed without a row table, so this number can show a text when the caller passes the row's
    // alias.
    file(7600, art, slot::WArtikel);
    struct Case {
        int browse;
        Value mode;
        bool alias;
        const char* expected;
    };
    // Mode B, also the default, gives the short description, A the number and M the joined long
    // text; the first letter decides, as "Artnr" shows.
    const Case cases[] = {
        {565, Value(), false, "Geschichte der Lausitz"},
        {565, Value("B"), false, "Geschichte der Lausitz"},
        {565, Value("A"), false, "1003"},
        {565, Value("Artnr"), false, "1003"},
        {565, Value("M"), false, "Geschichte der Lausitz  Von den Anfängen bis heute"},
        {2587, Value("A"), false, "1003"},
        {7600, Value("B"), false, kNotFound},  // no row for this browse number
        {7600, Value("B"), true, "Geschichte der Lausitz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WArtBez(Value(c.browse), c.mode, c.alias ? Value(rows) : Value()).toStr(), pad(c.expected, 50))
            << c.browse << " " << c.mode.toStr();
    // Without a browse number no article area can be found, even though the row's alias is given.
    EXPECT_EQ(WArtBez(Value(), Value("B"), Value(rows)).toStr(), kNone50);

    // Standing on the article already, no seek is made: found even in an order that cannot find it.
    focus(art, "WAAN");
    ASSERT_TRUE(area(art).seek(Value("1003")) && area(art).found());
    EXPECT_EQ(WArtBez(Value(565)).toStr(), pad("Geschichte der Lausitz", 50));
    // The pointer leaves article 1003, so a search is now needed. It looks for the identity
    // 0000000203 among article numbers, because WAAN has the focus, and fails.
    area(art).goTop();
    EXPECT_EQ(WArtBez(Value(565)).toStr(), kNone50);
}

TEST_F(References, SeekKeysOverTheArticleListsCurrentArticle)
{
    // The article list's window: its cargo's third element is the article alias.
    zem::GuiOpen o;
    o.titel = Value("Artikel-Nrn.");
    o.profil = Value("560");
    auto list = zem::GuiStdOPen(o);
    ASSERT_TRUE(list);
    list->cargo = Value::array({Value(1), Value(1), Value(art)});
    // Registers the window under its profile number 560, where the key functions look for it; they
    // read the article from there and not from an argument.
    zem::ZemMskNew(*list);
    ASSERT_TRUE(zem::MskGet(Value("560")).isObject());
    focus(art, "WAAN");
    ASSERT_TRUE(area(art).seek(Value("1002")) && area(art).found());
    // Gives the article an identity that is easy to recognise in the keys. The search goes by
    // number, so WAAN must have the focus before this call.
    change(art, "1002", {{"DATAREFNR", "0000001234"}});

    // The key is the letter J, the ten-character identity of the current article, then the typed
    // text trimmed and in capitals. Without a mask number, 560 is assumed.
    EXPECT_EQ(WArtS(Value("  abc  ")).toStr(), "J0000001234ABC");
    EXPECT_EQ(WArtS(Value("öl"), Value("560")).toStr(), "J0000001234ÖL");
    // This key has no J and starts with the article number padded to 15 characters in place of the
    // identity.
    EXPECT_EQ(WArtSPr(Value(" x1 ")).toStr(), pad("1002", 15) + "X1");
    const std::string year = WArtSJ(Value(" 2005 ")).toStr();
    ASSERT_TRUE(year.starts_with("J" + pad("1002", 15))) << year;
    std::vector<int> codes;
    // The returned text is UTF-8, in which these characters take more than one byte. In code page
    // 850 each is one byte again, the form in which the codes can be checked.
    for (unsigned char ch : xb::fromUtf8(year.substr(16), xb::CodePage::CP850))
        codes.push_back(ch);
    // Each digit d is stored as the code 208 - d: 2005 becomes 206, 208, 208, 203. The year 2006
    // ends in 202, the smaller code, and therefore comes first in ascending order.
    EXPECT_EQ(codes, (std::vector<int>{206, 208, 208, 203}));
    // A later year sorts before an earlier one.
    EXPECT_LT(xb::fromUtf8(WArtSJ(Value("2006")).toStr(), xb::CodePage::CP850),
              xb::fromUtf8(year, xb::CodePage::CP850));
    // Another mask, or the list closed: no key.
    EXPECT_EQ(WArtS(Value("abc"), Value("561")).toStr(), "");
    zem::Mskdel(Value("560"));
    // Called through function pointers, the functions have no default arguments, so the empty mask
    // number is passed explicitly.
    for (auto fn : {WArtS, WArtSJ, WArtSPr})
        EXPECT_EQ(fn(Value("abc"), Value()).toStr(), "");
}

TEST_F(References, TheFirstDescriptionLineOfACustomerPriceRow)
{
    const std::string longMemo =
        "Pilze sammeln im Spreewald: ein Bestimmungsbuch für Anfänger und Kenner, mit Karten der Fundorte und "
        "einem Pilzkalender";
    change(art, "0000000204", {{"ARTBEZM", longMemo.c_str()}});
    change(art, "0000000205", {{"ARTBEZM", ""}});
    // From here on articles are searched by number. The two changes above had to come first, since
    // they search by identity.
    focus(art, "WAAN");
    const uint32_t pilze = addRow(rows, {{"ARTNR", "1005"}});
    const uint32_t noMemo = addRow(rows, {{"ARTNR", "1008"}});
    const uint32_t unknown = addRow(rows, {{"ARTNR", "4711"}});
    const uint32_t noNumber = addRow(rows, {});
    const int b = 7700;
    file(b, rows, slot::WartPrku);
    file(b, art, slot::WArtikel);
    // The line breaks at a word: up to "mit" it has 76 characters, and with " Karten" it would
    // have 83, more than the 79 of the width. It is then filled up with blanks to 79.
    const std::string firstLine =
        pad("Pilze sammeln im Spreewald: ein Bestimmungsbuch für Anfänger und Kenner, mit", 79);
    struct Case {
        uint32_t row;  // 0: end of file
        Value number;
        std::string expected;
    };
    // A number passed as argument takes precedence over the one in the row, but at end of file the
    // result is empty even with a number. Only a found text is padded; the not-found text and the
    // empty result come back as they are.
    const Case cases[] = {
        {pilze, Value(), firstLine},
        {noMemo, Value(), ""},
        {unknown, Value(), kNotFound},
        {noNumber, Value(), ""},
        {noNumber, Value("1001"), pad("Die Stadt am Fluss. Roman, gebunden mit Schutzumschlag", 79)},
        {pilze, Value("4711"), kNotFound},
        {0, Value("1001"), ""},
    };
    for (const Case& c : cases) {
        c.row ? go(rows, c.row) : goEof(rows);
        EXPECT_EQ(WArtSBez(c.number, Value(b)).toStr(), c.expected) << c.row << " " << c.number.toStr();
    }
    // No browse number means no article area, so even an existing number is not found.
    EXPECT_EQ(WArtSBez(Value("1001"), Value()).toStr(), kNotFound);
    // In the identity order of the list masks a number is never found.
    focus(art, "WADREF");
    go(rows, pilze);
    EXPECT_EQ(WArtSBez(Value(), Value(b)).toStr(), kNotFound);
}

TEST_F(References, CustomerNamesComeFromAnAddressAreaOfTheBrowsesOwn)
{
    const uint32_t known = addRow(rows, {{"KUNR", "20000"}});
    const uint32_t unknown = addRow(rows, {{"KUNR", "99999"}});
    const uint32_t blank = addRow(rows, {});
    const int b = 7800;
    file(b, rows, slot::WhRePos);
    file(b, rows, slot::WartPrku);
    const int areasBefore = openAreas();
    // Makes the row table the selected one, so that the check further down can tell whether the
    // lookups changed the selection.
    dbe::DbSelectArea(rows);
    struct Case {
        uint32_t row;
        const char* expected;
    };
    for (const Case& c : {Case{known, "Weiß"}, Case{unknown, kNotFound}, Case{blank, ""}}) {
        go(rows, c.row);
        // A name that is found has the full width of 40; the not-found text and the empty result
        // are not padded.
        const std::string name = *c.expected && c.expected != std::string(kNotFound) ? pad(c.expected, 40) : c.expected;
        EXPECT_EQ(WArtKunName(Value(b)).toStr(), name) << c.row;
        EXPECT_EQ(WArtKunName(Value(b), Value(rows)).toStr(), name) << c.row;
        EXPECT_EQ(WArtArKunName(Value(b)).toStr(), name) << c.row;
        EXPECT_EQ(WArtPrKunName(Value(b)).toStr(), name) << c.row;
    }
    // One area of its own, in customer-number order, filed under slot 1 and closed with the browse.
    EXPECT_EQ(openAreas(), areasBefore + 1);
    const Value own = zem::MskAliasget(Value(b), Value(w32::articles::refslot::OwnCustomers));
    ASSERT_TRUE(own.isString());
    EXPECT_EQ(order(own.asStr()), "ADRKUNR");
    EXPECT_EQ(dbe::Alias(), rows) << "the selection stays";
    // A browse number without tables gets an area for the one call.
    const int areas = openAreas();
    go(rows, known);
    EXPECT_EQ(WArtKunName(Value(7801), Value(rows)).toStr(), pad("Weiß", 40));
    // Nothing is filed under 7801, so there is no slot to keep an area in; the count shows that
    // the one opened for the call is closed again.
    EXPECT_EQ(openAreas(), areas);
    // The browse's tables closed, the own area goes with them.
    zem::Aliasclose(Value(b));
    EXPECT_EQ(dbe::areaByAlias(own.asStr()), nullptr);
}

// --- Unregistered slots, the statistics reader, stored column texts ------------------------------------

TEST_F(References, ABrowseWithoutTheSlotsGivesTheNotFoundValue)
{
    addRow(rows, {{"DATAREFNRA", "0000000201"}, {"DATAREFNRK", "0000000101"}, {"KUNR", "10000"}});
    file(4242, rows, slot::WEin);  // a browse with other tables only
    const Value b(4242);
    struct Case {
        const char* call;
        Value expected;
    };
    // What a missing table gives depends on the function: the not-found text at width 50 or 15,
    // blanks at the width of a number, zero for the stock, an empty string for the customer names.
    // The values match what the direct calls in the tests above give.
    const Case cases[] = {
        {"WuLiefname(4242)", Value(kNone50)},
        {"WuKunrname(4242)", Value(kNone50)},
        {"WuGetAdrNAme(4242)", Value(kNone50)},
        {"WuKunName(4242)", Value(kNone50)},
        {"WuKunName(4242, 'R', .T.)", Value(kNone50)},
        {"WuVnrname(4242, '0000000112')", Value(pad("", 50))},
        {"WuGetLnr('REFROWS', 4242)", Value("     ")},
        {"WGetArtNr('REFROWS', 4242)", Value(pad("", 15))},
        {"WuArtBez(4242, 'REFROWS')", Value(kNone50)},
        {"WuArtArtNr(4242, 'REFROWS')", Value(pad(kNotFound, 15))},
        {"WuArtBest(4242, 'REFROWS')", Value(0)},
        {"WArtBez(4242, 'B', 'REFROWS')", Value(kNone50)},
        {"WArtSBez('1001', 4242)", Value(kNotFound)},
        {"WArtKunName(4242)", Value("")},
        {"WArtPrKunName(4242)", Value("")},
        {"WArtArKunName(4242)", Value("")},
        {"WuArtBez(9999, 'REFROWS')", Value(kNone50)},  // a browse number nothing is filed under
        {"WuLiefname(9999)", Value(kNone50)},
    };
    // The stored calls name the alias as literal text, so the table must really have got it;
    // otherwise they would test a missing alias and not a missing slot.
    ASSERT_EQ(rows, "REFROWS");
    for (const Case& c : cases) {
        const xb::EvalOutcome r = xb::evalTextSafely(c.call);
        // These calls stand in column texts, so a table that is not filed must give a value and
        // not a runtime error.
        EXPECT_FALSE(r.error) << c.call;
        // Numbers are compared by value, since their text form may carry leading blanks.
        if (c.expected.isNumeric())
            EXPECT_EQ(r.value.toNum(), c.expected.toNum()) << c.call;
        else
            EXPECT_EQ(r.value.toStr(), c.expected.toStr()) << c.call;
    }
    EXPECT_TRUE(eval("WartUeArr()").isNil());
    EXPECT_TRUE(eval("WartBezwrite()").isNil());
}

TEST_F(References, TheSalesReaderFindsMonthAndYearRows)
{
    ASSERT_TRUE(zem::NeUse(Value("WKumsatz")));
    const std::string sales = dbe::Alias();
    go(art, 1);
    const std::string owner = text(art, "DATAREFNR");
    // The period is two characters of month and four of year: " 32025" is March 2025, and a blank
    // month marks the row for the whole year.
    const std::pair<const char*, const char*> keys[] = {{"", " 32025"}, {"JAHR", "  2025"}, {"AF", " 32025"}};
    // The amount grows tenfold per row and the quantity is a tenth of it: 10 and 1, 100 and 10,
    // 1000 and 100. A value alone does not identify its row, but together with the field asked for
    // it does.
    double amount = 10;
    for (auto [kind, period] : keys) {
        // The pointers from the temporary strings stay valid until the end of this statement, and
        // addRow has copied them into the record by then.
        addRow(sales, {{"DATAREFNRD", owner.c_str()}, {"ZUSATZ", kind}, {"MONAT", std::string(period).substr(0, 2).c_str()},
                       {"JAHR", std::string(period).substr(2).c_str()}});
        // addRow takes texts only and has released its lock, so the numeric fields need a lock of
        // their own.
        ASSERT_TRUE(zem::NeRLock(Value(sales)));
        EXPECT_TRUE(area(sales).fieldPut(area(sales).fieldPos("UMSATZ"), Value(amount)));
        EXPECT_TRUE(area(sales).fieldPut(area(sales).fieldPos("MENGE"), Value(amount / 10)));
        zem::NeUnlock(Value(sales));
        amount *= 10;
    }
    // The reader takes the owner from the current article, so the pointer must stand on the
    // article whose identity the rows carry.
    go(art, 1);
    struct Case {
        const char* call;
        double expected;
    };
    // The first argument chooses month (1) or year (2), the fourth the kind of row, and a true
    // fifth asks for MENGE in place of UMSATZ. The day does not matter. Month 1 with 'AF' and .T.
    // reads the third row: 1000 / 10 = 100.
    const Case cases[] = {
        {"WArtGetUmsBest(1, @, STOD('20250314'))", 10},
        {"WArtGetUmsBest(1, @, STOD('20250301'), '', .T.)", 1},
        {"WArtGetUmsBest(2, @, STOD('20251231'), 'JAHR')", 100},
        {"WArtGetUmsBest(2, @, STOD('20250101'), 'JAHR', .T.)", 10},
        {"WArtGetUmsBest(1, @, STOD('20250314'), 'AF', .T.)", 100},
        {"WArtGetUmsBest(1, @, STOD('20250414'))", 0},          // no row that month
        {"WArtGetUmsBest(2, @, STOD('20240314'), 'JAHR')", 0},  // nor that year
        {"WArtGetUmsBest(2, @, STOD('20250314'))", 0},          // no year row of the blank kind
    };
    for (const Case& c : cases) {
        std::string call = c.call;
        // The aliases are known only at run time, so they replace the @ as two quoted arguments.
        call.replace(call.find('@'), 1, "'" + art + "', '" + sales + "'");
        EXPECT_EQ(eval(call).toNum(), c.expected) << call;
    }
}

TEST_F(References, StoredColumnTextsShowTheLookupsForEveryRow)
{
    // The lookups search the addresses by identity, so the identity order must have the focus.
    focus(adr, "ADRDREF");
    addRow(rows, {{"DATAREFNRA", "0000000201"}, {"DATAREFNRL", "0000000105"}, {"DATAREFNRK", "0000000102"}});
    addRow(rows, {{"DATAREFNRA", "0000000202"}, {"DATAREFNRL", "0000000999"}, {"DATAREFNRK", "0000000103"}});
    // Without a supplier reference and with an unknown article, this row must still show the
    // not-found text and a stock of 0 in its cells, and the customer as usual.
    addRow(rows, {{"DATAREFNRA", "0000000999"}, {"DATAREFNRK", "0000000102"}});
    const int b = 2592;
    file(b, rows, slot::WArtlief);
    file(b, art, slot::WArtikel);
    file(b, adr, slot::Adressen);
    // The customer column asks for kind 'P', which reads its row from this slot; the supplier
    // column uses the filing under WArtlief.
    file(b, rows, slot::WhRePos);

    zem::GuiOpen o;
    o.titel = Value("Lieferanten");
    o.disp = Value(true);
    o.profil = Value("2592");
    o.ualias = Value(rows);
    auto window = zem::GuiStdOPen(o);
    ASSERT_TRUE(window);
    window->cargo = Value::array({Value(1), Value(1), Value(rows)});
    zem::ZemMskNew(*window);
    zem::TbNewArgs t;
    t.tbProNr = Value(b);
    t.alias = Value(rows);
    t.rights = Value("KLMNS");
    auto browse = zem::XbpZemBrowse::of(zem::ZemTbNew(*window, t));
    ASSERT_TRUE(browse);
    // As the data dictionary and the column profiles store them: ALIAS stands for the browse's own alias.
    browse->TbGenColumns(Value::array({Value::array({
                             Value::array({Value("WuArtBez(2592, ALIAS)"), Value(""), Value("Bezeichnung")}),
                             Value::array({Value("WuLiefname(2592)"), Value(""), Value("Lieferant")}),
                             Value::array({Value("WuKunName(2592, 'P')"), Value(""), Value("Kunde")}),
                             Value::array({Value("WuArtBest(2592, ALIAS)"), Value("999999"), Value("Bestand")}),
                         })}),
                         Value(true), Value(false), Value(false));
    ASSERT_EQ(browse->colCount(), 4);
    browse->TBShowAtStart();
    drain();
    // The cells can be read only once the browse has filled its rows, which is why the events are
    // processed first.
    ASSERT_EQ(browse->filledRows(), 3);
    const std::vector<std::vector<std::string>> expected{
        {"Die Stadt am Fluss", "Druckerei Hoffmann GmbH", "Schäfer'sche Buchhandlung", "1250"},
        {"Schöne Grüße aus Görlitz", kNotFound, "Weiß", "2400"},
        {kNotFound, kNotFound, "Schäfer'sche Buchhandlung", "0"},
    };
    // Browse rows and columns count from 1, the expected vectors from 0. The cells are trimmed
    // because the lookups pad their texts and the stock is formatted with a six-digit picture.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(xb::trimBlanks(browse->cellText(r, c)), expected[size_t(r - 1)][size_t(c - 1)])
                << "row " << r << " column " << c;
    zem::Mskdel(Value("2592"));
}

}  // namespace
