/*
 * Writes small but genuine media files for the import tests: a sine tone through libsndfile and a
 * striped one-bit page through libtiff. Both writers return false when the file cannot be opened
 * or a write falls short, and once a file is open they close it on either result.
 */
#include "media.h"

#include <sndfile.h>
#include <tiffio.h>

#include <cmath>
#include <vector>

namespace kxtest {

bool WriteWav(const std::string& path) {
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  std::vector<short> samples(800);
  // A step of 0.3 radians at 8000 samples a second is a tone of about 382 Hz.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = short(8000 * std::sin(double(i) * 0.3));
  bool ok = sf_write_short(f, samples.data(), sf_count_t(samples.size())) == sf_count_t(samples.size());
  sf_close(f);
  return ok;
}

bool WriteTiff(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  const int w = 64, h = 32;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  // At one bit a pixel, 64 pixels fill 8 bytes.
  std::vector<unsigned char> row(w / 8);
  bool ok = true;
  for (int y = 0; y < h && ok; ++y) {
    for (int x = 0; x < w / 8; ++x) row[x] = (y + x) % 2 ? 0xF0 : 0x0F;
    ok = TIFFWriteScanline(t, row.data(), y, 0) >= 0;
  }
  TIFFClose(t);
  return ok;
}

}  // namespace kxtest
