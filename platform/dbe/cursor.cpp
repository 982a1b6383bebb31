// The Xbase functions on the current work area.
#include "platform/dbe/dbe.h"
#include "platform/dbe/filterplan.h"
#include "platform/dbe/session.h"
#include "platform/dbe/workarea.h"
#include "platform/value/block.h"

namespace xb::dbe {

namespace {

// Raises the area's error when an operation failed with one; lock and sharing failures have none to raise.
bool raised(WorkArea* wa, bool ok)
{
    // A failure that left no error object is passed on just as quietly as a lock failure: the
    // caller gets only false.
    if (!ok && wa->lastError() && wa->lastError()->genCode != eg::LOCK && wa->lastError()->genCode != eg::APPENDLOCK)
        raiseError(wa->lastError());
    return ok;
}

}  // namespace

uint32_t RecNo()
{
    WorkArea* wa = current();
    return wa ? wa->recNo() : 0;
}

uint32_t LastRec()
{
    WorkArea* wa = current();
    return wa ? wa->lastRec() : 0;
}

bool Eof()
{
    WorkArea* wa = current();
    // With no table in use the answer is true, so a loop that runs until Eof() ends at once.
    return wa ? wa->eof() : true;
}

bool Bof()
{
    WorkArea* wa = current();
    return wa ? wa->bof() : true;
}

bool Found()
{
    WorkArea* wa = current();
    return wa && wa->found();
}

bool Deleted()
{
    WorkArea* wa = current();
    return wa && wa->deleted();
}

int FCount()
{
    WorkArea* wa = current();
    return wa ? wa->fieldCount() : 0;
}

int FieldPos(std::string_view name)
{
    WorkArea* wa = current();
    return wa ? wa->fieldPos(name) : 0;
}

std::string FieldName(int pos)
{
    WorkArea* wa = current();
    // Positions count from 1. The range test keeps field() from being called with 0, which
    // FieldPos() gives when no table is in use.
    return wa && pos >= 1 && pos <= wa->fieldCount() ? wa->field(pos).name : std::string();
}

Value FieldGet(int pos)
{
    WorkArea* wa = requireCurrent("FieldGet");
    if (!wa)
        return Value();
    Value v;
    // Raised directly and not through raised(), so a lock error is reported here too; the caller
    // then gets whatever raiseError() returns.
    if (!wa->fieldGet(pos, v))
        return raiseError(wa->lastError());
    return v;
}

Value FieldPut(int pos, const Value& v)
{
    WorkArea* wa = requireCurrent("FieldPut");
    if (!wa)
        return Value();
    if (!wa->fieldPut(pos, v))
        return raiseError(wa->lastError());
    // Hands back the value as passed in, not as the field now holds it.
    return v;
}

Value FieldGet(std::string_view name)
{
    WorkArea* wa = requireCurrent("FieldGet");
    return wa ? FieldGet(wa->fieldPos(name)) : Value();
}

Value FieldPut(std::string_view name, const Value& v)
{
    WorkArea* wa = requireCurrent("FieldPut");
    return wa ? FieldPut(wa->fieldPos(name), v) : Value();
}

// Expands to a whole function body. The call is pasted behind wa->, so its arguments are evaluated
// only when a table is in use.
#define OXA_CURRENT(op, call)                 \
    WorkArea* wa = requireCurrent(op);        \
    return wa ? raised(wa, wa->call) : false;

bool DbGoto(uint32_t recno) { OXA_CURRENT("DbGoto", goTo(recno)) }
bool DbGoTop() { OXA_CURRENT("DbGoTop", goTop()) }
bool DbGoBottom() { OXA_CURRENT("DbGoBottom", goBottom()) }
bool DbSkip(long n) { OXA_CURRENT("DbSkip", skip(n)) }
bool DbDelete() { OXA_CURRENT("DbDelete", deleteRecord()) }
bool DbRecall() { OXA_CURRENT("DbRecall", recall()) }
bool DbCommit() { OXA_CURRENT("DbCommit", commit()) }
bool DbUnlock() { OXA_CURRENT("DbUnlock", unlock()) }
bool DbRRollback() { OXA_CURRENT("DbRRollback", rollback()) }
bool DbRefresh() { OXA_CURRENT("DbRefresh", refresh()) }
bool __dbZap() { OXA_CURRENT("__dbZap", zap()) }
bool __dbPack() { OXA_CURRENT("__dbPack", pack()) }

#undef OXA_CURRENT

// The runtime's DbSeek answers Found(), not whether the call went through.
bool DbSeek(const Value& key, bool soft, bool last)
{
    WorkArea* wa = requireCurrent("DbSeek");
    // found() is asked only after the seek went through; a seek that failed on a lock therefore
    // answers false, like a missing key.
    return wa && raised(wa, wa->seek(key, soft, last)) && wa->found();
}

// Runs a lock attempt again while it fails for a lock reason and the installed retry hook asks for it.
template <class Attempt>
bool withRetries(WorkArea* wa, LockKind kind, Attempt attempt)
{
    // There is no limit here: the hook ends the loop. If two attempts fail on a lock, it is asked
    // with n = 1, then n = 2, and its first false ends the wait.
    for (int n = 1;; ++n) {
        if (attempt())
            return true;
        // Read anew after each attempt, since a later one may fail for another reason; 0 (no
        // error) is not retried.
        int gen = wa->lastError() ? wa->lastError()->genCode : 0;
        if ((gen != eg::LOCK && gen != eg::APPENDLOCK) || !retryLock(*wa, kind, n))
            return raised(wa, false);
    }
}

bool DbAppend(bool releaseLocks)
{
    WorkArea* wa = requireCurrent("DbAppend");
    if (!wa)
        return false;
    bool ok = withRetries(wa, LockKind::Append, [&] { return wa->append(releaseLocks); });
    // Set once after the last attempt, so a lock won on a retry does not leave the earlier failure
    // behind. Without a table NetErr() keeps its old value.
    setNetErr(wa->netError());
    return ok;
}

bool RLock()
{
    WorkArea* wa = requireCurrent("RLock");
    return wa && withRetries(wa, LockKind::Record, [&] { return wa->rlock(); });
}

bool FLock()
{
    WorkArea* wa = requireCurrent("FLock");
    return wa && withRetries(wa, LockKind::File, [&] { return wa->flock(); });
}

bool DbRLock(uint32_t recno)
{
    WorkArea* wa = requireCurrent("DbRLock");
    if (!wa)
        return false;
    return withRetries(wa, LockKind::Record, [&] { return recno == 0 ? wa->rlock() : wa->lockRecord(recno); });
}

bool DbRUnlock(uint32_t recno)
{
    WorkArea* wa = requireCurrent("DbRUnlock");
    if (!wa)
        return false;
    // Here 0 makes the same call as DbUnlock().
    return raised(wa, recno == 0 ? wa->unlock() : wa->unlockRecord(recno));
}

void DbCommitAll()
{
    // The result is dropped, so a failed commit does not by itself end the loop over the other
    // areas.
    for (auto& [n, slot] : detail::session().areas)
        raised(slot.wa.get(), slot.wa->commit());
}

void DbUnlockAll()
{
    for (auto& [n, slot] : detail::session().areas)
        raised(slot.wa.get(), slot.wa->unlock());
}

bool DbSetFilter(const Value& block, std::string_view text)
{
    WorkArea* wa = requireCurrent("DbSetFilter");
    if (!wa)
        return false;
    // Block and text are handed over side by side; nothing here checks that they say the same.
    wa->setFilter(block, std::string(text));
    return true;
}

bool DbClearFilter()
{
    WorkArea* wa = requireCurrent("DbClearFilter");
    if (!wa)
        return false;
    wa->clearFilter();
    return true;
}

std::string DbFilter()
{
    WorkArea* wa = current();
    return wa ? wa->filterText() : std::string();
}

bool DbEval(const Value& block, const Value& forBlock, const Value& whileBlock, long next, uint32_t record, bool rest)
{
    WorkArea* wa = requireCurrent("DbEval");
    if (!wa)
        return false;
    // Without WHILE and NEXT the walk may pass over the records the tags exclude from FOR.
    ForCondition cond(*wa, forBlock, whileBlock.isNil() && next <= 0);
    // A single record ignores WHILE, NEXT and REST; only FOR is still tested. Landing at end of
    // file evaluates nothing and still counts as success.
    if (record > 0) {
        if (!raised(wa, wa->goTo(record)))
            return false;
        if (!wa->eof() && cond.holds())
            evalBlock(block);
        return true;
    }
    // NEXT does not imply REST: next = 3 without rest covers records from the top, not from the
    // current one.
    if (!rest && !raised(wa, wa->goTop()))
        return false;
    // Counts the records visited, not those FOR accepts, so under a limit the walk must not pass
    // over any.
    for (long done = 0; !wa->eof() && (next <= 0 || done < next); ++done) {
        // Tested before FOR; the first false ends the walk with the record pointer still on that
        // record.
        if (!whileBlock.isNil() && !evalBlock(whileBlock).toBool())
            break;
        if (cond.holds())
            evalBlock(block);
        // Also moves on after the last counted record: in a plain walk with rest and next = 3 from
        // record 5, the blocks see 5, 6 and 7 and the pointer ends on 8.
        if (!raised(wa, cond.next()))
            return false;
    }
    return true;
}

Value DbStruct()
{
    WorkArea* wa = current();
    // Made before the table check, so an unused area gives an empty array and not NIL.
    Value out = Value::array();
    if (!wa)
        return out;
    for (const FieldDesc& f : wa->structure())
        out.asArray().items.push_back(
            Value::array({Value(f.name), Value(std::string(1, f.type)), Value(f.len), Value(f.dec)}));
    return out;
}

}  // namespace xb::dbe
