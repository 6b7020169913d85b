#pragma once

#include "region/Region.h"

// What one update carries: new pixels, and one copy with its delta.
struct UpdateInfo {
    Region changed;
    Region copied;
    Point delta;
};
