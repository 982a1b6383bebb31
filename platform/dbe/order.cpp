#include "platform/dbe/order.h"

#include "platform/dbe/cdx_node.h"
#include "platform/dbe/cdx_seek.h"
#include "platform/dbe/enginenote.h"
#include "platform/dbe/fieldcodec.h"
#include "platform/dbe/filelock.h"
#include "platform/dbe/fileio.h"
#include "platform/dbe/filterplan.h"
#include "platform/dbe/keyplan.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/macro.h"
#include "platform/macro/restricted.h"
#include "platform/tools/files.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <unistd.h>

namespace fs = std::filesystem;

namespace xb::dbe {

struct OrderLayer::Bag {
    std::unique_ptr<CdxFile> file;
    bool structural = false;
    bool temporary = false;
    bool damaged = false;  // a walk found the file damaged: its orders are neither used nor kept
};

struct OrderLayer::Order {
    Bag* bag = nullptr;
    CdxTag* tag = nullptr;
    Value keyBlock;
    Value forBlock;
    bool flip = false;      // OrdDescend switched the presentation direction
    bool keyIsText = false;  // keyBlock was compiled from the stored key text (not given by the caller)
    // Keys of a plain key text without FOR come straight from the record bytes (made at first use).
    KeyPlan plan;
    bool planTried = false, planned = false;
};

namespace {

std::string withCdxExtension(std::string path)
{
    fs::path p(path);
    if (!p.has_extension())
        path += ".cdx";
    return path;
}

// The table's structural index: its name with ".cdx" or ".CDX" as it stands, else looked up ignoring
// case. The first costs one stat and no directory listing (a table opened for each posting asks at
// every open). found: the file is there.
std::string structuralPath(const std::string& table, bool& found)
{
    fs::path p(table);
    std::error_code ec;
    if (table.find('\\') == std::string::npos)
        for (const char* ext : {".cdx", ".CDX"})
            if (p.replace_extension(ext); fs::exists(p, ec)) {
                found = true;
                return p.string();
            }
    p.replace_extension(".cdx");
    std::string r = resolvePath(p.string(), found);
    if (!found) {
        p.replace_extension(".CDX");
        std::string upper = resolvePath(p.string(), found);
        if (found)
            return upper;
    }
    return r;
}

std::string structuralPath(const std::string& table)
{
    bool found = false;
    return structuralPath(table, found);
}

// * matches any run of characters, ? one character; both texts UTF-8.
bool wildMatch(std::string_view text, std::string_view pat)
{
    size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        size_t tl = 1, pl = 1;
        char32_t tc = decodeUtf8(text, t, &tl);
        char32_t pc = p < pat.size() ? decodeUtf8(pat, p, &pl) : 0;
        if (p < pat.size() && pc == U'*') {
            starP = p += pl;
            starT = t;
        } else if (p < pat.size() && (pc == U'?' || pc == tc)) {
            t += tl;
            p += pl;
        } else if (starP != std::string_view::npos) {
            size_t l = 1;
            decodeUtf8(text, starT, &l);
            t = starT += l;
            p = starP;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*')
        ++p;
    return p == pat.size();
}

thread_local bool t_repairOpen = false;

}  // namespace

OrderLayer::OrderLayer() = default;

OrderLayer::~OrderLayer() { close(); }

OrderLayer* OrderLayer::of(WorkArea& wa) { return dynamic_cast<OrderLayer*>(wa.indexLayer()); }

OrderLayer& OrderLayer::ensure(WorkArea& wa)
{
    if (OrderLayer* l = of(wa))
        return *l;
    wa.setIndexLayer(std::make_unique<OrderLayer>());
    return *of(wa);
}

// Order at open: a table whose header announces a structural CDX opens with that index and its first
// tag controlling, because the system's code seeks right after opening. Whatever means "every record"
// (dumps, checks, copies of a whole table, exports) switches to record order (focus 0) first, or it
// would miss the records a FOR condition leaves out of the tag and list the rest in key order.
bool OrderLayer::openStructural(WorkArea& wa)
{
    if (!wa.structuralIndexFlag())
        return true;
    bool found = false;
    std::string path = structuralPath(wa.path(), found);
    if (!found)
        return true;  // the flag outlived its file: the table opens without orders
    OrderLayer& layer = ensure(wa);
    if (!layer.openBags(wa, path, true)) {
        ErrorRef e = layer.error();
        if (t_repairOpen) {
            layer.openFailure_ = e;
            return true;
        }
        wa.setIndexLayer(nullptr);
        raiseError(e);
        return false;
    }
    return true;
}

void setRepairOpen(bool on) { t_repairOpen = on; }

bool OrderLayer::fail(int genCode, std::string_view op, std::string description)
{
    err_ = makeError(genCode, 0, op, description);
    err_->subSystem = "DBFCDX";
    return false;
}

bool OrderLayer::lockAll(WorkArea& wa, bool write)
{
    for (size_t i = 0; i < bags_.size(); ++i)
        if (!lockBag(wa, *bags_[i], write)) {
            std::string e = bags_[i]->file->error();
            while (i-- > 0)
                bags_[i]->file->unlock();
            return fail(eg::LOCK, "index lock", e);
        }
    return true;
}

void OrderLayer::unlockAll()
{
    for (auto& b : bags_)
        if (!b->file->unlock())
            fail(eg::WRITE, "index write", b->file->error());
}

bool OrderLayer::evalKey(WorkArea& wa, Order& o, std::string& key, bool& in)
{
    if (!o.planTried) {
        o.planTried = true;
        o.planned = o.keyIsText && o.forBlock.isNil() && o.tag->forExpr().empty() && o.plan.compile(o.tag->keyExpr(), wa);
    }
    if (o.planned && !o.plan.shadowed()) {
        const std::string_view rec = wa.recordBytes();
        if (const std::string_view raw = o.plan.rawKey(rec); !raw.empty()) {
            key.assign(raw.substr(0, o.tag->keyLen()));
            key.resize(o.tag->keyLen(), ' ');
            in = true;
            return true;
        }
        Value v;
        if (o.plan.eval(rec, v) && encodeKey(v, o.tag->keyType(), o.tag->keyLen(), wa.codePage(), key)) {
            in = true;
            return true;
        }
    }
    try {
        in = o.forBlock.isNil() || wa.evalHere(o.forBlock).toBool();
        Value v = wa.evalHere(o.keyBlock);
        if (!encodeKey(v, o.tag->keyType(), o.tag->keyLen(), wa.codePage(), key))
            return fail(eg::DATATYPE, "index key",
                        "key of order " + o.tag->name() + " has type " + v.typeName() + ", the order holds " +
                            std::string(1, char(o.tag->keyType())));
    } catch (const BreakException&) {
        return fail(eg::CORRUPTION, "index key", "the key or FOR expression of order " + o.tag->name() + " failed");
    }
    return true;
}

bool OrderLayer::prepareOrder(WorkArea& wa, Bag& bag, CdxTag& tag, Value keyBlock, Value forBlock)
{
    // The texts come from the file: they are compiled with the key functions only, so that a crafted
    // index runs nothing else when the table is opened.
    auto compile = [&](const std::string& text, Value& block) {
        if (!block.isNil() || text.empty())
            return true;
        CompileResult r = compileRestricted(text);
        if (!r.ok()) {
            if (r.error->genCode == eg::UNSUPPORTED) {
                refused_ = true;
                return fail(eg::UNSUPPORTED, "index open",
                            "order " + tag.name() + " not opened: " + r.error->description + " in \"" + text + "\"");
            }
            return fail(eg::SYNTAX, "index open", "order " + tag.name() + ": cannot compile \"" + text + "\"");
        }
        block = r.block;
        return true;
    };
    const bool keyIsText = keyBlock.isNil();
    refused_ = false;
    if (!compile(tag.keyExpr(), keyBlock) || !compile(tag.forExpr(), forBlock))
        return false;
    Value v;
    try {
        v = wa.evalHere(keyBlock);
    } catch (const BreakException&) {
        return fail(eg::CORRUPTION, "index open", "the key of order " + tag.name() + " cannot be evaluated");
    }
    KeyType type;
    if (!keyTypeOf(v, type))
        return fail(eg::DATATYPE, "index open", "the key of order " + tag.name() + " gives no indexable value");
    // A key longer than the format holds (SPACE(1000000)) would be built and cut for every record.
    if (type == KeyType::Character && keyIsText && fromUtf8(v.asStr(), wa.codePage()).size() > kMaxKeyLen) {
        refused_ = true;
        return fail(eg::LIMIT, "index open",
                    "order " + tag.name() + " not opened: its key is longer than " + std::to_string(kMaxKeyLen));
    }
    tag.setKeyType(type);
    auto o = std::make_unique<Order>();
    o->bag = &bag;
    o->tag = &tag;
    o->keyBlock = keyBlock;
    o->forBlock = forBlock;
    o->keyIsText = keyIsText;
    orders_.push_back(std::move(o));
    return true;
}

void OrderLayer::reportRefusal(const ErrorRef& e)
{
    // The table stays open without the order whatever the error block answers: the error is shown or
    // logged, a BREAK of the block ends at this report. Without an error block it goes to standard error.
    e->canDefault = true;
    if (errorBlock().isNil()) {
        std::fprintf(stderr, "%s\n", e->message().c_str());
        return;
    }
    sequence([&] { return raiseError(e); }, [](const Value&) { return Value(); });
}

OrderLayer::Bag* OrderLayer::findBag(const std::string& path)
{
    std::error_code ec;
    for (auto& b : bags_)
        if (b->file->path() == path || fs::equivalent(b->file->path(), path, ec))
            return b.get();
    return nullptr;
}

OrderLayer::Bag* OrderLayer::openBag(WorkArea& wa, const std::string& path, bool create, bool temporary,
                                     bool structural)
{
    std::string err;
    auto file = create ? CdxFile::create(path, wa.exclusive(), wa.codePage(), err)
                       : CdxFile::open(path, wa.exclusive(), wa.readOnly(), wa.codePage(), err);
    if (!file) {
        fail(create ? eg::CREATE : eg::OPEN, create ? "OrdCreate" : "OrdListAdd", err);
        return nullptr;
    }
    auto bag = std::make_unique<Bag>();
    bag->file = std::move(file);
    bag->temporary = temporary;
    bag->structural = structural || structuralPath(wa.path()) == path;
    bags_.push_back(std::move(bag));
    return bags_.back().get();
}

void OrderLayer::dropBag(Bag* bag)
{
    ++layout_;
    Order* keep = controlling();
    std::erase_if(orders_, [&](const auto& o) { return o->bag == bag; });
    auto it = std::find_if(bags_.begin(), bags_.end(), [&](const auto& b) { return b.get() == bag; });
    if (it == bags_.end())
        return;
    std::string path = (*it)->file->path();
    bool temp = (*it)->temporary;
    bags_.erase(it);
    if (temp) {
        std::error_code ec;
        fs::remove(path, ec);
    }
    focus_ = 0;
    for (size_t i = 0; i < orders_.size(); ++i)
        if (orders_[i].get() == keep)
            focus_ = int(i + 1);
}

bool OrderLayer::addBag(WorkArea& wa, const std::string& file)
{
    std::string path = withCdxExtension(file);
    if (!fs::path(path).has_parent_path() && !fileExists(path))
        path = (fs::path(wa.path()).parent_path() / path).string();
    return openBags(wa, resolvePath(path), false);
}

bool OrderLayer::openBags(WorkArea& wa, const std::string& path, bool structural)
{
    ++layout_;
    err_.reset();
    if (findBag(path))
        return true;
    Bag* bag = openBag(wa, path, false, false, structural);
    if (!bag)
        return false;
    const size_t firstNew = orders_.size();
    bag->file->lock(false);
    bool ok = true;
    ErrorRef refusal;
    for (auto& t : bag->file->tags()) {
        if (prepareOrder(wa, *bag, *t, Value(), Value()))
            continue;
        // A refused order is left out; the others open.
        if (refused_) {
            if (!refusal)
                refusal = err_;
            continue;
        }
        ok = false;
        break;
    }
    const bool changedInPlace = ok && !bag->file->interrupted() && bag->file->leftInPlace();
    const bool beyond = ok && !bag->file->interrupted() && !changedInPlace && beyondTable(wa, *bag);
    const bool trailing = ok && !bag->file->interrupted() && !changedInPlace && !beyond && trailsTable(wa, *bag);
    bag->file->unlock();
    if (ok && refusal)
        reportRefusal(refusal);
    if (ok && bag->file->interrupted()) {
        const bool repaired = repairBag(wa, *bag);
        if (!repaired && !bag->file->interrupted())
            ok = false;
        else if (repaired)
            engineNote(bag->file->path() + ": the index was left inside a change (a process ended while writing it "
                                           "or emptying its table); it was rebuilt");
    }
    if (ok && (trailing || changedInPlace || beyond)) {
        // A power cut after the table reached the disk and before its index did: the keys of the last
        // records are missing, or keys changed in place are as they were; or the table was emptied behind
        // the index's back. The index is rebuilt as after an interrupted change.
        ok = repairBag(wa, *bag, true);
        engineNote(bag->file->path() +
                   (changedInPlace ? ": the index may have held keys of records changed since (the system stopped "
                                     "before the index reached the disk); "
                    : beyond       ? ": the index held keys of records beyond the table's end (the table was "
                                     "emptied or cut without it); "
                                   : ": the index lacked the keys of the table's last records (the system "
                                     "stopped before the index reached the disk); ") +
                   (ok ? std::string("it was rebuilt") : "it could not be rebuilt: " + bag->file->error()));
    }
    if (!ok) {
        ErrorRef e = err_;
        dropBag(bag);
        err_ = e;
        return false;
    }
    if (focus_ == 0 && orders_.size() > firstNew)
        setFocus(wa, int(firstNew + 1));
    return true;
}

void OrderLayer::clearBags()
{
    while (!bags_.empty())
        dropBag(bags_.back().get());
    focus_ = 0;
    cur_ = CdxCursor();
    syncOwed_ = false;
    scope_[0] = scope_[1] = Value();
    scopeKey_[0].clear(), scopeKey_[1].clear();
}

void OrderLayer::close()
{
    dropBeside();
    clearBags();
}

std::string OrderLayer::orderName(int n) const
{
    return n >= 1 && n <= orderCount() ? orders_[size_t(n - 1)]->tag->name() : std::string();
}

std::string OrderLayer::bagName(int n) const
{
    return n >= 1 && n <= orderCount() ? fs::path(orders_[size_t(n - 1)]->bag->file->path()).filename().string()
                                       : std::string();
}

std::string OrderLayer::bagPath(int n) const
{
    return n >= 1 && n <= orderCount() ? orders_[size_t(n - 1)]->bag->file->path() : std::string();
}

int OrderLayer::orderByName(std::string_view name, std::string_view bag) const
{
    std::string want(rtrim(upperUtf8(name)));
    std::string wantBag = upperUtf8(bag);
    for (size_t i = 0; i < orders_.size(); ++i) {
        if (orders_[i]->tag->name() != want)
            continue;
        if (!wantBag.empty()) {
            fs::path p(orders_[i]->bag->file->path());
            std::string f = upperUtf8(p.filename().string()), s = upperUtf8(p.stem().string());
            if (f != wantBag && s != wantBag && upperUtf8(p.string()) != wantBag)
                continue;
        }
        return int(i + 1);
    }
    return 0;
}

std::string OrderLayer::keyText(int n) const
{
    return n >= 1 && n <= orderCount() ? orders_[size_t(n - 1)]->tag->keyExpr() : std::string();
}

std::string OrderLayer::forText(int n) const
{
    return n >= 1 && n <= orderCount() ? orders_[size_t(n - 1)]->tag->forExpr() : std::string();
}

KeyType OrderLayer::keyType(int n) const
{
    return n >= 1 && n <= orderCount() ? orders_[size_t(n - 1)]->tag->keyType() : KeyType::Character;
}

bool OrderLayer::unique(int n) const { return n >= 1 && n <= orderCount() && orders_[size_t(n - 1)]->tag->unique(); }

bool OrderLayer::descending(int n) const
{
    return n >= 1 && n <= orderCount() && presentBackward(*orders_[size_t(n - 1)]);
}

void OrderLayer::setDescending(int n, bool on)
{
    if (n < 1 || n > orderCount())
        return;
    Order& o = *orders_[size_t(n - 1)];
    o.flip = on != o.tag->descending();
}

bool OrderLayer::presentBackward(const Order& o) const { return o.tag->descending() != o.flip; }

bool OrderLayer::setFocus(WorkArea& wa, int n)
{
    if (n < 0 || n > orderCount())
        return false;
    if (n != focus_) {
        scope_[0] = scope_[1] = Value();
        scopeKey_[0].clear(), scopeKey_[1].clear();
    }
    focus_ = n;
    cur_ = CdxCursor();
    between_ = false;
    syncOwed_ = n > 0 && !wa.eof();
    return true;
}

// --- Scope and movement ------------------------------------------------------------------------------

Value OrderLayer::scope(ScopeEnd end) const { return scope_[int(end)]; }

Value OrderLayer::setScope(ScopeEnd end, const Value& v)
{
    Value prev = scope_[int(end)];
    scope_[int(end)] = v;
    scopeKey_[int(end)].clear();
    Order* o = controlling();
    if (o && !v.isNil() &&
        !encodeSeekKey(v, o->tag->keyType(), o->tag->keyLen(), o->bag->file->codePage(), scopeKey_[int(end)])) {
        scope_[int(end)] = Value();
        fail(eg::DATATYPE, "OrdScope", "scope value does not fit the key of order " + o->tag->name());
    }
    return prev;
}

bool OrderLayer::inScope(Order& o, const CdxCursor& c) const
{
    if (!c.valid())
        return false;
    const bool back = presentBackward(o);
    const std::string& lo = scopeKey_[back ? 1 : 0];
    const std::string& hi = scopeKey_[back ? 0 : 1];
    if (lo.empty() && hi.empty())
        return true;
    std::string key = o.tag->keyOf(c);
    return (lo.empty() || o.tag->comparePrefix(key, lo) >= 0) && (hi.empty() || o.tag->comparePrefix(key, hi) <= 0);
}

// First and last entry of the scope in stored order.
bool OrderLayer::scopeFirst(Order& o, CdxCursor& c)
{
    const std::string& lo = scopeKey_[presentBackward(o) ? 1 : 0];
    bool ok = lo.empty() ? o.tag->first(c) : o.tag->seekFirst(lo, c);
    return ok && inScope(o, c);
}

bool OrderLayer::scopeLast(Order& o, CdxCursor& c)
{
    const std::string& hi = scopeKey_[presentBackward(o) ? 0 : 1];
    bool ok = hi.empty() ? o.tag->last(c) : (o.tag->seekFirst(hi, c, true) ? o.tag->prev(c) : o.tag->last(c));
    return ok && inScope(o, c);
}

bool OrderLayer::noteDamage(WorkArea& wa, Bag& bag)
{
    if (!bag.file->damaged() || bag.damaged)
        return bag.damaged;
    // The area goes on in record order; the error tells what to repair.
    bag.damaged = true;
    Order* ctl = controlling();
    if (ctl && ctl->bag == &bag)
        focus_ = 0;
    cur_ = CdxCursor();
    syncOwed_ = false;
    between_ = false;
    ErrorRef e = makeError(eg::CORRUPTION, 0, "index", bag.file->error());
    e->subSystem = "DBFCDX";
    e->fileName = bag.file->path();
    err_ = e;
    wa.reportError(e);
    return true;
}

uint32_t OrderLayer::land(WorkArea& wa, Order& o, bool ok)
{
    o.bag->file->unlock();
    if (noteDamage(wa, *o.bag))
        return 0;
    if (!ok || !cur_.valid()) {
        cur_.recno = 0;
        return 0;
    }
    return cur_.recno;
}

uint32_t OrderLayer::top(WorkArea& wa)
{
    syncOwed_ = false;
    Order* o = controlling();
    if (!o || !lockBag(wa, *o->bag, false))
        return 0;
    // The cursor lands on an entry: a place between entries left by an earlier sync no longer counts.
    between_ = false;
    return land(wa, *o, presentBackward(*o) ? scopeLast(*o, cur_) : scopeFirst(*o, cur_));
}

uint32_t OrderLayer::bottom(WorkArea& wa)
{
    syncOwed_ = false;
    Order* o = controlling();
    if (!o || !lockBag(wa, *o->bag, false))
        return 0;
    between_ = false;
    return land(wa, *o, presentBackward(*o) ? scopeFirst(*o, cur_) : scopeLast(*o, cur_));
}

// One step in presentation order; from a place between entries the step lands on a neighbour.
bool OrderLayer::step(Order& o, bool forward)
{
    const bool storedForward = forward != presentBackward(o);
    if (between_) {
        between_ = false;
        if (storedForward)
            return cur_.valid();
        return cur_.valid() ? o.tag->prev(cur_) : o.tag->last(cur_);
    }
    if (!cur_.valid())
        return forward ? false : (presentBackward(o) ? scopeFirst(o, cur_) : scopeLast(o, cur_));
    return storedForward ? o.tag->next(cur_) : o.tag->prev(cur_);
}

bool OrderLayer::quickStep(Order& o, bool forward, uint32_t& recno)
{
    // Most steps stay within one leaf: with no change by anyone since the last lock, the cached leaf
    // answers without the two system calls of the lock.
    if (between_ || !cur_.valid() || !o.bag->file->unchangedSinceLock() ||
        !o.tag->stepInLeaf(cur_, forward != presentBackward(o)))
        return false;
    if (!inScope(o, cur_))
        cur_.recno = 0;
    recno = cur_.recno;
    return true;
}

uint32_t OrderLayer::next(WorkArea& wa)
{
    settle(wa);
    Order* o = controlling();
    if (uint32_t r = 0; o && quickStep(*o, true, r))
        return r;
    if (!o || !lockBag(wa, *o->bag, false))
        return 0;
    bool ok = step(*o, true) && inScope(*o, cur_);
    return land(wa, *o, ok);
}

uint32_t OrderLayer::prev(WorkArea& wa)
{
    settle(wa);
    Order* o = controlling();
    if (uint32_t r = 0; o && quickStep(*o, false, r))
        return r;
    if (!o || !lockBag(wa, *o->bag, false))
        return 0;
    bool ok = step(*o, false) && inScope(*o, cur_);
    return land(wa, *o, ok);
}

void OrderLayer::settle(WorkArea& wa)
{
    if (syncOwed_)
        sync(wa, wa.recNo());
}

void OrderLayer::sync(WorkArea& wa, uint32_t recno)
{
    syncOwed_ = false;
    Order* o = controlling();
    if (!o || building_)
        return;
    cur_ = CdxCursor();
    between_ = false;
    if (wa.eof() || recno == 0)
        return;
    std::string key;
    bool in;
    if (!evalKey(wa, *o, key, in) || !lockBag(wa, *o->bag, false))
        return;
    placeCursor(*o, key, recno, in);
    o->bag->file->unlock();
    noteDamage(wa, *o->bag);
}

bool OrderLayer::syncFiles(WorkArea& wa) { return syncBags(wa, nullptr); }

bool OrderLayer::handOverFiles(WorkArea& wa, std::vector<HandedFile>& out) { return syncBags(wa, &out); }

bool OrderLayer::changingInPlace() const
{
    return std::any_of(bags_.begin(), bags_.end(), [](const auto& b) { return b->file->changingInPlace(); });
}

bool OrderLayer::endInPlace(WorkArea& wa) { return syncBags(wa, nullptr, true); }

bool OrderLayer::syncBags(WorkArea& wa, std::vector<HandedFile>* later, bool letGoHeld)
{
    bool ok = true;
    for (auto& b : bags_)
        // The table is on the disk: keys changed in place end with the index's sync (not with a flush
        // left to later, whose end nobody here waits for).
        if (!b->temporary && (!b->file->syncWritten(later) || (!later && !b->file->endInPlace(letGoHeld)))) {
            ok = fail(eg::WRITE, "DbCommit", b->file->error());
            wa.reportError(err_);
        }
    // Records appended so far are on the disk (or handed to the flush that takes them there) with their
    // keys: a later change of their keys is one in place.
    if (ok)
        fresh_.clear();
    return ok;
}

void OrderLayer::placeCursor(Order& o, const std::string& key, uint32_t recno, bool in)
{
    // A record the order does not hold (FOR false) keeps the place where its key would be: the cursor
    // stands on the entry after that place.
    syncOwed_ = false;
    o.tag->seekEntry(key, recno, cur_);
    between_ = !cur_.valid() || cur_.recno != recno || !in;
}

uint32_t OrderLayer::seek(WorkArea& wa, const Value& key, bool soft, bool last, bool& found)
{
    found = false;
    Order* o = controlling();
    if (!o)
        return 0;
    std::string v;
    if (!encodeSeekKey(key, o->tag->keyType(), o->tag->keyLen(), wa.codePage(), v)) {
        fail(eg::DATATYPE, "DbSeek", "seek value does not fit the key of order " + o->tag->name());
        cur_ = CdxCursor();
        syncOwed_ = false;
        return 0;
    }
    // A seek that the cached pages answer, with no change by anyone since the last lock, goes
    // without the two system calls of the lock.
    CdxFile& file = *o->bag->file;
    SeekOutcome s;
    bool done = false;
    if (file.beginUnlocked()) {
        s = cdxSeek(*o->tag, v, soft, last, {}, presentBackward(*o));
        done = file.endUnlocked();
    }
    if (!done) {
        if (!lockBag(wa, *o->bag, false))
            return 0;
        s = cdxSeek(*o->tag, v, soft, last, {}, presentBackward(*o));
    }
    cur_ = s.pos;
    between_ = false;
    syncOwed_ = false;
    found = s.found && inScope(*o, cur_);
    return land(wa, *o, inScope(*o, cur_));
}

// --- Key positions ------------------------------------------------------------------------------------

uint32_t OrderLayer::keyNo(WorkArea& wa)
{
    settle(wa);
    Order* o = controlling();
    if (!o)
        return wa.eof() ? 0 : wa.recNo();
    if (!lockBag(wa, *o->bag, false))
        return 0;
    uint32_t n = 0;
    CdxCursor c = cur_, first;
    const bool back = presentBackward(*o);
    if (c.valid() && !between_ && c.recno == wa.recNo() && inScope(*o, c) && (back ? scopeLast(*o, first) : scopeFirst(*o, first)))
        n = viewKeyNo(*o->tag, c, back) - viewKeyNo(*o->tag, first, back) + 1;
    o->bag->file->unlock();
    return noteDamage(wa, *o->bag) ? 0 : n;
}

uint32_t OrderLayer::keyCount(WorkArea& wa)
{
    Order* o = controlling();
    if (!o)
        return wa.lastRec();
    if (!lockBag(wa, *o->bag, false))
        return 0;
    uint32_t n = 0;
    if (scopeKey_[0].empty() && scopeKey_[1].empty()) {
        n = o->tag->keyCount();
    } else {
        CdxCursor a, b;
        if (scopeFirst(*o, a) && scopeLast(*o, b))
            n = o->tag->keyNo(b) - o->tag->keyNo(a) + 1;
    }
    o->bag->file->unlock();
    return noteDamage(wa, *o->bag) ? 0 : n;
}

double OrderLayer::position(WorkArea& wa)
{
    uint32_t count = keyCount(wa);
    if (wa.eof() || count == 0)
        return wa.eof() && count ? 100.0 : 0.0;
    uint32_t n = keyNo(wa);
    if (n == 0 || count == 1)
        return 0.0;
    return double(n - 1) * 100.0 / double(count - 1);
}

bool OrderLayer::gotoPosition(WorkArea& wa, double percent)
{
    percent = std::clamp(percent, 0.0, 100.0);
    uint32_t count = keyCount(wa);
    if (count == 0)
        return wa.goBottom() && wa.skip(1);
    uint32_t target = 1 + uint32_t(std::lround(percent / 100.0 * double(count - 1)));
    Order* o = controlling();
    uint32_t recno = target;
    if (o) {
        if (!lockBag(wa, *o->bag, false))
            return false;
        const bool back = presentBackward(*o);
        CdxCursor first, c;
        recno = 0;
        if ((back ? scopeLast(*o, first) : scopeFirst(*o, first)) &&
            viewGotoKeyNo(*o->tag, viewKeyNo(*o->tag, first, back) + target - 1, c, back))
            recno = c.recno;
        o->bag->file->unlock();
        if (noteDamage(wa, *o->bag))
            return false;
        if (!recno)
            return wa.goBottom();
    }
    if (!wa.goTo(recno))
        return false;
    if (!wa.visible() && !wa.skip(1))
        return false;
    return !wa.eof() || wa.goBottom();
}

double OrderLayer::roughPosition(WorkArea& wa)
{
    settle(wa);
    Order* o = controlling();
    if (!o)
        return position(wa);
    if (!lockBag(wa, *o->bag, false))
        return 0.0;
    double p = 0.0;
    CdxCursor a, b, c = cur_;
    const bool any = scopeFirst(*o, a) && scopeLast(*o, b);
    if (wa.eof()) {
        p = any ? 100.0 : 0.0;
    } else if (any && c.valid() && !between_ && c.recno == wa.recNo() && inScope(*o, c)) {
        const double fa = o->tag->relativePosition(a), fb = o->tag->relativePosition(b);
        if (fb > fa) {
            p = std::clamp((o->tag->relativePosition(c) - fa) / (fb - fa), 0.0, 1.0) * 100.0;
            if (presentBackward(*o))
                p = 100.0 - p;
        }
    }
    o->bag->file->unlock();
    return noteDamage(wa, *o->bag) ? 0.0 : p;
}

bool OrderLayer::roughGotoPosition(WorkArea& wa, double percent)
{
    Order* o = controlling();
    if (!o)
        return gotoPosition(wa, percent);
    percent = std::clamp(percent, 0.0, 100.0);
    if (!lockBag(wa, *o->bag, false))
        return false;
    CdxCursor a, b, c;
    uint32_t recno = 0;
    if (scopeFirst(*o, a) && scopeLast(*o, b)) {
        const double p = presentBackward(*o) ? 100.0 - percent : percent;
        if (p <= 0.0) {
            c = a;
        } else if (p >= 100.0) {
            c = b;
        } else {
            const double fa = o->tag->relativePosition(a), fb = o->tag->relativePosition(b);
            if (!o->tag->gotoRelative(fa + p / 100.0 * (fb - fa), c))
                c = a;
        }
        recno = c.recno;
    }
    o->bag->file->unlock();
    if (noteDamage(wa, *o->bag))
        return false;
    if (!recno)
        return wa.goBottom() && wa.skip(1);
    if (!wa.goTo(recno))
        return false;
    if (!wa.visible() && !wa.skip(1))
        return false;
    return !wa.eof() || wa.goBottom();
}

bool OrderLayer::wildSeek(WorkArea& wa, const std::string& pattern, bool cont, bool backward)
{
    Order* o = controlling();
    if (!o)
        return fail(eg::NOORDER, "OrdWildSeek", "no controlling order");
    if (!pattern.empty())
        wildPattern_ = pattern;
    if (wildPattern_.empty())
        return false;
    const uint32_t start = wa.recNo();
    const bool startEof = wa.eof();
    uint32_t r = cont ? (backward ? prev(wa) : next(wa)) : (backward ? bottom(wa) : top(wa));
    while (r) {
        if (!lockBag(wa, *o->bag, false))
            return false;
        std::string key(rtrim(toUtf8(o->tag->keyOf(cur_), o->bag->file->codePage())));
        o->bag->file->unlock();
        if (o->tag->keyType() == KeyType::Character && wildMatch(key, wildPattern_)) {
            CdxCursor keep = cur_;
            if (!wa.goTo(r))
                return false;
            if (wa.visible())
                return true;
            cur_ = keep;
        }
        r = backward ? prev(wa) : next(wa);
    }
    if (startEof)
        wa.goBottom(), wa.skip(1);
    else
        wa.goTo(start);
    return false;
}

Value OrderLayer::currentKey(WorkArea& wa)
{
    Order* o = controlling();
    std::string key;
    bool in;
    if (!o || wa.eof() || !evalKey(wa, *o, key, in))
        return Value();
    return decodeKey(key, o->tag->keyType(), wa.codePage());
}

// --- Filters answered from the tags ------------------------------------------------------------------

namespace {

// A sink for CdxTag::collectRecords that sets each record number handed over.
auto intoSet(RecordSet& out)
{
    return [&out](const uint32_t* recs, size_t n) {
        for (size_t i = 0; i < n; ++i)
            out.set(recs[i]);
    };
}

}  // namespace

bool OrderLayer::servesFilter(int n) const
{
    if (n < 1 || n > orderCount())
        return false;
    const Order& o = *orders_[size_t(n - 1)];
    return o.keyIsText && !o.bag->damaged && !o.bag->temporary && o.tag->forExpr().empty() && !o.tag->unique();
}

size_t OrderLayer::keyLen(int n) const { return n >= 1 && n <= orderCount() ? orders_[size_t(n - 1)]->tag->keyLen() : 0; }

bool OrderLayer::collectRange(WorkArea& wa, int n, const KeyBound& lo, const KeyBound& hi, RecordSet& out)
{
    if (!servesFilter(n))
        return false;
    Order& o = *orders_[size_t(n - 1)];
    CdxFile& file = *o.bag->file;
    if (!lockBag(wa, *o.bag, false))
        return false;
    CdxCursor c, end;
    const bool found = lo.open ? o.tag->first(c) : o.tag->seekFirst(lo.value, c, lo.strict);
    // The scan stops at the first entry past the range (none: the range runs to the last entry).
    if (found && !hi.open)
        o.tag->seekFirst(hi.value, end, !hi.strict);
    const bool ok = !found || o.tag->collectRecords(c, end, intoSet(out));
    file.unlock();
    return !noteDamage(wa, *o.bag) && (ok || !file.damaged());
}

bool OrderLayer::orderRecords(WorkArea& wa, RecordSet& out)
{
    Order* o = controlling();
    if (!o || (o->tag->forExpr().empty() && !o->tag->unique() && scopeKey_[0].empty() && scopeKey_[1].empty()))
        return false;
    if (!lockBag(wa, *o->bag, false))
        return false;
    CdxCursor c, end;
    // From the first entry of the scope up to the one after its last (none: to the last entry).
    if (scopeFirst(*o, c) && scopeLast(*o, end)) {
        o->tag->next(end);
        o->tag->collectRecords(c, end, intoSet(out));
    }
    o->bag->file->unlock();
    noteDamage(wa, *o->bag);
    return true;
}

uint64_t OrderLayer::changeStamp()
{
    uint64_t stamp = changes_;
    for (auto& b : bags_)
        stamp += b->file->counterNow();
    return stamp;
}

// --- Maintenance --------------------------------------------------------------------------------------

void OrderLayer::beforeChange(WorkArea& wa, uint32_t recno)
{
    if (building_)
        return;
    pendingRecno_ = recno;
    pendingOld_.resize(orders_.size());  // the keys' buffers stay from record to record
    for (size_t i = 0; i < orders_.size(); ++i)
        if (orders_[i]->bag->damaged || !evalKey(wa, *orders_[i], pendingOld_[i].second, pendingOld_[i].first))
            pendingOld_[i].first = false;
}

bool OrderLayer::afterWrite(WorkArea& wa, uint32_t recno, bool appended)
{
    ++changes_;
    if (building_ || orders_.empty())
        return true;
    const bool haveOld = !appended && pendingRecno_ == recno && pendingOld_.size() == orders_.size();
    if (appended && (fresh_.empty() || recno > fresh_.back()))
        fresh_.push_back(recno);
    else if (appended && !std::binary_search(fresh_.begin(), fresh_.end(), recno))
        fresh_.insert(std::lower_bound(fresh_.begin(), fresh_.end(), recno), recno);
    const bool fresh = appended || std::binary_search(fresh_.begin(), fresh_.end(), recno);
    pendingRecno_ = 0;
    const bool keep = std::exchange(keepWritten_, false);
    if (!lockAll(wa, true))
        return false;
    bool ok = true;
    // The keys written become the pending old ones (an append's): no old ones are read then.
    if (keep)
        pendingOld_.resize(orders_.size());
    std::string& newKey = newKey_;
    Order* ctl = controlling();
    for (size_t i = 0; i < orders_.size(); ++i) {
        Order& o = *orders_[i];
        if (keep)
            pendingOld_[i].first = false;
        if (o.bag->damaged)
            continue;
        bool in;
        if (!evalKey(wa, o, newKey, in)) {
            ok = false;
            continue;
        }
        if (keep) {
            pendingOld_[i].first = in;
            pendingOld_[i].second.assign(newKey);
        }
        // The cursor follows the record to its new key while the lock is still held.
        struct Place {
            OrderLayer& l;
            Order& o;
            Order* ctl;
            const std::string& key;
            uint32_t recno;
            bool in;
            ~Place()
            {
                if (&o == ctl)
                    l.placeCursor(o, key, recno, in);
            }
        } place{*this, o, ctl, newKey, recno, in};
        bool wasIn = haveOld && pendingOld_[i].first;
        const std::string& oldKey = haveOld ? pendingOld_[i].second : newKey;
        if (wasIn && in && oldKey == newKey)
            continue;
        // A record's key changed in place: marked on the disk before the record can reach it (a temporary
        // index does not outlive its open).
        if (!fresh && (wasIn || in) && !o.bag->temporary && !o.bag->file->beginInPlace()) {
            fail(eg::WRITE, "DbCommit", o.bag->file->error());
            wa.reportError(err_);
            ok = false;
        }
        if (wasIn)
            o.tag->remove(oldKey, recno);
        if (in)
            o.tag->insert(newKey, recno);
    }
    if (keep)
        pendingRecno_ = recno;
    err_.reset();
    unlockAll();
    for (auto& b : bags_)
        noteDamage(wa, *b);
    return ok && !err_;
}

bool OrderLayer::beginRecordWrite(WorkArea& wa)
{
    if (orders_.empty() || building_)
        return true;
    if (!lockAll(wa, true)) {
        wa.reportError(err_);
        return false;
    }
    // Room for the pages the keys of one record may add: each tag may split a page on every level on
    // the way from a leaf to its root, once for the removal of the old key and once for the new one.
    for (auto& b : bags_) {
        size_t tags = 0;
        for (auto& o : orders_)
            tags += o->bag == b.get();
        if (!b->damaged && !b->file->reserve(uint64_t(tags) * 2 * 16 * kCdxPageSize)) {
            fail(eg::WRITE, "DbCommit", b->file->error());
            ErrorRef e = err_;
            unlockAll();
            wa.reportError(e);
            return false;
        }
    }
    return true;
}

void OrderLayer::endRecordWrite(WorkArea& wa)
{
    if (orders_.empty() || building_)
        return;
    unlockAll();
    for (auto& b : bags_)
        noteDamage(wa, *b);
}

// The first index file keeps the table's append lock: its lock is taken at every record write.
bool OrderLayer::keepAppendLock(int fd)
{
    return !orders_.empty() && !building_ && !bags_.empty() && bags_.front()->file->keepCompanion(fd, kHeaderLockOffset);
}

bool OrderLayer::appendLockKept(int fd)
{
    return !orders_.empty() && !building_ && !bags_.empty() && bags_.front()->file->companionHeld(fd);
}

void OrderLayer::dropAppendLock()
{
    for (auto& b : bags_)
        b->file->dropCompanion();
}

bool OrderLayer::lockBag(WorkArea& wa, Bag& bag, bool write)
{
    if (!bag.file->lock(write))
        return false;
    if (!bag.file->interrupted() || bag.damaged || building_ || !bag.file->lockedOnce())
        return true;
    // Another station ended inside a change of this file: it is rebuilt here, as an open would, and the
    // step goes on; a station that waited for our lock meanwhile finds it rebuilt. The rebuild needs the
    // write lock, and a read lock is not raised to one (two readers raising theirs would wait for each
    // other): it is let go and taken again.
    if (!write)
        bag.file->unlock();
    repairInPlace(wa, bag);
    // A repair that failed leaves the file marked: the step reports it as before.
    return write || bag.file->lock(false);
}

bool OrderLayer::repairInPlace(WorkArea& wa, Bag& bag)
{
    WorkArea::Parked parked = wa.park();
    const bool ok = rebuildBag(wa, bag);
    wa.unpark(std::move(parked));
    Order* o = controlling();
    if (!ok || !o || o->bag != &bag || wa.eof() || wa.recNo() == 0)
        return ok;
    // The cursor stands on the area's record again (on its key as written, while a change is pending).
    std::string key;
    bool in = true;
    if (pendingRecno_ == wa.recNo() && pendingOld_.size() == orders_.size()) {
        const size_t i = size_t(std::find_if(orders_.begin(), orders_.end(), [&](auto& p) { return p.get() == o; }) -
                                orders_.begin());
        key = pendingOld_[i].second;
        in = pendingOld_[i].first;
    } else if (!evalKey(wa, *o, key, in)) {
        return ok;
    }
    if (!bag.file->lock(false))
        return ok;
    placeCursor(*o, key, wa.recNo(), in);
    bag.file->unlock();
    return ok;
}

bool OrderLayer::repairBag(WorkArea& wa, Bag& bag, bool trailing)
{
    const bool ok = rebuildBag(wa, bag, trailing);
    wa.goTop();
    return ok;
}

bool OrderLayer::trailsTable(WorkArea& wa, Bag& bag)
{
    // Commits force the table to the disk before its index files, so an index a power cut left behind
    // lacks the keys of the last records the table holds. The last record a tag holds by its FOR
    // condition (of the last few) is looked up in each tag: one record read and one seek per tag.
    const uint32_t last = wa.lastRec();
    if (last == 0)
        return false;
    constexpr uint32_t kLooked = 8;
    WorkArea::Parked parked = wa.park();
    const int keepFocus = std::exchange(focus_, 0);  // the records are read without moving the cursor
    bool trails = false;
    std::string key;
    for (auto& o : orders_) {
        if (o->bag != &bag || o->tag->unique() || trails)
            continue;
        for (uint32_t r = last; r > 0 && r + kLooked > last; --r) {
            bool in = false;
            if (!wa.goTo(r) || !evalKey(wa, *o, key, in))
                break;  // a key that cannot be made tells nothing here; the step that needs it reports it
            if (!in)
                continue;
            CdxCursor c;
            trails = !o->tag->seekEntry(key, r, c) || c.recno != r || o->tag->keyOf(c) != key;
            break;
        }
    }
    err_.reset();
    focus_ = keepFocus;
    wa.unpark(std::move(parked));
    return trails;
}

bool OrderLayer::beyondTable(WorkArea& wa, Bag& bag)
{
    // Each tag's root page: the last entry of each subtree below it, no record read.
    const uint32_t last = wa.lastRec();
    for (auto& o : orders_)
        if (o->bag == &bag && o->tag->rootNamesBeyond(last))
            return true;
    return false;
}

bool OrderLayer::rebuildBag(WorkArea& wa, Bag& bag, bool trailing)
{
    // A read-only open repairs too, when the file lets it (nothing but the rebuilt tags is written).
    if (!bag.file->makeWritable())
        return false;
    std::vector<Order*> mine;
    for (auto& o : orders_)
        if (o->bag == &bag)
            mine.push_back(o.get());
    if (!bag.file->lock(true))
        return fail(eg::LOCK, "index repair", bag.file->error());
    // Another process may have rebuilt it while we waited for the lock.
    if (!bag.file->interrupted() &&
        !(trailing && (bag.file->leftInPlace() || beyondTable(wa, bag) || trailsTable(wa, bag)))) {
        bag.file->unlock();
        return true;
    }
    const int keepFocus = focus_;
    focus_ = 0;  // the tags are not walked while their keys are collected
    std::vector<CdxKeyBlock> entries(mine.size());
    for (size_t i = 0; i < mine.size(); ++i)
        mine[i]->tag->prepareBlock(entries[i]);
    std::vector<bool> done;
    bool ok = collectPlanned(wa, mine, entries, done);
    for (size_t i = 0; ok && i < mine.size(); ++i) {
        CdxTag& t = *mine[i]->tag;
        if (!done[i])
            ok = collect(wa, *mine[i], false, Value(), 0, [&](const std::string& key, uint32_t recno) {
                entries[i].add(key, recno, t.keyLen(), keyPad(t.keyType()));
            });
    }
    if (ok) {
        bag.file->beginRepair();
        for (size_t i = 0; ok && i < mine.size(); ++i)
            ok = mine[i]->tag->bulkLoad(std::move(entries[i]));
        // Tags the layer did not open (refused) keep no keys: they are rebuilt empty rather than torn.
        for (auto& t : bag.file->tags())
            if (ok && std::none_of(mine.begin(), mine.end(), [&](Order* o) { return o->tag == t.get(); }))
                ok = t->bulkLoad(std::vector<std::pair<std::string, uint32_t>>{});
        if (ok)
            bag.file->endRepair();
    }
    if (!bag.file->unlock())
        ok = false;
    // The rebuilt keys on the disk before a mark of changes in place that nobody holds goes.
    if (ok && !bag.file->settleRepair())
        ok = false;
    focus_ = keepFocus;
    cur_ = CdxCursor();
    syncOwed_ = false;
    between_ = false;
    return ok || fail(eg::WRITE, "index repair", bag.file->error());
}

bool OrderLayer::afterAppend(WorkArea& wa, uint32_t recno)
{
    // The keys just written are the record's keys until its values change: evaluated once.
    keepWritten_ = true;
    const bool ok = afterWrite(wa, recno, true);
    keepWritten_ = false;
    if (!ok)
        return false;
    if (pendingRecno_ != recno)
        beforeChange(wa, recno);
    return true;
}

bool OrderLayer::collect(WorkArea& wa, Order& o, bool onlyCurrent, const Value& progress, uint32_t every,
                         std::vector<std::pair<std::string, uint32_t>>& out)
{
    return collect(wa, o, onlyCurrent, progress, every,
                   [&out](const std::string& key, uint32_t recno) { out.emplace_back(key, recno); });
}

bool OrderLayer::collect(WorkArea& wa, Order& o, bool onlyCurrent, const Value& progress, uint32_t every,
                         const std::function<void(const std::string& key, uint32_t recno)>& sink)
{
    std::vector<uint32_t> recnos;
    Order* ctl = controlling();
    if (onlyCurrent && ctl) {
        for (uint32_t r = top(wa); r; r = next(wa))
            recnos.push_back(r);
    } else {
        uint32_t last = wa.lastRec();
        recnos.resize(last);
        for (uint32_t r = 1; r <= last; ++r)
            recnos[r - 1] = r;
    }
    building_ = true;
    bool ok = true;
    std::string key;
    size_t taken = 0;
    for (uint32_t r : recnos) {
        bool in;
        if (!wa.goTo(r) || !evalKey(wa, o, key, in)) {
            ok = false;
            if (!err_)
                err_ = wa.lastError();
            break;
        }
        if (in) {
            sink(key, r);
            ++taken;
        }
        if (every && !progress.isNil() && taken % every == 0 && in)
            try {
                evalBlockWith(progress, double(taken));
            } catch (const BreakException&) {
                ok = fail(eg::CORRUPTION, "OrdCreate", "index build cancelled");
                break;
            }
    }
    building_ = false;
    return ok;
}

bool OrderLayer::collectPlanned(WorkArea& wa, const std::vector<Order*>& orders, std::vector<CdxKeyBlock>& out,
                                std::vector<bool>& done)
{
    done.assign(orders.size(), false);
    std::vector<KeyPlan> plans(orders.size());
    std::vector<size_t> fast;
    for (size_t i = 0; i < orders.size(); ++i) {
        const Order& o = *orders[i];
        if (o.keyIsText && o.forBlock.isNil() && o.tag->forExpr().empty() && plans[i].compile(o.tag->keyExpr(), wa))
            fast.push_back(i);
    }
    if (fast.empty())
        return true;
    const uint32_t last = wa.lastRec();
    const size_t rl = wa.recordLength();
    const uint32_t per = uint32_t(std::max<size_t>(1, 65536 / rl));
    building_ = true;
    bool ok = true;
    std::string chunk, key;
    Value v;
    for (uint32_t first = 1; ok && first <= last; first += per) {
        if (!wa.recordsAt(first, per, chunk)) {
            ok = false;
            err_ = wa.lastError();
            break;
        }
        const size_t n = chunk.size() / rl;
        if (n == 0)
            break;
        for (size_t j = 0; ok && j < n; ++j) {
            const uint32_t r = first + uint32_t(j);
            std::string_view rec(chunk.data() + j * rl, rl);
            for (size_t i : fast) {
                Order& o = *orders[i];
                const char pad = keyPad(o.tag->keyType());
                if (std::string_view raw = plans[i].rawKey(rec); !raw.empty()) {
                    out[i].add(raw, r, o.tag->keyLen(), pad);
                    continue;
                }
                if (const FieldDesc* f = plans[i].numericField(); f && o.tag->keyType() == KeyType::Numeric) {
                    char num[8];
                    encodeNumKeyTo(parseNumber(rec.substr(f->offset, size_t(f->len))), num);
                    out[i].add(std::string_view(num, 8), r, o.tag->keyLen(), pad);
                    continue;
                }
                if (plans[i].eval(rec, v) && encodeKey(v, o.tag->keyType(), o.tag->keyLen(), wa.codePage(), key)) {
                    out[i].add(key, r, o.tag->keyLen(), pad);
                    continue;
                }
                // This record's key needs the evaluator (which also reports what is wrong with it).
                bool in = true;
                if (!wa.goTo(r) || !evalKey(wa, o, key, in)) {
                    if (!err_)
                        err_ = wa.lastError();
                    ok = false;
                    break;
                }
                out[i].add(key, r, o.tag->keyLen(), pad);
            }
        }
    }
    building_ = false;
    for (size_t i : fast)
        done[i] = true;
    return ok;
}

bool OrderLayer::create(WorkArea& wa, const OrderCreateSpec& request)
{
    ++layout_;
    err_.reset();
    if (wa.readOnly())
        return fail(eg::READONLY, "OrdCreate", "table is open read-only");
    Value keyBlock = request.keyBlock, forBlock = request.forBlock;
    const bool keyIsText = keyBlock.isNil();
    if (request.keyText.empty())
        return fail(eg::ARG, "OrdCreate", "no key expression");
    for (auto [text, block] : {std::pair{&request.keyText, &keyBlock}, std::pair{&request.forText, &forBlock}}) {
        if (!block->isNil() || text->empty())
            continue;
        CompileResult r = request.restricted ? compileRestricted(*text) : compileExpression(*text);
        if (!r.ok() && r.error->genCode == eg::UNSUPPORTED)
            return fail(eg::UNSUPPORTED, "OrdCreate", r.error->description + " in \"" + *text + "\"");
        if (!r.ok())
            return fail(eg::SYNTAX, "OrdCreate", "cannot compile \"" + *text + "\"");
        *block = r.block;
    }
    // The key's type and length come from a blank record.
    const uint32_t startRec = wa.recNo();
    building_ = true;
    wa.goTo(wa.lastRec() + 1);
    Value blank;
    bool evalOk = true;
    try {
        blank = wa.evalHere(keyBlock);
    } catch (const BreakException&) {
        evalOk = false;
    }
    building_ = false;
    wa.goTo(startRec);
    CdxTagDef def;
    if (!evalOk || !keyTypeOf(blank, def.type))
        return fail(eg::DATATYPE, "OrdCreate", "the key \"" + request.keyText + "\" gives no indexable value");
    def.keyLen = def.type == KeyType::Character ? fromUtf8(blank.asStr(), wa.codePage()).size()
                 : def.type == KeyType::Logical ? 1
                                                : 8;
    if (def.keyLen == 0 || def.keyLen > kMaxKeyLen)
        return fail(eg::LIMIT, "OrdCreate", "key length " + std::to_string(def.keyLen) + " is not within 1..240");
    std::string path = request.bag.empty() ? structuralPath(wa.path()) : withCdxExtension(request.bag);
    if (!request.bag.empty() && !fs::path(path).has_parent_path())
        path = (fs::path(wa.path()).parent_path() / path).string();
    path = resolvePath(path);
    def.name = request.tag.empty() ? fs::path(path).stem().string() : request.tag;
    def.name = upperUtf8(def.name).substr(0, 10);
    def.keyExpr = request.keyText;
    def.forExpr = request.forText;
    def.unique = request.unique;
    def.descending = request.descending;

    Order temp;
    temp.keyBlock = keyBlock;
    temp.forBlock = forBlock;
    temp.keyIsText = keyIsText;
    Bag* bag = findBag(path);
    if (!bag) {
        bool exists = fs::exists(path);
        bag = openBag(wa, path, !exists || request.temporary, request.temporary);
        if (!bag)
            return false;
    }
    if (!bag->file->lock(true))
        return fail(eg::LOCK, "OrdCreate", bag->file->error());
    // An order of the same name in this bag is replaced.
    for (size_t i = 0; i < orders_.size(); ++i)
        if (orders_[i]->bag == bag && orders_[i]->tag->name() == def.name) {
            if (focus_ == int(i + 1))
                focus_ = 0;
            else if (focus_ > int(i + 1))
                --focus_;
            orders_.erase(orders_.begin() + long(i));
            break;
        }
    CdxTag* tag = bag->file->addTag(def);
    if (!tag) {
        bag->file->unlock();
        return fail(eg::CREATE, "OrdCreate", bag->file->error());
    }
    bag->file->unlock();
    temp.bag = bag;
    temp.tag = tag;
    std::vector<CdxKeyBlock> planned(1);
    tag->prepareBlock(planned[0]);
    std::vector<bool> done;
    if (!request.current && request.progress.isNil() && !collectPlanned(wa, {&temp}, planned, done))
        return false;
    const bool fast = !done.empty() && done[0];
    const char pad = keyPad(tag->keyType());
    if (!fast && !collect(wa, temp, request.current, request.progress, request.progressEvery,
                          [&](const std::string& key, uint32_t recno) { planned[0].add(key, recno, def.keyLen, pad); }))
        return false;
    if (!bag->file->lock(true))
        return fail(eg::LOCK, "OrdCreate", bag->file->error());
    bool built = tag->bulkLoad(std::move(planned[0]));
    if (!bag->file->unlock() || !built)
        return fail(eg::WRITE, "OrdCreate", bag->file->error());
    // Read-only, the flag stays as it was; otherwise a table that does not say so never opens its tags again.
    if (bag->structural && !wa.structuralIndexFlag() && !wa.readOnly() && !wa.setStructuralIndexFlag(true))
        return fail(eg::WRITE, "OrdCreate", "cannot flag the structural index in the table's header");
    auto o = std::make_unique<Order>(std::move(temp));
    // Orders are listed bag by bag, each bag's tags in creation order.
    size_t at = orders_.size();
    for (size_t i = 0; i < orders_.size(); ++i)
        if (orders_[i]->bag == bag)
            at = i + 1;
    orders_.insert(orders_.begin() + long(at), std::move(o));
    if (focus_ > int(at))
        ++focus_;
    setFocus(wa, int(at + 1));
    wa.goTop();
    return true;
}

bool OrderLayer::destroy(WorkArea& wa, int n)
{
    ++layout_;
    if (n < 1 || n > orderCount())
        return fail(eg::NOORDER, "OrdDestroy", "no such order");
    Order& o = *orders_[size_t(n - 1)];
    if (!o.bag->file->lock(true))
        return fail(eg::LOCK, "OrdDestroy", o.bag->file->error());
    bool ok = o.bag->file->removeTag(o.tag->name());
    o.bag->file->unlock();
    if (!ok)
        return fail(eg::WRITE, "OrdDestroy", o.bag->file->error());
    orders_.erase(orders_.begin() + (n - 1));
    if (focus_ == n)
        setFocus(wa, 0);
    else if (focus_ > n)
        --focus_;
    return true;
}

bool OrderLayer::rebuild(WorkArea& wa)
{
    if (wa.shared())
        return fail(eg::SHARED, "OrdListRebuild", "the table must be open exclusively");
    return rebuildAll(wa);
}

// An index file built beside the one it replaces, and the tags that take the place of each order's.
struct OrderLayer::Beside {
    Bag* bag = nullptr;
    std::unique_ptr<CdxFile> file;
    std::string work;
    std::vector<std::pair<Order*, CdxTag*>> tags;
};

bool OrderLayer::buildBeside(WorkArea& wa, std::vector<FileMove>& moves)
{
    err_.reset();
    dropBeside();
    // Rebuilding without the tags of an index that could not be read would lose them.
    if (openFailure_) {
        fail(eg::CORRUPTION, "OrdListRebuild", "the tag definitions cannot be read: " + openFailure_->description);
        wa.reportError(err_);
        return false;
    }
    // The area reports the cause too: a pack shows it.
    auto giveUp = [&](int gen, std::string why) {  // a copy: dropBeside ends the file it may come from
        dropBeside();
        if (!why.empty())
            fail(gen, "OrdListRebuild", why);
        if (err_)
            wa.reportError(err_);
        return false;
    };
    for (auto& bagPtr : bags_) {
        Bag& bag = *bagPtr;
        std::vector<Order*> mine;
        for (auto& o : orders_)
            if (o->bag == &bag)
                mine.push_back(o.get());
        std::vector<CdxKeyBlock> entries(mine.size());
        for (size_t i = 0; i < mine.size(); ++i)
            mine[i]->tag->prepareBlock(entries[i]);
        std::vector<CdxTagDef> defs;
        std::vector<bool> done;
        bool ok = collectPlanned(wa, mine, entries, done);
        for (size_t i = 0; i < mine.size() && ok; ++i) {
            CdxTag& t = *mine[i]->tag;
            defs.push_back({t.name(), t.keyExpr(), t.forExpr(), t.keyType(), t.keyLen(), t.unique(), t.descending()});
            if (!done[i])
                ok = collect(wa, *mine[i], false, Value(), 0, [&](const std::string& key, uint32_t recno) {
                    entries[i].add(key, recno, t.keyLen(), keyPad(t.keyType()));
                });
        }
        if (!ok)
            return giveUp(0, {});
        auto b = std::make_unique<Beside>();
        b->bag = &bag;
        b->work = bag.file->path() + ".new";
        std::string why;
        int fd = createWorkFile(b->work, why);
        if (fd < 0)
            return giveUp(eg::CREATE, why);
        beside_.push_back(std::move(b));
        Beside& nb = *beside_.back();
        nb.file = CdxFile::create(nb.work, true, bag.file->codePage(), why, fd);
        if (!nb.file)
            return giveUp(eg::CREATE, why);
        bool built = nb.file->lock(true);
        for (size_t i = 0; i < mine.size() && built; ++i) {
            CdxTag* t = nb.file->addTag(defs[i]);
            built = t && t->bulkLoad(std::move(entries[i]));
            nb.tags.emplace_back(mine[i], t);
        }
        if (!nb.file->unlock() || !built || !nb.file->sync())
            return giveUp(eg::WRITE, nb.file->error());
        moves.push_back({nb.work, bag.file->path()});
    }
    return true;
}

bool OrderLayer::adoptBeside(WorkArea&)
{
    ++layout_;
    for (auto& b : beside_) {
        b->file->renamed(b->bag->file->path());
        b->bag->file = std::move(b->file);
        b->bag->damaged = false;
        for (auto [order, tag] : b->tags)
            order->tag = tag;
    }
    beside_.clear();
    cur_ = CdxCursor();
    syncOwed_ = false;
    between_ = false;
    return true;
}

void OrderLayer::dropBeside()
{
    for (auto& b : beside_) {
        b->file.reset();
        ::unlink(b->work.c_str());
    }
    beside_.clear();
}

bool OrderLayer::markForRebuild(WorkArea& wa)
{
    err_.reset();
    for (auto& bag : bags_)
        if (!bag->temporary && !bag->file->markForRebuild()) {
            fail(eg::WRITE, "__dbZap", bag->file->error());
            wa.reportError(err_);
            return false;
        }
    return true;
}

bool OrderLayer::rebuildAll(WorkArea& wa)
{
    ++layout_;
    const int keepFocus = focus_;
    focus_ = 0;
    std::vector<FileMove> moves;
    bool ok = buildBeside(wa, moves);
    crashPoint("reindex-built");
    // Each index file is a unit of its own: one rename puts it in place.
    std::string why;
    for (size_t i = 0; ok && i < moves.size(); ++i)
        if (!moveIntoPlace({moves[i]}, {}, why)) {
            // The files moved already are in use from here; the others stay as they were.
            ok = fail(eg::WRITE, "OrdListRebuild", why);
            for (size_t j = i; j < beside_.size(); ++j)
                ::unlink(beside_[j]->work.c_str()), beside_[j]->file.reset();
            beside_.resize(i);
        }
    adoptBeside(wa);
    focus_ = keepFocus;
    if (ok)
        wa.goTop();
    return ok;
}

namespace {

// The keys an order should hold, as a 64-bit hash per record: a check of a large table keeps eight
// bytes per record whatever the key length (a stale key that hashes like the right one is a chance of
// one in 2^64).
struct ExpectedKeys {
    std::vector<uint64_t> slot;  // record number -> hash of its key, 0 = not in the order
    size_t count = 0;

