// Shared by the program file fuzz targets: a program to read into, freed
// with every value the readers make.
#pragma once
#include <cstdlib>

#include <kxmodel/program.h>
#include <kxmodel/progfile.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

#include "../readers/fuzz_check.h"

struct FuzzProgram {
  TProgram* p = new TProgram(nullptr, nullptr, nullptr, 1);
  FuzzProgram() { SetActiveProgram(p); }
  ~FuzzProgram() {
    FreeSentenceValues(p);
    VisitPostOrder(p->Trees[TYPE_DAZOZERORU], [](Symbol* s) {
      if (auto* inst = static_cast<PBInstance*>(s->Variable))
        for (int i = 0; i < inst->SlotCount; ++i) ReleaseSymbolRefData(inst->Slots[i].Ref);
    });
    SetActiveProgram(nullptr);
    delete p;
  }
};
