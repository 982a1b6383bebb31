// Index keys computed straight from record bytes, for the key expressions most indexes use: a field,
// a pure string or conversion function of one field with constant numeric arguments (UPPER(NAME),
// STR(NUMBER,5), DTOS(DATE)), or a "+" chain of such terms. Building an index over a large table then
// needs neither a cursor move nor the expression evaluator per record.
#pragma once

#include "platform/dbe/structure.h"
#include "platform/macro/registry.h"
#include "platform/value/codepage.h"

#include <string_view>
#include <vector>

namespace xb::dbe {

class WorkArea;

class KeyPlan {
public:
    // False when the text is not of that form, or when a name in it could mean something other than
    // the field (a memory variable of that name hides the field from the expression).
    bool compile(std::string_view text, const WorkArea& wa);
    // The value the expression gives for a record's bytes. False when this record needs the evaluator
    // after all (a "+" of non-character values, or a function that raised an error).
    bool eval(std::string_view record, Value& out) const;
    // A plan that is one character field, stored in a code page that converts both ways without
    // loss: its key is the field's bytes (no conversion to text and back). Empty otherwise.
    std::string_view rawKey(std::string_view record) const
    {
        return raw_ ? record.substr(raw_->offset, size_t(raw_->len)) : std::string_view();
    }
    // A plan that is one N or F field: its key is the field's number, read without a Value. nullptr
    // otherwise.
    const FieldDesc* numericField() const { return numeric_; }
    // A memory variable made after compile under the name of one of the plan's fields: the expression
    // now means that variable, and only the evaluator gives its value.
    bool shadowed() const;

private:
    struct Term {
        const FieldDesc* field = nullptr;
        NativeFn fn = nullptr;  // nullptr: the field's value itself
        std::vector<Value> args;  // constant arguments after the field
    };
    std::vector<Term> terms_;
    const FieldDesc* raw_ = nullptr;
    const FieldDesc* numeric_ = nullptr;
    CodePage cp_ = CodePage::CP850;
    // shadowed()'s last answer and the variable names' version it was taken at (0: never).
    mutable uint64_t checkedAt_ = 0;
    mutable bool shadowed_ = false;
};

}  // namespace xb::dbe
