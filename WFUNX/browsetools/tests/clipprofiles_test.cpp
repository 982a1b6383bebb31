// The row context menu of a list, copying a record to the clipboard by a profile, the field catalogue
// and the configuration window "901", on a new installation with a small dictionary table of its own
// (ZWTEST) listed under browse 77 in the window "Z77".
#include "WFUNX/browsetools/clipprofiles.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browsetools/tests/profiletest.h"
#include "WFUNX/browsetools/upcalls.h"
#include "WFUNX/controls/picklist.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/msgnumbers.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/stddialogs.h"

namespace {

namespace fs = std::filesystem;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using xb::Value;
using zem::MK;
using zem::TB;
using zem::ZD;
using zem::ZemDef;
using zem::ZM;

// The second record leaves VORNAME, STRASSE, BETRAG, DATUM and NOTIZ out, which feeds the cases
// for empty lines, zero and the empty date. INTERN has no Pickname and so stays out of the field
// catalogue, and "#Nr" gives a caption that sorts before the letters.
constexpr const char* kClipDictionary = R"(@ ZWTEST | Zwischenablage Probe
F NAME     C  20   | Name | Pickname=Name | PickPict=X
F VORNAME  C  15   | Vorname | Pickname=Vorname
F STRASSE  C  20   | Straße | Pickname=Straße
F PLZ      C   5   | PLZ | Pickname=PLZ | PickPict=!9
F ORT      C  20   | Ort | Pickname=Ort
F BETRAG   N  10 2 | Betrag | Pickname=Betrag | PickPict=@Z 999,999.99
F AKTIV    L   1   | aktiv | Pickname=Aktiv
F DATUM    D   8   | Datum | Pickname=Datum
F NOTIZ    M  10   | Notiz | Pickname=Notiz
F NUMMER   C   4   | Nummer | Pickname=#Nr
F INTERN   C   5   | ohne Spalte
I NAME | UPPER(NAME) | Name | Feldname=NAME | Feldtyp=C | Feldlaenge=20
+ NAME=Muster | VORNAME=Erika | STRASSE=Hauptstr. 1 | PLZ=12345 | ORT=Berlin | BETRAG=12.5 | AKTIV=T | DATUM=20260102
+ NAME=Leer | PLZ=54321 | ORT=Bonn | AKTIV=F
)";

constexpr int kClipBrowse = 77;

// One row for the profile table. With items NIL the PROFILE memo stays empty, which is a valid
// profile that copies an empty text.
struct ClipProfile {
    std::string group, user, alle, header;
    Value items;  // item list or NIL
};

// Builds an item list in its stored shape: each name is an array of one element and nullptr
// becomes the empty end element, so {"NAME", nullptr} gives {{"NAME"}, {}}.
Value items(std::initializer_list<const char*> names)
{
    std::vector<Value> out;
    for (const char* n : names)
        out.push_back(n ? Value::array({Value(n)}) : Value::array());
    return Value::array(std::move(out));
}

// Joins the common profile fixture with the ZWTEST table and adds what the clipboard tests need:
// storing profiles, reading and setting the clipboard, and the menu entries every list with a
// registered browse is expected to have.
class ClipProfiles : public proftest::ProfileTest {
protected:
    ClipProfiles() : ProfileTest("oxa-clipprof", "ZWTEST.txt", kClipDictionary) {}

    void TearDown() override
    {
        // The switch is set outside any object and would outlast the test. Resetting it here also
        // covers a test that stopped between switching it on and off.
        xbp::setClipboardOpenFails(false);
        ProfileTest::TearDown();
    }

    // Appends profiles as another program would; returns their record numbers.
    static std::vector<double> storeProfiles(const std::vector<ClipProfile>& rows)
    {
        std::vector<Row> out;
        // The items go into PROFILE as the text AtoMemo makes of them, which is the form the
        // saving test reads back with MemotoA.
        for (const ClipProfile& p : rows)
            out.push_back({{"PROFIL", Value(p.group)}, {"USER", Value(p.user)}, {"ALLE", Value(p.alle)},
                           {"HEADER", Value(p.header)},
                           {"PROFILE", p.items.isNil() ? Value() : Value(zem::AtoMemo(p.items))}});
        return appendProfiles("ZwProfil", out);
    }

    // A list window over ZWTEST (mask name, browse number) with its marks.
    std::shared_ptr<zem::XbpZemBrowse> openList(const std::string& mask, int number = kClipBrowse)
    {
        return ProfileTest::openList("ZwTest", mask, number, true);
    }

    static std::string clipboard()
    {
        // The clipboard is opened for this one read and closed at once, so that the code under
        // test can open it afterwards.
        xbp::XbpClipboard clip;
        clip.open();
        std::string text = clip.text();
        clip.close();
        return text;
    }
    static void setClipboard(const std::string& text)
    {
        xbp::XbpClipboard clip;
        clip.open();
        clip.setText(text);
        clip.close();
    }

