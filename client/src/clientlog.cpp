/*
 * Holds one log file for the whole library and formats printf-style messages into it. Opening
 * closes an earlier log first; without an open file, writing returns at once. A countdown shared
 * by the calls decides when the file is flushed.
 */
#include "clientlog.h"

#include <corvala/paths.h>

#include <cstdarg>
#include <cstdio>

namespace kxc {
namespace {
FILE* g_file = nullptr;
int g_level = 0;
int g_interval = 0;
int g_counter = 0;
}  // namespace

void OpenClientLog(const std::string& folder, int level, int interval) {
  if (level <= 0) return;
  CloseClientLog();
  std::string path = winpath::ToLocal((folder + "CorvalaLog.txt").c_str());
  g_file = std::fopen(path.c_str(), "w");
  if (!g_file) return;
  g_level = level;
  g_interval = interval;
  g_counter = interval;
  WriteClientLog(1, "Start Logging -> Log Level:%d LogInterval:%d\n", level, interval);
}

void CloseClientLog() {
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
  g_level = 0;
}

bool ClientLogOpen() { return g_file != nullptr; }

void WriteClientLog(int level, const char* format, ...) {
  if (!g_file || g_level == 0) return;
  char buffer[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  if (level <= g_level) std::fputs(buffer, g_file);
  // The countdown also runs for messages the level filters out. With an interval of 2, each third
  // call flushes.
  if (g_counter > 0) {
    --g_counter;
  } else {
    g_counter = g_interval;
    std::fflush(g_file);
  }
}

}  // namespace kxc
