// The version text, the program information of the help menu and the file-open dialog of the masks'
// file-name fields, answered offscreen through the standard-dialog hook.
#include "WFUNX/controls/tests/formfixture.h"

#include "WFUNX/mask/aboutbox.h"
#include "WFUNX/shell/helpinfo.h"
#include "WFUNX/shell/startup.h"
#include "platform/macro/registry.h"

#include <QDir>
#include <QFileDialog>

namespace formtest {
namespace {

// Each test starts with mask 551M registered and a field on NAME that its controller has already
// filled. The test sets the dialog's outcome with answer() before it calls the function, because
// the hook has to be in place when the dialog opens.
class HelpInfo : public FormFixture {
protected:
    void SetUp() override
    {
        // The base class goes first, since the lines below use its root folder and makeMask().
        FormFixture::SetUp();
        zem::registerHelpInfoFunctions();
        // The about box's functions, as the program registers them.
        zem::registerAboutFunctions();
        // A real file is needed: a dialog that asks for an existing file does not accept a name
        // missing on disk.
        fsys::create_directories(root / "import");
        std::ofstream(root / "import" / "abo.txt") << "1;2\n";
        mask = makeMask("551M", {460, 300});
        zem::MaskRegistration reg;
        reg.window = Value(mask);
        zem::MskRegister("551M", reg);
        name = field(mask->drawingArea(), "NAME", 200);
        ctrl = controllerFor(mask);
        ctrl->setData();
        // Clears the events left by the set-up, so that tabsFor() later counts only what the test
        // itself caused.
        drain();
    }
    void TearDown() override
    {
        // A file dialog can move the working directory of the process. It is put back here so that
        // a failed test does not leave the following ones in another folder.
        QDir::setCurrent(QString::fromStdString(startDir));
        FormFixture::TearDown();
    }
    // The next file dialog picks file (after moving to its folder) or, with "", is cancelled.
    void answer(const std::string& file)
    {
        // The file name is captured by value because the hook runs after answer() has returned.
        xbp::setStandardDialogHook([this, file](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            // Any other standard dialog is closed without being counted, so that it cannot hold up
            // a run that nobody attends.
            if (!dlg) {
                w->close();
                return;
            }
            ++dialogs;
            // The parent may be a widget inside a window, so its top-level window is kept. It is
            // null for a dialog without parent.
            parentWindow = dlg->parentWidget() ? dlg->parentWidget()->window() : nullptr;
            if (file.empty()) {
                // A cancelled dialog has been counted too: dialogs tells how many opened, not how
                // many gave a file.
                dlg->reject();
                return;
            }
            dlg->setDirectory(QString::fromStdString(fsys::path(file).parent_path().string()));
            dlg->selectFile(QString::fromStdString(file));
            // QFileDialog::accept() is protected and QDialog's is public. The cast makes the call
            // possible, and being virtual it still runs the file dialog's own version.
            static_cast<QDialog*>(dlg)->accept();  // QFileDialog hides it; its dialog slot takes the selection
        });
    }
    // The Tab keys posted to a part, taken from the queue.
    static int tabsFor(const xbp::PartRef& part)
    {
        QCoreApplication::processEvents();
        int tabs = 0;
        auto q = xbp::currentEventQueue();
        xbp::AppEventRec ev;
        // With the present moment as deadline take() does not wait, so the loop ends when nothing
        // is queued. Events other than the wanted Tab are taken out and dropped as well.
        while (q->take(ev, std::chrono::steady_clock::now()))
            if (ev.event == xbe::P_Keyboard && ev.mp1.toNum() == 9 && ev.obj.get() == part.get())
                ++tabs;
        return tabs;
    }

