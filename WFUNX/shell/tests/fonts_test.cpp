// The user's font offscreen: applied at the login and measured, chosen through the font dialog (answered
// by the dialog hook), cleared, and refused by a record another station holds.
#include "userdata_fixture.h"

#include "WFUNX/shell/fonts.h"
#include "platform/macro/macro.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/qtconvert.h"
#include "platform/xbp/stddialogs.h"

#include <QFontDialog>
#include <QFontMetricsF>
#include <QWidget>

namespace shelltest {
namespace {

using zem::ZD;
using zem::ZemDef;
namespace xbp = xb::xbp;

// The user's record is number 7; records 1 to 6 belong to others.
constexpr uint32_t kUserRecord = 7;

// Runs the font functions against a real user file and an offscreen root window. storeFields()
// fills the user's record, the function under test runs, then field() reads the record back from
// the file. layoutSizes() holds what that function left in ZemDef, and sizesOf(measured(font))
// what it should be, worked out here independently.
class FontsTest : public UserDataTest {
protected:
    void SetUp() override
    {
        UserDataTest::SetUp();
        ASSERT_TRUE(xbp::ensureGuiApplication());
        root = std::make_shared<xbp::XbpDialog>();
        root->configure(nullptr, nullptr, {0, 0}, {400, 300});
        ASSERT_TRUE(root->create());
        // The font functions take no window argument; the tests see this dialog's font change
        // because it stands in ZemMainDialog.
        ZemDef().set(ZD::ZemMainDialog, Value(root));
        // Seven blank rows, so record 7 exists for DbGoto() and lookups for the users before it
        // find an empty record.
        replaceRows(paramUsrPath(), std::vector<std::map<std::string, Value>>(kUserRecord));
    }
    void TearDown() override
    {
        // The hooks capture the fixture or a test's local variables by reference, so none may stay
        // installed once the test body is over.
        xbp::setStandardDialogHook(nullptr);
        root->destroy();
        UserDataTest::TearDown();
    }

