/*
 * Answers a filter or FOR condition from index orders, so that its block need run only for records
 * the orders leave undecided. FilterPlan::make tokenizes the text, and Builder parses it into a
 * tree whose terms are key ranges of orders. refresh() turns the tree into two record sets, those
 * sure to pass and those that may pass, and keeps them until the layer's change stamp moves. The
 * candidate methods walk these sets and rule nothing out before a build. ForCondition ties a plan
 * to a block: next() moves between candidates, holds() decides the current record, and both
 * refresh through plan().
 */
#include "platform/dbe/filterplan.h"

#include "platform/dbe/cdx_key.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/lexer.h"
#include "platform/macro/macro.h"
#include "platform/macro/nodes.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace xb::dbe {

// --- RecordSet -------------------------------------------------------------------------------------

RecordSet::RecordSet(uint32_t size, bool all) : bits_((size_t(size) + 63) / 64, all ? ~uint64_t(0) : 0), size_(size)
{
    // With all set, the last word also has ones past size_, which stand for no record.
    clearTail();
}

// Keeps the rule that bits past size_ are zero; count() and nextFrom() rely on it and would
// otherwise report records that do not exist. With size_ 70 the second word keeps 70 % 64 = 6
// bits, records 65 to 70.
void RecordSet::clearTail()
{
    if (size_ % 64 && !bits_.empty())
        bits_.back() &= (uint64_t(1) << (size_ % 64)) - 1;
}

void RecordSet::andWith(const RecordSet& o)
{
    // A shorter set holds nothing past its end, so the words it lacks clear ours.
    for (size_t i = 0; i < bits_.size(); ++i)
        bits_[i] &= i < o.bits_.size() ? o.bits_[i] : 0;
}

void RecordSet::orWith(const RecordSet& o)
{
    for (size_t i = 0; i < bits_.size() && i < o.bits_.size(); ++i)
        bits_[i] |= o.bits_[i];
    // A larger set can share our last word: with size_ 70 and a set of 100, the bits of records 71
    // to 100 come in with it.
    clearTail();
}

// Bits are only cleared here, so the tail stays zero by itself.
void RecordSet::andNot(const RecordSet& o)
{
    for (size_t i = 0; i < bits_.size() && i < o.bits_.size(); ++i)
        bits_[i] &= ~o.bits_[i];
}

void RecordSet::invert()
{
    for (auto& w : bits_)
        w = ~w;
    // The zero tail has just become ones.
    clearTail();
}

uint32_t RecordSet::count() const
{
    uint32_t n = 0;
    for (uint64_t w : bits_)
        n += uint32_t(std::popcount(w));
    return n;
}

// The first member at or after from, 0 when there is none. Record r is bit (r - 1) % 64 of word (r
// - 1) / 64, so from 67 starts in word 1 with bits 0 and 1 (records 65 and 66) masked off.
uint32_t RecordSet::nextFrom(uint32_t from) const
{
    if (from < 1)
        from = 1;
    if (from > size_)
        return 0;
    size_t i = (from - 1) / 64;
    uint64_t w = bits_[i] & (~uint64_t(0) << ((from - 1) % 64));
    for (;;) {
        if (w)
            return uint32_t(i * 64 + size_t(std::countr_zero(w)) + 1);
        if (++i >= bits_.size())
            return 0;
        w = bits_[i];
    }
}

// The last member at or before from, 0 when there is none; a from past the end starts at size_.
// For from 67, b is 2 and the mask (2 << 2) - 1 = 7 keeps records 65 to 67.
uint32_t RecordSet::prevFrom(uint32_t from) const
{
    if (from < 1 || size_ == 0)
        return 0;
    from = std::min(from, size_);
    size_t i = (from - 1) / 64;
    const unsigned b = (from - 1) % 64;
    uint64_t w = bits_[i] & (b == 63 ? ~uint64_t(0) : (uint64_t(2) << b) - 1);
    for (;;) {
        if (w)
            return uint32_t(i * 64 + size_t(63 - std::countl_zero(w)) + 1);
        // Tested before the decrement: i is unsigned, and the wrapped value after word 0 must not
        // be used as an index.
        if (i-- == 0)
            return 0;
        w = bits_[i];
    }
}

