// The description of a table's fields, as DbStruct and DbCreate exchange it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xb::dbe {

struct FieldDesc {
    std::string name;  // upper case, at most 10 characters
    char type = 'C';   // C N F D L M, read also I B T Y G P
    int len = 0;       // bytes in the record
    int dec = 0;
    uint32_t offset = 0;  // of the field in the record; 0 is the deletion flag (filled by the engine)
};

using Structure = std::vector<FieldDesc>;

}  // namespace xb::dbe
