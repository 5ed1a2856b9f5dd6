// Object ids once the program's counter has reached the largest id: a file
// may carry any id up to it, and the counter never wraps into negative or
// repeated ids.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/program.h>
#include <flow/textnote.h>

namespace flow {

std::int32_t Program::LowestFreeId() const {
  std::vector<std::int32_t> used;
  auto note = [&](const ProgramObject* o) {
    if (o && o->PeekId() > 0) used.push_back(o->PeekId());
  };
  note(this);
  for (Page* page : Pages()) {
    note(page);
    for (DazozEroru* b : page->Blocks()) {
      note(b);
      for (GotoBlock* gb : b->GotoBlocks()) note(gb);
      for (Goto* g : b->Gotos()) {
        note(g);
        for (int i = 0; i < g->SegmentCount(); ++i) note(g->SegmentAt(i));
      }
    }
    for (KXTextUI* n : page->TextNotes()) note(n);
  }
  std::sort(used.begin(), used.end());
  std::int32_t want = 1;
  for (std::int32_t id : used) {
    if (id > want) break;
    if (id == want) {
      if (want == kMaxObjectId) return 0;  // every id taken: none to give
      ++want;
    }
  }
  return want;
}

}  // namespace flow
