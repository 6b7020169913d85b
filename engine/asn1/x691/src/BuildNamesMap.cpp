#include "x691/BuildNamesMap.h"

#include <cstdlib>

namespace x691 {

void BuildNamesMap(const ctl::String& names, NamesMap& map)
{
    ctl::String text = names;
    text.Trim();
    text += ' ';
    unsigned index = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t blank = text.find(' ', position);
        if (blank == ctl::String::npos)
            break;
        ctl::String word(text.substr(position, blank - position));
        word.Trim();
        ctl::String name = word;
        const std::size_t equals = word.find('=');
        if (equals != ctl::String::npos) {
            name = word.substr(0, equals);
            index = static_cast<unsigned>(std::atoi(word.c_str() + equals + 1));
        }
        ctl::String existing;
        if (!map.Find(index, existing))
            map.Put(index, name);
        ++index;
        position = blank + 1;
    }
}

namespace {

const NamesMap& NoNames()
{
    static const NamesMap none;
    return none;
}

}  // namespace

Names::Names() : map_(&NoNames()) {}

Names::Names(const char* text) : map_(&NoNames())
{
    if (text) {
        own_ = std::make_unique<NamesMap>();
        BuildNamesMap(ctl::String(text), *own_);
        map_ = own_.get();
    }
}

Names::Names(const Names& other)
    : map_(other.map_), own_(other.own_ ? std::make_unique<NamesMap>(*other.own_) : nullptr)
{
    if (own_)
        map_ = own_.get();
}

Names& Names::operator=(const Names& other)
{
    if (this != &other) {
        own_ = other.own_ ? std::make_unique<NamesMap>(*other.own_) : nullptr;
        map_ = own_ ? own_.get() : other.map_;
    }
    return *this;
}

void Names::Merge(const NamesMap& other)
{
    if (&other == map_)
        return;
    bool missing = false;
    ctl::String present;
    for (const auto& [index, name] : other) {
        if (!map_->Find(index, present)) {
            missing = true;
            break;
        }
    }
    if (!missing)
        return;
    // The shared table stays as it is: the merged names go into a table of
    // this object's own.
    auto merged = std::make_unique<NamesMap>();
    for (const auto& [index, name] : *map_)
        merged->Put(index, name);
    for (const auto& [index, name] : other) {
        if (!merged->Find(index, present))
            merged->Put(index, name);
    }
    own_ = std::move(merged);
    map_ = own_.get();
}

}  // namespace x691
