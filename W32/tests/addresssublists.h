// The sub-lists of an address (bank accounts, invoice and delivery addresses) over a new installation: the
// address list opened and moved by keys, the windows by their mask names, their rows as stored.
#pragma once

#include "W32/tests/maskrows.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"

#include <QFileInfo>
#include <QTest>

#include <set>
#include <string>
#include <vector>

namespace w32test {

class AddressSublists : public Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        // A lock refused elsewhere is reported after one try.
        zem::ZemDef().set(zem::ZD::NetDelay, Value(0.5));
    }
    static std::shared_ptr<zem::XbpZemBrowse> browseOf(const std::string& mask)
    {
        return zem::XbpZemBrowse::of(zem::MskGetTb(Value(mask)));
    }
    static std::string aliasOf(const std::string& mask)
    {
        auto w = window(mask.c_str());
        return w && w->cargo.isArray() && w->cargo.arrayLen() >= 3 ? w->cargo[2].toStr() : std::string();
    }
    static xb::dbe::WorkArea* areaOf(const std::string& mask) { return xb::dbe::areaByAlias(aliasOf(mask)); }
    // A field of the current row of the list of that mask, as stored now.
    static std::string stored(const std::string& mask, const char* name)
    {
        xb::dbe::WorkArea* wa = areaOf(mask);
        if (!wa)
            return "(no list)";
        if (!wa->eof())
            wa->goTo(wa->recNo());
        return xb::trimBlanks(wa->fieldGet(wa->fieldPos(name)).toStr());
    }
    void openAddresses()
    {
        xb::callFunction("Adressen", xb::Args());
        settle();
        ASSERT_TRUE(browseOf("2000"));
    }
    // The address list moved by keys onto the address of that identity.
    void moveTo(const std::string& ref)
    {
        auto b = browseOf("2000");
        ASSERT_TRUE(b);
        press(b, Qt::Key_PageUp, Qt::ControlModifier);
        for (int i = 0; i < 30 && stored("2000", "DATAREFNR") != ref; ++i)
            press(b, Qt::Key_Down);
        ASSERT_EQ(stored("2000", "DATAREFNR"), ref);
    }
    // The values of a field over the rows a list shows, in its order.
    static std::vector<std::string> shownRows(const std::string& mask, const char* name)
    {
        std::vector<std::string> out;
        auto b = browseOf(mask);
        xb::dbe::WorkArea* wa = areaOf(mask);
        if (!b || !wa)
            return out;
        const uint32_t keep = wa->recNo();
        b->TBGOTop();
        while (!wa->eof()) {
            out.push_back(xb::trimBlanks(wa->fieldGet(wa->fieldPos(name)).toStr()));
            if (b->TBSKIPPER(1) != 1)
                break;
        }
        wa->goTo(keep);
        b->refreshAll();
        return out;
    }
    // A new row of a table, committed, for the list to show.
    static void addRow(const std::string& alias, std::vector<std::pair<const char*, Value>> fields)
    {
        ASSERT_TRUE(zem::NeAppend(Value(alias)));
        xb::dbe::WorkArea* wa = xb::dbe::areaByAlias(alias);
        for (const auto& [name, v] : fields)
            ASSERT_TRUE(wa->fieldPut(wa->fieldPos(name), v)) << name;
        EXPECT_TRUE(zem::NeCommit(Value(alias)));
        zem::NeUnlock(Value(alias));
    }
    static std::shared_ptr<zem::XbpGet> fieldIn(const std::string& mask, const std::string& name)
    {
        auto d = window(mask.c_str());
        return d ? field(*d, "->" + name) : nullptr;
    }
    // A list is pictured 720 wide, to show its columns; a record mask as it is.
    static void grab(const std::string& mask, const char* file)
    {
        auto w = window(mask.c_str());
        ASSERT_TRUE(w);
        if (!mask.ends_with("M"))
            w->setSize({720, 300});
        settle();
        const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/")) + file;
        ASSERT_TRUE(w->widget()->grab().save(path));
        EXPECT_GT(QFileInfo(path).size(), 2000);
    }
    static void savePicture(const std::string& mask, const char* name)
    {
        auto d = window(mask.c_str());
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->widget()->grab().save((QString(W32_GALLERY_DIR) + QStringLiteral("/")) + name + ".png"));
    }
};

}  // namespace w32test