    // Opens the file unshared, so FieldPut() needs no record lock. Fields not named keep their
    // contents.
    void storeFields(const std::map<std::string, Value>& fields)
    {
        ASSERT_TRUE(xb::dbe::DbUseArea(true, "", paramUsrPath(), "SET", false));
        xb::dbe::DbGoto(kUserRecord);
        for (const auto& [k, v] : fields)
            xb::dbe::FieldPut(k, v);
        xb::dbe::DbCloseArea();
    }
    // A field of the user's record as read from the file: texts trimmed, switches T/F, numbers whole.
    std::string field(const char* name)
    {
        // Opening in a new area changes the selected one; the caller's area is selected again at
        // the end.
        const int previous = xb::dbe::Select();
        // Shared and read-only, so the record can be read even while another station holds it.
        if (!xb::dbe::DbUseArea(true, "", paramUsrPath(), "READ", true, true))
            return "cannot open";
        xb::dbe::DbGoto(kUserRecord);
        const Value v = xb::dbe::FieldGet(name);
        xb::dbe::DbCloseArea();
        xb::dbe::DbSelectArea(previous);
        // The switch is tested before the number. A NOMINALPS of 16 gives "16", a blank text gives
        // "".
        return v.isLogical() ? (v.asBool() ? "T" : "F") : v.isNumeric() ? std::to_string(int(v.asNum()))
                                                                        : xb::trimBlanks(v.toStr());
    }
    QFont rootFont() const
    {
        // Widgets may be touched only on the GUI thread; the font comes back as a copy.
        return xbp::onGuiResult([&] { return root->widget()->font(); });
    }
    // FontH and FontB as the layout needs them: the text box of "0" in that font, plus 6.
    static std::pair<double, double> measured(const QFont& f)
    {
        return xbp::onGuiResult([&] {
            QFontMetricsF m(f);
            // Ascent and descent are rounded one by one: 11.4 and 3.4 give 11 + 3 + 6 = 20, while
            // rounding their sum would give 21.
            return std::pair<double, double>(std::round(m.ascent()) + std::round(m.descent()) + 6,
                                             std::round(m.horizontalAdvance("0")) + 6);
        });
    }
    // FontH and FontB first, then the fs entries 1, 3, 14 and 27, in the order sizesOf() uses.
    static std::vector<double> layoutSizes()
    {
        return {ZemDef().getNum(ZD::FontH), ZemDef().getNum(ZD::FontB), ZemDef().fs(1).toNum(),
                ZemDef().fs(3).toNum(), ZemDef().fs(14).toNum(), ZemDef().fs(27).toNum()};
    }
    static std::vector<double> sizesOf(std::pair<double, double> hb)
    {
        auto [h, b] = hb;
        // The fs entries 1, 3 and 14 take the height, 27 the width.
        return {h, b, h, h, h, b};
    }
    // Nil when no default font is set, so a missing font shows up as a failed comparison.
    static Value defaultAttribute(const char* name)
    {
        Value v;
        Value font = zem::Deffont();
        if (font.isObject())
            font.asObject()->getMember(name, v);
        return v;
    }
    // Answers the next font dialog: the preset family seen, then the font chosen (none: cancel).
    void answerDialog(const std::string& choice)
    {
        // The choice is captured by value because the hook runs later, inside UtSelFont(). A
        // failed ASSERT_NE leaves only this lambda, not the test.
        xbp::setStandardDialogHook([this, choice](QWidget* w) {
            auto* dlg = qobject_cast<QFontDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            // Read before setCurrentFont() below, which would replace the font the dialog was
            // opened with.
            preset = dlg->currentFont();
            if (choice.empty()) {
                dlg->reject();
                return;
            }
            dlg->setCurrentFont(xbp::fontFromCompoundName(choice));
            // The dialog may settle on another family than the one asked for, depending on the
            // fonts installed. The tests therefore compare the record with this name, not with the
            // literal.
            chosenFamily = dlg->currentFont().family().toStdString();
            dlg->accept();
        });
    }

    std::shared_ptr<xbp::XbpDialog> root;
    QFont preset;
    std::string chosenFamily;  // the installed family the dialog offers for the choice
};

TEST_F(FontsTest, WithoutAStoredFontTheRootWindowsFontIsMeasured)
{
    // 99 marks the entries as stale: the comparison passes only if UtGetFont() writes all four
    // anew.
    for (int fs : {1, 3, 14, 27})
        ZemDef().setFs(fs, Value(99));
    zem::UtGetFont();
    EXPECT_EQ(layoutSizes(), sizesOf(measured(rootFont())));
    EXPECT_TRUE(zem::Deffont().isNil());
    EXPECT_TRUE(shown.empty());
}

TEST_F(FontsTest, AStoredFontIsAppliedWithItsAttributesAndMeasured)
{
    // COMPOUNDN holds a text that does not fit the other fields, to show that the compound name is
    // built from the attributes and not taken from the record.
    storeFields({{"FAMILYNAME", Value("Courier New")}, {"NOMINALPS", Value(14)}, {"BOLD", Value(true)},
                 {"UNDERSCORE", Value(true)}, {"STRIKEOUT", Value(false)}, {"CODEPAGE", Value(850)},
                 {"WIDTHCLASS", Value(3)}, {"KERNING", Value(true)}, {"HEIGHT", Value(77)},
                 {"COMPOUNDN", Value("altes Format")}});
    zem::UtGetFont();
    const QFont f = rootFont();
    EXPECT_EQ(f.pointSize(), 14);
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.underline());
    EXPECT_FALSE(f.strikeOut());
    // QFont holds only what was requested; QFontInfo tells what the system matched to it.
    EXPECT_TRUE(xbp::onGuiResult([&] { return QFontInfo(f).fixedPitch(); })) << "Courier maps to a fixed font";
    // Size, dot, family, then the styles that are on; the STRIKEOUT stored as false adds nothing.
    EXPECT_EQ(root->fontCompoundName(), "14.Courier New Bold Underscore");
    EXPECT_EQ(layoutSizes(), sizesOf(measured(f)));
    // The attributes the GUI font does not take come back as stored.
    EXPECT_EQ(defaultAttribute("codePage").toNum(), 850);
    EXPECT_EQ(defaultAttribute("widthClass").toNum(), 3);
    EXPECT_EQ(defaultAttribute("height").toNum(), 77);
    EXPECT_TRUE(defaultAttribute("kerning").toBool());
    EXPECT_EQ(defaultAttribute("compoundName").toStr(), "14.Courier New Bold Underscore");
    // The same object must be reachable from a macro expression, with its members read by name.
    EXPECT_EQ(xb::evalTextSafely("Deffont():familyName").value.toStr(), "Courier New");

