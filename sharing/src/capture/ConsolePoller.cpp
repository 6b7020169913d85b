#include "glimra/capture/ConsolePoller.h"

#include <string>

#include "glimra/capture/ClippedChangeSink.h"
#include "glimra/capture/TopLevelStack.h"
#include "glimra/region/Region.h"

namespace glimra {

bool ConsolePoller::Poll()
{
    ClippedChangeSink* sink = Sink();
    if (sink == nullptr) return false;
    Region consoles, others;
    const std::vector<unsigned long> stack = StackedTopLevelWindows(Connection());
    // Topmost first, so that each console loses what lies above it.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        WindowGeometry geometry;
        std::string className;
        // A window that has vanished meanwhile counts for nothing.
        if (!ReadWindowGeometry(Connection(), *it, geometry) || !geometry.viewable || geometry.window.IsEmpty()) continue;
        if (!ReadWindowClass(Connection(), *it, className)) continue;
        const Region area(geometry.window);
        if (className == "tty" || className == "ConsoleWindowClass") {
            consoles.AssignUnion(area.Subtract(others));
        } else {
            others.AssignUnion(area);
        }
    }
    sink->AddChanged(consoles);
    return false;
}

}  // namespace glimra
