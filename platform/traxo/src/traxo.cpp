// WAV and TIFF conversion into the server's voice and fax records.
#include <traxo.h>

#include <corvala/atomicfile.h>
#include <corvala/bytes.h>
#include <corvala/paths.h>

#include <samplerate.h>
#include <sndfile.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned long kVoiceFormat = 0xC0320000UL;
constexpr int kVoiceKindShift = 24;
constexpr int kRateShift = 16;
constexpr int kRateUnit = 160;  // Hz
constexpr size_t kVoiceHeader = 24;
constexpr size_t kFaxHeader = 12;
constexpr size_t kPageHeader = 16;
constexpr sf_count_t kChunkFrames = 4096;

// Opens and closes the file so that an input that cannot be read gets its own result code. The
// libraries return null both for a missing file and for one of the wrong kind.
bool Readable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

struct SndCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
struct SrcCloser {
  void operator()(SRC_STATE* s) const { src_delete(s); }
};
struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

// Full scale 1.0 becomes 32767 and -1.0 becomes -32767. The clamp is needed because the resampling
// filter can overshoot the input's peaks: 1.2 would scale to 39320, which does not fit a short.
short ToPcm16(float v) {
  float s = std::nearbyint(v * 32767.0f);
  return short(std::clamp(s, -32768.0f, 32767.0f));
}

// The output opened atomically and a header placeholder written.
bool OpenOut(cvfs::AtomicFile& out, const std::string& path, size_t header) {
  if (!out.Open(path)) return false;
  std::vector<unsigned char> zero(header, 0);
  return out.Write(zero.data(), zero.size());
}

