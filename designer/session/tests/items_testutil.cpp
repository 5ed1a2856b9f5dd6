/*
 * Gives the item tests short calls into an application's model, the clipboard and media files. The
 * helpers that touch the model first look up the application's program or main page, make it
 * active, and then call qrb functions that take no program argument and so depend on that
 * activation. Nothing here puts the earlier activation back, so a helper's choice of current
 * program outlives its call. A missing program or page comes back as -1, null, false or an empty
 * string.
 */
#include "items_testutil.h"

#include "clientfixture.h"
#include "media.h"

#include <clip/clipboard.h>
#include <clip/clipboard_owner.h>
#include <flow/dazozeroru.h>
#include <flow/program.h>
#include <kxmodel/progfile.h>
#include <kxmodel/qrb.h>
#include <kxmodel/records.h>
#include <kxmodel/types.h>
#include <server/serverroot.h>
#include <session/userapp.h>

#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace itemstest {

std::string MmfsFile(const KXUserApp& app, const std::string& record) {
  return wendrel::FindServerRoot() + "/mmfs/" + app.Profile().misafilepath + "/" + record;
}

std::string MultimediaPath(const KXUserApp& app) { return app.Profile().misafilepath; }
std::string ReadFile(const std::string& path) { return kxtest::ReadFile(path); }
bool WriteWav(const std::string& path) { return kxtest::WriteWav(path); }

namespace {
// Writes a 64 by 32 image in the given coding. False means the file could not be opened or a row
// was rejected; in the second case a partial file may stay behind.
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
  // Bytes per row: 64*1*1/8 = 8 for the bilevel file, 64*3*8/8 = 192 for the colour one. The
  // division does not round up, so other formats must fill whole bytes.
  std::vector<unsigned char> row(size_t(w * samples * bits / 8));
  bool ok = true;
  for (int y = 0; y < h && ok; ++y) {
    // Alternates the two values along a row and shifts them by one on the next: row 0 starts 0x0F,
    // 0xF0 and row 1 starts 0xF0, 0x0F.
    for (size_t x = 0; x < row.size(); ++x) row[x] = (y + int(x)) % 2 ? 0xF0 : 0x0F;
    ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
  }
  // Reached after a rejected row too, so the handle is released either way.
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

// Returns -1 when the program, its main page or the named block is absent; otherwise the result is
// that of the clipboard.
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
  // Set on each call, so a position left by an earlier paste has no effect.
  clipboard.paste_x = 400;
  clipboard.paste_y = 300;
  return clipboard.Paste(page, nullptr);
}

// Unlike PasteBlocks, this activates nothing itself and leaves that to the paste function it
// calls. The -1 is this helper's own answer for a missing main page.
int PasteAsTheEditorDoes(clip::ClipboardProgram& clipboard, KXUserApp& app) {
  flow::Page* page = app.GetProgram() ? app.GetProgram()->GetMainPage() : nullptr;
  if (!page) return -1;
  clipboard.paste_x = 400;
  clipboard.paste_y = 300;
  return clip::PasteFromClipboard(clipboard, page, nullptr);
}

}  // namespace itemstest

namespace itemstest {
namespace {
// Leaves the block's page active, which SetEntry and Entry rely on when they use the handle. Null
// when there is no program, no main page or no block on it.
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
  // The getter signals success with a nonzero result, while the setter above uses 0. A failed read
  // and an empty entry both give "", so callers cannot tell them apart.
  if (!b || !qrbGetDazozEroruEntry(b, field, out, sizeof out)) return "";
  return out;
}

namespace {
// Serves both applications and the clipboard, which is itself a program. After ClipSymbolId the
// clipboard stays the active program until something activates another.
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

namespace itemstest {
namespace {
SentenceElement* Component(int type, const char* file, const char* comment) {
  // Zeroed memory leaves Next, PathVar and the texts not given below as null or empty, so the
  // caller sets only what differs.
  auto* e = static_cast<SentenceElement*>(std::calloc(1, sizeof(SentenceElement)));
  if (!e) return nullptr;
  e->Type = std::int16_t(type);
  if (file) std::snprintf(e->PathText, sizeof e->PathText, "%s", file);
  if (comment) e->Comment = strdup(comment);
  return e;
}
}  // namespace

Symbol* AddSentence(KXUserApp& app, const char* name, int scope) {
  flow::Program* program = app.GetProgram();
  if (!program) return nullptr;
  program->Activate();
  // Count is added only when absent, so a second sentence in the same program reuses it. Here 0
  // means success.
  if (!qrbFindSymbol("Count") && qrbAddVariable("Count", TYPE_INTEGER, 4, 0, 1, 0) != 0) return nullptr;
  SentenceElement* first = Component(0, "welcome.vox", "the greeting");
  SentenceElement* second = Component(9, nullptr, "how many");
  SentenceElement* third = Component(33, nullptr, nullptr);
  if (!first || !second || !third) return nullptr;
  second->PathVar = 1;
  // The symbol has to be in PathRef before the reference is registered on the next line.
  second->PathRef.SymbolPtr = static_cast<Symbol*>(qrbFindSymbol("Count"));
  qrbReferenceVariableRef(&second->PathRef, 1);
  first->Next = second;
  second->Next = third;
  qrbHandleType symbol = nullptr;
  // Nonzero means success here, unlike qrbAddVariable. On failure the chain still belongs to this
  // function and is released from its head; on success it stays with the symbol.
  if (!qrbAddSymbol(symbol, name, 35, 1, scope, 1, 0, first) || !symbol) {
    ReleaseSentenceValue(nullptr, first);
    return nullptr;
  }
  return static_cast<Symbol*>(symbol);
}

flow::Page* AddFunctionPage(KXUserApp& app, const char* name) {
  flow::Program* program = app.GetProgram();
  if (!program) return nullptr;
  program->Activate();
  auto* page = new flow::Page(program, name, flow::Page::kDirezEdevo, false);
  program->AddPage(page);
  return page;
}

Symbol* FindSymbol(KXUserApp& app, const char* name) {
  if (!app.GetProgram()) return nullptr;
  app.GetProgram()->Activate();
  return static_cast<Symbol*>(qrbFindSymbol(name));
}
}  // namespace itemstest

namespace itemstest {
flow::Page* MainPage(KXUserApp& app) { return app.GetProgram() ? app.GetProgram()->GetMainPage() : nullptr; }
}  // namespace itemstest
