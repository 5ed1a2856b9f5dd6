/*
 * Runs both converters on sound and image files made on the spot with libsndfile and libtiff, then
 * decodes the records at the offsets the header file documents. The fixture gives each test an
 * empty folder of its own, where inputs and outputs go. The success tests use known signals, a 400
 * Hz tone or a pattern of blocks, so that the expected samples and pixels can be computed instead
 * of stored. The failure tests compare result codes and also look for an output that should not be
 * there or an earlier one that should have been kept.
 */
#include <traxo.h>

#include <corvala/atomicfile.h>
#include <corvala/bytes.h>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <tiffio.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr unsigned long kFormat = 0xC0320000UL;

class TraxoTest : public ::testing::Test {
 protected:
  // The folder carries the test's name, so tests do not share files. It is emptied first, because
  // a record left by an earlier run would upset the checks that a failed conversion leaves no
  // output. Nothing here removes it afterwards, so the files can be looked at after a failure.
  void SetUp() override {
    const char* w = std::getenv("CORVALA_TEST_WORK");
    dir_ = fs::path(w ? w : fs::temp_directory_path().string()) / "traxo" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& p) {
    std::string s;
    cvfs::ReadWholeFile(p, s);
    return s;
  }
  fs::path dir_;
};

// A 400 Hz tone at half scale, in every channel.
void MakeWav(const std::string& path, int rate, int channels, int subformat, double seconds) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | subformat;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_count_t n = sf_count_t(rate * seconds);
  std::vector<double> buf(size_t(n) * size_t(channels));
  for (sf_count_t i = 0; i < n; ++i)
    for (int c = 0; c < channels; ++c)
      buf[size_t(i) * size_t(channels) + size_t(c)] = 0.5 * std::sin(2 * std::numbers::pi * 400.0 * double(i) / rate);
  ASSERT_EQ(sf_writef_double(f, buf.data(), n), n);
  sf_close(f);
}

struct WavCase {
  const char* name;
  int rate, channels, subformat;
};

TEST_F(TraxoTest, WavFilesOfEveryRateAndCodingBecomeEightKilohertzVoiceRecords) {
  const WavCase cases[] = {
      {"8k_u8_mono", 8000, 1, SF_FORMAT_PCM_U8},   {"8k_16_stereo", 8000, 2, SF_FORMAT_PCM_16},
      {"11k_u8_stereo", 11025, 2, SF_FORMAT_PCM_U8}, {"16k_16_mono", 16000, 1, SF_FORMAT_PCM_16},
      {"22k_16_stereo", 22050, 2, SF_FORMAT_PCM_16}, {"44k_16_mono", 44100, 1, SF_FORMAT_PCM_16},
      {"48k_16_stereo", 48000, 2, SF_FORMAT_PCM_16}, {"48k_24_mono", 48000, 1, SF_FORMAT_PCM_24},
      {"32k_float_stereo", 32000, 2, SF_FORMAT_FLOAT}, {"8k_ulaw_mono", 8000, 1, SF_FORMAT_ULAW},
  };
  for (const WavCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string in = Path(std::string(c.name) + ".wav"), out = Path(std::string(c.name) + ".vbk");
    MakeWav(in, c.rate, c.channels, c.subformat, 0.5);
    ASSERT_EQ(TraxoWavToVoiceblk(in.c_str(), out.c_str(), 2, 0, kFormat, 1), 0);
    std::string rec = Read(out);
    ASSERT_GE(rec.size(), 24u);
    auto* p = reinterpret_cast<const unsigned char*>(rec.data());
    EXPECT_EQ(rec.substr(0, 4), "KXVB");
    EXPECT_EQ(le::Get16(p + 4), 1);
    EXPECT_EQ(le::Get16(p + 6), 2);
    EXPECT_EQ(le::Get32(p + 8), 8000u);
    EXPECT_EQ(le::Get16(p + 12), 1);
    EXPECT_EQ(le::Get16(p + 14), 16);
    uint32_t n = le::Get32(p + 16);
    EXPECT_EQ(le::Get32(p + 20), kFormat);
    // Ties the frame count in the header to the file's size: the header is completed after the
    // samples, so a wrong count would show here.
    EXPECT_EQ(rec.size(), 24u + 2u * n);
    EXPECT_NEAR(double(n), 4000.0, 8.0);  // half a second at 8 kHz
    // The tone survives: its level in the middle of the record is that of a
    // half-scale sine (RMS 0.354), mixed down without loss.
    double sum = 0;
    // Only the middle half is measured, as the filter fades in and out at the ends. For n = 4000
    // that is samples 1000 to 2999, 100 whole periods of 20 samples, so no part of a period skews
    // the level.
    uint32_t from = n / 4, to = 3 * n / 4;
    for (uint32_t i = from; i < to; ++i) {
      double v = le::GetS16(p + 24 + 2 * i) / 32768.0;
      sum += v * v;
    }
    // 0.5 / sqrt(2) is 0.3536. Adding the two channels instead of averaging them would double the
    // level of the stereo cases and fail.
    EXPECT_NEAR(std::sqrt(sum / (to - from)), 0.3536, 0.02);
  }
}

