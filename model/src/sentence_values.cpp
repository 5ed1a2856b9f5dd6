// Freeing symbol values that own more than their record: voice sentences
// (elements with their parts, references and comments) and pages (their
// interface table).
#include <cstdlib>

#include <kxmodel/catalogue.h>
#include <kxmodel/program.h>
#include <kxmodel/progfile.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

namespace {

// CountSymbolRef has to run before the release, while the reference still holds its data.
// Resetting the reference afterwards leaves no stale pointers in it.
void ReleaseRef(TProgram* p, bool counted, SymbolRef& ref) {
  if (p && counted) p->CountSymbolRef(&ref, 0);
  ReleaseSymbolRefData(ref);
  ref = SymbolRef{};
}

}  // namespace

// Frees one element and its parts but doesn't follow Next, so a caller walking a list must save
// that link first, as ReleaseSentenceValue does.
void ReleaseSentenceElement(TProgram* p, SentenceElement* e) {
  if (!e) return;
  for (SentencePart* pt = e->Parts; pt;) {
    SentencePart* pn = pt->Next;
    ReleaseRef(p, pt->ItemVar != 0, pt->ItemRef);
    std::free(pt);
    pt = pn;
  }
  ReleaseRef(p, e->PathVar != 0, e->PathRef);
  std::free(e->Comment);
  std::free(e);
}

void ReleaseSentenceValue(TProgram* p, SentenceElement* e) {
  while (e) {
    SentenceElement* next = e->Next;
    ReleaseSentenceElement(p, e);
    e = next;
  }
}

void FreeSentenceValue(SentenceElement* e) { ReleaseSentenceValue(nullptr, e); }

int SentenceNumberOf(const void* value) {
  return value ? static_cast<const SentenceElement*>(value)->Media : -1;
}

// No program is passed on, so reference counts aren't touched. The symbols stay in the tree with a
// null Variable.
void FreeSentenceValues(TProgram* p) {
  VisitPostOrder(p->Trees[TYPE_VOICESENTENCE], [](Symbol* s) {
    FreeSentenceValue(static_cast<SentenceElement*>(s->Variable));
    s->Variable = nullptr;
  });
}

void FreePageValue(PageRecord* page) {
  if (!page) return;
  // The empty table is shared between pages and must not be freed with one of them.
  if (page->Interface && page->Interface != EmptyInterfaceTable()) std::free(const_cast<void*>(page->Interface));
  std::free(page);
}