// --- The plan -------------------------------------------------------------------------------------

struct FilterPlan::Node {
    // Other is a part no order answers; evaluate() leaves every record open for it.
    enum Kind { And, Or, Not, Term, Other } kind = Other;
    std::vector<std::unique_ptr<Node>> kids;
    // Term: the entries of order `order` between the bounds; `exact` when they are the records the
    // term holds for, else a superset of them. `none`: the term holds for no record.
    int order = 0;
    // A bound left as constructed sets no limit: a < term fills hi alone, a > term lo alone.
    KeyBound lo, hi;
    bool exact = true;
    bool none = false;
};

namespace {

using Node = FilterPlan::Node;
using NodePtr = std::unique_ptr<Node>;

NodePtr makeNode(Node::Kind k)
{
    auto n = std::make_unique<Node>();
    n->kind = k;
    return n;
}

bool isCompare(Tok k)
{
    // $ counts as a comparison so that primary() finds it as the operator; term() then makes the
    // part Other.
    switch (k) {
    case Tok::Eq: case Tok::ExactEq: case Tok::NotEq: case Tok::Less: case Tok::LessEq: case Tok::Greater:
    case Tok::GreaterEq: case Tok::Dollar:
        return true;
    default:
        return false;
    }
}

// Functions whose value depends only on their arguments: a value side made of them and of literals
// is the same for every record.
bool constantFunction(const std::string& name)
{
    static const char* const kNames[] = {"UPPER", "LOWER", "CTOD", "STOD", "DATE", "PADR", "PADL", "PADC",
                                         "LEFT", "RIGHT", "SUBSTR", "TRIM", "RTRIM", "LTRIM", "ALLTRIM",
                                         "SPACE", "REPLICATE", "CHR", "STR", "STRZERO", "VAL", "DTOS", "INT",
                                         "ROUND", "YEAR", "MONTH", "DAY"};
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; });
}

// A text of tokens in a form in which equal expressions are equal: aliases of the area and FIELD->
// dropped, names upper case, blanks ignored.
std::string normalForm(const std::vector<Token>& t, size_t b, size_t e, const std::string& alias)
{
    std::string out;
    for (size_t i = b; i < e; ++i) {
        if (t[i].kind == Tok::Ident && i + 1 < e && t[i + 1].kind == Tok::Arrow &&
            (t[i].text == "FIELD" || t[i].text == "_FIELD" || t[i].text == alias)) {
            ++i;
            continue;
        }
        // The kind goes in front as a letter, so a name and a string of the same spelling give
        // different forms.
        out += char('A' + int(t[i].kind));
        switch (t[i].kind) {
        case Tok::Number: {
            char b2[40];
            // 17 significant digits keep different doubles apart. The dec value is part of the
            // form, so numbers equal in value but not in dec do not match.
            std::snprintf(b2, sizeof b2, "%.17g/%d", t[i].num, t[i].dec);
            out += b2;
            break;
        }
        case Tok::Logical: out += t[i].num != 0 ? 'T' : 'F'; break;
        case Tok::String: out += '"' + t[i].text + '"'; break;
        default: out += t[i].text; break;
        }
        out += ' ';
    }
    return out;
}

