// What the model library reaches up for: the editor windows over a program's
// texts (the DLL definitions and the custom DazozEroru code) and the client
// library's password encoder. The library wires its standard host, over the
// editor library and the client library, when it is loaded; a program may
// pass its own host instead (one that derives from the standard host keeps
// what it does not change).
#pragma once

#include <cstdint>

#include <win/types.h>

class KXModelHost {
 public:
  virtual ~KXModelHost() = default;

  // Makes and shows an editor window over *buffer (malloc'd text the editor
  // replaces by a fresh copy when it copies back) and *open_flag (cleared when
  // the window closes), at a line (1-based; 0 the start). The window is
  // stored through *window. true when the window exists.
  virtual bool MakeEditorWindow(HWND parent, const char* caption, char** buffer, std::int32_t* open_flag,
                                void** window, int line) = 0;
  // Brings an open editor window to the front.
  virtual void ShowEditorWindow(void* window) = 0;
  // Copies an open editor's text back into its buffer.
  virtual void UpdateEditorBuffer(void* window) = 0;
  // Puts an open editor's caret at the start of a line (1-based).
  virtual void MoveEditorToLine(void* window, int line) = 0;
  // Closes an open editor window; its text is copied back first.
  virtual void CloseEditorWindow(void* window) = 0;

  // The 8-byte check value of a password row; false when it cannot be made
  // (the build then refuses to write the password in the clear).
  virtual bool EncryptPassword(const char* clear, unsigned char out[8]) = 0;
};

// The host over the editor library's script editor windows and the client
// library's encoder.
class KXModelStandardHost : public KXModelHost {
 public:
  bool MakeEditorWindow(HWND parent, const char* caption, char** buffer, std::int32_t* open_flag, void** window,
                        int line) override;
  void ShowEditorWindow(void* window) override;
  void UpdateEditorBuffer(void* window) override;
  void MoveEditorToLine(void* window, int line) override;
  void CloseEditorWindow(void* window) override;
  bool EncryptPassword(const char* clear, unsigned char out[8]) override;
};

// The one standard host of the process.
KXModelHost& StandardModelHost();

// Sets the host the library calls (null leaves the library without one: what
// needs it is then refused). The library starts with the standard host.
void qrbSetModelHost(KXModelHost* host);
KXModelHost* qrbModelHost();

// The start-up check of a program over the library: 0 when every seam of the
// library is wired; otherwise one message box (owner given) that names what
// is missing, and -1.
int qrbCheckModelHost(HWND owner);
// The text that check shows, empty when nothing is missing.
const char* qrbMissingModelSeams();
