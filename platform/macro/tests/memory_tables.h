// An in-memory stand-in for the table engine's field access: a few named tables of rows, one current
// row each. Used by the macro tests and the macro benchmark.
#pragma once

#include "platform/macro/fieldaccess.h"

#include <string>
#include <vector>

namespace xb::testing {

// Creating one makes it the current field access and destroying it puts the previous one back, so
// nested instances have to end in reverse order. Area numbers and field positions start at 1, and
// 0 stands for none.
class MemoryTables : public FieldAccess {
public:
    struct Table {
        std::string alias;
        std::vector<std::string> fields;
        std::vector<std::vector<Value>> rows;
        // Counts from 0, unlike areas and field positions. A value at or past the end of rows
        // makes fieldGet and fieldPut return false.
        size_t row = 0;
        uint64_t stamp = 1;
        bool readOnly = false;
    };

    MemoryTables() : previous_(setFieldAccess(this)) {}
    ~MemoryTables() override { setFieldAccess(previous_); }
    // A copy would restore previous_ a second time when destroyed, possibly while the original is
    // still in use.
    MemoryTables(const MemoryTables&) = delete;
    MemoryTables& operator=(const MemoryTables&) = delete;

    // Opens a table in a new area and selects it; returns the area number.
    int open(std::string alias, std::vector<std::string> fields, std::vector<std::vector<Value>> rows)
    {
        tables_.push_back({std::move(alias), std::move(fields), std::move(rows)});
        current_ = int(tables_.size());
        return current_;
    }
    // The number is not checked here. A later open can move the tables, so the reference must not
    // be kept across it.
    Table& table(int area) { return tables_[size_t(area - 1)]; }
    // Closing and reopening an area changes its stamp; fields may move.
    void reopen(int area, std::vector<std::string> fields)
    {
        // The rows keep their old order, so the caller has to rearrange the values to match the
        // new fields.
        table(area).fields = std::move(fields);
        ++table(area).stamp;
    }
    int current() const { return current_; }
    void select(int area) { current_ = area; }

    int fieldPosCalls = 0;

    int areaOf(std::string_view alias) override
    {
        if (alias.empty())
            return current_;
        for (size_t i = 0; i < tables_.size(); ++i)
            if (equalNoCase(tables_[i].alias, alias))
                return int(i + 1);
        return 0;
    }
    // Stamps start at 1, so 0 cannot be mistaken for that of a newly opened table.
    uint64_t areaStamp(int area) override { return valid(area) ? table(area).stamp : 0; }
    int fieldPos(int area, std::string_view name) override
    {
        // Counted before the area check, so failed lookups count too.
        ++fieldPosCalls;
        if (!valid(area))
            return 0;
        const auto& f = table(area).fields;
        for (size_t i = 0; i < f.size(); ++i)
            if (equalNoCase(f[i], name))
                return int(i + 1);
        return 0;
    }
    bool fieldGet(int area, int pos, Value& out) override
    {
        if (!valid(area) || table(area).row >= table(area).rows.size())
            return false;
        // Area and row have been checked, pos has not; it must be one that fieldPos found in this
        // area.
        out = table(area).rows[table(area).row][size_t(pos - 1)];
        return true;
    }
    bool fieldPut(int area, int pos, const Value& v) override
    {
        if (!valid(area) || table(area).readOnly || table(area).row >= table(area).rows.size())
            return false;
        table(area).rows[table(area).row][size_t(pos - 1)] = v;
        return true;
    }
    int selectArea(int area) override
    {
        int previous = current_;
        current_ = area;
        return previous;
    }

private:
    // Area 0 has to be shut out first, as it would pass the size test.
    bool valid(int area) const { return area >= 1 && size_t(area) <= tables_.size(); }
    static bool equalNoCase(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            // Folds ASCII letters only; other bytes must match exactly.
            if (x >= 'a' && x <= 'z')
                x = char(x - 32);
            if (y >= 'a' && y <= 'z')
                y = char(y - 32);
            if (x != y)
                return false;
        }
        return true;
    }

    std::vector<Table> tables_;
    int current_ = 0;
    FieldAccess* previous_;
};

}  // namespace xb::testing
