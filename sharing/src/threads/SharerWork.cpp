/*
 * Creates the work object that a sharing thread runs: from the test factory when one is set,
 * otherwise from the sharing server with a new shared desktop.
 */
#include "glimra/threads/SharerWork.h"

#include <utility>

#include "FactoryOverride.h"
#include "glimra/interface/CaptureInterface.h"
#include "glimra/server/SharedDesktop.h"
#include "glimra/server/SharingServer.h"

namespace glimra {

namespace {

FactoryOverride<SharerWork::Factory> testFactory;

}  // namespace

std::unique_ptr<SharerWork> SharerWork::Create(CaptureInterface& capture, const std::string& desktopName)
{
    Factory factory = testFactory.Get();
    if (factory) return factory(capture, desktopName);
    // The lambda holds a reference to capture, which must live as long as the lambda can be
    // called.
    return SharingServer::CreateWork(capture, std::make_unique<SharedDesktop>(), desktopName,
                                     [&capture](unsigned long handle) { capture.OnCaptureConnectionDropped(handle); });
}

void SharerWork::SetFactoryForTesting(Factory factory)
{
    testFactory.Set(std::move(factory));
}

}  // namespace glimra
