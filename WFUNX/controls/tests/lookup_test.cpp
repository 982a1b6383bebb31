// Lookups from an edit field into an open list: the article mask's name field looks up the customer
// list "2000", which is open as a normal window; the gallery shows the list in choose mode beside the
// disabled mask.
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/tests/formfixture.h"
#include "WFUNX/registry/lookup.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/xbp/column.h"
#include "platform/xbp/tests/guienv.h"

#include <QPainter>

namespace formtest {
namespace {

class LookupTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        zem::MskResetRegistry();
        zem::registerMaskRegistryFunctions();
        zem::registerModalityFunctions();
        zem::registerLookupFunctions();
        const std::string kunden = (root / "KUNDEN.DBF").string();
        ASSERT_TRUE(dbe::DbCreate(kunden, dbe::Structure{{"NAME", 'C', 12, 0}, {"ORT", 'C', 12, 0}}));
        ASSERT_TRUE(dbe::DbUseArea(true, "", kunden, "KUNDEN", false));
        for (auto [name, ort] : {std::pair{"Alt", "Bremen"}, std::pair{"Berg", "Hamburg"}, std::pair{"Claus", "Kiel"}}) {
            ASSERT_TRUE(dbe::DbAppend());
            dbe::FieldPut("NAME", Value(name));
            dbe::FieldPut("ORT", Value(ort));
        }
        dbe::DbCommit();
        dbe::DbGoTop();

        // The article mask: name and price, the name with a lookup into the customer list.
        mask = makeMask("ARTMASKE", {420, 200});
        mask->m(zem::ZM::MainTitle) = Value("Artikel");
        name = field(mask->drawingArea(), "NAME", 120);
        price = field(mask->drawingArea(), "PREIS", 80, "@Z 9,999,999.99");
        controller = controllerFor(mask);
        controller->Rootmaske = Value("ARTMASKE");
        controller->Rights = Value("KLMNS");
        for (auto& f : {name, price})
            f->m(zem::GM::controller) = Value(controller);
        name->m(zem::GM::HelpFunc) = Value(xb::makeBlock([this](xb::Args a) {
            ++lookups;
            zem::MskHelpOpenList(Value("2000"), xb::arg(a, 0), valueBlock, xb::arg(a, 3), browserSwitch);
            return Value();
        }));
        zem::MaskRegistration reg;
        reg.window = Value(mask);
        reg.controller = Value(controller);
        zem::MskRegister("ARTMASKE", reg);

        // The customer list, open as a normal window with its own close and selection block.
        list = std::make_shared<zem::XbpZemDialog>();
        list->title = "Adressen";
        list->m(zem::ZM::MainTitle) = Value("Adressen");
        list->m(zem::ZM::ZemMaske) = Value("2000");
        list->configure(xbp::appDesktop(), nullptr, {300, 120}, {340, 220}, {}, true);
        ASSERT_TRUE(list->create());
        listClose = Value(xb::makeBlock([this](xb::Args) {
            ++listCloses;
            return Value();
        }));
        list->setSlot("close", listClose);
        listSelect = Value(xb::makeBlock([](xb::Args) { return Value(); }));
        list->m(zem::ZM::ZemSelectFunc) = listSelect;
        browse = std::make_shared<zem::XbpZemBrowse>();
        browse->m(zem::TB::TbAlias) = Value("KUNDEN");
        for (const char* f : {"NAME", "ORT"}) {
            auto col = std::make_shared<xbp::XbpColumn>();
            const std::string fieldName = f;
            col->dataLink = Value(xb::makeBlock([fieldName](xb::Args) {
                auto* wa = dbe::areaByAlias("KUNDEN");
                return wa ? wa->fieldGet(wa->fieldPos(fieldName)) : Value();
            }));
            col->setPresParam(xbp::colpp::HA_CAPTION, Value(fieldName == "NAME" ? "Name" : "Ort"));
            browse->addColumn(col);
        }
        browse->configure(list->drawingArea(), nullptr, {5, 5}, {320, 180}, {}, true);
        ASSERT_TRUE(browse->create());
        browseSelect = Value(xb::makeBlock([](xb::Args) { return Value(); }));
        browse->setSlot("itemSelected", browseSelect);
        zem::MaskRegistration listReg;
        listReg.window = Value(list);
        listReg.browser = Value(browse);
        zem::MskRegister("2000", listReg);

