// Driving the designer on a private X server from inside the test process:
// its messages run while xdotool sends the input.
#pragma once
#include <windows.h>

#include <owl/module.h>

#include <string>

#include "xserver.h"

namespace xtest {

// Runs the designer's messages for a while (the X input arrives then), as
// the program's own loop does: the frame's accelerators first.
inline void PumpMessages(int milliseconds = 300) {
  const DWORD end = GetTickCount() + DWORD(milliseconds);
  MSG m;
  while (GetTickCount() < end) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (TApplication::ProcessAppMsg(m)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    Sleep(10);
  }
}

// Runs xdotool with the arguments while the designer runs its messages (a
// press may start a loop of its own that waits for the release).
inline void Xdotool(const XServer& server, const std::string& args) {
  Process xdotool({"/bin/sh", "-c", "exec xdotool " + args}, {"DISPLAY=" + server.Display()});
  const DWORD end = GetTickCount() + 15000;
  while (xdotool.Running() && GetTickCount() < end) PumpMessages(20);
  PumpMessages(300);
}

inline std::string At(POINT p) { return " mousemove " + std::to_string(p.x) + " " + std::to_string(p.y); }

}  // namespace xtest
