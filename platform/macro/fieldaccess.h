// How compiled texts reach table fields: the table engine installs one FieldAccess for the process.
// Areas are the work-area numbers of the calling thread; 0 means none.
#pragma once

#include "platform/value/value.h"

#include <cstdint>

namespace xb {

class FieldAccess {
public:
    virtual ~FieldAccess() = default;
    // The area an alias names (empty alias = the current area); 0 when no such area is open.
    virtual int areaOf(std::string_view alias) = 0;
    // Changes whenever the area is closed or reopened, so that a cached field position can be checked.
    virtual uint64_t areaStamp(int area) = 0;
    // Field position (1-based) of a name in an area, 0 when the table has no such field.
    virtual int fieldPos(int area, std::string_view name) = 0;
    virtual bool fieldGet(int area, int pos, Value& out) = 0;
    // Assignment; false when the area refuses (read-only, type mismatch …) — the engine raises its own error.
    virtual bool fieldPut(int area, int pos, const Value& v) = 0;
    // Selects an area for the duration of an aliased expression (alias)->(expr); returns the previous one.
    virtual int selectArea(int area) = 0;
};

// The installed access, or nullptr; installing returns the previous one.
FieldAccess* fieldAccess();
FieldAccess* setFieldAccess(FieldAccess* access);

}  // namespace xb
