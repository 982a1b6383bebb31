// The article list on a new installation with its eight demo books: opening, the search field, the pick
// list, a table another process holds, a new article's defaults, the net price from a typed gross price,
// PDFs dropped on a row and deleted again, and the names that do nothing.
#include "W32/articles/articlelist.h"
#include "W32/articles/articleservices.h"
#include "W32/articles/emptyentries.h"
#include "W32/tests/articlesfixture.h"
#include "W32/tests/searchproposals.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/registry/maskinput.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/dragdrop.h"
#include "platform/xbp/menu.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
using zem::ZM;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace fsys = std::filesystem;

class ArticleList : public w32test::ArticleSession {
protected:
    void SetUp() override
    {
        w32test::ArticleSession::SetUp();
        // The texts of boxes too: the attaching shows two texts without a number.
        zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            texts.push_back(box.text);
            return answer;
        });
    }
    // Files dropped on the browse as a file manager drops them.
    static void drop(const std::vector<std::string>& files)
    {
        auto b = browse();
        ASSERT_TRUE(b && b->widget());
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string& f : files)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
        mime.setUrls(urls);
        const QPoint at = b->widget()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b->widget(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b->widget(), &dropped);
        settle();
    }
    static std::string valueOf(const std::shared_ptr<zem::XbpGet>& f) { return xb::trimBlanks(f->editBuffer()); }

    std::vector<std::string> texts;
};

// A lookup that passes a fifth argument, as the calling screens do.
Value lookupWithField(xb::Args a)
{
    Value args[] = {xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3), Value("ISBN")};
    return xb::callFunction("Wartikel", xb::Args(args));
}

TEST_F(ArticleList, OpensOnceWithItsTablesInTheirSlotsRightsAndMenus)
{
    const int before = openAreas();
    open();
    auto l = list();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getTitle(), "Artikel-Nrn.");
    const struct {
        int slot;
        const char* table;
        const char* dir;
        const char* order;
    } tables[] = {{8, "Wartikel", "G", "WAAN"}, {30, "Pkosten", nullptr, "PKDREFA"},
                 {26, "WKumsatz", nullptr, "WKUKMOJA"}, {7, "WPosten", nullptr, "WPNRART"}};
    for (const auto& s : tables) {
        SCOPED_TRACE(s.table);
        const Value a = zem::MskAliasget(Value(560), Value(s.slot));
        ASSERT_TRUE(a.isString());
        dbe::WorkArea* wa = dbe::areaByAlias(a.asStr());
        ASSERT_TRUE(wa);
        EXPECT_EQ(xb::upperAscii(wa->path()),
                  xb::upperAscii(zem::GenFname(s.table, s.dir ? Value(s.dir) : Value(), Value("D"))));
        dbe::OrderLayer* orders = dbe::OrderLayer::of(*wa);
        ASSERT_TRUE(orders && orders->focus() > 0);
        EXPECT_EQ(xb::upperAscii(orders->orderName(orders->focus())), s.order);
    }
    EXPECT_EQ(zem::MskAliasget(Value(560), Value(8)).toStr(), alias());
    EXPECT_EQ(area()->lastRec(), 8u) << "the demo books";
    auto b = browse();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->m(TB::TBRights).toStr(), zem::GetKeyRights("50002"));
    EXPECT_EQ(b->m(TB::TBRights).toStr().find('\r'), std::string::npos);
    EXPECT_EQ(b->m(TB::TbMAske).toStr(), "560M");
    EXPECT_TRUE(b->dropZone);
    EXPECT_TRUE(l->m(ZM::ZemStatusrowFilter).isObject()) << "the status row";
    ASSERT_TRUE(window("560M")) << "the record mask beside the list";
    std::vector<std::string> menus;
    for (int i = 1; l->menuBar() && i <= l->menuBar()->numItems(); ++i)
        if (auto sub = std::dynamic_pointer_cast<xbp::XbpMenuBase>(xbp::partFromValue(l->menuBar()->getItem(i)[0])))
            menus.push_back(sub->title);
    EXPECT_EQ(std::count(menus.begin(), menus.end(), "Aus~wertungen"), 1) << "with the tax parameters";
    EXPECT_EQ(std::count(menus.begin(), menus.end(), "~Bearbeiten"), 1) << "with the list print \"Liste\"";

    // A second call, by either spelling, fronts the list: one window, nothing opened twice.
    xb::callFunction("Wartikel", xb::Args());
    settle();
    EXPECT_EQ(list(), l);
    EXPECT_EQ(zem::MskAliasget(Value(560)).arrayLen(), 4u);
    const int open = openAreas();
    press(b, Qt::Key_Escape);
    EXPECT_FALSE(list());
    EXPECT_LT(openAreas(), open);
    EXPECT_EQ(openAreas(), before);
    EXPECT_TRUE(zem::MskAliasget(Value(560)).isNil());
}


