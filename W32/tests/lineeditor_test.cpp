// The line editor of the document lists, driven by keys: it opens on the list's current document and
// follows the list, each kind of cell takes or refuses input as it should, an article typed into a line
// fills it (stock, totals, price and text follow), Page Down makes a text line, an empty new line left
// behind is freed, and the footer shows the warehouse and the article's stock there.
#include "W32/documents/articleentry.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/lineeditor.h"
#include "W32/documents/stock.h"
#include "W32/tests/boxtext.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

#include <QFileInfo>

#include <array>
#include <map>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace slot = zem::slot;
using namespace w32::documents;
using zem::NeAppend;
using zem::NeCommit;
using zem::NeUnlock;
using zem::NeUse;
using zem::ZD;
using zem::ZemDef;

// Header tables with every field the editor reads.
const dbe::Structure kHeaderFields{
    {"DATAREFNR", 'C', 10, 0}, {"RECHNUNG", 'C', 6, 0}, {"GUTSCHRIFT", 'C', 6, 0}, {"NUMMER", 'C', 6, 0},
    {"LPOSITION", 'N', 16, 6}, {"LPOSREC", 'N', 10, 0}, {"SUMME", 'N', 12, 2},    {"VERBREF", 'C', 10, 0},
    {"DLAGER", 'N', 1, 0},     {"GEWICHT", 'N', 12, 2}, {"MITMWST", 'C', 1, 0},   {"RABPCT", 'N', 5, 2},
};

// The demo articles the cases use.
constexpr const char* kStories = "0000000202";  // 1002 "Schöne Grüße aus Görlitz", 260 g, VK 11.12
constexpr const char* kHistory = "0000000203";  // 1003 "Geschichte der Lausitz", VK 32.71

class LineEditorTest : public Session {
protected:
    struct List {
        int nr;
        const char* table;
        int headerSlot;
        const char* numberField;
    };
    static constexpr List kLists[] = {{551, "Wrech", slot::Wrech, "RECHNUNG"},
                                      {520, "WLsch", slot::WLSCH, "NUMMER"},
                                      {554, "Wgut", slot::Wgut, "GUTSCHRIFT"}};

    void SetUp() override
    {
        Session::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(NeUse(Value("MValues")));
        ZemDef().set(ZD::ValAlias, Value(dbe::Alias()));
        set(dbe::Alias(), {{"MWST_1", Value(7)}, {"MWST_2", Value(19)}});
        lines = openTable("WPosten", slot::WPosten);
        articles = openTable("WArtikel", slot::WArtikel);
        addresses = openTable("Adressen", slot::Adressen);
        texts = openTable("WTxtSp", slot::WTxtSp);
        for (const List& l : kLists) {
            const std::string path = zem::GenFname(l.table);
            if (!std::filesystem::exists(path)) {
                ASSERT_TRUE(dbe::DbCreate(path, kHeaderFields)) << path;
            }
            ASSERT_TRUE(NeUse(Value(l.table)));
            headers[l.nr] = dbe::Alias();
            zem::MskAliasAdd(Value(l.nr), Value(headers[l.nr]), Value(l.headerSlot));
        }
        dbe::DbSelectArea(lines);
    }

    std::string openTable(const char* table, int tableSlot)
    {
        EXPECT_TRUE(NeUse(Value(table))) << table;
        const std::string alias = dbe::Alias();
        for (const List& l : kLists)
            zem::MskAliasAdd(Value(l.nr), Value(alias), Value(tableSlot));
        return alias;
    }

