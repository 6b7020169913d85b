#include "glimra/threads/ViewerWork.h"

#include <utility>

#include "FactoryOverride.h"

namespace glimra {

namespace {

// Stands in while this build has no viewer: the viewer thread runs until it
// is stopped, and the bytes that arrive wait unread.
class NoViewer : public ViewerWork {
public:
    void OnConnectionData(const platform::msgloop::Message&) override {}
};

FactoryOverride<ViewerWork::Factory> testFactory;

}  // namespace

std::unique_ptr<ViewerWork> ViewerWork::Create(DisplayInterface& display, unsigned long handle)
{
    Factory factory = testFactory.Get();
    if (factory) return factory(display, handle);
    return std::make_unique<NoViewer>();
}

void ViewerWork::SetFactoryForTesting(Factory factory)
{
    testFactory.Set(std::move(factory));
}

}  // namespace glimra
