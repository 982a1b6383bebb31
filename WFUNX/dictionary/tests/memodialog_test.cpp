// The memo text dialog over the memo field NOTIZ of a customer table: opened as a child of a registered
// mask, written on focus loss, by the Save button and on closing, never by Undo, read-only without
// buttons, raised on a second call, nothing without its parent; its layout when first shown and after a
// resize.
#include "WFUNX/mask/tests/maskfixture.h"

#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/dictionary/memodialog.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/testsupport/keys.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"

#include <QFileInfo>
#include <QTest>
#include <QWindow>
#include <QPixmap>

namespace masktest {
namespace {

namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

// Base of the memo dialog tests. A test calls parent() first, then textDialog(args(...)), because
// args() names mask 551 and the dialog opens only over a registered mask. Each test starts with
// record 2 of KUNDEN holding "Zahlt bar", which is what the dialog must show and what an unsaved
// run must leave behind.
class MemoDialog : public MaskFixture {
protected:
    void SetUp() override
    {
        MaskFixture::SetUp();
        zem::registerMaskRegistryFunctions();
        ASSERT_TRUE(zem::NeUse(Value("Kunden"), Value("KUNDEN")));
        dbe::WorkArea& wa = *dbe::areaByAlias("KUNDEN");
        ASSERT_TRUE(wa.goTo(2));
        // The record is locked before the write, and committed before the unlock, so the text is
        // in the table and no lock of the setup remains when a test begins.
        ASSERT_TRUE(zem::NeRLock(Value("KUNDEN")));
        EXPECT_TRUE(wa.fieldPut(wa.fieldPos("NOTIZ"), Value("Zahlt bar")));
        EXPECT_TRUE(zem::NeCommit(Value("KUNDEN")));
        zem::NeUnlock(Value("KUNDEN"));
        // The block counts its calls in saves and is never reset within a test, so the expected
        // numbers add up from step to step. A dialog gets it only if the test puts it into
        // saveBlock of its arguments; args() leaves that member alone.
        saveBlock = Value(xb::makeBlock([this](xb::Args) {
            ++saves;
            return Value();
        }));
    }
    void TearDown() override
    {
        // The registry is emptied before the base class takes down its part, since parent()
        // registered a window and a controller there that belong to this test alone.
        zem::MskResetRegistry();
        MaskFixture::TearDown();
    }

    // The invoice list "551" over KUNDEN, registered with a controller holding rights.
    std::shared_ptr<zem::XbpZemDialog> parent(const char* rights = "KLMNS", const char* mask = "551")
    {
        auto d = open(named(mask, "Rechnungen", "KUNDEN"));
        // The text dialog's own cargo is later expected to carry the same record number at index 0
        // and the same alias at index 2.
        d->cargo = Value::array({Value(2), Value(2), Value("KUNDEN")});
        zem::MaskRegistration reg;
        reg.window = Value(d);
        auto controller = std::make_shared<zem::XbpGetController>();
        // The letters decide whether the text dialog may write: with the default "KLMNS" it
        // stores, with "LMNS", that is without K, it does not.
        controller->Rights = Value(rights);
        reg.controller = Value(controller);
        zem::MskRegister(mask, reg);
        return d;
    }
    // Opens the dialog and adds it to windows. If no dialog came back the result is null, so a
    // test must assert it before going on.
    std::shared_ptr<zem::XbpZemDialog> textDialog(zem::MemoTextArgs a)
    {
        Value v = zem::EntTxTNew(a);
        auto d = zem::XbpZemDialog::of(v);
        if (d)
            windows.push_back(d);
        drain();
        return d;
    }
    // Arguments for field NOTIZ under mask 551. The dialog is named mask, "_TEXT", suffix: "1"
    // gives 551_TEXT1 and "_MAHNK" gives 551_TEXT_MAHNK. A nil edit leaves the text writable with
    // two buttons; Value(false) makes it read-only.
    static zem::MemoTextArgs args(const char* suffix, const Value& edit = Value())
    {
        zem::MemoTextArgs a;
        a.mask = Value("551");
        a.field = Value("NOTIZ");
        a.edit = edit;
        a.suffix = Value(suffix);
        return a;
    }
    // Returns the first memo among the children of the drawing area, or null if there is none.
    static std::shared_ptr<zem::XbpGetMemo> memoOf(zem::XbpZemDialog& d)
    {
        for (const auto& c : d.drawingArea()->childList())
            if (auto m = std::dynamic_pointer_cast<zem::XbpGetMemo>(c))
                return m;
        return nullptr;
    }
    // Keeps the order of the child list; the tests rely on it and take index 0 as save and index 1
    // as undo.
    static std::vector<std::shared_ptr<xbp::XbpPushButton>> buttonsOf(zem::XbpZemDialog& d)
    {
        std::vector<std::shared_ptr<xbp::XbpPushButton>> out;
        for (const auto& c : d.drawingArea()->childList())
            if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(c))
                out.push_back(b);
        return out;
    }
    // Sets the text without key events, so the changed flag has to be set by hand. It also gets
    // past a read-only memo, which lets a test check the saving itself.
    static void typeInto(zem::XbpGetMemo& m, const std::string& text)
    {
        m.setEditBuffer(text);
        m.setChanged(true);
    }
    // NOTIZ of record 2 as stored.
    static std::string stored()
    {
        // Moves the KUNDEN area to record 2 as a side effect. Trailing blanks are cut from the
        // result, so a comparison says nothing about them.
        dbe::WorkArea& wa = *dbe::areaByAlias("KUNDEN");
        wa.goTo(2);
        return std::string(xb::rtrim(wa.fieldGet(wa.fieldPos("NOTIZ")).toStr()));
    }
    // Position and size as one string for comparing, for example "0,0 400x250" for x 0, y 0, width
    // 400 and height 250.
    static std::string geometry(const xbp::XbpPart& p)
    {
        return std::to_string(p.currentPos().x) + "," + std::to_string(p.currentPos().y) + " " +
               std::to_string(p.currentSize().w) + "x" + std::to_string(p.currentSize().h);
    }