    static dbe::WorkArea& area(const std::string& alias)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        EXPECT_NE(wa, nullptr) << alias;
        return *wa;
    }
    static Value get(const std::string& alias, const char* field)
    {
        dbe::WorkArea& wa = area(alias);
        wa.refresh();
        return wa.fieldGet(wa.fieldPos(field));
    }
    static void set(const std::string& alias, std::initializer_list<std::pair<const char*, Value>> fields)
    {
        ASSERT_TRUE(zem::NeRLock(Value(alias)));
        dbe::WorkArea& wa = area(alias);
        for (const auto& [name, v] : fields)
            ASSERT_TRUE(wa.fieldPut(wa.fieldPos(name), v)) << name;
        EXPECT_TRUE(NeCommit(Value(alias)));
        NeUnlock(Value(alias));
    }

    // A new document of the list, its header current; its key.
    std::string newDocument(int nr, std::initializer_list<std::pair<const char*, Value>> fields = {})
    {
        const std::string alias = headers.at(nr);
        const std::string number = numberText(++documents);
        EXPECT_TRUE(NeAppend(Value(alias)));
        dbe::WorkArea& wa = area(alias);
        for (const List& l : kLists)
            if (l.nr == nr) {
                EXPECT_TRUE(wa.fieldPut(wa.fieldPos(l.numberField), Value(number)));
            }
        EXPECT_TRUE(wa.fieldPut(wa.fieldPos("DLAGER"), Value(1)));
        for (const auto& [name, v] : fields) {
            EXPECT_TRUE(wa.fieldPut(wa.fieldPos(name), v));
        }
        EXPECT_TRUE(NeCommit(Value(alias)));
        NeUnlock(Value(alias));
        dbe::DbSelectArea(lines);
        return std::string(1, kindOfBrowse(nr)->letter) + number;
    }
    // A line of the document; its record number.
    uint32_t addLine(const std::string& key, std::initializer_list<std::pair<const char*, Value>> fields)
    {
        EXPECT_TRUE(NeAppend(Value(lines)));
        dbe::WorkArea& wa = area(lines);
        EXPECT_TRUE(wa.fieldPut(wa.fieldPos("NUMMER"), Value(key)));
        EXPECT_TRUE(wa.fieldPut(wa.fieldPos("LPOSITION"), Value(2000.0 * double(++positions))));
        for (const auto& [name, v] : fields) {
            EXPECT_TRUE(wa.fieldPut(wa.fieldPos(name), v));
        }
        const uint32_t rec = wa.recNo();
        EXPECT_TRUE(NeCommit(Value(lines)));
        NeUnlock(Value(lines));
        return rec;
    }
    // A line of an article that moves stock.
    uint32_t articleLine(const std::string& key, const char* ref, const char* number, double quantity = 0)
    {
        return addLine(key, {{"ARTNR", Value(number)}, {"DATAREFNRA", Value(ref)}, {"LAGER", Value(true)},
                             {"VK", Value(10)}, {"MENGE", Value(quantity)}, {"TEXT", Value("Ein Buch")}});
    }
    double lineValue(uint32_t rec, const char* field)
    {
        dbe::WorkArea& wa = area(lines);
        const uint32_t keep = wa.recNo();
        wa.goTo(rec);
        const double v = get(lines, field).toNum();
        wa.goTo(keep);
        return v;
    }
    std::string lineText(uint32_t rec, const char* field)
    {
        dbe::WorkArea& wa = area(lines);
        const uint32_t keep = wa.recNo();
        wa.goTo(rec);
        const std::string v = get(lines, field).toStr();
        wa.goTo(keep);
        return v;
    }
    double stock(const char* ref, const char* field = "BESTAND")
    {
        EXPECT_TRUE(seekArticle(area(articles), ref));
        return get(articles, field).toNum();
    }
    void setArticle(const char* ref, std::initializer_list<std::pair<const char*, Value>> fields)
    {
        ASSERT_TRUE(seekArticle(area(articles), ref));
        set(articles, fields);
    }
    double headerValue(int nr, const char* field) { return get(headers.at(nr), field).toNum(); }

    // The document list of nr over its header table, on its first document.
    void openDocumentList(int nr)
    {
        zem::GuiOpen o;
        o.titel = Value("Belege");
        o.disp = Value(true);
        o.profil = Value(std::to_string(nr));
        o.ualias = Value(headers.at(nr));
        list = zem::GuiStdOPen(o);
        ASSERT_TRUE(list);
        list->cargo = Value::array({Value(1), Value(1), Value(headers.at(nr))});
        zem::ZemMskNew(*list);
        zem::TbNewArgs t;
        t.tbProNr = Value(nr);
        t.alias = Value(headers.at(nr));
        t.rights = Value("KLMNS");
        listBrowse = zem::XbpZemBrowse::of(zem::ZemTbNew(*list, t));
        ASSERT_TRUE(listBrowse);
        const char* field = nr == 551 ? "RECHNUNG" : nr == 554 ? "GUTSCHRIFT" : "NUMMER";
        listBrowse->TbGenColumns(Value::array({Value::array({Value::array({Value(field), Value(""), Value("Nr")})})}),
                                 Value(true), Value(false), Value(false));
        area(headers.at(nr)).goTop();
        listBrowse->TBShowAtStart();
        settle();
    }
    // The document list of nr (opened when it is not) on its newest document, and its editor.
    void showNewest(int nr)
    {
        if (!window(std::to_string(nr).c_str()))
            openDocumentList(nr);
        area(headers.at(nr)).goBottom();
        zem::MskDisp(Value(std::to_string(nr)));
        openEditor(nr);
    }
    // Opens the editor of nr; its window and browse.
    void openEditor(int nr, bool history = false)
    {
        Wposten(Value(nr), Value(), Value(), Value(history));
        settle();
        const LineEditorKind* k = lineEditorOf(nr);
        ASSERT_TRUE(k);
        editor = window(k->mask);
        ASSERT_TRUE(editor);
        browse = zem::XbpZemBrowse::of(zem::MskGetTb(Value(k->mask)));
        ASSERT_TRUE(browse);
    }
    // The column whose field expression names the field.
    int columnOf(const char* name)
    {
        for (int i = 1; i <= browse->colCount(); ++i)
            if (auto c = std::dynamic_pointer_cast<zem::XbpZemColumn>(browse->getColumn(i));
                c && xb::upperUtf8(c->OrgField.toStr()).ends_with(name))
                return i;
        ADD_FAILURE() << name;
        return 1;
    }
    std::shared_ptr<zem::XbpGetColumn> cell(int column)
    {
        return std::dynamic_pointer_cast<zem::XbpGetColumn>(browse->getColumn(column));
    }
    // The open cell editor, or null.
    std::shared_ptr<zem::XbpGet> openEditorField()
    {
        auto active = zem::XbpGetColumn::activeColumn();
        return active && active->isOpen() ? zem::XbpGet::of(Value(active->editor())) : nullptr;
    }
    // Enter on a cell of the current row: the cell's editor opens unless its pre block refuses.
    void enterCell(const char* name)
    {
        browse->setColPos(columnOf(name));
        browse->refreshCurrent();
        browse->forceStable();
        press(browse, Qt::Key_Return);
    }
    // Types text into a cell of the current row as a user does: Enter opens its editor, a text field is
    // emptied with Delete (a number is replaced by the first digit), the text is typed; key ends the input.
    void typeCell(const char* name, const std::string& text, Qt::Key key = Qt::Key_Return)
    {
        enterCell(name);
        auto f = openEditorField();
        ASSERT_TRUE(f) << "no cell editor open";
        press(f, Qt::Key_Home);
        if (f->engine() && f->engine()->type() == 'C')
            for (int i = 0; i < 20; ++i)
                QTest::keyClick(keytest::keyWindow(f->widget()), Qt::Key_Delete);
        settle();
        for (char c : text) {
            QTest::keyClick(keytest::keyWindow(f->widget()), c);
            settle();
        }
        press(f, key);
    }
    // Types text over the open cell editor's content; key ends the input.
    void retype(const std::shared_ptr<zem::XbpGet>& f, const std::string& text, Qt::Key key = Qt::Key_Return)
    {
        press(f, Qt::Key_Home);
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(keytest::keyWindow(f->widget()), Qt::Key_Delete);
        for (char c : text)
            QTest::keyClick(keytest::keyWindow(f->widget()), c);
        settle();
        press(f, key);
    }
    // More columns (code, picture, heading) in the standard profile of a line browse.
    void addColumns(int lineBrowse, std::initializer_list<std::array<const char*, 3>> columns)
    {
        ASSERT_TRUE(NeUse(Value("TbProfil"), Value(), Value("S"), Value("R")));
        const std::string alias = dbe::Alias();
        dbe::WorkArea& wa = area(alias);
        ASSERT_TRUE(wa.goTo(uint32_t(lineBrowse)));
        Value defs = zem::MemotoA(get(alias, "PROFILE").toStr());
        ASSERT_TRUE(defs.isArray());
        for (const auto& c : columns)
            defs.asArray().items.push_back(Value::array({Value(c[0]), Value(c[1]), Value(c[2])}));
        set(alias, {{"PROFILE", Value(zem::AtoMemo(defs))}});
        zem::NeUse(Value(), Value(alias));
        dbe::DbSelectArea(lines);
    }
    // The browse's cursor on a line.
    void onLine(uint32_t rec)
    {
        area(lines).goTo(rec);
        browse->refreshAll();
        browse->forceStable();
    }
    // The lines of a document in the table.
    int linesOf(const std::string& key)
    {
        int n = 0;
        dbe::WorkArea& wa = area(lines);
        const uint32_t keep = wa.recNo();
        for (wa.goTop(); !wa.eof(); wa.skip(1))
            n += !wa.deleted() && wa.fieldGet(wa.fieldPos("NUMMER")).toStr() == key;
        wa.goTo(keep);
        return n;
    }
    std::vector<std::string> footerTexts()
    {
        std::vector<std::string> out;
        const Value list = xb::readMember(editor->m(zem::ZM::ZemWindowFooterobj), "OpDispArr");
        for (size_t i = 0; list.isArray() && i < list.arrayLen(); ++i)
            out.push_back(xb::readMember(list[i], "caption").toStr());
        return out;
    }
    bool textWindowOpen(const char* mask)
    {
        for (const char* suffix : {"_TEXT", "_TEXTTEXT"})
            if (zem::MskGet(Value(std::string(mask) + suffix)).isObject())
                return true;
        return false;
    }

    std::string lines, articles, addresses, texts;
    std::map<int, std::string> headers;
    std::shared_ptr<zem::XbpZemDialog> list, editor;
    std::shared_ptr<zem::XbpZemBrowse> listBrowse, browse;
    int documents = 0, positions = 0;
};

