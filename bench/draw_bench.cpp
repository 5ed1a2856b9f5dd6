// The drawing layer against raw QPainter on one designer page: a 1600x1200
// client with 2,000 icons by BitBlt, 2,000 masked icons through an image
// list, 3,000 goto polylines, 1,000 rubber-band lines in R2_NOTXORPEN, 2,000
// labels by DrawTextA and 2,000 selection frames. Each kind is timed through
// the layer (inside one WM_PAINT) and with QPainter on a QImage in the same
// run; the table at the end gives the ratio of each pair.
#include <benchmark/benchmark.h>
#include <windows.h>
#include <win/qtext.h>
#include <win/uiqt.h>

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1600, kH = 1200, kIcon = 40;

// x and y are the icon's top left corner; the label, frame, masked icon and goto start are all
// offset from it.
struct Block {
  int x, y;
  int tx, ty;  // the end of its goto line
  std::string label;
};

// A page is every kind but the mask pair and the stretch; page_norop also
// leaves out the raster-op lines, which Qt draws slowly.
enum Kind { kClear, kBlit, kMasked, kMaskPair, kGoto, kRubber, kLabels, kFrames, kStretch, kPage, kPageNoRop, kKinds };
// Indexed by Kind, so the order here has to follow the enum: kGoto is 4 and finds "goto". The run
// labels and the final table both read it.
const char* const kNames[kKinds] = {"clear",  "blit",   "masked",  "mask_pair", "goto",      "rubber",
                                    "labels", "frames", "stretch", "page",      "page_norop"};

// Shared by the benchmarks and the window procedure. WM_PAINT carries no arguments, so a benchmark
// stores kind and cull here before it invalidates, and PageProc reads them back.
struct Scene {
  std::vector<Block> blocks;
  HWND hwnd = nullptr;
  HDC iconDc = nullptr, maskDc = nullptr;
  HBITMAP icon = nullptr, mask = nullptr;
  HIMAGELIST list = nullptr;
  HFONT font = nullptr;
  HPEN gotoPen = nullptr, bandPen = nullptr;
  HBRUSH frameBrush = nullptr, white = nullptr;
  // The same in Qt's terms.
  QImage qIcon, qMask, qMasked, qTarget;
  QFont qFont;
  int kind = kPage;
  bool cull = false;  // draw only what meets rcPaint
};

Scene& S() {
  static Scene s;
  return s;
}

// An icon: a filled disc on a magenta background (the mask colour).
QImage IconImage() {
  QImage img(kIcon, kIcon, QImage::Format_RGB32);
  img.fill(qRgb(255, 0, 255));
  QPainter p(&img);
  p.setPen(Qt::black);
  p.setBrush(QColor(30, 120, 200));
  p.drawEllipse(4, 4, kIcon - 9, kIcon - 9);
  // The painter has to let go of the image before it is returned.
  p.end();
  return img;
}

// Copies the image pixel by pixel through a memory DC. Every pixel is set, so the bitmap's
// undefined initial contents do not matter.
HBITMAP BitmapOf(const QImage& img, bool mono) {
  HBITMAP bm = CreateBitmap(img.width(), img.height(), 1, mono ? 1 : 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      QRgb p = img.pixel(x, y);
      // QRgb keeps red in the high colour byte and COLORREF in the low one, so the channels are
      // repacked.
      SetPixel(dc, x, y, RGB(qRed(p), qGreen(p), qBlue(p)));
    }
  // A bitmap can be selected into one DC at a time; this frees it for the caller's own DC.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bm;
}

// Edges are half open, so rectangles that merely touch do not meet: with paint.left 700, x 660 and
// w 40 give 700 > 700, which is false.
bool Meets(const RECT& paint, int x, int y, int w, int h) {
  return x < paint.right && x + w > paint.left && y < paint.bottom && y + h > paint.top;
}

