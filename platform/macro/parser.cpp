/*
 * Turns the text of a block or expression list into a BlockProto by recursive descent, with
 * precedence climbing for the binary operators. parse() tokenizes the text and runs a one-use
 * Parser, whose methods consume tokens from left to right and build the tree bottom-up. Names of
 * block parameters are resolved while parsing against a stack of scopes, and a parallel stack of
 * flags decides which blocks need a heap frame. A syntax error leaves the recursion as an
 * exception, which parse() turns into an ErrorRef. compileMacro() puts a per-thread cache in front
 * for texts evaluated again and again.
 */
#include "platform/macro/parser.h"

#include "platform/macro/lexer.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <new>
#include <unordered_map>

namespace xb::macro {

namespace {

// Brackets nested deeper than this, or trees taller than kMaxHeight (long operator chains), are refused:
// parsing and evaluating them recurses on the C++ stack.
constexpr int kMaxNesting = 300;
constexpr int kMaxHeight = 1000;

// Carries a finished error from fail() straight to parse(), so the parsing methods need no error
// returns of their own.
struct ParseFailure {
    ErrorRef error;
};

struct BinaryPriority {
    Tok tok;
    BinOp op;
    // An operator is taken while its left exceeds the current limit, and its right becomes the
    // limit for the right operand. With both 5, the inner call in 10 - 4 - 3 stops at the second
    // minus, giving (10 - 4) - 3 = 3. A right-associative operator would need right below left.
    int left, right;  // equal for left-associative operators
};

// One table for every binary operator; higher binds tighter. .NOT. sits between .AND. and the
// comparisons, unary + and - above **, as in the runtime.
constexpr BinaryPriority kBinary[] = {
    {Tok::Or, BinOp::Or, 1, 1},
    {Tok::And, BinOp::And, 2, 2},
    {Tok::Eq, BinOp::Eq, 4, 4},
    {Tok::ExactEq, BinOp::ExactEq, 4, 4},
    {Tok::NotEq, BinOp::NotEq, 4, 4},
    {Tok::Less, BinOp::Less, 4, 4},
    {Tok::LessEq, BinOp::LessEq, 4, 4},
    {Tok::Greater, BinOp::Greater, 4, 4},
    {Tok::GreaterEq, BinOp::GreaterEq, 4, 4},
    {Tok::Dollar, BinOp::Contains, 4, 4},
    {Tok::Plus, BinOp::Add, 5, 5},
    {Tok::Minus, BinOp::Sub, 5, 5},
    {Tok::Mul, BinOp::Mul, 6, 6},
    {Tok::Div, BinOp::Div, 6, 6},
    {Tok::Mod, BinOp::Mod, 6, 6},
    {Tok::Pow, BinOp::Pow, 7, 7},
};
// Comparisons (4) bind into the operand and .AND. (2) does not: .NOT. a = b .AND. c is (.NOT. (a =
// b)) .AND. c.
constexpr int kNotPriority = 3;
// Above the 7 of **, so -2 ** 2 is (-2) ** 2 = 4.
constexpr int kUnaryPriority = 8;

const BinaryPriority* binaryOf(Tok t)
{
    for (const auto& b : kBinary)
        if (b.tok == t)
            return &b;
    return nullptr;
}

// Leaves kind untouched when it returns false. The ++ and -- kinds are chosen in subexpr() and
// postfixexp() instead, because they have no right-hand side.
bool assignKindOf(Tok t, AssignKind& kind)
{
    switch (t) {
    case Tok::Assign: kind = AssignKind::Set; return true;
    case Tok::PlusAssign: kind = AssignKind::Add; return true;
    case Tok::MinusAssign: kind = AssignKind::Sub; return true;
    case Tok::MulAssign: kind = AssignKind::Mul; return true;
    case Tok::DivAssign: kind = AssignKind::Div; return true;
    case Tok::ModAssign: kind = AssignKind::Mod; return true;
    case Tok::PowAssign: kind = AssignKind::Pow; return true;
    default: return false;
    }
}

ErrorRef compileError(std::string_view text, uint32_t bytePos, int genCode, std::string what)
{
    auto e = makeError(genCode, genCode == eg::SYNTAX ? 1449 : genCode == eg::NUMOVERFLOW ? 0 : 1450, what);
    // The reported position is 1-based and counts characters, not bytes: in plain ASCII, byte
    // offset 4 becomes 5. The offset is clamped so that an error at the end of the text stays in
    // range.
    e->position = int(utf8Length(text.substr(0, std::min<size_t>(bytePos, text.size())))) + 1;
    e->canDefault = true;
    return e;
}

std::string joinParams(const std::vector<std::string>& params)
{
    std::string s;
    for (size_t i = 0; i < params.size(); ++i)
        s += (i ? ", " : "") + params[i];
    return s;
}

class Parser {
public:
    // Keeps only a view of text, so the caller's buffer must outlive the parser. toks must not be
    // empty and must finish with an End token, since cur() and advance() rely on it as a stop.
    Parser(std::string_view text, std::vector<Token> toks) : text_(text), toks_(std::move(toks)) {}

