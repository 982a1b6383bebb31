// The dictionary lists "Datendateien" and "Systemdateien": window, browse, record-mask rows by the
// dictionary's fields and the list kind, the "Editor" button for administrators.
#include "WFUNX/mask/tests/maskfixture.h"

#include "WFUNX/browse/dictmasks.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/dictionary/profileinstall.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/registry/callstack.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/menus.h"
#include "WFUNX/registry/shortcuts.h"
#include "platform/tools/files.h"
#include "platform/value/block.h"
#include "platform/xbp/menu.h"

#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <thread>

namespace masktest {
namespace {

using zem::TB;
using zem::XbpZemBrowse;
namespace xbp = xb::xbp;

// A data dictionary without the optional fields of the record mask.
inline const char* kPlainDstrucd = R"(@ DSTRUCD | Datenwörterbuch | Dir=S
F DBNAME     C   8 | Dateiname
F GEN        C   1 | Satzart
F TYP        C   1 | Dateiart
F DIR        C   1 | Verzeichnisart
F BEZEICH    C  50 | Bezeichnung
F FELDNAME   C  10 | Feldname
F FELDTYP    C   1 | Feldtyp
F FELDLAENGE N   3 | Feldlänge
F FELDDEZ    N   3 | Dezimalstellen
F PICTURE    C  50 | Maske
F INDNAME    C  50 | Indexname
F INDEXKEY   C 120 | Indexschlüssel
F PICKNAME   C  50 | Spaltenname
F PICKPICT   C  50 | Spaltenmaske
F FUNKTION   C  50 | Funktion
I DBNAMGEN | UPPER(DBNAME+GEN) | Dateiname und Satzart
)";

// Expected labels of the record mask from top to bottom. The tests address them by position
// counted from 1, because "Picture :" occurs twice, as number 10 and as number 20. A label added
// in the middle shifts every number after it that is passed to without.
const std::vector<std::string> kAllRows = {
    "Datei :", "Datei-GEN :", "Datei-Typ :", "Directory :", "Feldname :", "Typ :", "Länge :", "Dezimal :",
    "Bezeichnung :", "Picture :", "Index-Name :", "Index-Key :", "Nicht gefunden :", "Help Tip :",
    "Keine Wordübergabe :", "CheckBox Tabelle :", "Such-Funktion :", "Position :", "Pickup-Name :", "Picture :",
    "Hintergrund :", "wenn :", "Sekundär Index :", "Such-Vorschlag :"};

// Drops the rows with the given numbers, counted from 1. The numbers refer to the list as passed
// in, so dropping one does not shift the others: {11, 12} removes "Index-Name :" and "Index-Key :"
// and nothing else.
std::vector<std::string> without(std::vector<std::string> rows, const std::vector<int>& numbers)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < rows.size(); ++i)
        if (std::find(numbers.begin(), numbers.end(), int(i + 1)) == numbers.end())
            out.push_back(rows[i]);
    return out;
}

