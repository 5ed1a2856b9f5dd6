// libsndfile, libsamplerate and libtiff, opened the first time a conversion
// needs them rather than when a program that links the converter starts:
// the designer starts without mapping the sound and image libraries and
// their codecs. Each entry point the converter calls is defined here and
// forwards to the library's own; a library that cannot be opened makes its
// calls fail the way the library reports a failure.
// The definitions stay inside the converter: hidden, they never stand in
// for the libraries' own entry points in the rest of the process.
#pragma GCC visibility push(hidden)
#include <samplerate.h>
#include <sndfile.h>
#include <tiffio.h>
#pragma GCC visibility pop

#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

struct Library {
  explicit Library(const char* name) : soname(name) {}
  const char* soname;
  void* handle = nullptr;
  std::once_flag once;
};

Library g_sndfile("libsndfile.so.1");
Library g_samplerate("libsamplerate.so.0");
Library g_tiff("libtiff.so.6");

template <class F>
F Entry(Library& lib, const char* name) {
  std::call_once(lib.once, [&lib] { lib.handle = ::dlopen(lib.soname, RTLD_NOW | RTLD_LOCAL); });
  return lib.handle ? reinterpret_cast<F>(::dlsym(lib.handle, name)) : nullptr;
}

// The entry point `name` of `lib`, looked up once.
#define CODEC_ENTRY(lib, name) \
  static const auto real = Entry<decltype(&::name)>(lib, #name)

}  // namespace

extern "C" {

SNDFILE* sf_open(const char* path, int mode, SF_INFO* info) {
  CODEC_ENTRY(g_sndfile, sf_open);
  return real ? real(path, mode, info) : nullptr;
}

int sf_close(SNDFILE* file) {
  CODEC_ENTRY(g_sndfile, sf_close);
  return real ? real(file) : SF_ERR_UNRECOGNISED_FORMAT;
}

int sf_command(SNDFILE* file, int command, void* data, int size) {
  CODEC_ENTRY(g_sndfile, sf_command);
  return real ? real(file, command, data, size) : 0;
}

int sf_error(SNDFILE* file) {
  CODEC_ENTRY(g_sndfile, sf_error);
  return real ? real(file) : SF_ERR_UNRECOGNISED_FORMAT;
}

sf_count_t sf_readf_float(SNDFILE* file, float* frames, sf_count_t count) {
  CODEC_ENTRY(g_sndfile, sf_readf_float);
  return real ? real(file, frames, count) : 0;
}

SRC_STATE* src_new(int converter, int channels, int* error) {
  CODEC_ENTRY(g_samplerate, src_new);
  if (real) return real(converter, channels, error);
  if (error) *error = 1;  // the library's "malloc failed"
  return nullptr;
}

SRC_STATE* src_delete(SRC_STATE* state) {
  CODEC_ENTRY(g_samplerate, src_delete);
  return real ? real(state) : nullptr;
}

int src_process(SRC_STATE* state, SRC_DATA* data) {
  CODEC_ENTRY(g_samplerate, src_process);
  return real ? real(state, data) : 1;
}

int src_is_valid_ratio(double ratio) {
  CODEC_ENTRY(g_samplerate, src_is_valid_ratio);
  return real ? real(ratio) : 0;
}

TIFFOpenOptions* TIFFOpenOptionsAlloc(void) {
  CODEC_ENTRY(g_tiff, TIFFOpenOptionsAlloc);
  return real ? real() : nullptr;
}

void TIFFOpenOptionsFree(TIFFOpenOptions* opts) {
  CODEC_ENTRY(g_tiff, TIFFOpenOptionsFree);
  if (real) real(opts);
}

void TIFFOpenOptionsSetMaxSingleMemAlloc(TIFFOpenOptions* opts, tmsize_t max) {
  CODEC_ENTRY(g_tiff, TIFFOpenOptionsSetMaxSingleMemAlloc);
  if (real) real(opts, max);
}

void TIFFOpenOptionsSetErrorHandlerExtR(TIFFOpenOptions* opts, TIFFErrorHandlerExtR handler, void* data) {
  CODEC_ENTRY(g_tiff, TIFFOpenOptionsSetErrorHandlerExtR);
  if (real) real(opts, handler, data);
}

void TIFFOpenOptionsSetWarningHandlerExtR(TIFFOpenOptions* opts, TIFFErrorHandlerExtR handler, void* data) {
  CODEC_ENTRY(g_tiff, TIFFOpenOptionsSetWarningHandlerExtR);
  if (real) real(opts, handler, data);
}

TIFF* TIFFOpenExt(const char* path, const char* mode, TIFFOpenOptions* opts) {
  CODEC_ENTRY(g_tiff, TIFFOpenExt);
  return real ? real(path, mode, opts) : nullptr;
}

void TIFFClose(TIFF* tif) {
  CODEC_ENTRY(g_tiff, TIFFClose);
  if (real) real(tif);
}

int TIFFGetField(TIFF* tif, uint32_t tag, ...) {
  CODEC_ENTRY(g_tiff, TIFFVGetField);
  if (!real) return 0;
  va_list ap;
  va_start(ap, tag);
  const int found = real(tif, tag, ap);
  va_end(ap);
  return found;
}

int TIFFGetFieldDefaulted(TIFF* tif, uint32_t tag, ...) {
  CODEC_ENTRY(g_tiff, TIFFVGetFieldDefaulted);
  if (!real) return 0;
  va_list ap;
  va_start(ap, tag);
  const int found = real(tif, tag, ap);
  va_end(ap);
  return found;
}

int TIFFReadDirectory(TIFF* tif) {
  CODEC_ENTRY(g_tiff, TIFFReadDirectory);
  return real ? real(tif) : 0;
}

int TIFFIsTiled(TIFF* tif) {
  CODEC_ENTRY(g_tiff, TIFFIsTiled);
  return real ? real(tif) : 0;
}

tmsize_t TIFFScanlineSize(TIFF* tif) {
  CODEC_ENTRY(g_tiff, TIFFScanlineSize);
  return real ? real(tif) : 0;
}

int TIFFReadScanline(TIFF* tif, void* buf, uint32_t row, uint16_t sample) {
  CODEC_ENTRY(g_tiff, TIFFReadScanline);
  return real ? real(tif, buf, row, sample) : -1;
}

}  // extern "C"