// --- The window ----------------------------------------------------------------------------------------

TEST_F(LineEditorTest, TheEditorOpensOnTheListsDocumentFollowsItAndIsFrontedOnASecondCall)
{
    const std::string first = newDocument(551), second = newDocument(551);
    articleLine(first, kNovel, "1001");
    articleLine(first, kStories, "1002");
    articleLine(second, kStories, "1002");
    // Without its document list nothing opens.
    Wposten(Value(551));
    settle();
    EXPECT_FALSE(window("551_POSTEN"));

    openDocumentList(551);
    openEditor(551);
    EXPECT_EQ(editor->getTitle(), "Posten Rechnungen");
    EXPECT_EQ(editor->cargo[2].toStr(), lines);
    EXPECT_EQ(editor->m(zem::ZM::INdeXFilter).toStr(), first);
    EXPECT_EQ(browse->filledRows(), 2);
    EXPECT_EQ(footerTexts(), (std::vector<std::string>{" 1", "  1250"}));

    // The list moves on: the editor shows the other document's lines.
    press(listBrowse, Qt::Key_Down);
    EXPECT_EQ(editor->m(zem::ZM::INdeXFilter).toStr(), second);
    EXPECT_EQ(browse->filledRows(), 1);

    // A second call brings the same window forward.
    Wposten(Value(551));
    settle();
    EXPECT_EQ(window("551_POSTEN"), editor);
    EXPECT_TRUE(editor->isVisible());
    // Closing only hides it; the list's moves still reach it.
    editor->post(xb::xbe::P_Close);
    settle();
    EXPECT_FALSE(editor->isVisible());
    ASSERT_EQ(window("551_POSTEN"), editor);
    press(listBrowse, Qt::Key_Up);
    EXPECT_EQ(editor->m(zem::ZM::INdeXFilter).toStr(), first);
    Wposten(Value(551));
    settle();
    EXPECT_TRUE(editor->isVisible());

    // WposInsert reaches only an open editor.
    EXPECT_TRUE(WposInsert(Value(520)).isNil());
    EXPECT_TRUE(WposInsert(Value(551)).isBlock());
    EXPECT_EQ(browse->filledRows(), 3);
}

