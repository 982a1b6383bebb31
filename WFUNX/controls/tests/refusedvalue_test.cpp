// A value its field's check refuses, with the program's own message box answered by keys on its window:
// the field keeps the focus, the check's message comes once per attempt (leaving the field, saving), the
// box taking the display focus asks nothing again, and nothing of the value reaches the record.
#include "WFUNX/mask/alertbox.h"
#include "WFUNX/controls/tests/formfixture.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/testsupport/keys.h"
#include "platform/value/block.h"

#include <QTimer>

namespace formtest {
namespace {

class RefusedValue : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        zem::ZemDef().set(zem::ZD::ZemMainDialog, Value());
        zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return zem::AlertBoxMessage(box);
        });
        zem::setAlertBoxHook([this](const zem::AlertBoxView& box) {
            texts.push_back(box.lines.empty() ? std::string() : box.lines.front().text);
            std::weak_ptr<zem::XbpZemDialog> weak = box.window;
            QTimer::singleShot(0, [weak] {
                if (auto w = weak.lock(); w && w->widget() && w->widget()->windowHandle())
                    QTest::keyClick(w->widget()->windowHandle(), Qt::Key_Return);
            });
            // More boxes than a test expects: closed, so that it fails instead of going on for ever.
            if (texts.size() > 10)
                QTimer::singleShot(0, [weak] {
                    if (auto w = weak.lock(); w && w->isCreated())
                        w->post(xbe::P_Close);
                });
        });
        mask = std::make_shared<zem::XbpZemDialog>();
        mask->title = "Rechnung";
        mask->m(zem::ZM::ZemMaske) = Value("551M");
        mask->cargo = Value::array({Value(1), Value(1), Value("ART")});
        mask->configure(xbp::appDesktop(), nullptr, {60, 60}, {420, 300}, {}, true);
        ASSERT_TRUE(mask->create());
        auto area = mask->drawingArea();
        customer = field(area, "NAME", 240);
        // As the invoice header's customer check: numbers below 20000 are refused with a box.
        customer->m(zem::GM::postBlock) = Value(xb::makeBlock([](xb::Args a) {
            auto g = zem::XbpGet::of(xb::arg(a, 0));
            if (g && xb::xbVal(g->m(zem::GM::value).toStr()).toNum() < 20000) {
                zem::Mess(Value("Kunden Nr. prüfen <20000"));
                return Value(false);
            }
            return Value(true);
        }));
        price = field(area, "PREIS", 200, "@Z 9,999,999.99");
        ctrl = controllerFor(mask);
        ctrl->Rights = Value("KLMNS");
        zem::MaskRegistration reg;
        reg.window = Value(mask);
        reg.controller = Value(xb::ObjectRef(ctrl));
        zem::MskRegister("551M", reg);
        other = makeMask("ANDERE", {200, 100});
        activate(mask);
        ctrl->setData();
    }
    void TearDown() override
    {
        zem::setAlertBoxHook(nullptr);
        FormFixture::TearDown();
    }
    void press(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { pressOn(mask, k, mods); }
    void typeKeys(const std::string& text) { typeOn(mask, text); }
    static std::string storedName() { return std::string(xb::rtrim(xb::macroEval("ART->NAME").toStr())); }

    std::shared_ptr<zem::XbpZemDialog> mask;
    std::shared_ptr<TestMask> other;
    std::shared_ptr<zem::XbpGet> customer, price;
    std::shared_ptr<zem::XbpGetController> ctrl;
    std::vector<std::string> texts;
};

TEST_F(RefusedValue, KeepsTheFocusAsksOncePerAttemptAndIsNeverStored)
{
    click(customer);
    press(Qt::Key_A, Qt::ControlModifier);
    typeKeys("10007");
    press(Qt::Key_Tab);
    EXPECT_EQ(texts.size(), 1u) << "one box for leaving the field";
    EXPECT_TRUE(focused(customer));

    press(Qt::Key_Tab);
    EXPECT_EQ(texts.size(), 2u) << "one box for the second try";
    EXPECT_TRUE(focused(customer));

    // The save the clerk asks for: the check once more, nothing written.
    EXPECT_FALSE(zem::ZemWriteData(*mask, Value("ART")));
    pump();
    EXPECT_EQ(texts.size(), 3u) << "one box for the save";
    EXPECT_EQ(storedName(), "Dorn");

    // Another window in front: the mask's focus-loss save neither asks nor writes the refused value.
    activate(other);
    activate(mask);
    EXPECT_EQ(texts.size(), 3u);
    EXPECT_EQ(storedName(), "Dorn");
    for (const std::string& t : texts)
        EXPECT_NE(t.find("Kunden Nr. prüfen <20000"), std::string::npos) << t;

    // A number the check takes goes in.
    click(customer);
    press(Qt::Key_A, Qt::ControlModifier);
    typeKeys("20017");
    press(Qt::Key_Tab);
    EXPECT_EQ(texts.size(), 3u);
    EXPECT_TRUE(focused(price));
    EXPECT_TRUE(zem::ZemWriteData(*mask, Value("ART")));
    EXPECT_EQ(storedName(), "20017");
}

}  // namespace
}  // namespace formtest
