#pragma once

#include "glimra/region/Region.h"

namespace glimra {

// Receives reports of screen changes: regions whose pixels are new, and
// regions whose pixels are the pixels at region - delta, moved.
class ChangeSink {
public:
    virtual ~ChangeSink() = default;
    virtual void AddChanged(const Region& region) = 0;
    virtual void AddCopied(const Region& region, const Point& delta) = 0;
};

}  // namespace glimra
