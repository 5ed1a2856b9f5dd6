// Fuzz target: voice sentences as an older program file may hold them (any
// kinds, literal or variable directories, several prompts, long texts) are
// converted, scanned for prompt numbers, formatted as lines, copied and
// compared. The references counted on the variables are what a model
// counts: one for each reference made, one more for each a copy takes (a
// list copy takes each component's location and its first prompt, a value
// copy every one), none left after everything is released.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <kxmodel/program.h>
#include <kxmodel/qrb.h>
#include <kxmodel/symtree.h>
#include <modeldlg/sentence.h>
#include <modeldlg/vsconvert.h>

#include "../readers/fuzz_check.h"

namespace {

// Deals out the fuzz input. Running out is no error: Next then gives 0, so each count drawn from
// it is 0 and the building loops wind down. An empty input makes a program without sentences.
struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t Next() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  std::string Text() {
    // The length is 0 to 139, cut short when the input ends. A zero byte becomes 'x', so the C
    // string functions see the same length as std::string.
    const size_t len = Next() % 140;
    std::string s;
    for (size_t i = 0; i < len && n; ++i) {
      const char c = static_cast<char>(Next());
      s += c ? c : 'x';
    }
    return s;
  }
};

const char* const kVariables[] = {"_PR_SYSTEM", "_PR_USER", "_PR_DATABASE4", "Dir1", "Dir2", "Amount", "Missing"};