TEST_F(TraxoTest, StereoChannelsAreMixedDown) {
  // Opposite channels cancel out.
  std::string in = Path("opposite.wav"), out = Path("opposite.vbk");
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(in.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<short> buf(1600);
  for (size_t i = 0; i < 800; ++i) {
    // A square wave that changes sign every 10 frames: frames 0 to 9 are -10000 on the left and
    // 10000 on the right, frames 10 to 19 the reverse.
    buf[2 * i] = short(10000 * ((i / 10) % 2 ? 1 : -1));
    buf[2 * i + 1] = short(-buf[2 * i]);
  }
  sf_writef_short(f, buf.data(), 800);
  sf_close(f);
  ASSERT_EQ(TraxoWavToVoiceblk(in.c_str(), out.c_str(), 2, 0, kFormat, 1), 0);
  std::string rec = Read(out);
  auto* p = reinterpret_cast<const unsigned char*>(rec.data());
  // Input and output rates are equal, so the frame count must not change. The 800 frames also fit
  // in one read, so the first read is the last and the resampler is drained at once.
  ASSERT_EQ(le::Get32(p + 16), 800u);
  for (uint32_t i = 0; i < 800; ++i) ASSERT_LE(std::abs(le::GetS16(p + 24 + 2 * i)), 2) << i;
}

TEST_F(TraxoTest, InputThatIsNotAWavGives43875AndNoOutput) {
  // The start of a JPEG file, named as a WAV.
  std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
  jpeg += std::string(2000, '\x42') + "\xFF\xD9";
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"photo.wav", jpeg}, {"empty.wav", ""}, {"riff_only.wav", "RIFF\x24\x00\x00\x00WAVE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string in = Path(c.name), out = Path(std::string(c.name) + ".vbk");
    ASSERT_TRUE(cvfs::WriteFileAtomic(in, c.bytes));
    EXPECT_EQ(TraxoWavToVoiceblk(in.c_str(), out.c_str(), 2, 0, kFormat, 1), TRAXO_WAV_FORMAT);
    EXPECT_FALSE(fs::exists(out));
  }
  // A rate no recording has.
  MakeWav(Path("slow.wav"), 20, 1, SF_FORMAT_PCM_16, 2.0);
  // The file is a valid WAV, so libsndfile opens it. It is refused because 8000 / 20 = 400 lies
  // beyond the factor of 256 that libsamplerate accepts.
  EXPECT_EQ(TraxoWavToVoiceblk(Path("slow.wav").c_str(), Path("slow.vbk").c_str(), 2, 0, kFormat, 1),
            TRAXO_WAV_FORMAT);
  // A sound file of another kind is not a WAV either.
  std::string aiff = Path("tone.aiff"), out = Path("tone.vbk");
  // libsndfile reads AIFF as well, so it is the converter's own check of the container type that
  // has to refuse this file.
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(aiff.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  short s[100] = {};
  sf_writef_short(f, s, 100);
  sf_close(f);
  EXPECT_EQ(TraxoWavToVoiceblk(aiff.c_str(), out.c_str(), 2, 0, kFormat, 1), TRAXO_WAV_FORMAT);
}

TEST_F(TraxoTest, WavFailuresOtherThanTheFormatHaveTheirOwnCodes) {
  std::string in = Path("tone.wav"), out = Path("tone.vbk");
  MakeWav(in, 8000, 1, SF_FORMAT_PCM_16, 0.1);
  EXPECT_EQ(TraxoWavToVoiceblk(Path("missing.wav").c_str(), out.c_str(), 2, 0, kFormat, 1), TRAXO_WAV_OPEN);
  EXPECT_EQ(TraxoWavToVoiceblk(in.c_str(), Path("no/such/folder/x.vbk").c_str(), 2, 0, kFormat, 1), TRAXO_WAV_WRITE);
  EXPECT_EQ(TraxoWavToVoiceblk(in.c_str(), out.c_str(), 1, 0, kFormat, 1), TRAXO_WAV_ARGS);
  // The rate byte is 0, which would ask for a record at 0 Hz.
  EXPECT_EQ(TraxoWavToVoiceblk(in.c_str(), out.c_str(), 2, 0, 0xC0000000UL, 1), TRAXO_WAV_ARGS);
  // The last argument is the record's channel count, not the input's: stereo input is accepted, a
  // stereo record is not.
  EXPECT_EQ(TraxoWavToVoiceblk(in.c_str(), out.c_str(), 2, 0, kFormat, 2), TRAXO_WAV_ARGS);
  EXPECT_EQ(TraxoWavToVoiceblk(nullptr, out.c_str(), 2, 0, kFormat, 1), TRAXO_WAV_ARGS);
  EXPECT_FALSE(fs::exists(out));
  // A failed conversion leaves an earlier output as it was.
  ASSERT_TRUE(cvfs::WriteFileAtomic(out, "old"));
  ASSERT_TRUE(cvfs::WriteFileAtomic(Path("bad.wav"), "not a sound"));
  EXPECT_EQ(TraxoWavToVoiceblk(Path("bad.wav").c_str(), out.c_str(), 2, 0, kFormat, 1), TRAXO_WAV_FORMAT);
  EXPECT_EQ(Read(out), "old");
}

// --- fax ---------------------------------------------------------------------

// A page pattern: black where (x / 8 + y / 4) is odd, as 1 bits.
bool Black(uint32_t x, uint32_t y, int page) { return ((x / 8 + y / 4 + uint32_t(page)) % 2) == 1; }

// The cases below fill this by position, so the order of the fields matters. A default object is a
// one-page Group 3 fax.
struct TiffShape {
  uint16_t compression = COMPRESSION_CCITTFAX3;
  uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  uint16_t bits = 1;
  uint32_t width = 1728, height = 64;
  int pages = 1;
  bool tiled = false;
};

void MakeTiff(const std::string& path, const TiffShape& s) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  for (int pg = 0; pg < s.pages; ++pg) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 196.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Asks for two-dimensional Group 3 coding, in which a row can be coded against the one above
    // it, so the decoder has to follow from row to row.
    if (s.compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, uint32_t(GROUP3OPT_2DENCODING));
    if (s.pages > 1) {
      TIFFSetField(t, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
      TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(pg), uint16_t(s.pages));
    }
    if (s.tiled) {
      // TIFF requires tile sides to be multiples of 16. The tile contents do not matter, since the
      // converter refuses such a file before reading pixels.
      TIFFSetField(t, TIFFTAG_TILEWIDTH, uint32_t(16));
      TIFFSetField(t, TIFFTAG_TILELENGTH, uint32_t(16));
      std::vector<unsigned char> tile(TIFFTileSize(t), 0x55);
      for (uint32_t y = 0; y < s.height; y += 16)
        for (uint32_t x = 0; x < s.width; x += 16) TIFFWriteTile(t, tile.data(), x, y, 0, 0);
    } else {
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.height);
      std::vector<unsigned char> row(TIFFScanlineSize(t));
      for (uint32_t y = 0; y < s.height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        if (s.bits == 1) {
          for (uint32_t x = 0; x < s.width; ++x) {
            // On a black-is-zero page the stored bit is the opposite of the ink, so the converter
            // must invert it back. Pixel x = 8, y = 0 of page 0 is black: it is stored as 1 when
            // white is zero and as 0 when black is zero.
            bool ink = Black(x, y, pg) != (s.photometric == PHOTOMETRIC_MINISBLACK);
            if (ink) row[x / 8] |= (unsigned char)(0x80 >> (x % 8));
          }
        }
        ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
      }
    }
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
}