    Value saveBlock;
    int saves = 0;
};

TEST_F(MemoDialog, OpensAsChildOfTheMaskWithTitleNameAndRecord)
{
    auto list = parent();
    zem::MemoTextArgs a = args("1");
    a.saveBlock = saveBlock;
    auto d = textDialog(a);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->maske(), "551_TEXT1");
    EXPECT_EQ(d->title, "Texteingabe Notizen Rechnungen");
    EXPECT_EQ(d->cargo[2].toStr(), "KUNDEN");
    EXPECT_EQ(d->cargo[0].toNum(), 2);
    EXPECT_TRUE(d->isVisible());
    auto rec = zem::ZemMasken::find(Value("551_TEXT1"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->get(zem::MK::ZemParentMAske).toStr(), "551");
    std::vector<int> keys;
    for (const Value& trap : rec->items(zem::MK::ZemkeyTraps))
        keys.push_back(int(trap[0].toNum()));
    // The vectors compare by order too, so the traps must be registered in just this sequence.
    EXPECT_EQ(keys, (std::vector<int>{zem::maskkeys::Esc, zem::maskkeys::CtrlS, zem::maskkeys::AltU}))
        << "Esc closes, Ctrl+S saves, Alt+U undoes";
    auto memo = memoOf(*d);
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->editBuffer(), "Zahlt bar");
    EXPECT_FALSE(memo->wordWrap);
    EXPECT_EQ(memo->OrgField.toStr(), "KUNDEN->NOTIZ");

    // The parameter record's texts: own header, no parent title, the name from the suffix.
    zem::MemoTextArgs own = args("_MAHNK");
    // A header of its own takes the place of "Notizen", and addTitle false drops the parent's
    // title "Rechnungen", which the first dialog had at the end.
    own.header = Value("Kontoauszug Kopf");
    own.addTitle = Value(false);
    auto head = textDialog(own);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->title, "Texteingabe Kontoauszug Kopf");
    EXPECT_EQ(head->maske(), "551_TEXT_MAHNK");
}