// Cuts the text to size - 1 characters and terminates it. Going through "%s" keeps percent signs
// in the fuzzed text from being read as a format.
void Fill(char* out, std::size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

// The counts on every symbol a reference can name: all but the sentences.
int TotalRefs(TProgram* p) {
  int n = 0;
  for (int t = 0; t < kBuiltinTypeCount; ++t)
    if (t != TYPE_VOICESENTENCE) VisitPostOrder(p->Trees[t], [&](Symbol* s) { n += s->RefCnt; });
  return n;
}

// The model's count of a list's references: locations and prompts flagged
// as variables; with `firstPromptOnly`, only each component's first prompt.
int ModelRefs(const SentenceComponent* list, bool firstPromptOnly) {
  // A component with a variable location and the prompts variable, literal, variable counts 3 in
  // full, but 2 with firstPromptOnly: the location and the first prompt.
  int n = 0;
  for (const SentenceComponent* c = list; c; c = c->Next) {
    n += c->PathVar ? 1 : 0;
    for (const ComponentPrompt* pr = c->Parts; pr; pr = pr->Next) {
      n += pr->ItemVar ? 1 : 0;
      if (firstPromptOnly) break;
    }
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool init = [] {
    setenv("CORVALA_SCRIPTED_ANSWERS", "1", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
  }();
  (void)init;
  Bytes in{data, size};
  qrbHandleType h = qrbAddProgram(nullptr, 0);
  TProgram* p = ActiveProgram();
  if (!p) return 0;
  p->ScopedLookup = 0;
  for (const char* name : {"Dir1", "Dir2"}) {
    Symbol* s = nullptr;
    if (p->CreateSymbol(s, name, TYPE_STRING, 48, 1, 0, 0, 0, 0) == 0 && s) s->Variable = std::calloc(48, 1);
  }
  Symbol* amount = nullptr;
  p->CreateSymbol(amount, "Amount", TYPE_NUMBER, 1, 1, 0, 0, 0, 0);
  // Taken once the variables exist and before the first reference, so counts the program starts
  // with cancel out of the later comparisons.
  const int base = TotalRefs(p);
  int made = 0;

  const int sentences = in.Next() % 6;
  for (int i = 0; i < sentences; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%d", i);
    Symbol* s = nullptr;
    if (p->CreateSymbol(s, name, TYPE_VOICESENTENCE, 1, 1, 0, 0, 0, 0) != 0 || !s) continue;
    // tail is the link to fill next: first the symbol's Variable, then the Next of the component
    // just added. The list keeps the input's order and its head needs no special case.
    auto** tail = reinterpret_cast<SentenceComponent**>(&s->Variable);
    const int components = in.Next() % 8;
    for (int c = 0; c < components; ++c) {
      SentenceComponent* comp = NewSentenceComponent();
      // Going through int8_t extends the sign: byte 0xFF gives kind -1, so negative kinds are
      // tried as well as 0 to 127.
      comp->Type = static_cast<std::int16_t>(static_cast<int8_t>(in.Next()));
      comp->Media = static_cast<std::int16_t>(in.Next() % 4);
      if (in.Next() & 1) {
        comp->PathVar = MakeCountedRef(p, kVariables[in.Next() % 7], &comp->PathRef, kAllKinds) ? 1 : 0;
        // made grows by the flag, not by the attempt: a name that MakeCountedRef refuses leaves
        // PathVar at 0 and must have raised no count.
        made += comp->PathVar;
      } else {
        Fill(comp->PathText, sizeof comp->PathText, in.Text());
      }
      if (in.Next() & 1) {
        const std::string comment = in.Text();
        comp->Comment = static_cast<char*>(std::malloc(comment.size() + 1));
        std::memcpy(comp->Comment, comment.c_str(), comment.size() + 1);
      }
      const int prompts = in.Next() % 4;
      for (int k = 0; k < prompts; ++k) {
        ComponentPrompt* pr = NewComponentPrompt();
        if (in.Next() & 1) {
          pr->ItemVar = MakeCountedRef(p, kVariables[in.Next() % 7], &pr->ItemRef, kAllKinds) ? 1 : 0;
          made += pr->ItemVar;
        } else {
          Fill(pr->ItemText, sizeof pr->ItemText, in.Text());
        }
        AddComponentPrompt(comp, pr);
      }
      *tail = comp;
      tail = &comp->Next;
    }
  }

  FUZZ_REQUIRE(TotalRefs(p) == base + made, "one count for each reference made");
  int held = 0;
  VisitPostOrder(p->Trees[TYPE_VOICESENTENCE],
                 [&](Symbol* s) { held += ModelRefs(static_cast<SentenceComponent*>(s->Variable), false); });
  FUZZ_REQUIRE(held == made, "every reference made held by its sentence");

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "corvala_sentences_fuzz";
  std::filesystem::create_directories(dir);
  std::filesystem::remove(dir / "VS_CVT.LOG");
  VSConversion conv;
  InitVSConversion(&conv, p);
  conv.LogDirectory = dir.string();
  RunVSConversion(&conv);
  ScanPromptNumbers(p);
  // The conversion may rewrite components; what the lists hold is counted.
  int converted = 0;
  VisitPostOrder(p->Trees[TYPE_VOICESENTENCE],
                 [&](Symbol* s) { converted += ModelRefs(static_cast<SentenceComponent*>(s->Variable), false); });
  if (TotalRefs(p) != base + converted) std::fprintf(stderr, "base %d made %d converted %d counted %d\n", base, made, converted, TotalRefs(p));
  FUZZ_REQUIRE(TotalRefs(p) == base + converted, "the counts of the converted lists");

  VisitPostOrder(p->Trees[TYPE_VOICESENTENCE], [&](Symbol* s) {
    auto* list = static_cast<SentenceComponent*>(s->Variable);
    for (SentenceComponent* c = list; c; c = c->Next) {
      char line[700];
      ComponentLine(p, c, line, sizeof line);
      // Requires a terminator within the 700 bytes, so a line that fills the buffer without one
      // stops the run.
      if (!std::memchr(line, 0, sizeof line)) std::abort();
      char kind[64];
      ComponentKindName(c->Type, kind, sizeof kind);
    }
    // Taken afresh for each sentence while its list still holds its own references, so a copy
    // shows as a plain difference. The checks after the two blocks also run when copying fails: a
    // failed copy must leave no count behind.
    const int before = TotalRefs(p);
    SentenceComponent* copy = nullptr;
    if (CopyComponentList(list, &copy, p) == 0) {
      FUZZ_REQUIRE(TotalRefs(p) == before + ModelRefs(list, true), "a list copy counts its references");
      // The copy is counted in full but the source by first prompts only, so a later prompt that
      // still held a reference in the copy would show here.
      FUZZ_REQUIRE(ModelRefs(copy, false) == ModelRefs(list, true), "a list copy holds what it counted");
      RemoveAllComponents(&copy, p);
    }
    FUZZ_REQUIRE(TotalRefs(p) == before, "a removed copy releases what it counted");
    SentenceComponent* same = nullptr;
    if (CopySentenceValue(list, p, p, &same) == 0) {
      FUZZ_REQUIRE(!SentenceValuesDiffer(list, p, same, p), "a value copy equal to its source");
      FUZZ_REQUIRE(TotalRefs(p) == before + ModelRefs(list, false), "a value copy counts every reference");
      RemoveAllComponents(&same, p);
    }
    FUZZ_REQUIRE(TotalRefs(p) == before, "a removed value copy releases what it counted");
  });
  VisitPostOrder(p->Trees[TYPE_VOICESENTENCE], [&](Symbol* s) {
    auto* list = static_cast<SentenceComponent*>(s->Variable);
    RemoveAllComponents(&list, p);
    // RemoveAllComponents works through a local pointer, so Variable is cleared by hand; otherwise
    // it would still point to the removed list when the program goes.
    s->Variable = nullptr;
  });
  FUZZ_REQUIRE(TotalRefs(p) == base, "every counted reference released");
  // The reset takes no program: the scan's numbers are held outside p and would carry over into
  // the next input.
  ResetPromptNumbers();
  qrbRemoveProgram(h);
  return 0;
}
