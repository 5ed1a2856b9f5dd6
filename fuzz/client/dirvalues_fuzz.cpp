// The client's reading of directory answers: value texts split into values
// of every kind, multi-values, hex text, and the write-then-read fixed point
// of attribute-value strings.
#include "dirtext.h"

#include "../readers/fuzz_check.h"

#include <server/valuetext.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace kxc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);

  // A value text read as the list queries read it: each token by its kind
  // in turn, multi-values of one of them.
  std::string text = input;
  for (int i = 0; i < 64 && !text.empty(); ++i) {
    size_t before = text.size();
    switch (i % 5) {
      case 0: {
        int32_t v = 0;
        FUZZ_REQUIRE(NextValue(text, v), "a token from a non-empty text");
        break;
      }
      case 1: {
        std::string v, one;
        FUZZ_REQUIRE(NextValue(text, v), "a token from a non-empty text");
        int n = 0;
        while (NextMultiValue(v, one)) FUZZ_REQUIRE(++n <= 1 << 20, "multi-values that end");
        break;
      }
      case 2: {
        char buf[31];
        FUZZ_REQUIRE(NextValue(text, buf, sizeof buf), "a token from a non-empty text");
        break;
      }
      case 3: {
        time_t t = 0;
        FUZZ_REQUIRE(NextTimeValue(text, t), "a token from a non-empty text");
        break;
      }
      default: {
        std::string v;
        FUZZ_REQUIRE(NextValue(text, v), "a token from a non-empty text");
        unsigned char bytes[9];
        std::string hex = v.substr(0, 16);
        HexDecode(hex.c_str(), bytes, hex.size());
        break;
      }
    }
    FUZZ_REQUIRE(text.size() < before, "each token shortens the text");
  }

  // Any text written as a value reads back as itself, and the server reads
  // the string as one attribute with that one value.
  std::string s;
  AppendAttrValue(s, "appdescr", input, true);
  std::vector<wendrel::AttrValues> pieces;
  std::string why;
  FUZZ_REQUIRE(wendrel::ParseValueString(s, pieces, &why), "a string the server reads");
  FUZZ_REQUIRE(pieces.size() == 1 && pieces[0].name == "appdescr", "one attribute");
  std::string back = s.substr(std::string("appdescr~{value}~").size()), value;
  if (!back.empty()) {
    FUZZ_REQUIRE(NextValue(back, value), "the value reads back");
    FUZZ_REQUIRE(back.empty() || input.find("~{value}~") != std::string::npos, "one value");
  }
  FUZZ_REQUIRE(wendrel::UnescapeValue(wendrel::EscapeValue(input)) == input, "escapes undone");

  // Hex text: encode then decode is the identity.
  std::string enc = HexEncode(data, size < 64 ? size : 64);
  std::vector<unsigned char> dec(enc.size() / 2 + 1);
  if (!enc.empty()) {
    FUZZ_REQUIRE(HexDecode(enc.c_str(), dec.data(), enc.size()) == 1, "own hex decodes");
    FUZZ_REQUIRE(std::equal(dec.begin(), dec.begin() + enc.size() / 2, data), "the same bytes");
  }
  return 0;
}