TEST_F(MemoDialog, WritesOnFocusLossButtonAndCloseButNeverOnUndo)
{
    auto list = parent();
    zem::MemoTextArgs a = args("1");
    a.saveBlock = saveBlock;
    auto d = textDialog(a);
    ASSERT_TRUE(d);
    auto memo = memoOf(*d);
    auto buttons = buttonsOf(*d);
    // An ASSERT, since the lines below index both buttons and would read past the end of a shorter
    // list.
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->toolTipText(), "sPeichern STRG+S");
    EXPECT_EQ(buttons[1]->toolTipText(), "aUfheben ALT+U");

    typeInto(*memo, "Zahlt per Lastschrift");
    memo->handleEvent(xbe::P_KillInputFocus, Value(), Value());
    EXPECT_EQ(stored(), "Zahlt per Lastschrift") << "focus loss";
    EXPECT_EQ(saves, 1);

    // The focus loss has just stored "Zahlt per Lastschrift", so undo must return to that text and
    // not to "Zahlt bar", which the dialog showed on opening.
    typeInto(*memo, "Rabatt 5 %");
    buttons[1]->callSlot("activate");
    EXPECT_EQ(memo->editBuffer(), "Zahlt per Lastschrift") << "undo shows the stored text again";
    EXPECT_EQ(stored(), "Zahlt per Lastschrift") << "undo writes nothing";
    EXPECT_EQ(saves, 1);

    typeInto(*memo, "Rabatt 5 %");
    buttons[0]->callSlot("activate");
    EXPECT_EQ(stored(), "Rabatt 5 %") << "save button";
    EXPECT_EQ(saves, 2);

    // Nothing saves between this input and the close, so the stored text and the third call of the
    // block can only come from closing.
    typeInto(*memo, "Rabatt 7 %");
    d->callSlot("close");
    drain();
    EXPECT_EQ(stored(), "Rabatt 7 %") << "close";
    EXPECT_EQ(saves, 3);
    EXPECT_FALSE(zem::ZemMasken::find(Value("551_TEXT1"))) << "the close removes the mask";
    EXPECT_NE(row("551_TEXT1", {"AX"}), "none") << "the geometry is remembered under the dialog's name";
}

// By keys alone, as the user works: the text has the focus when the window opens, Ctrl+S stores, Alt+U
// shows the stored text again, Esc puts the text back and closes the window.
TEST_F(MemoDialog, TheKeysReachTheTextAndEscClosesTheWindow)
{
    auto list = parent();
    zem::MemoTextArgs a = args("1");
    a.saveBlock = saveBlock;
    auto d = textDialog(a);
    ASSERT_TRUE(d && d->widget());
    auto memo = memoOf(*d);
    // Checked before the window is activated: opening the dialog alone must have given the memo
    // the focus.
    EXPECT_EQ(xbp::appFocus(), memo) << "the text takes the first keys";
    d->widget()->activateWindow();
    // Qt sends key input to the active window, and activation comes from the window system some
    // time after the request. Without this wait the first keys could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->widget(), 30'000));
    keytest::settle();
    ASSERT_EQ(d->widget()->focusWidget(), memo->widget()) << "the text has the keyboard";
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { keytest::press(d, k, m); };
    auto type = [&](const char* text) { keytest::typeText(d, text); };
    // Ctrl+End moves the cursor behind the last character, so that typing appends: "Zahlt bar"
    // becomes "Zahlt bar sofort".
    key(Qt::Key_End, Qt::ControlModifier);
    type(" sofort");
    EXPECT_EQ(memo->editBuffer(), "Zahlt bar sofort");
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored(), "Zahlt bar sofort") << "Ctrl+S";
    EXPECT_EQ(saves, 1) << "Ctrl+S runs the save block as the save button does";

    type(" nie");
    key(Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(memo->editBuffer(), "Zahlt bar sofort") << "Alt+U";

    // Closing stores a changed text, as the button test shows. Esc must therefore put the stored
    // text back before it closes, or " nie" would end up in the table.
    type(" nie");
    key(Qt::Key_Escape);
    EXPECT_FALSE(zem::ZemMasken::find(Value("551_TEXT1"))) << "Esc closes the window";
    EXPECT_EQ(stored(), "Zahlt bar sofort") << "what Esc put back is not stored";
}

TEST_F(MemoDialog, WithoutTheParentsWriteRightNothingIsWritten)
{
    // The default rights without K; all else is as in the writing tests, so the missing letter
    // alone explains the different result.
    auto list = parent("LMNS");
    zem::MemoTextArgs a = args("1");
    a.saveBlock = saveBlock;
    auto d = textDialog(a);
    ASSERT_TRUE(d);
    typeInto(*memoOf(*d), "Geheim");
    buttonsOf(*d)[0]->callSlot("activate");
    EXPECT_EQ(stored(), "Zahlt bar");
    EXPECT_EQ(saves, 1) << "the save block runs after every save attempt";
}