    explicit ExpectedKeys(uint32_t lastRec) : slot(size_t(lastRec) + 1, 0) {}
    static uint64_t hash(std::string_view k)
    {
        // FNV-1a, then mixed so that every key bit reaches every hash bit; 0 is kept for "none".
        uint64_t h = 0xcbf29ce484222325ull;
        for (unsigned char c : k)
            h = (h ^ c) * 0x100000001b3ull;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return h ? h : 1;
    }
    size_t size() const { return count; }
    void add(const std::string& k, uint32_t recno)
    {
        if (recno >= slot.size())
            slot.resize(size_t(recno) + 1, 0);
        count += slot[recno] == 0;
        slot[recno] = hash(k);
    }
    bool find(uint32_t recno, uint64_t& out) const
    {
        if (recno >= slot.size() || slot[recno] == 0)
            return false;
        out = slot[recno];
        return true;
    }
    size_t distinct() const
    {
        std::vector<uint64_t> keys;
        keys.reserve(count);
        for (uint64_t h : slot)
            if (h)
                keys.push_back(h);
        std::sort(keys.begin(), keys.end());
        return size_t(std::unique(keys.begin(), keys.end()) - keys.begin());
    }
};

}  // namespace

bool OrderLayer::verify(WorkArea& wa, std::vector<std::string>& faults)
{
    const size_t before = faults.size();
    // The check reads every page once: pages kept for a second use would only take memory.
    struct KeepNone {
        std::vector<std::unique_ptr<Bag>>& bags;
        explicit KeepNone(std::vector<std::unique_ptr<Bag>>& b) : bags(b)
        {
            for (auto& bag : bags)
                bag->file->keepPages(false);
        }
        ~KeepNone()
        {
            for (auto& bag : bags)
                bag->file->keepPages(true);
        }
    } keepNone(bags_);
    for (auto& bag : bags_) {
        bag->file->lock(false);
        bag->file->verifyPages(faults);
        bag->file->unlock();
    }
    for (auto& op : orders_) {
        Order& o = *op;
        ExpectedKeys want(wa.lastRec());
        if (!collect(wa, o, false, Value(), 0, [&want](const std::string& k, uint32_t r) { want.add(k, r); })) {
            faults.push_back("order " + o.tag->name() + ": " + (err_ ? err_->description : "cannot evaluate"));
            continue;
        }
        o.bag->file->lock(false);
        if (!o.tag->verify(faults)) {
            o.bag->file->unlock();
            continue;
        }
        std::vector<uint8_t> seen(want.slot.size(), 0);
        size_t walked = 0;
        CdxCursor c;
        uint64_t wanted = 0;
        for (bool ok = o.tag->first(c); ok; ok = o.tag->next(c)) {
            ++walked;
            if (!want.find(c.recno, wanted))
                faults.push_back("order " + o.tag->name() + ": record " + std::to_string(c.recno) +
                                 " is in the index but not in the order's records");
            else if (wanted != ExpectedKeys::hash(o.tag->keyOf(c)))
                faults.push_back("order " + o.tag->name() + ": record " + std::to_string(c.recno) +
                                 " has a stale key");
            if (c.recno < seen.size() && seen[c.recno] < 2 && ++seen[c.recno] == 2)
                faults.push_back("order " + o.tag->name() + ": record " + std::to_string(c.recno) + " appears twice");
        }
        size_t expectCount = o.tag->unique() ? want.distinct() : want.size();
        if (walked != expectCount)
            faults.push_back("order " + o.tag->name() + ": " + std::to_string(walked) + " keys, expected " +
                             std::to_string(expectCount));
        o.bag->file->unlock();
    }
    return faults.size() == before;
}

}  // namespace xb::dbe
