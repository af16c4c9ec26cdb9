/*
 * Answers whether a process holds a listening IPv4 port by taking a snapshot of the system's
 * listener table and scanning its rows for a matching port and owner.
 */
#include "core/platform/windows/tcp_listener_owner.h"

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <vector>

namespace tarnek::windows {

bool tcpListenerOwnedBy(unsigned long pid, unsigned short port) {
  DWORD size = 0;
  if (GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0) !=
      ERROR_INSUFFICIENT_BUFFER) {
    return false;
  }
  for (int tries = 0; tries < 3; ++tries) {
    std::vector<unsigned char> buffer(size);
    auto* table = reinterpret_cast<MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    // When the buffer is too small, this call also updates size, so the next try allocates enough
    // for the grown table.
    const DWORD status = GetExtendedTcpTable(table, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
    if (status == ERROR_INSUFFICIENT_BUFFER) continue;  // the table grew in between
    if (status != NO_ERROR) return false;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_PID& row = table->table[i];
      // The port sits in network byte order in the low 16 bits: 443 (0x01BB) reads as 0xBB01 until
      // swapped.
      const unsigned short localPort = ntohs(static_cast<unsigned short>(row.dwLocalPort));
      if (localPort == port && row.dwOwningPid == pid) return true;
    }
    return false;
  }
  return false;
}

}  // namespace tarnek::windows