    // top -> exprlist END    (or a single block literal when blockForm)
    std::shared_ptr<BlockProto> top(const std::vector<std::string>& params, bool blockForm)
    {
        auto proto = std::make_shared<BlockProto>();
        scopes_.push_back(params);
        heapFlags_.push_back(false);
        proto->body = exprList();
        if (cur().kind != Tok::End)
            fail(cur().pos, "unexpected " + tokenName(cur()));
        // True when one block literal spans the whole text, from token 0 to the token just before
        // End. For {|x| x} there are seven tokens with End, the closing brace is number 5, and 5 +
        // 2 = 7. The literal's own prototype is then returned, not a block that would create it.
        if (blockForm && lastBlock_ && lastBlockFirst_ == 0 && lastBlockLast_ + 2 == toks_.size())
            return lastBlock_;
        proto->nparams = int(params.size());
        // Read after the body is parsed, because blockLiteral() sets the flag while parsing it.
        proto->heapEnv = heapFlags_.back();
        // The text is given block form from the upper-cased parameters: parameter x with text x +
        // 1 gives {|X| x + 1}.
        proto->text = "{|" + joinParams(params) + "| " + std::string(text_) + "}";
        return proto;
    }

    // Moves the list out, so call it once, after top().
    std::vector<std::string> takeCalls() { return std::move(calls_); }

    [[noreturn]] void fail(uint32_t pos, std::string what, int genCode = eg::SYNTAX)
    {
        throw ParseFailure{compileError(text_, pos, genCode, std::move(what))};
    }

private:
    const Token& cur() const { return toks_[p_]; }
    const Token& peek(size_t k = 1) const { return toks_[std::min(p_ + k, toks_.size() - 1)]; }
    // Returns the token it steps over and stays put on End, so p_ remains a valid index. The
    // reference stays good after later calls because toks_ is not modified once parsing starts.
    const Token& advance() { return toks_[p_ < toks_.size() - 1 ? p_++ : p_]; }
    bool accept(Tok k)
    {
        if (cur().kind != k)
            return false;
        advance();
        return true;
    }
    void expect(Tok k, const char* what)
    {
        if (!accept(k))
            fail(cur().pos, std::string("expected ") + what + " instead of " + tokenName(cur()));
    }

    // A long chain such as 1 + 1 + 1 is built by a loop and does not raise nesting_, so its depth
    // shows up only in the height of the tree. Testing each new node here stops the growth early.
    NodePtr checked(NodePtr n)
    {
        if (n->height > kMaxHeight)
            fail(n->pos, "expression too complex", eg::COMPLEXITY);
        return n;
    }

    // Counts recursion levels for the lifetime of a scope. One pair of parentheses costs three
    // levels (expr, subexpr and the parenthesis itself), so 99 nested pairs around a number pass
    // and 100 are refused. If the constructor throws, the destructor does not run and the count
    // stays one too high, which does not matter because the failure ends this parser.
    struct Nest {
        explicit Nest(Parser& p, uint32_t pos) : p_(p)
        {
            if (++p_.nesting_ > kMaxNesting)
                p_.fail(pos, "expression nested too deeply", eg::COMPLEXITY);
        }
        ~Nest() { --p_.nesting_; }
        Parser& p_;
    };

    // exprlist -> expr { ',' expr }
    NodePtr exprList()
    {
        uint32_t pos = cur().pos;
        std::vector<NodePtr> items;
        items.push_back(expr());
        while (accept(Tok::Comma))
            items.push_back(expr());
        // A single expression gets no list node, so a parenthesised variable is still the variable
        // node itself.
        if (items.size() == 1)
            return std::move(items.front());
        return checked(makeList(pos, std::move(items)));
    }

