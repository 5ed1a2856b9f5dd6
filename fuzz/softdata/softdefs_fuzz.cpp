// The definition reader over random words: the first byte picks the kind,
// the rest are the words. Whatever the words, reading ends in a definition or
// a clear error. Words that disassemble assemble back to the same words.
#include <corvala/bytes.h>
#include <softdlg/defasm.h>
#include <softdlg/softobj.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../readers/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  softdef::Kind kind = static_cast<softdef::Kind>(data[0] % 3);
  const unsigned char* bytes = data + 1;
  size_t n = size - 1;

  std::unique_ptr<KXSoftObjDef> def;
  switch (kind) {
    case softdef::Kind::Record: def = std::make_unique<KXSoftRecDef>(1, 0); break;
    case softdef::Kind::Dialog: def = std::make_unique<KXSoftDlgDef>(1, 0); break;
    case softdef::Kind::Sheet: def = std::make_unique<KXSoftPropSheetDef>(1, 0); break;
  }
  bool built = false;
  try {
    KXResNav nav(bytes, static_cast<DWORD>(n));
    def->ReadFrom(nav);
    built = true;
  } catch (const KXException&) {
  }

  std::vector<uint16_t> words(n / 2);
  for (size_t i = 0; i < words.size(); ++i) words[i] = le::Get16(bytes + 2 * i);
  std::string text, error;
  if (softdef::Disassemble(kind, 1, words, text, error)) {
    std::vector<softdef::Definition> again;
    std::string asmError;
    bool ok = softdef::Assemble(text, "fuzz", again, asmError);
    // The notation only holds definitions that build; others may be refused.
    if (ok) {
      FUZZ_REQUIRE(again.size() == 1, "one definition from one disassembly");
      FUZZ_REQUIRE(again[0].words == words, "the same words after disassembling and assembling");
      FUZZ_REQUIRE(built, "words that assemble also build");
    } else {
      FUZZ_REQUIRE(!built || asmError.find("does not build") == std::string::npos,
                   "a definition that builds assembles from its disassembly");
    }
  }
  return 0;
}