    // The next user has no font: the root window keeps this one, and the sizes are measured from it.
    ZemDef().set(ZD::UserNr, "3");
    for (int fs : {1, 3, 14, 27})
        ZemDef().setFs(fs, Value(99));
    // Record 3 is one of the blank rows from SetUp(), so the size stays 14, yet the 99s must give
    // way to measured values.
    xb::evalTextSafely("UtGetFont()");
    EXPECT_EQ(rootFont().pointSize(), 14);
    EXPECT_EQ(layoutSizes(), sizesOf(measured(f)));
}

TEST_F(FontsTest, AStoredFixedPitchGivesTheRootWindowAFixedWidthFont)
{
    // FIXED outranks the family: the window gets a fixed-width font, while the compound name and
    // familyName still say Arial.
    storeFields({{"FAMILYNAME", Value("Arial")}, {"NOMINALPS", Value(12)}, {"FIXED", Value(true)}});
    zem::UtGetFont();
    const QFont f = rootFont();
    EXPECT_EQ(f.pointSize(), 12);
    EXPECT_TRUE(xbp::onGuiResult([&] { return QFontInfo(f).fixedPitch(); })) << "Arial has no fixed width";
    EXPECT_EQ(root->fontCompoundName(), "12.Arial Fixed");
    EXPECT_TRUE(defaultAttribute("fixed").toBool());
    EXPECT_EQ(defaultAttribute("familyName").toStr(), "Arial");
    EXPECT_EQ(layoutSizes(), sizesOf(measured(f)));
}

TEST_F(FontsTest, AChosenFontIsStoredWithoutItsWidthClassAndAppliedAtTheNextLogin)
{
    storeFields({{"FAMILYNAME", Value("Arial")}, {"NOMINALPS", Value(12)}, {"WIDTHCLASS", Value(4)},
                 {"TELEWAHL", Value(" 0")}, {"TELEPORT", Value(3)}});
    zem::UtGetFont();
    // Must be installed before UtSelFont(), which opens the dialog and waits for its answer.
    answerDialog("16.Times New Roman Italic");
    xb::evalTextSafely("UtSelFont()");
    EXPECT_EQ(preset.pointSize(), 12) << "the dialog starts at the root window's font";
    EXPECT_EQ(field("FAMILYNAME"), chosenFamily);
    EXPECT_EQ(field("NOMINALPS"), "16");
    EXPECT_EQ(field("ITALIC"), "T");
    EXPECT_EQ(field("BOLD"), "F");
    // The choice overwrites the font's other fields, but the width class stays at the 4 stored
    // above.
    EXPECT_EQ(field("WIDTHCLASS"), "4");
    EXPECT_EQ(field("COMPOUNDN"), "16." + chosenFamily + " Italic");
    EXPECT_EQ(shown, std::vector<int>{2015});
    EXPECT_EQ(defaultAttribute("nominalPointSize").toNum(), 16) << "the default font at once";
    EXPECT_EQ(rootFont().pointSize(), 12) << "the root window at the next login";
    // These come from the same record; the text arrives without its blank, " 0" as "0".
    EXPECT_EQ(ZemDef().getStr(ZD::TelefonWahl), "0");
    EXPECT_EQ(ZemDef().getNum(ZD::TelefonPort), 3);

    // Stands for the next login: only now does the stored choice reach the root window, and the
    // sizes are measured from it.
    zem::UtGetFont();
    EXPECT_EQ(rootFont().pointSize(), 16);
    EXPECT_TRUE(rootFont().italic());
    EXPECT_EQ(defaultAttribute("widthClass").toNum(), 4);
    EXPECT_EQ(layoutSizes(), sizesOf(measured(rootFont())));
}

TEST_F(FontsTest, CancelClearsTheStoredFontAndResetKeepsTheDefault)
{
    struct Case {
        const char* what;
        std::function<void()> run;
        std::vector<int> messages;
    };
    // Both ways empty FAMILYNAME and leave NOMINALPS at 12; they differ in that only the reset
    // shows a message.
    const Case cases[] = {
        {"cancelled dialog", [this] {
             answerDialog("");
             zem::UtSelFont();
         }, {}},
        {"reset", [] { zem::UtresetFont(); }, {2015}},
    };
    for (const Case& c : cases) {
        // Stored anew for each case, because the case before has emptied FAMILYNAME.
        storeFields({{"FAMILYNAME", Value("Arial")}, {"NOMINALPS", Value(12)}});
        zem::UtGetFont();
        // Drops messages from the preparation, so that only those of run() are compared.
        shown.clear();
        c.run();
        EXPECT_EQ(field("FAMILYNAME"), "") << c.what;
        EXPECT_EQ(field("NOMINALPS"), "12") << c.what;
        EXPECT_EQ(shown, c.messages) << c.what;
        EXPECT_EQ(defaultAttribute("nominalPointSize").toNum(), 12) << c.what << ": the default stays";
    }
}

TEST_F(FontsTest, ARecordAnotherStationHoldsIsNotWritten)
{
    storeFields({{"FAMILYNAME", Value("Arial")}, {"NOMINALPS", Value(12)}});
    // Comes after storeFields(), which needs the file unshared. The object lives to the end of the
    // test, so the record is still held for the cancel and the reset below.
    OtherStation other(paramUsrPath(), false, kUserRecord);
    ASSERT_TRUE(other.ready());
    answerDialog("16.Times New Roman");
    zem::UtSelFont();
    EXPECT_EQ(field("FAMILYNAME"), "Arial");
    // The lock's own message says what was not stored; the font still counts for new windows.
    EXPECT_EQ(shown, (std::vector<int>{102, 2015}));
    EXPECT_EQ(defaultAttribute("nominalPointSize").toNum(), 16);

    shown.clear();
    answerDialog("");
    zem::UtSelFont();
    // With the record free, a reset shows 2015; here 102 takes its place.
    zem::UtresetFont();
    EXPECT_EQ(field("FAMILYNAME"), "Arial");
    EXPECT_EQ(shown, std::vector<int>{102}) << "the cancel is silent, the reset tells";
}

TEST_F(FontsTest, WithoutParamUsrNothingIsStoredAndTheFontIsStillMeasured)
{
    // SetUp() has created the file, so it has to be removed before the first call.
    fsys::remove(paramUsrPath());
    zem::UtGetFont();
    EXPECT_EQ(layoutSizes(), sizesOf(measured(rootFont())));
    bool asked = false;
    xbp::setStandardDialogHook([&](QWidget* w) {
        asked = true;
        // Rejected at once, so that an unexpected dialog fails the check below instead of waiting
        // for an answer forever.
        static_cast<QDialog*>(w)->reject();
    });
    shown.clear();
    zem::UtSelFont();
    zem::UtresetFont();
    // UtSelFont() opens the file before it asks, so without the file no dialog appears.
    EXPECT_FALSE(asked);
    // One message from UtSelFont() and one from UtresetFont(); anything UtGetFont() showed was
    // cleared before.
    EXPECT_EQ(shown, (std::vector<int>{10, 10})) << "only the failed opens";
}

}  // namespace
}  // namespace shelltest
