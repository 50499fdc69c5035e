// The system's codes for what a connection to a box can meet, as os_error_text knows them.
#pragma once

#include <cerrno>

namespace kestrin {

#ifdef _WIN32
constexpr int kRefused = 10061;          // WSAECONNREFUSED
constexpr int kReceiveTimedOut = 10060;  // WSAETIMEDOUT
#else
constexpr int kRefused = ECONNREFUSED;
constexpr int kReceiveTimedOut = EAGAIN;  // what a receive time-out gives on Linux
#endif

}  // namespace kestrin
