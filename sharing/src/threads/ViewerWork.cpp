/*
 * Creates the work object for a viewer thread, from the test factory if one is set, otherwise from
 * the main display.
 */
#include "glimra/threads/ViewerWork.h"

#include <utility>

#include "FactoryOverride.h"
#include "glimra/interface/DisplayInterface.h"
#include "glimra/viewer/MainDisplayThread.h"

namespace glimra {

namespace {

FactoryOverride<ViewerWork::Factory> testFactory;

}  // namespace

std::unique_ptr<ViewerWork> ViewerWork::Create(DisplayInterface& display, unsigned long handle)
{
    // Get returns a copy, so the factory runs without the lock held.
    Factory factory = testFactory.Get();
    if (factory) return factory(display, handle);
    return CreateMainDisplayWork(display, handle);
}

void ViewerWork::SetFactoryForTesting(Factory factory)
{
    testFactory.Set(std::move(factory));
}

}  // namespace glimra
