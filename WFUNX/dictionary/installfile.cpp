/*
 * Turns install text into dictionary records and initial rows, and those into table descriptions
 * and typed field values. loadInstallTables reads a folder and hands the contents to
 * parseInstallTables, which sorts them and calls parseInstallTable for each; that one cuts a
 * record line at its bars and has parseRecord or attributes fill a DictRecord. Values stay text up
 * to there: dictTableOf and installFieldValue convert them when a caller needs a DictTable or an
 * xb::Value. No state is kept between calls.
 */
#include "WFUNX/dictionary/installfile.h"

#include "platform/dbe/tablefiles.h"
#include "platform/tools/format.h"
#include "platform/value/date.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace zem {

namespace dbe = xb::dbe;
namespace fsys = std::filesystem;

namespace {

// The result has at least one part, so callers read parts[0] unchecked: "A | B |" gives "A", "B"
// and an empty third. Quotes mean nothing here, so neither a quoted value nor an index key can
// contain a bar.
std::vector<std::string> splitBars(const std::string& line)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : line) {
        if (c == '|') {
            parts.push_back(xb::trimBlanks(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(xb::trimBlanks(cur));
    return parts;
}

std::vector<std::string> words(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;)
        w.push_back(x);
    return w;
}

// Digits only: a sign, a decimal point or empty text is refused, because dictTableOf later hands
// widths and decimals to std::stoi.
bool isNumber(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "NAME=value" columns into the record; false with the reason for a column without "=".
bool attributes(const std::vector<std::string>& parts, size_t from, DictRecord& rec, std::string& why)
{
    for (size_t i = from; i < parts.size(); ++i) {
        // Only the first "=" separates, so KEY=A=B stores "A=B" under KEY. An empty column, such
        // as one after a closing bar, is refused.
        size_t eq = parts[i].find('=');
        if (eq == std::string::npos || eq == 0) {
            why = "expected NAME=value, found \"" + parts[i] + "\"";
            return false;
        }
        // A value in double quotes keeps its blanks.
        std::string value = xb::trimBlanks(parts[i].substr(eq + 1));
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // A later column replaces an earlier value of the same name, even one parseRecord took
        // from the fixed part of the line.
        rec[xb::upperAscii(xb::trimBlanks(parts[i].substr(0, eq)))] = value;
    }
    return true;
}

// The body of one record line after its kind letter.
bool parseRecord(char kind, const std::vector<std::string>& parts, DictRecord& rec, std::string& why)
{
    // For "F PREIS N 10 2 | Preis" the head is PREIS, N, 10, 2 and parts[1] is the description.
    std::vector<std::string> head = words(parts[0]);
    rec["GEN"] = std::string(1, kind);
    switch (kind) {
    case '@':
        if (head.size() != 1) {
            why = "expected \"@ NAME | description\"";
            return false;
        }
        rec["DBNAME"] = xb::upperAscii(head[0]);
        if (parts.size() > 1)
            rec["BEZEICH"] = parts[1];
        return attributes(parts, 2, rec, why);
    case 'F':
    case 'X':
        if (head.size() < 3 || head.size() > 4 || head[1].size() != 1 || !isNumber(head[2]) ||
            (head.size() == 4 && !isNumber(head[3]))) {
            why = std::string("expected \"") + kind + " NAME TYPE WIDTH [DECIMALS] | description\"";
            return false;
        }
        rec["FELDNAME"] = xb::upperAscii(head[0]);
        rec["FELDTYP"] = xb::upperAscii(head[1]);
        rec["FELDLAENGE"] = head[2];
        // Missing decimals are stored as "0" because std::stoi in dictTableOf throws on empty
        // text.
        rec["FELDDEZ"] = head.size() == 4 ? head[3] : "0";
        if (parts.size() > 1)
            rec["BEZEICH"] = parts[1];
        return attributes(parts, 2, rec, why);
    case 'I':
        if (head.size() != 1 || parts.size() < 2 || parts[1].empty()) {
            why = "expected \"I TAG | key expression | description\"";
            return false;
        }
        rec["INDNAME"] = xb::upperAscii(head[0]);
        rec["INDEXKEY"] = parts[1];
        if (parts.size() > 2)
            rec["BEZEICH"] = parts[2];
        return attributes(parts, 3, rec, why);
    case 'S':
        if (head.size() != 2 || !isNumber(head[1])) {
            why = "expected \"S FIELD WIDTH\"";
            return false;
        }
        rec["FELDNAME"] = xb::upperAscii(head[0]);
        rec["FELDLAENGE"] = head[1];
        // This kind has no description column, so NAME=value columns start at 1 instead of 2.
        return attributes(parts, 1, rec, why);
    case 'P':
        if (!head.empty()) {
            why = "expected \"P | NAME=value ...\"";
            return false;
        }
        return attributes(parts, 1, rec, why);
    default:
        why = std::string("unknown record kind ") + kind;
        return false;
    }
}

}  // namespace

// out is reset first and filled line by line, so after a failure it still holds what came before
// the bad line.
bool parseInstallTable(const std::string& content, const std::string& file, InstallTable& out, std::string* error)
{
    out = InstallTable();
    out.file = file;
    std::istringstream in(content);
    std::string line;
    int n = 0;
    auto fail = [&](const std::string& why) {
        if (error)
            *error = file + " line " + std::to_string(n) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++n;
        // The files are read in binary, so a CR LF line end leaves its CR here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string t = xb::trimBlanks(line);
        if (t.empty() || t[0] == '#')
            continue;
        char kind = t[0];
        if (t.size() > 1 && t[1] != ' ' && t[1] != '\t')
            return fail("a record line starts with its kind letter and a blank");
        std::vector<std::string> parts = splitBars(t.substr(1));
        DictRecord rec;
        std::string why;
        // Rows are taken before the check for "@", so they may stand anywhere in the file; they
        // get no GEN or DBNAME.
        if (kind == '+') {
            rec.clear();
            // "+ A=1 | B=2" starts at part 0; "+ | A=1" has an empty first part and starts at 1.
            if (!attributes(parts, parts[0].empty() ? 1 : 0, rec, why))
                return fail(why);
            out.rows.push_back(rec);
            continue;
        }
        if (!parseRecord(kind, parts, rec, why))
            return fail(why);
        if (kind == '@') {
            if (!out.name.empty())
                return fail("a second \"@\" record");
            if (rec["DBNAME"].size() > size_t(kDbnameWidth))
                return fail("table name longer than 8 characters");
            out.name = rec["DBNAME"];
        } else if (out.name.empty()) {
            return fail("the \"@\" record must come first");
        }
        // Only the "@" line names the table, yet the dictionary finds a table's records by DBNAME,
        // so each one gets it.
        rec["DBNAME"] = out.name;
        out.records.push_back(rec);
    }
    if (out.name.empty()) {
        n = 0;
        return fail("no \"@\" record");
    }
    return true;
}

bool loadInstallTables(const std::string& folder, std::vector<InstallTable>& out, std::string* error)
{
    out.clear();
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code ec;
    // A folder that cannot be opened sets ec and the loop body never runs; the check below reports
    // it. The extension must be lower case.
    for (const auto& e : fsys::directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().extension() == ".txt") {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            files.emplace_back(e.path().filename().string(), content.str());
        }
    if (ec) {
        if (error)
            *error = folder + ": " + ec.message();
        return false;
    }
    return parseInstallTables(std::move(files), out, error);
}

bool parseInstallTables(std::vector<std::pair<std::string, std::string>> files, std::vector<InstallTable>& out,
                        std::string* error)
{
    out.clear();
    // Directory order is unspecified; sorting fixes the order of the tables and which error is
    // reported first.
    std::sort(files.begin(), files.end());
    std::set<std::string> names;
    for (const auto& [file, content] : files) {
        InstallTable t;
        if (!parseInstallTable(content, file, t, error))
            return false;
        // Names are compared in capitals, so "adressen" and "ADRESSEN" clash.
        if (!names.insert(t.name).second) {
            if (error)
                *error = file + ": table " + t.name + " is described twice";
            return false;
        }
        out.push_back(std::move(t));
    }
    return true;
}

DictTable dictTableOf(const InstallTable& table)
{
    DictTable t;
    t.dbname = table.name;
    for (const DictRecord& r : table.records) {
        auto get = [&](const char* k) {
            auto it = r.find(k);
            return it == r.end() ? std::string() : it->second;
        };
        const std::string gen = get("GEN");
        if (gen == "@") {
            t.description = get("BEZEICH");
            std::string typ = xb::upperAscii(get("TYP")), dir = xb::upperAscii(get("DIR"));
            t.typ = typ.empty() ? "D" : typ;
            t.dir = dir.empty() ? "M" : dir;
            const std::string cp = get("CODEPAGE");
            t.codePage = codePageOfNumber(cp.empty() ? 0 : std::atoi(cp.c_str()));
        } else if (gen == "F") {
            t.fields.push_back({get("FELDNAME"), get("FELDTYP")[0], std::stoi(get("FELDLAENGE")),
                                std::stoi(get("FELDDEZ"))});
        } else if (gen == "I") {
            // Tags keep record order: differenceOf in installupdate.cpp compares them as a
            // sequence, so another order would trigger an index rebuild.
            t.tags.push_back({get("INDNAME"), get("INDEXKEY"), get("BEZEICH")});
        }
    }
    return t;
}

bool installFieldValue(const std::string& text, const dbe::FieldDesc& f, xb::Value& out, std::string& why)
{
    using xb::Value;
    switch (f.type) {
    case 'N':
    case 'F': {
        char* end = nullptr;
        double d = std::strtod(text.c_str(), &end);
        // The whole text must convert: "12x" stops at the x and is refused. Empty text would
        // otherwise pass as 0.
        if (text.empty() || *end != '\0') {
            why = f.name + ": not a number: " + text;
            return false;
        }
        out = Value(d);
        return true;
    }
    case 'D':
        out = text.empty() ? Value(xb::Date()) : Value(xb::Date::fromDtos(text));
        // Text that is no date shows up as an empty date; empty text itself is a valid blank date.
        if (!text.empty() && out.asDate().empty()) {
            why = f.name + ": not a date (yyyymmdd): " + text;
            return false;
        }
        return true;
    case 'L': {
        std::string u = xb::upperAscii(text);
        // Any other text, empty included, becomes false without an error.
        out = Value(u == "T" || u == "J" || u == "Y" || u == ".T.");
        return true;
    }
    case 'C': {
        // Characters, not bytes: the table stores one byte per character of its code page.
        size_t chars = 0;
        // UTF-8 continuation bytes (10xxxxxx) are not counted: "Müller" has 7 bytes but 6
        // characters and fits a width of 6.
        for (unsigned char c : text)
            chars += (c & 0xC0) != 0x80;
        if (chars > size_t(f.len)) {
            why = f.name + ": longer than " + std::to_string(f.len) + " characters: " + text;
            return false;
        }
        out = Value(text);
        return true;
    }
    case 'M': {
        std::string memo;
        for (size_t i = 0; i < text.size(); ++i) {
            // A backslash before any other character, or at the end of the text, stays as it is.
            if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
                memo += "\r\n";
                ++i;
            } else {
                memo += text[i];
            }
        }
        out = Value(memo);
        return true;
    }
    default: out = Value(text); return true;
    }
}


}  // namespace zem
