// The page editor at the size of the largest applications users keep: a
// 1600x1200 view over 2,000 blocks and 4,000 routed gotos, repainted in full
// at 100 % (the densest part of the page) and at 35 % (the most the view
// holds), beside Qt's own scene framework (QGraphicsScene and QGraphicsView)
// drawing the same rectangles, icons, labels and polylines in the same run;
// the same repaint on a page of 8,000 blocks; moving one block with four
// gotos; routing every goto of a 500-block page from scratch; and the hit
// test of a click.
#include <benchmark/benchmark.h>
#include <windows.h>
#include <win/uiqt.h>

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/program.h>

#include <kx/named.h>
#include <kx/uihost.h>
#include <owl/mdi.h>

#include <view/displayobjects.h>
#include <view/editchild.h>
#include <view/mdi.h>
#include <view/viewhost.h>

#include "hostwindow.h"

namespace {

constexpr int kViewW = 1600, kViewH = 1200;

using viewhost::PageWindow;

// The test host with the designer's block bitmaps (the resource module
// kxbmp), so that the blocks are drawn with their icons as in kxdesk.
struct Host : viewhost::Host {
  Host() {
    options = kxview::kOptSmartRouting;
    kxui::Host h = kxui::GetHost();
    h.bitmapModule = ::LoadLibraryA("kxbmp.dll");
    kxui::SetHost(h);
  }
  BitmapObject* GetBitmap(const char* name) override {
    if (!name) return nullptr;
    std::unique_ptr<BitmapObject>& b = bitmaps[name];
    if (!b) b = std::make_unique<BitmapObject>(name);
    return b.get();
  }
  std::map<std::string, std::unique_ptr<BitmapObject>> bitmaps;
};

// A page of blocks on a lattice, each with two gotos to blocks near it.
struct Page {
  flow::Page* page = nullptr;
  std::vector<flow::DazozEroru*> blocks;
  int cols = 0;
};

void FillPage(Page& p, flow::Program* program, const char* name, int count, int cols) {
  p.page = new flow::Page(program, name, flow::Page::kMain, false);
  program->AddPage(p.page);
  p.page->Activate();
  p.cols = cols;
  flow::DazozEroruIcon* icon = flow::Host().CurrentIcons()->FindIcon(393);
  for (int i = 0; i < count; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "Blk%04d", i);
    int refused = 0;
    // 420 page units across (about 260 pixels), 120 down (about 165).
    auto* b = new flow::DazozEroru(p.page, n, icon->GetInfo(), icon, 60 + (i % cols) * 420, 60 + (i / cols) * 120,
                                   refused);
    p.page->AddDazozEroru(b);
    p.blocks.push_back(b);
  }
  for (int i = 0; i < count; ++i) {
    flow::DazozEroru* b = p.blocks[size_t(i)];
    std::vector<flow::GotoBlock*> outs = b->GotoBlocks();
    int right = (i % cols) + 1 < cols ? i + 1 : i - 1;
    int down = i + cols < count ? i + cols : i - cols;
    if (outs.size() >= 2) {
      b->CreateGoto(p.blocks[size_t(right)], outs[0]->GetLabel(), false);
      b->CreateGoto(p.blocks[size_t(down)], outs[1]->GetLabel(), false);
    }
  }
}

struct World {
  TModule app{"view_bench", nullptr};
  UIMDIClient* client = nullptr;
  std::unique_ptr<TMDIFrame> frame;
  Host host;
  std::unique_ptr<flow::Program> program;
  Page big, small, huge;
  PageWindow* bigWindow = nullptr;
  PageWindow* smallWindow = nullptr;
  PageWindow* hugeWindow = nullptr;  // 8,000 blocks, made by the first use
  double buildMs = 0, smallRouteMs = 0;

