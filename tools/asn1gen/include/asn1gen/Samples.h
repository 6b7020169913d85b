#pragma once

// Support of the generated sample builder: the context that a sample is built
// in, the fillers of the codec's own kinds, and the registry of every
// generated type. Test infrastructure; the message types never use it.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "x691/Array.h"
#include "x691/ASNType.h"
#include "x691/BitString.h"
#include "x691/BMPString.h"
#include "x691/Boolean.h"
#include "x691/Choice.h"
#include "x691/ConstrainedString.h"
#include "x691/Enumeration.h"
#include "x691/Integer.h"
#include "x691/Null.h"
#include "x691/ObjectId.h"
#include "x691/OctetString.h"
#include "x691/PERStream.h"

namespace asn1gen {

class SampleContext;

// One alternative of a CHOICE: the index that selects it, its defined type
// (null for a codec kind), the fewest levels its sample needs, and whether it
// is still a stub.
struct Alternative {
    unsigned index;
    const char* type;
    int minDepth;
    bool stub;
};

// One generated type: how to make an empty value and fill a sample of it,
// how many samples it has, and the defined types it holds or selects.
struct SampleType {
    const char* name;
    unsigned variants;
    bool stub;
    std::unique_ptr<x691::ASNType> (*make)();
    void (*fill)(x691::ASNType& value, SampleContext& ctx);
    std::vector<std::string> children;
};

struct SampleModule {
    const char* name;
    std::vector<SampleType> types;
};

// Every module that a test registered; answers which types lead to which.
class SampleRegistry {
public:
    static SampleRegistry& Instance()
    {
        static SampleRegistry registry;
        return registry;
    }

    void Add(const SampleModule& module)
    {
        for (const auto& type : module.types)
            types_.emplace(type.name, &type);
        reach_.clear();
        distance_.clear();
    }

    const SampleType* Find(const std::string& name) const
    {
        const auto found = types_.find(name);
        return found == types_.end() ? nullptr : found->second;
    }

    // Whether a value of type `from` can hold a value of type `to` at some depth.
    bool Reaches(const std::string& from, const std::string& to)
    {
        auto found = reach_.find(from);
        if (found == reach_.end()) {
            std::set<std::string> seen;
            std::vector<std::string> open{from};
            while (!open.empty()) {
                const std::string name = open.back();
                open.pop_back();
                if (const SampleType* type = Find(name))
                    for (const auto& child : type->children)
                        if (seen.insert(child).second)
                            open.push_back(child);
            }
            found = reach_.emplace(from, std::move(seen)).first;
        }
        return found->second.count(to) != 0;
    }

    // Fewest steps from a value of type `from` down to one of type `to`
    // (0 for the type itself); INT_MAX where it cannot hold one.
    int Distance(const std::string& from, const std::string& to)
    {
        const auto key = from + "\n" + to;
        if (const auto found = distance_.find(key); found != distance_.end())
            return found->second;
        int steps = INT_MAX;
        std::set<std::string> seen{from};
        std::vector<std::string> level{from};
        for (int depth = 0; !level.empty() && steps == INT_MAX; ++depth) {
            std::vector<std::string> next;
            for (const auto& name : level) {
                if (name == to) {
                    steps = depth;
                    break;
                }
                if (const SampleType* type = Find(name))
                    for (const auto& child : type->children)
                        if (seen.insert(child).second)
                            next.push_back(child);
            }
            level = std::move(next);
        }
        distance_.emplace(key, steps);
        return steps;
    }

private:
    std::map<std::string, const SampleType*> types_;
    std::map<std::string, std::set<std::string>> reach_;
    std::map<std::string, int> distance_;
};

// Types that a sample leaves out where it may (an OPTIONAL component, an
// alternative among others) unless it needs one to reach its target, and
// whether the sample came to hold one all the same.
struct Departures {
    std::set<std::string> names;
    bool held = false;
};

// Where a sample is being built: the levels left for optional depth, the
// rotation of alternatives, the type that the sample must hold (with the
// variant of that type), if any, and the types it steers around.
class SampleContext {
public:
    SampleContext(int budget, unsigned variant, const char* target = nullptr, unsigned targetVariant = 0)
        : budget_(budget), rotation_(variant), target_(target ? target : ""), targetVariant_(targetVariant),
          optionals_(true)
    {
    }

    // A sample that leaves out every OPTIONAL component it may (variant 1 of a
    // SEQUENCE with optional components).
    void SetOptionals(bool on) { optionals_ = on; }
    void SetDepartures(Departures* departures) { departures_ = departures; }
    bool TargetPlaced() const { return target_.empty() || placed_; }
    unsigned Rotation() { return rotation_++; }

    // Whether an OPTIONAL component or addition of that type goes in.
    bool WantOptional(int minDepth, const char* type)
    {
        if (Steers(type))
            return true;
        return optionals_ && minDepth <= budget_ && !Avoids(type);
    }

