#pragma once

#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/PageDocument.h"

// What the generated pages show, read afresh from the engine at each call.
// A value the engine does not give reads empty or false: a missing user
// leaves the name empty, and a department the engine does not deliver is left
// out.
namespace PageDocument {

StatusFacts ReadStatus(const engine::EngineRef<corvexapi::ICorvex>& corvex);
UserCard ReadUserCard(const engine::EngineRef<corvexapi::IUserData>& user);
// The signed-in user's status object (through the root's home connection).
engine::EngineRef<corvexapi::IStatus> StatusOf(const engine::EngineRef<corvexapi::ICorvex>& corvex);

// Walks the 1-based positions 1..count of an engine list, calling `visit`
// (position) -> whether the engine delivered that item. A list whose count
// runs past what the engine delivers is cut short once kMissingInARow
// positions in a row were not delivered, so that a wrong count cannot keep
// the window busy.
inline constexpr int kMissingInARow = 16;
template <class Visit>
void ForEachPosition(int count, Visit visit)
{
    int missing = 0;
    for (int position = 1; position <= count && missing < kMissingInARow; ++position) {
        missing = visit(position) ? 0 : missing + 1;
    }
}

}  // namespace PageDocument