// A recursive descent over the tokens [i, e): .OR. binds loosest, then .AND., then .NOT. A parse
// method moves i past what it took. Null means the tokens form no condition and ends the whole
// plan, while an Other node gives up one part and lets the rest still use orders. Text and tokens
// are held by reference and must outlive the builder.
class Builder {
public:
    Builder(WorkArea& wa, OrderLayer& layer, std::string_view text, const std::vector<Token>& t)
        : wa_(wa), layer_(layer), text_(text), t_(t), alias_(upperAscii(wa.alias()))
    {
        for (int n = 1; n <= layer.orderCount(); ++n) {
            if (!layer.servesFilter(n))
                continue;
            std::vector<Token> kt;
            const std::string key = layer.keyText(n);
            if (!tokenize(key, kt, nullptr))
                continue;
            // The last token is the end mark, which must not enter the form.
            const size_t end = kt.size() - 1;
            // inner stays empty unless the whole key is one UPPER call. UPPER(A)+(B) ends in a
            // parenthesis too, but the one opened after UPPER closes at token 3, not at the last.
            keys_.push_back({n, normalForm(kt, 0, end, alias_), ""});
            // UPPER(x) also answers terms on x, as a superset of their records.
            if (end >= 4 && kt[0].kind == Tok::Ident && kt[0].text == "UPPER" && kt[1].kind == Tok::LParen &&
                kt[end - 1].kind == Tok::RParen && closing(kt, 1, end) == end - 1)
                keys_.back().inner = normalForm(kt, 2, end - 1, alias_);
            keys_.back().fieldWidth = characterKeyField(kt, end, layer.keyLen(n));
        }
    }

    // or := and { .OR. and }
    NodePtr orExpr(size_t& i, size_t e)
    {
        NodePtr left = andExpr(i, e);
        if (!left || i >= e || t_[i].kind != Tok::Or)
            return left;
        // A run of .OR. becomes one node with a kid per operand; a lone operand was returned above
        // without a wrapper.
        NodePtr n = makeNode(Node::Or);
        n->kids.push_back(std::move(left));
        while (i < e && t_[i].kind == Tok::Or) {
            ++i;
            NodePtr k = andExpr(i, e);
            if (!k)
                return nullptr;
            n->kids.push_back(std::move(k));
        }
        return n;
    }

    NodePtr andExpr(size_t& i, size_t e)
    {
        NodePtr left = notExpr(i, e);
        if (!left || i >= e || t_[i].kind != Tok::And)
            return left;
        NodePtr n = makeNode(Node::And);
        n->kids.push_back(std::move(left));
        while (i < e && t_[i].kind == Tok::And) {
            ++i;
            NodePtr k = notExpr(i, e);
            if (!k)
                return nullptr;
            n->kids.push_back(std::move(k));
        }
        return n;
    }

    NodePtr notExpr(size_t& i, size_t e)
    {
        // .NOT. takes the whole comparison after it: .NOT. A = 1 denies A = 1. Calling itself lets
        // .NOT. be repeated.
        if (i < e && t_[i].kind == Tok::Not) {
            ++i;
            NodePtr k = notExpr(i, e);
            if (!k)
                return nullptr;
            NodePtr n = makeNode(Node::Not);
            n->kids.push_back(std::move(k));
            return n;
        }
        return primary(i, e);
    }

    // A parenthesised condition, or a comparison (or a bare logical expression) up to the next
    // .AND., .OR. or closing parenthesis at its level.
    NodePtr primary(size_t& i, size_t e)
    {
        if (i >= e)
            return nullptr;
        if (t_[i].kind == Tok::LParen) {
            const size_t m = closing(t_, i, e);
            if (m == 0)
                return nullptr;
            // The parentheses enclose a condition only when nothing but .AND., .OR. or the end
            // follows. In (A + B) = 3 they belong to the left side, which the scan below reads.
            if (m + 1 == e || t_[m + 1].kind == Tok::And || t_[m + 1].kind == Tok::Or) {
                // Parsed with a copy of i: if the inside is no condition, i still stands at the
                // parenthesis and the scan below takes the same tokens as an expression.
                size_t j = i + 1;
                NodePtr inner = orExpr(j, m);
                if (inner && j == m) {
                    i = m + 1;
                    return inner;
                }
            }
        }
        // Finds the end of the part and its comparison. Only tokens outside all brackets count, so
        // an operator or comma within a function's arguments does not split it.
        size_t j = i, op = 0;
        int ops = 0, depth = 0;
        bool plain = true;
        for (; j < e; ++j) {
            const Tok k = t_[j].kind;
            if (k == Tok::LParen || k == Tok::LBracket || k == Tok::LBrace)
                ++depth;
            else if (k == Tok::RParen || k == Tok::RBracket || k == Tok::RBrace)
                --depth;
            // A closing bracket that was not opened within this part.
            if (depth < 0)
                return nullptr;
            if (depth > 0)
                continue;
            if (k == Tok::And || k == Tok::Or)
                break;
            if (isCompare(k))
                ++ops, op = j;
            else if (k == Tok::Not || k == Tok::Comma || k == Tok::Assign || k == Tok::Inc || k == Tok::Dec ||
                     k == Tok::PlusAssign || k == Tok::MinusAssign)
                plain = false;
        }
        if (j == i || depth != 0)
            return nullptr;
        const size_t b = i;
        i = j;
        // Chained comparisons such as A = B = C, assignments and the like are left to the block.
        if (!plain || ops > 1)
            return makeNode(Node::Other);
        return ops == 0 ? bareTerm(b, j) : term(b, op, j);
    }

private:
    struct KeyForm {
        int order;
        std::string form;
        std::string inner;  // the x of UPPER(x)
        bool fieldWidth = false;  // a character field (or UPPER of one) exactly as wide as the key
    };

