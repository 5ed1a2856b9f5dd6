// "BITBUTTON", the tool-bar's image push (or toggle) button, and KXToolBar,
// which keeps twelve of them in step with the designer's command states.
#pragma once
#include <windows.h>

#include <kx/uihost.h>

#include <functional>

// The creation parameter of a button.
struct BitButtonParams {
  LONG image;    // index in the tool-bar image strip
  HFONT font;    // label font, null for the system font
  LONG tenths;   // share of the inner width given to the image; 0 means 5
};

// The state block kept in the window's user data.
struct BitButtonState {
  LONG image;
  HBITMAP secondImage;  // a down toggle button's image; deleted with the window
  HFONT font;
  DWORD flags;          // BBS_UP, BBS_DOWN, BBS_DISABLED
  RECT imageRect;
  RECT labelRect;
};
#define BBS_UP 0x1
#define BBS_DOWN 0x2
#define BBS_DISABLED 0x4
#define BBS_TOGGLE 0x0001  // window style bit: toggle button

// Notification codes (high word of WM_COMMAND's first parameter).
#define BBN_CLICKED 0
#define BBN_DOWN 1
#define BBN_UP 2
#define BBN_HOVER 3

#define BITBUTTON_IMAGE_STRIP 1001

BOOL BitButtonInit();
ATOM RegisterBitButtonClass();
LRESULT CALLBACK BitButtonWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
void BitButtonLayout(HWND hWnd, BitButtonState* pState, int nTenths);
BitButtonState* BitButtonGetState(HWND hWnd);

class KXToolBar : public KXCmdInterface {
 public:
  KXToolBar() = default;
  ~KXToolBar() override = default;
  void UpdateCommands() override;
  void UpdateButton(int nCommandId);
  BOOL IsButtonEnabled(int nCommandId);
  void SetButtonEnabled(int nCommandId, BOOL bEnabled);
  HWND GetButton(int nCommandId);
  HWND GetOwnerHandle();
  void SetOwner(HWND hOwner) {
    m_hOwner = hOwner;
    m_ownerHandle = nullptr;
  }
  // The owner as a platform window object (anything with GetHandle()): its
  // handle is read at each use, so the owner may be set before its window
  // is created.
  template <class Window>
  void SetOwner(Window* pWindow) {
    m_hOwner = nullptr;
    m_ownerHandle = nullptr;
    if (pWindow) m_ownerHandle = [pWindow] { return HWND(pWindow->GetHandle()); };
  }

  static const int kCommands[12];
  HWND m_hOwner = nullptr;

 private:
  std::function<HWND()> m_ownerHandle;
};
