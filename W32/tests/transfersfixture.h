// Rows of the payment-transfer tables read and written as another program would, for the tests of the
// sets and of their windows.
#pragma once

#include "W32/transfers/sets.h"
#include "WFUNX/shell/messagebox.h"
#include "platform/macro/registry.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/value/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace transfertest {

using xb::Value;
namespace dbe = xb::dbe;

using Row = std::map<std::string, Value>;

inline std::string text(const Row& r, const char* f) { return xb::trimBlanks(r.at(f).toStr()); }
inline double num(const Row& r, const char* f) { return r.at(f).toNum(); }
inline long long cents(double v) { return std::llround(v * 100); }

// Every row of a table of the client in the order written, read through a work area of its own.
inline std::vector<Row> rowsOf(const char* table, const char* dir = nullptr)
{
    std::vector<Row> out;
    const int selected = dbe::Select();
    EXPECT_TRUE(zem::NeUse(Value(table), Value("ZVCHECK"), dir ? Value(dir) : Value()));
    dbe::WorkArea* wa = dbe::areaByAlias("ZVCHECK");
    // In the order they were written.
    if (dbe::OrderLayer* orders = wa ? dbe::OrderLayer::of(*wa) : nullptr)
        orders->setFocus(*wa, 0);
    for (bool more = wa && wa->goTo(1) && !wa->eof(); more && !wa->eof(); more = wa->skip(1)) {
        if (wa->deleted())
            continue;
        Row r;
        for (int i = 1; i <= wa->fieldCount(); ++i)
            r[xb::upperAscii(wa->field(i).name)] = wa->fieldGet(i);
        out.push_back(std::move(r));
    }
    zem::NeUse(Value(), Value("ZVCHECK"));
    if (selected)
        dbe::DbSelectArea(selected);
    return out;
}

// The bytes of the bank file of the installation's one set ("" when there is none or more).
inline std::string bankFileOfTheSet()
{
    const std::vector<Row> sets = rowsOf("ZvExpCtl");
    EXPECT_EQ(sets.size(), 1u);
    if (sets.size() != 1)
        return {};
    std::ifstream in(w32::transfers::ZvExpDTAFName(Value(text(sets[0], "ZSNR"))), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Over a session fixture that records its boxes in shown and texts: Zahlungsverkehr (opened, or brought to
// the front) → "Exporte" → "DTA-Datei erstellen", the boxes recorded from there on; the file written.
template <class Base>
class BankFileByMenu : public Base {
protected:
    std::string runBankFile()
    {
        xb::callFunction("ZvExp", xb::Args());
        Base::settle();
        EXPECT_TRUE(Base::window("750"));
        this->shown.clear();
        this->texts.clear();
        EXPECT_TRUE(Base::chooseMenu(Base::window("750"), "Exporte", "DTA-Datei erstellen"));
        return bankFileOfTheSet();
    }
};

using Fields = std::vector<std::pair<const char*, Value>>;

// Rows appended to a table (dir: its directory kind, nullptr the client's).
inline void appendRows(const char* table, const std::vector<Fields>& rows, const char* dir = nullptr)
{
    const int selected = dbe::Select();
    ASSERT_TRUE(zem::NeUse(Value(table), Value("ZVSEED"), dir ? Value(dir) : Value()));
    dbe::WorkArea* wa = dbe::areaByAlias("ZVSEED");
    for (const Fields& row : rows) {
        ASSERT_TRUE(wa->append());
        for (const auto& [name, v] : row)
            ASSERT_TRUE(wa->fieldPut(wa->fieldPos(name), v)) << name;
        EXPECT_TRUE(wa->commit());
        wa->unlock();
    }
    zem::NeUse(Value(), Value("ZVSEED"));
    if (selected)
        dbe::DbSelectArea(selected);
}

// Message boxes recorded by number (and text) and answered from answers in turn, then with answer.
inline void answerInTurn(std::vector<int>& shown, std::deque<int>& answers, const int& answer,
                         std::vector<std::string>* texts = nullptr)
{
    zem::setMessageBoxFn([&shown, &answers, &answer, texts](const zem::MessageBox& box) {
        shown.push_back(box.id);
        if (texts)
            texts->push_back(box.text);
        if (answers.empty())
            return answer;
        const int a = answers.front();
        answers.pop_front();
        return a;
    });
}

}  // namespace transfertest