// The delivery-note archive's view: no rights letters, so a cell of an empty document appends no line.
TEST_F(LineEditorTest, TheHistoryViewHasNoRightsAndAppendsNothing)
{
    const std::string key = newDocument(520);
    openDocumentList(520);
    openEditor(520, true);
    EXPECT_EQ(editor->getTitle(), "Posten Lieferscheine");
    const std::string rights = browse->m(zem::TB::TBRights).toStr();
    for (const char* letter : {"K", "N", "L"})
        EXPECT_EQ(rights.find(letter), std::string::npos) << letter;
    enterCell("ARTNR");
    EXPECT_FALSE(openEditorField());
    EXPECT_EQ(linesOf(key), 0);
    EXPECT_TRUE(WposInsert(Value(520)).isBlock());
    EXPECT_EQ(linesOf(key), 0);
}

// Entering a cell of a document without lines appends the first one and opens its article cell.
TEST_F(LineEditorTest, AnEmptyDocumentGetsItsFirstLineWhenACellIsEntered)
{
    const std::string key = newDocument(551);
    openDocumentList(551);
    openEditor(551);
    ASSERT_EQ(linesOf(key), 0);
    enterCell("VK");
    EXPECT_EQ(linesOf(key), 1);
    EXPECT_EQ(get(lines, "LPOSITION").toNum(), 2000);
    auto f = openEditorField();
    ASSERT_TRUE(f);
    EXPECT_TRUE(xb::upperUtf8(f->m(zem::GM::OrgField).toStr()).ends_with("ARTNR"));
}

// --- Cells ---------------------------------------------------------------------------------------------

TEST_F(LineEditorTest, EachCellTakesOrRefusesInputByItsRule)
{
    const std::string key = newDocument(551);
    const uint32_t line = articleLine(key, kNovel, "1001");
    const uint32_t textLine = addLine(key, {{"PTEXT", Value(true)}, {"TEXT", Value("Nur Text")}});
    const double before = stock(kNovel);
    openDocumentList(551);
    openEditor(551);
    ASSERT_EQ(browse->filledRows(), 2);
    onLine(line);

    // The price: typed and stored, the line's total follows.
    typeCell("VK", "12,5");
    EXPECT_EQ(lineValue(line, "VK"), 12.5);
    EXPECT_EQ(browse->rowPos(), 2) << "Enter moves on to the next line";
    onLine(line);

    // The quantity moves the stock once.
    typeCell("MENGE", "3");
    EXPECT_EQ(lineValue(line, "MENGE"), 3);
    EXPECT_EQ(lineValue(line, "GESAMT"), 37.5);
    EXPECT_EQ(stock(kNovel), before - 3);
    EXPECT_EQ(headerValue(551, "SUMME"), 37.5);
    onLine(line);

    // The total refuses; its column shows the sum in the footer.
    enterCell("GESAMT");
    EXPECT_FALSE(openEditorField());
    EXPECT_TRUE(cell(columnOf("GESAMT"))->IsNumTotalDisp.toBool());

    // The text column passes on to the next cell, whose editor opens.
    enterCell("TEXT");
    auto next = openEditorField();
    ASSERT_TRUE(next);
    EXPECT_TRUE(xb::upperUtf8(next->m(zem::GM::OrgField).toStr()).ends_with("MENGE"));
    press(next, Qt::Key_Escape);

    // No cell of a text line is edited.
    onLine(textLine);
    for (const char* name : {"ARTNR", "MENGE", "VK", "TEXT", "GESAMT"}) {
        SCOPED_TRACE(name);
        enterCell(name);
        EXPECT_FALSE(openEditorField());
    }
    EXPECT_EQ(stock(kNovel), before - 3);
}

