// Freeing the values of voice sentences: the element list with its parts,
// references and comments.
#include <cstdlib>

#include <kxmodel/program.h>
#include <kxmodel/progfile.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

void FreeSentenceValue(SentenceElement* e) {
  while (e) {
    SentenceElement* next = e->Next;
    for (SentencePart* pt = e->Parts; pt;) {
      SentencePart* pn = pt->Next;
      ReleaseSymbolRefData(pt->ItemRef);
      std::free(pt);
      pt = pn;
    }
    ReleaseSymbolRefData(e->PathRef);
    std::free(e->Comment);
    std::free(e);
    e = next;
  }
}

void FreeSentenceValues(TProgram* p) {
  VisitPostOrder(p->Trees[TYPE_VOICESENTENCE], [](Symbol* s) {
    FreeSentenceValue(static_cast<SentenceElement*>(s->Variable));
    s->Variable = nullptr;
  });
}