// Opens the dictionary lists against an installation built for the test. The helpers find windows
// and browses through the registries by mask name or browse number, so SetUp and TearDown both
// empty these; otherwise an entry left by one test could be found by the next.
class DictMasks : public MaskFixture {
protected:
    std::vector<const char*> dictionaryFiles() const override
    {
        return {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "USERDEF.txt", "DATAREF.txt", "TBPROFIL.txt",
                "MENU.txt", "USER.txt", "USERGRPS.txt"};
    }
    std::map<std::string, std::string> ownFiles() const override
    {
        // Starts from the base fixture's files and replaces just the one entry. The flag is read
        // at the time of the call, so a derived fixture has to set it before SetUp runs.
        auto files = MaskFixture::ownFiles();
        if (plainDictionary)
            files["DSTRUCD.txt"] = kPlainDstrucd;
        return files;
    }
    void SetUp() override
    {
        MaskFixture::SetUp();
        zem::registerMaskRegistryFunctions();
        zem::registerBrowseToolFunctions();
        zem::registerDictMaskFunctions();
        zem::registerMenuFunctions();
        zem::MskResetRegistry();
        XbpZemBrowse::resetRegistry();
        zem::ZemDef().set(zem::ZD::ZemTEstWindow, Value(true));
        zem::ZemDef().setFs(zem::fs::PixelsPerChar, Value(6.5));
        zem::ZemDef().setFs(zem::fs::LabelHeight, Value(20));
        // Tests run as an ordinary user unless they switch this on themselves; the "Editor" button
        // depends on it.
        zem::ZemDef().set(zem::ZD::IsAdmin, Value(false));
        // The lists' standard columns, as a new installation writes them.
        std::string error;
        ASSERT_TRUE(zem::installColumnProfiles((oxa::test::repositoryInstall() / "tbprofil.txt").string(), &error))
            << error;
    }
    void TearDown() override
    {
        // The record masks come before the lists they belong to. Each name is looked up first
        // because a test opens only some of the four.
        for (const char* m : {"055M", "056M", "055", "056"})
            if (zem::ZemMasken::find(Value(m)))
                zem::Mskdel(Value(m));
        // Browses still registered after the masks are gone are destroyed one by one before the
        // registry forgets them; an entry that no longer resolves to a browse is passed over.
        for (const Value& b : XbpZemBrowse::GetTbArr())
            if (auto br = XbpZemBrowse::of(b))
                br->Destroy();
        XbpZemBrowse::resetRegistry();
        zem::MskResetRegistry();
        MaskFixture::TearDown();
    }
    static std::shared_ptr<zem::XbpZemDialog> window(const char* mask)
    {
        // Gives a null pointer when the registered part is missing or is not an XbpZemDialog, so
        // callers test the result before using it.
        return std::dynamic_pointer_cast<zem::XbpZemDialog>(xbp::partFromValue(zem::MskGet(Value(mask))));
    }
    // The record mask's labels top to bottom (empty ones left out).
    static std::vector<std::string> rows(const char* mask)
    {
        std::vector<std::pair<int, std::string>> found;
        // Held in a std::function because the lambda calls itself. It collects the vertical
        // position with each text, since the order of the child list need not be the order on the
        // screen.
        std::function<void(const xbp::PartRef&)> walk = [&](const xbp::PartRef& p) {
            for (const auto& c : p->childList()) {
                if (auto label = std::dynamic_pointer_cast<zem::XbpGetText>(c)) {
                    const std::string t = label->caption.toStr();
                    if (!xb::trimBlanks(t).empty())
                        found.emplace_back(label->currentPos().y, xb::trimBlanks(t));
                }
                // Goes on below every child, labels included, so labels nested in other parts are
                // found at any depth.
                walk(c);
            }
        };
        // Without an open window the result is an empty list, which makes the caller's comparison
        // fail instead of crashing.
        if (auto d = window(mask))
            walk(d->drawingArea());
        // Positions count upward from the bottom edge, so the larger y stands higher: a label at
        // 200 comes before one at 180. Labels at the same height keep the order in which they were
        // found.
        std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first > b.first; });
        std::vector<std::string> out;
        for (auto& f : found)
            out.push_back(f.second);
        return out;
    }
    // Closes the list as its close box does; its registration and its table go.
    static void closeList(const char* mask)
    {
        auto d = window(mask);
        ASSERT_TRUE(d);
        d->callSlot("close", Value(), Value());
        // The pending events have to be handled before the checks, so that the closing is complete
        // when the registration and the alias, "DICT055" for mask "055", are looked up.
        drain();
        EXPECT_FALSE(zem::ZemMasken::find(Value(mask)));
        EXPECT_FALSE(dbe::areaByAlias(std::string("DICT") + mask));
    }
    static std::shared_ptr<xbp::XbpPushButton> editorButton(int browseNr)
    {
        auto b = XbpZemBrowse::find(Value(browseNr));
        if (!b)
            return nullptr;
        // The button is recognised by its tooltip among the parts added to the browse. A null
        // result stands for both cases: no browse of that number, or a browse without this button.
        for (const Value& v : b->m(TB::TBAddArr).asArray().items)
            if (auto p = std::dynamic_pointer_cast<xbp::XbpPushButton>(xbp::partFromValue(v)))
                if (p->toolTipText() == "Editor")
                    return p;
        return nullptr;
    }
    static void save(const char* mask, const char* file)
    {
        auto d = window(mask);
        ASSERT_TRUE(d);
        // The window is shown and its events handled before the picture is taken. The suffix of
        // the file name selects the image format, and the gallery folder must already exist
        // because saving does not create it. The size check rules out a file with next to no
        // content.
        d->show();
        d->widget()->show();
        drain();
        const QString path = (QString::fromUtf8(DICTIONARY_GALLERY_DIR) + QStringLiteral("/")) + file;
        ASSERT_TRUE(d->widget()->grab().save(path));
        EXPECT_GT(QFileInfo(path).size(), 1000);
    }
    // Selects kPlainDstrucd in place of the full data dictionary.
    bool plainDictionary = false;
};