// A click into the search field, the text typed and Enter seek in the list's order: by article number,
// and by description once that order is chosen.
TEST_F(ArticleList, TheSearchFieldFindsByNumberAndByDescription)
{
    open();
    ASSERT_TRUE(list());
    const struct {
        const char* order;
        const char* typed;
        const char* found;
    } cases[] = {{nullptr, "1012", "1012"}, {nullptr, "102", "1021"}, {"Bezeichnung", "PILZE", "1005"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        if (c.order)
            browse()->TBSetIndex(Value(c.order), Value(true));
        list()->widget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(list()->widget(), 30'000));
        press(browse(), Qt::Key_Home);
        // A click into the search field, as the user starts a search.
        auto search = xbp::partFromValue(browse()->m(TB::TBSearchget));
        ASSERT_TRUE(search && search->isVisible());
        QTest::mouseClick(search->widget()->window()->windowHandle(), Qt::LeftButton, {},
                          search->widget()->mapTo(search->widget()->window(), QPoint(4, search->widget()->height() / 2)));
        settle();
        type(search, c.typed);
        QTest::keyClick(keytest::keyWindow(list()->widget()), Qt::Key_Return);
        settle();
        EXPECT_EQ(current("ARTNR"), c.found);
        // The list has the focus again: Alt+M shows the row found in the record mask.
        press(browse(), Qt::Key_M, Qt::AltModifier);
        auto m = window("560M");
        ASSERT_TRUE(m && m->isVisible());
        EXPECT_EQ(xb::trimBlanks(field(*m->drawingArea(), "ARTNR")->editBuffer()), c.found);
        press(m, Qt::Key_Escape);
    }
}

// Typing a description into the list in description order: the search field proposes the articles whose
// description starts with it and keeps every key typed after them; Enter on a proposal goes to that
// article (Down first for the second one), whose record mask Alt+M then opens; Esc closes only them.
TEST_F(ArticleList, TheSearchFieldProposesDescriptionsWhileTyping)
{
    open();
    auto l = list();
    ASSERT_TRUE(l);
    browse()->TBSetIndex(Value("Bezeichnung"), Value(true));
    l->widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(l->widget(), 30'000));
    const w32test::SearchProposals search(l->widget(), *browse());
    ASSERT_TRUE(search.usable());
    auto proposed = [&](const char* start) {
        const auto all = search.items();
        return std::count_if(all.begin(), all.end(), [&](const std::string& t) { return xb::upperUtf8(t).starts_with(start); });
    };

    search.typeInto("pil");
    EXPECT_EQ(search.typed(), "pil") << "no key lost to the proposals";
    EXPECT_TRUE(search.open());
    EXPECT_EQ(proposed("PILZE SAMMELN"), 1) << ::testing::PrintToString(search.items());
    search.key(Qt::Key_Return);
    EXPECT_FALSE(search.open());
    EXPECT_EQ(current("ARTNR"), "1005");

    // Two descriptions start alike: Down to the audio book, Enter; Alt+M shows it at once.
    press(browse(), Qt::Key_Home);
    search.typeInto("die");
    EXPECT_EQ(search.typed(), "die");
    EXPECT_EQ(proposed("DIE STADT AM FLUSS"), 2) << ::testing::PrintToString(search.items());
    search.downTo(QStringLiteral("Hörbuch"));
    search.key(Qt::Key_Return);
    EXPECT_FALSE(search.open());
    EXPECT_EQ(current("ARTNR"), "1012");
    press(browse(), Qt::Key_M, Qt::AltModifier);
    auto m = window("560M");
    ASSERT_TRUE(m && m->isVisible()) << "Alt+M right after the search";
    EXPECT_EQ(xb::trimBlanks(field(*m->drawingArea(), "ARTNR")->editBuffer()), "1012");
    press(m, Qt::Key_Escape);

    search.typeInto("g");
    EXPECT_TRUE(search.open());
    search.key(Qt::Key_Escape);
    EXPECT_FALSE(search.open());
    EXPECT_TRUE(list()) << "Esc closed the proposals, not the list";
}

// A blank typed into the search field is text: the letter typed after it goes behind it, and a search of
// several words finds its row, in the address list by "Name" and in the article list by "Bezeichnung";
// typed one key per round of events and all at once as a fast typist does.
TEST_F(ArticleList, TheSearchFieldKeepsTheBlanksTyped)
{
    xb::callFunction("Adressen", xb::Args());
    settle();
    open();
    const struct {
        const char* mask;
        const char* order;
        const char* typed;  // keys in lower case, as QTest types letters
        const char* field;
        const char* found;
    } cases[] = {
        {"2000", "Name", "buchhandlung m", "NAME", "Buchhandlung Müller & Söhne"},
        {"2000", "Name", "buchhandlung h", "NAME", "Buchhandlung Hübner am Graben"},
        {"2000", "Name", "buchhandlung am d", "NAME", "Buchhandlung am Dom"},
        {"560", "Bezeichnung", "die s", "ARTBEZ1", "Die Stadt am Fluss"},
        {"560", "Bezeichnung", "die stadt am fluss (", "ARTBEZ1", "Die Stadt am Fluss (Hörbuch)"},
        {"560", "Bezeichnung", "das jahr d", "ARTBEZ1", "Das Jahr der Kraniche"},
    };
    for (bool fast : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + (fast ? ", fast" : ", one key per round"));
            auto l = window(c.mask);
            auto b = XbpZemBrowse::of(zem::MskGetTb(Value(c.mask)));
            ASSERT_TRUE(l && b);
            b->TBSetIndex(Value(c.order), Value(true));
            l->widget()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(l->widget(), 30'000));
            press(b, Qt::Key_End);
            const w32test::SearchProposals search(l->widget(), *b);
            ASSERT_TRUE(search.usable());
            shown.clear();
            fast ? search.typeFast(c.typed) : search.typeInto(c.typed);
            EXPECT_EQ(search.typed(), c.typed);
            search.key(Qt::Key_Return);
            EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
            dbe::WorkArea* wa = dbe::areaByAlias(l->cargo[2].toStr());
            ASSERT_TRUE(wa);
            EXPECT_EQ(xb::trimBlanks(wa->fieldGet(wa->fieldPos(c.field)).toStr()), c.found);
        }
}

// F1 in a field: the pick list with the Enter character and the caller waiting; Enter hands back the
// current ARTNR whatever fifth argument the lookup passes, Esc leaves the field as it was.
TEST_F(ArticleList, PickListHandsBackTheArticleNumber)
{
    xb::registerFunction("TestArtikelIsbn", &lookupWithField);
    const struct {
        const char* lookup;
        Qt::Key key;
        const char* chosen;
    } cases[] = {{"Wartikel", Qt::Key_Return, "1003"},
                 {"TestArtikelIsbn", Qt::Key_Return, "1005"},
                 {"Wartikel", Qt::Key_Escape, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lookup) + (c.key == Qt::Key_Escape ? " Esc" : " Enter"));
        auto f = callerField(c.lookup);
        press(f, Qt::Key_F1);
        ASSERT_TRUE(list());
        EXPECT_NE(browse()->m(TB::TBRights).toStr().find('\r'), std::string::npos) << "the Enter character";
        EXPECT_FALSE(caller->isEnabled()) << "the caller waits";
        if (auto search = window("560S"))
            search->destroy();
        if (*c.chosen)
            toArticle(c.chosen);
        press(browse(), c.key);
        EXPECT_FALSE(list()) << "the pick list closed";
        EXPECT_TRUE(caller->isEnabled());
        EXPECT_EQ(valueOf(f), c.chosen);
        EXPECT_EQ(caller->m(ZM::zemModalCounter).toNum(), 0) << "disabled and released once";
        caller->destroy();
        settle();
    }

    // A positioning block that leaves the list at end of file puts it on its first article.
    auto f = callerField("Wartikel");
    const Value toEof(xb::makeBlock([](xb::Args) {
        dbe::DbGoBottom();
        dbe::DbSkip(1);
        return Value();
    }));
    w32::articles::Wartikel(Value(f), Value(caller), toEof, Value(kCallerMask));
    settle();
    ASSERT_TRUE(list());
    EXPECT_EQ(current("ARTNR"), "1001");
    if (auto search = window("560S"))
        search->destroy();
    press(browse(), Qt::Key_Return);
    EXPECT_EQ(valueOf(f), "1001");
    EXPECT_TRUE(caller->isEnabled());
}

// An open list is switched into a pick list and back: the same window; afterwards Enter opens the
// record mask again instead of handing anything back.
TEST_F(ArticleList, AnOpenListServesAsPickListAndReturnsToItsListMode)
{
    auto f = callerField("Wartikel");
    open();
    auto l = list();
    ASSERT_TRUE(l);
    const int areas = openAreas();
    press(f, Qt::Key_F1);
    EXPECT_EQ(list(), l);
    EXPECT_FALSE(caller->isEnabled());
    if (auto search = window("560S"))
        search->destroy();
    EXPECT_LE(openAreas(), areas + 1) << "at most the search dialog's own";
    toArticle("1014");
    press(browse(), Qt::Key_Return);
    EXPECT_EQ(valueOf(f), "1014");
    ASSERT_EQ(list(), l);
    EXPECT_TRUE(caller->isEnabled());
    f->SetData(Value(""));
    press(browse(), Qt::Key_Return);
    EXPECT_EQ(valueOf(f), "");
}

// A table of the list held exclusively by another process: no window, no table left open; a pick list
// ends at once and its caller stays usable.
TEST_F(ArticleList, ATableHeldElsewhereOpensNoWindowAndLeavesTheCallerUsable)
{
    const int before = openAreas();
    oxa::test::HeldElsewhere other(zem::GenFname("WPosten", Value(), Value("D")));
    ASSERT_TRUE(other.held());
    for (const bool pick : {false, true}) {
        SCOPED_TRACE(pick ? "pick list" : "list");
        shown.clear();
        std::shared_ptr<zem::XbpGet> f;
        if (pick) {
            f = callerField("Wartikel");
            press(f, Qt::Key_F1);
        } else {
            open();
        }
        EXPECT_FALSE(list());
        EXPECT_EQ(openAreas(), before);
        EXPECT_TRUE(zem::MskAliasget(Value(560)).isNil());
        EXPECT_FALSE(shown.empty()) << "the failed open is reported";
        if (pick) {
            EXPECT_TRUE(caller->isEnabled());
            caller->destroy();
            settle();
        }
    }
}

// "Neu" gives a new article the defaults; a copy keeps the flags and VAT kind of its original.
TEST_F(ArticleList, ANewArticleGetsItsDefaultsAndACopyKeepsItsOriginals)
{
    open();
    ASSERT_TRUE(list());
    const uint32_t records = area()->lastRec();
    press(browse(), Qt::Key_N, Qt::AltModifier);
    ASSERT_EQ(area()->lastRec(), records + 1);
    area()->goTo(records + 1);
    const std::pair<const char*, const char*> flags[] = {{"MWST", "1"},     {"VERPROV", "N"},   {"RABATTF", "J"},
                                                         {"LAGER", "J"},    {"SERIENNR", "N"},  {"AHISTORIE", "J"},
                                                         {"ROHGEWINN", "J"}, {"ARTNR", ""},      {"VK", "0.00"},
                                                         {"BESTAND", "0"}};
    for (const auto& [field, value] : flags)
        EXPECT_EQ(current(field), value) << field;
    EXPECT_EQ(current("DATAREFNR").size(), 10u);
    if (auto m = window("560M"))
        press(m, Qt::Key_Escape);

    // The copy of a book at 7 % that is kept out of the statistics.
    toArticle("1002");
    ASSERT_TRUE(area()->rlock());
    EXPECT_TRUE(area()->fieldPut(area()->fieldPos("AHISTORIE"), Value("N")));
    EXPECT_TRUE(area()->commit());
    area()->unlock();
    answer = 1;
    auto copyButton = xbp::partFromValue(zem::listwin::barControl(Value(browse()), "Kopieren"));
    ASSERT_TRUE(copyButton && copyButton->widget());
    QTest::mouseClick(copyButton->widget(), Qt::LeftButton);
    settle();
    const uint32_t copy = area()->lastRec();
    ASSERT_EQ(copy, records + 2);
    area()->goTo(copy);
    EXPECT_EQ(current("MWST"), "2");
    EXPECT_EQ(current("AHISTORIE"), "N");
}


// The net price from a typed gross price, through three edit fields as the article mask has them (net and
// gross price with their picture, the VAT kind): the kind typed, the gross price typed with a comma or a
// point, the field left by Tab. The demo client's rates are 19 % and 7 %.
TEST_F(ArticleList, TheNetPriceFollowsATypedGrossPrice)
{
    const struct {
        const char* vat;
        const char* net;  // typed first; "" leaves it 0
        const char* gross;
        double expected;
    } cases[] = {
        {"2", "", "10,70", 10},  {"2", "", "10.70", 10},    {"1", "", "11,90", 10},
        {"1", "", "11.90", 10},  {"0", "", "5", 5},         {"3", "", "5", 5},
        {"2", "9,35", "20", 9.35}, {"2", "", "0", 0},       {"1", "", "12", 12 / 1.19},  // unrounded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.gross) + " kind " + c.vat + (*c.net ? " net given" : ""));
        auto grp = openCaller("Preise");
        auto numberField = [&](const char* label, const char* pict) {
            auto held = std::make_shared<Value>(Value(0.0));
            grp->Grptxt({.titel = Value(label)});
            return grp->GrpField({.len = Value(12), .pict = Value(pict), .dblock = Value(xb::makeBlock([held](xb::Args a) {
                                      if (!xb::arg(a, 0).isNil())
                                          *held = xb::arg(a, 0);
                                      return *held;
                                  }))});
        };
        auto net = numberField("VK Netto :", "@Z 99,999,999.99");
        auto gross = numberField("VK Brutto :", "@Z 99,999,999.99");
        auto vat = numberField("MwSt-Satz :", "99");
        finishCaller();
        w32::articles::bindNetFromGross(Value(net), Value(gross), Value(vat));
        type(vat, c.vat);
        if (*c.net)
            type(net, c.net);
        type(gross, c.gross);
        press(gross, Qt::Key_Tab);
        EXPECT_NEAR(net->m(zem::GM::value).toNum(), c.expected, 1e-9);
        // Marked changed (against 0) when derived, so that a mask stores it; a typed net price is the user's.
        EXPECT_EQ(net->Changed(), c.expected != 0);
        if (!*c.net && c.expected != 0) {
            EXPECT_EQ(net->m(zem::GM::original).toNum(), 0);
        }
        caller->destroy();
        settle();
    }
}

// Dropping PDFs on a row attaches them to its article as "_1.pdf" and "_2.pdf"; every refusal leaves the
// files as they were.
TEST_F(ArticleList, DroppedPdfsBecomeTheArticlesBlurbs)
{
    const fsys::path files = temp.path() / "drop";
    fsys::create_directories(files);
    auto make = [&](const char* name, const std::string& content) {
        std::ofstream(files / name, std::ios::binary) << content;
        return (files / name).string();
    };
    const std::string a = make("a.pdf", "%PDF-1.4 a"), b = make("b.pdf", "%PDF-1.4 b"), c = make("c.PDF", "%PDF-1.4 c"),
                      text = make("brief.pdf", "Lieber Herr"), missing = (files / "fehlt.pdf").string();
    open();
    ASSERT_TRUE(list());
    toArticle("1003");
    const std::string ref = current("DATAREFNR");
    ASSERT_FALSE(fsys::exists("data/pdf")) << "made by the first drop";
    auto blurb = [&](int n) {
        std::ifstream in(w32::articles::attachmentPath(ref, "", n), std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("(none)");
    };
    const std::string kAll = w32::articles::kAllTaken, kCopy = w32::articles::kCopyFailed;
    const struct {
        const char* what;
        std::vector<std::string> dropped;
        int deleteFirst;  // 0: no deletion; 1: "_1" deleted with yes; 2: asked and answered no
        std::string one, two;
        std::string message;
    } cases[] = {
        {"first", {a}, 0, "%PDF-1.4 a", "(none)", ""},
        {"two at once: only the first", {b, c}, 0, "%PDF-1.4 a", "%PDF-1.4 b", ""},
        {"third", {c}, 0, "%PDF-1.4 a", "%PDF-1.4 b", kAll},
        {"not a PDF", {text}, 0, "%PDF-1.4 a", "%PDF-1.4 b", "2683"},
        {"a file that is gone", {missing}, 0, "%PDF-1.4 a", "%PDF-1.4 b", "2683"},
        {"deletion answered no", {}, 2, "%PDF-1.4 a", "%PDF-1.4 b", "1519"},
        {"deleted, then dropped again", {c}, 1, "%PDF-1.4 c", "%PDF-1.4 b", "1519"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        shown.clear();
        texts.clear();
        if (k.deleteFirst) {
            answer = k.deleteFirst;
            w32::articles::QuveldelFile(Value(alias()), Value("1"), Value("560"));
            answer = 1;
        }
        if (!k.dropped.empty())
            drop(k.dropped);
        EXPECT_EQ(blurb(1), k.one);
        EXPECT_EQ(blurb(2), k.two);
        std::string said;
        for (size_t i = 0; i < shown.size(); ++i)
            said += shown[i] == 2 ? xb::trimBlanks(std::string(texts[i].begin(), std::find(texts[i].begin(), texts[i].end(), ';')))
                                  : std::to_string(shown[i]);
        EXPECT_EQ(said, k.message);
    }
    EXPECT_FALSE(fsys::exists(w32::articles::attachmentPath(ref, "", 3))) << "the list keeps two";

    // No current article: nothing copied under a blank identity.
    shown.clear();
    area()->goBottom();
    area()->skip(1);
    drop({a});
    EXPECT_EQ(shown, std::vector<int>{w32::articles::kAttachRefused});
    EXPECT_EQ(std::distance(fsys::directory_iterator("data/pdf"), fsys::directory_iterator()), 2);
}

// A subfolder that cannot be made (a file stands in its place) fails as a copy fails; a missing subfolder
// is made; three vouchers with the production costs' maximum.
TEST_F(ArticleList, VouchersGoBelowTheirSubfolderAndAFailedCopySaysSo)
{
    const fsys::path pdf = temp.path() / "v.pdf";
    std::ofstream(pdf, std::ios::binary) << "%PDF-1.7";
    open();
    ASSERT_TRUE(list());
    toArticle("1001");
    const std::string ref = current("DATAREFNR");
    auto data = std::make_shared<xbp::XbpDragDropData>();
    data->files = {pdf.string()};
    auto attach = [&](const char* sub, const Value& most) {
        shown.clear();
        texts.clear();
        return w32::articles::QuvelGetFile(Value(), Value(data), Value(browse()), Value(alias()), Value("560"),
                                           Value(sub), most);
    };
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(attach("kosten\\", Value()).toNum(), 1);
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(fsys::exists(w32::articles::attachmentPath(ref, "kosten\\", n))) << n;
    attach("kosten\\", Value());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(w32::articles::kAllTaken), std::string::npos);

    std::ofstream("data/pdf/belege") << "a file, not a folder";
    attach("belege", Value(2.0));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(w32::articles::kCopyFailed), std::string::npos);
    EXPECT_FALSE(fsys::exists(w32::articles::attachmentPath(ref, "belege", 1)));
}

// The eight names that do nothing: with and without arguments NIL; the details button of the lists
// that lead to them returns at once.
TEST_F(ArticleList, TheNamesWithoutFunctionDoNothing)
{
    for (const char* name : w32::articles::kEmptyEntries) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(xb::isFunctionRegistered(name));
        EXPECT_TRUE(xb::callFunction(name, xb::Args()).isNil());
        Value args[] = {Value("560"), Value(1.0), Value(true), Value(), Value(xb::Date::today())};
        EXPECT_TRUE(xb::callFunction(name, xb::Args(args)).isNil());
    }
    for (const int number : {522, 524, 540, 545}) {
        SCOPED_TRACE(number);
        const std::string mask = std::to_string(number);
        const zem::listwin::ListDef def{.table = "Wartikel", .dir = "G", .title = "Details", .mask = mask.c_str(),
                                        .browse = number};
        ASSERT_TRUE(zem::listwin::openList(def));
        settle();
        auto b = XbpZemBrowse::of(zem::MskGetTb(Value(mask)));
        ASSERT_TRUE(b);
        const uint32_t at = dbe::areaByAlias(window(mask.c_str())->cargo[2].toStr())->recNo();
        shown.clear();
        press(b, Qt::Key_T, Qt::AltModifier);
        EXPECT_TRUE(window(mask.c_str())) << "nothing closed";
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(dbe::areaByAlias(window(mask.c_str())->cargo[2].toStr())->recNo(), at);
        press(b, Qt::Key_Escape);
    }
}

TEST_F(ArticleList, ListAsPicture)
{
    open();
    auto l = list();
    ASSERT_TRUE(l);
    l->setSize({960, 540});
    toArticle("1005");
    settle();
    const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/articles_list.png"));
    ASSERT_TRUE(l->widget()->grab().save(path));
    EXPECT_GT(QFileInfo(path).size(), 2000);
}

}  // namespace