    // Index of the parenthesis closing the one at i (before e), 0 when none.
    static size_t closing(const std::vector<Token>& t, size_t i, size_t e)
    {
        // 0 can stand for "none", since a closing parenthesis comes after the one at i and so
        // never has index 0.
        int depth = 0;
        for (size_t j = i; j < e; ++j) {
            if (t[j].kind == Tok::LParen)
                ++depth;
            else if (t[j].kind == Tok::RParen && --depth == 0)
                return j;
        }
        return 0;
    }

    bool characterKeyField(const std::vector<Token>& kt, size_t end, size_t keyLen) const
    {
        // Accepts two shapes, a lone field name (one token) and UPPER(name) (four tokens); at is
        // the name's place in them. The width test then ensures that the key holds the whole field
        // and nothing more.
        size_t at = 0;
        if (end == 4 && kt[0].kind == Tok::Ident && kt[0].text == "UPPER" && kt[1].kind == Tok::LParen &&
            kt[3].kind == Tok::RParen)
            at = 2;
        else if (end != 1)
            return false;
        if (kt[at].kind != Tok::Ident)
            return false;
        const int pos = wa_.fieldPos(kt[at].text);
        return pos > 0 && wa_.field(pos).type == 'C' && size_t(wa_.field(pos).len) == keyLen;
    }

    // A bare logical term: the entries whose key is .T. in a logical order of that expression.
    NodePtr bareTerm(size_t b, size_t e)
    {
        const std::string form = normalForm(t_, b, e, alias_);
        for (const KeyForm& k : keys_)
            if (k.form == form && layer_.keyType(k.order) == KeyType::Logical) {
                NodePtr n = makeNode(Node::Term);
                n->order = k.order;
                // Both bounds are the same key, so the range is just the .T. entries.
                n->lo = n->hi = KeyBound{false, "T", false};
                return n;
            }
        return makeNode(Node::Other);
    }

    NodePtr term(size_t b, size_t op, size_t e)
    {
        Tok k = t_[op].kind;
        // Also catches a comparison with nothing on its left or right.
        if (k == Tok::Dollar || op == b || op + 1 == e)
            return makeNode(Node::Other);
        // A <> x is built as the denial of A = x. That stays right for an UPPER order's superset,
        // because evaluate() swaps the two sets under Not.
        if (k == Tok::NotEq) {
            NodePtr eq = term(b, op, e, Tok::Eq);
            if (eq->kind == Node::Other)
                return eq;
            NodePtr n = makeNode(Node::Not);
            n->kids.push_back(std::move(eq));
            return n;
        }
        return term(b, op, e, k);
    }