TEST_F(DictMasks, DataListWithBrowseRecordMaskAndMenuOpensOnce)
{
    zem::UtDBFile();
    drain();
    auto list = window("055");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title, "Datendateien");
    auto browse = XbpZemBrowse::find(Value(55));
    ASSERT_TRUE(browse);
    EXPECT_EQ(browse->m(TB::TbMAske).toStr(), "055M");
    const Value cargo = list->cargo;
    ASSERT_TRUE(cargo.isArray());
    // The third element of the window's cargo repeats the alias of the list's table.
    EXPECT_EQ(cargo[2].toStr(), list->m(zem::ZM::ObjAlias).toStr());
    // Every row exists over the repository's dictionary, "Datei :" first and focused.
    EXPECT_EQ(rows("055M"), kAllRows);
    auto mask = window("055M");
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->title, "Maske Datendateien");
    EXPECT_TRUE(zem::MskGetFirstget(Value("055M")).isObject());
    // The menu bar "040" offers the runs.
    ASSERT_TRUE(list->menuBar());
    EXPECT_GT(list->menuBar()->numItems(), 0) << "menu 040";
    save("055", "dictionary_datendateien.png");
    save("055M", "dictionary_datendateien_maske.png");

    // A second call only brings the open list to the front.
    const size_t browses = XbpZemBrowse::GetTbArr().size();
    zem::UtDBFile();
    // Compares the window objects themselves, so a list that was closed and opened anew would fail
    // here even with the same title. The browse count shows that no second browse was created
    // behind it.
    EXPECT_TRUE(window("055") == list);
    EXPECT_EQ(XbpZemBrowse::GetTbArr().size(), browses);
    // Not an administrator: no "Editor".
    EXPECT_FALSE(editorButton(55));
}

// The block of the menu entry reached through the captions, NIL when one is missing.
Value menuEntry(xbp::XbpMenuBase& menu, const std::vector<std::string>& path)
{
    xbp::XbpMenuBase* at = &menu;
    // Each turn handles one caption. For "~Datendateien", "~Prüfen", "~Identitäten vergeben" the
    // first two turns step into submenus and the third returns the entry's block.
    for (size_t level = 0; level < path.size(); ++level) {
        bool found = false;
        // Menu items are numbered from 1. The first element of an item is either its caption or a
        // submenu object, the second its block. Setting found ends this loop, so the submenu just
        // entered is searched from its own first item in the next turn.
        for (int i = 1; i <= at->numItems() && !found; ++i) {
            const Value it = at->getItem(i);
            auto sub = it[0].isObject() ? std::dynamic_pointer_cast<xbp::XbpMenuBase>(it[0].asObject()) : nullptr;
            // A submenu matches only while more captions follow, and a plain entry only for the
            // last caption. A path that ends on a submenu therefore yields NIL.
            if (sub && sub->title == path[level] && level + 1 < path.size()) {
                at = sub.get();
                found = true;
            } else if (!sub && it[0].toStr() == path[level] && level + 1 == path.size()) {
                return it[1];
            }
        }
        if (!found)
            return Value();
    }
    // Reached only with an empty path, as the last caption either returns its block or is not
    // found.
    return Value();
}

// Event protocol rows: text, kind and the text that stands in the place of the call stack.
std::vector<std::string> protocolRows()
{
    // The fields are trimmed at the right and joined by "|", which gives rows such as
    // "erzeugt|P|KUNDEN  \r\n"; the line end inside the last field is kept.
    return dicttest::records(dicttest::path("RUNERROR", "C"), {"DURCHF", "ART", "CALLSTACK"});
}