  World() {
    client = new UIMDIClient(&app);
    frame = std::make_unique<TMDIFrame>("Corvala", nullptr, *client, &app);
    frame->Attr.X = frame->Attr.Y = 0;
    frame->Attr.W = kViewW + 60;
    frame->Attr.H = kViewH + 120;
    frame->Create();
    program = std::make_unique<flow::Program>("bench.ed", false);
    program->Activate();
    FillPage(big, program.get(), "Main", 2000, 50);
    FillPage(small, program.get(), "Small", 500, 25);
    bigWindow = Open(big);
    smallWindow = nullptr;
    ShowWhole(bigWindow);
  }
  // The frame grows until the page editor shows whole inside the MDI client,
  // as the scene framework's view shows all of its 1600 x 1200.
  void ShowWhole(PageWindow* w) {
    RECT er, cr, fr;
    GetWindowRect(w->editor->HWindow, &er);
    GetWindowRect(client->HWindow, &cr);
    GetWindowRect(frame->HWindow, &fr);
    const int dx = std::max(0L, long(er.right - cr.right)), dy = std::max(0L, long(er.bottom - cr.bottom));
    if (dx || dy)
      SetWindowPos(frame->HWindow, nullptr, 0, 0, fr.right - fr.left + dx, fr.bottom - fr.top + dy,
                   SWP_NOZORDER | SWP_NOMOVE);
  }
  ~World() {
    // The windows' views leave the flow objects they show: windows first.
    for (PageWindow* w : {bigWindow, smallWindow, hugeWindow})
      if (w && w->IsWindow()) w->Destroy();
    program.reset();
    frame.reset();
  }
  PageWindow* Open(Page& p) {
    auto* w = new PageWindow(*client, program.get(), p.page);
    w->Create();
    // The page editor's client: 1600 x 1200.
    RECT wr, cr, er;
    GetWindowRect(w->HWindow, &wr);
    GetClientRect(w->HWindow, &cr);
    GetWindowRect(w->editor->HWindow, &er);
    int extraW = (wr.right - wr.left) - (er.right - er.left), extraH = (wr.bottom - wr.top) - (er.bottom - er.top);
    SetWindowPos(w->HWindow, nullptr, 0, 0, kViewW + extraW, kViewH + extraH, SWP_NOZORDER | SWP_NOMOVE);
    auto t0 = std::chrono::steady_clock::now();
    w->RebuildPanes();
    buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return w;
  }
};

// The world lives while the application does: main ends it before Qt goes.
std::unique_ptr<World>& WorldSlot() {
  static std::unique_ptr<World> w;
  return w;
}
World& W() {
  if (!WorldSlot()) WorldSlot() = std::make_unique<World>();
  return *WorldSlot();
}

// The page editor's window repainted up to its widget having the pixels, as
// the scene framework's view repaints its viewport.
void Repaint(EditChild* e) {
  InvalidateRect(e->HWindow, nullptr, TRUE);
  UpdateWindow(e->HWindow);
  if (QWidget* w = winui::WidgetOf(e->HWindow)) w->repaint();
}

// The densest part: the middle of the page.
void Centre(EditChild* e) {
  int x, y;
  e->ScaleToView(60 + 25 * 420, 60 + 20 * 120, x, y);
  e->ScrollTo((x - kViewW / 2) / e->HLineUnit(), true);
  e->ScrollTo((y - kViewH / 2) / e->VLineUnit(), false);
}

// Repaints e in full for each iteration; the counters say how much of the
// time the paint pass took (drawing into the backing store, or into the
// window's client image where the window does not show whole) and how much
// its showing in the widget (Qt's paint of the widget and its flush, with the
// copy of the client image where the pass drew there).
void RepaintLoop(benchmark::State& st, EditChild* e) {
  Repaint(e);
  double drawMs = 0, showMs = 0;
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    InvalidateRect(e->HWindow, nullptr, TRUE);
    UpdateWindow(e->HWindow);
    auto t1 = std::chrono::steady_clock::now();
    if (QWidget* w = winui::WidgetOf(e->HWindow)) w->repaint();
    auto t2 = std::chrono::steady_clock::now();
    drawMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    showMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  st.counters["drawn"] = e->LastPaintDrawn();
  st.counters["draw_ms"] = benchmark::Counter(drawMs, benchmark::Counter::kAvgIterations);
  st.counters["show_ms"] = benchmark::Counter(showMs, benchmark::Counter::kAvgIterations);
}

void BM_Layer(benchmark::State& st) {
  EditChild* e = W().bigWindow->editor;
  int zoom = int(st.range(0));
  e->SetZoom(zoom, zoom == 100 ? 11 : 1);
  if (zoom == 100)
    Centre(e);
  else {
    e->ScrollTo(0, true);
    e->ScrollTo(0, false);
  }
  RepaintLoop(st, e);
}

