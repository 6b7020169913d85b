#pragma once

#include "glimra/region/Region.h"

namespace glimra {

// What one update carries: new pixels, and one copy with its delta.
struct UpdateInfo {
    Region changed;
    Region copied;
    Point delta;
};

}  // namespace glimra