// Overwrites the first n bytes, so n must equal the size given to OpenOut or the data behind the
// placeholder would be hit. The position goes back to the end afterwards.
bool PatchHeader(cvfs::AtomicFile& out, const unsigned char* h, size_t n) {
  std::FILE* f = out.stream();
  if (std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
  if (std::fwrite(h, 1, n, f) != n) return false;
  return std::fseek(f, 0, SEEK_END) == 0;
}

// libtiff's messages go nowhere: the result code says what was wrong.
int QuietTiff(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

extern "C" int TraxoWavToVoiceblk(const char* wavPath, const char* outPath, int coding, int flags,
                                  unsigned long format, int channels) {
  // The shift keeps every bit above the kind byte, so where unsigned long has 64 bits a word such
  // as 0x1C0320000 is refused too.
  if (!wavPath || !outPath || coding != 2 || flags != 0 || channels != 1 || (format & 0xFFFFUL) != 0 ||
      (format >> kVoiceKindShift) != (kVoiceFormat >> kVoiceKindShift))
    return TRAXO_WAV_ARGS;
  // 0x32 is 50, and 50 * 160 gives 8000 Hz. Other rate bytes work as well, up to 255 * 160 = 40800
  // Hz; a zero byte is refused, which also keeps the ratio further down above zero.
  const int outRate = int((format >> kRateShift) & 0xFF) * kRateUnit;
  if (outRate == 0) return TRAXO_WAV_ARGS;
  std::string in = winpath::ToLocal(wavPath), outName = winpath::ToLocal(outPath);
  if (!Readable(in)) return TRAXO_WAV_OPEN;
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndCloser> snd(sf_open(in.c_str(), SFM_READ, &info));
  if (!snd) return TRAXO_WAV_FORMAT;
  // libsndfile opens many other kinds of sound file, so the container type is checked here. The
  // mask drops the sample coding, which may be any the library reads.
  int major = info.format & SF_FORMAT_TYPEMASK;
  if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64) || info.channels < 1 ||
      info.samplerate < 1)
    return TRAXO_WAV_FORMAT;
  // Samples come as floats in [-1, 1], whatever the file's coding.
  sf_command(snd.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);

  const double ratio = double(outRate) / double(info.samplerate);
  // Rates the resampler cannot bridge (below 32 Hz, above 2 MHz) are not a
  // voice recording.
  if (!src_is_valid_ratio(ratio)) return TRAXO_WAV_FORMAT;
  int err = 0;
  // One state serves the whole file, because the filter carries samples over from chunk to chunk.
  // It has one channel since the mix-down comes first.
  std::unique_ptr<SRC_STATE, SrcCloser> src(src_new(SRC_SINC_MEDIUM_QUALITY, 1, &err));
  if (!src) return TRAXO_WAV_RESAMPLE;

  cvfs::AtomicFile out;
  if (!OpenOut(out, outName, kVoiceHeader)) return TRAXO_WAV_WRITE;

  const size_t ch = size_t(info.channels);
  std::vector<float> frames(size_t(kChunkFrames) * ch);
  std::vector<float> mono(static_cast<size_t>(kChunkFrames));
  // For 44100 Hz to 8000 Hz this is 743 + 64 = 807 frames. The size need not cover a whole chunk's
  // output, since the inner loop calls the converter again until the input is used up.
  std::vector<float> resampled(size_t(double(kChunkFrames) * ratio) + 64);
  std::vector<unsigned char> pcm;
  uint64_t total = 0;
  bool end = false;
  while (!end) {
    sf_count_t got = sf_readf_float(snd.get(), frames.data(), kChunkFrames);
    if (got < 0) return TRAXO_WAV_READ;
    // A short read means either the end or an error, and only sf_error tells them apart. When the
    // length is a multiple of 4096 the last read returns 0 frames and still runs the loop body,
    // which flushes the resampler.
    if (got < kChunkFrames) {
      if (sf_error(snd.get()) != SF_ERR_NO_ERROR) return TRAXO_WAV_READ;
      end = true;
    }
    for (sf_count_t i = 0; i < got; ++i) {
      float sum = 0;
      for (size_t c = 0; c < ch; ++c) sum += frames[size_t(i) * ch + c];
      mono[size_t(i)] = sum / float(ch);
    }
    SRC_DATA d{};
    d.data_in = mono.data();
    d.input_frames = long(got);
    d.src_ratio = ratio;
    d.end_of_input = end ? 1 : 0;
    // Drains the converter: with the end of input it may hold more than one
    // buffer's worth.
    do {
      d.data_out = resampled.data();
      d.output_frames = long(resampled.size());
      if (src_process(src.get(), &d) != 0) return TRAXO_WAV_RESAMPLE;
      pcm.resize(size_t(d.output_frames_gen) * 2);
      for (long i = 0; i < d.output_frames_gen; ++i) le::Put16(&pcm[size_t(i) * 2], uint16_t(ToPcm16(resampled[size_t(i)])));
      if (!pcm.empty() && !out.Write(pcm.data(), pcm.size())) return TRAXO_WAV_WRITE;
      total += uint64_t(d.output_frames_gen);
      d.data_in += d.input_frames_used;
      d.input_frames -= d.input_frames_used;
    } while (d.input_frames > 0 || (end && d.output_frames_gen > 0));
    if (total > 0xFFFFFFFFULL) return TRAXO_WAV_FORMAT;  // beyond what the record counts
  }

  // The frame count is known only after the last drain, so the header is filled in here and
  // written over the placeholder.
  unsigned char h[kVoiceHeader];
  std::copy_n("KXVB", 4, h);
  le::Put16(h + 4, 1);
  le::Put16(h + 6, 2);
  le::Put32(h + 8, uint32_t(outRate));
  le::Put16(h + 12, 1);
  le::Put16(h + 14, 16);
  le::Put32(h + 16, uint32_t(total));
  le::Put32(h + 20, uint32_t(format));
  if (!PatchHeader(out, h, sizeof h) || !out.Commit()) return TRAXO_WAV_WRITE;
  return TRAXO_OK;
}

