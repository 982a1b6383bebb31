/*
 * Checks the Get, the engine behind an edit field: it shows a variable's value in a buffer laid
 * out by a picture, changes the buffer key by key and writes it back to the variable. Most tests
 * are tables run by one driver, which focuses a fresh Get, applies a short script of operations,
 * compares buffer, cursor and flags, and then assigns. Further tests cover bad dates, focus and
 * updates, access by name and the reading of German numbers. The last test drives random
 * operations and checks the rules that must hold whatever is typed.
 */
#include "platform/tools/format.h"
#include "platform/tools/get.h"
#include "platform/tools/picture.h"
#include "platform/value/block.h"
#include "platform/value/codepage.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using xb::Date;
using xb::Get;
using xb::Value;

namespace {

// A variable and a Get on it through a data block, as edit controls make them.
struct Var {
    // Shared with the data block, so the tests can read what was assigned and also change the
    // value behind the Get's back.
    std::shared_ptr<Value> v;
    std::shared_ptr<Get> get;
    Var(Value start, Value picture)
        : v(std::make_shared<Value>(std::move(start)))
    {
        // The block captures this copy of the pointer and not the Var itself, so it stays valid
        // however the Var is moved or copied.
        auto cell = v;
        // Called with an argument the block stores it, called without one it only reads; in both
        // cases it returns the current value.
        Value block(xb::makeBlock([cell](xb::Args a) {
            if (!a.empty())
                *cell = a[0];
            return *cell;
        }));
        get = std::make_shared<Get>(block, "x", std::move(picture));
    }
};

// A null pointer becomes nil, which means no picture at all.
Value pic(const char* p) { return p ? Value(p) : Value(); }

// Operations, separated by "|": o:TEXT overstrikes and i:TEXT inserts each character, b=TEXT assigns the
// buffer, p=N the cursor; the rest name the engine's operations.
void applyOps(Get& g, std::string_view ops)
{
    while (!ops.empty()) {
        size_t bar = ops.find('|');
        std::string_view op = ops.substr(0, bar);
        // The last operation has no bar after it; the rest is then set to an empty view, which
        // ends the loop. Adding 1 to npos would wrap to 0 and start the script again.
        ops = bar == std::string_view::npos ? std::string_view() : ops.substr(bar + 1);
        if (op.starts_with("o:") || op.starts_with("i:")) {
            std::string_view text = op.substr(2);
            // Steps by whole UTF-8 characters: "ü" takes two bytes but is one key press, so it
            // must reach the Get in one call.
            for (size_t i = 0; i < text.size();) {
                size_t len;
                xb::decodeUtf8(text, i, &len);
                op[0] == 'o' ? g.overstrike(text.substr(i, len)) : g.insert(text.substr(i, len));
                i += len;
            }
        } else if (op.starts_with("b=")) {
            g.setBuffer(op.substr(2));
        } else if (op.starts_with("p=")) {
            // std::stoi does not accept a string_view, hence the copy into a string.
            g.setPos(std::stoi(std::string(op.substr(2))));
        } else if (op == "home") g.home();
        else if (op == "end") g.end();
        else if (op == "left") g.left();
        else if (op == "right") g.right();
        else if (op == "bs") g.backSpace();
        else if (op == "del") g.del();
        else if (op == "dwl") g.delWordLeft();
        else if (op == "dwr") g.delWordRight();
        else if (op == "dele") g.delEnd();
        else if (op == "cc") g.condClear();
        else if (op == "dec") g.toDecPos();
        else if (op == "reset") g.reset();
        else if (op == "upd") g.updateBuffer();
        else if (op == "asg") g.assign();
        else if (op == "clear") g.setClear(true);
        else if (!op.empty()) ADD_FAILURE() << "unknown op " << op;
    }
}

// Compares numbers by their value alone: the width and decimals of what was assigned may differ
// from those of the expected literal, so that 12.00 from a buffer equals a plain 12.
bool sameValue(const Value& a, const Value& b)
{
    // Comes first, so that an empty date never passes for an empty text and asNum is called on two
    // numbers or not at all.
    if (a.type() != b.type())
        return false;
    if (a.isNumeric())
        return a.asNum() == b.asNum();
    return a.identical(b);
}

// One row of the tables: the starting value, the picture, the script, and the state expected after
// the script but before the final assign.
struct Case {
    Value start;
    const char* picture;
    const char* ops;
    const char* buffer;
    // Counted from 1 in characters, not bytes. It may be one more than the width, for instance 5
    // in a field of four after "o:-42|dec".
    int pos;
    // Set when an operation ran against an edge of the field: typing into the last position sets
    // it, and so do "left" in the first position and "right" in the last.
    bool typeOut;
    // While this is set, the next accepted character empties the buffer first. Numbers and
    // pictures with @K start that way; moving the cursor ends it.
    bool clear;
    Value assigned;  // the variable after _assign
};

void run(const std::vector<Case>& cases)
{
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Every case gets its own variable and Get, so no row depends on the one before it.
        Var x(c.start, pic(c.picture));
        x.get->setFocus();
        applyOps(*x.get, c.ops);
        std::string where = "case " + std::to_string(i) + ": " + xb::displayValue(c.start) + " picture \"" +
                            (c.picture ? c.picture : "(none)") + "\" ops \"" + c.ops + "\"";
        EXPECT_EQ(x.get->buffer(), c.buffer) << where;
        EXPECT_EQ(x.get->pos(), c.pos) << where;
        EXPECT_EQ(x.get->typeOut(), c.typeOut) << where;
        EXPECT_EQ(x.get->clear(), c.clear) << where;
        // Runs after the checks above because the expected buffer and flags describe the state the
        // script left; rows that test the effect of assign on them have "asg" in the script.
        x.get->assign();
        EXPECT_TRUE(sameValue(*x.v, c.assigned)) << where << ": assigned " << xb::displayValue(*x.v);
    }
}

