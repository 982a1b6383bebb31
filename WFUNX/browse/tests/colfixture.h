// Browses whose columns come from definitions: an article table (alias with a digit) holding every field
// type the generation distinguishes, a mask window stand-in with the lists the generation reads, and a
// browse that answers the marks question from a set of record numbers.
#pragma once

#include "WFUNX/browse/colfunctions.h"
#include "WFUNX/browse/colgen.h"
#include "WFUNX/browse/tests/cellfixture.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/testsupport/installation.h"

#include <set>

namespace browsetest {

// Tests fill marked directly instead of marking rows by hand; the other calls by name go on to the
// real browse.
class MarkedBrowse : public XbpZemBrowse {
public:
    bool callMethod(std::string_view name, xb::Args args, Value& result) override
    {
        // Compared in upper case, so the caller's spelling of the name does not matter.
        if (xb::upperAscii(name) == "TBISRECMARKED") {
            auto* wa = dbe::areaByAlias(alias());
            // The answer is for the record the area stands on now, so it changes as the record
            // pointer moves; an alias that is not open counts as unmarked.
            result = Value(wa && marked.count(int(wa->recNo())) > 0);
            return true;
        }
        return XbpZemBrowse::callMethod(name, args, result);
    }
    // Record numbers, not page rows. They show up in TbIsMArked only when the browse also has its
    // MArkArrTb list.
    std::set<int> marked;
};

// The short form of a definition: code, picture, heading. Tests that need a saved width and height
// write the five-element array themselves.
inline Value def(const char* code, const char* picture, const char* heading)
{
    return Value::array({Value(code), Value(picture), Value(heading)});
}

class ColumnFixture : public CellFixture {
protected:
    // Test expressions such as TbCheck_ICON_(30, ...) contain this number as text, so both must
    // change together.
    static constexpr int kNr = 30;
    void SetUp() override
    {
        CellFixture::SetUp();
        oxa::test::installation(dir);
        zem::ZemDef().set(zem::ZD::NetDelay, Value(0.5));
        zem::ZemDef().set(zem::ZD::DoDbhistorie, Value(true));
        articles = (dir / "artikel.dbf").string();
        ASSERT_TRUE(dbe::DbCreate(articles, dbe::Structure{{"NAME", 'C', 20, 0},
                                                           {"PREIS", 'N', 10, 2},
                                                           {"DATUM", 'D', 8, 0},
                                                           {"AKTIV", 'L', 1, 0},
                                                           {"FLAG", 'C', 1, 0},
                                                           {"NOTIZ", 'M', 10, 0}}));
        const int previous = dbe::Select();
        ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", articles, "WART1", true, false));
        const char* names[] = {"Anna", "Bernd", "Carl", "Dora", "Emil"};
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(dbe::DbAppend());
            dbe::FieldPut("NAME", Value(names[i]));
            // Prices are 12.50, -4.25, 37.50, 50.00 and 62.50; the check of the negated special
            // column relies on the first.
            dbe::FieldPut("PREIS", Value(i == 1 ? -4.25 : 12.5 * (i + 1)));
            // The day is a single digit put after "2026030", giving 1 to 5 March; this form holds
            // for nine rows at most.
            dbe::FieldPut("DATUM", Value(xb::Date::fromDtos("2026030" + std::to_string(i + 1))));
            dbe::FieldPut("AKTIV", Value(i % 2 == 0));
            // Records 2 and 4 hold a small "j", which a check icon does not show as ticked, while
            // a condition with UPPER does.
            dbe::FieldPut("FLAG", Value(i % 2 == 0 ? "J" : "j"));
            // The line break is two characters, so the column shows two blanks between the lines.
            dbe::FieldPut("NOTIZ", Value("Zeile eins\r\nZeile zwei"));
        }
        dbe::DbCommit();
        dbe::DbUnlock();
        dbe::DbGoTop();
        dbe::DbSelectArea(previous);
        mask = std::make_shared<xb::DataObject>();
    }

    // A browse of WART1 under kNr in the fixture's window, registered; columns not yet generated.
    std::shared_ptr<MarkedBrowse> articleBrowse(bool withMask = true, xbp::XbSize size = {600, 260})
    {
        auto b = std::make_shared<MarkedBrowse>();
        b->m(TB::TBProNr) = Value(kNr);
        b->m(TB::TbAlias) = Value("WART1");
        // The browse refers to the same mask object, so a test may still change its lists after
        // this call and before it generates columns.
        if (withMask)
            b->m(TB::DialogObj) = Value(xb::ObjectRef(mask));
        b->configure(window({640, 320})->drawingArea(), nullptr, {5, 5}, size, {}, true);
        EXPECT_TRUE(b->create());
        XbpZemBrowse::Register(b);
        browses.push_back(b);
        return b;
    }
    // The shape TbGenColumns takes: the definitions come first, followed by an empty second list,
    // so list[0][0][2] is the first definition's heading.
    static Value defs(std::vector<Value> list) { return Value::array({Value::array(std::move(list)), Value::array()}); }
    static std::shared_ptr<zem::XbpZemColumn> zcol(const std::shared_ptr<XbpZemBrowse>& b, int n)
    {
        return std::dynamic_pointer_cast<zem::XbpZemColumn>(b->getColumn(n));
    }
    static Value storedArticle(int recno, const char* field) { return stored(recno, field, "WART1"); }
    // The change-history rows written so far: {field, new value, old value, kind}.
    std::vector<std::vector<std::string>> history()
    {
        std::vector<std::vector<std::string>> rows;
        xb::ErrorRef err;
        // Opened apart from the selected work area. A file that cannot be opened gives an empty
        // result, the same as one without rows.
        auto wa = dbe::WorkArea::open({zem::GenFname("DBCHANGE", Value("M"), Value("D")), "", true, true}, err);
        if (!wa)
            return rows;
        auto s = [&](const char* f) { return std::string(xb::rtrim(wa->fieldGet(wa->fieldPos(f)).toStr())); };
        for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
            wa->goTo(r);
            // Rows keep the order of their records, and the table's alias follows as fifth value,
            // as in {"FLAG", "J", "j", "K", "WART1"}.
            if (!wa->deleted())
                rows.push_back({s("FELD"), s("CHANGES"), s("ORIGINAL"), s("AKTION"), s("DBNAME")});
        }
        return rows;
    }

    // Kept so that a test can open the same file under a second alias and lock a record there.
    std::string articles;
    std::shared_ptr<xb::DataObject> mask;
};

}  // namespace browsetest