// The page of 8,000 blocks and 16,000 gotos, made by the first use.
PageWindow* HugeWindow() {
  if (!W().hugeWindow) {
    FillPage(W().huge, W().program.get(), "Huge", 8000, 100);
    W().hugeWindow = W().Open(W().huge);
  }
  return W().hugeWindow;
}

// The same full repaint at 100 % on the page four times the size: the time
// follows what the window shows, not the page's size.
void BM_Layer8000(benchmark::State& st) {
  EditChild* e = HugeWindow()->editor;
  e->SetZoom(100, 11);
  Centre(e);
  RepaintLoop(st, e);
}

// The same scene in Qt's scene framework: icon pixmaps, name and type
// labels, stub rectangles and goto polylines.
struct QtScene {
  QGraphicsScene scene;
  std::unique_ptr<QGraphicsView> view;
  QImage target{kViewW, kViewH, QImage::Format_RGB32};
  QtScene() {
    EditChild* e = W().bigWindow->editor;
    QPixmap icon(e->IconWidth(), e->IconHeight());
    icon.fill(QColor(80, 120, 200));
    QFont font("Arial");
    font.setPixelSize(11);
    QPen line(Qt::black, 1);
    for (int l = 0; l < PaneLayers::kLayers; ++l)
      for (DisplayObject* d : e->Layers()[l]) {
        const RECT& r = d->m_rcBounds;
        switch (d->isA()) {
          case kDazozEroruObjectId: {
            auto* b = static_cast<DazozEroruObject*>(d);
            auto* pm = scene.addPixmap(icon);
            pm->setPos(b->IconRect().left, b->IconRect().top);
            auto* name = scene.addSimpleText(b->Block()->GetName(), font);
            name->setPos(b->NameRect().left + 1, b->NameRect().top);
            auto* type = scene.addSimpleText("Play Message", font);
            type->setPos(b->TypeRect().left + 1, b->TypeRect().top);
            scene.addRect(QRectF(b->IconRect().left, b->IconRect().top, e->IconWidth(), e->IconHeight()),
                          QPen(QColor(192, 192, 192)));
            break;
          }
          case kGotoBlockObjectId:
            scene.addRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top), QPen(Qt::gray),
                          QBrush(QColor(212, 208, 200)));
            break;
          default: break;
        }
      }
    for (flow::DazozEroru* b : W().big.blocks)
      for (flow::Goto* g : b->Gotos()) {
        QPainterPath path;
        for (int i = g->SegmentCount() - 1; i >= 0; --i) {
          const flow::Segment* s = g->SegmentAt(i);
          int fx, fy, tx, ty;
          e->ScaleToView(s->from_x, s->from_y, fx, fy);
          e->ScaleToView(s->to_x, s->to_y, tx, ty);
          if (i == g->SegmentCount() - 1) path.moveTo(fx, fy);
          path.lineTo(tx, ty);
        }
        scene.addPath(path, line);
      }
    scene.setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    view = std::make_unique<QGraphicsView>(&scene);
    view->resize(kViewW, kViewH);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
};

std::unique_ptr<QtScene>& SceneSlot() {
  static std::unique_ptr<QtScene> q;
  return q;
}

void BM_QtScene(benchmark::State& st) {
  if (!SceneSlot()) SceneSlot() = std::make_unique<QtScene>();
  QtScene& q = *SceneSlot();
  int zoom = int(st.range(0));
  EditChild* e = W().bigWindow->editor;
  QRectF source;
  if (zoom == 100) {
    Centre(e);
    POINT o = e->Origin();
    source = QRectF(o.x, o.y, kViewW, kViewH);
  } else {
    source = QRectF(0, 0, kViewW * 100.0 / zoom, kViewH * 100.0 / zoom);
  }
  // The view repaints its viewport as the page editor repaints its window.
  q.view->resetTransform();
  q.view->scale(zoom / 100.0, zoom / 100.0);
  q.view->setSceneRect(source);
  q.view->show();
  q.view->centerOn(source.center());
  QApplication::processEvents();
  for (auto _ : st) q.view->viewport()->repaint();
}