// Traced with "12345" and "@R 99-999": the buffer is "12-345", and two steps right go from 1 to 2
// to 4, since the cursor skips the fixed mark in position 3. Typing 7 there gives "12-745" and
// moves to 5; assign removes the mark again and stores "12745". Without @R, as in "99:99", the
// mark belongs to the value and is stored with it.
TEST(Get, Texts)
{
    run({
        {"abc  ", nullptr, "", "abc  ", 1, false, false, "abc  "},
        {"abc  ", nullptr, "end", "abc  ", 4, false, false, "abc  "},
        {"abc  ", nullptr, "end|o:de", "abcde", 5, true, false, "abcde"},
        {"abc  ", nullptr, "i:X", "Xabc ", 2, false, false, "Xabc "},
        {"abcde", nullptr, "right|i:X", "aXbcd", 3, false, false, "aXbcd"},  // the run's last character falls off
        {"abc", "@!", "o:xy", "XYC", 3, false, false, "XYC"},
        {"abcd", "!XXX", "o:zz", "Zzcd", 3, false, false, "Zzcd"},
        {"ab", "AA", "o:1", "ab", 1, false, false, "ab"},                    // A takes letters only
        {"äb", "AA", "o:ü", "üb", 2, false, false, "üb"},
        {"a1", "NN", "o:-", "a1", 1, false, false, "a1"},
        {"12345", "@R 99-999", "right|right", "12-345", 4, false, false, "12345"},
        {"12345", "@R 99-999", "right|right|o:7", "12-745", 5, false, false, "12745"},
        {"12345", "@R 99-999", "o:x", "12-345", 1, false, false, "12345"},  // 9 takes digits only
        {"1230", "@R 99:99", "o:0915", "09:15", 5, true, false, "0915"},
        {"12:30", "99:99", "o:2", "22:30", 2, false, false, "22:30"},
        {"12.03.2024", "99.99.9999", "right|right", "12.03.2024", 4, false, false, "12.03.2024"},
        {"abcdef", "XXX", "o:Z", "Zbc", 2, false, false, "Zbcdef"},  // a narrower picture keeps the rest
        {"12345678", "@R 99999999", "o:9", "92345678", 2, false, false, "92345678"},
        {"abcde", nullptr, "right|del", "acde ", 2, false, false, "acde "},
        {"abc", nullptr, "bs", "abc", 1, false, false, "abc"},
        {"abc", nullptr, "end|bs", "ac ", 2, false, false, "ac "},
        {"ab cd   ", nullptr, "end|dwl", "ab      ", 4, false, false, "ab      "},
        {"ab cd   ", nullptr, "p=7|dwl", "ab      ", 4, false, false, "ab      "},
        {"ab cd ef", nullptr, "dwr", "cd ef   ", 1, false, false, "cd ef   "},
        {"ab cd   ", nullptr, "right|right|right|dwr", "ab      ", 4, false, false, "ab      "},
        {"abcdef", nullptr, "right|right|dele", "ab    ", 3, false, false, "ab    "},
        {"abc", "@K", "", "abc", 1, false, true, "abc"},
        {"abc", "@K", "p=2|o:x", "x  ", 2, false, false, "x  "},
        {"abc", "@K", "right|o:x", "axc", 3, false, false, "axc"},  // moving first keeps the text
        {"abc", "@K", "cc", "   ", 1, false, false, "   "},
        {"abc", nullptr, "cc", "abc", 1, false, false, "abc"},
        {"abc", nullptr, "left", "abc", 1, true, false, "abc"},
        {"abc", nullptr, "end|right", "abc", 3, true, false, "abc"},
        {"", nullptr, "o:a", "", 1, true, false, ""},
        {"ab", nullptr, "b=xyz", "xy", 1, false, false, "xy"},
        {"a1", "##", "o: -", " -", 2, true, false, " -"},  // # in a text: digits, blank, signs
        {"abc", nullptr, "o:\x01", "abc", 1, false, false, "abc"},  // control characters are refused
    });
}