void DrawKind(HDC dc, int kind, const RECT& paint, bool cull) {
  Scene& s = S();
  // A single kind asks for itself alone. For kPage this answers yes to all but the mask pair and
  // the stretch; kPageNoRop also says no to kRubber. QtKind repeats the same test, and the two
  // must stay equal for the ratios to mean anything.
  auto want = [&](int k) {
    return kind == k || ((kind == kPage || kind == kPageNoRop) && k != kMaskPair && k != kStretch &&
                         !(kind == kPageNoRop && k == kRubber));
  };
  if (want(kClear)) {
    RECT all{0, 0, kW, kH};
    FillRect(dc, &all, s.white);
  }
  // The cull box runs from x-2 to x+120 and from y-2 to y+82. That takes in the frame's left edge,
  // the label's right edge at x+120 and the masked icon's bottom at y+60.
  for (const Block& b : s.blocks) {
    // The block's icon, masked icon, label and frame.
    if (cull && !Meets(paint, b.x - 2, b.y - 2, 122, kIcon * 2 + 4)) continue;
    if (want(kBlit)) BitBlt(dc, b.x, b.y, kIcon, kIcon, s.iconDc, 0, 0, SRCCOPY);
    if (want(kMasked)) ImageList_Draw(s.list, 0, dc, b.x + 20, b.y + 20, ILD_TRANSPARENT);
    // The order matters. ANDing the mask keeps the page where the mask is white and blackens the
    // disc; ORing then adds the icon, whose black surround changes nothing.
    if (want(kMaskPair)) {
      BitBlt(dc, b.x, b.y, kIcon, kIcon, s.maskDc, 0, 0, SRCAND);
      BitBlt(dc, b.x, b.y, kIcon, kIcon, s.iconDc, 0, 0, SRCPAINT);
    }
    if (want(kStretch)) StretchBlt(dc, b.x, b.y, 60, 60, s.iconDc, 0, 0, kIcon, kIcon, SRCCOPY);
    if (want(kLabels)) {
      RECT r{b.x, b.y + kIcon, b.x + 120, b.y + kIcon + 14};
      DrawTextA(dc, b.label.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT);
    }
    if (want(kFrames)) {
      // Right and bottom are exclusive, so the frame is 44 pixels wide, from x-2 to x+41.
      RECT r{b.x - 2, b.y - 2, b.x + kIcon + 2, b.y + kIcon + 2};
      FrameRect(dc, &r, s.frameBrush);
    }
  }
  if (want(kGoto)) {
    SelectObject(dc, s.gotoPen);
    SetROP2(dc, R2_COPYPEN);
    // 2,000 blocks give 3,000 lines: from i = 2000 on, the index wraps to block 0 again and off
    // becomes 7, which shifts the second line of a block off its first.
    for (size_t i = 0; i < s.blocks.size() * 3 / 2; ++i) {
      const Block& b = s.blocks[i % s.blocks.size()];
      int off = int(i / s.blocks.size()) * 7;
      POINT pts[4] = {{b.x + kIcon / 2, b.y + kIcon + off},
                      {b.x + kIcon / 2, (b.y + b.ty) / 2 + off},
                      {b.tx, (b.y + b.ty) / 2 + off},
                      {b.tx, b.ty}};
      if (cull && !Meets(paint, std::min(b.x, b.tx), std::min(b.y, b.ty), std::abs(b.tx - b.x) + kIcon,
                         std::abs(b.ty - b.y) + kIcon + off))
        continue;
      Polyline(dc, pts, 4);
    }
  }
  if (want(kRubber)) {
    SelectObject(dc, s.bandPen);
    // With a black pen this mode inverts whatever lies under the line, so the result depends on
    // what was drawn before.
    SetROP2(dc, R2_NOTXORPEN);
    for (size_t i = 0; i < s.blocks.size() / 2; ++i) {
      const Block& b = s.blocks[i];
      if (cull && !Meets(paint, std::min(b.x, b.tx), std::min(b.y, b.ty), std::abs(b.tx - b.x) + 1,
                         std::abs(b.ty - b.y) + 1))
        continue;
      MoveToEx(dc, b.x, b.y, nullptr);
      LineTo(dc, b.tx, b.ty);
    }
    // Put back so that later drawing in this DC does not go on inverting.
    SetROP2(dc, R2_COPYPEN);
  }
}

LRESULT CALLBACK PageProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    // Font and background mode are chosen again for each paint, as a DC from BeginPaint starts
    // with its defaults.
    SelectObject(dc, S().font);
    SetBkMode(dc, TRANSPARENT);
    DrawKind(dc, S().kind, ps.rcPaint, S().cull);
    EndPaint(h, &ps);
    return 0;
  }
  // Claims the background is erased, which leaves kClear's FillRect as the one fill that gets
  // timed.
  if (m == WM_ERASEBKGND) return 1;
  return DefWindowProcA(h, m, wp, lp);
}

