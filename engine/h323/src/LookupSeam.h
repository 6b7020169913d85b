#pragma once

#include <functional>

namespace h323 {

class H323Connection;

namespace detail {

// Called by LookupAndLockConnection between leaving the endpoint lock and
// locking the connection it found (empty: nothing); tests set it to end the
// call in that gap. Set it only while no lookup runs.
std::function<void(H323Connection&)>& LookupSeam();

}  // namespace detail
}  // namespace h323