    // expr -> subexpr [ assignop expr ]      (assignment is right-associative)
    NodePtr expr()
    {
        Nest nest(*this, cur().pos);
        NodePtr left = subexpr(0);
        AssignKind kind;
        if (!assignKindOf(cur().kind, kind))
            return left;
        uint32_t pos = advance().pos;
        // subexpr(0) has already absorbed the binary operators, so in a + b := 3 the target tested
        // is the whole sum. Testing before the right side is parsed puts the error at the
        // operator.
        if (!left->assignable())
            fail(pos, "cannot assign to this expression");
        NodePtr right = expr();
        return checked(makeAssign(pos, kind, std::move(left), std::move(right)));
    }

    // subexpr -> ( '.NOT.' subexpr | ('+'|'-') subexpr | ('++'|'--') postfixexp | postfixexp ) { binop subexpr }
    NodePtr subexpr(int limit)
    {
        Nest nest(*this, cur().pos);
        NodePtr e;
        const Token& t = cur();
        uint32_t pos = t.pos;
        if (t.kind == Tok::Not) {
            advance();
            e = checked(makeNot(pos, subexpr(kNotPriority)));
        } else if (t.kind == Tok::Minus || t.kind == Tok::Plus) {
            bool minus = t.kind == Tok::Minus;
            advance();
            NodePtr operand = subexpr(kUnaryPriority);
            e = checked(minus ? makeNegate(pos, std::move(operand)) : makeUnaryPlus(pos, std::move(operand)));
        } else if (t.kind == Tok::Inc || t.kind == Tok::Dec) {
            AssignKind kind = t.kind == Tok::Inc ? AssignKind::PreInc : AssignKind::PreDec;
            advance();
            // Takes a postfix expression rather than a subexpr, so ++a ** 2 increments a and then
            // raises the result.
            NodePtr target = postfixexp();
            if (!target->assignable())
                fail(pos, "cannot increment this expression");
            e = checked(makeAssign(pos, kind, std::move(target), nullptr));
        } else {
            e = postfixexp();
        }
        // Climbs while operators bind tighter than limit. In 2 + 3 * 4 the plus is taken at limit
        // 0, the inner call at limit 5 still takes the * (6), and the result is 2 + 12 = 14. In 2
        // * 3 + 4 the inner call at limit 6 leaves the + (5) to this loop, giving 6 + 4 = 10.
        while (const BinaryPriority* b = binaryOf(cur().kind)) {
            if (b->left <= limit)
                break;
            uint32_t opPos = advance().pos;
            NodePtr right = subexpr(b->right);
            e = checked(makeBinary(opPos, b->op, std::move(e), std::move(right)));
        }
        return e;
    }

    // postfixexp -> primaryexp { '[' exprlist {',' exprlist} ']' | ':' NAME [ '(' args ')' ] | '++' | '--' }
    NodePtr postfixexp()
    {
        NodePtr e = primaryexp();
        while (true) {
            const Token& t = cur();
            uint32_t pos = t.pos;
            if (t.kind == Tok::LBracket) {
                advance();
                // a[i, j] is a[i][j]
                do
                    e = checked(makeIndex(pos, std::move(e), expr()));
                while (accept(Tok::Comma));
                expect(Tok::RBracket, "']'");
            } else if (t.kind == Tok::Colon) {
                advance();
                if (cur().kind != Tok::Ident)
                    fail(cur().pos, "expected a member name after ':'");
                std::string name = advance().text;
                // Kept apart from the argument list because o:name and o:name() both arrive with
                // no arguments.
                bool isCall = cur().kind == Tok::LParen;
                std::vector<NodePtr> args;
                if (isCall)
                    args = callArgs();
                e = checked(makeSend(pos, std::move(e), std::move(name), isCall, std::move(args)));
            } else if ((t.kind == Tok::Inc || t.kind == Tok::Dec) && e->assignable()) {
                advance();
                AssignKind kind = t.kind == Tok::Inc ? AssignKind::PostInc : AssignKind::PostDec;
                e = checked(makeAssign(pos, kind, std::move(e), nullptr));
            } else {
                // A ++ or -- after something that cannot be assigned also ends up here,
                // unconsumed, and is left for the caller to deal with.
                return e;
            }
        }
    }

