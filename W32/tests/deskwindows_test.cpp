// Windows a clerk reaches from a list's menu, by keys only: the menu by its Alt letter and the entry's
// letter, a row typed and saved or the window read, Esc closes it. Keys go to the window in front, where
// its keyboard is; no focus is set by hand.
#include "W32/tests/addresssublists.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/menukeys.h"
#include "WFUNX/registry/masks.h"
#include "platform/dbe/workarea.h"

#include <QApplication>
#include <QTest>

#include <functional>

namespace {

using xb::Value;
namespace xbp = xb::xbp;
using Rows = std::vector<std::string>;

class DeskWindows : public w32test::MenuKeys<w32test::AddressSublists> {
protected:
    // The visible window of that title, or null.
    static std::shared_ptr<zem::XbpZemDialog> windowTitled(const std::string& title)
    {
        for (const auto& rec : zem::ZemMasken::GetMAskArr())
            if (auto d = zem::XbpZemDialog::of(rec->get(zem::MK::ZemDialog)); d && d->isVisible() && d->getTitle() == title)
                return d;
        return nullptr;
    }
    static double articleStock()
    {
        xb::dbe::WorkArea* wa = areaOf("560");
        if (!wa)
            return -1;
        wa->goTo(wa->recNo());
        return wa->fieldGet(wa->fieldPos("BESTAND")).toNum();
    }
};

// Each window opened from its list's menu by keys shows with its title in front; the clerk's step there
// works; Esc closes it and only it.
TEST_F(DeskWindows, OpenedWorkedAndClosedByKeys)
{
    double stock = 0;
    struct Case {
        const char* title;
        std::function<void()> open;                                              // the list and its menu entry
        std::function<void(const std::shared_ptr<zem::XbpZemDialog>&)> work;  // the step in the window
        std::function<void()> after;                                             // checked once it closed
    };
    const Case cases[] = {
        {"Maske Lieferanschriften",
         [this] {
             openAddresses();
             moveTo(kWeiss);
             menuByKeys(window("2000"), Qt::Key_K, Qt::Key_I);  // Aktionen, Lieferanschriften
             auto list = windowTitled("Lieferanschriften");
             ASSERT_TRUE(list);
             key(Qt::Key_N, Qt::AltModifier);
         },
         [](const std::shared_ptr<zem::XbpZemDialog>&) {
             EXPECT_TRUE(typeInto(fieldIn("2000_ADR_LM", "NAME"), "Lager Weiss"));
             key(Qt::Key_S, Qt::ControlModifier);
         },
         [] {
             const Rows names = shownRows("2000_ADR_L", "NAME");
             EXPECT_NE(std::find(names.begin(), names.end(), "Lager Weiss"), names.end())
                 << ::testing::PrintToString(names);
             EXPECT_EQ(stored("2000_ADR_L", "DATAREFNRK"), std::string(kWeiss) + "L");
         }},
        {"Abo´s zur Adresse",
         [this] {
             openAddresses();
             moveTo(kWeiss);
             menuByKeys(window("2000"), Qt::Key_K, Qt::Key_T);  // Aktionen, Abonnements zur Adresse
         },
         [](const std::shared_ptr<zem::XbpZemDialog>&) { EXPECT_EQ(shownRows("2609", "ARTNR"), (Rows{"1014", "1008"})); },
         [] {}},
        {"Umsatz",
         [this] {
             openAddresses();
             moveTo(kWeiss);
             menuByKeys(window("2000"), Qt::Key_K, Qt::Key_U);  // Aktionen, Umsatz Kunde
         },
         [](const std::shared_ptr<zem::XbpZemDialog>& w) {
             // The window names the customer it follows.
             bool named = false;
             std::function<void(const xbp::PartRef&)> walk = [&](const xbp::PartRef& p) {
                 if (auto s = std::dynamic_pointer_cast<xbp::XbpStatic>(p); s && s->caption.isString())
                     named = named || xb::trimBlanks(s->caption.asStr()) == "20000";
                 for (const auto& c : p->childList())
                     walk(c);
             };
             walk(w->drawingArea());
             EXPECT_TRUE(named) << "customer 20000 shown";
         },
         [] {}},
        {"Lagerumbuchungen",
         [&stock] {
             xb::callFunction("WArtikel", xb::Args());
             settle();
             ASSERT_TRUE(window("560"));
             stock = articleStock();
             menuByKeys(window("560"), Qt::Key_B, Qt::Key_U);  // Bearbeiten, Lagerumbuchungen
         },
         [](const std::shared_ptr<zem::XbpZemDialog>& w) {
             EXPECT_TRUE(typeInto(w32test::Session::field(*w->drawingArea(), "BESTANDA"), "5"));
         },
         [&stock] { EXPECT_EQ(articleStock(), stock) << "Esc posts nothing"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        c.open();
        if (HasFatalFailure())
            return;
        auto w = windowTitled(c.title);
        ASSERT_TRUE(w) << "not opened";
        EXPECT_EQ(QApplication::activeWindow(), w->widget()->window()) << "in front";
        c.work(w);
        toFront(w);
        key(Qt::Key_Escape);
        EXPECT_FALSE(windowTitled(c.title)) << "Esc closes it";
        c.after();
        // The lists it came from, closed by Esc too.
        for (const char* list : {"2000_ADR_L", "2609", "2000", "560"})
            if (auto l = window(list); l && l->isVisible()) {
                toFront(l);
                key(Qt::Key_Escape);
            }
        EXPECT_FALSE(window("2000")) << "Esc closes the address list";
        EXPECT_FALSE(window("560")) << "Esc closes the article list";
    }
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

}  // namespace