    NodePtr term(size_t b, size_t op, size_t e, Tok k)
    {
        // Only the left side is matched with the keys, so 5 = A becomes Other even with an order
        // on A.
        const std::string form = normalForm(t_, b, op, alias_);
        const KeyForm* use = nullptr;
        bool exact = true;
        for (const KeyForm& kf : keys_)
            if (kf.form == form) {
                use = &kf;
                break;
            }
        // UPPER keys serve equality alone: equal texts stay equal in upper case, but their order
        // may change. By bytes "a" > "B" holds while "A" > "B" does not, so a range would miss
        // records.
        if (!use && (k == Tok::Eq || k == Tok::ExactEq))
            for (const KeyForm& kf : keys_)
                if (!kf.inner.empty() && kf.inner == form) {
                    use = &kf;
                    exact = false;
                    break;
                }
        Value v;
        // The constant is evaluated only once an order fits the left side.
        if (!use || !constantValue(op + 1, e, v))
            return makeNode(Node::Other);
        const KeyType type = layer_.keyType(use->order);
        const size_t keyLen = layer_.keyLen(use->order);
        NodePtr n = makeNode(Node::Term);
        n->order = use->order;
        n->exact = exact;
        std::string key;
        if (type == KeyType::Character) {
            if (!v.isString() || !use->fieldWidth)
                return makeNode(Node::Other);
            // The keys of an UPPER order are upper case, so the constant has to be as well.
            const std::string text = exact ? v.asStr() : upperUtf8(v.asStr());
            size_t lost = 0;
            key = fromUtf8(text, wa_.codePage(), &lost);
            // A text the table's code page cannot express has no faithful key to look for.
            if (lost)
                return makeNode(Node::Other);
            if (key.size() > keyLen) {
                // No key begins with a longer text, nor equals it; an order against it needs the block.
                if (k != Tok::Eq && k != Tok::ExactEq)
                    return makeNode(Node::Other);
                n->none = true;
                return n;
            }
            // Longer keys were handled above, so this one is shorter than the field. A field of
            // width 10 yields 10 characters, and == with a text of 3 can hold for no record.
            if (k == Tok::ExactEq && key.size() != keyLen) {
                n->none = true;
                return n;
            }
        } else {
            KeyType vt;
            // The constant must have the key's own type; a mismatch is left to the block.
            if (!keyTypeOf(v, vt) || vt != type || !encodeSeekKey(v, type, keyLen, wa_.codePage(), key))
                return makeNode(Node::Other);
        }
        switch (k) {
        case Tok::Eq: case Tok::ExactEq:
            // Every text begins with an empty one, so the bounds stay unset and the term takes the
            // whole order.
            if (!key.empty() || type != KeyType::Character)
                n->lo = n->hi = KeyBound{false, key, false};
            break;
        // The last member of the bound leaves the key itself out: true for < and >, false for <=
        // and >=.
        case Tok::Less: n->hi = KeyBound{false, key, true}; break;
        case Tok::LessEq: n->hi = KeyBound{false, key, false}; break;
        case Tok::Greater: n->lo = KeyBound{false, key, true}; break;
        case Tok::GreaterEq: n->lo = KeyBound{false, key, false}; break;
        default: return makeNode(Node::Other);
        }
        return n;
    }

    // The value side: literals and functions of them only, evaluated once.
    bool constantValue(size_t b, size_t e, Value& out) const
    {
        // Nothing is evaluated until every token is known to be harmless to move out of the record
        // loop. A name passes only as a call of a listed function, so a field or variable ends the
        // attempt.
        for (size_t i = b; i < e; ++i) {
            switch (t_[i].kind) {
            case Tok::String: case Tok::Number: case Tok::Logical: case Tok::LParen: case Tok::RParen:
            case Tok::Comma: case Tok::Plus: case Tok::Minus: case Tok::Mul: case Tok::Div:
                break;
            case Tok::Ident:
                if (i + 1 < e && t_[i + 1].kind == Tok::LParen && constantFunction(t_[i].text))
                    break;
                return false;
            default:
                return false;
            }
        }
        // Evaluates the source text itself, cut from the first token of the value to the start of
        // the token after it.
        const size_t from = t_[b].pos, to = e < t_.size() ? t_[e].pos : text_.size();
        EvalOutcome r = evalTextSafely(text_.substr(from, to - from));
        if (r.error)
            return false;
        out = r.value;
        return true;
    }

    WorkArea& wa_;
    OrderLayer& layer_;
    std::string_view text_;
    const std::vector<Token>& t_;
    std::string alias_;
    std::vector<KeyForm> keys_;
};