// Pictures are written with a comma for thousands and a point for decimals, but the buffer shows
// German marks: 1234.5 in "99,999.99" is " 1.234,50". Typing 12 clears it and leaves "12    ,  "
// with the cursor on 3; "dec" then lays the number out as "    12,00" and puts the cursor on 8,
// the first decimal. A 5 typed there gives "    12,50", and 12.5 is assigned.
TEST(Get, Numbers)
{
    run({
        {1234.5, "99,999.99", "", " 1.234,50", 1, false, true, 1234.5},
        {1234.5, "99,999.99", "o:12", "12    ,  ", 3, false, false, 12},
        // A new number keeps its digits together over the thousands marks, as many as the picture holds;
        // laid out again at the decimals.
        {1234.5, "99,999.99", "o:123", "123   ,  ", 4, false, false, 123},
        {1234.5, "99,999.99", "i:123", "123   ,  ", 4, false, false, 123},
        {0, "@Z 99,999,999.99", "o:100", "100       ,  ", 4, false, false, 100},
        {0, "@Z 99,999,999.99", "o:100|dec", "       100,00", 12, false, false, 100},
        {1234.5, "99,999.99", "o:123456", "12345 ,  ", 6, false, false, 12345},
        {1234.5, "99,999.99", "o:123456|dec", "12.345,00", 8, false, false, 12345},
        {1234.5, "99,999.99", "o:-1234", "-1234 ,  ", 6, false, false, -1234},
        {1234.5, "99,999.99", "o:123|bs", "12    ,  ", 3, false, false, 12},
        {1234.5, "99,999.99", "o:123|home|i:9", "9123  ,  ", 2, false, false, 9123},
        {1234.5, "99,999.99", "cc|o:4711", "4711  ,  ", 5, false, false, 4711},
        {1234.5, "99,999.99", "o:12|dec", "    12,00", 8, false, false, 12},
        {1234.5, "99,999.99", "o:12|dec|o:5", "    12,50", 9, false, false, 12.5},
        {1234.5, "99,999.99", "cc|dec|o:75", "     0,75", 9, true, false, 0.75},  // "," typed first
        {1234.5, "99,999.99", "dec", " 1.234,50", 8, false, false, 1234.5},
        {1234.5, "99,999.99", "right|right|right|right|right|right", " 1.234,50", 9, false, false, 1234.5},
        {1234.5, "99,999.99", "right|right|right|del", " 1.24 ,50", 5, false, false, 124.5},
        {1234.5, "@Z 99,999,999.99", "", "     1.234,50", 1, false, true, 1234.5},
        {1234567.5, "@Z 99,999,999.99", "o:8|dec", "         8,00", 12, false, false, 8},
        {-12.5, "99,999.99", "", "   -12,50", 1, false, true, -12.5},
        {0, "9999", "o:-42|dec", " -42", 5, false, false, -42},
        {-7, "999", "end|bs|dec", "  7", 4, false, false, 7},  // the sign is a character like the digits
        {Value(1234.5, 10, 2), nullptr, "", "   1234,50", 1, false, true, Value(1234.5, 10, 2)},
        {Value(1234.5, 10, 2), nullptr, "o:7|dec", "      7,00", 9, false, false, 7},
        {Value(12.5), nullptr, "", "        12,50", 1, false, true, 12.5},
        {42, nullptr, "", "        42", 1, false, true, 42},
        {0, "@Z 99,999.99", "", "         ", 1, false, true, 0},
        {0, "@Z 99,999.99", "o:5|dec", "     5,00", 8, false, false, 5},
        {0, "@Z 99,999.99", "cc|dec|o:5", "      ,5 ", 9, false, false, 0.5},   // @Z keeps the zero blank
        {123456.7, "99,999.99", "asg", "******,**", 1, false, true, 123456.7},  // overflow: nothing lost
        {123456.7, "99,999.99", "dec", "******,**", 8, false, false, 123456.7},
        {5, "@Z 9,999.99%", "", "    5,00%", 1, false, true, 5},
        {5, "@Z 9,999.99%", "o:3|dec", "    3,00%", 7, false, false, 3},
        {5, "@Z 9,999.99%", "o:3|dec|o:25", "    3,25%", 8, true, false, 3.25},
        {12, "999", "end|bs", " 2 ", 2, false, false, 2},
        {12, "999", "home|i:5", "5 1", 2, false, false, 51},
        {12, "999", "home|o:a", " 12", 1, false, false, 12},
        {12.5, "99.99", "dec|o:-", "12,50", 4, false, false, 12.5},             // no sign among the decimals
        {42, "####", "o:-5|dec", "  -5", 5, false, false, -5},
        {42, "####", "o: ", "  42", 1, false, true, 42},
        {12, "999", "o:1|right|o:2", "1 2", 3, true, false, 12},
        {7, "99999", "end|dec", "    7", 6, false, false, 7},
        {0.5, ".99", "", ",50", 2, false, true, 0.5},
        {2.675, "9.99", "asg", "2,68", 1, false, true, 2.675},                // unedited: the value stays
        {2.675, "9.99", "b=2,68|asg", "2,68", 1, false, true, 2.675},         // the same text is no edit
        {2.675, "9.99", "b=2,60|asg", "2,60", 1, false, true, 2.6},
        {2.675, "9.99", "o:3|dec", "3,00", 3, false, false, 3},
    });
}