extern "C" int TraxoTiff2Faxblk(const char* tiffPath, const char* outPath, int mode) {
  if (!tiffPath || !outPath || mode != 1) return TRAXO_TIFF_ARGS;
  std::string in = winpath::ToLocal(tiffPath), outName = winpath::ToLocal(outPath);
  if (!Readable(in)) return TRAXO_TIFF_OPEN;
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> opts(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  if (!opts) return TRAXO_TIFF_OPEN;
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), QuietTiff, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), QuietTiff, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), 64 << 20);
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpenExt(in.c_str(), "r", opts.get()));
  if (!tif) return TRAXO_TIFF_NOT_TIFF;

  cvfs::AtomicFile out;
  if (!OpenOut(out, outName, kFaxHeader)) return TRAXO_TIFF_WRITE;
  int pages = 0;
  std::vector<unsigned char> row, page;
  do {
    // Counted before the page is read, so page 1001 ends the conversion. The limit also keeps the
    // count within the header's 16 bits.
    if (++pages > kTraxoMaxFaxPages) return TRAXO_TIFF_NO_PAGES;
    uint16_t bits = 1, samples = 1, comp = COMPRESSION_NONE, photo = 0, unit = RESUNIT_INCH;
    uint32_t w = 0, h = 0;
    float xres = 0, yres = 0;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &comp);
    if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photo)) photo = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    if (bits != 1 || samples != 1) return TRAXO_TIFF_NOT_BILEVEL;
    if (comp != COMPRESSION_NONE && comp != COMPRESSION_CCITTRLE && comp != COMPRESSION_CCITTFAX3 &&
        comp != COMPRESSION_CCITTFAX4 && comp != COMPRESSION_PACKBITS)
      return TRAXO_TIFF_COMPRESSION;
    if (photo != PHOTOMETRIC_MINISWHITE && photo != PHOTOMETRIC_MINISBLACK) return TRAXO_TIFF_PHOTOMETRIC;
    if (TIFFIsTiled(tif.get())) return TRAXO_TIFF_TILED;
    // The limits also bound the page buffer: at most 1250 bytes a row times 40000 rows, 50,000,000
    // bytes, which fits the 32-bit length field.
    if (w == 0 || h == 0 || w > uint32_t(kTraxoMaxFaxWidth) || h > uint32_t(kTraxoMaxFaxHeight))
      return TRAXO_TIFF_SIZE;
    if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres) && TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yres)) {
      TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
      // 80.3 dots per centimetre gives 203.96, rounded to 204. A unit of neither kind gives 0, as
      // when the tags are absent.
      float f = unit == RESUNIT_CENTIMETER ? 2.54f : unit == RESUNIT_INCH ? 1.0f : 0.0f;
      xres = std::clamp(std::nearbyint(xres * f), 0.0f, 65535.0f);
      yres = std::clamp(std::nearbyint(yres * f), 0.0f, 65535.0f);
    } else {
      xres = yres = 0;
    }
    const size_t stride = (size_t(w) + 7) / 8;
    tmsize_t line = TIFFScanlineSize(tif.get());
    if (line <= 0 || size_t(line) < stride) return TRAXO_TIFF_DAMAGED;
    row.assign(size_t(line), 0);
    page.assign(kPageHeader, 0);
    page.reserve(kPageHeader + stride * h);
    // Keeps the pixels of the last byte and clears its padding: w = 101 leaves 5 pixels, and 0xFF
    // << 3 cut to a byte is 0xF8.
    const unsigned char tail = (w % 8) ? (unsigned char)(0xFF << (8 - w % 8)) : 0xFF;
    for (uint32_t y = 0; y < h; ++y) {
      if (TIFFReadScanline(tif.get(), row.data(), y, 0) < 0) return TRAXO_TIFF_DAMAGED;
      for (size_t i = 0; i < stride; ++i) {
        unsigned char b = photo == PHOTOMETRIC_MINISBLACK ? (unsigned char)~row[i] : row[i];
        // The mask has to come after the inversion, which turns zero padding bits into ones on
        // black-is-zero pages.
        if (i + 1 == stride) b &= tail;
        page.push_back(b);
      }
    }
    // The page's own header goes over the 16 bytes reserved at the front, and the page is written
    // only once all its rows have been decoded.
    le::Put32(&page[0], w);
    le::Put32(&page[4], h);
    le::Put16(&page[8], uint16_t(xres));
    le::Put16(&page[10], uint16_t(yres));
    le::Put32(&page[12], uint32_t(stride * h));
    if (!out.Write(page.data(), page.size())) return TRAXO_TIFF_WRITE;
  } while (TIFFReadDirectory(tif.get()));

  unsigned char hd[kFaxHeader];
  std::copy_n("KXFB", 4, hd);
  le::Put16(hd + 4, 1);
  le::Put16(hd + 6, uint16_t(pages));
  le::Put32(hd + 8, uint32_t(mode));
  if (!PatchHeader(out, hd, sizeof hd) || !out.Commit()) return TRAXO_TIFF_WRITE;
  return TRAXO_OK;
}
