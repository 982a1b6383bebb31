// The article list on the test installation: the client's parameter record open as the client loop opens
// it (the VAT rates come from there), the group and category lists filled, and the list's window, browse,
// work area and current article at hand.
#pragma once

#include "W32/tests/w32fixture.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"

#include <QFileInfo>

namespace w32test {

class ArticleSession : public Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        ASSERT_TRUE(zem::NeUse(Value("MValues")));
        zem::ZemDef().set(zem::ZD::ValAlias, Value(xb::dbe::Alias()));
        zem::fillAppLists();
    }
    static std::shared_ptr<zem::XbpZemDialog> list() { return window("560"); }
    static std::shared_ptr<zem::XbpZemBrowse> browse() { return zem::XbpZemBrowse::of(zem::MskGetTb(Value("560"))); }
    static std::string alias()
    {
        auto l = list();
        return l ? l->cargo[2].toStr() : std::string();
    }
    static xb::dbe::WorkArea* area() { return xb::dbe::areaByAlias(alias()); }
    // A field of the current article as text ("(no list)" without the list).
    static std::string current(const char* name)
    {
        xb::dbe::WorkArea* wa = area();
        if (!wa)
            return "(no list)";
        const Value v = wa->fieldGet(wa->fieldPos(name));
        return v.isNumeric() ? xb::trimBlanks(xb::xbStr(v)) : xb::trimBlanks(v.toStr());
    }
    static void open()
    {
        xb::callFunction("WArtikel", xb::Args());
        settle();
    }
    // Moves the list to the article with that number.
    static void toArticle(const char* artnr)
    {
        xb::dbe::WorkArea* wa = area();
        ASSERT_TRUE(wa);
        for (wa->goTop(); !wa->eof() && current("ARTNR") != artnr;)
            wa->skip(1);
        ASSERT_EQ(current("ARTNR"), artnr);
        browse()->refreshAll();
        settle();
    }
    // The article list moved by the Down and Up keys to the article with that number.
    static void moveTo(const char* artnr)
    {
        for (int i = 0; i < 10 && current("ARTNR") < std::string(artnr); ++i)
            press(browse(), Qt::Key_Down);
        for (int i = 0; i < 10 && current("ARTNR") > std::string(artnr); ++i)
            press(browse(), Qt::Key_Up);
        ASSERT_EQ(current("ARTNR"), artnr);
    }
    // Rows appended to a table of the client before any window opens it.
    static void seed(const char* table, std::initializer_list<std::vector<std::pair<const char*, Value>>> rows)
    {
        ASSERT_TRUE(zem::NeUse(Value(table), Value("SEED")));
        xb::dbe::WorkArea* wa = xb::dbe::areaByAlias("SEED");
        for (const auto& row : rows) {
            ASSERT_TRUE(wa->append());
            for (const auto& [name, v] : row)
                ASSERT_TRUE(wa->fieldPut(wa->fieldPos(name), v)) << table << " " << name;
            EXPECT_TRUE(wa->commit());
            wa->unlock();
        }
        zem::NeUse(Value(), Value("SEED"));
    }
    // The picture of the window of a mask at that size in the gallery.
    static void grab(const char* mask, const char* file, int width = 720, int height = 300)
    {
        auto w = window(mask);
        ASSERT_TRUE(w);
        w->setSize({width, height});
        settle();
        const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/")) + file;
        ASSERT_TRUE(w->widget()->grab().save(path));
        EXPECT_GT(QFileInfo(path).size(), 2000);
    }
};

}  // namespace w32test