    // The cell copy comes with the record copies; until then the menu has no "Kopieren".
    static std::vector<std::string> browseEntries()
    {
        // Asks the class table for the copy method, so the expected menus follow what the browse
        // class offers at run time.
        if (zem::XbpZemBrowse::classTable().methods().count("TBKOPIECOL"))
            return {"-", "Kopieren", "Markieren"};
        return {"-", "Markieren"};
    }
};

// --- The clipboard text -------------------------------------------------------------------------

TEST_F(ClipProfiles, ClipboardTextByteForByte)
{
    ASSERT_TRUE(zem::NeUse(Value("ZwTest"), Value("ZWT")));
    dbe::WorkArea* wa = dbe::areaByAlias("ZWT");
    ASSERT_TRUE(wa);
    // The memo of the first record holds a line break, kept as it is.
    wa->goTo(1);
    // The memo is written under a record lock and committed before the lock is given up.
    ASSERT_TRUE(zem::NeRLock(Value("ZWT")));
    dbe::FieldPut("NOTIZ", Value("Zeile 1\r\nZeile 2  "));
    EXPECT_TRUE(zem::NeCommit(Value("ZWT")));
    zem::NeUnlock(Value("ZWT"));
    struct Case {
        const char* what;
        uint32_t record;
        Value list;
        std::string want;
        int failed;  // messages 2055
    };
    // In these cases a field ends its line with \n, ":LZ" puts a blank in place of the line end,
    // and ":ZS" adds an empty line. A line whose fields are empty moves to the end as \r\n: record
    // 2 has no STRASSE, so its address reads Leer, then 54321 Bonn, then the empty line. A field
    // that does not exist adds neither text nor line end and gives one message.
    const Case cases[] = {
        {"address block", 1, items({"NAME", "STRASSE", "PLZ", ":LZ", "ORT", nullptr}),
         "Muster\nHauptstr. 1\n12345 Berlin\n", 0},
        {"empty street moves to the end", 2, items({"NAME", "STRASSE", "PLZ", ":LZ", "ORT", nullptr}),
         "Leer\n54321 Bonn\n\r\n", 0},
        {"empty first name before :LZ", 2, items({"VORNAME", ":LZ", "NAME", nullptr}), " Leer\n", 0},
        {"blank-only line counts as empty", 2, items({"VORNAME", ":LZ", "STRASSE", "ORT", nullptr}), "Bonn\n\r\n", 0},
        {"number, logical, date", 1, items({"BETRAG", "AKTIV", "DATUM", nullptr}), "12.50\nJ\n02.01.2026\n", 0},
        {"zero, false, empty date", 2, items({"BETRAG", "AKTIV", "DATUM", nullptr}), "0.00\nN\n.  .\n", 0},
        {"memo as stored", 1, items({"NOTIZ", nullptr}), "Zeile 1\r\nZeile 2\n", 0},
        {"missing field ends no line", 1, items({"NAME", "FEHLT", "ORT", nullptr}), "Muster\nBerlin\n", 1},
        {"missing field inside a line", 1, items({"NAME", ":LZ", "FEHLT", "ORT", nullptr}), "Muster Berlin\n", 1},
        {"an expression is no field", 1, items({"NAME", "UPPER(ORT)", nullptr}), "Muster\n", 1},
        {":ZS writes an empty line", 1, items({"NAME", ":ZS", "ORT", nullptr}), "Muster\n\nBerlin\n", 0},
        {"final :LZ keeps nothing back", 1, items({"NAME", ":LZ", "ORT", ":LZ", nullptr}), "Muster Berlin \n", 0},
        {"final :LZ without end element", 1, items({"PLZ", ":LZ"}), "12345 \n", 0},
        {"field names as typed", 1, items({" name ", "Ort", nullptr}), "Muster\nBerlin\n", 0},
        {"empty list", 1, Value::array(), "", 0},
        {"ignored elements", 1,
         Value::array({Value::array(), Value::array({Value(5)}), Value::array({Value("")}), Value::array({Value("NAME")}),
                       Value::array()}),
         "Muster\n\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wa->goTo(c.record);
        // Cleared for each case, so that messages of an earlier case are not counted again.
        shown.clear();
        EXPECT_EQ(zem::ZwText(c.list, "ZWT"), c.want);
        // The expected list repeats the message number c.failed times: 0 gives an empty list, so
        // an unexpected message of any number fails the case as well.
        EXPECT_EQ(shown, std::vector<int>(size_t(c.failed), zem::clipprof::EntryFailed));
    }
}

TEST_F(ClipProfiles, CopyByProfileToTheClipboard)
{
    // The returned record numbers are what ZwAct takes to find the profile: rec[0] has items,
    // rec[1] has an empty PROFILE.
    const auto rec = storeProfiles({{"Z77", "1", "N", "Adresse", items({"NAME", "PLZ", ":LZ", "ORT", nullptr})},
                                    {"Z77", "1", "N", "Leer", Value()}});
    ASSERT_TRUE(zem::NeUse(Value("ZwTest"), Value("ZWT")));
    dbe::DbGoto(2);
    // Opening a second table moves the selection away from ZWT. ZwAct must therefore find the
    // record through the alias it is given, and must bring this selection back.
    ASSERT_TRUE(zem::NeUse(Value("UserDef"), Value("OTHER"), Value("C")));
    const int area = dbe::Select();

    zem::ZwAct(Value(rec[0]), Value("ZWT"));
    // ZWT stands on record 2, so NAME gives the first line, and PLZ, the blank of ":LZ" and ORT
    // give the second.
    EXPECT_EQ(clipboard(), "Leer\n54321 Bonn\n");
    EXPECT_EQ(dbe::Select(), area) << "the caller's work area is selected again";
    EXPECT_EQ(dbe::areaByAlias("ZWT")->recNo(), 2u);

    // A profile without items copies an empty text.
    zem::ZwAct(Value(rec[1]), Value("ZWT"));
    EXPECT_EQ(clipboard(), "");

    // Record 0 and a record beyond the table leave the clipboard as it is.
    setClipboard("vorher");
    zem::ZwAct(Value(0), Value("ZWT"));
    zem::ZwAct(Value(99), Value("ZWT"));
    EXPECT_EQ(clipboard(), "vorher");
    EXPECT_TRUE(shown.empty());

    // A clipboard that cannot be opened: the failure message, nothing else changes.
    xbp::setClipboardOpenFails(true);
    zem::ZwAct(Value(rec[0]), Value("ZWT"));
    // Switched off before the checks, because clipboard() has to open the clipboard itself to read
    // it.
    xbp::setClipboardOpenFails(false);
    EXPECT_EQ(shown, std::vector<int>{zem::msg::ClipboardFailed});
    EXPECT_EQ(clipboard(), "vorher");
    EXPECT_EQ(dbe::Select(), area);
}

// --- The field catalogue ------------------------------------------------------------------------

TEST_F(ClipProfiles, FieldCatalogueFromTheDictionary)
{
    // The blanks and small letters show that the table name is trimmed and matched without regard
    // to case.
    const Value cat = zem::ZwColConfigArr(Value(" zwtest "));
    // Each entry is written as caption|picture|field|element count. Fields have three elements,
    // the pseudo entries five and no field name. The picture is stretched to the field length by
    // repeating its last character: "X" with length 20 becomes 20 X, "!9" with length 5 becomes
    // "!9999". Ten of the eleven fields have a Pickname, which with the two pseudo entries makes
    // twelve.
    std::vector<std::string> got;
    for (const Value& e : cat.asArray().items)
        got.push_back(e[0].toStr() + "|" + e[1].toStr() + "|" + e[2].toStr() + "|" + std::to_string(e.arrayLen()));
    // Sorted by caption: the pseudo entries stand among the captions by their text.
    EXPECT_EQ(got, (std::vector<std::string>{"#Nr||NUMMER|3", ":LZ|||5", ":ZS|||5", "Aktiv||AKTIV|3", "Betrag|@Z 999,999.99|BETRAG|3",
                                             "Datum||DATUM|3", "Name|" + std::string(20, 'X') + "|NAME|3", "Notiz||NOTIZ|3",
                                             "Ort||ORT|3", "PLZ|!9999|PLZ|3", "Straße||STRASSE|3", "Vorname||VORNAME|3"}));
    // Compares each neighbouring pair with the collation itself, so the order is checked apart
    // from the literal list above.
    for (size_t i = 1; i < cat.arrayLen(); ++i)
        EXPECT_LE(xb::collateUtf8(cat[i - 1][0].asStr(), cat[i][0].asStr()), 0) << i;

    // Without pseudo entries, extended by type and length.
    const Value ext = zem::ZwColConfigArr(Value("ZWTEST"), Value(false), Value(true));
    // Dropping ":LZ" and ":ZS" leaves ten entries. Index 0 is "#Nr", so "Aktiv" is at 1 and "Name"
    // at 4; element 3 is the field type and element 4 its length, here C and 20.
    ASSERT_EQ(ext.arrayLen(), cat.arrayLen() - 2);
    EXPECT_EQ(ext[1][0].toStr(), "Aktiv");
    EXPECT_EQ(ext[1][3].toStr(), "L");
    EXPECT_EQ(ext[4][3].toStr(), "C");
    EXPECT_EQ(ext[4][4].toNum(), 20);
    // A table the dictionary does not describe: the pseudo entries only.
    EXPECT_EQ(zem::ZwColConfigArr(Value("NIXDA")).arrayLen(), 2u);
    EXPECT_EQ(zem::ZwColConfigArr(Value("NIXDA"), Value(false)).arrayLen(), 0u);
    // Called by name as the selection criteria call it.
    std::vector<Value> args{Value("ZWTEST"), Value(false)};
    EXPECT_EQ(xb::callIfRegistered("ZwColConfigArr", xb::Args(args)).arrayLen(), cat.arrayLen() - 2);
}

// --- The context menu ---------------------------------------------------------------------------

TEST_F(ClipProfiles, ContextMenuByRoleAndWindow)
{
    // Each row stands for one rule. User 1 sees "Eigenes" as the owner and "Geteilt" through its
    // flag, but not "Fremd", which lacks the flag. "Zwoelf" belongs to user 12, whose number
    // begins with 1, and "Z77 LANG" is a group whose name begins with Z77; neither may match by
    // its beginning.
    storeProfiles({{"Z77", "1", "N", "Eigenes", items({"NAME", nullptr})},
                   {"Z77", "2", "J", "Geteilt", items({"ORT", nullptr})},
                   {"Z77", "2", "N", "Fremd", Value()},
                   {"Z77", "12", "N", "Zwoelf", Value()},
                   {"Z77 LANG", "1", "J", "Anderes Fenster", Value()},
                   {"Z78", "1", "J", "Andere", Value()}});
    // User and role are set before the list opens, because building the browse already makes the
    // first row menu, which is checked below.
    ZemDef().set(ZD::UserNr, Value("1    "));
    ZemDef().set(ZD::IsAdmin, Value(false));
    auto b = openList("Z77");
    ASSERT_TRUE(b);
    auto d = zem::XbpZemDialog::of(b->m(TB::DialogObj));
    ASSERT_TRUE(d);
    // The list window got its row menu from the browse construction.
    EXPECT_FALSE(b->slot("itemRbDown").empty());
    std::vector<std::string> built{"Eigenes", "Geteilt", "-"};
    for (const std::string& e : browseEntries())
        built.push_back(e);
    EXPECT_EQ(captions(b->m(TB::TbZwObj)), built);

    const std::vector<std::string> entries = browseEntries();
    // Puts the browse's own entries between a head, the profiles and "Konfigurieren", and a tail,
    // the window's options and print menus. With both empty the result is the browse's entries
    // alone.
    auto with = [&](std::vector<std::string> head, std::vector<std::string> tail = {}) {
        head.insert(head.end(), entries.begin(), entries.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The menu title matters here, as the row menu is expected to show its entry as "Druck:
    // Liste"; the options menu works the same way.
    auto printMenu = std::make_shared<xbp::XbpMenu>();
    printMenu->title = "Druck";
    printMenu->create();
    printMenu->addItem(Value::array({Value("Liste"), Value()}));
    auto optionsMenu = std::make_shared<xbp::XbpMenu>();
    optionsMenu->title = "Optionen";
    optionsMenu->create();
    optionsMenu->addItem(Value::array({Value("Sperren"), Value()}));
    struct Case {
        const char* what;
        bool admin;
        const char* group;
        Value file, number, options, print;
        std::vector<std::string> want;
    };
    const Value n(kClipBrowse), file("ZwTest");
    // "Konfigurieren" needs both the administrator and a file name. The browse's entries need a
    // registered number, so NIL and 4711 leave them out. In the last case the X stands beyond
    // character 15, so the cut name matches the stored group "Z77 LANG" and brings its profile.
    const Case cases[] = {
        {"user", false, "Z77", file, n, Value(), Value(), with({"Eigenes", "Geteilt", "-"})},
        {"administrator", true, "Z77", file, n, Value(), Value(), with({"Eigenes", "Geteilt", "-", "Konfigurieren"})},
        {"administrator, no file", true, "Z77", Value(""), n, Value(), Value(), with({"Eigenes", "Geteilt", "-"})},
        {"user, no profiles", false, "Z99", file, n, Value(), Value(), with({})},
        {"administrator, no profiles", true, "Z99", file, n, Value(), Value(), with({"Konfigurieren"})},
        {"no browse number", true, "Z77", file, Value(), Value(), Value(), {"Eigenes", "Geteilt", "-", "Konfigurieren"}},
        {"unregistered number", false, "Z77", file, Value(4711), Value(), Value(), {"Eigenes", "Geteilt", "-"}},
        {"print menu only", false, "Z99", file, n, Value(), Value(printMenu), with({}, {"-", "Druck: Liste"})},
        {"options and print", false, "Z99", file, n, Value(optionsMenu), Value(printMenu),
         with({}, {"-", "Optionen: Sperren", "Druck: Liste"})},
        {"group cut to 15", false, "Z77 LANG        X", file, Value(), Value(), Value(), {"Anderes Fenster", "-"}},
    };
    for (const Case& c : cases) {
        ZemDef().set(ZD::IsAdmin, Value(c.admin));
        // ZwMenuGen gets these two menus through the window and not as arguments, so each case
        // sets them anew, NIL included.
        d->m(ZM::OptionsMenue) = c.options;
        d->m(ZM::DruckMenue) = c.print;
        const Value menu = zem::ZwMenuGen(Value(c.group), Value(d), Value(b->alias()), c.file, c.number);
        EXPECT_EQ(captions(menu), c.want) << c.what;
    }
    d->m(ZM::OptionsMenue) = Value();
    d->m(ZM::DruckMenue) = Value();

    // A profile entry copies the list's current record; "Markieren" marks it.
    ZemDef().set(ZD::IsAdmin, Value(false));
    const Value menu = zem::ZwMenuGen(Value("Z77"), Value(d), Value(b->alias()), file, n);
    // The record is moved after the menu was built. The copied "Berlin" therefore shows that the
    // entry reads the current record when it is chosen.
    dbe::areaByAlias(b->alias())->goTo(1);
    ASSERT_TRUE(choose(menu, "Geteilt"));
    EXPECT_EQ(clipboard(), "Berlin\n");
    ASSERT_TRUE(choose(menu, "Markieren"));
    EXPECT_EQ(b->m(TB::MArkArrTb).arrayLen(), 1u);
    savePicture(d, "list_z77");
    EXPECT_TRUE(shown.empty());
}

TEST_F(ClipProfiles, ExtraEntriesAndTheirEnableBlocks)
{
    auto b = openList("Z77");
    ASSERT_TRUE(b);
    auto d = zem::XbpZemDialog::of(b->m(TB::DialogObj));
    ZemDef().set(ZD::IsAdmin, Value(false));
    // The enable block captures this flag by reference, so changing it later changes the block's
    // next answer without a new menu.
    bool secondOn = true;
    int ran = 0;
    const Value act(xb::makeBlock([&](xb::Args) { ++ran; return Value(); }));
    const Value on(xb::makeBlock([&](xb::Args) { return Value(secondOn); }));
    // An extra entry is a caption, an action and, if wanted, an enable block. The one with the
    // number 5 as caption is expected to be left out, and "-" becomes a separator although it has
    // an action.
    d->m(ZM::zemTBzwobjArr) = Value::array({Value::array({Value("Eins"), act}),
                                            Value::array({Value("-"), act, on}),
                                            Value::array({Value(5), act}),
                                            Value::array({Value("Zwei"), act, on})});
    const Value menu = zem::ZwMenuGen(Value("Z99"), Value(d), Value(b->alias()), Value("ZwTest"), Value(kClipBrowse));
    // One separator is expected before the extra entries, followed by the three that are valid.
    std::vector<std::string> want = browseEntries();
    for (const char* s : {"-", "Eins", "-", "Zwei"})
        want.push_back(s);
    EXPECT_EQ(captions(menu), want);
    // The separators of the extra entries carry no style.
    auto m = std::dynamic_pointer_cast<xbp::XbpMenuBase>(xbp::partFromValue(menu));
    // Items count from 1, so the item count is also the number of the last one. "Zwei" is last,
    // the "-" entry last - 1, "Eins" last - 2 and the leading separator last - 3; element 2 of an
    // item is its style.
    const int last = m->numItems();
    EXPECT_EQ(m->getItem(last - 1)[2].toNum(), 0);
    EXPECT_EQ(m->getItem(last - 3)[2].toNum(), 0);
    // One enable block: that of "Zwei" (the "-" gets none), with its item number and the menu.
    const Value blocks = d->m(ZM::zemTBzwCodeblocks);
    ASSERT_EQ(blocks.arrayLen(), 1u);
    // The stored item number has to be the menu's own position, not the index in the extra array,
    // or the redisplay would switch another entry.
    EXPECT_EQ(blocks[0][1].toNum(), last);
    EXPECT_TRUE(d->m(ZM::zemTBzwobj).identical(menu));
    ASSERT_TRUE(choose(menu, "Zwei"));
    EXPECT_EQ(ran, 1);
    // A redisplay of the window applies the enable blocks.
    secondOn = false;
    zem::ZemDispRootDetails(*d);
    EXPECT_FALSE(m->isItemEnabled(last));
    secondOn = true;
    zem::ZemDispRootDetails(*d);
    EXPECT_TRUE(m->isItemEnabled(last));
    // "Eins" has no enable block and stays enabled.
    EXPECT_TRUE(m->isItemEnabled(last - 2));
}

// The installation's demo templates taken out: the test fills WordCfg itself.
void withoutDemoTemplates()
{
    ASSERT_TRUE(zem::NeUse(Value("WordCfg"), Value("WCZAP"), Value("S"), Value("R")));
    xb::dbe::WorkArea* wa = xb::dbe::areaByAlias("WCZAP");
    // Record numbers start at 1. A record that cannot be reached or locked is passed over;
    // deletion and commit both happen under the record's lock.
    for (uint32_t r = 1; r <= wa->lastRec(); ++r)
        if (wa->goTo(r) && wa->lockRecord(r)) {
            EXPECT_TRUE(wa->deleteRecord());
            EXPECT_TRUE(wa->commit());
            wa->unlock();
        }
    zem::NeUse(Value(), Value("WCZAP"));
}

// The Word entries of the address lists call AdrStartWord (and the data-file writer) of the business library.
std::vector<std::string> g_wordCalls;
// Stands in for the Word start and logs the call as text, so that number and template file can be
// compared in one step: "start 2000 " and the path.
void fakeWord(const Value& number, const Value& file)
{
    g_wordCalls.push_back("start " + std::to_string(int(number.toNum())) + " " + file.toStr());
}
// Logs like fakeWord but under "data", and reports success. Its being set is what makes the export
// entry appear.
bool fakeDataFile(const Value& number, const Value& file)
{
    g_wordCalls.push_back("data " + std::to_string(int(number.toNum())) + " " + file.toStr());
    return true;
}

TEST_F(ClipProfiles, WordSubmenuOfTheAddressLists)
{
    auto b = openList("Z2000", 2000);
    ASSERT_TRUE(b);
    auto d = zem::XbpZemDialog::of(b->m(TB::DialogObj));
    ZemDef().set(ZD::IsAdmin, Value(false));
    // Group "Z99" has no profiles and the user is no administrator, so the browse's entries and
    // the Word submenu are what remains to compare.
    auto menuOf = [&](int number) {
        return captions(zem::ZwMenuGen(Value("Z99"), Value(d), Value(b->alias()), Value("ZwTest"), Value(number)));
    };
    withoutDemoTemplates();
    const std::vector<std::string> plain = browseEntries();
    // No Word function (a program without the business library), or no template: no Word submenu.
    const auto startWord = zem::upcalls::startWord.set(nullptr);
    const auto wordDataFile = zem::upcalls::wordDataFile.set(nullptr);
    d->m(ZM::ZemWordApplication) = Value(true);
    EXPECT_EQ(menuOf(2000), plain);
    zem::upcalls::startWord.set(fakeWord);
    EXPECT_EQ(menuOf(2000), plain) << "WordCfg is empty";
    // Templates in WordCfg: in the order of their descriptions.
    ASSERT_TRUE(zem::NeUse(Value("WordCfg"), Value("WCFILL"), Value("S"), Value("R")));
    // "Serienbrief" is stored first on purpose: the menu is expected to list "Anschreiben" before
    // it, which storage order would not give.
    for (auto [text, file] : {std::pair{"Serienbrief", "/vorlagen/serie.dot"}, std::pair{"Anschreiben", "/vorlagen/brief.dot"}}) {
        ASSERT_TRUE(zem::NeAppend(Value("WCFILL")));
        dbe::FieldPut("BEMERKUNG", Value(text));
        dbe::FieldPut("VORGABE", Value(file));
        EXPECT_TRUE(zem::NeCommit(Value("WCFILL")));
        zem::NeUnlock(Value("WCFILL"));
    }
    zem::NeUse(Value(), Value("WCFILL"));
    std::vector<std::string> want = plain;
    want.push_back("-");
    want.push_back("Word: Dateiauswahl - Anschreiben Serienbrief");
    EXPECT_EQ(menuOf(2000), want);
    // Only the address lists have a Word function; a window without Word gets none.
    auto other = openList("Z77");
    ASSERT_TRUE(other);
    auto otherWindow = zem::XbpZemDialog::of(other->m(TB::DialogObj));
    // The window allows Word here, so the submenu stays away because of browse number 77 and not
    // because of the flag.
    otherWindow->m(ZM::ZemWordApplication) = Value(true);
    EXPECT_EQ(captions(zem::ZwMenuGen(Value("Z99"), Value(otherWindow), Value(other->alias()), Value("ZwTest"),
                                      Value(kClipBrowse))),
              plain);
    d->m(ZM::ZemWordApplication) = Value(false);
    EXPECT_EQ(menuOf(2000), plain);
    d->m(ZM::ZemWordApplication) = Value(true);
    // With the data-file writer the export entry is offered.
    zem::upcalls::wordDataFile.set(fakeDataFile);
    // Just the last expected caption changes: the export entry stands between the file choice and
    // the templates.
    want.back() = "Word: Dateiauswahl - Export als TXT Datei - Anschreiben Serienbrief";
    const Value menu = zem::ZwMenuGen(Value("Z99"), Value(d), Value(b->alias()), Value("ZwTest"), Value(2000));
    EXPECT_EQ(captions(menu), want);
    auto m = std::dynamic_pointer_cast<xbp::XbpMenuBase>(xbp::partFromValue(menu));
    // The submenu is the last item of the row menu, and element 0 of that item holds the submenu
    // part in place of a caption.
    auto word = std::dynamic_pointer_cast<xbp::XbpMenuBase>(xbp::partFromValue(m->getItem(m->numItems())[0]));
    ASSERT_TRUE(word);
    EXPECT_EQ(word->title, "Word");
    // The last entry is "Serienbrief" and element 1 of an item is its action. The log then holds a
    // single start, so choosing a template does not call the data-file writer by itself.
    xb::evalBlock(word->getItem(word->numItems())[1]);
    EXPECT_EQ(g_wordCalls, std::vector<std::string>{"start 2000 /vorlagen/serie.dot"});
    savePicture(d, "list_word");
    zem::upcalls::startWord.set(startWord);
    zem::upcalls::wordDataFile.set(wordDataFile);
}

// --- The configuration window -------------------------------------------------------------------

TEST_F(ClipProfiles, ConfigurationWindowSavesTheChosenItems)
{
    // "WEG" is a field ZWTEST does not have, to show that a stored item without a dictionary entry
    // is dropped on reading. The other rows test the owner and group limits of the window's list.
    const auto rec = storeProfiles({{"Z77", "1", "N", "Eigenes", items({"NAME", ":LZ", "WEG", "ORT", ":ZS", nullptr})},
                                    {"Z77", "2", "J", "Geteilt", Value()},
                                    {"Z77", "12", "N", "Zwoelf", Value()},
                                    {"Z78", "1", "N", "Andere", Value()}});
    ZemDef().set(ZD::UserNr, Value("1    "));
    ZemDef().set(ZD::IsAdmin, Value(true));
    auto b = openList("Z77");
    ASSERT_TRUE(b);
    const Value list = b->m(TB::DialogObj);
    // "Konfigurieren" of the list's context menu opens the window.
    ASSERT_TRUE(choose(zem::ZwMenuGen(Value("Z77"), list, Value(b->alias()), Value("ZwTest"), Value(kClipBrowse)),
                       "Konfigurieren"));
    auto w = zem::XbpZemDialog::of(zem::MskGet(Value("901")));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->title, "Profile Zwischenablage");
    EXPECT_EQ(w->getModalState(), xb::xbe::MODALSTATE_APPLICATION);
    auto mask = zem::XbpZemDialog::of(zem::MskGet(Value("901M")));
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->title, "Maske Profile Zwischenablage");
    // Element 2 of the cargo holds the alias of the profile table, through which the test watches
    // the area the window works on.
    const std::string alias = w->cargo[2].toStr();
    dbe::WorkArea* pa = dbe::areaByAlias(alias);
    ASSERT_TRUE(pa);
    // The user's own profiles of the group only: not user 12's, not another user's shared one.
    std::vector<std::string> listed;
    // The walk uses the window's own area, so it meets the records the window's selection lets
    // through and not the whole table.
    for (pa->goTop(); !pa->eof(); pa->skip(1))
        listed.push_back(xb::trimBlanks(pa->fieldGet(pa->fieldPos("HEADER")).toStr()));
    EXPECT_EQ(listed, std::vector<std::string>{"Eigenes"});
    auto profiles = zem::XbpZemBrowse::find(Value(901));
    ASSERT_TRUE(profiles);
    std::vector<std::string> headings;
    // Columns count from 1, unlike the vector they are collected in.
    for (int i = 1; i <= profiles->colCount(); ++i)
        headings.push_back(profiles->getColumn(i)->heading()->caption());
    EXPECT_EQ(headings, (std::vector<std::string>{"Bezeichnung", "Alle", "Benutzer"}));
    EXPECT_EQ(w->m(ZM::ZemPicklistArr).arrayLen(), zem::ZwColConfigArr(Value("ZwTest")).arrayLen());

    // The chosen side: captions in order, markers upper case, a field the dictionary lost dropped.
    pa->goTo(uint32_t(rec[0]));
    auto texts = [](const Value& v) {
        std::vector<std::string> out;
        for (const Value& e : v.asArray().items)
            out.push_back(e.toStr());
        return out;
    };
    EXPECT_EQ(texts(zem::ZwColConfigGet(Value(w))), (std::vector<std::string>{"Name", ":LZ", "Ort", ":ZS"}));
    // The pick list is shown for the record mask, but its object is then found in the list
    // window's ZemPickListobj.
    zem::ZemPickShow(*mask);
    auto pick = std::dynamic_pointer_cast<zem::XbpPicklistDialog>(xbp::partFromValue(w->m(ZM::ZemPickListobj)));
    ASSERT_TRUE(pick);
    savePicture(w, "clipboard_901");
    savePicture(mask, "clipboard_901M");
    savePicture(pick, "clipboard_picklist");

    // Saving: by caption (case and blanks aside), ":LZ" twice, an unknown caption dropped, {} at the end.
    auto stored = [&] {
        // Goes back to the edited profile on each call, so the text read is that record's even if
        // saving moved the area.
        pa->goTo(uint32_t(rec[0]));
        return pa->fieldGet(pa->fieldPos("PROFILE")).toStr();
    };
    // Six captions go in and "Unbekannt" falls out; with the empty end element six elements are
    // stored again, so the count alone would not show the loss, and the names are compared below.
    zem::ZwColConfigSave(Value(pick), Value::array({Value(" name"), Value(":lz"), Value(":LZ"), Value("Unbekannt"),
                                                    Value("ORT "), Value(":ZS")}));
    const Value saved = zem::MemotoA(stored());
    ASSERT_EQ(saved.arrayLen(), 6u);
    std::vector<std::string> firsts;
    // Written as field name/element count, the end element as "{}". "NAME/1" thus also proves that
    // an item is stored as an array of one element.
    for (const Value& e : saved.asArray().items)
        firsts.push_back(e.arrayLen() ? e[0].toStr() + "/" + std::to_string(e.arrayLen()) : "{}");
    EXPECT_EQ(firsts, (std::vector<std::string>{"NAME/1", ":LZ/1", ":LZ/1", "ORT/1", ":ZS/1", "{}"}));
    EXPECT_EQ(texts(zem::ZwColConfigGet(Value(w))), (std::vector<std::string>{"Name", ":LZ", ":LZ", "Ort", ":ZS"}));
    // Nothing chosen: an empty PROFILE, which copies an empty text.
    zem::ZwColConfigSave(Value(pick), Value::array());
    EXPECT_EQ(stored(), "");

    // Locked at another work area: nothing written, message 102.
    zem::ZwColConfigSave(Value(pick), Value::array({Value("Name")}));
    // A profile with "Name" was saved just before, so the compared text is not empty and an
    // unwanted save of "PLZ" or of nothing would both be noticed.
    const std::string before = stored();
    {
        // The same table is opened a second time under its own alias, and the lock is taken in
        // that area. This makes the profile locked for the window's area within one program. The
        // selection is put back before saving, so that the lock is the single difference from the
        // saves above.
        const int keep = dbe::Select();
        ASSERT_TRUE(zem::NeUse(Value("ZwProfil"), Value("OTHER"), Value("S"), Value("R")));
        dbe::DbGoto(uint32_t(rec[0]));
        ASSERT_TRUE(dbe::DbRLock());
        dbe::DbSelectArea(keep);
    }
    shown.clear();
    zem::ZwColConfigSave(Value(pick), Value::array({Value("PLZ")}));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(shown, std::vector<int>{102});
    zem::NeUse(Value(), Value("OTHER"));

    // "Konfigurieren" for another window's profiles is refused, naming the group being edited.
    shown.clear();
    // The open window edits group "Z77", so "Z78" is refused. The call for "Z77" after it gives no
    // message, because that group is the one being edited.
    zem::ZwColConfig(Value(), list, Value("Z78"), Value(b->alias()), Value("ZwTest"));
    EXPECT_EQ(shown, std::vector<int>{zem::clipprof::ConfigBusy});
    shown.clear();
    zem::ZwColConfig(Value(), list, Value("Z77"), Value(b->alias()), Value("ZwTest"));
    EXPECT_TRUE(shown.empty());

    // A new profile belongs to its creator and to the group.
    ASSERT_TRUE(zem::NeAppend(Value(alias)));
    // The mask's function for new records is run directly on the record just appended. It has to
    // fill in USER and PROFIL, since the selection of the list depends on both.
    const Value newFunc = zem::ZemMasken::find(Value("901M"))->get(MK::ZemNewFunc);
    ASSERT_TRUE(newFunc.isBlock());
    xb::evalBlock(newFunc);
    EXPECT_EQ(pa->fieldGet(pa->fieldPos("USER")).toStr(), "1    ");
    // The group fills the 15 characters of PROFIL: "Z77" and twelve blanks.
    EXPECT_EQ(pa->fieldGet(pa->fieldPos("PROFIL")).toStr(), xb::padR("Z77", 15));
    EXPECT_TRUE(zem::NeCommit(Value(alias)));
    zem::NeUnlock(Value(alias));

    // Closing ends the editing: another window's profiles may be configured now.
    w->callSlot("close");
    drain();
    EXPECT_FALSE(zem::ZemMasken::find(Value("901")));
    // This is the call that was refused while the window was open. A registered mask "901" now
    // shows that the earlier group was released on closing.
    zem::ZwColConfig(Value(), list, Value("Z78"), Value(b->alias()), Value("ZwTest"));
    EXPECT_TRUE(zem::ZemMasken::find(Value("901")));
}

}  // namespace