// In dates the cursor skips the points: "o:3102" fills day and month and stops on 7, the start of
// the year. As 31 February does not exist, the assign stores an empty date. Logicals show T or F,
// or Y or N under the picture "Y"; the letters of either pair are accepted in both forms and
// turned into the one shown.
TEST(Get, DatesAndLogicals)
{
    Date d = Date::fromYmd(2024, 3, 7);
    run({
        {d, nullptr, "", "07.03.2024", 1, false, false, d},
        {d, "99.99.9999", "o:31|right", "31.03.2024", 5, false, false, Date::fromYmd(2024, 3, 31)},
        {d, nullptr, "o:3102", "31.02.2024", 7, false, false, Date()},   // no such day
        {d, nullptr, "end", "07.03.2024", 10, false, false, d},
        {d, nullptr, "del", "7 .03.2024", 1, false, false, d},
        // Inserting pushes the run's last digit out.
        {d, nullptr, "i:1", "10.03.2024", 2, false, false, Date::fromYmd(2024, 3, 10)},
        {d, nullptr, "right|right|right|i:1", "07.01.2024", 7, false, false, Date::fromYmd(2024, 1, 7)},
        {d, nullptr, "o:x", "07.03.2024", 1, false, false, d},
        {Date(), nullptr, "", "  .  .    ", 1, false, false, Date()},
        {Date(), nullptr, "o:12", "12.  .    ", 4, false, false, Date()},
        {Date(), "@Z", "", "          ", 1, false, false, Date()},
        {Date(), "@Z", "o:1", "1 .  .    ", 2, false, false, Date()},
        {Date(), nullptr, "o:29022024", "29.02.2024", 10, true, false, Date::fromYmd(2024, 2, 29)},
        {true, nullptr, "", "T", 1, false, false, true},
        {true, nullptr, "o:n", "F", 1, true, false, false},
        {true, nullptr, "i:f", "F", 1, true, false, false},
        {false, "Y", "", "N", 1, false, false, false},
        {false, "Y", "o:j", "N", 1, false, false, false},   // only T/F and Y/N
        {false, "Y", "o:y", "Y", 1, true, false, true},
        {false, "Y", "o:t", "Y", 1, true, false, true},
        {false, nullptr, "o:Y", "T", 1, true, false, true},
        {true, "[L]", "", "[T]", 2, false, false, true},
        {true, "[L]", "o:F", "[F]", 2, true, false, false},
    });
}

