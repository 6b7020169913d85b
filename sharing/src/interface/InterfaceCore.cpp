#include "glimra/interface/InterfaceCore.h"

#include <atomic>

#include "glimra/interface/CriticalException.h"

namespace glimra {

namespace {

std::atomic<InterfaceCore*> recorded{nullptr};

void Record(InterfaceCore* object)
{
    InterfaceCore* none = nullptr;
    if (!recorded.compare_exchange_strong(none, object)) throw CriticalException(InterfaceCore::kSecondInterfaceObject, 0);
}

}  // namespace

InterfaceCore::InterfaceCore()
{
    Record(this);
}

// A copy is an interface object of its own and obeys the one-object rule
// like any other; the engine never copies them.
InterfaceCore::InterfaceCore(const InterfaceCore&) : InterfaceCore() {}

InterfaceCore::~InterfaceCore()
{
    InterfaceCore* self = this;
    recorded.compare_exchange_strong(self, nullptr);
}

InterfaceCore* InterfaceCore::Recorded()
{
    return recorded.load();
}

}  // namespace glimra
