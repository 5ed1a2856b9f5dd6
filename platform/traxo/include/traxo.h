// traxo: converts a WAV file into a voice record and a fax TIFF into a fax
// record, in the forms the server's multimedia file system stores. Paths may
// be Windows paths (mapped by winpath::ToLocal) or local ones. The output is
// written atomically: on any failure no output file is left or changed.
//
// Voice record (all numbers little-endian):
//   0  4  magic "KXVB"
//   4  2  form version, 1
//   6  2  coding: 2 = 16-bit signed linear PCM
//   8  4  sample rate in Hz (8000)
//  12  2  channels (1)
//  14  2  bits per sample (16)
//  16  4  number of sample frames n
//  20  4  the format word the conversion was asked for
//  24  2n the samples
// Any WAV that libsndfile reads (8, 16, 24, 32-bit integer, float, A-law,
// mu-law, ADPCM; any rate from 32 Hz to 2 MHz, any channel count) is mixed down to mono and
// resampled (libsamplerate) to the record's rate.
//
// Fax record (little-endian):
//   0  4  magic "KXFB"
//   4  2  form version, 1
//   6  2  number of pages
//   8  4  the mode the conversion was asked for
//  then for each page:
//   +0  4  width in pixels w
//   +4  4  height in rows h
//   +8  2  horizontal resolution in dots per inch (0 when the TIFF has none)
//  +10  2  vertical resolution in dots per inch (0 when the TIFF has none)
//  +12  4  bytes of rows that follow, h * ((w + 7) / 8)
//  +16     the rows, one bit a pixel, most significant bit first, 1 = black
// Input: bilevel TIFF pages (one sample of one bit, strips), uncompressed,
// CCITT modified Huffman, Group 3, Group 4 or PackBits coded.
#pragma once

// Results. 0 is success.
enum : int {
  TRAXO_OK = 0,
  // fax input that is not supported
  TRAXO_TIFF_NOT_TIFF = 43828,        // not a TIFF file
  TRAXO_TIFF_NOT_BILEVEL = 43829,     // more than one sample or bit a pixel
  TRAXO_TIFF_COMPRESSION = 43830,     // a coding other than the ones above
  TRAXO_TIFF_PHOTOMETRIC = 43831,     // neither white-is-zero nor black-is-zero
  TRAXO_TIFF_TILED = 43832,           // tiled rather than in strips
  TRAXO_TIFF_SIZE = 43833,            // a page of no pixels or beyond the limits below
  TRAXO_TIFF_NO_PAGES = 43834,        // no page at all, or more than the limit
  TRAXO_TIFF_DAMAGED = 43835,         // a row cannot be decoded
  // other fax failures
  TRAXO_TIFF_OPEN = 43850,            // the input cannot be read
  TRAXO_TIFF_WRITE = 43851,           // the output cannot be written
  TRAXO_TIFF_ARGS = 43852,            // a null path or a mode other than 1
  // voice
  TRAXO_WAV_OPEN = 43870,             // the input cannot be read
  TRAXO_WAV_WRITE = 43871,            // the output cannot be written
  TRAXO_WAV_ARGS = 43872,             // a null path or parameters not supported
  TRAXO_WAV_READ = 43873,             // the audio data cannot be decoded
  TRAXO_WAV_RESAMPLE = 43874,         // resampling failed
  TRAXO_WAV_FORMAT = 43875,           // not a WAV file libsndfile can read
};

// Limits of a fax page and document.
inline constexpr int kTraxoMaxFaxWidth = 10000;
inline constexpr int kTraxoMaxFaxHeight = 40000;
inline constexpr int kTraxoMaxFaxPages = 1000;

extern "C" {
// coding: 2 (16-bit linear); flags: 0; format: 0xC0320000 (high byte 0xC0,
// a telephone voice record; the next byte the rate in units of 160 Hz, 0x32
// for 8000 Hz; the low 16 bits 0); channels: 1. Other values give
// TRAXO_WAV_ARGS.
int TraxoWavToVoiceblk(const char* wavPath, const char* outPath, int coding, int flags, unsigned long format,
                       int channels);
// mode: 1 (every page, rows as coded). Other values give TRAXO_TIFF_ARGS.
int TraxoTiff2Faxblk(const char* tiffPath, const char* outPath, int mode);
}
