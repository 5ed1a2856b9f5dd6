// The client log "CorvalaLog.txt": numbered levels (1 errors, 2 calls and
// their arguments, 3 details), a configured level and a flush interval.
#pragma once
#include <string>

namespace kxc {

// Creates (or empties) the log in `folder` when level > 0; without a file
// the library runs unlogged.
void OpenClientLog(const std::string& folder, int level, int interval);
void CloseClientLog();
bool ClientLogOpen();
// printf-style; at most 1,024 characters a message.
void WriteClientLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// What stands in a log line for a secret (context ids, credentials).
inline constexpr const char* kHidden = "(hidden)";

}  // namespace kxc