// The runs as the user starts them: the list open, dictionary records of a table marked, the entry of the
// list's menu chosen.
TEST_F(DictMasks, RunsFromTheListsMenuWorkOnTheMarkedTables)
{
    // A menu entry records its call and registers for shortcuts; the run shows its progress window.
    zem::registerCallStackFunctions();
    zem::registerShortcutFunctions();
    zem::registerDispMessFunctions();
    // The working directory belongs to the whole process, so the earlier one is remembered here
    // and put back at the end. The dump files are expected in root.
    const fsys::path previousDir = fsys::current_path();
    fsys::current_path(root);
    zem::UtDBFile();
    drain();
    auto list = window("055");
    ASSERT_TRUE(list && list->menuBar());
    auto browse = XbpZemBrowse::find(Value(55));
    ASSERT_TRUE(browse);
    // Two records of KUNDEN marked: the table is handled once; the list stays on its own record.
    dbe::WorkArea* dict = dbe::areaByAlias(list->m(zem::ZM::ObjAlias).toStr());
    ASSERT_TRUE(dict);
    std::vector<Value> marks;
    for (uint32_t r = 1; r <= dict->lastRec(); ++r) {
        dict->goTo(r);
        // Character fields come back padded with blanks to their full width, hence the trimming
        // before the comparison.
        if (xb::trimBlanks(dict->fieldGet(dict->fieldPos("DBNAME")).toStr()) == "KUNDEN")
            marks.push_back(Value(double(r)));
    }
    ASSERT_GE(marks.size(), 2u);
    // The search above moved the table's record pointer. Record 1 is the position that must be
    // found again after every run.
    dict->goTo(1);
    // The marks are passed in descending order, so the run cannot rely on getting them sorted.
    browse->TBSetMArkArr(Value::array({marks[1], marks[0]}));

    struct Case {
        std::vector<std::string> entry;
        // Id of the one message box the run is expected to show; a further box would make the
        // comparison fail.
        int question;
        std::string row;
    } cases[] = {
        {{"~Datendateien", "~Prüfen", "~Identitäten vergeben"}, 2072, "Geprüft|P|KUNDEN  \r\nKUNDEN   OK!\r\n"},
        // KUNDEN has no customer reference of its own.
        {{"~Datendateien", "~Prüfen", "~Kunden-Referenzen"}, 2072, "Geprüft|P|KUNDEN  \r\nKUNDEN   Dataref für K fehlt\r\n"},
        {{"~Datendateien", "~SQL", "SQL ~dump erzeugen"}, 2074, "erzeugt|P|KUNDEN  \r\n"},
    };
    for (const Case& c : cases) {
        // Emptied for each case so that only this run's boxes are compared.
        shown.clear();
        const Value block = menuEntry(*list->menuBar(), c.entry);
        ASSERT_TRUE(block.isBlock()) << c.entry.back();
        Value args[] = {Value(), Value(), Value()};
        xb::evalBlock(block, xb::Args(args, 3));
        drain();
        EXPECT_EQ(shown, std::vector<int>{c.question}) << c.entry.back();
        const std::vector<std::string> rows = protocolRows();
        ASSERT_FALSE(rows.empty());
        // Only the last row is compared, as rows of the earlier cases may stand before it.
        EXPECT_EQ(rows.back(), c.row) << c.entry.back();
        EXPECT_EQ(dict->recNo(), 1u) << "the list is back on its record";
    }
    // Every customer got an identity of its own.
    const std::vector<std::string> ids = dicttest::records(dicttest::path("KUNDEN"), {"DATAREFNR"});
    ASSERT_EQ(ids.size(), 3u);
    // The values arrive trimmed, so a length of 10 means that the identity fills its whole field.
    for (const std::string& id : ids)
        EXPECT_EQ(id.size(), 10u) << id;
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_TRUE(fsys::exists(root / "KUNDEN.sql"));
    std::ifstream csv(root / "KUNDEN.csv", std::ios::binary);
    std::string dump((std::istreambuf_iterator<char>(csv)), {});
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 3) << "header and three records";
    EXPECT_NE(dump.find(ids[2] + "\t"), std::string::npos) << dump;
    fsys::current_path(previousDir);
}