// A buffer is bad when it holds something but no complete, existing day. One with blanks in place
// of its digits is an empty date and passes, and " 1. 3.2024" passes with blanks for leading
// zeros, but "12.03.24  " fails because its year is incomplete.
TEST(Get, BadDates)
{
    struct DateCase {
        const char* buffer;
        bool bad;
    };
    const DateCase cases[] = {
        {"07.03.2024", false}, {"  .  .    ", false}, {"          ", false}, {"31.02.2024", true},
        {"01.13.2024", true},  {"29.02.2024", false}, {"29.02.2023", true},  {"12.0 .    ", true},
        {"12.03.24  ", true},  {" 1. 3.2024", false}, {"00.03.2024", true},  {"12.03.    ", true},
    };
    for (const DateCase& c : cases) {
        Var x(Date::fromYmd(2024, 1, 1), Value());
        EXPECT_FALSE(x.get->badDate());  // no focus: nothing to judge
        // The start date is a valid one, so a verdict of bad can come only from the buffer set
        // after this.
        x.get->setFocus();
        x.get->setBuffer(c.buffer);
        EXPECT_EQ(x.get->badDate(), c.bad) << c.buffer;
    }
    // The same impossible day as in the table, but in a text variable whose picture merely looks
    // like a date.
    Var text("12.03.2024", Value("99.99.9999"));
    text.get->setFocus();
    text.get->setBuffer("31.02.2024");
    EXPECT_FALSE(text.get->badDate());  // only date Gets have bad dates
}

