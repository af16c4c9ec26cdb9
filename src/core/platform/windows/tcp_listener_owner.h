#pragma once

namespace tarnek::windows {

// True when the IPv4 TCP table lists a listener on `port` owned by process `pid`.
bool tcpListenerOwnedBy(unsigned long pid, unsigned short port);

}  // namespace tarnek::windows
