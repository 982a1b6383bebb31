// Creating tables: DbCreate and the structure copies.
#include "platform/dbe/dbe.h"
#include "platform/dbe/dbffile.h"
#include "platform/dbe/fileio.h"
#include "platform/dbe/filelock.h"
#include "platform/dbe/memofile.h"
#include "platform/dbe/tablecreate.h"
#include "platform/dbe/tablefiles.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace xb::dbe {

namespace {

// Writes bytes as the whole content of a file; an existing file is replaced only when no other open
// holds it (the exclusive lock keeps other work areas out while it is rewritten).
bool replaceFile(const std::string& path, const std::string& bytes, std::string& why)
{
    // Opened without O_TRUNC on purpose: another open may still be using the file, so its content
    // must stay untouched until the exclusive lock is held.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = lockShareMode(fd, true);
    if (!ok)
        why = path + ": file is in use";
    // Cutting to zero first keeps the tail of a longer old file from surviving behind the new
    // bytes.
    if (ok && (ftruncate(fd, 0) != 0 || !writeAt(fd, bytes.data(), bytes.size(), 0))) {
        why = path + ": " + std::strerror(errno);
        ok = false;
    }
    ::close(fd);
    return ok;
}

// Only builds the error. createTable() hands it back through its parameter, and its callers decide
// to raise it.
ErrorRef createError(const std::string& path, const std::string& why)
{
    ErrorRef e = makeError(eg::CREATE, 0, "DbCreate", why);
    e->subSystem = "DBFDBE";
    e->fileName = path;
    return e;
}

}  // namespace

// Normalizes while it checks: names are trimmed and put in upper case, types are put in upper
// case, fixed lengths are filled in and record offsets assigned. After a false return the fields
// may be partly rewritten. The reason is optional and may be null.
bool validateStructure(Structure& fields, std::string* why)
{
    auto bad = [&](const std::string& text) {
        if (why)
            *why = text;
        return false;
    };
    if (fields.empty())
        return bad("a table needs at least one field");
    std::set<std::string> names;
    // Byte 0 of a record is the deletion flag, so fields start at 1. A C field of 10 and an N
    // field of 5 get offsets 1 and 11, and the record is 16 bytes long.
    uint32_t offset = 1;
    for (FieldDesc& f : fields) {
        f.name = upperAscii(alltrim(f.name));
        if (f.type >= 'a' && f.type <= 'z')
            f.type = char(f.type - 'a' + 'A');
        // A leading underscore is allowed: the login's parameter table has the field _ISPASS.
        bool nameOk = !f.name.empty() && f.name.size() <= 10 &&
                      ((f.name[0] >= 'A' && f.name[0] <= 'Z') || f.name[0] == '_');
        for (char c : f.name)
            nameOk = nameOk && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
        if (!nameOk)
            return bad("invalid field name \"" + f.name + "\"");
        // Names are compared after normalizing, so "Name" and " NAME" collide.
        if (!names.insert(f.name).second)
            return bad("duplicate field name " + f.name);
        switch (f.type) {
        case 'C':
            if (f.len < 1 || f.len > 254)
                return bad("field " + f.name + ": character length must be 1..254");
            f.dec = 0;
            break;
        case 'N':
        case 'F':
            // Decimals leave two columns for the dot and a digit before it: length 5 allows at
            // most 3 decimals, and length 2 allows none.
            if (f.len < 1 || f.len > 20 || f.dec < 0 || (f.dec > 0 && f.dec > f.len - 2))
                return bad("field " + f.name + ": numeric length 1..20, decimals at most length - 2");
            break;
        case 'D': f.len = 8, f.dec = 0; break;
        case 'L': f.len = 1, f.dec = 0; break;
        // Ten bytes is the width at which checkTable() expects a pointer in decimal text. The
        // other memo types it knows, G and P, fall to the default here and cannot be created.
        case 'M': f.len = 10, f.dec = 0; break;
        default:
            return bad("field " + f.name + ": unsupported type " + std::string(1, f.type));
        }
        f.offset = offset;
        offset += uint32_t(f.len);
    }
    // The offset has now grown into the full record length, flag included. The limit is the
    // largest value that fits the two-byte record length of a DBF header.
    if (offset > 65535)
        return bad("record too long");
    return true;
}