    // The index of the alternative to select.
    unsigned Choose(const char* self, const Alternative* alternatives, unsigned count)
    {
        return alternatives[ChoosePosition(self, alternatives, count)].index;
    }

private:
    unsigned ChoosePosition(const char* self, const Alternative* alternatives, unsigned count)
    {
        std::vector<unsigned> usable;
        for (unsigned i = 0; i < count; ++i)
            if (!alternatives[i].stub)
                usable.push_back(i);
        if (usable.empty())
            return 0;
        if (!placed_ && target_ == self) {
            placed_ = true;
            return usable[targetVariant_ % usable.size()];
        }
        std::vector<unsigned> kept;
        for (unsigned i : usable)
            if (!Avoids(alternatives[i].type) || Steers(alternatives[i].type))
                kept.push_back(i);
        if (!kept.empty())
            usable = std::move(kept);
        // Towards the target the shortest way: an alternative that reaches it
        // only through a cycle of the module would lead round that cycle. An
        // alternative of a type that is being filled further out leads round
        // one too (a generic parameter's value holding generic parameters,
        // while the parameter reaches the target through a later component).
        int nearest = -1;
        int nearestDistance = INT_MAX;
        for (unsigned i : usable) {
            if (!Steers(alternatives[i].type) || Filling(alternatives[i].type))
                continue;
            const int distance = SampleRegistry::Instance().Distance(alternatives[i].type, target_);
            if (distance < nearestDistance) {
                nearest = static_cast<int>(i);
                nearestDistance = distance;
            }
        }
        if (nearest >= 0)
            return static_cast<unsigned>(nearest);
        unsigned pick = usable[Rotation() % usable.size()];
        if (alternatives[pick].minDepth > budget_)
            for (unsigned i : usable)
                if (alternatives[i].minDepth < alternatives[pick].minDepth)
                    pick = i;
        return pick;
    }

public:
    // Number of elements for a list: two within the budget, else the fewest
    // its SIZE allows; one at least where the list leads to the target.
    std::size_t ListSize(const x691::Array& list, int elementDepth, const char* elementType)
    {
        const bool sized = list.GetConstraintType() != x691::Unconstrained;
        const std::uint32_t lower = sized ? static_cast<std::uint32_t>(std::max(list.GetLowerBound(), 0)) : 0;
        const std::uint32_t upper =
            sized && list.GetConstraintType() != x691::PartiallyConstrained
                ? static_cast<std::uint32_t>(list.GetUpperBound())
                : UINT32_MAX;
        std::uint32_t n = elementDepth <= budget_ && optionals_ ? 2 : lower;
        if (Steers(elementType))
            n = std::max<std::uint32_t>(n, 1);
        return std::clamp(n, lower, std::max(lower, upper));
    }

    // Entered for every constructed value the sample builds; a CHOICE target
    // is placed when its alternative is chosen, any other on entry.
    void Enter(const char* self, bool choice)
    {
        --budget_;
        path_.push_back(self);
        if (!placed_ && !choice && target_ == self)
            placed_ = true;
        if (Avoids(self))
            departures_->held = true;
    }
    void Leave()
    {
        ++budget_;
        path_.pop_back();
    }

private:
    // Whether a value of that type is being filled at an outer level.
    bool Filling(const char* type) const
    {
        return type != nullptr && std::find(path_.begin(), path_.end(), type) != path_.end();
    }

    // Whether a value of that type must be built to reach the target.
    bool Steers(const char* type)
    {
        if (placed_ || target_.empty() || type == nullptr)
            return false;
        return target_ == type || SampleRegistry::Instance().Reaches(type, target_);
    }

    bool Avoids(const char* type) const
    {
        return departures_ != nullptr && type != nullptr && departures_->names.count(type) != 0;
    }

