// Tab pages and radio groups of the masks: the spread of the tabs, a group on a page, the radio group's
// placement members, and a mask with tab pages saved as a picture.
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/mask/tests/layoutfixture.h"
#include "platform/macro/macro.h"

#include <QFileInfo>
#include <QPixmap>

namespace layouttest {
namespace {

// Tests how tab pages share the width of the tab row, how a group attaches to a page, and how a
// mask with three pages looks when drawn. The helper here makes pages that are configured but not
// yet created, and list() wraps them in the array value that Arrange takes. The offset test never
// creates its pages, since Arrange works on their offsets alone; the other tests set captions and
// the minimized state first and then call create(). The last test writes its picture into the
// gallery directory.
std::vector<std::shared_ptr<zem::XbpZemTabPage>> pages(const xbp::PartRef& parent, int n)
{
    std::vector<std::shared_ptr<zem::XbpZemTabPage>> v;
    for (int i = 0; i < n; ++i) {
        auto p = std::make_shared<zem::XbpZemTabPage>();
        p->configure(parent, nullptr, {0, 0}, {600, 360});
        v.push_back(p);
    }
    return v;
}
// The array refers to the same page objects as the vector, so the offsets Arrange sets can be read
// back through the vector.
Value list(const std::vector<std::shared_ptr<zem::XbpZemTabPage>>& v)
{
    std::vector<Value> items;
    for (const auto& p : v)
        items.emplace_back(p);
    return Value::array(std::move(items));
}

class TabPages : public LayoutFixture {};

TEST_F(TabPages, ArrangeSpreadsTheTabsEvenly)
{
    auto d = window();
    struct Case {
        int pages;
        // Offsets are percentages: with n pages, page i counted from 0 gets pre = i * 100 / n and
        // post = 100 - (i + 1) * 100 / n. The second of four pages has 25 before it and 50 after
        // it, which leaves 25 for its own tab.
        std::vector<std::pair<double, double>> offsets;  // {pre, post} per page
    } cases[] = {
        {1, {{0, 0}}},
        {3, {{0, 100 - 100.0 / 3}, {100.0 / 3, 100.0 / 3}, {200.0 / 3, 0}}},
        {4, {{0, 75}, {25, 50}, {50, 25}, {75, 0}}},
    };
    for (const auto& c : cases) {
        auto v = pages(d->drawingArea(), c.pages);
        zem::XbpZemTabPage::Arrange(list(v));
        for (int i = 0; i < c.pages; ++i) {
            EXPECT_NEAR(v[size_t(i)]->preOffset, c.offsets[size_t(i)].first, 1e-9) << c.pages << " pages, page " << i + 1;
            EXPECT_NEAR(v[size_t(i)]->postOffset, c.offsets[size_t(i)].second, 1e-9) << c.pages << " pages, page " << i + 1;
        }
    }
    // An empty list changes nothing; a stored text reaches the class operation through an instance.
    auto v = pages(d->drawingArea(), 2);
    zem::XbpZemTabPage::Arrange(Value::array());
    // 80 is the post offset a page holds before it is arranged; as the first of two arranged pages
    // it would be 50.
    EXPECT_EQ(v[0]->postOffset, 80);
    zem::registerTabPageFunctions();
    // The text builds a page of its own only to reach Arrange; the pages that change are those
    // handed in as a.
    auto block = xb::compileText("{|a| XbpZemTabPage():Arrange(a)}");
    ASSERT_TRUE(block.ok());
    xb::evalBlockWith(block.block, list(v));
    EXPECT_EQ(v[1]->preOffset, 50);
    EXPECT_EQ(v[1]->postOffset, 0);
}

TEST_F(TabPages, GroupsOnPagesAndTheRadioGroupsMembers)
{
    auto d = window();
    auto v = pages(d->drawingArea(), 2);
    v[0]->caption = "Adresse";
    v[1]->caption = "Konditionen";
    v[0]->minimized = false;
    for (auto& p : v) {
        // The pages need names because the group opened below is expected to carry the name of its
        // owner.
        p->setName(zem::ZemDef().GetXbpId() + 100);
        ASSERT_TRUE(p->create());
    }
    zem::XbpZemTabPage::Arrange(list(v));
    zem::GroupArgs a;
    a.owner = Value(v[1]);
    a.y = Value(10);
    a.ly = Value(200);
    auto g = zem::GrpStdOPen(a);
    EXPECT_EQ(g->name(), v[1]->name());
    v[0]->TabOptions = Value("Optionen");
    Value out;
    // Set as a C++ field, read by its name as a stored text would; the radio group below is
    // checked the other way round.
    ASSERT_TRUE(v[0]->getMember("TabOptions", out));
    EXPECT_EQ(out.toStr(), "Optionen");

    auto r = std::make_shared<zem::XbpZemRadioGroup>();
    r->captions = {"Drucker", "Vorschau", "PDF"};
    r->configure(d->drawingArea(), nullptr, {5, 10}, {100, 55});
    ASSERT_TRUE(r->create());
    ASSERT_TRUE(r->setMember("Proz_y", Value(100)));
    r->setMember("Proz_X", Value(30));
    r->setMember("Ausrichtung", Value("M"));
    EXPECT_EQ(r->Proz_X.toNum(), 30);
    EXPECT_EQ(r->Ausrichtung.toStr(), "M");
    EXPECT_EQ(r->radioButtons().size(), 3u);
    EXPECT_EQ(r->className(), "XbpZemRadioGroup");
}

TEST_F(TabPages, MaskWithTabPagesAsPicture)
{
    zem::ZemDef().setFs(zem::fs::PixelsPerChar, Value(10));
    auto d = window("700M", {640, 330});
    auto v = pages(d->drawingArea(), 3);
    const char* captions[] = {"Adresse", "Konditionen", "Bemerkung"};
    for (size_t i = 0; i < v.size(); ++i) {
        v[i]->caption = captions[i];
        v[i]->configure(d->drawingArea(), nullptr, {5, 5}, {620, 280});
        // Only the first page starts open; the other two show just their tabs.
        v[i]->minimized = i != 0;
        ASSERT_TRUE(v[i]->create());
    }
    zem::XbpZemTabPage::Arrange(list(v));
    zem::GroupArgs a;
    a.owner = Value(v[0]);
    a.y = Value(10);
    a.lx = Value(590);
    a.ly = Value(220);
    a.titel = Value("Anschrift");
    auto g = zem::GrpStdOPen(a);
    g->grpAlias = Value("KUNDEN");
    // The calls below give no y, so the rows follow from this cursor position.
    cursor->V_y = Value(90);
    zem::GrpTxtPos(*g, {.titel = "Name : ", .x = 5});
    zem::GrpFieldPos(*g, {.field = "NAME"});
    zem::GrpTxtPos(*g, {.titel = "Land : ", .x = 5});
    zem::GrpComboBox(*g, {.field = "LAND", .lx = 200, .comboArt = 1});
    zem::GrpTxtPos(*g, {.titel = "Aktiv : ", .x = 5});
    zem::GrpCBoxPos(*g, {.field = "AKTIV"});
    for (const auto& c : g->childList()) {
        Value ignored;
        c->callMethod("setData", {}, ignored);
    }
    // The window is shown and its pending events are handled before the grab, so that layout and
    // painting are done.
    d->widget()->show();
    drain();
    QPixmap shot = d->widget()->grab();
    const QString path = (QString(MASK_GALLERY_DIR) + QStringLiteral("/mask_tab_pages.png"));
    ASSERT_TRUE(shot.save(path));
    // The size only shows that a picture was written; its content is not compared with anything.
    EXPECT_GT(QFileInfo(path).size(), 1000);
}

}  // namespace
}  // namespace layouttest