    // Read when the fixture is constructed, thus before SetUp() and before any dialog.
    std::string startDir = fsys::current_path().string();
    std::shared_ptr<TestMask> mask;
    std::shared_ptr<zem::XbpGet> name;
    std::shared_ptr<zem::XbpGetController> ctrl;
    int dialogs = 0;
    QWidget* parentWindow = nullptr;  // the window the last file dialog belonged to
};

TEST_F(HelpInfo, TheChosenNameGoesIntoTheFieldAsAChangeAndTheFocusMovesOn)
{
    const std::string file = (root / "import" / "abo.txt").string();
    answer(file);
    zem::RootWindow(Value(mask));
    // The arguments are the owner, a file name and the field. Only the field is given here, so the
    // owner has to come from RootWindow().
    const Value chosen = zem::ZemReadFileName(Value(), Value(), Value(name));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(parentWindow, mask->widget()->window()) << "without an owner the root window owns the dialog";
    ASSERT_TRUE(chosen.isString());
    EXPECT_EQ(chosen.asStr(), file);
    EXPECT_EQ(name->m(zem::GM::value).toStr(), file);
    // The original value still carries the trailing blanks of its database field, hence the
    // rtrim().
    EXPECT_EQ(xb::rtrim(name->m(zem::GM::original).toStr()), "Dorn") << "a change against the value read";
    EXPECT_TRUE(name->m(zem::GM::changed).toBool());
    EXPECT_FALSE(name->m(zem::GM::HelpModus).toBool());
    EXPECT_EQ(tabsFor(name), 1) << "Tab is posted to the field";
    EXPECT_EQ(fsys::current_path().string(), startDir) << "the working directory is kept";
}

TEST_F(HelpInfo, AFieldWithoutControllerGetsTheNameButNoTab)
{
    auto other = makeMask("552M", {300, 200});
    auto loose = field(other->drawingArea(), "NAME", 100);
    drain();
    // The test has a meaning only for a field without controller, so it stops here if the field
    // got one.
    ASSERT_FALSE(loose->m(zem::GM::controller).isObject());
    const std::string file = (root / "import" / "abo.txt").string();
    answer(file);
    EXPECT_EQ(zem::ZemReadFileName(Value(other), Value(file), Value(loose)).toStr(), file);
    EXPECT_EQ(parentWindow, other->widget()->window()) << "the owner owns the dialog";
    EXPECT_EQ(loose->m(zem::GM::value).toStr(), file);
    EXPECT_TRUE(loose->m(zem::GM::changed).toBool());
    EXPECT_EQ(tabsFor(loose), 0);
}

TEST_F(HelpInfo, CancelReturnsNilAndChangesNothing)
{
    answer("");
    // The name passed in is not handed back on cancel: the caller sees NIL and can tell it from a
    // choice.
    EXPECT_TRUE(zem::ZemReadFileName(Value(), Value("abo.txt"), Value(name)).isNil());
    EXPECT_EQ(xb::rtrim(name->m(zem::GM::value).toStr()), "Dorn");
    EXPECT_FALSE(name->m(zem::GM::changed).toBool());
    EXPECT_EQ(tabsFor(name), 0);

    // Without any argument only the name comes back (stored texts call it this way too).
    const std::string file = (root / "import" / "abo.txt").string();
    // Replaces the cancelling answer set above.
    answer(file);
    EXPECT_EQ(xb::callFunction("ZemReadFileName", {}).toStr(), file);
}

TEST_F(HelpInfo, TheHelpMenuShowsTheVersionInTheAboutBox)
{
    zem::ZemDef().set(zem::ZD::Version, Value("Oxa 1.0 (Test)"));
    EXPECT_EQ(zem::GetVersioninfo(), "Oxa 1.0 (Test)");
    EXPECT_EQ(xb::callFunction("GetVersioninfo", {}).toStr(), "Oxa 1.0 (Test)");
    xb::callFunction("ZemHelpInfo", {});
    // Lets pending events run before the box is looked up under its mask number 001.
    pump();
    auto box = zem::XbpZemDialog::of(zem::MskGet(Value("001")));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, "Programminformation");
    // Collects the non-empty captions in the order of the child list, so the index below is the
    // position among the visible texts.
    std::vector<std::string> texts;
    for (const auto& c : box->drawingArea()->childList())
        if (auto s = std::dynamic_pointer_cast<xbp::XbpStatic>(c); s && s->caption.isString() && !s->caption.asStr().empty())
            texts.push_back(s->caption.asStr());
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Oxa 1.0 (Test)");
    // The two texts after the version are checked only for being there, not for their wording.
    EXPECT_FALSE(texts[1].empty());
    EXPECT_FALSE(texts[2].empty());
}

}  // namespace
}  // namespace formtest