// Without a single term every record would have to be asked, and make() drops such a plan.
bool anyTerm(const Node& n)
{
    if (n.kind == Node::Term)
        return true;
    return std::any_of(n.kids.begin(), n.kids.end(), [](const auto& k) { return anyTerm(*k); });
}

// Brackets the true answer: records in sure pass, records outside maybe fail, and those in maybe
// but not in sure need the block.
struct Sets {
    RecordSet sure, maybe;
};

// Fills out from the kids upwards. False when an order's range could not be collected; out must
// not be used then.
bool evaluate(const Node& n, WorkArea& wa, OrderLayer& layer, uint32_t size, Sets& out)
{
    switch (n.kind) {
    case Node::Other:
        out.sure = RecordSet(size);
        out.maybe = RecordSet(size, true);
        return true;
    case Node::Term: {
        RecordSet bits(size);
        // A term that holds for no record leaves the set empty without reading the order.
        if (!n.none && !layer.collectRange(wa, n.order, n.lo, n.hi, bits))
            return false;
        // Copied first, because the next line may move bits away.
        out.maybe = bits;
        out.sure = n.exact ? std::move(bits) : RecordSet(size);
        return true;
    }
    case Node::Not: {
        Sets k;
        if (!evaluate(*n.kids[0], wa, layer, size, k))
            return false;
        // What surely fails surely passes the denial, so the sets trade places. Of 4 records with
        // sure {1} and maybe {1, 2}, the denial has sure {3, 4} and maybe {2, 3, 4}.
        k.sure.invert();
        k.maybe.invert();
        out.sure = std::move(k.maybe);
        out.maybe = std::move(k.sure);
        return true;
    }
    case Node::And:
    case Node::Or: {
        // Both sets combine alike. With A at sure {1}, maybe {1, 2} and B at sure and maybe {2,
        // 3}, .AND. gives sure {} and maybe {2}, .OR. gives sure {1, 2, 3} and the same maybe.
        for (size_t i = 0; i < n.kids.size(); ++i) {
            Sets k;
            if (!evaluate(*n.kids[i], wa, layer, size, k))
                return false;
            if (i == 0) {
                out = std::move(k);
            } else if (n.kind == Node::And) {
                out.sure.andWith(k.sure);
                out.maybe.andWith(k.maybe);
            } else {
                out.sure.orWith(k.sure);
                out.maybe.orWith(k.maybe);
            }
        }
        return true;
    }
    }
    return false;
}

}  // namespace

// Defined here because destroying root_ needs the complete Node.
FilterPlan::~FilterPlan() = default;

std::unique_ptr<FilterPlan> FilterPlan::make(WorkArea& wa, std::string_view text)
{
    OrderLayer* layer = OrderLayer::of(wa);
    if (!layer || layer->orderCount() == 0)
        return nullptr;
    std::vector<Token> t;
    if (!tokenize(text, t, nullptr) || t.size() < 2)
        return nullptr;
    size_t b = 0, e = t.size() - 1;  // without the End token
    // "{|| expr}": the expression inside
    if (t[0].kind == Tok::LBrace) {
        // Only a block without parameters is taken. An empty one, {||}, passes this test with b
        // equal to e and is refused by the parser.
        if (e < 4 || t[1].kind != Tok::Pipe || t[2].kind != Tok::Pipe || t[e - 1].kind != Tok::RBrace)
            return nullptr;
        b = 3;
        --e;
    }
    Builder builder(wa, *layer, text, t);
    size_t i = b;
    NodePtr root = builder.orExpr(i, e);
    // i short of e means tokens were left over, so the tree would not stand for the whole
    // condition.
    if (!root || i != e || !anyTerm(*root))
        return nullptr;
    std::unique_ptr<FilterPlan> plan(new FilterPlan);
    plan->root_ = std::move(root);
    // The terms name their orders by number, which holds only while this layout does.
    plan->layout_ = layer->layoutStamp();
    return plan;
}