// Moves the block to and fro by 34 units, each move drawn.
void MoveToAndFro(benchmark::State& st, EditChild* e, flow::DazozEroru* b) {
  e->SetZoom(100, 11);
  Centre(e);
  e->SelectObject(b, 1, 1);
  int baseX = b->GetX(), baseY = b->GetY();
  int k = 0;
  for (auto _ : st) {
    auto* v = static_cast<DazozEroruObject*>(ObjectChild::FindView(b, kDazozEroruObjectId, e));
    DragRecord drag{e, v, b, v->IconRect().left, v->IconRect().top};
    int lx, ly;
    e->ScaleToView(baseX + ((k++ & 1) ? 34 : 0), baseY + 17, lx, ly);
    e->MoveSelection(&drag, lx, ly);
    UpdateWindow(e->HWindow);
  }
}

// A block in the middle: two gotos out, two in.
void BM_MoveBlock(benchmark::State& st) {
  MoveToAndFro(st, W().bigWindow->editor, W().big.blocks[size_t(20 * 50 + 25)]);
}

// The same move on a page of 8,000 blocks and 16,000 gotos: a move touches
// the block's own views and gotos, not every view of the page.
void BM_MoveBlock8000(benchmark::State& st) {
  EditChild* e = HugeWindow()->editor;
  MoveToAndFro(st, e, W().huge.blocks[size_t(40 * 100 + 50)]);
}

// A first move of each of many blocks of the 8,000: none of their views was
// made since the page was built.
void BM_MoveBlock8000First(benchmark::State& st) {
  EditChild* e = HugeWindow()->editor;
  e->SetZoom(100, 11);
  Centre(e);
  size_t next = 0;
  for (auto _ : st) {
    flow::DazozEroru* b = W().huge.blocks[(next++ * 7919) % W().huge.blocks.size()];
    e->SelectObject(b, 1, 1);
    auto* v = static_cast<DazozEroruObject*>(ObjectChild::FindView(b, kDazozEroruObjectId, e));
    DragRecord drag{e, v, b, v->IconRect().left, v->IconRect().top};
    int lx, ly;
    e->ScaleToView(b->GetX() + 34, b->GetY() + 17, lx, ly);
    e->MoveSelection(&drag, lx, ly);
    UpdateWindow(e->HWindow);
  }
}

// The same move as the user makes it: press on the block's icon, move past
// the drag threshold, move on and let go (the outlines follow the mouse; the
// drop moves the block and reroutes its gotos and repaints).
// Drags the block of the page nearest the middle of the view.
void MouseDrag(benchmark::State& st, PageWindow* w, const std::vector<flow::DazozEroru*>& blocks) {
  EditChild* e = w->editor;
  e->SetZoom(100, 11);
  Centre(e);
  RECT client;
  GetClientRect(e->HWindow, &client);
  const POINT mid{client.right / 2, client.bottom / 2};
  flow::DazozEroru* b = nullptr;
  long best = 0;
  for (flow::DazozEroru* c : blocks) {
    auto* v = static_cast<DazozEroruObject*>(ObjectChild::FindView(c, kDazozEroruObjectId, e));
    if (!v) continue;
    POINT p{(v->IconRect().left + v->IconRect().right) / 2, (v->IconRect().top + v->IconRect().bottom) / 2};
    e->LogicalToDevice(&p, 1);
    const long dist = std::labs(p.x - mid.x) + std::labs(p.y - mid.y);
    if (!b || dist < best) b = c, best = dist;
  }
  if (!b) {
    st.SkipWithError("no block");
    return;
  }
  // The drop goes to the page view under the mouse: the window is shown.
  ShowWindow(W().frame->HWindow, SW_SHOW);
  ShowWindow(w->HWindow, SW_SHOW);
  BringWindowToTop(w->HWindow);
  W().ShowWhole(w);
  int k = 0, moves = 0;
  for (auto _ : st) {
    const int x0 = b->GetX();
    auto* v = static_cast<DazozEroruObject*>(ObjectChild::FindView(b, kDazozEroruObjectId, e));
    POINT p{(v->IconRect().left + v->IconRect().right) / 2, (v->IconRect().top + v->IconRect().bottom) / 2};
    e->LogicalToDevice(&p, 1);
    int d = (k++ & 1) ? -30 : 30;
    // The mouse is where each message says it is, as with a real mouse.
    auto send = [&](UINT msg, WPARAM keys, int x, int y) {
      POINT at{x, y};
      ClientToScreen(e->HWindow, &at);
      SetCursorPos(at.x, at.y);
      SendMessageA(e->HWindow, msg, keys, MAKELPARAM(x, y));
    };
    send(WM_LBUTTONDOWN, MK_LBUTTON, p.x, p.y);
    send(WM_MOUSEMOVE, MK_LBUTTON, p.x + 5, p.y);
    send(WM_MOUSEMOVE, MK_LBUTTON, p.x + 5 + d, p.y);
    send(WM_LBUTTONUP, 0, p.x + 5 + d, p.y);
    UpdateWindow(e->HWindow);
    moves += b->GetX() != x0;
  }
  st.counters["moved"] = moves;
}

