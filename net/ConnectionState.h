// ConnectionState: where a connection is, for a terminal's connection and
// the SFTP explorer's alike; the window half, the tab icons and the
// command states read the same record. The numbers are those of message
// 11026's lParam, which a window checks before it takes one.
#pragma once
#include <cstdint>

enum class ConnectionState : int32_t { Idle = 0, Connecting = 1, Connected = 2 };
