// Before the application object: the one running copy and the splash.
#include <corvala/bytes.h>
#include <shell/startup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace kxshell {

// Claims a named event so that a second copy can tell one is running, and loads the splash picture
// from the program's folder. The handle returned must stay open while the program runs, because
// the name vanishes with its last handle. For the splash, ReadDibFile checks the file and splits
// it into header with colours and pixel rows, from which LoadSplashBitmap makes the bitmap.
HANDLE ClaimStartupEvent(bool* already) {
  ::SetLastError(0);
  // Opening an existing event also succeeds, and only the last error tells the two apart. If
  // creation fails outright, the result is null with already false.
  HANDLE h = ::CreateEventA(nullptr, FALSE, TRUE, "CorvalaStartupEvent");
  *already = h && ::GetLastError() == ERROR_ALREADY_EXISTS;
  if (*already) {
    ::CloseHandle(h);
    return nullptr;
  }
  return h;
}

std::string ProgramFolder() {
  char path[4096] = {};
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  // readlink adds no terminator, so the length comes from n. The slash is kept below for a file
  // name to follow directly.
  std::string p(path, size_t(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "./" : p.substr(0, slash + 1);
}

namespace {
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}
}  // namespace

bool ReadDibFile(const std::string& path, DibFile& out, std::string* error) {
  // Emptied first and filled only after every check, so a failure leaves no half-read picture.
  out = DibFile{};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return Fail(error, "cannot open " + path);
  std::vector<unsigned char> data;
  unsigned char buf[65536];
  size_t n;
  bool tooLarge = false;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (data.size() + n > kMaxDibFile) {
      tooLarge = true;
      break;
    }
    data.insert(data.end(), buf, buf + n);
  }
  std::fclose(f);
  if (tooLarge) return Fail(error, "the bitmap file is larger than 16 MB");
  le::Reader in(data.data(), data.size());
  if (in.U8() != 'B' || in.U8() != 'M') return Fail(error, "not a bitmap file");
  in.Seek(10);
  const uint32_t offBits = in.U32();
  const uint32_t headerSize = in.U32();
  const int32_t width = in.S32();
  const int32_t height = in.S32();
  const uint16_t planes = in.U16();
  const uint16_t bpp = in.U16();
  const uint32_t compression = in.U32();
  in.Skip(12);  // image size and resolution
  const uint32_t used = in.U32();
  // One test covers all the reads above. Passing it means at least 50 bytes are there, so the
  // subtraction of 14 below cannot wrap.
  if (!in.ok()) return Fail(error, "the bitmap header is cut short");
  if (headerSize < 40 || headerSize > data.size() - 14) return Fail(error, "the bitmap header has a bad size");
  // A negative height is allowed and means the rows run from the top down.
  if (width <= 0 || width > 16384 || height == 0 || height < -16384 || height > 16384)
    return Fail(error, "the bitmap's size is out of range");
  if (planes != 1 || compression != 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
    return Fail(error, "the bitmap's format is not supported");
  // At 8 bits, a count of 20 gives 20 colours, while 0 or 300 gives 256. Pictures of 24 and 32
  // bits have no table.
  const size_t colours = bpp <= 8 ? (used && used < (1u << bpp) ? used : (1u << bpp)) : 0;
  const size_t table = 14 + size_t(headerSize);
  if (table + colours * 4 > data.size()) return Fail(error, "the colour table is cut short");
  // Rows are padded to four bytes: 10 pixels at 24 bits are 240 bits, which take 32 bytes.
  const size_t stride = ((size_t(width) * bpp + 31) / 32) * 4;
  const size_t rows = size_t(height < 0 ? -height : height);
  const size_t bitsAt = offBits ? offBits : table + colours * 4;
  // bitsAt is checked against the file size before it is subtracted from it, so the room left
  // cannot wrap.
  if (bitsAt < table + colours * 4 || bitsAt > data.size() || stride * rows > data.size() - bitsAt)
    return Fail(error, "the pixel rows are cut short");
  // A longer header is reduced to the plain one, with the colours directly behind it where
  // CreateDIBitmap looks for them.
  out.info.assign(sizeof(BITMAPINFOHEADER) + colours * 4, 0);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bpp;
  h.biCompression = 0;
  h.biClrUsed = static_cast<DWORD>(colours);
  std::memcpy(out.info.data(), &h, sizeof h);
  if (colours) std::memcpy(out.info.data() + sizeof h, data.data() + table, colours * 4);
  out.bits.assign(data.begin() + long(bitsAt), data.begin() + long(bitsAt + stride * rows));
  out.width = width;
  // The row count without sign; the header keeps the sign that gives the row order.
  out.height = int(rows);
  return true;
}

HBITMAP LoadSplashBitmap(std::string* error) {
  const std::string path = ProgramFolder() + "splash.bmp";
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return nullptr;  // no file: no splash, no message
  DibFile dib;
  if (!ReadDibFile(path, dib, error)) return nullptr;
  HDC dc = ::GetDC(nullptr);
  HBITMAP bm = ::CreateDIBitmap(dc, reinterpret_cast<const BITMAPINFOHEADER*>(dib.info.data()), CBM_INIT,
                                dib.bits.data(), reinterpret_cast<const BITMAPINFO*>(dib.info.data()), DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, dc);
  // The bitmap belongs to the caller, who has to delete it.
  return bm;
}

}  // namespace kxshell
