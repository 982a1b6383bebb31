/*
 * Parses a key expression of simple form into terms and computes keys by running those terms over
 * a record's bytes. compile() reads the text through a small lexer and keeps pointers to the
 * area's field descriptions, so these must outlive the plan. eval() then decodes each term's
 * field, applies its function and joins the strings. False from either one sends the caller to the
 * evaluator, and shadowed() tells when a variable made later has the same effect.
 */
#include "platform/dbe/keyplan.h"

#include "platform/dbe/dbffile.h"
#include "platform/dbe/fieldcodec.h"
#include "platform/dbe/tablefiles.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/error.h"
#include "platform/macro/memvar.h"

#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>

namespace xb::dbe {

namespace {

// Functions whose result depends on their arguments only; anything else (a function that looks at
// the work area, the date, a setting) keeps the evaluator.
bool isPure(const std::string& fn)
{
    // Compared exactly, in upper case, because Lexer::name folds the names it reads.
    static const char* const kPure[] = {"UPPER", "LOWER", "STR",  "DTOS",  "LEFT",  "RIGHT",   "SUBSTR",
                                        "PADR",  "PADL",  "TRIM", "RTRIM", "LTRIM", "ALLTRIM", "DESCEND"};
    for (const char* p : kPure)
        if (fn == p)
            return true;
    return false;
}

// Every byte of the code page comes back unchanged from text: a character field's bytes are then its
// key as the expression would give it.
bool roundTrips(CodePage cp)
{
    // Asked at every open of a table whose index has such a key: worked out once per code page.
    static std::array<std::atomic<int8_t>, 8> known{};  // 0 unknown, 1 yes, -1 no
    const size_t at = size_t(cp);
    // A code page numbered past the array is not remembered and is worked out at each call.
    if (at < known.size())
        if (const int8_t k = known[at].load(std::memory_order_relaxed); k != 0)
            return k > 0;
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[size_t(i)] = char(i);
    // The string holds each of the 256 byte values once, so a single byte that is lost or changed
    // on the way makes the comparison fail.
    const bool yes = fromUtf8(toUtf8(all, cp), cp) == all;
    // Two threads that both find 0 work out and store the same answer, so relaxed order is enough.
    if (at < known.size())
        known[at].store(yes ? 1 : -1, std::memory_order_relaxed);
    return yes;
}

// A cursor over the text that only moves forward. Each token method skips blanks first, and a
// failed symbol() or name() takes nothing but those blanks, so another token can be tried at the
// same place.
class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}
    void blanks()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t'))
            ++i_;
    }
    bool symbol(char c)
    {
        blanks();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool name(std::string& out)
    {
        blanks();
        size_t b = i_;
        if (i_ < s_.size() && (std::isalpha(uint8_t(s_[i_])) || s_[i_] == '_'))
            while (i_ < s_.size() && (std::isalnum(uint8_t(s_[i_])) || s_[i_] == '_'))
                ++i_;
        out = upperAscii(s_.substr(b, i_ - b));
        return i_ > b;
    }
    bool number(double& out)
    {
        blanks();
        size_t b = i_;
        while (i_ < s_.size() && (std::isdigit(uint8_t(s_[i_])) || s_[i_] == '.'))
            ++i_;
        if (i_ == b)
            return false;
        std::string t(s_.substr(b, i_ - b));
        char* end = nullptr;
        out = std::strtod(t.c_str(), &end);
        // The whole run of digits and points must be one number: for "1.2.3" strtod stops at the
        // second point and the answer is false. A sign is not taken, so "-1" fails too.
        return end && *end == '\0';
    }
    bool atEnd()
    {
        blanks();
        return i_ == s_.size();
    }

private:
    std::string_view s_;
    size_t i_ = 0;
};

}  // namespace

bool KeyPlan::compile(std::string_view text, const WorkArea& wa)
{
    terms_.clear();
    cp_ = wa.codePage();
    Lexer lx(text);
    // A memo's text is not in the record bytes eval() gets, so a memo field cannot be a term.
    auto fieldOf = [&](const std::string& name) -> const FieldDesc* {
        int pos = wa.fieldPos(name);
        if (pos == 0 || isMemoType(wa.field(pos).type) || memvarExists(name))
            return nullptr;
        return &wa.field(pos);
    };
    // term -> name | name "(" name { "," number } ")"
    do {
        Term p;
        std::string name;
        if (!lx.name(name))
            return false;
        if (lx.symbol('(')) {
            std::string field;
            // The first argument must be a plain field name. In ALLTRIM(STR(N)) the inner STR is
            // looked up as a field, so a nested call is refused.
            if (!isPure(name) || !(p.fn = findFunction(name)) || !lx.name(field) || !(p.field = fieldOf(field)))
                return false;
            while (lx.symbol(',')) {
                double d;
                if (!lx.number(d))
                    return false;
                p.args.emplace_back(d);
            }
            if (!lx.symbol(')'))
                return false;
        } else if (!(p.field = fieldOf(name))) {
            return false;
        }
        terms_.push_back(std::move(p));
    } while (lx.symbol('+'));
    // Text left over means an operator the plan does not know: NAME-CITY stops at the "-" and is
    // refused.
    if (!lx.atEnd() || terms_.empty())
        return false;
    raw_ = numeric_ = nullptr;
    // Only a lone field qualifies: UPPER(NAME) changes the bytes, and a chain has more than one
    // field.
    if (terms_.size() == 1 && !terms_[0].fn && terms_[0].field->type == 'C' && roundTrips(cp_))
        raw_ = terms_[0].field;
    if (terms_.size() == 1 && !terms_[0].fn && (terms_[0].field->type == 'N' || terms_[0].field->type == 'F'))
        numeric_ = terms_[0].field;
    return true;
}

bool KeyPlan::shadowed() const
{
    const uint64_t now = memvarNamesVersion();
    // Asked again while no variable name has changed, this costs one comparison instead of a
    // lookup for each term.
    if (now == checkedAt_)
        return shadowed_;
    shadowed_ = false;
    for (const Term& p : terms_)
        shadowed_ = shadowed_ || memvarExists(p.field->name);
    checkedAt_ = now;
    return shadowed_;
}

// The record must reach each field's offset, as substr throws beyond the end. After false, out may
// hold the first terms only and is no key.
bool KeyPlan::eval(std::string_view record, Value& out) const
{
    std::vector<Value> frame;
    for (size_t i = 0; i < terms_.size(); ++i) {
        const Term& p = terms_[i];
        Value v = decodeField(*p.field, record.substr(p.field->offset, size_t(p.field->len)), cp_);
        if (p.fn) {
            // The function sees the field's value first and the constants after it: STR(NUMBER,5)
            // is called with the number and 5.
            frame.clear();
            frame.push_back(std::move(v));
            frame.insert(frame.end(), p.args.begin(), p.args.end());
            try {
                v = p.fn(Args(frame.data(), frame.size()));
            } catch (const BreakException&) {
                return false;
            }
        }
        // The first term may be of any type, so a single date or number is a key by itself; only a
        // "+" asks for strings on both sides.
        if (i == 0) {
            out = std::move(v);
        } else if (out.isString() && v.isString()) {
            out.asStr() += v.asStr();
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace xb::dbe
