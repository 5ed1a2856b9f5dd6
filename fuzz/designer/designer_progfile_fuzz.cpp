// The designer's program file reader on outside bytes. The first byte picks
// the form: the bytes as they are (a bare model file or anything else),
// behind the text form's header lines, or behind the binary form's banner.
// A program that was read must be written and read back, and the designer's
// part of a second round trip must equal the first. The writer's questions
// (a goto of an output its block lacks, a text cut to its field) are answered
// Continue, as a user who saves anyway would.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include <corvala/atomicfile.h>
#include <kx/records.h>
#include <win/testhook.h>

#include <flow/progfile.h>
#include <flow/program.h>

#include "fuzz_check.h"

namespace {

std::string Work() {
  const char* w = std::getenv("CORVALA_TEST_WORK");
  return std::string(w && *w ? w : "/tmp") + "/fuzz_designer_" + std::to_string(::getpid());
}

std::string DesignerPart(const std::string& text) {
  const std::size_t at = text.find("\r\n{Program}\r\n");
  return at == std::string::npos ? text : text.substr(at);
}

std::string Slurp(const std::string& path) {
  std::string out;
  cvfs::ReadWholeFile(path, out);
  return out;
}

// Continue to every question of a save, for the write it is set around.
class SaveAnyway : public KXLoadSavePrompt {
 public:
  SaveAnyway() : old_(GetLoadSavePrompt()) { SetLoadSavePrompt(this); }
  ~SaveAnyway() override { SetLoadSavePrompt(old_); }
  int Ask(WORD*, const char*) override { return 1; }

 private:
  KXLoadSavePrompt* old_;
};

int Write(const std::string& path, flow::Program* p) {
  SaveAnyway anyway;
  return flow::WriteProgramFile(path.c_str(), p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string dir = [] {
    const std::string d = Work();
    cvfs::MakeDirs(d);
    if (::chdir(d.c_str()) != 0) std::abort();
    return d;
  }();
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 1:
      bytes = "{FileHeader}\r\n[Tavrin Corvala Graphical Editor File,V9.01,]\r\n{EndofFileHeader}\r\n" + bytes;
      break;
    case 2: {
      std::string head(92, '\0');
      const std::string banner = "Querbalt graphical editor program file.\n\n\x1a";
      head.replace(0, banner.size(), banner);
      head.replace(80, 5, "V3.00");
      bytes = head + bytes;
      break;
    }
    default:
      break;
  }
  const std::string in = dir + "/in.ed", one = dir + "/one.ed", two = dir + "/two.ed", three = dir + "/three.ed";
  if (!cvfs::WriteFileAtomic(in, bytes)) return 0;
  std::unique_ptr<flow::Program> p(flow::ReadProgramFile(in.c_str()));
  wintest::Reset();
  if (!p) return 0;
  FUZZ_REQUIRE(Write(one, p.get()) == 1, "a program that was read is written");
  wintest::Reset();
  std::unique_ptr<flow::Program> q(flow::ReadProgramFile(one.c_str()));
  FUZZ_REQUIRE(q != nullptr, "what was written reads back");
  FUZZ_REQUIRE(Write(two, q.get()) == 1, "the reread program is written");
  std::unique_ptr<flow::Program> r(flow::ReadProgramFile(two.c_str()));
  FUZZ_REQUIRE(r != nullptr, "the second write reads back");
  FUZZ_REQUIRE(Write(three, r.get()) == 1, "the third program is written");
  FUZZ_REQUIRE(DesignerPart(Slurp(three)) == DesignerPart(Slurp(one)), "two round trips give the first file");
  wintest::Reset();
  return 0;
}
