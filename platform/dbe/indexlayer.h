// The seam between the record layer (work areas over DBF/FPT) and the index layer (CDX orders).
// The record layer calls it on every change and, when an order controls the work area, navigates
// through it; the index layer reads records only through the work area it is given.
#pragma once

#include "platform/dbe/fileswap.h"
#include "platform/value/value.h"

#include <cstdint>
#include <memory>
#include <string>

namespace xb::dbe {

class RecordSet;
class WorkArea;

class IndexLayer {
public:
    virtual ~IndexLayer() = default;

    // Change maintenance. beforeChange is called once before the first change of a record's buffer,
    // while the work area still presents the record as stored; afterWrite after the buffer has been
    // written to the table, with the work area presenting the new contents. appended: a new record.
    virtual void beforeChange(WorkArea& wa, uint32_t recno) = 0;
    virtual bool afterWrite(WorkArea& wa, uint32_t recno, bool appended) = 0;
    // A shared append: the blank record's keys go in at once, and the record is then about to change
    // (afterWrite followed by beforeChange, whose keys a layer may take from the write).
    virtual bool afterAppend(WorkArea& wa, uint32_t recno)
    {
        if (!afterWrite(wa, recno, true))
            return false;
        beforeChange(wa, recno);
        return true;
    }
    // A record is about to be written (or appended): the layer takes what it needs so that the record
    // and its keys change as one step for every other user and for whoever opens the table after a
    // crash in between (the index write lock, room for the pages a change may add). False (nothing
    // written) when it cannot; endRecordWrite follows every successful begin.
    virtual bool beginRecordWrite(WorkArea&) { return true; }
    virtual void endRecordWrite(WorkArea&) {}
    // A shared append's table lock (the header lock on fd) kept with the index lock, so that a run of
    // appends takes neither again: keepAppendLock (between begin and endRecordWrite) takes it over,
    // false when the layer cannot (the caller lets it go); appendLockKept says that it is held still,
    // so that nobody has appended since; dropAppendLock lets it go now.
    virtual bool keepAppendLock(int /*fd*/) { return false; }
    virtual bool appendLockKept(int /*fd*/) { return false; }
    virtual void dropAppendLock() {}
    // The table is about to be emptied (a zap): every index file is marked as by a change under way and
    // the mark forced to the disk, so that whoever opens the table after a crash before the rebuilt files
    // are in place rebuilds them. False (the area's error set through reportError) when it cannot be.
    virtual bool markForRebuild(WorkArea&) { return true; }
    // The table was zapped or packed: every tag is rebuilt (or emptied) from the table.
    virtual bool rebuildAll(WorkArea& wa) = 0;
    // Pack: every index file is built anew beside its file from the records the area presents now,
    // and the moves that put the new files in place are added to moves; nothing else changes. Once
    // the files are moved, adoptBeside switches to them; dropBeside removes them when the pack gives up.
    // A layer that cannot build beside rebuilds in place after the move.
    virtual bool buildBeside(WorkArea&, std::vector<FileMove>&) { return true; }
    virtual bool adoptBeside(WorkArea& wa) { return rebuildAll(wa); }
    virtual void dropBeside() {}
    // A commit forced the table to the disk: the index files the area's changes wrote follow it, and
    // keys changed in place are then on the disk with their records (see CdxFile::beginInPlace).
    // False (the area's error set through reportError) when one cannot be synced.
    virtual bool syncFiles(WorkArea&) { return true; }
    // Keys this area changed in place are not all on the disk with their records yet: the area's close
    // forces its table, then endInPlace forces the index files (kept ones let go first).
    virtual bool changingInPlace() const { return false; }
    virtual bool endInPlace(WorkArea& wa) { return syncFiles(wa); }
    // The same flush left to a later one (SyncBatch::flushLater): descriptors of the files added to out.
    virtual bool handOverFiles(WorkArea& wa, std::vector<HandedFile>&) { return syncFiles(wa); }
    // The table's work area closes; index files are closed (temporary ones deleted).
    virtual void close() = 0;

    // Navigation in the controlling order. Every call returns the record number the cursor is on
    // afterwards, 0 when it left the order (or its scope) at either end. The record layer applies the
    // deleted setting and the filter by calling next/prev again.
    virtual bool hasControllingOrder() const = 0;
    virtual uint32_t top(WorkArea& wa) = 0;
    virtual uint32_t bottom(WorkArea& wa) = 0;
    virtual uint32_t next(WorkArea& wa) = 0;
    virtual uint32_t prev(WorkArea& wa) = 0;
    // Places the cursor on the record the work area is on (after a goto or a change of the record).
    virtual void sync(WorkArea& wa, uint32_t recno) = 0;
    // The records the controlling order shows (its FOR condition and scope) into out (sized to the
    // table); false when that is every record.
    virtual bool orderRecords(WorkArea&, RecordSet&) { return false; }
    // Seek in the controlling order; found as Found() tells. Returns the record or 0 (Eof).
    virtual uint32_t seek(WorkArea& wa, const Value& key, bool soft, bool last, bool& found) = 0;
};

}  // namespace xb::dbe
