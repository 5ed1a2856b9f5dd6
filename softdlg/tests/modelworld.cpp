/*
 * Builds one name conflict between two programs of the model library and takes it down again; both
 * functions share a static list of program handles.
 */
#include "modelworld.h"

#include <gtest/gtest.h>
#include <kxmodel/qrb.h>

#include <vector>

namespace softtest {
namespace {
std::vector<qrbHandleType>& Programs() {
  static std::vector<qrbHandleType> programs;
  return programs;
}
}  // namespace

void MakeNameConflict(const char* name) {
  Programs().push_back(qrbAddProgram(nullptr, 0));
  EXPECT_EQ(qrbAddVariable(name, 3, 1, 0, 1, 0), 0);
  qrbEmptyClipboard();
  EXPECT_EQ(qrbAddSymToClipboard(name), 0);
  Programs().push_back(qrbAddProgram(nullptr, 0));
  EXPECT_EQ(qrbAddVariable(name, 6, 20, 0, 1, 0), 0);
  TIListImp<TClipInfo> conflicts;
  EXPECT_EQ(qrbGetAllNameConflicts(conflicts), 1);
  // NoDelete empties the list without deleting the entries it points to.
  conflicts.Flush(TShouldDelete::NoDelete);
}

void DropPrograms() {
  qrbEmptyClipboard();
  // Newest first, the reverse of the order they were added in.
  for (auto it = Programs().rbegin(); it != Programs().rend(); ++it) qrbRemoveProgram(*it);
  Programs().clear();
}
}  // namespace softtest