TEST(Get, FocusResetAndUpdate)
{
    Var x(Value(1234.5), Value("@Z 99,999.99"));
    // Before the focus there is no buffer, yet type and width are known already from the value and
    // the picture.
    EXPECT_FALSE(x.get->hasBuffer());
    EXPECT_EQ(x.get->buffer(), "");
    EXPECT_EQ(x.get->type(), 'N');
    EXPECT_EQ(x.get->width(), 9);
    x.get->setFocus();
    EXPECT_TRUE(x.get->hasFocus());
    // The value 1234.5 is still in the variable, as typing changes the buffer alone; this is what
    // lets reset bring it back.
    x.get->overstrike("9");
    EXPECT_TRUE(x.get->changed());
    x.get->reset();  // back to the value, cursor home, clear again
    EXPECT_EQ(x.get->buffer(), " 1.234,50");
    EXPECT_TRUE(x.get->clear());
    EXPECT_FALSE(x.get->changed());

    // Moves the cursor off the first position, so that the check after updateBuffer can tell
    // keeping the cursor from sending it home.
    x.get->setPos(5);
    *x.v = Value(7.0);
    x.get->updateBuffer();  // value changed behind the Get: buffer follows, cursor stays
    EXPECT_EQ(x.get->buffer(), "     7,00");
    EXPECT_EQ(x.get->pos(), 5);

    // A new picture lays the current value out again at once. The field shrinks from nine
    // characters to three, so the cursor is pulled from 5 to 4, one past the new end.
    x.get->setPicture("999");
    EXPECT_EQ(x.get->buffer(), "  7");
    EXPECT_EQ(x.get->pos(), 4);
    EXPECT_EQ(x.get->picture(), "999");
    // Without a picture the value's own form decides the width: ten characters for a whole number.
    x.get->clearPicture();
    EXPECT_FALSE(x.get->hasPicture());
    EXPECT_EQ(x.get->buffer(), "         7");  // STR's width of a whole number

    // Gives up the buffer without assigning it. The keystroke and the assign that follow have
    // nothing to work on, so the variable keeps its 7.
    x.get->killFocus();
    EXPECT_FALSE(x.get->hasBuffer());
    x.get->overstrike("1");  // no focus: nothing happens
    x.get->assign();
    EXPECT_EQ(x.v->asNum(), 7);
    // A position outside the field is moved to the nearest allowed one, which is one past the
    // width at the top and 1 at the bottom.
    x.get->setPos(99);
    EXPECT_EQ(x.get->pos(), x.get->width() + 1);
    x.get->setPos(-3);
    EXPECT_EQ(x.get->pos(), 1);
}

// The type is not fixed when the Get is made: replacing the text in the variable by a date changes
// it, and the buffer built at the focus then has the form of a date.
TEST(Get, OriginalAndTypeFollowTheValue)
{
    Var x(Value("abc"), Value());
    EXPECT_EQ(x.get->type(), 'C');
    *x.v = Date::fromYmd(2024, 1, 2);
    EXPECT_EQ(x.get->type(), 'D');  // without the focus the type is the value's
    x.get->setFocus();
    EXPECT_TRUE(x.get->original().isDate());
    EXPECT_EQ(x.get->buffer(), "02.01.2024");
    // A nil variable gives the Get nothing to edit, even with a numeric picture: the type is 'U',
    // the buffer stays empty, and typing and assigning leave the variable nil.
    Var nil(Value(), Value("999"));
    nil.get->setFocus();
    EXPECT_EQ(nil.get->type(), 'U');
    EXPECT_EQ(nil.get->buffer(), "");
    nil.get->overstrike("1");
    nil.get->assign();
    EXPECT_TRUE(nil.v->isNil());
}

// Names are found in any case, as "SETFOCUS", "Buffer" and "overStrike" show. The bool returned
// tells whether the call or access worked, and the result itself comes back through the last
// parameter; each bool is asserted so that a value left from an earlier call is not checked by
// mistake.
TEST(Get, ReachableByNameFromStoredTexts)
{
    Var x(Value(12.5), Value("99.99"));
    Value r;
    ASSERT_TRUE(x.get->callMethod("SETFOCUS", {}, r));
    Value b;
    ASSERT_TRUE(x.get->getMember("Buffer", b));
    EXPECT_EQ(b.asStr(), "12,50");
    // An array of one element, passed as the argument list of the method.
    Value c[] = {Value("3")};
    ASSERT_TRUE(x.get->callMethod("overStrike", c, r));
    ASSERT_TRUE(x.get->callMethod("_assign", {}, r));
    // The 3 replaced the whole buffer, since a number starts with the clear flag set; otherwise it
    // would have overwritten just the first digit of "12,50".
    EXPECT_EQ(x.v->asNum(), 3);
    ASSERT_TRUE(x.get->setMember("pos", Value(2)));
    ASSERT_TRUE(x.get->getMember("type", b));
    EXPECT_EQ(b.asStr(), "N");
    ASSERT_TRUE(x.get->callMethod("badDate", {}, r));
    EXPECT_FALSE(r.asBool());
    ASSERT_TRUE(x.get->callMethod("killFocus", {}, r));
    // By name a missing buffer reads as nil, whereas the C++ call buffer() returns an empty text
    // in the same state.
    ASSERT_TRUE(x.get->getMember("buffer", b));
    EXPECT_TRUE(b.isNil());
}

