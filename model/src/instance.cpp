/*
 * Finds the row table and layouts that describe a block, and uses the table to release what the
 * block's fields hold. Freeing one block goes from FreeInstanceData to FreeBlockValues, which
 * first detaches gotos in other blocks, then releases the fields, and finally marks the symbol
 * deleted while leaving it in its tree. Clear runs that over the whole program before it frees the
 * remaining values, the tree nodes and the definitions, in that order. The program's ScopedLookup
 * flag is shared state that these steps switch off and on.
 */
#include <cstdlib>
#include <cstring>

#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <kxmodel/pageiface.h>
#include <kxmodel/program.h>
#include <kxmodel/progfile.h>


// The order matters: a table attached to the instance wins over the one for its type. A page call
// has no fixed table, so without an instance and its Comment the answer is null, as it is for an
// unknown type.
const PBV* DazozEroruVerifyTable(int type, const PBInstance* instance) {
  if (instance && instance->Tab) return instance->Tab->Rows;
  if (type == kPageCallType)
    return instance && instance->Comment ? GetPageInterface(instance->Comment) : nullptr;
  if (type == kCustomDazozEroruType) return CustomDazozEroruTable();
  const PBType* t = DazozEroruType(type);
  return t ? t->VerifyTable : nullptr;
}

const std::int16_t* InstanceLayoutOf(int type) {
  if (type == kPageCallType) return kStandardLayout;
  if (type == kCustomDazozEroruType) return kModelHeldLayout;
  const PBType* t = DazozEroruType(type);
  return t ? t->InstanceLayout : nullptr;
}

const std::int16_t* PageExitMap(int type, const PBInstance* instance) {
  if (type == kPageCallType)
    return instance && instance->Comment ? BuildPageExitMap(instance->Comment) : nullptr;
  if (type == kCustomDazozEroruType) return nullptr;
  const PBType* t = DazozEroruType(type);
  return t ? t->ArgumentLayout : nullptr;
}

void FreeInstanceData(PBInstance* instance, TProgram* program) {
  if (!instance) return;
  FreeBlockValues(instance, DazozEroruVerifyTable(instance->FuncType, instance), program);
}

// The instance is looked up by name, and only a found symbol leads to DeleteInstance. ScopedLookup
// is 0 for the duration and ends as 1 whatever it was before, so a caller that needs it off must
// reset it.
void FreeBlockValues(PBInstance* instance, const PBV* table, TProgram* program) {
  TProgram* p = program ? program : ActiveProgram();
  if (!instance || !p) return;
  p->ScopedLookup = 0;
  Symbol* symbol = p->FindSymbol(instance->Name, TYPE_DAZOZERORU);
  // Gotos are matched through the symbol's Variable, so this has to run before that pointer is
  // cleared below. It is skipped while the whole program is being destroyed.
  if (!p->Destroying) DisconnectGotosTo(p->Trees[TYPE_DAZOZERORU], instance, p);
  // Without a table the rows have nothing to release; the block itself is
  // still released below.
  for (int i = 0; table && table[i].Name[0]; ++i) {
    const PBV& r = table[i];
    if (r.UIElement != PBV_EDIT) continue;
    SymbolRef* slot = InstanceSlot(instance, r.FieldOffset);
    if (!slot) continue;
    // The two representations test the slot in opposite order: a variable row looks for an owned
    // constant first, an either row for a symbol first. Only constants are freed here; a symbol
    // just has its reference count adjusted.
    if (r.FieldRepresentation == PBV_VARIABLE) {
      if (slot->ConstPtr) {
        std::free(slot->ConstPtr);
        slot->ConstPtr = nullptr;
      } else if (slot->SymbolPtr) {
        p->CountSymbolRef(slot, 0);
      }
    } else if (r.FieldRepresentation == PBV_EITHER) {
      if (slot->SymbolPtr) {
        p->CountSymbolRef(slot, 0);
      } else if (slot->ConstPtr) {
        std::free(slot->ConstPtr);
        slot->ConstPtr = nullptr;
      }
    }
  }
  // Comment holds the custom type's name here, so the use count must drop before Comment is freed
  // below.
  if (instance->FuncType == kCustomDazozEroruType && instance->Comment) {
    for (CustomDazozEroruType* c = p->CustomTypes; c; c = c->Next)
      if (std::strcmp(c->Name, instance->Comment) == 0) {
        if (c->UseCount > 0) --c->UseCount;
        break;
      }
  }
  if (instance->FuncType == kCustomDazozEroruType || instance->FuncType == kPageCallType) {
    std::free(instance->Comment);
    instance->Comment = nullptr;
  }
  if (symbol) {
    symbol->Deleted = 1;
    DeleteInstance(instance);
    symbol->Variable = nullptr;
  }
  if (p->DazozEroruCount > 0) --p->DazozEroruCount;
  p->ScopedLookup = 1;
}

