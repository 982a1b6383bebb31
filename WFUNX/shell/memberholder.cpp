/*
 * Keeps a fixed row of named values that can be set until they are frozen. Names, values and
 * frozen marks lie in vectors of equal length, and index() turns a name into the position they
 * share. The names do not change after construction, so the lookup runs without the mutex, which
 * guards the values and the marks.
 */
#include "WFUNX/shell/memberholder.h"

#include "platform/macro/error.h"
#include "platform/value/text.h"

namespace zem {

MemberHolder::MemberHolder(std::string className, const std::vector<const char*>& names)
    : className_(std::move(className)), values_(names.size()), frozen_(names.size(), false)
{
    for (const char* n : names)
        keys_.push_back(xb::upperAscii(n));
}

int MemberHolder::index(std::string_view name) const
{
    const std::string key = xb::upperAscii(name);
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key)
            return int(i);
    return -1;
}

bool MemberHolder::getMember(std::string_view name, Value& out)
{
    int i = index(name);
    if (i < 0)
        return false;
    std::lock_guard lock(mutex_);
    out = values_[size_t(i)];
    return true;
}

bool MemberHolder::setMember(std::string_view name, const Value& v)
{
    int i = index(name);
    if (i < 0)
        return false;
    {
        // The lock ends with this block, before the error is raised: the mutex is not recursive,
        // and an error handler reading this holder on the same thread would block on it.
        std::lock_guard lock(mutex_);
        if (!frozen_[size_t(i)]) {
            values_[size_t(i)] = v;
            return true;
        }
    }
    // Every task thread reads the registered definitions: they never change while the program runs.
    xb::raiseError(xb::makeError(xb::eg::ARG, 0, className_ + ":" + std::string(name), "read-only after start-up"));
    // True says that the name exists; the refused value has left the old one in place.
    return true;
}

Value MemberHolder::get(std::string_view name) const
{
    int i = index(name);
    if (i < 0)
        return Value();
    std::lock_guard lock(mutex_);
    return values_[size_t(i)];
}

void MemberHolder::set(std::string_view name, const Value& v) { setMember(name, v); }

// Freezing goes one way, and names the holder does not have are passed over.
void MemberHolder::freeze(const std::vector<const char*>& names)
{
    std::lock_guard lock(mutex_);
    if (names.empty())
        frozen_.assign(frozen_.size(), true);
    for (const char* n : names)
        if (int i = index(n); i >= 0)
            frozen_[size_t(i)] = true;
}

}  // namespace zem
