// Private to the GDI sources: the object and DC tables, colour and raster-op
// helpers, coordinates and the parsed form of a device-independent bitmap.
#pragma once
#include "uiimpl.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace winui {

struct GdiState {
  std::map<uintptr_t, std::unique_ptr<GdiObject>> objects;
  // The objects found last, by handle (a drawing pass takes the same pens,
  // brushes and fonts again and again); forgotten whenever objects changes.
  struct Found {
    uintptr_t key = 0;
    GdiObject* object = nullptr;
  };
  Found found[8];
  void ForgetFound() {
    for (Found& f : found) f = Found{};
  }
  std::map<uintptr_t, std::unique_ptr<DC>> dcs;
  // The DC found last (a drawing pass asks for the same one again and
  // again); forgotten whenever dcs changes.
  uintptr_t lastDcKey = 0;
  DC* lastDc = nullptr;
  uintptr_t nextObj = 0x100000;
  uintptr_t nextDc = 0x800000;
  HGDIOBJ stock[18] = {};
  HBRUSH sysBrush[32] = {};
  HBITMAP monoStock = nullptr;
};

GdiState& G();
void InitStock();
HGDIOBJ MakeHandle(bool dc);
bool SelectedAnywhere(HGDIOBJ h);
std::vector<HGDIOBJ>& PendingDeletes();
// Deletes the objects whose deletion waited for their last DC.
void ReapPending();
Brush* BrushOf(HBRUSH h);  // also the (COLOR_x + 1) class-background form
HDC NewDc(DcKind kind, HWND hwnd);
// The painter a paint pass keeps for its text on t, or null when dc is not
// in a paint pass (the caller paints with its own).
QPainter* TextPainter(DC* dc, QImage* t);

// --- colours and raster operations ----------------------------------------

inline constexpr QRgb kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

inline QRgb Rgb24(QRgb p) { return p | 0xFF000000u; }

// The sixteen standard colours (index order of a 4-bit device bitmap).
inline constexpr QRgb kVga[16] = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

// The index of the palette colour nearest to c.
int Nearest(const QRgb* pal, int n, QRgb c);
// 8-bit device bitmaps use a 6x6x6 colour cube followed by greys.
QRgb Pal8(int i);
int Index8(QRgb c);

inline QRgb Rop2(int rop, QRgb pen, QRgb dst) {
  uint32_t P = pen & 0xFFFFFF, D = dst & 0xFFFFFF, r;
  switch (rop) {
    case R2_BLACK: r = 0; break;
    case R2_NOTMERGEPEN: r = ~(P | D); break;
    case R2_MASKNOTPEN: r = ~P & D; break;
    case R2_NOTCOPYPEN: r = ~P; break;
    case R2_MASKPENNOT: r = P & ~D; break;
    case R2_NOT: r = ~D; break;
    case R2_XORPEN: r = P ^ D; break;
    case R2_NOTMASKPEN: r = ~(P & D); break;
    case R2_MASKPEN: r = P & D; break;
    case R2_NOTXORPEN: r = ~(P ^ D); break;
    case R2_NOP: r = D; break;
    case R2_MERGENOTPEN: r = ~P | D; break;
    case R2_MERGEPENNOT: r = P | ~D; break;
    case R2_MERGEPEN: r = P | D; break;
    case R2_WHITE: r = 0xFFFFFF; break;
    default: r = P; break;
  }
  return 0xFF000000u | (r & 0xFFFFFF);
}

// The three-operand raster op `code` (the high word's low byte of a ROP3).
inline QRgb Rop3(BYTE code, QRgb p, QRgb s, QRgb d) {
  uint32_t P = p & 0xFFFFFF, S = s & 0xFFFFFF, D = d & 0xFFFFFF, r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(code & (1 << i))) continue;
    uint32_t t = ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
    r |= t;
  }
  return 0xFF000000u | (r & 0xFFFFFF);
}

// A raster op with a fixed pen (or pattern) colour: each result bit depends
// only on the destination's bit, so the result is the destination through
// two masks: the bits a set destination bit gives (ones) and those a clear
// one gives (zeros).
struct SpanOp {
  QRgb ones, zeros;
  bool mono;
  bool copy;  // the result does not depend on the destination
  SpanOp(QRgb ones_, QRgb zeros_, bool mono_) : ones(ones_), zeros(zeros_), mono(mono_), copy(ones_ == zeros_) {}
  SpanOp(int rop2, QRgb pen, bool mono_) : SpanOp(Rop2(rop2, pen, 0xFFFFFFFFu), Rop2(rop2, pen, 0), mono_) {}
  QRgb of(QRgb d) const {
    QRgb r = 0xFF000000u | (d & ones) | (~d & zeros);
    return mono ? MonoOf(r) : r;
  }
  void apply(QRgb* line, int x0, int x1) const {
    if (copy) {
      std::fill(line + x0, line + x1, of(0));
      return;
    }
    for (int x = x0; x < x1; ++x) line[x] = of(line[x]);
  }
};

inline bool UsesSource(BYTE c) { return ((c >> 2) ^ c) & 0x33; }
inline bool UsesPattern(BYTE c) { return ((c >> 4) ^ c) & 0x0F; }

// --- coordinates ------------------------------------------------------------

QPoint ToLogical(DC* dc, int x, int y);
int ScaleX(DC* dc, int v);  // a logical width in device pixels
int ScaleY(DC* dc, int v);

// --- device-independent bitmaps ------------------------------------------------

// A parsed device-independent image (any supported depth) as RGB32.
struct Dib {
  int width = 0, height = 0, bpp = 0;
  bool topDown = false;
  std::vector<QRgb> colors;
  size_t stride = 0;
};

// Reads a BITMAPINFO's header and colour table; *headerBytes (when given)
// is the size of both with any bit-field masks.
bool ParseHeader(const BITMAPINFO* bmi, UINT usage, Dib* out, size_t* headerBytes);
// Rows [start, start + lines) of the image (counted from the bottom for a
// bottom-up image) into dest, which has the image's size; `avail` bytes of
// bits are there. Returns the rows converted.
int DibToImage(const Dib& d, const BYTE* bits, size_t avail, UINT start, UINT lines, QImage* dest);

}  // namespace winui