    // primaryexp -> NUMBER | STRING | LOGICAL | NIL | NAME [ call | '->' aliased ] | '(' exprlist ')' [ '->' aliased ]
    //             | '{' array or block '}' | macro
    NodePtr primaryexp()
    {
        const Token& t = cur();
        uint32_t pos = t.pos;
        switch (t.kind) {
        case Tok::Number: advance(); return makeLiteral(pos, Value(t.num, Value::kNoWidth, t.dec));
        case Tok::String: advance(); return makeLiteral(pos, Value(t.text));
        case Tok::Logical: advance(); return makeLiteral(pos, Value(t.num != 0));
        case Tok::Ident: return name();
        case Tok::LParen: {
            Nest nest(*this, pos);
            advance();
            NodePtr inner = exprList();
            expect(Tok::RParen, "')'");
            // An arrow after the closing parenthesis makes the contents the work area, not a
            // value: (expr)->name.
            if (cur().kind == Tok::Arrow) {
                AliasSpec alias;
                alias.kind = AliasSpec::Dynamic;
                alias.expr = std::move(inner);
                return aliased(pos, std::move(alias));
            }
            return inner;
        }
        // One token of lookahead decides: {| starts a block, anything else after the brace an
        // array.
        case Tok::LBrace: return peek().kind == Tok::Pipe ? blockLiteral() : arrayLiteral();
        case Tok::MacroVar:
        case Tok::Amp: return macro();
        case Tok::End: fail(pos, "unexpected end of text");
        default: fail(pos, "unexpected " + tokenName(t));
        }
    }

    // NAME -> 'NIL' | NAME '(' args ')' | NAME '->' aliased | parameter | variable or field
    NodePtr name()
    {
        const Token& t = advance();
        uint32_t pos = t.pos;
        const std::string& id = t.text;
        // The order of the tests matters. A name before ( is a function and a name before -> is an
        // alias, even when a block parameter has the same name.
        if (cur().kind == Tok::LParen) {
            std::vector<NodePtr> args = callArgs();
            if (id == "IIF" || id == "IF") {
                // An omitted condition is refused, but an omitted value is let through as null, so
                // IIF(x, , 2) parses. The size test comes first because IIF() leaves args empty.
                if (args.size() < 2 || args.size() > 3 || !args[0])
                    fail(pos, id + " needs a condition and two values");
                NodePtr no = args.size() == 3 ? std::move(args[2]) : nullptr;
                return checked(makeIif(pos, std::move(args[0]), std::move(args[1]), std::move(no)));
            }
            // Records calls by fixed name, including those inside nested blocks and with repeats.
            // IIF and IF have returned above and are not listed.
            calls_.push_back(id);
            return checked(makeCall(pos, id, std::move(args)));
        }
        if (cur().kind == Tok::Arrow) {
            AliasSpec alias;
            if (id == "FIELD" || id == "_FIELD") {
                alias.kind = AliasSpec::Current;
            } else if (id == "M" || id == "MEMVAR") {
                // Handled here and not in aliased(), because only a plain name may follow:
                // M->(expr) is an error.
                advance();
                if (cur().kind != Tok::Ident)
                    fail(cur().pos, "expected a variable name after M->");
                return makeMemvar(pos, advance().text);
            } else {
                alias.kind = AliasSpec::Named;
                alias.name = id;
            }
            return aliased(pos, std::move(alias));
        }
        if (id == "NIL")
            return makeLiteral(pos, Value());
        if (NodePtr local = parameter(pos, id))
            return local;
        return makeName(pos, id);
    }

    // A block parameter of this block or of an enclosing one, else null.
    NodePtr parameter(uint32_t pos, const std::string& id)
    {
        // Searches from the innermost block outwards, so an inner parameter hides an outer one of
        // the same name. In {|x| {|y| x + y}} the inner body sees y as depth 0, index 0 and x as
        // depth 1, index 0.
        for (size_t depth = 0; depth < scopes_.size(); ++depth) {
            const auto& scope = scopes_[scopes_.size() - 1 - depth];
            for (size_t i = 0; i < scope.size(); ++i)
                if (scope[i] == id)
                    return makeLocal(pos, int(depth), int(i));
        }
        return nullptr;
    }

    // aliased -> '->' NAME | '->' '(' exprlist ')'
    NodePtr aliased(uint32_t pos, AliasSpec alias)
    {
        expect(Tok::Arrow, "'->'");
        if (cur().kind == Tok::Ident)
            return checked(makeField(pos, std::move(alias), advance().text));
        if (cur().kind == Tok::LParen) {
            Nest nest(*this, cur().pos);
            advance();
            NodePtr inner = exprList();
            expect(Tok::RParen, "')'");
            return checked(makeAliased(pos, std::move(alias), std::move(inner)));
        }
        fail(cur().pos, "expected a field name or '(' after '->'");
    }