    int budget_;
    unsigned rotation_;
    std::string target_;
    unsigned targetVariant_;
    bool optionals_;
    bool placed_ = false;
    std::vector<std::string> path_;
    Departures* departures_ = nullptr;
};

// Spends one level of the budget while a constructed value is being filled.
class SampleLevel {
public:
    SampleLevel(SampleContext& ctx, const char* self, bool choice) : ctx_(ctx) { ctx_.Enter(self, choice); }
    ~SampleLevel() { ctx_.Leave(); }
    SampleLevel(const SampleLevel&) = delete;
    SampleLevel& operator=(const SampleLevel&) = delete;

private:
    SampleContext& ctx_;
};

// Fillers of the codec's kinds: values inside the constraints the value holds.
inline std::uint32_t SampleLength(const x691::ASNConstrainedType& value, std::uint32_t wanted)
{
    if (value.GetConstraintType() == x691::Unconstrained)
        return wanted;
    const auto lower = static_cast<std::uint32_t>(std::max(value.GetLowerBound(), 0));
    if (value.GetConstraintType() == x691::PartiallyConstrained)
        return std::max(lower, wanted);
    const auto upper = static_cast<std::uint32_t>(value.GetUpperBound());
    return std::clamp(wanted, lower, std::max(lower, upper));
}

inline void FillValue(x691::Null&, SampleContext&) {}

inline void FillValue(x691::Boolean& value, SampleContext& ctx) { value.SetValue(ctx.Rotation() % 2 == 0); }

inline void FillValue(x691::Integer& value, SampleContext& ctx)
{
    const unsigned pick = ctx.Rotation() % 3;
    if (value.GetConstraintType() == x691::Unconstrained) {
        value.SetValue(pick == 0 ? 4660 : pick == 1 ? -129 : 0);
        return;
    }
    const int lower = value.GetLowerBound();
    if (pick == 0)
        value.SetValue(lower);
    else if (pick == 1 && value.GetConstraintType() != x691::PartiallyConstrained)
        value.SetValue(value.GetUpperBound());
    else
        value.SetValue(lower + 1);
}

inline void FillValue(x691::Enumeration& value, SampleContext& ctx)
{
    value.SetValue(ctx.Rotation() % (value.GetHighestRootValue() + 1));
}

inline void FillValue(x691::ObjectId& value, SampleContext& ctx)
{
    value.SetValue(ctx.Rotation() % 2 == 0 ? "0.0.8.2250.0.2" : "1.2.840.113549.1");
}

inline void FillValue(x691::OctetString& value, SampleContext&)
{
    std::vector<std::uint8_t> octets(SampleLength(value, 3));
    for (std::size_t i = 0; i < octets.size(); ++i)
        octets[i] = static_cast<std::uint8_t>(0xA0 + i);
    value.SetValue(octets.data(), static_cast<std::uint32_t>(octets.size()));
}

inline void FillValue(x691::BitString& value, SampleContext&)
{
    const std::uint32_t n = SampleLength(value, 5);
    value.SetSize(n);
    for (std::uint32_t i = 0; i < n; i += 2)
        value.SetBit(i, true);
}

inline void FillValue(x691::ConstrainedString& value, SampleContext&)
{
    // Readable characters where the alphabet permits them, else its first ones.
    static const char kPreferred[] = "abc123xyz#*,ABC 789";
    const auto& alphabet = value.GetAlphabet();
    std::string text;
    const std::uint32_t n = SampleLength(value, 3);
    for (std::uint32_t i = 0; i < n && alphabet.size > 0; ++i) {
        char c = static_cast<char>(alphabet.data[i % alphabet.size]);
        for (std::size_t k = 0; k + 1 < sizeof kPreferred; ++k) {
            const char candidate = kPreferred[(i + k) % (sizeof kPreferred - 1)];
            if (value.IsPermitted(static_cast<unsigned char>(candidate))) {
                c = candidate;
                break;
            }
        }
        text.push_back(c);
    }
    value.SetValue(text.c_str());
}

inline void FillValue(x691::BMPString& value, SampleContext&)
{
    ctl::Vector<unsigned short> characters;
    const std::uint32_t n = SampleLength(value, 3);
    for (std::uint32_t i = 0; i < n; ++i)
        characters.Add(i == 1 ? 0x20AC : static_cast<unsigned short>('A' + i));
    value.SetValue(characters);
}

// A value of a codec kind whose class is only known at run time.
inline void FillAny(x691::ASNType& value, SampleContext& ctx)
{
    if (auto* v = dynamic_cast<x691::Integer*>(&value))
        FillValue(*v, ctx);
    else if (auto* v = dynamic_cast<x691::Boolean*>(&value))
        FillValue(*v, ctx);
    else if (auto* v = dynamic_cast<x691::Enumeration*>(&value))
        FillValue(*v, ctx);
    else if (auto* v = dynamic_cast<x691::ObjectId*>(&value))
        FillValue(*v, ctx);
    else if (auto* v = dynamic_cast<x691::OctetString*>(&value))
        FillValue(*v, ctx);
    else if (auto* v = dynamic_cast<x691::BitString*>(&value))
        FillValue(*v, ctx);
    else if (auto* v = dynamic_cast<x691::ConstrainedString*>(&value))
        FillValue(*v, ctx);
    else if (auto* v = dynamic_cast<x691::BMPString*>(&value))
        FillValue(*v, ctx);
}

// A sample of the type with that variant, or null for a stub. With a target,
// the sample is steered to hold a value of the target type (of the target
// variant) somewhere inside. With departures, it leaves their types out where
// it can, and notes whether it holds one.
inline std::unique_ptr<x691::ASNType> MakeSample(const SampleType& type, unsigned variant, int budget = 4,
                                                 const char* target = nullptr, unsigned targetVariant = 0,
                                                 Departures* departures = nullptr)
{
    if (type.fill == nullptr)
        return nullptr;
    auto value = type.make();
    SampleContext ctx(budget, variant, target ? target : type.name, target ? targetVariant : variant);
    ctx.SetOptionals(type.variants != 2 || variant % 2 == 0 || target != nullptr);
    ctx.SetDepartures(departures);
    type.fill(*value, ctx);
    return value;
}

// The PER octets of a value; *failed tells whether the encoder refused it.
inline std::vector<std::uint8_t> EncodePER(x691::ASNType& value, bool aligned, bool* failed)
{
    x691::PERStream stream(aligned);
    value.Encode(stream);
    stream.CompleteEncoding();
    *failed = stream.Failed();
    return {stream.data, stream.data + stream.size};
}

}  // namespace asn1gen
