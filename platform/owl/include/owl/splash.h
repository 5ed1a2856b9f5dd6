// A start-up window: a picture with an optional text line and progress gauge
// under it, closed by its time-out.
#pragma once
#include <owl/window.h>

#include <string>

class TSplashWindow : public TWindow {
 public:
  enum TStyle : unsigned {
    None = 0x0000,
    ShrinkToFit = 0x0001,   // the window takes the picture's size when that is smaller
    MakeGauge = 0x0002,     // a progress gauge
    CaptureMouse = 0x0004,  // a click closes the window
    MakeStatic = 0x0008,    // a text line
  };
  // The bitmap stays the caller's. timeOut in milliseconds (0: stays until
  // closed).
  TSplashWindow(HBITMAP picture, int width, int height, unsigned style = None, UINT timeOut = 0,
                const char* title = nullptr, TModule* module = nullptr);
  ~TSplashWindow() override;
  const char* GetClassName() override { return "OwlSplashWindow"; }
  bool Create() override;
  bool Find(TEventInfo& ev) override;
  void SetText(const char* text);
  void SetPercent(int percent);
  int GetPercent() const { return percent_; }
  const std::string& GetText() const { return text_; }
  unsigned GetStyle() const { return style_; }
  // The parts of the client area (empty when the style has no such part).
  TRect PictureRect() const;
  TRect TextRect() const;
  TRect GaugeRect() const;

 private:
  void Paint(HDC dc);
  HBITMAP picture_;
  unsigned style_;
  UINT timeOut_;
  std::string text_;
  int percent_ = 0;
};
