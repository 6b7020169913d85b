#pragma once

#include <cstdint>

#include "ctl/String.h"

namespace ctl {

// Starts the socket library for one more user (the engine and the call stack
// each start and stop it). Always true here: the system needs no start.
bool StartupNetwork(int version);
// Stops it for one user; the last stop also stops every socket watch thread.
// False when nobody had started it.
bool CleanupNetwork();

// Writes the dotted text of the name's first IPv4 address; false, and the
// output unchanged, when the name does not resolve.
bool ResolveHostAddress(const String& hostName, String& address);
// The network-order address of dotted text; all bits set for anything else.
std::uint32_t InetAddr(const String& address);
// The computer's name (at most 255 characters); empty when the system cannot say.
void GetComputerName(String& name);
// Milliseconds on a steady clock, wrapping at 32 bits.
std::uint32_t GetTickCount();

}  // namespace ctl
