/*
 * Drives the progress window of an output job by hand, without printing anything. A definition
 * goes to PrOutDispOpen, which builds the window and starts its thread. PrProgress then counts a
 * record, refreshes the captions and lets a pressed button take effect, and PrOutDispClose takes
 * window and thread down again. The tests read the result from the parts stored in the definition,
 * from the visibility of the form-choice window and from the job counter of the caller's mask.
 */
#include "WFUNX/controls/progressbar.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/output/progresswindow.h"
#include "WFUNX/output/tests/outputfixture.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/zemthread.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <thread>

namespace outputtest {
namespace {

using xb::Value;
using zem::OD;
namespace xbp = xb::xbp;

class ProgressWindowTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        ASSERT_TRUE(xbp::ensureGuiApplication());
        zem::registerMaskRegistryFunctions();
        zem::registerProgressWindowFunctions();
        // The counter is set to zero here so that the check at the end of the abort test covers
        // that run alone.
        xbp::resetGuiThreadViolations();
        // The root window and the form-choice window of mask "200", started from the caller's mask "2000".
        root = std::make_shared<xbp::XbpDialog>();
        root->configure(xbp::appDesktop(), nullptr, {0, 0}, {800, 600}, {}, false);
        ASSERT_TRUE(root->create());
        zem::ZemDef().set(zem::ZD::ZemMainDialog, Value(xb::ObjectRef(root)));
        caller = std::make_shared<zem::XbpZemDialog>();
        caller->configure(xbp::appDesktop(), nullptr, {20, 20}, {400, 300}, {}, false);
        ASSERT_TRUE(caller->create());
        zem::MaskRegistration reg;
        reg.window = Value(xb::ObjectRef(caller));
        zem::MskRegister("2000", reg);
        choice = std::make_shared<zem::XbpZemDialog>();
        choice->configure(xbp::appDesktop(), nullptr, {40, 40}, {400, 300}, {}, true);
        ASSERT_TRUE(choice->create());
        // The choice window carries the key of the caller's mask. Through it the output thread
        // gets its Dialogmaske, and the job is counted on mask "2000".
        choice->m(zem::ZM::ZemDummy) = Value("2000");
    }
    void TearDown() override
    {
        // The global definition outlives the test, so the reference to the root window goes before
        // the window is destroyed.
        zem::ZemDef().set(zem::ZD::ZemMainDialog, Value());
        // GetPointer yields 0 for a key that is not registered, and then there is nothing to
        // delete.
        if (int i = zem::ZemMasken::GetPointer(Value("2000")))
            zem::ZemMasken::DelObj(i);
        for (xbp::PartRef w : {xbp::PartRef(choice), xbp::PartRef(caller), xbp::PartRef(root)})
            w->destroy();
        OutputTest::TearDown();
    }
    zem::ZemOutputDefRef definition(double maximal)
    {
        auto d = zem::ZemOutputDef::create();
        d->set(OD::Job, Value(job));
        // The blanks around the text are deliberate: the window must show it trimmed, as
        // "Lagerliste".
        d->set(OD::text, Value("  Lagerliste "));
        d->set(OD::maximal, Value(maximal));
        d->set(OD::Window, Value(xb::ObjectRef(choice)));
        return d;
    }
    double runningJobsOfCaller() { return zem::ZemMasken::find(Value("2000"))->get(zem::MK::ZemThreads).toNum(); }
    static std::string caption(const Value& part) { return xb::readMember(part, "caption").toStr(); }
    static QPushButton* abortButton(const xbp::PartRef& window)
    {
        for (auto* b : window->widget()->findChildren<QPushButton*>())
            if (b->text() == "Abbruch")
                return b;
        return nullptr;
    }
    // Labels of the window from top to bottom, each row as "label value".
    static std::vector<std::string> rows(const xbp::PartRef& window)
    {
        // The sort key is y * 1000 + x, so labels order by row first and by column within a row,
        // as long as x stays below 1000. A caption at y 40, x 10 gets 40010 and its value at x 120
        // gets 40120. Empty labels are skipped, so a counter that has no text yet leaves only its
        // caption in the list.
        std::vector<std::pair<int, std::string>> found;
        for (auto* l : window->widget()->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                found.push_back({l->mapTo(window->widget(), QPoint(0, 0)).y() * 1000 + l->mapTo(window->widget(), QPoint(0, 0)).x(),
                                 l->text().toStdString()});
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& [key, text] : found)
            out.push_back(text);
        return out;
    }

    std::shared_ptr<xbp::XbpDialog> root;
    std::shared_ptr<zem::XbpZemDialog> caller, choice;
};