// A price or a quantity whose line total, or whose document sum, does not fit its field (N 12 2) is
// refused as typed: message 2705 names the field, the line (price, quantity, totals), the stock and the
// header's sum stay as they were.
TEST_F(LineEditorTest, ACellWhoseTotalsDoNotFitIsRefused)
{
    w32test::BoxTexts box;
    const struct {
        const char* name;
        std::vector<std::pair<const char*, Value>> line;   // the edited line before
        std::vector<std::pair<const char*, Value>> other;  // a second line of the document, if any
        const char* cellName;
        const char* typed;
        const char* named;
    } cases[] = {
        {"price 9,999,999 x 1,000", {{"MENGE", Value(1000)}, {"VK", Value(10)}}, {}, "VK", "9999999", "GESAMT"},
        {"quantity 1,000 x 9,999,999", {{"MENGE", Value(1)}, {"VK", Value(9999999)}}, {}, "MENGE", "1000", "GESAMT"},
        {"a line that fits, a document sum that does not",
         {{"MENGE", Value(1)}, {"VK", Value(10)}},
         {{"MENGE", Value(1)}, {"VK", Value(950000000)}},
         "VK",
         "60000000",
         "SUMME"},
    };
    const double before = stock(kNovel);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = newDocument(551);
        const std::string header = headers.at(551);
        // The document as its totals left it: each line's total, the header's sum.
        double sum = 0;
        const auto lineOf = [&](const std::vector<std::pair<const char*, Value>>& values) {
            const uint32_t rec = articleLine(key, kNovel, "1001");
            area(lines).goTo(rec);
            double quantity = 0, price = 0;
            for (const auto& [name, v] : values) {
                set(lines, {{name, v}});
                (std::string(name) == "MENGE" ? quantity : price) = v.toNum();
            }
            set(lines, {{"GESAMT", Value(quantity * price)}});
            sum += quantity * price;
            return rec;
        };
        if (!c.other.empty())
            lineOf(c.other);
        const uint32_t line = lineOf(c.line);
        set(header, {{"SUMME", Value(sum)}});
        showNewest(551);
        onLine(line);
        const double stockBefore = stock(kNovel);
        std::map<std::string, double> was;
        for (const char* f : {"VK", "MENGE", "GESAMT", "GESAMTB"})
            was[f] = lineValue(line, f);
        shown.clear();
        typeCell(c.cellName, c.typed);
        if (auto f = openEditorField())
            press(f, Qt::Key_Escape);
        EXPECT_EQ(shown, std::vector<int>{zem::msg::ValueTooLarge});
        EXPECT_NE(box.last.find(c.named), std::string::npos) << box.last;
        for (const auto& [f, v] : was)
            EXPECT_EQ(lineValue(line, f.c_str()), v) << f;
        EXPECT_EQ(headerValue(551, "SUMME"), sum);
        EXPECT_EQ(stock(kNovel), stockBefore);
    }
    EXPECT_EQ(stock(kNovel), before) << "no stock moved by a refused quantity";
}

// The status column and a computed column take no input, by Enter or by a key typed into them.
TEST_F(LineEditorTest, StatusAndComputedColumnsTakeNoInput)
{
    addColumns(552, {{"PSTATUS", "", "Status"}, {"Round(WPOSTEN->VK*2, 2)", "@Z 99,999.99", "Doppelt"}});
    const std::string key = newDocument(551);
    const uint32_t line = articleLine(key, kNovel, "1001", 2);
    set(lines, {{"PSTATUS", Value("AB")}});
    openDocumentList(551);
    openEditor(551);
    onLine(line);
    for (const char* name : {"PSTATUS", "*2, 2)"}) {
        SCOPED_TRACE(name);
        enterCell(name);
        EXPECT_FALSE(openEditorField());
        press(browse, Qt::Key_7);
        EXPECT_FALSE(openEditorField());
    }
    EXPECT_EQ(lineText(line, "PSTATUS"), "AB");
    EXPECT_EQ(lineValue(line, "VK"), 10);
    EXPECT_EQ(lineValue(line, "MENGE"), 2);
    // The other cells of the line are still edited.
    enterCell("VK");
    auto f = openEditorField();
    ASSERT_TRUE(f);
    press(f, Qt::Key_Escape);
}

// --- Article entry -------------------------------------------------------------------------------------