// The comma starts the decimals and points are dropped as thousands marks, so "12.5" reads as 125.
// Blanks and a trailing percent sign are skipped, and a text without digits gives 0. The decimals
// of the result are the digits after the comma: "-,50" is -0.5 with two of them.
TEST(EditBufferNumber, GermanMarks)
{
    struct NumCase {
        const char* text;
        double n;
        int dec;
    };
    const NumCase cases[] = {
        {"1.234,56", 1234.56, 2}, {"12,5", 12.5, 1}, {"12.5", 125, 0}, {"-3,25", -3.25, 2},
        {"", 0, 0},               {"  7  ", 7, 0},   {",5", 0.5, 1},   {"-,50", -0.5, 2},
        {"1 234", 1234, 0},       {"abc", 0, 0},     {"12,5%", 12.5, 1},
    };
    for (const NumCase& c : cases) {
        Value v = xb::editBufferNumber(c.text);
        EXPECT_EQ(v.asNum(), c.n) << c.text;
        EXPECT_EQ(v.decimals(), c.dec) << c.text;
    }
}

// Long random sequences over every picture the masks use: the engine stays within its invariants.
TEST(Get, RandomSequencesKeepTheInvariants)
{
    struct Start {
        Value v;
        const char* picture;
    };
    Date d = Date::fromYmd(2024, 2, 29);
    const Start starts[] = {
        {1234567.89, "@Z 99,999,999.99"}, {0, "@Z 99,999,999.99"}, {-5.5, "@Z 9,999.99%"}, {12, "@Z 999"},
        {123456, "@Z 999,999"},            {-1234567, "@Z 99,999,999"}, {42, "@Z 9999999"}, {0, "@Z 9,999,999"},
        {1.234, "@Z 999,999.999"},         {12.5, "@Z 99.99%"},         {3, "@Z 99,999"},   {7, "99999"},
        {123456, "999,999"},               {12, "99,9999"},             {1e9, "99,999,999.99"}, {5, "999"},
        {Value(12.5, 10, 2), nullptr},     {Value(0.0), "@Z"},          {d, "99.99.9999"},  {Date(), nullptr},
        {Date(), "@Z"},                    {"1230", "99:99"},           {"0915", "@R 99:99"},
        {"12345678", "@R 99999999"},      {"ab ", "!!!"},             {"y", "X"},         {1234, "9999"},
        {"abc", "@R"},                     {5e6, "99,999,999"},
        {"abc", "!"},                      {"abcd", "!!!!"},            {"Müller ", "@!"},  {"x", "XXXXXXXXXXXXXXX"},
        {"12.03.2024", "99.99.9999"},      {"ab", "99"},                {true, nullptr},    {false, "Y"},
        {"text", nullptr},                 {"", nullptr},               {-0.5, "9.99"},     {Value(), "999"},
    };
    // Besides digits and signs the list holds letters, a two-byte character, a blank and fixed
    // marks, so that each picture meets keys it accepts and keys it has to refuse.
    const char* typed[] = {"0", "1", "5", "9", "-", ",", ".", "a", "Z", "ü", " ", "T", "n", "%", ":"};
    // A fixed seed makes the sequence the same in every run, so a failure can be repeated. Adding
    // a start, a key or an operation shifts the numbers drawn after it.
    std::mt19937 rng(20261212);
    for (const Start& s : starts) {
        for (int round = 0; round < 40; ++round) {
            // A new variable and Get per round, so that values assigned in one round do not carry
            // over; the random numbers run on, which makes the 40 rounds differ.
            Var x(s.v, pic(s.picture));
            x.get->setFocus();
            // Taken after the focus and held constant: no operation in the loop may change the
            // width of the field.
            const int width = x.get->width();
            std::string where = xb::displayValue(s.v) + " \"" + (s.picture ? s.picture : "") + "\"";
            for (int step = 0; step < 60; ++step) {
                // Numbers 0 to 3 overstrike and 4 and 5 insert, which makes typing more frequent
                // than the other operations; 21 is the one draw that reaches the default branch.
                int op = int(rng() % 22);
                switch (op) {
                case 0: case 1: case 2: case 3: x.get->overstrike(typed[rng() % std::size(typed)]); break;
                case 4: case 5: x.get->insert(typed[rng() % std::size(typed)]); break;
                case 6: x.get->left(); break;
                case 7: x.get->right(); break;
                case 8: x.get->home(); break;
                case 9: x.get->end(); break;
                case 10: x.get->backSpace(); break;
                case 11: x.get->del(); break;
                case 12: x.get->delWordLeft(); break;
                case 13: x.get->delWordRight(); break;
                case 14: x.get->delEnd(); break;
                case 15: x.get->condClear(); break;
                case 16: x.get->toDecPos(); break;
                // Gives positions from -1 to width + 2, so that both ends of the range setPos has
                // to enforce are tried. The subtraction is done on an int, after the cast, since
                // an unsigned 0 minus 1 would wrap to a huge number.
                case 17: x.get->setPos(int(rng() % unsigned(width + 4)) - 1); break;
                case 18: x.get->setClear(true); break;
                case 19: x.get->updateBuffer(); break;
                case 20: x.get->badDate(); break;
                default: {
                    // reset after _assign: an unedited buffer comes back as it was.
                    bool edited = x.get->changed();
                    // Both the flag and the text must be taken before assign and reset, which may
                    // alter them.
                    std::string before = x.get->buffer();
                    x.get->assign();
                    x.get->reset();
                    // After an edit the buffer may rightly look different, because the value is
                    // laid out anew: "12    ,  " comes back as "    12,00".
                    if (!edited) {
                        ASSERT_EQ(x.get->buffer(), before) << where;
                    }
                    // The value's own form reads back to the same value and shows the same buffer.
                    std::string once = x.get->buffer();
                    // The break leaves the switch and not the loop over the steps, so the width
                    // and cursor checks below still run for such a value.
                    if (once.find('*') != std::string::npos)
                        break;  // a value too wide for the picture is never read back from its asterisks
                    // Setting a buffer to the text it already has counts as no edit, and assign
                    // would then keep the old value without reading anything. The foreign
                    // character in between makes the next setBuffer a real change.
                    x.get->setBuffer("¤");  // an edit, so that the buffer is read back
                    x.get->setBuffer(once);
                    x.get->assign();
                    x.get->reset();
                    std::string twice = x.get->buffer();
                    // Compared from the second pass on, because the first may still round: 2.675
                    // under "9.99" shows as 2,68 and becomes 2.68 when read back, but from then on
                    // neither value nor buffer may move.
                    Value v2 = *x.v;
                    x.get->setBuffer("¤");
                    x.get->setBuffer(twice);
                    x.get->assign();
                    x.get->reset();
                    ASSERT_EQ(x.get->buffer(), twice) << where;
                    ASSERT_TRUE(sameValue(*x.v, v2)) << where << ": " << xb::displayValue(*x.v) << " vs "
                                                     << xb::displayValue(v2);
                    break;
                }
                }
                ASSERT_EQ(x.get->width(), width) << where;
                // Counts characters and not bytes, as a buffer holding "ü" has more bytes than
                // positions.
                ASSERT_EQ(int(xb::utf8Length(x.get->buffer())), width) << where;
                ASSERT_GE(x.get->pos(), 1) << where;
                // One past the width is allowed: it is where the cursor stands behind the last
                // character.
                ASSERT_LE(x.get->pos(), width + 1) << where;
            }
            // A buffer the engine made always converts.
            Value before = *x.v;
            x.get->assign();
            // A nil variable is left out, as it has no type for the assign to keep. For the others
            // the content may change, and a date may become empty, but a number must remain a
            // number and a date a date.
            if (!before.isNil()) {
                EXPECT_EQ(x.v->type(), before.type()) << where;
            }
        }
    }
}

}  // namespace
