// The cost of a page's build that lays out many lines at once, counted in
// the operations that once made it slow: the router's looks at the message
// queue (each one paints what waits and syncs with the display).
#include <chrono>
#include <string>
#include <vector>

#include "viewtest.h"

#include <view/router.h>

namespace {

using viewtest::AddBlock;
using viewtest::ViewTest;

class RouteBatchTest : public ViewTest {};

TEST_F(RouteBatchTest, ABuildLooksAtTheMessagesNowAndThenNotAtEveryLine) {
  host_.options = kxview::kOptSmartRouting;
  auto* status = new StatusLineChild(frame_.get());
  ASSERT_TRUE(status->Create());
  // Rows of blocks, each leading to the block two places on, so that every
  // line goes around the block between.
  std::vector<flow::DazozEroru*> blocks;
  for (int i = 0; i < 150; ++i)
    blocks.push_back(AddBlock(main_, 393, ("B" + std::to_string(i)).c_str(), 100 + 400 * (i % 10), 100 + 200 * (i / 10)));
  int lines = 0;
  for (size_t i = 0; i + 2 < blocks.size(); ++i)
    if (i % 10 < 8) {
      ASSERT_NE(blocks[i]->CreateGoto(blocks[i + 2], blocks[i]->GotoBlockAt(0)->GetLabel(), false), nullptr);
      ++lines;
    }
  const int before = kxview::RouterPumpCount();
  const auto t0 = std::chrono::steady_clock::now();
  Open();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  const int pumps = kxview::RouterPumpCount() - before;
  for (flow::DazozEroru* b : blocks)
    for (flow::Goto* g : b->Gotos()) EXPECT_GE(g->SegmentCount(), 3);
  // The first line looks; after it, one look at most every 50 ms.
  EXPECT_GE(pumps, 1);
  EXPECT_LE(pumps, 2 + ms / 50) << lines << " lines in " << ms << " ms";
  // The status line is cleared after the batch.
  EXPECT_EQ(status->Level(), 0);
  EXPECT_STREQ(status->Text(), "");
  EXPECT_TRUE(IsWindowEnabled(frame_->HWindow));
}

}  // namespace