TEST_F(LineEditorTest, TheArticleTypedIntoALine)
{
    struct Case {
        const char* name;
        const char* typed;
        const char* ref;        // the article the line holds afterwards
        double quantityBefore;  // of the novel already on the line
        const char* mitMwSt;
        int nr;
        double vk;
        const char* text;
        bool message;
    };
    const Case cases[] = {
        {"lower case", "lx-1003", kHistory, 0, "N", 551, 32.71,
         "Geschichte der Lausitz. Von den Anfängen bis heute, mit 120 Abbildungen", false},
        {"a prefix", "100", kNovel, 0, "N", 551, 20.56, "Die Stadt am Fluss. Roman, gebunden mit Schutzumschlag", false},
        {"the same number", "1001", kNovel, 2, "N", 551, 10, "Ein Buch", false},
        {"unknown", "999999", kNovel, 2, "N", 551, 10, "Ein Buch", true},
        {"replacing a quantity", "1002", kStories, 4, "N", 551, 11.12,
         "Schöne Grüße aus Görlitz. Erzählungen, Taschenbuch", false},
        {"gross", "1002", kStories, 0, "J", 551, 11.90, "Schöne Grüße aus Görlitz. Erzählungen, Taschenbuch", false},
    };
    setArticle(kHistory, {{"ARTNR", Value("LX-1003")}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = newDocument(c.nr, {{"MITMWST", Value(c.mitMwSt)}, {"RABPCT", Value(5)}});
        const uint32_t line = articleLine(key, kNovel, "1001", c.quantityBefore);
        const double novel = stock(kNovel) - c.quantityBefore, stories = stock(kStories);
        // The quantity on the line has moved its stock already.
        setArticle(kNovel, {{"BESTAND", Value(novel)}});
        if (!list)
            openDocumentList(c.nr);
        area(headers.at(c.nr)).goBottom();
        listBrowse->refreshAll();
        listBrowse->forceStable();
        zem::MskDisp(Value(std::to_string(c.nr)));
        if (!editor)
            openEditor(c.nr);
        settle();
        area(lines).goTo(line);
        browse->refreshAll();
        browse->forceStable();
        shown.clear();
        typeCell("ARTNR", c.typed);
        EXPECT_EQ(!shown.empty() && shown.front() == kArticleUnknown, c.message);
        EXPECT_EQ(xb::trimBlanks(lineText(line, "DATAREFNRA")), c.ref);
        EXPECT_NEAR(lineValue(line, "VK"), c.vk, 1e-9);
        EXPECT_EQ(lineText(line, "TEXT"), c.text);
        const bool replaced = std::string(c.ref) != kNovel || std::string(c.typed) == "100";
        if (replaced) {
            EXPECT_EQ(lineValue(line, "MENGE"), 0);
            EXPECT_EQ(lineValue(line, "GESAMT"), 0);
            EXPECT_EQ(lineValue(line, "RABATT"), 5);
            EXPECT_EQ(stock(kNovel), novel + c.quantityBefore) << "the former quantity is back";
            EXPECT_EQ(headerValue(c.nr, "SUMME"), 0);
        } else {
            EXPECT_EQ(lineValue(line, "MENGE"), c.quantityBefore);
            EXPECT_EQ(stock(kNovel), novel);
        }
        EXPECT_EQ(stock(kStories), stories);
        if (auto f = openEditorField())
            press(f, Qt::Key_Escape);
    }
}


// A number no article has: the message, and the article cell opens again on the line's number, ready for
// another; the one typed then is taken.
TEST_F(LineEditorTest, AnUnknownNumberOpensTheArticleCellAgain)
{
    const std::string key = newDocument(551);
    const uint32_t line = articleLine(key, kNovel, "1001", 2);
    const double novel = stock(kNovel);
    openDocumentList(551);
    openEditor(551);
    onLine(line);
    shown.clear();
    typeCell("ARTNR", "999999");
    EXPECT_EQ(shown, (std::vector<int>{kArticleUnknown}));
    auto f = openEditorField();
    ASSERT_TRUE(f) << "the article cell is open again";
    EXPECT_TRUE(xb::upperUtf8(f->m(zem::GM::OrgField).toStr()).ends_with("ARTNR"));
    EXPECT_EQ(xb::trimBlanks(f->editBuffer()), "1001");
    EXPECT_EQ(xb::trimBlanks(lineText(line, "DATAREFNRA")), kNovel);
    EXPECT_EQ(lineValue(line, "MENGE"), 2);
    EXPECT_EQ(stock(kNovel), novel);
    retype(f, "1002");
    EXPECT_EQ(xb::trimBlanks(lineText(line, "DATAREFNRA")), kStories);
    EXPECT_EQ(stock(kNovel), novel + 2);
    EXPECT_EQ(shown, (std::vector<int>{kArticleUnknown}));
    if (auto open = openEditorField())
        press(open, Qt::Key_Escape);
}

// Another workstation holds the line: a new article typed changes nothing (the lock's message), the cell
// shows the line's number again, stock and totals stay; once the line is free the article is replaced.
TEST_F(LineEditorTest, ALineHeldByAnotherWorkstationKeepsItsArticle)
{
    const std::string key = newDocument(551, {{"SUMME", Value(20)}});
    const uint32_t line = articleLine(key, kNovel, "1001", 2);
    set(lines, {{"GESAMT", Value(20)}});
    const double novel = stock(kNovel), stories = stock(kStories);
    openDocumentList(551);
    openEditor(551);
    onLine(line);
    shown.clear();
    {
        oxa::test::HeldElsewhere other(area(lines).path(), line);
        ASSERT_TRUE(other.held());
        typeCell("ARTNR", "1002");
        EXPECT_EQ(shown, (std::vector<int>{102}));
        EXPECT_EQ(xb::trimBlanks(lineText(line, "DATAREFNRA")), kNovel);
        EXPECT_EQ(xb::trimBlanks(lineText(line, "ARTNR")), "1001");
        EXPECT_EQ(lineValue(line, "MENGE"), 2);
        EXPECT_EQ(lineValue(line, "GESAMT"), 20);
        EXPECT_EQ(stock(kNovel), novel);
        EXPECT_EQ(stock(kStories), stories);
        EXPECT_EQ(headerValue(551, "SUMME"), 20);
        if (auto f = openEditorField()) {
            EXPECT_EQ(xb::trimBlanks(f->editBuffer()), "1001");
            press(f, Qt::Key_Escape);
        }
    }
    onLine(line);
    typeCell("ARTNR", "1002");
    EXPECT_EQ(xb::trimBlanks(lineText(line, "DATAREFNRA")), kStories);
    EXPECT_EQ(lineValue(line, "MENGE"), 0);
    EXPECT_EQ(stock(kNovel), novel + 2);
    EXPECT_EQ(headerValue(551, "SUMME"), 0);
    if (auto f = openEditorField())
        press(f, Qt::Key_Escape);
}

// Prices and texts by kind, article and the customer's language.
TEST_F(LineEditorTest, PriceAndTextOfTheNewArticle)
{
    setArticle(kStories, {{"SPENDE", Value("J")}});
    setArticle(kHistory, {{"ARTBEZM", Value("")}, {"ARTBEZ1", Value("Geschichte")}, {"ARTBEZ2", Value("der Lausitz")}});
    ASSERT_TRUE(NeAppend(Value(texts)));
    set(texts, {{"ZUGRIFF", Value(kNovel)}, {"SPRACHE", Value("ENG")}, {"TEXT", Value("The Town on the River")}});
    struct Case {
        const char* name;
        int nr;
        const char* typed;
        const char* language;
        double vk;
        const char* text;
    };
    const Case cases[] = {
        {"donation on an invoice", 551, "1002", "", 11.12, "Schöne Grüße aus Görlitz. Erzählungen, Taschenbuch"},
        {"donation on a credit note", 554, "1002", "", 11.12, "Schöne Grüße aus Görlitz. Erzählungen, Taschenbuch"},
        {"donation on a delivery note", 520, "1002", "", 11.90, "Schöne Grüße aus Görlitz. Erzählungen, Taschenbuch"},
        {"two description lines", 551, "1003", "", 35.00, "Geschichte\r\nder Lausitz"},
        {"one description line", 551, "1005", "", 17.00, "Pilze sammeln im Spreewald"},
        {"a language text", 551, "1001", "eng", 22.00, "The Town on the River"},
        {"a language without text", 551, "1001", "FRA", 22.00, "Die Stadt am Fluss. Roman, gebunden mit Schutzumschlag"},
    };
    setArticle("0000000204", {{"ARTBEZM", Value("")}, {"ARTBEZ2", Value("")}});
    area(addresses).goTop();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(addresses, {{"SPRACHE", Value(c.language)}});
        const std::string key = newDocument(c.nr, {{"MITMWST", Value("J")}});
        const uint32_t line = addLine(key, {{"TEXT", Value("")}});
        showNewest(c.nr);
        onLine(line);
        typeCell("ARTNR", c.typed);
        EXPECT_NEAR(lineValue(line, "VK"), c.vk, 1e-9);
        EXPECT_EQ(lineText(line, "TEXT"), c.text);
    }

    // Nothing to describe the article: the text window of the line opens.
    setArticle(kHistory, {{"ARTBEZ1", Value("")}, {"ARTBEZ2", Value("")}});
    const std::string key = newDocument(551);
    const uint32_t line = addLine(key, {{"TEXT", Value("")}});
    showNewest(551);
    onLine(line);
    EXPECT_FALSE(textWindowOpen("551_POSTEN"));
    typeCell("ARTNR", "1003");
    EXPECT_EQ(xb::trimBlanks(lineText(line, "DATAREFNRA")), kHistory);
    EXPECT_TRUE(textWindowOpen("551_POSTEN"));
}