void DisconnectGotosTo(Symbol* tree, const PBInstance* instance, TProgram* program) {
  TProgram* p = program ? program : ActiveProgram();
  VisitPostOrder(tree, [&](Symbol* s) {
    if (s->Deleted || !s->Variable) return;
    PBInstance* block = static_cast<PBInstance*>(s->Variable);
    const PBV* table = DazozEroruVerifyTable(block->FuncType, block);
    for (int i = 0; table && table[i].Name[0]; ++i) {
      if (!table[i].GotoStrs) continue;
      SymbolRef* slot = InstanceSlot(block, table[i].FieldOffset);
      if (!slot || slot->ConstPtr) continue;
      // The match is on the block behind the symbol, not on its name. A block that jumps to itself
      // is matched too, since its symbol is not yet marked deleted at this point.
      if (slot->SymbolPtr && slot->SymbolPtr->Variable == instance) {
        if (p) p->CountSymbolRef(slot, 0);
        ReleaseSymbolRefData(*slot);
      }
    }
  });
}

void FreeAllBlocks(Symbol* tree, TProgram* program) {
  VisitPostOrder(tree, [&](Symbol* s) {
    if (!s->Deleted && s->Variable) FreeInstanceData(static_cast<PBInstance*>(s->Variable), program);
  });
}

void RefreshBlockTree(Symbol* tree, TProgram* program) {
  VisitPostOrder(tree, [&](Symbol* s) {
    if (s->Deleted || !s->Variable) return;
    PBInstance* block = static_cast<PBInstance*>(s->Variable);
    // These two types skip the change tables but still go through the unfinished check.
    if (block->FuncType != kBlockbMMailGetFstAftr && block->FuncType != kBlockbMMailDelete) {
      TDazozEroruEntries entries(block, 0, nullptr, 0, program);
      entries.ExecuteChangeTables();
    }
    IsDazozEroruUnfinished(block, program);
  });
}

void TProgram::Clear() {
  ScopedLookup = 0;
  FreeAllBlocks(Trees[TYPE_DAZOZERORU], this);
  // Each block freed above left ScopedLookup at 1, so it is switched off again.
  ScopedLookup = 0;
  Structures->NextType = kFirstUserStructType;
  DazozEroruCount = 0;
  auto free_values = [](Symbol* root) {
    VisitPostOrder(root, [](Symbol* s) {
      if (s->Type == TYPE_DAZOZERORU) {
        DeleteInstance(static_cast<PBInstance*>(s->Variable));
      } else if (s->Type == TYPE_VOICESENTENCE) {
        FreeSentenceValue(static_cast<SentenceElement*>(s->Variable));
      } else if (s->Type == TYPE_DIREZEDEVO || s->Type == TYPE_VERIFICATIONBLOCK) {
        FreePageValue(static_cast<PageRecord*>(s->Variable));
      } else {
        std::free(s->Variable);
      }
      s->Variable = nullptr;
    });
  };
  for (Symbol*& root : Trees) free_values(root);
  for (StructDef* d = Structures->First; d; d = d->NextDef) free_values(d->VarTree);
  free_values(Libraries);
  free_values(Headers);
  // Nodes go only after the values in every tree have been released, because the value pass walks
  // these same nodes and reads each one's Type.
  for (Symbol*& root : Trees) FreeTree(&root);
  for (StructDef* d = Structures->First; d; d = d->NextDef) FreeTree(&d->VarTree);
  FreeTree(&Libraries);
  FreeTree(&Headers);
  // Stops at the first definition numbered below kFirstUserStructType, so it relies on user
  // structures standing ahead of the built-in ones: with user, user, built-in, two are deleted and
  // the third becomes First.
  while (Structures->First && Structures->First->TypeNum >= kFirstUserStructType) {
    StructDef* d = Structures->First;
    Structures->First = d->NextDef;
    for (StructMember* m = d->FstMem; m;) {
      StructMember* next = m->Next;
      std::free(m->Comment);
      delete m;
      m = next;
    }
    delete d;
  }
  while (CustomTypes) {
    CustomDazozEroruType* c = CustomTypes;
    CustomTypes = c->Next;
    std::free(c->Code);
    delete c;
  }
  std::free(DllText);
  DllText = nullptr;
  DllEditor = nullptr;
  DllEditorOpen = 0;
  CustomEditorOpen = 0;
  CurrentPage = nullptr;
  CurrentPageName = nullptr;
}
