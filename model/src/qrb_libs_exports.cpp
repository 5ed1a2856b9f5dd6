// The DirezEdevo library and header file exports.
#include <kxmodel/qrb.h>

#include <fstream>

#include <kxmodel/program.h>
#include <kxmodel/symtree.h>

#include "qrb_libs.h"

// The library frame defines the exported variables; these weak ones stand
// in where it is not linked.
__attribute__((weak)) std::int32_t qrbUnconditionalBuild = 0;
__attribute__((weak)) std::int32_t qrbAppErrorExists = 0;
__attribute__((weak)) std::int32_t qrbClbFailure = 0;

namespace {

ImportLog LogOf(std::ofstream* log) { return ImportLog{log, qrbUnconditionalBuild, 0}; }

// An error line written to the caller's log raises both of its flags.
void Flag(const ImportLog& l) {
  if (l.ErrorWritten) {
    qrbAppErrorExists = 1;
    qrbClbFailure = 1;
  }
}

// Empties the list, then adds the names of the live symbols of a tree in
// post-order; the list points into the symbols.
void ListLiveNames(Symbol* tree, TIListImp<char>& list) {
  list.Flush(TShouldDelete::NoDelete);
  VisitPostOrder(tree, [&](Symbol* s) {
    if (!s->Deleted) list.Add(s->Name);
  });
}

}  // namespace

extern "C" {

void qrbGetRLList(qrbHandleType program, TIListImp<char>& list) {
  auto* p = static_cast<TProgram*>(program);
  if (!p) {
    list.Flush(TShouldDelete::NoDelete);
    return;
  }
  ListLiveNames(p->Libraries, list);
}

void qrbGetHeaderList(qrbHandleType program, TIListImp<char>& list) {
  auto* p = static_cast<TProgram*>(program);
  if (!p) {
    list.Flush(TShouldDelete::NoDelete);
    return;
  }
  ListLiveNames(p->Headers, list);
}

char* qrbImportRLL(qrbHandleType program, char* name, std::ofstream* log) {
  auto* p = static_cast<TProgram*>(program);
  if (!p || !name) return nullptr;
  ImportLog l = LogOf(log);
  char* page = ImportLibrary(p, name, &l);
  Flag(l);
  return page;
}

int qrbImportAllRLLs(qrbHandleType program, std::ofstream* log) {
  auto* p = static_cast<TProgram*>(program);
  if (!p) return 0;
  ImportLog l = LogOf(log);
  const int result = ImportAllLibraries(p, &l);
  Flag(l);
  return result;
}

int qrbRemoveRLL(qrbHandleType program, const char* name) { return RemoveLibrary(static_cast<TProgram*>(program), name); }

int qrbRLLInUse(qrbHandleType program, const char* name) { return LibraryInUse(static_cast<TProgram*>(program), name); }

int qrbImportHeader(qrbHandleType program, qrbHandleType scratch, const char* file_name, std::ofstream* log) {
  auto* p = static_cast<TProgram*>(program);
  auto* s = static_cast<TProgram*>(scratch);
  if (!p || !s || p == s || !file_name) return 0;
  ImportLog l = LogOf(log);
  const int result = ImportHeaderInto(p, s, file_name, &l);
  Flag(l);
  return result;
}

int qrbImportAllHeaders(qrbHandleType program, qrbHandleType scratch, std::ofstream* log) {
  auto* p = static_cast<TProgram*>(program);
  auto* s = static_cast<TProgram*>(scratch);
  if (!p || !s || p == s) return 0;
  ImportLog l = LogOf(log);
  const int result = ImportAllHeadersInto(p, s, &l);
  Flag(l);
  return result;
}

int qrbRemoveHeader(qrbHandleType program, qrbHandleType scratch, const char* file_name) {
  auto* p = static_cast<TProgram*>(program);
  auto* s = static_cast<TProgram*>(scratch);
  if (!p || !s || p == s || !file_name) return 2;
  return RemoveHeaderFrom(p, s, file_name);
}

}  // extern "C"