    // args -> '(' [ arg ] { ',' [ arg ] } ')'     arg -> '@' postfixexp | expr   (an omitted arg is NIL)
    std::vector<NodePtr> callArgs()
    {
        Nest nest(*this, cur().pos);
        expect(Tok::LParen, "'('");
        std::vector<NodePtr> args;
        // Separates no arguments from omitted ones: f() gives an empty list, while f(,) gives two
        // nulls and f(1,) gives two entries, the second null.
        if (accept(Tok::RParen))
            return args;
        while (true) {
            if (cur().kind == Tok::Comma || cur().kind == Tok::RParen) {
                args.push_back(nullptr);
            } else if (cur().kind == Tok::At) {
                uint32_t pos = advance().pos;
                // Only a postfix expression is read, so @x + 1 stops at the plus and fails for
                // want of a comma or parenthesis.
                NodePtr target = postfixexp();
                if (!target->assignable())
                    fail(pos, "only a variable can be passed by reference");
                args.push_back(makeRefArg(std::move(target)));
            } else {
                args.push_back(expr());
            }
            if (accept(Tok::RParen))
                return args;
            expect(Tok::Comma, "',' or ')'");
        }
    }

    // arrayliteral -> '{' [ [expr] { ',' [expr] } ] '}'
    NodePtr arrayLiteral()
    {
        Nest nest(*this, cur().pos);
        uint32_t pos = advance().pos;
        std::vector<NodePtr> items;
        if (!accept(Tok::RBrace)) {
            while (true) {
                // An omitted element becomes a NIL literal, not a null pointer as in callArgs().
                // {} has no elements, {1,,3} has three and {1,} has two.
                if (cur().kind == Tok::Comma || cur().kind == Tok::RBrace)
                    items.push_back(makeLiteral(cur().pos, Value()));
                else
                    items.push_back(expr());
                if (accept(Tok::RBrace))
                    break;
                expect(Tok::Comma, "',' or '}'");
            }
        }
        return checked(makeArray(pos, std::move(items)));
    }

    // blockliteral -> '{' '|' [ NAME { ',' NAME } ] '|' [ exprlist ] '}'
    NodePtr blockLiteral()
    {
        Nest nest(*this, cur().pos);
        size_t first = p_;
        uint32_t pos = advance().pos;
        expect(Tok::Pipe, "'|'");
        std::vector<std::string> params;
        if (!accept(Tok::Pipe)) {
            while (true) {
                if (cur().kind != Tok::Ident)
                    fail(cur().pos, "expected a parameter name");
                // parameter() returns the first match, so a second parameter of the same name
                // could not be reached.
                for (const auto& p : params)
                    if (p == cur().text)
                        fail(cur().pos, "parameter " + p + " declared twice");
                params.push_back(advance().text);
                if (accept(Tok::Pipe))
                    break;
                expect(Tok::Comma, "',' or '|'");
            }
        }
        auto proto = std::make_shared<BlockProto>();
        proto->nparams = int(params.size());
        // The scope is pushed before the body so that its names resolve, and popped after it so
        // that they do not leak into the enclosing text. scopes_ and heapFlags_ must grow and
        // shrink together.
        scopes_.push_back(std::move(params));
        heapFlags_.push_back(false);
        // An empty body, as in {||}, evaluates to NIL.
        proto->body = cur().kind == Tok::RBrace ? makeLiteral(cur().pos, Value()) : exprList();
        proto->heapEnv = heapFlags_.back();
        // Must be popped before the flag is set below, so that back() is the enclosing block. The
        // flags spread outwards one literal at a time: in {|a| {|b| {|c| a}}} the end of the
        // innermost block marks the middle one, and the end of the middle one marks the outermost.
        heapFlags_.pop_back();
        scopes_.pop_back();
        heapFlags_.back() = true;  // the enclosing block creates a block: its frame must outlive it
        uint32_t end = cur().pos;
        expect(Tok::RBrace, "'}'");
        // Both braces are included: {|x| x} starting at 0 has its closing brace at 6, so 7 bytes
        // are copied. The copy lets the prototype outlive the source text.
        proto->text = std::string(text_.substr(pos, end + 1 - pos));
        // Remembered for the whole-text test in top(). An outer block closes after the blocks
        // inside it, so it overwrites their entries.
        lastBlock_ = proto;
        lastBlockFirst_ = first;
        lastBlockLast_ = p_ - 1;
        return checked(makeBlockLiteral(pos, std::move(proto)));
    }

