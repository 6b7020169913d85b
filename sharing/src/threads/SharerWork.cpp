#include "glimra/threads/SharerWork.h"

#include <utility>

#include "FactoryOverride.h"

namespace glimra {

namespace {

// Stands in while this build has no sharing server: it opens no connection,
// so every viewer is registered but never served.
class NoSharingServer : public SharerWork {
public:
    bool AddConnection(unsigned long) override { return false; }
    bool ProcessConnection(unsigned long, bool) override { return false; }
};

FactoryOverride<SharerWork::Factory> testFactory;

}  // namespace

std::unique_ptr<SharerWork> SharerWork::Create(const std::string& desktopName)
{
    Factory factory = testFactory.Get();
    if (factory) return factory(desktopName);
    return std::make_unique<NoSharingServer>();
}

void SharerWork::SetFactoryForTesting(Factory factory)
{
    testFactory.Set(std::move(factory));
}

}  // namespace glimra