// Brings the sets up to date, at no cost while the change stamp is the same. False when the
// orders' layout changed or a range could not be read; the plan then counts as not built.
bool FilterPlan::refresh(WorkArea& wa)
{
    OrderLayer* layer = OrderLayer::of(wa);
    if (!layer || layer->layoutStamp() != layout_) {
        built_ = false;
        return false;
    }
    const uint64_t stamp = layer->changeStamp();
    if (built_ && stamp == stamp_)
        return true;
    built_ = false;
    Sets s;
    const uint32_t size = wa.lastRec();
    // The stamp is taken before the tags are read: a change while they are read builds them again.
    if (!evaluate(*root_, wa, *layer, size, s))
        return false;
    stamp_ = stamp;
    // Compared before the moves below empty s. When no record is in doubt, one set is enough and
    // maybe_ is left empty.
    covered_ = s.sure == s.maybe;
    sure_ = std::move(s.sure);
    maybe_ = covered_ ? RecordSet() : std::move(s.maybe);
    built_ = true;
    ++builds_;
    return true;
}

// The next record from on that may pass, 0 when none is left up to last. Records past the set's
// size are unknown to it and are offered one by one: with size 100, last 103 and no member from 98
// on, the answer for 98 is 101.
uint32_t FilterPlan::nextCandidate(uint32_t from, uint32_t last) const
{
    if (!built_ || from > candidates().size())
        return from <= last ? from : 0;
    if (uint32_t r = candidates().nextFrom(from))
        return r;
    const uint32_t past = candidates().size() + 1;
    return past <= last ? past : 0;
}

// Going backwards, records past the set's size are offered as they are; 0 means none is left.
uint32_t FilterPlan::prevCandidate(uint32_t from) const
{
    if (!built_ || from > candidates().size())
        return from;
    return candidates().prevFrom(from);
}

// --- FOR conditions ----------------------------------------------------------------------------------

ForCondition::ForCondition(WorkArea& wa, Value block, bool jump) : wa_(wa), block_(std::move(block)), jump_(jump)
{
    // Only a block that sees no other block's names: in one made inside another, a name may be a
    // parameter of the outer block rather than a field.
    if (block_.isBlock() && macro::freeStanding(*block_.asBlock()))
        plan_ = FilterPlan::make(wa_, block_.asBlock()->text());
}

ForCondition::~ForCondition() = default;

// The plan, refreshed, or null when the block has to decide alone. Each change of the stamp costs
// a new build, so after more than kMaxBuilds of them, or a failed refresh, the plan is dropped for
// good.
FilterPlan* ForCondition::plan()
{
    if (!plan_)
        return nullptr;
    if (!plan_->refresh(wa_) || plan_->builds() > kMaxBuilds) {
        plan_.reset();
        return nullptr;
    }
    return plan_.get();
}

// A nil block is no condition and holds for every record. Otherwise the block runs only when there
// is no plan or its verdict is Ask.
bool ForCondition::holds()
{
    if (block_.isNil())
        return true;
    if (FilterPlan* p = plan()) {
        const FilterPlan::Verdict v = p->verdict(wa_.recNo());
        if (v != FilterPlan::Ask)
            return v == FilterPlan::Passes;
    }
    return wa_.evalHere(block_).toBool();
}

// Moves on without deciding the condition: a candidate may still fail, so the caller has to ask
// holds() for the record reached.
bool ForCondition::next()
{
    FilterPlan* p = jump_ ? plan() : nullptr;
    // Candidates come in record number order, which is not the order of travel under a controlling
    // order; there the move is a plain skip.
    if (!p || !p->built() || (wa_.indexLayer() && wa_.indexLayer()->hasControllingOrder()))
        return wa_.skip(1);
    const uint32_t last = wa_.lastRec();
    for (uint32_t r = wa_.recNo() + 1;; ++r) {
        r = p->nextCandidate(r, last);
        // No candidate is left: go past the last record, where a plain skip through the rest would
        // end.
        if (r == 0)
            return wa_.goTo(last + 1);
        if (!wa_.goTo(r))
            return false;
        // A candidate the area does not show is passed over, and the search resumes at the record
        // after it.
        if (wa_.visible())
            return true;
    }
}

}  // namespace xb::dbe