// Every benchmark calls this first; the window handle marks the work as done, so later calls
// return at once. It needs the QApplication from main.
void Setup() {
  Scene& s = S();
  if (s.hwnd) return;
  // A fixed seed gives the same page in every run, so times can be compared between runs.
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    Block b;
    // x stays at or below 1439 and y at or below 1119, so a 120-pixel label ends by 1559 and
    // nothing belonging to a block itself leaves the client.
    b.x = int(rng() % (kW - 160));
    b.y = int(rng() % (kH - 80));
    b.tx = int(rng() % (kW - 20));
    b.ty = int(rng() % (kH - 20));
    // The last byte is outside ASCII, so the labels also exercise the conversion of such
    // characters.
    b.label = "Block " + std::to_string(i) + " \x80";
    s.blocks.push_back(b);
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = PageProc;
  wc.lpszClassName = "DrawBenchPage";
  RegisterClassA(&wc);
  // A popup without border or caption, so the client area is the full 1600x1200.
  s.hwnd = CreateWindowExA(0, "DrawBenchPage", "Page", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr,
                           nullptr, nullptr);
  s.qIcon = IconImage();
  s.qMask = QImage(kIcon, kIcon, QImage::Format_RGB32);
  s.qMasked = QImage(kIcon, kIcon, QImage::Format_ARGB32_Premultiplied);
  QImage paintImg(kIcon, kIcon, QImage::Format_RGB32);
  for (int y = 0; y < kIcon; ++y)
    for (int x = 0; x < kIcon; ++x) {
      // Splits the icon by its magenta background into a white-on-black mask, a copy with alpha 0
      // there, and a copy with black there. Pixels read from an RGB32 image have alpha 255, so
      // they suit the premultiplied format unchanged.
      bool transparent = s.qIcon.pixel(x, y) == qRgb(255, 0, 255);
      s.qMask.setPixel(x, y, transparent ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
      s.qMasked.setPixel(x, y, transparent ? 0u : s.qIcon.pixel(x, y));
      paintImg.setPixel(x, y, transparent ? qRgb(0, 0, 0) : s.qIcon.pixel(x, y));
    }
  // The SRCPAINT half of the pair takes the icon on black.
  s.icon = BitmapOf(paintImg, false);
  s.mask = BitmapOf(s.qMask, true);
  // Both bitmaps stay selected for the whole run, so the blits timed later include no selecting.
  s.iconDc = CreateCompatibleDC(nullptr);
  SelectObject(s.iconDc, s.icon);
  s.maskDc = CreateCompatibleDC(nullptr);
  SelectObject(s.maskDc, s.mask);
  s.list = ImageList_Create(kIcon, kIcon, ILC_MASK, 1, 1);
  // The image list needs the magenta still in place to derive its mask. It keeps its own copy, so
  // the bitmap can go right after.
  HBITMAP withBack = BitmapOf(s.qIcon, false);
  ImageList_AddMasked(s.list, withBack, RGB(255, 0, 255));
  DeleteObject(withBack);
  // A negative height asks for a character height of 11 pixels, matching the pixel size of qFont
  // below.
  s.font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  s.gotoPen = CreatePen(PS_SOLID, 1, RGB(0, 0, 128));
  s.bandPen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  s.frameBrush = CreateSolidBrush(RGB(0, 0, 255));
  s.white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  s.qTarget = QImage(kW, kH, QImage::Format_RGB32);
  s.qFont = QFont(QStringLiteral("Liberation Sans"));
  s.qFont.setPixelSize(11);
  // A first full paint, so that every cache a paint makes is made.
  InvalidateRect(s.hwnd, nullptr, FALSE);
  UpdateWindow(s.hwnd);
  winui::ProcessQtEvents();
}

void BM_Layer(benchmark::State& state) {
  Setup();
  Scene& s = S();
  s.kind = int(state.range(0));
  s.cull = false;
  for (auto _ : state) {
    InvalidateRect(s.hwnd, nullptr, FALSE);
    // UpdateWindow sends WM_PAINT straight to PageProc, so the whole paint happens inside the
    // timed iteration.
    UpdateWindow(s.hwnd);
  }
  // Pending Qt events run after the loop, outside the measured time.
  winui::ProcessQtEvents();
  state.SetLabel(kNames[s.kind]);
}

// The counterpart of DrawKind, with the same coordinates and counts but no culling. A change to
// one has to be made in the other.
void QtKind(QPainter& p, int kind) {
  Scene& s = S();
  auto want = [&](int k) {
    return kind == k || ((kind == kPage || kind == kPageNoRop) && k != kMaskPair && k != kStretch &&
                         !(kind == kPageNoRop && k == kRubber));
  };
  if (want(kClear)) p.fillRect(0, 0, kW, kH, Qt::white);
  p.setFont(s.qFont);
  p.setPen(Qt::black);
  for (const Block& b : s.blocks) {
    if (want(kBlit)) p.drawImage(b.x, b.y, s.qIcon);
    if (want(kMasked)) p.drawImage(b.x + 20, b.y + 20, s.qMasked);
    if (want(kMaskPair)) {
      p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
      p.drawImage(b.x, b.y, s.qMask);
      p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
      p.drawImage(b.x, b.y, s.qIcon);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (want(kStretch)) p.drawImage(QRect(b.x, b.y, 60, 60), s.qIcon);
    if (want(kLabels))
      p.drawText(QRect(b.x, b.y + kIcon, 120, 14), Qt::AlignLeft | Qt::TextSingleLine,
                 wintext::ToQt(b.label));
    if (want(kFrames)) {
      p.setPen(QColor(0, 0, 255));
      // Qt's one-pixel outline covers one pixel more than the given size, so 43 here makes the 44
      // pixels of the layer's FrameRect.
      p.drawRect(b.x - 2, b.y - 2, kIcon + 3, kIcon + 3);
      // The next block's label is drawn with this pen, so it returns to black.
      p.setPen(Qt::black);
    }
  }
  if (want(kGoto)) {
    p.setPen(QColor(0, 0, 128));
    for (size_t i = 0; i < s.blocks.size() * 3 / 2; ++i) {
      const Block& b = s.blocks[i % s.blocks.size()];
      int off = int(i / s.blocks.size()) * 7;
      QPoint pts[4] = {{b.x + kIcon / 2, b.y + kIcon + off},
                       {b.x + kIcon / 2, (b.y + b.ty) / 2 + off},
                       {b.tx, (b.y + b.ty) / 2 + off},
                       {b.tx, b.ty}};
      p.drawPolyline(pts, 4);
    }
  }
  if (want(kRubber)) {
    p.setPen(Qt::black);
    // The same operation as R2_NOTXORPEN: NOT source XOR destination, which inverts under black.
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    for (size_t i = 0; i < s.blocks.size() / 2; ++i) {
      const Block& b = s.blocks[i];
      p.drawLine(b.x, b.y, b.tx, b.ty);
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
}

void BM_Qt(benchmark::State& state) {
  Setup();
  int kind = int(state.range(0));
  for (auto _ : state) {
    // Opening and ending the painter is part of each iteration, as BeginPaint and EndPaint are in
    // the layer's.
    QPainter p(&S().qTarget);
    QtKind(p, kind);
    p.end();
  }
  state.SetLabel(kNames[kind]);
}

// A 64x64 invalidation that the handler culls to rcPaint; reports the
// pixels Qt was asked to repaint.
class PaintSpy : public QObject {
 public:
  long area = 0;
  // The rectangles of a region do not overlap, so their areas add up to the pixel count. Returning
  // false lets the widget handle the event as usual.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint)
      for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) area += long(r.width()) * r.height();
    return false;
  }
};

void BM_Invalidate64(benchmark::State& state) {
  Setup();
  Scene& s = S();
  s.kind = kPage;
  s.cull = true;
  PaintSpy spy;
  winui::WidgetOf(s.hwnd)->installEventFilter(&spy);
  long rounds = 0;
  for (auto _ : state) {
    // 64 by 64 pixels, so repainted_px is 4096 if exactly this square is repainted each round.
    RECT r{700, 500, 764, 564};
    InvalidateRect(s.hwnd, &r, FALSE);
    UpdateWindow(s.hwnd);
    // Qt's events run untimed, but within the round, so that the spy counts their repaints.
    state.PauseTiming();
    winui::ProcessQtEvents();
    ++rounds;
    state.ResumeTiming();
  }
  // The spy is a local object, and cull goes back to false for the full paints.
  winui::WidgetOf(s.hwnd)->removeEventFilter(&spy);
  s.cull = false;
  state.counters["repainted_px"] = rounds ? double(spy.area) / double(rounds) : 0;
}

// Collects the mean time of each run for the table of ratios.
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    // CPU time of single runs, or the median of repetitions (less hurt by a
    // busy machine than wall time); every run is in ms.
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      // With repetitions, the median arrives after the single runs under the same run name and
      // replaces their entry.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      ms[r.run_name.str()] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

// The argument is the Kind and ends the run's name, as in BM_Layer/4; main looks the pairs up by
// that name.
BENCHMARK(BM_Layer)->DenseRange(0, kKinds - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qt)->DenseRange(0, kKinds - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Invalidate64)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Set before the QApplication is made, since it picks its platform then. A platform already in
  // the environment wins.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  // QApplication keeps references to these for its lifetime, hence static; the real arguments go
  // to the benchmark library.
  static int qargc = 1;
  static char name[] = "draw_bench";
  static char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::printf("\nCPU time\n%-10s %10s %10s %8s\n", "kind", "layer ms", "Qt ms", "ratio");
  for (int k = 0; k < kKinds; ++k) {
    std::string n = std::to_string(k);
    auto a = collector.ms.find("BM_Layer/" + n), b = collector.ms.find("BM_Qt/" + n);
    // A kind that was filtered out or failed on either side has no pair and gets no row.
    if (a == collector.ms.end() || b == collector.ms.end()) continue;
    // A ratio above 1 means the layer is slower: 3.00 ms against 1.50 ms prints 2.00.
    std::printf("%-10s %10.2f %10.2f %8.2f\n", kNames[k], a->second, b->second, a->second / b->second);
  }
  benchmark::Shutdown();
  return 0;
}