TEST_F(TraxoTest, FaxTiffsBecomeFaxRecordsWithEveryPage) {
  // Between them the cases cover three CCITT codings and raw rows, several pages, both photometric
  // values, and a width that is no multiple of 8: 101 pixels take 13 bytes with 3 padding bits.
  struct Case {
    const char* name;
    TiffShape shape;
  } cases[] = {
      {"g3", {COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 1, 1728, 64, 1}},
      {"g4_two_pages", {COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1728, 40, 2}},
      {"g3_odd_width", {COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 1, 101, 9, 1}},
      {"huffman", {COMPRESSION_CCITTRLE, PHOTOMETRIC_MINISWHITE, 1, 1728, 16, 1}},
      {"raw_black_is_zero", {COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 1, 64, 8, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string in = Path(std::string(c.name) + ".tif"), out = Path(std::string(c.name) + ".fbk");
    MakeTiff(in, c.shape);
    ASSERT_EQ(TraxoTiff2Faxblk(in.c_str(), out.c_str(), 1), 0);
    std::string rec = Read(out);
    ASSERT_GE(rec.size(), 12u);
    auto* p = reinterpret_cast<const unsigned char*>(rec.data());
    EXPECT_EQ(rec.substr(0, 4), "KXFB");
    EXPECT_EQ(le::Get16(p + 4), 1);
    ASSERT_EQ(le::Get16(p + 6), c.shape.pages);
    EXPECT_EQ(le::Get32(p + 8), 1u);
    size_t at = 12;
    for (int pg = 0; pg < c.shape.pages; ++pg) {
      ASSERT_LE(at + 16, rec.size());
      uint32_t w = le::Get32(p + at), h = le::Get32(p + at + 4);
      EXPECT_EQ(w, c.shape.width);
      EXPECT_EQ(h, c.shape.height);
      EXPECT_EQ(le::Get16(p + at + 8), 204);
      EXPECT_EQ(le::Get16(p + at + 10), 196);
      size_t stride = (w + 7) / 8;
      ASSERT_EQ(le::Get32(p + at + 12), stride * h);
      const unsigned char* rows = p + at + 16;
      ASSERT_LE(at + 16 + stride * h, rec.size());
      // Wrong pixels are counted and reported once a page, since a 1728 by 64 page has 110592 of
      // them. The pattern flips from one page to the next, so a page repeated in place of its
      // successor shows up too.
      int wrong = 0;
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < stride * 8; ++x) {
          bool bit = (rows[y * stride + x / 8] >> (7 - x % 8)) & 1;
          bool want = x < w && Black(x, y, pg);  // the padding bits stay 0
          wrong += bit != want;
        }
      EXPECT_EQ(wrong, 0) << "page " << pg;
      at += 16 + stride * h;
    }
    EXPECT_EQ(at, rec.size());
  }
}

TEST_F(TraxoTest, UnsupportedTiffsGiveCodesFrom43828To43841) {
  std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
  ASSERT_TRUE(cvfs::WriteFileAtomic(Path("photo.tif"), jpeg + std::string(500, 'x')));
  EXPECT_EQ(TraxoTiff2Faxblk(Path("photo.tif").c_str(), Path("photo.fbk").c_str(), 1), TRAXO_TIFF_NOT_TIFF);
  EXPECT_FALSE(fs::exists(Path("photo.fbk")));
  // Each shape breaks one rule and keeps the others, so the code shows which check refused it. The
  // width 10008 is the first multiple of 8 past the limit of 10000.
  struct Case {
    const char* name;
    TiffShape shape;
    int code;
  } cases[] = {
      {"grey", {COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 8, 64, 8, 1}, TRAXO_TIFF_NOT_BILEVEL},
      {"lzw", {COMPRESSION_LZW, PHOTOMETRIC_MINISWHITE, 1, 64, 8, 1}, TRAXO_TIFF_COMPRESSION},
      {"tiled", {COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, 1, 32, 32, 1, true}, TRAXO_TIFF_TILED},
      {"too_wide", {COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, 1, 10008, 2, 1}, TRAXO_TIFF_SIZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string in = Path(std::string(c.name) + ".tif"), out = Path(std::string(c.name) + ".fbk");
    MakeTiff(in, c.shape);
    int r = TraxoTiff2Faxblk(in.c_str(), out.c_str(), 1);
    EXPECT_EQ(r, c.code);
    EXPECT_GE(r, 43828);
    EXPECT_LE(r, 43841);
    // The fax converter opens its output before it looks at the first page, so this checks that an
    // abandoned output leaves nothing behind.
    EXPECT_FALSE(fs::exists(out));
  }
  // A G3 file cut short is damaged, not converted in part.
  MakeTiff(Path("whole.tif"), TiffShape{});
  std::string whole = Read(Path("whole.tif"));
  ASSERT_TRUE(cvfs::WriteFileAtomic(Path("cut.tif"), whole.substr(0, 60)));
  int r = TraxoTiff2Faxblk(Path("cut.tif").c_str(), Path("cut.fbk").c_str(), 1);
  // Only the range is checked, because the code depends on whether opening the file or decoding a
  // row fails first.
  EXPECT_GE(r, 43828);
  EXPECT_LE(r, 43841);
  EXPECT_FALSE(fs::exists(Path("cut.fbk")));
}

TEST_F(TraxoTest, FaxFailuresOtherThanTheFormatLieOutsideTheUnsupportedRange) {
  MakeTiff(Path("ok.tif"), TiffShape{});
  EXPECT_EQ(TraxoTiff2Faxblk(Path("missing.tif").c_str(), Path("a.fbk").c_str(), 1), TRAXO_TIFF_OPEN);
  // The input must be a valid TIFF here, since the output is opened only after the input has been.
  EXPECT_EQ(TraxoTiff2Faxblk(Path("ok.tif").c_str(), Path("no/such/a.fbk").c_str(), 1), TRAXO_TIFF_WRITE);
  EXPECT_EQ(TraxoTiff2Faxblk(Path("ok.tif").c_str(), Path("a.fbk").c_str(), 0), TRAXO_TIFF_ARGS);
  EXPECT_FALSE(fs::exists(Path("a.fbk")));
}

}  // namespace