TEST_F(DictMasks, SystemListLeavesOutTheDataTableRows)
{
    // The arguments are the mask name, the dictionary and the browse number; the defaults used
    // elsewhere open "055" with browse 55.
    zem::UtDBFile(Value("056"), Value("Dstrucs"), Value(56));
    drain();
    auto list = window("056");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title, "Systemdateien");
    EXPECT_TRUE(XbpZemBrowse::find(Value(56)));
    // Left out are "Index-Name :", "Index-Key :", "Such-Funktion :", "Pickup-Name :" and the
    // second "Picture :", number 20.
    EXPECT_EQ(rows("056M"), without(kAllRows, {11, 12, 17, 19, 20}));
    save("056M", "dictionary_systemdateien_maske.png");
}

class PlainDictMasks : public DictMasks {
protected:
    void SetUp() override
    {
        // Has to come before the base SetUp, which builds the installation from the dictionary
        // files.
        plainDictionary = true;
        DictMasks::SetUp();
    }
};

TEST_F(PlainDictMasks, RowsOfMissingFieldsAreLeftOut)
{
    zem::UtDBFile();
    drain();
    // "Such-Funktion :", number 17, stays because the plain dictionary still has FUNKTION; the
    // rows dropped around it have no field there.
    EXPECT_EQ(rows("055M"), without(kAllRows, {13, 14, 15, 16, 18, 21, 22, 23, 24}));
}

TEST_F(DictMasks, EditorOnlyForAdministratorsWithAConfiguredProgram)
{
    const fsys::path out = root / "editor-arg.txt";
    const fsys::path script = root / "editor.sh";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nprintf '%s' \"$1\" > '" << out.string() << "'\n";
    }
    fsys::permissions(script, fsys::perms::owner_all);
    zem::ZemDef().set(zem::ZD::IsAdmin, Value(true));
    // No configuration file: no button.
    zem::UtDBFile();
    drain();
    EXPECT_FALSE(editorButton(55));
    // A further call would only bring the open list to the front, so it is closed here to have its
    // buttons built again with the configuration in place.
    closeList("055");

    {
        std::ofstream cfg(xb::resolvePath(zem::GenFname("DBEDITOR", Value("C"), Value("T"))));
        cfg << script.string() << "\n";
    }
    EXPECT_EQ(zem::dictEditorProgram(), script.string());
    zem::UtDBFile();
    drain();
    auto button = editorButton(55);
    ASSERT_TRUE(button);
    auto browse = XbpZemBrowse::find(Value(55));
    // The button sits 25 pixels to the right of the last push button position the browse has
    // recorded.
    EXPECT_EQ(button->currentPos().x, int(browse->m(TB::TBLastPushPos).toNum()) + 25);
    // The current record is the dictionary's first: the table file of its Dbname, Dir and Typ.
    const std::string alias = window("055")->m(zem::ZM::ObjAlias).toStr();
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    ASSERT_TRUE(wa);
    wa->goTop();
    const std::string expected = xb::trimBlanks(zem::GenFname(
        xb::trimBlanks(wa->fieldGet(wa->fieldPos("DBNAME")).toStr()),
        Value(xb::trimBlanks(wa->fieldGet(wa->fieldPos("DIR")).toStr())),
        Value(xb::trimBlanks(wa->fieldGet(wa->fieldPos("TYP")).toStr()))));
    button->callSlot("activate", Value(), Value());
    // The editor runs as a process of its own. The shell creates the output file before printf
    // fills it, so waiting for its existence alone could read an empty file.
    ASSERT_TRUE(waitFor([&] { return fsys::exists(out) && fsys::file_size(out) > 0; }));
    std::ifstream in(out);
    std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, expected);

    // The same installation for a user who is not an administrator: no button.
    closeList("055");
    zem::ZemDef().set(zem::ZD::IsAdmin, Value(false));
    zem::UtDBFile();
    drain();
    EXPECT_FALSE(editorButton(55));
}

}  // namespace
}  // namespace masktest