// Checks only the shape of the rows; names, types and ranges are left to validateStructure(). One
// bad row discards the rows already gathered, and its number in the message counts from 1.
Structure structureFromArray(const Value& a, std::string* why)
{
    Structure fields;
    if (!a.isArray()) {
        if (why)
            *why = "structure must be an array";
        return fields;
    }
    for (size_t i = 0; i < a.arrayLen(); ++i) {
        const Value& row = a[i];
        if (!row.isArray() || row.arrayLen() < 3 || !row[0].isString() || !row[1].isString() || row[1].asStr().empty() ||
            !row[2].isNumeric()) {
            if (why)
                *why = "structure row " + std::to_string(i + 1) + " is not {name, type, length, decimals}";
            return {};
        }
        FieldDesc f;
        f.name = row[0].asStr();
        // Only the first character of the type counts, so "Numeric" gives N; a lower-case letter
        // is put in upper case during validation.
        f.type = row[1].asStr()[0];
        f.len = int(row[2].asNum());
        f.dec = row.arrayLen() > 3 && row[3].isNumeric() ? int(row[3].asNum()) : 0;
        fields.push_back(std::move(f));
    }
    return fields;
}

// Takes the structure by value because validation rewrites it. Validation comes before any file is
// opened, so a rejected structure leaves an existing table as it was. Failures come back in err
// and are not raised here.
bool createTable(std::string_view file, Structure fields, ErrorRef& err, CodePage cp)
{
    std::string path = resolveTableFile(file);
    std::string why;
    if (!validateStructure(fields, &why)) {
        err = createError(path, why);
        return false;
    }
    DbfHeader h;
    h.fields = fields;
    bool memo = false;
    for (auto& f : fields)
        memo = memo || isMemoType(f.type);
    h.version = memo ? 0xF5 : 0x03;
    h.cpMark = codePageMark(cp);
    std::string bytes = buildDbfHeader(h);
    // With no records yet, the end mark directly follows the header: the single leftover byte that
    // checkTable() accepts.
    bytes.push_back(0x1A);
    if (!replaceFile(path, bytes, why)) {
        err = createError(path, why);
        return false;
    }
    if (memo && !replaceFile(memoFileFor(path, false), MemoFile::emptyFile(), why)) {
        err = createError(path, why);
        return false;
    }
    return true;
}

bool DbCreate(std::string_view file, const Structure& fields)
{
    ErrorRef err;
    if (createTable(file, fields, err, CodePage::CP850))
        return true;
    raiseError(err);
    return false;
}

bool DbCreate(std::string_view file, const Value& structArray)
{
    std::string why;
    Structure fields = structureFromArray(structArray, &why);
    // An empty array also gives no fields but sets no reason, so it passes on and is refused by
    // validateStructure(), with the CREATE code rather than ARG.
    if (fields.empty() && !why.empty()) {
        ErrorRef e = createError(std::string(file), why);
        e->genCode = eg::ARG;
        raiseError(e);
        return false;
    }
    return DbCreate(file, fields);
}

// The new table takes its field order from the names given, not from the source. Names for which
// fieldPos() gives 0 are skipped; if none is left, the empty structure is refused by DbCreate().
bool __dbCopyStruct(std::string_view file, const std::vector<std::string>& names)
{
    WorkArea* wa = requireCurrent("__dbCopyStruct");
    if (!wa)
        return false;
    Structure fields;
    if (names.empty()) {
        fields = wa->structure();
    } else {
        for (auto& n : names)
            if (int pos = wa->fieldPos(n))
                fields.push_back(wa->field(pos));
    }
    return DbCreate(file, fields);
}

bool __dbCopyXStruct(std::string_view file)
{
    WorkArea* wa = requireCurrent("__dbCopyXStruct");
    if (!wa)
        return false;
    Structure source = wa->structure();
    // The widths suit what validateStructure() accepts: names up to 10 characters, and lengths up
    // to 254, which need three digits.
    Structure ext = {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0},
                     {"FIELD_DEC", 'N', 3, 0}};
    ErrorRef err;
    if (!createTable(file, ext, err, CodePage::CP850)) {
        raiseError(err);
        return false;
    }
    auto target = WorkArea::open({std::string(file), "", false, false}, err);
    if (!target) {
        raiseError(err);
        return false;
    }
    // Each source field becomes one record: NAME, C, 30, 0 fills columns 1 to 4. The append must
    // come first, since the puts fill the record it adds; the first step to fail skips the rest
    // and ends the copy with the target's own error.
    for (const FieldDesc& f : source)
        if (!target->append() || !target->fieldPut(1, Value(f.name)) ||
            !target->fieldPut(2, Value(std::string(1, f.type))) || !target->fieldPut(3, Value(f.len)) ||
            !target->fieldPut(4, Value(f.dec))) {
            raiseError(target->lastError());
            return false;
        }
    return target->commit();
}

}  // namespace xb::dbe
