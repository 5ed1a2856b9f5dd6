// Small helpers shared by the model tests.
#pragma once

#include <cstring>
#include <string>

#include <kxmodel/program.h>

// A program made as the designer makes one, destroyed at the end of a test.
struct ProgramFixture {
  TProgram* program = new TProgram(nullptr, nullptr, nullptr, 0);
  ~ProgramFixture() { delete program; }
};

// Files a variable of a built-in or user type; array_size 0 for a single value.
inline Symbol* AddVariable(TProgram& p, const char* name, int type, int size = 1, int array_size = 0) {
  Symbol proto;
  if (!SymbolInit(&proto, name, size, type, 1, 0, 0, array_size, 0)) return nullptr;
  SymbolSetIsStructType(&proto, type);
  return p.InsertSymbol(proto, type, 1);
}

// Files a block of a type with a zeroed instance.
inline PBInstance* AddBlock(TProgram& p, const char* name, int type) {
  Symbol* s = p.CreateDazozEroruSymbol(name);
  if (!s) return nullptr;
  PBInstance* inst = NewInstance();
  std::strncpy(inst->Name, name, sizeof inst->Name - 1);
  inst->FuncType = static_cast<std::int16_t>(type);
  s->Variable = inst;
  ++p.DazozEroruCount;
  return inst;
}
