// The engine's functions as stored texts call them.
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"

namespace xb::dbe {

namespace {

// Anything but a number gives dflt, and a fraction is cut toward zero: 2.9 becomes 2, -2.9 becomes
// -2. Callers without a dflt therefore pass 0 on when the argument is not numeric.
long num(Args a, size_t i, long dflt = 0) { return arg(a, i).isNumeric() ? long(arg(a, i).asNum()) : dflt; }
// Only a logical counts. A number such as 1 is not read as true but gives dflt.
bool flag(Args a, size_t i, bool dflt) { return arg(a, i).isLogical() ? arg(a, i).asBool() : dflt; }
std::string text(Args a, size_t i) { return arg(a, i).toStr(); }

// The field a FieldGet/FieldPut argument names: a position or a name.
int fieldArg(Args a, size_t i)
{
    const Value& v = arg(a, i);
    if (v.isNumeric())
        return int(v.asNum());
    // Neither a number nor a string names a field, so the position is then 0. FieldGet and
    // FieldPut get their position the same way through here.
    return v.isString() ? FieldPos(v.asStr()) : 0;
}

Value selectFn(Args a)
{
    const Value& v = arg(a, 0);
    if (v.isString())
        return Value(Select(v.asStr()));
    // A number is answered with itself when areaAt finds an area there and with 0 otherwise; 3.7
    // is tested and answered as 3. This form calls nothing but areaAt.
    if (v.isNumeric())
        return Value(areaAt(int(v.asNum())) ? int(v.asNum()) : 0);
    return Value(Select());
}

Value dbSelectAreaFn(Args a)
{
    const Value& v = arg(a, 0);
    if (v.isString())
        return Value(DbSelectArea(v.asStr()));
    // Unlike selectFn, which falls back to Select() for a value that is neither string nor number,
    // every value that is not a string is turned into an area number by toNum.
    return Value(DbSelectArea(int(v.toNum())));
}

// The defaults matter where a text leaves arguments out: the fifth flag counts as true, the first
// and the sixth as false.
Value dbUseAreaFn(Args a)
{
    return Value(DbUseArea(flag(a, 0, false), text(a, 1), text(a, 2), text(a, 3), flag(a, 4, true), flag(a, 5, false)));
}

Value dbCreateFn(Args a) { return Value(DbCreate(text(a, 0), arg(a, 1))); }

Value dbEvalFn(Args a)
{
    // The count and the record number arrive as 0 when they are not numeric, so DbEval sees 0 both
    // for a value left as NIL and for a 0 written out.
    return Value(DbEval(arg(a, 0), arg(a, 1), arg(a, 2), num(a, 3), uint32_t(num(a, 4)), flag(a, 5, false)));
}

Value dbSetFilterFn(Args a) { return Value(DbSetFilter(arg(a, 0), text(a, 1))); }

// DbRLock(n) or DbRLock({n1, n2, ...}): true when every record is locked.
Value dbRLockFn(Args a)
{
    if (!arg(a, 0).isArray())
        return Value(DbRLock(uint32_t(num(a, 0))));
    bool all = true;
    // DbRLock stands before "&& all" so that it is called for each record even after one was
    // refused; the other way round the first refusal would end the locking. With {4, 9, 12} and 9
    // refused, 12 is still tried and the answer is false. Nothing here releases the locks already
    // taken, and an empty array answers true.
    for (auto& v : arg(a, 0).asArray().items)
        all = DbRLock(uint32_t(v.toNum())) && all;
    return Value(all);
}
// A call without a numeric record number hands 0 to DbRUnlock.
Value dbRUnlockFn(Args a) { return Value(DbRUnlock(uint32_t(num(a, 0)))); }

Value fieldGetFn(Args a) { return FieldGet(fieldArg(a, 0)); }
Value fieldPutFn(Args a) { return FieldPut(fieldArg(a, 0), arg(a, 1)); }

Value recNoFn(Args) { return Value(double(RecNo()), 7, 0); }
Value lastRecFn(Args) { return Value(double(LastRec()), 7, 0); }

Value fieldNameFn(Args a) { return Value(FieldName(int(num(a, 0)))); }
Value fieldPosFn(Args a) { return Value(FieldPos(text(a, 0))); }
Value aliasFn(Args a) { return Value(Alias(int(num(a, 0)))); }

// Both flags, soft and last, are off unless given as logicals.
Value dbSeekFn(Args a) { return Value(DbSeek(arg(a, 0), flag(a, 1, false), flag(a, 2, false))); }

Value copyStructFn(Args a)
{
    std::vector<std::string> names;
    // When the second argument is no array, names stays empty and __dbCopyStruct gets an empty
    // list of fields.
    if (arg(a, 1).isArray())
        for (auto& v : arg(a, 1).asArray().items)
            names.push_back(v.toStr());
    return Value(__dbCopyStruct(text(a, 0), names));
}

// __dbCopy / __dbApp (file, aFields, bFor, bWhile, nNext, nRecord, lRest, cFormat, cDelimiter)
TransferSpec transferSpec(Args a)
{
    // COPY and APPEND take the same nine arguments in the same order, so both are read here. What
    // is not given keeps the value TransferSpec starts with or becomes 0, false or an empty list;
    // a new argument has to go at the end to leave the positions of stored calls alone.
    TransferSpec s;
    s.file = text(a, 0);
    if (arg(a, 1).isArray())
        for (auto& v : arg(a, 1).asArray().items)
            s.fields.push_back(v.toStr());
    s.forBlock = arg(a, 2);
    s.whileBlock = arg(a, 3);
    s.next = num(a, 4);
    s.record = uint32_t(num(a, 5));
    s.rest = flag(a, 6, false);
    std::string f = text(a, 7);
    // Only the first letter decides, in either case: "SDF" and "s" both choose Sdf, "Delimited"
    // chooses Delimited. An empty text or another letter leaves the format as TransferSpec sets
    // it.
    if (!f.empty() && (f[0] == 'S' || f[0] == 's'))
        s.format = TextFormat::Sdf;
    else if (!f.empty() && (f[0] == 'D' || f[0] == 'd'))
        s.format = TextFormat::Delimited;
    // Tested for a string rather than read through text(), so that an argument left out does not
    // replace the delimiter TransferSpec starts with.
    if (arg(a, 8).isString())
        s.delimiter = arg(a, 8).asStr();
    return s;
}

Value dbCopyFn(Args a) { return Value(__dbCopy(transferSpec(a))); }
Value dbAppFn(Args a) { return Value(__dbApp(transferSpec(a))); }

}  // namespace

// Ties each name to a wrapper that takes its arguments by position, converts them and calls the
// engine. A function with nothing to tell answers an empty Value, so a text can still use the call
// as an expression. The names are the interface to stored texts: renaming one breaks every text
// that calls it.
void registerDbeFunctions()
{
    registerFunction("SELECT", selectFn);
    registerFunction("DBSELECTAREA", dbSelectAreaFn);
    registerFunction("DBUSEAREA", dbUseAreaFn);
    registerFunction("DBCLOSEAREA", [](Args) { DbCloseArea(); return Value(); });
    registerFunction("DBCLOSEALL", [](Args) { DbCloseAll(); return Value(); });
    registerFunction("ALIAS", aliasFn);
    registerFunction("USED", [](Args) { return Value(Used()); });
    registerFunction("NETERR", [](Args a) {
        // Read before the flag is set, because the answer is the old state: after a refused append
        // NETERR(.F.) gives true and clears the flag in one call.
        bool prev = NetErr();
        if (arg(a, 0).isLogical())
            setNetErr(arg(a, 0).asBool());
        return Value(prev);
    });
    registerFunction("RECNO", recNoFn);
    registerFunction("LASTREC", lastRecFn);
    // RECCOUNT is a second name for LASTREC, so the two cannot drift apart.
    registerFunction("RECCOUNT", lastRecFn);
    registerFunction("EOF", [](Args) { return Value(Eof()); });
    registerFunction("BOF", [](Args) { return Value(Bof()); });
    registerFunction("FOUND", [](Args) { return Value(Found()); });
    registerFunction("DELETED", [](Args) { return Value(Deleted()); });
    registerFunction("FCOUNT", [](Args) { return Value(FCount()); });
    registerFunction("FIELDPOS", fieldPosFn);
    registerFunction("FIELDNAME", fieldNameFn);
    registerFunction("FIELDGET", fieldGetFn);
    registerFunction("FIELDPUT", fieldPutFn);
    registerFunction("DBGOTO", [](Args a) { DbGoto(uint32_t(num(a, 0))); return Value(); });
    registerFunction("DBGOTOP", [](Args) { DbGoTop(); return Value(); });
    registerFunction("DBGOBOTTOM", [](Args) { DbGoBottom(); return Value(); });
    // Without a number the move is one record forward; DBSKIP(0) still passes 0 and DBSKIP(-1)
    // goes back, since the default stands in only for an argument that is not numeric.
    registerFunction("DBSKIP", [](Args a) { DbSkip(num(a, 0, 1)); return Value(); });
    registerFunction("DBSEEK", dbSeekFn);
    // NETERR() answers whether the append was refused.
    registerFunction("DBAPPEND", [](Args a) { (void)DbAppend(flag(a, 0, true)); return Value(); });
    registerFunction("DBDELETE", [](Args) { DbDelete(); return Value(); });
    registerFunction("DBRECALL", [](Args) { DbRecall(); return Value(); });
    registerFunction("RLOCK", [](Args) { return Value(RLock()); });
    registerFunction("DBRLOCK", dbRLockFn);
    registerFunction("DBRUNLOCK", dbRUnlockFn);
    registerFunction("FLOCK", [](Args) { return Value(FLock()); });
    registerFunction("DBUNLOCK", [](Args) { DbUnlock(); return Value(); });
    registerFunction("DBUNLOCKALL", [](Args) { DbUnlockAll(); return Value(); });
    registerFunction("DBCOMMIT", [](Args) { DbCommit(); return Value(); });
    registerFunction("DBCOMMITALL", [](Args) { DbCommitAll(); return Value(); });
    registerFunction("DBRROLLBACK", [](Args) { return Value(DbRRollback()); });
    registerFunction("DBREFRESH", [](Args) { return Value(DbRefresh()); });
    registerFunction("DBSETFILTER", dbSetFilterFn);
    registerFunction("DBCLEARFILTER", [](Args) { DbClearFilter(); return Value(); });
    registerFunction("DBFILTER", [](Args) { return Value(DbFilter()); });
    registerFunction("DBEVAL", dbEvalFn);
    // DbStruct already gives a Value, so it is returned as it is.
    registerFunction("DBSTRUCT", [](Args) { return DbStruct(); });
    registerFunction("DBCREATE", dbCreateFn);
    registerFunction("__DBZAP", [](Args) { return Value(__dbZap()); });
    registerFunction("__DBPACK", [](Args) { return Value(__dbPack()); });
    registerFunction("__DBCOPYSTRUCT", copyStructFn);
    registerFunction("__DBCOPYXSTRUCT", [](Args a) { return Value(__dbCopyXStruct(text(a, 0))); });
    registerFunction("__DBCOPY", dbCopyFn);
    registerFunction("__DBAPP", dbAppFn);
    // With no current area the answer is 0 rather than an error; RECSIZE does the same.
    registerFunction("HEADER", [](Args) { WorkArea* wa = current(); return Value(wa ? double(wa->headerLength()) : 0.0); });
    registerFunction("RECSIZE", [](Args) { WorkArea* wa = current(); return Value(wa ? double(wa->recordLength()) : 0.0); });
}

}  // namespace xb::dbe
