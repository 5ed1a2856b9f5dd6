// Counts of what a program file's save asks of the system, by the size of
// the program.
#include "flowtest.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <flow/progfile.h>

namespace {

using flowtest::AddBlock;
using flowtest::FlowTest;

// The write calls this process has made so far.
long long WriteCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "syscw:") return value;
  return -1;
}

class SaveCount : public flowtest::FlowTestInFolder {};

// The file goes to the system in pieces that grow with it: a save of a few
// hundred kilobytes takes a few dozen writes, not one for each 4 KB.
TEST_F(SaveCount, ASaveWritesTheFileInFewPieces) {
  ASSERT_GE(WriteCalls(), 0) << "no write count for this process";
  for (int i = 0; i < 1200; ++i)
    AddBlock(main_, i % 2 ? 393 : 394, ("B" + std::to_string(i)).c_str(), 60 * (i % 50), 60 * (i / 50));
  const std::string path = dir_ + "/count.ed";
  ASSERT_EQ(flow::WriteProgramFile(path.c_str(), program_.get()), 1);
  const long long before = WriteCalls();
  ASSERT_EQ(flow::WriteProgramFile(path.c_str(), program_.get()), 1);
  const long long writes = WriteCalls() - before;
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  ASSERT_GT(st.st_size, 400 * 1024) << "a file of some size";
  EXPECT_LE(writes, 60) << st.st_size << " bytes";
  std::printf("%lld writes for %lld bytes\n", writes, static_cast<long long>(st.st_size));
}

}  // namespace