// Page Down in the empty article cell makes a text line; an empty new line left is freed.
TEST_F(LineEditorTest, PageDownMakesATextLineAndAnEmptyLineLeftIsFreed)
{
    const std::string key = newDocument(551);
    const uint32_t first = articleLine(key, kNovel, "1001");
    const uint32_t second = articleLine(key, kStories, "1002");
    openDocumentList(551);
    openEditor(551);
    onLine(second);

    // A new line before the second, its article cell open: Page Down makes it a text line.
    ASSERT_TRUE(WposInsert(Value(551)).isBlock());
    settle();
    const uint32_t inserted = area(lines).recNo();
    ASSERT_NE(inserted, second);
    auto f = openEditorField();
    ASSERT_TRUE(f);
    press(f, Qt::Key_PageDown);
    EXPECT_TRUE(get(lines, "PTEXT").toBool());
    EXPECT_EQ(lineText(inserted, "NUMMER"), key);
    EXPECT_TRUE(textWindowOpen("551_POSTEN"));
    EXPECT_EQ(linesOf(key), 3);

    // On a line with an article Page Down in the emptied cell only brings the number back.
    onLine(first);
    typeCell("ARTNR", " ", Qt::Key_PageDown);
    EXPECT_FALSE(lineValue(first, "PTEXT"));
    EXPECT_EQ(xb::trimBlanks(lineText(first, "ARTNR")), "1001");
    if (auto open = openEditorField())
        press(open, Qt::Key_Escape);

    // A new line at the end left with Esc is freed; the cursor stands on the line before it.
    onLine(second);
    set(headers.at(551), {{"LPOSITION", Value(2000.0 * positions)}});
    const Value add = zem::MskGetNewAlterFunc(Value("551_POSTEN"));
    ASSERT_TRUE(add.isBlock());
    xb::evalBlock(add);
    settle();
    const uint32_t added = area(lines).recNo();
    EXPECT_EQ(linesOf(key), 4);
    f = openEditorField();
    ASSERT_TRUE(f);
    press(f, Qt::Key_Escape);
    EXPECT_EQ(linesOf(key), 3);
    EXPECT_EQ(xb::trimBlanks(lineText(added, "NUMMER")), kFreedKey);
    EXPECT_EQ(area(lines).recNo(), second);

    // The text line's article cell left empty keeps the line.
    onLine(inserted);
    EXPECT_EQ(linesOf(key), 3);
    EXPECT_EQ(lineText(inserted, "NUMMER"), key);
}

// F1 in the article cell chooses from the article list; Enter then takes the chosen article.
TEST_F(LineEditorTest, TheArticleCellChoosesFromTheArticleList)
{
    const std::string key = newDocument(551);
    const uint32_t line = addLine(key, {{"TEXT", Value("")}});
    openDocumentList(551);
    openEditor(551);
    onLine(line);
    enterCell("ARTNR");
    auto f = openEditorField();
    ASSERT_TRUE(f);
    press(f, Qt::Key_F1);
    auto pick = zem::XbpZemBrowse::of(zem::MskGetTb(Value("560")));
    ASSERT_TRUE(pick);
    press(pick, Qt::Key_Return);
    f = openEditorField();
    ASSERT_TRUE(f);
    const std::string chosen = xb::trimBlanks(f->editBuffer());
    ASSERT_FALSE(chosen.empty());
    press(f, Qt::Key_Return);
    EXPECT_EQ(xb::trimBlanks(lineText(line, "ARTNR")), chosen);
    EXPECT_FALSE(xb::trimBlanks(lineText(line, "DATAREFNRA")).empty());
}