        // The customer's name goes back; counted, to see that it is asked once per choice.
        valueBlock = Value(xb::makeBlock([this](xb::Args) {
            ++valueReads;
            auto* wa = dbe::areaByAlias("KUNDEN");
            return Value(std::string(xb::rtrim(wa->fieldGet(wa->fieldPos("NAME")).toStr())));
        }));
        activate(mask);
        controller->setData();
        click(name);
    }
    void TearDown() override
    {
        zem::MskResetRegistry();
        FormFixture::TearDown();
    }

    // F1 typed into the name field.
    void pressF1()
    {
        xbp::postAppEvent(xbe::P_Keyboard, Value(xbe::K_F1), Value(), name);
        pump();
    }
    // The article mask (disabled) beside the list in choose mode, each under its title, since the
    // offscreen windows have no frame to show it (controls_lookup.png).
    bool saveTitledGallery()
    {
        return xbp::onGuiResult([&] {
            const QImage left = mask->widget()->grab().toImage();
            const QImage right = list->widget()->grab().toImage();
            constexpr int bar = 26, gap = 12;
            QImage img(left.width() + gap + right.width(), bar + std::max(left.height(), right.height()),
                       QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            auto framed = [&](int x, const QImage& shot, const std::string& title) {
                p.fillRect(x, 0, shot.width(), bar, QColor(70, 100, 150));
                p.setPen(Qt::white);
                p.drawText(QRect(x + 8, 0, shot.width() - 8, bar), Qt::AlignVCenter, QString::fromStdString(title));
                p.drawImage(x, bar, shot);
            };
            framed(0, left, mask->getTitle());
            framed(left.width() + gap, right, list->getTitle());
            p.end();
            return img.save((QString(CONTROLS_GALLERY_DIR) + QStringLiteral("/controls_lookup.png")));
        });
    }
    Value helpObjects() const { return list->m(zem::ZM::ZemHelpObjects); }
    int counter() const { return int(mask->m(zem::ZM::zemModalCounter).toNum()); }

    // The list as the user left it before the lookup.
    void expectListAsBefore()
    {
        EXPECT_EQ(list->getTitle(), "Adressen");
        EXPECT_EQ(list->getModalState(), 1);
        EXPECT_TRUE(list->slot("close").block.identical(listClose));
        EXPECT_TRUE(list->m(zem::ZM::ZemSelectFunc).identical(listSelect));
        EXPECT_TRUE(browse->slot("itemSelected").block.identical(browseSelect));
        EXPECT_EQ(helpObjects().arrayLen(), 0u);
        EXPECT_TRUE(list->isVisible());
        EXPECT_EQ(zem::MskGet(Value("2000")).asObject().get(), list.get());
    }

    std::shared_ptr<TestMask> mask;
    std::shared_ptr<zem::XbpGet> name, price;
    std::shared_ptr<zem::XbpGetController> controller;
    std::shared_ptr<zem::XbpZemDialog> list;
    std::shared_ptr<zem::XbpZemBrowse> browse;
    Value listClose, listSelect, browseSelect, valueBlock;
    bool browserSwitch = true;
    int lookups = 0, valueReads = 0, listCloses = 0;
};

TEST_F(LookupTest, ChoosingARowPutsTheValueIntoTheFieldAndTabsOn)
{
    ASSERT_EQ(name->m(zem::GM::value).toStr().substr(0, 4), "Dorn");
    pressF1();
    EXPECT_EQ(list->getTitle(), "Adressen (Auswahl)");
    EXPECT_EQ(list->getModalState(), 2);
    EXPECT_TRUE(name->m(zem::GM::HelpModus).toBool());
    EXPECT_FALSE(mask->isEnabled());
    EXPECT_EQ(counter(), 1);
    ASSERT_EQ(helpObjects().arrayLen(), 1u);
    EXPECT_TRUE(helpObjects()[0][0].identical(Value(name)));
    EXPECT_TRUE(saveTitledGallery());

    // Enter on the second row chooses it.
    xbp::setAppFocus(browse);
    browse->down();
    xbp::postAppEvent(xbe::P_Keyboard, Value(xbe::K_ENTER), Value(), browse);
    pump();

    EXPECT_EQ(valueReads, 1);
    EXPECT_EQ(name->m(zem::GM::value).toStr(), "Berg");
    EXPECT_EQ(name->m(zem::GM::original).toStr().substr(0, 4), "Dorn");
    EXPECT_TRUE(name->Changed());
    EXPECT_FALSE(name->m(zem::GM::HelpModus).toBool());
    EXPECT_TRUE(mask->isEnabled());
    EXPECT_EQ(counter(), 0);
    expectListAsBefore();
    EXPECT_EQ(listCloses, 0);
    // The posted Tab moved on to the price, as if the user had pressed it.
    EXPECT_TRUE(xbp::test::pumpUntil([&] { return focused(price); }));
}

TEST_F(LookupTest, ClosingTheListEndsTheLookupWithTheFieldUnchanged)
{
    for (bool withBrowser : {true, false}) {
        browserSwitch = withBrowser;
        pressF1();
        ASSERT_EQ(list->getTitle(), "Adressen (Auswahl)");
        list->callSlot("close");
        pump();
        EXPECT_EQ(valueReads, 0);
        EXPECT_EQ(name->m(zem::GM::value).toStr().substr(0, 4), "Dorn");
        EXPECT_FALSE(name->Changed());
        EXPECT_FALSE(name->m(zem::GM::HelpModus).toBool());
        EXPECT_TRUE(mask->isEnabled());
        EXPECT_EQ(counter(), 0);
        EXPECT_EQ(listCloses, 0);
        expectListAsBefore();
        EXPECT_TRUE(focused(name)) << withBrowser;
    }
}

TEST_F(LookupTest, ASecondF1StacksNothing)
{
    pressF1();
    pressF1();
    EXPECT_EQ(lookups, 2);
    EXPECT_EQ(helpObjects().arrayLen(), 1u);
    EXPECT_EQ(counter(), 1);
    // The list's choose block (its own Enter in choose mode) hands the row back.
    xb::evalBlock(list->m(zem::ZM::ZemSelectFunc));
    pump();
    EXPECT_EQ(name->m(zem::GM::value).toStr(), "Alt");
    EXPECT_TRUE(mask->isEnabled());
    EXPECT_EQ(counter(), 0);
    expectListAsBefore();
}

TEST_F(LookupTest, MasksDisabledBeforeTheLookupStayDisabledAfterIt)
{
    auto other = makeMask("560", {200, 120});
    zem::MaskRegistration reg;
    reg.window = Value(other);
    zem::MskRegister("560", reg);
    zem::MskModalAll(Value("2000"), true);
    ASSERT_FALSE(other->isEnabled());
    ASSERT_EQ(counter(), 1);

    pressF1();
    EXPECT_EQ(counter(), 2);
    xb::evalBlock(list->m(zem::ZM::ZemSelectFunc));
    pump();
    EXPECT_EQ(name->m(zem::GM::value).toStr(), "Alt");
    // Only what the lookup disabled is released.
    EXPECT_EQ(counter(), 1);
    EXPECT_FALSE(mask->isEnabled());
    EXPECT_FALSE(other->isEnabled());
    EXPECT_EQ(int(other->m(zem::ZM::zemModalCounter).toNum()), 1);
    zem::MskModalAll(Value("2000"), false);
    EXPECT_TRUE(mask->isEnabled());
    EXPECT_TRUE(other->isEnabled());
}

TEST_F(LookupTest, ValueGetAndCloseFollowTheStoredTextsArguments)
{
    // A value given directly, no close block: the field takes it, a field without a controller gets
    // no Tab.
    price->m(zem::GM::controller) = Value();
    xbp::setAppFocus(price);
    pump();
    const Value original = price->m(zem::GM::original);
    std::vector<Value> args = {Value(price), Value(99.5)};
    xb::callFunction("MskHelpValueGet", xb::Args(args));
    drain();
    EXPECT_EQ(price->m(zem::GM::value).toNum(), 99.5);
    EXPECT_TRUE(xb::valuesExactEqual(price->m(zem::GM::original), original));
    EXPECT_TRUE(price->Changed());

    // Mskhlpclose for a field without a lookup, and Mskhlpopen on a list that is not open, do nothing.
    std::vector<Value> close = {Value("2000"), Value(name)};
    xb::callFunction("Mskhlpclose", xb::Args(close));
    expectListAsBefore();
    EXPECT_FALSE(zem::Mskhlpopen(Value("9999"), Value(name), valueBlock, Value("ARTMASKE")));
    EXPECT_FALSE(zem::MskHelpOpenList(Value("9999"), Value(name), valueBlock, Value("ARTMASKE")));
    EXPECT_EQ(counter(), 0);
    EXPECT_TRUE(mask->isEnabled());
}

}  // namespace
}  // namespace formtest
