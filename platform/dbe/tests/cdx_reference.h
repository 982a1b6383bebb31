// Readers of the reference index files' companions (walks.txt, seeks.txt) for the index tests.
#pragma once

#include "platform/value/value.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace xb::dbe::test {

// OXA_TEST_FIXTURES is a macro the build has to supply; a path without a trailing slash is enough.
inline const std::string kReferenceDir = std::string(OXA_TEST_FIXTURES) + "/de850/";

struct TagWalk {
    std::string key, forExpr;
    bool unique = false, descending = false;
    uint32_t keyCount = 0;
    std::vector<uint32_t> recnos;
};

// walks.txt: per tag its definition, key count and record numbers in presentation order.
inline std::map<std::string, TagWalk> readWalks()
{
    std::map<std::string, TagWalk> walks;
    std::ifstream in(kReferenceDir + "walks.txt");
    std::string line;
    // Points at the tag being filled, or is null outside a tag block, where lines other than TAG
    // are ignored. Inserting further tags does not move map entries, so the pointer stays valid.
    TagWalk* cur = nullptr;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Gives the text behind a prefix of n characters, or an empty string when nothing follows:
        // "TAG NAME" with 4 gives "NAME".
        auto rest = [&](size_t n) { return line.size() > n ? line.substr(n) : std::string(); };
        if (line.rfind("TAG ", 0) == 0)
            cur = &walks[rest(4)];
        else if (!cur || line == "END")
            cur = nullptr;
        else if (line.rfind("KEY ", 0) == 0)
            cur->key = rest(4);
        else if (line.rfind("FOR ", 0) == 0)
            cur->forExpr = rest(4);
        else if (line.rfind("UNIQUE ", 0) == 0)
            cur->unique = rest(7) == "T";
        else if (line.rfind("DESCEND ", 0) == 0)
            cur->descending = rest(8) == "T";
        else if (line.rfind("KEYCOUNT ", 0) == 0)
            cur->keyCount = uint32_t(std::stoul(rest(9)));
        else if (std::isdigit(uint8_t(line[0])))
            cur->recnos.push_back(uint32_t(std::stoul(line)));
    }
    return walks;
}

// One line of seeks.txt: tag|type:value|soft|last|deleted|found|eof|recno|keyno.
struct SeekCase {
    std::string line, tag;
    Value value;
    bool soft = false, last = false, deletedHidden = false, found = false, eof = false;
    uint32_t recno = 0, keyNo = 0;
};

inline std::vector<SeekCase> readSeeks()
{
    std::vector<SeekCase> cases;
    std::ifstream in(kReferenceDir + "seeks.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        // getline yields no element for an empty last field, so a line ending in '|' comes out one
        // field short and fails the count check below.
        for (std::string p; std::getline(ss, p, '|');)
            f.push_back(p);
        // The second field needs at least two characters for the type letter and the colon; "C:"
        // passes and gives an empty text.
        if (f.size() != 9 || f[1].size() < 2)
            continue;
        SeekCase c;
        c.line = line;
        c.tag = f[0];
        std::string v = f[1].substr(2);
        // N, D and L select number, date and logical, and any other letter gives a character
        // value: "N:42" becomes the number 42.
        c.value = f[1][0] == 'N'   ? Value(std::stod(v))
                  : f[1][0] == 'D' ? Value(Date::fromDtos(v))
                  : f[1][0] == 'L' ? Value(v == "T")
                                   : Value(v);
        c.soft = f[2] == "T";
        c.last = f[3] == "T";
        // This column is compared with ON, unlike the other flags, which use T.
        c.deletedHidden = f[4] == "ON";
        c.found = f[5] == "T";
        c.eof = f[6] == "T";
        c.recno = uint32_t(std::stoul(f[7]));
        c.keyNo = uint32_t(std::stoul(f[8]));
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace xb::dbe::test
