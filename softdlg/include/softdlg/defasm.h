// The definition assembler and disassembler. Definitions are written as
// text, one line a section, and assembled into the 16-bit words that the
// resources carry:
//
//   record 22801                      dialog 14501                 sheet 19101
//   refs: dialog 14504/11060          refs: template 10004         refs: dialog 15101/10140; dialog 15003/10141
//   fields: 25300 TXT; 25301 I16      controls: 1000:4077/8001{101,103}    end
//   checks: [if 25301 8301 1: msg 8056 8101 (25301)]               links: 1000->28051
//   end                               on 14501/1025: react 14501 1127 (1002)
//                                     end
//
// Ids and operands are decimal; style words, native types' styles and
// control kinds are hexadecimal without 0x. The disassembler writes the same
// notation back, so that assembling its text gives the same words.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace softdef {

enum class Kind { Record, Dialog, Sheet };

struct Definition {
  Kind kind = Kind::Record;
  uint16_t id = 0;
  std::vector<uint16_t> words;
  std::string text;  // the definition's lines, comments and blank lines left out
  std::string file;
  int line = 0;
};

// Assembles every definition of one text. On a fault returns false with
// "file:line: error: ..." in `error`; the words are also read back with the
// soft objects' own reader, so that a definition that assembles also builds.
bool Assemble(const std::string& text, const std::string& file, std::vector<Definition>& out, std::string& error);

// The notation of the words of one definition of that kind and id; false
// with the reason when the words are not such a definition.
bool Disassemble(Kind kind, uint16_t id, const std::vector<uint16_t>& words, std::string& text, std::string& error);

// The resource script with one RCDATA resource per definition.
std::string ResourceScript(const std::vector<Definition>& defs, const std::string& source);

const char* KindName(Kind kind);

}  // namespace softdef
