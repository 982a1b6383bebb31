// The decoded pages of a tag by page offset: open addressing with linear probing, so that the lookup
// on every step of a descent costs one multiply and (mostly) one memory access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace xb::dbe {

template <class Node>
class PageTable {
public:
    struct Slot {
        uint32_t off = 0;  // 0: empty (offset 0 is the file header, never a page of a tree)
        std::unique_ptr<Node> node;
    };

    template <class S>
    class Iter {
    public:
        Iter(S* at, S* end) : at_(at), end_(end) { skip(); }
        S& operator*() const { return *at_; }
        S* operator->() const { return at_; }
        Iter& operator++()
        {
            ++at_;
            skip();
            return *this;
        }
        bool operator==(const Iter& o) const { return at_ == o.at_; }

    private:
        void skip()
        {
            while (at_ != end_ && at_->off == 0)
                ++at_;
        }
        S* at_;
        S* end_;
    };
    using iterator = Iter<Slot>;
    using const_iterator = Iter<const Slot>;

    iterator begin() { return iterator(slots_.data(), slots_.data() + slots_.size()); }
    iterator end() { return iterator(slots_.data() + slots_.size(), slots_.data() + slots_.size()); }
    const_iterator begin() const { return const_iterator(slots_.data(), slots_.data() + slots_.size()); }
    const_iterator end() const
    {
        return const_iterator(slots_.data() + slots_.size(), slots_.data() + slots_.size());
    }
    size_t size() const { return size_; }

    Node* find(uint32_t off) const
    {
        if (slots_.empty())
            return nullptr;
        for (size_t i = home(off);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.off == off)
                return s.node.get();
            if (s.off == 0)
                return nullptr;
        }
    }

    // Puts the node under off (replacing one held there) and returns it.
    Node* put(uint32_t off, std::unique_ptr<Node> node)
    {
        if ((size_ + 1) * 2 > slots_.size())
            grow();
        size_t i = home(off);
        while (slots_[i].off != 0 && slots_[i].off != off)
            i = (i + 1) & mask_;
        if (slots_[i].off == 0)
            ++size_;
        slots_[i].off = off;
        slots_[i].node = std::move(node);
        return slots_[i].node.get();
    }

    // Takes the node out; null when off is not held.
    std::unique_ptr<Node> take(uint32_t off)
    {
        if (slots_.empty())
            return nullptr;
        size_t i = home(off);
        while (slots_[i].off != off) {
            if (slots_[i].off == 0)
                return nullptr;
            i = (i + 1) & mask_;
        }
        std::unique_ptr<Node> out = std::move(slots_[i].node);
        slots_[i].off = 0;
        --size_;
        // Entries behind the gap that would no longer be found move up into it.
        for (size_t j = (i + 1) & mask_; slots_[j].off != 0; j = (j + 1) & mask_) {
            const size_t h = home(slots_[j].off);
            if (((j - h) & mask_) >= ((j - i) & mask_)) {
                slots_[i] = std::move(slots_[j]);
                slots_[j].off = 0;
                i = j;
            }
        }
        return out;
    }

    void erase(uint32_t off) { take(off); }

    void clear()
    {
        slots_.clear();
        mask_ = 0;
        size_ = 0;
    }

private:
    size_t home(uint32_t off) const { return size_t((off >> 9) * 0x9E3779B97F4A7C15ull >> 32) & mask_; }

    void grow()
    {
        std::vector<Slot> old = std::move(slots_);
        slots_ = std::vector<Slot>(old.empty() ? 64 : old.size() * 2);
        mask_ = slots_.size() - 1;
        size_ = 0;
        for (Slot& s : old)
            if (s.off != 0)
                put(s.off, std::move(s.node));
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t size_ = 0;
};

}  // namespace xb::dbe
