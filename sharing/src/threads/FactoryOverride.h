#pragma once

#include <mutex>
#include <utility>

namespace glimra {

// A factory that tests put in place of the library's own; read by every
// thread that starts.
template <typename Factory>
class FactoryOverride {
public:
    void Set(Factory factory)
    {
        std::lock_guard guard(lock_);
        factory_ = std::move(factory);
    }

    Factory Get()
    {
        std::lock_guard guard(lock_);
        return factory_;
    }

private:
    std::mutex lock_;
    Factory factory_;
};

}  // namespace glimra
