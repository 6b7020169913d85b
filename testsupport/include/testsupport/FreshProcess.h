#pragma once

namespace testsupport {

// For a case that needs what only a new process has (a device of the code
// under test that opens once per process and never again): runs the current
// case again, alone, in a new process of this program, and takes over its
// outcome (a failure or a skip there is one here). True in the process that
// asked, whose case is then done; false in the new process, which runs the
// case's body. A case starts with
//     if (testsupport::RanInAFreshProcess()) return;
// so it passes alike when the whole program runs in one process and when each
// case gets a process of its own.
bool RanInAFreshProcess();

}  // namespace testsupport
