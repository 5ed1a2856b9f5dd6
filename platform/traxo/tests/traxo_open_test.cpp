// The converter in a program that does not link the sound and image
// libraries itself, as the designer does not: they are opened at the first
// conversion, and the conversions work through them.
#include <traxo.h>

#include <corvala/bytes.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool Loaded(const char* soname) {
  void* h = ::dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (h) ::dlclose(h);
  return h != nullptr;
}

// A second of a 400 Hz tone, 16-bit mono PCM at 11025 Hz, written by hand.
void WriteWav(const std::string& path) {
  const std::uint32_t rate = 11025, frames = rate;
  std::vector<unsigned char> bytes;
  le::Writer w(bytes);
  w.Bytes("RIFF", 4);
  w.U32(36 + frames * 2);
  w.Bytes("WAVEfmt ", 8);
  w.U32(16);
  w.U16(1);  // PCM
  w.U16(1);  // mono
  w.U32(rate);
  w.U32(rate * 2);
  w.U16(2);
  w.U16(16);
  w.Bytes("data", 4);
  w.U32(frames * 2);
  for (std::uint32_t i = 0; i < frames; ++i)
    w.U16(std::uint16_t(std::int16_t(std::lround(12000.0 * std::sin(2 * 3.14159265358979 * 400.0 * i / rate)))));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(TraxoOpen, SoundLibrariesAreOpenedAtTheFirstConversionAndConvert) {
  const char* work = std::getenv("CORVALA_TEST_WORK");
  const fs::path dir = fs::path(work ? work : fs::temp_directory_path().string()) / "traxo_open";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string in = (dir / "tone.wav").string(), out = (dir / "tone.vbk").string();
  WriteWav(in);

  EXPECT_FALSE(Loaded("libsndfile.so.1")) << "mapped before any conversion";
  EXPECT_FALSE(Loaded("libsamplerate.so.0"));
  EXPECT_FALSE(Loaded("libtiff.so.6"));
  ASSERT_EQ(TraxoWavToVoiceblk(in.c_str(), out.c_str(), 2, 0, 0xC0320000UL, 1), 0);
  EXPECT_TRUE(Loaded("libsndfile.so.1"));
  EXPECT_TRUE(Loaded("libsamplerate.so.0"));
  EXPECT_GT(fs::file_size(out), 8000u) << "a second of 8 kHz voice";
  EXPECT_FALSE(Loaded("libtiff.so.6")) << "a WAV needs no image library";

  // A file that is not a TIFF is refused through the image library.
  const std::string notTiff = (dir / "note.tif").string();
  std::ofstream(notTiff) << "not a picture";
  EXPECT_EQ(TraxoTiff2Faxblk(notTiff.c_str(), (dir / "note.fbk").string().c_str(), 1), TRAXO_TIFF_NOT_TIFF);
  EXPECT_TRUE(Loaded("libtiff.so.6"));
}

}  // namespace
