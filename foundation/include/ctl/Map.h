#pragma once

#include <cstddef>
#include <map>

namespace ctl {

// An ordered map with its entry count; iteration runs in ascending key order.
// Pointer values are not deleted by the map.
template <typename K, typename V>
class Map {
    using Entries = std::map<K, V>;

public:
    // An iteration position; false once the last entry has been passed.
    class Position {
    public:
        Position() = default;
        explicit operator bool() const { return valid_; }

    private:
        friend class Map;
        Position(typename Entries::iterator it, bool valid) : it_(it), valid_(valid) {}
        typename Entries::iterator it_{};
        bool valid_ = false;
    };

    virtual ~Map() = default;

    // True and the value when the key is present; the output is untouched otherwise.
    bool Find(const K& key, V& value) const
    {
        const auto it = entries_.find(key);
        if (it == entries_.end())
            return false;
        value = it->second;
        return true;
    }

    // Stores the value; a new key adds one entry, an existing one has its value replaced.
    void Put(const K& key, const V& value) { entries_.insert_or_assign(key, value); }

    // Erases the key when present.
    void Remove(const K& key) { entries_.erase(key); }

    void RemoveAll() { entries_.clear(); }

    std::size_t Count() const { return entries_.size(); }

    // The position of the smallest key, or none for an empty map.
    Position First() { return Position(entries_.begin(), !entries_.empty()); }

    // The value at the position; the position moves to the next key, or becomes
    // none after the last entry. The position must not be none.
    V& Next(Position& position)
    {
        V& value = position.it_->second;
        ++position.it_;
        position.valid_ = position.it_ != entries_.end();
        return value;
    }

    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

protected:
    Entries entries_;
};

}  // namespace ctl