// The footer: the document's warehouse and the article's stock there; a text line shows nothing.
TEST_F(LineEditorTest, TheFooterShowsTheWarehouseAndItsStock)
{
    setArticle(kNovel, {{"BESTAND3", Value(77)}});
    const std::string key = newDocument(551, {{"DLAGER", Value(3)}});
    articleLine(key, kNovel, "1001");
    addLine(key, {{"PTEXT", Value(true)}, {"TEXT", Value("Nur Text")}});
    openDocumentList(551);
    openEditor(551);
    EXPECT_EQ(footerTexts(), (std::vector<std::string>{" 3", "    77"}));
    press(browse, Qt::Key_Down);
    EXPECT_EQ(footerTexts(), (std::vector<std::string>{"", ""}));
    press(browse, Qt::Key_Up);
    EXPECT_EQ(footerTexts(), (std::vector<std::string>{" 3", "    77"}));
}

// The footer of the column "Gesamt" sums what the lines' totals hold after each edit, a discount's too,
// without a print run in between.
TEST_F(LineEditorTest, TheTotalsFooterFollowsEachEdit)
{
    const std::string key = newDocument(551);
    const uint32_t first = addLine(key, {{"ARTNR", Value("1001")}, {"DATAREFNRA", Value(kNovel)}, {"VK", Value(10)},
                                         {"MENGE", Value(2.0)}, {"GESAMT", Value(20.0)}, {"TEXT", Value("Ein Buch")}});
    const uint32_t second = addLine(key, {{"ARTNR", Value("1002")}, {"DATAREFNRA", Value(kStories)},
                                          {"VK", Value(10)}, {"MENGE", Value(1.0)}, {"GESAMT", Value(10.0)},
                                          {"TEXT", Value("Noch ein Buch")}});
    openDocumentList(551);
    openEditor(551);
    const auto footer = [&] {
        settle();
        return xb::trimBlanks(cell(columnOf("GESAMT"))->footing()->getCell(1).toStr());
    };
    const struct {
        const char* what;
        uint32_t line;
        const char* field;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"a discount of 10 % on the second line", second, "RABATT", "10", "29,00"},
        {"the first line's quantity", first, "MENGE", "3", "39,00"},
        {"the discount taken back", second, "RABATT", "0", "40,00"},
        {"a discount of 12.5 % on the first line", first, "RABATT", "12,5", "36,25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        onLine(c.line);
        typeCell(c.field, c.typed);
        settle();
        EXPECT_EQ(footer(), c.shown);
        EXPECT_EQ(headerValue(551, "SUMME"), std::stod(std::string(c.shown).replace(std::string(c.shown).find(','), 1, ".")));
    }
}

// A discount over 100 % is refused in its cell with a message; up to 100 % it is taken.
TEST_F(LineEditorTest, ADiscountOverAHundredPercentIsRefused)
{
    const std::string key = newDocument(551);
    const uint32_t rec = addLine(key, {{"ARTNR", Value("1001")}, {"DATAREFNRA", Value(kNovel)}, {"VK", Value(10)},
                                       {"MENGE", Value(2.0)}, {"GESAMT", Value(20.0)}, {"TEXT", Value("Ein Buch")}});
    openDocumentList(551);
    openEditor(551);
    const struct {
        const char* typed;
        std::vector<int> messages;
        double rabatt, gesamt;
    } cases[] = {
        {"150", {kDiscountTooLarge}, 0, 20},
        {"100,01", {kDiscountTooLarge}, 0, 20},
        {"25", {}, 25, 15},
        {"100", {}, 100, 0},
        {"250", {kDiscountTooLarge}, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        onLine(rec);
        shown.clear();
        typeCell("RABATT", c.typed);
        settle();
        if (openEditorField())
            press(openEditorField(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(lineValue(rec, "RABATT"), c.rabatt);
        EXPECT_EQ(lineValue(rec, "GESAMT"), c.gesamt);
    }
}

// Pictures of the invoice, credit-note and delivery-note line windows and of the archive's view.
TEST_F(LineEditorTest, Gallery)
{
    struct Shot {
        int nr;
        bool history;
        const char* file;
    };
    for (const Shot& s : {Shot{551, false, "documents_lines_invoice.png"}, Shot{554, false, "documents_lines_credit.png"},
                          Shot{520, false, "documents_lines_delivery.png"}}) {
        SCOPED_TRACE(s.file);
        const std::string key = newDocument(s.nr);
        articleLine(key, kNovel, "1001", 2);
        articleLine(key, kStories, "1002", 1);
        addLine(key, {{"PTEXT", Value(true)}, {"TEXT", Value("Lieferung frei Haus")}});
        showNewest(s.nr);
        editor->setSize({800, 400});
        settle();
        const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/")) + s.file;
        ASSERT_TRUE(editor->widget()->grab().save(path));
        EXPECT_GT(QFileInfo(path).size(), 2000);
    }
    // The archive's view: the delivery-note window without menu and rights.
    editor->post(xb::xbe::P_Close);
    settle();
    zem::Mskdel(Value("520_POSTEN"), Value(521));
    settle();
    openEditor(520, true);
    editor->setSize({800, 400});
    settle();
    const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/documents_lines_history.png"));
    ASSERT_TRUE(editor->widget()->grab().save(path));
    EXPECT_GT(QFileInfo(path).size(), 2000);
}

}  // namespace
}  // namespace w32test