TEST_F(MemoDialog, ReadOnlyShowsNoButtonsAndNeverWritesButRunsTheSaveBlock)
{
    auto list = parent();
    zem::MemoTextArgs a = args("1", Value(false));
    a.saveBlock = saveBlock;
    auto d = textDialog(a);
    ASSERT_TRUE(d);
    auto memo = memoOf(*d);
    EXPECT_TRUE(buttonsOf(*d).empty());
    EXPECT_FALSE(memo->editable);
    EXPECT_EQ(memo->editBuffer(), "Zahlt bar");
    // The buffer and the changed flag are set past the read-only state, so the dialog has a
    // changed text at hand and must still refuse to store it, on focus loss as on closing.
    typeInto(*memo, "anders");
    memo->handleEvent(xbe::P_KillInputFocus, Value(), Value());
    EXPECT_EQ(saves, 1);
    d->callSlot("close");
    drain();
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(stored(), "Zahlt bar");
}

TEST_F(MemoDialog, SecondCallRaisesTheOpenDialogAndAMissingParentOpensNothing)
{
    auto list = parent();
    auto first = textDialog(args("1"));
    ASSERT_TRUE(first);
    const int masks = zem::ZemMasken::GetNumberMasks();
    // The dialog is hidden first; otherwise its being visible after the second call would prove
    // nothing.
    first->hide();
    // Called directly and not through textDialog(), because the nil result itself is what is
    // checked.
    EXPECT_TRUE(zem::EntTxTNew(args("1")).isNil());
    EXPECT_EQ(zem::ZemMasken::GetNumberMasks(), masks);
    EXPECT_TRUE(first->isVisible()) << "the open dialog is shown again";

    zem::MemoTextArgs orphan = args("1");
    // No mask 999 is registered, so no dialog may appear, and the mask count must stay at the one
    // that includes the first dialog.
    orphan.mask = Value("999");
    EXPECT_TRUE(zem::EntTxTNew(orphan).isNil());
    EXPECT_FALSE(zem::ZemMasken::find(Value("999_TEXT1")));
    EXPECT_EQ(zem::ZemMasken::GetNumberMasks(), masks);
}

TEST_F(MemoDialog, LayoutBeforeAndAfterAResize)
{
    // The geometry is stored under the dialog's own name before it opens. The checks below still
    // take their numbers from the real drawing area, not from these values.
    setProfile("551_TEXT1", {{"AX", Value(420)}, {"AY", Value(300)}, {"PX", Value(100)}, {"PY", Value(100)}});
    auto list = parent();
    auto d = textDialog(args("1"));
    ASSERT_TRUE(d);
    auto memo = memoOf(*d);
    auto buttons = buttonsOf(*d);
    ASSERT_EQ(buttons.size(), 2u);
    const xbp::XbSize area = d->drawingArea()->currentSize();
    // The y axis runs upwards from the lower edge. With an area 200 high the text covers 0 to 175
    // and the buttons stand at y 175, in a row 25 high; the second button starts 25 to the right
    // of the first.
    const int margin = int(zem::ZemDef().fs(zem::fs::Margin).toNum());
    // From the first showing the buttons stand in their row above the text, not over it.
    EXPECT_EQ(geometry(*memo), "0,0 " + std::to_string(area.w) + "x" + std::to_string(area.h - 25));
    EXPECT_EQ(buttons[0]->currentPos().x, margin);
    EXPECT_EQ(buttons[1]->currentPos().x, margin + 25);
    for (const auto& b : buttons) {
        EXPECT_EQ(b->currentPos().y, area.h - 25);
        EXPECT_GE(b->currentPos().y, memo->currentPos().y + memo->currentSize().h) << "above the text";
    }

    d->setSize({d->currentSize().w + 60, d->currentSize().h + 40});
    drain();
    d->callSlot("resize");
    // The area is read anew after the resize: the text must grow with it in both directions, while
    // the buttons move up and keep their x.
    const xbp::XbSize bigger = d->drawingArea()->currentSize();
    EXPECT_EQ(geometry(*memo), "0,0 " + std::to_string(bigger.w) + "x" + std::to_string(bigger.h - 25));
    EXPECT_EQ(buttons[0]->currentPos().y, bigger.h - 25);
    EXPECT_EQ(buttons[1]->currentPos().x, margin + 25) << "the buttons keep their column";

    d->widget()->show();
    drain();
    QPixmap shot = d->widget()->grab();
    // QPixmap::save creates no folders, so the gallery directory set by the build must exist or
    // the save fails.
    const QString path = (QString(DICTIONARY_GALLERY_DIR) + QStringLiteral("/dictionary_memo_text_dialog.png"));
    ASSERT_TRUE(shot.save(path));
    EXPECT_GT(QFileInfo(path).size(), 1000);
}

}  // namespace
}  // namespace masktest