void BM_MouseDragBlock(benchmark::State& st) { MouseDrag(st, W().bigWindow, W().big.blocks); }
void BM_MouseDragBlock8000(benchmark::State& st) {
  PageWindow* w = HugeWindow();  // fills the page first
  MouseDrag(st, w, W().huge.blocks);
}

void BM_RouteSmallPage(benchmark::State& st) {
  for (auto _ : st) {
    if (!W().smallWindow) {
      W().smallWindow = W().Open(W().small);
    } else {
      W().smallWindow->RebuildPanes();
    }
  }
}

void BM_HitTest(benchmark::State& st) {
  EditChild* e = W().bigWindow->editor;
  std::mt19937 rng(7);
  int maxX = e->ScaleXToView(60 + 50 * 420), maxY = e->ScaleYToView(60 + 40 * 120);
  std::vector<POINT> pts(4096);
  for (POINT& p : pts) p = POINT{int(rng() % unsigned(maxX)), int(rng() % unsigned(maxY))};
  size_t i = 0, hits = 0;
  for (auto _ : st) {
    const POINT& p = pts[i++ & 4095];
    hits += e->HitTest(p.x, p.y) != nullptr;
  }
  benchmark::DoNotOptimize(hits);
}

class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) ms[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ms;
};

}  // namespace

BENCHMARK(BM_Layer)->Arg(100)->Arg(35)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtScene)->Arg(100)->Arg(35)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveBlock8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveBlock8000First)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_MouseDragBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MouseDragBlock8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteSmallPage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  static int qargc = 1;
  static char name[] = "view_bench";
  static char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  benchmark::Initialize(&argc, argv);
  W();
  int gotos = 0, drawnIcons = 0;
  for (flow::DazozEroru* b : W().big.blocks) {
    gotos += int(b->Gotos().size());
    drawnIcons += b->GetIcon() && b->GetIcon()->GetBitmap() ? 1 : 0;
  }
  std::printf("build of the 2,000-block page with its %d gotos routed (%d blocks with icon bitmaps): %.0f ms\n", gotos,
              drawnIcons, W().buildMs);
  // The lines' segments as a checksum: a faster router must lay out the
  // same lines.
  std::uint32_t sum = 2166136261u;
  for (flow::DazozEroru* b : W().big.blocks)
    for (flow::Goto* g : b->Gotos())
      for (int i = 0; i < g->SegmentCount(); ++i) {
        const flow::Segment* s = g->SegmentAt(i);
        for (int v : {s->from_x, s->from_y, s->to_x, s->to_y}) sum = (sum ^ std::uint32_t(v)) * 16777619u;
      }
  std::printf("segments checksum of the routed lines: %08x\n", unsigned(sum));
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  for (const char* z : {"100", "35"}) {
    auto a = collector.ms.find(std::string("BM_Layer/") + z), b = collector.ms.find(std::string("BM_QtScene/") + z);
    if (a != collector.ms.end() && b != collector.ms.end())
      std::printf("full repaint at %s%%: page editor %.2f ms, scene framework %.2f ms, ratio %.2f\n", z, a->second,
                  b->second, a->second / b->second);
  }
  auto small = collector.ms.find("BM_Layer/100"), large = collector.ms.find("BM_Layer8000");
  if (small != collector.ms.end() && large != collector.ms.end())
    std::printf("full repaint at 100%%: 2,000 blocks %.2f ms, 8,000 blocks %.2f ms, ratio %.2f\n", small->second,
                large->second, large->second / small->second);
  SceneSlot().reset();
  WorldSlot().reset();
  benchmark::Shutdown();
  return 0;
}
