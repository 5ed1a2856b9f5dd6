#include "items_testutil.h"

#include "clientfixture.h"
#include "media.h"

#include <clip/clipboard.h>
#include <clip/clipboard_owner.h>
#include <flow/dazozeroru.h>
#include <flow/program.h>
#include <kxmodel/qrb.h>
#include <kxmodel/records.h>
#include <server/serverroot.h>
#include <session/userapp.h>

#include <tiffio.h>

#include <vector>

namespace itemstest {

std::string MmfsFile(const KXUserApp& app, const std::string& record) {
  return wendrel::FindServerRoot() + "/mmfs/" + app.Profile().misafilepath + "/" + record;
}

std::string MultimediaPath(const KXUserApp& app) { return app.Profile().misafilepath; }
std::string ReadFile(const std::string& path) { return kxtest::ReadFile(path); }
bool WriteWav(const std::string& path) { return kxtest::WriteWav(path); }

namespace {
bool WriteTiff(const std::string& path, int samples, int bits, int photometric, int compression) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  const int w = 64, h = 32;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 196.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  std::vector<unsigned char> row(size_t(w * samples * bits / 8));
  bool ok = true;
  for (int y = 0; y < h && ok; ++y) {
    for (size_t x = 0; x < row.size(); ++x) row[x] = (y + int(x)) % 2 ? 0xF0 : 0x0F;
    ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
  }
  TIFFClose(t);
  return ok;
}
}  // namespace

bool WriteG4Tiff(const std::string& path) {
  return WriteTiff(path, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
}
bool WriteRgbTiff(const std::string& path) { return WriteTiff(path, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE); }

clip::ClipboardProgram* MakeClipboard() { return clip::MakeClipboardProgram(); }
void DestroyClipboard(clip::ClipboardProgram* clipboard) { clip::DestroyClipboardProgram(clipboard); }

int CopyBlock(clip::ClipboardProgram& clipboard, KXUserApp& app, const char* name) {
  flow::Page* page = app.GetProgram() ? app.GetProgram()->GetMainPage() : nullptr;
  flow::DazozEroru* block = page ? page->FindDazozEroru(name) : nullptr;
  if (!block) return -1;
  app.GetProgram()->Activate();
  page->Activate();
  return clipboard.CopyBlocks({block}, page);
}

int PasteBlocks(clip::ClipboardProgram& clipboard, KXUserApp& app) {
  flow::Page* page = app.GetProgram() ? app.GetProgram()->GetMainPage() : nullptr;
  if (!page) return -1;
  app.GetProgram()->Activate();
  page->Activate();
  clipboard.paste_x = 400;
  clipboard.paste_y = 300;
  return clipboard.Paste(page, nullptr);
}

}  // namespace itemstest

namespace itemstest {
namespace {
qrbHandleType FirstBlock(KXUserApp& app) {
  flow::Page* page = app.GetProgram() ? app.GetProgram()->GetMainPage() : nullptr;
  if (!page || page->Blocks().empty()) return nullptr;
  app.GetProgram()->Activate();
  page->Activate();
  return page->Blocks().front()->GetModelHandle();
}
}  // namespace

bool SetEntry(KXUserApp& app, const char* field, const char* text) {
  qrbHandleType b = FirstBlock(app);
  return b && qrbSetDazozEroruEntry(b, field, const_cast<char*>(text)) == 0;
}

std::string Entry(KXUserApp& app, const char* field) {
  qrbHandleType b = FirstBlock(app);
  char out[256] = {};
  if (!b || !qrbGetDazozEroruEntry(b, field, out, sizeof out)) return "";
  return out;
}

namespace {
int IdIn(flow::Program* program, const std::string& name) {
  if (!program) return -1;
  program->Activate();
  auto* s = static_cast<Symbol*>(qrbFindSymbol(name.c_str()));
  return s ? s->Scope : -1;
}
}  // namespace

int SymbolId(KXUserApp& app, const std::string& name) { return IdIn(app.GetProgram(), name); }
int ClipSymbolId(clip::ClipboardProgram& clipboard, const std::string& name) { return IdIn(&clipboard, name); }
}  // namespace itemstest