TEST_F(ProgressWindowTest, AbortStopsTheWalkAfterTheRecord)
{
    auto d = definition(1000);
    EXPECT_EQ(runningJobsOfCaller(), 0);
    Value window = callWith("PrOutDispOpen", {Value(xb::ObjectRef(d)), Value(xb::ObjectRef(choice))});
    auto dialog = std::dynamic_pointer_cast<zem::XbpZemDialog>(xbp::partFromValue(window));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title, "Ausgabe");
    EXPECT_EQ(dialog->getModalState(), 2);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->currentSize(), (xbp::XbSize{300, 300}));
    EXPECT_EQ(dialog->owner(), choice);
    EXPECT_FALSE(choice->isVisible());
    EXPECT_EQ(runningJobsOfCaller(), 1);
    // The thread is kept here because closing empties DispThread, and the test must still wait for
    // it afterwards.
    Value thread = d->get(OD::DispThread);
    ASSERT_TRUE(thread.isObject());
    EXPECT_EQ(xb::readMember(thread, "Dialogmaske").toStr(), "2000");
    EXPECT_EQ(caption(d->get(OD::DispMaximal)), "   1000");
    EXPECT_EQ(rows(dialog), (std::vector<std::string>{"Ausgabe von : ", "Lagerliste", "auf : ", "Drucker",
                                                       "Sätze maximal : ", "   1000", "Sätze gelesen : ",
                                                       "Sätze gefunden : ", "Fortschritt : ", "Seite : "}));
    QPushButton* button = abortButton(dialog);
    ASSERT_NE(button, nullptr);

    // The walk: every third record is found; the button is pressed while record 300 is printed.
    int walked = 0;
    for (int record = 1; record <= 1000; ++record) {
        walked = record;
        // Gefunden is raised by the caller of PrProgress, not by PrProgress itself. At record 200
        // it stands at 66, at record 300 at 100.
        if (record % 3 == 0)
            d->set(OD::Gefunden, Value(d->get(OD::Gefunden).toNum() + 1));
        // The click only queues the abort. The PrProgress of the same record handles it, so record
        // 300 is still counted and the loop leaves with walked at 300.
        if (record == 300)
            button->click();
        EXPECT_FALSE(d->aborted()) << record;  // seen only through the event PrProgress handles
        xb::evalBlockWith(block("{|o| o:PrProgress()}"), Value(xb::ObjectRef(d)));
        if (record == 200) {
            EXPECT_EQ(caption(d->get(OD::DispAktuell)), "   200");
            EXPECT_EQ(caption(d->get(OD::DispProz)), " 20%");
            EXPECT_EQ(caption(d->get(OD::DispGefunden)), "    66");
        }
        if (record == 201) {
            EXPECT_EQ(caption(d->get(OD::DispAktuell)), "   200");  // odd: the texts stay
        }
        if (d->aborted())
            break;
        EXPECT_EQ(runningJobsOfCaller(), 1);
    }
    EXPECT_EQ(walked, 300);
    EXPECT_EQ(d->get(OD::Aktuell).toNum(), 300);
    EXPECT_EQ(caption(d->get(OD::DispAktuell)), "   300");
    EXPECT_EQ(caption(d->get(OD::DispProz)), " 30%");
    EXPECT_EQ(caption(d->get(OD::DispGefunden)), "   100");
    auto bar = std::dynamic_pointer_cast<zem::ProgressBar>(xbp::partFromValue(d->get(OD::Progress)));
    ASSERT_TRUE(bar);
    // Up to record 300 there are 150 even records, so the bar stands at 1 + 150 * 2 = 301.
    EXPECT_EQ(bar->currentCount(), 301);  // from 1, two per even record
    EXPECT_EQ(bar->Title, "Lagerliste");
    // Queued events are handled first, so that the picture shows the window's last state.
    xbp::dispatchPendingEvents();
    QPixmap shot = dialog->widget()->grab();
    EXPECT_TRUE(shot.save((QString(OUTPUT_GALLERY_DIR) + QStringLiteral("/output_progress.png"))));

    callWith("PrOutDispClose", {Value(xb::ObjectRef(d)), window, Value(xb::ObjectRef(choice))});
    EXPECT_TRUE(d->get(OD::DispThread).isNil());
    EXPECT_FALSE(dialog->isCreated());
    EXPECT_FALSE(choice->isVisible());
    auto t = std::dynamic_pointer_cast<zem::ZemThread>(thread.asObject());
    // The job leaves the caller's counter when the thread ends. Without this wait the next line
    // could still read 1.
    EXPECT_TRUE(t->synchronize(std::chrono::milliseconds(5000)));
    EXPECT_EQ(runningJobsOfCaller(), 0);
    EXPECT_EQ(xbp::guiThreadViolations(), 0);
}

TEST_F(ProgressWindowTest, WithoutDisplayNoWindowAndNoThread)
{
    auto d = definition(10);
    // NoDisp suppresses the window, the thread and the hiding of the form choice. PrProgress must
    // go on counting Aktuell, and PrOutDispClose must accept the nil window.
    d->set(OD::NoDisp, Value(true));
    Value window = zem::PrOutDispOpen(d, Value(xb::ObjectRef(choice)));
    EXPECT_TRUE(window.isNil());
    EXPECT_TRUE(d->get(OD::DispThread).isNil());
    EXPECT_EQ(runningJobsOfCaller(), 0);
    EXPECT_TRUE(choice->isVisible());
    for (int i = 0; i < 5; ++i)
        d->PrProgress();
    EXPECT_EQ(d->get(OD::Aktuell).toNum(), 5);
    zem::PrOutDispClose(d, window, Value(xb::ObjectRef(choice)));
    EXPECT_TRUE(choice->isVisible());
}

TEST_F(ProgressWindowTest, WithoutTheFormChoiceTheRootWindowOwnsIt)
{
    // No mask "200": no Window and no form choice; the root window owns the window and no mask counts.
    auto d = definition(0);
    // definition() enters the choice window, so it is taken out again to leave the root window as
    // the only possible owner.
    d->set(OD::Window, Value());
    Value window = zem::PrOutDispOpen(d);
    auto dialog = xbp::partFromValue(window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->owner(), root);
    EXPECT_EQ(runningJobsOfCaller(), 0);
    // The maximum is padded to seven places, and a maximum of 0 is shown as a number, not left
    // blank.
    EXPECT_EQ(caption(d->get(OD::DispMaximal)), "      0");
    Value thread = d->get(OD::DispThread);
    zem::PrOutDispClose(d, window);
    EXPECT_TRUE(std::dynamic_pointer_cast<zem::ZemThread>(thread.asObject())->synchronize(std::chrono::milliseconds(5000)));
    EXPECT_FALSE(dialog->isCreated());
}

}  // namespace
}  // namespace outputtest