    // macro -> '&' NAME [ '.' suffix ] [ args ] | '&' '(' expr ')' [ args ]
    NodePtr macro()
    {
        const Token& t = advance();
        uint32_t pos = t.pos;
        NodePtr text;
        if (t.kind == Tok::MacroVar) {
            // &param expands a block parameter; any other name is a memory variable.
            text = parameter(pos, t.text);
            // With a suffix the macro text becomes a sum node, parameter + suffix, worked out when
            // the block runs.
            if (text && !t.suffix.empty())
                text = makeBinary(pos, BinOp::Add, std::move(text), makeLiteral(pos, Value(t.suffix)));
            else if (!text)
                text = makeMacroText(pos, t.text, t.suffix);
        } else {
            Nest nest(*this, pos);
            expect(Tok::LParen, "'('");
            text = exprList();
            expect(Tok::RParen, "')'");
        }
        // Arguments after the macro make its text the name of what is called. That name is known
        // only at run time, so it is not added to calls_.
        if (cur().kind == Tok::LParen)
            return checked(makeMacroCall(pos, std::move(text), callArgs()));
        return checked(makeMacro(pos, std::move(text)));
    }

    std::string_view text_;
    std::vector<Token> toks_;
    size_t p_ = 0;
    int nesting_ = 0;
    // Parameter names of the open blocks, innermost last. The first entry belongs to top() and
    // stays for the whole parse, which keeps back() valid in blockLiteral().
    std::vector<std::vector<std::string>> scopes_;
    std::vector<bool> heapFlags_;
    std::shared_ptr<BlockProto> lastBlock_;
    size_t lastBlockFirst_ = 0, lastBlockLast_ = 0;
    std::vector<std::string> calls_;
};

}  // namespace

ParseResult parse(std::string_view text, const std::vector<std::string>& params, bool blockForm)
{
    ParseResult r;
    try {
        std::vector<Token> toks;
        LexError lexError;
        if (!tokenize(text, toks, &lexError)) {
            r.error = compileError(text, lexError.pos, lexError.overflow ? eg::NUMOVERFLOW : eg::SYNTAX,
                                   lexError.message);
            return r;
        }
        std::vector<std::string> upperParams;
        // parameter() compares names exactly, so the caller's spelling is brought to upper case,
        // the form in which name() also tests for IIF and NIL.
        for (const auto& p : params)
            upperParams.push_back(upperAscii(p));
        Parser parser(text, std::move(toks));
        r.proto = parser.top(upperParams, blockForm);
        r.calls = parser.takeCalls();
    } catch (const ParseFailure& f) {
        r.error = f.error;
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the std::exception one, which would otherwise catch
        // bad_alloc too and report it as a syntax error.
        r.error = compileError(text, 0, eg::MEM, "out of memory while compiling");
    } catch (const std::exception& e) {
        r.error = compileError(text, 0, eg::SYNTAX, e.what());
    }
    return r;
}

ProtoRef compileMacro(std::string_view text, ErrorRef& error)
{
    // Macro texts repeat (the same &cFilter for every record): compile each once per thread.
    constexpr size_t kCacheSize = 256;
    // One cache per thread needs no lock. The key is the exact text, so two spellings that differ
    // in a space are compiled separately.
    thread_local std::unordered_map<std::string, ProtoRef> cache;
    std::string key(text);
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    // No parameters are passed, so a macro text cannot see the parameters of the block that
    // expands it. With blockForm false, a text that is a block literal compiles to an expression
    // that yields the block.
    ParseResult r = parse(text, {}, false);
    // Failures are not cached: a bad text is parsed again on each call and gets a new error. On
    // success error is left untouched.
    if (!r.proto) {
        error = r.error;
        return nullptr;
    }
    // The whole cache is dropped when a new text arrives with 256 stored, leaving just the new
    // one. Prototypes still held elsewhere survive through their shared pointers.
    if (cache.size() >= kCacheSize)
        cache.clear();
    cache.emplace(std::move(key), r.proto);
    return r.proto;
}

}  // namespace xb::macro
