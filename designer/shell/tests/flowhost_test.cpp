// What the flow document's host gives once the designer has started.
#include <flow/host.h>
#include <flow/icons.h>
#include <gtest/gtest.h>
#include <view/panes.h>
#include <view/viewhost.h>

#include "started.h"

// Call it once the designer is up. The ASSERT lines return from this helper only, so the caller
// goes on after a failure. It leaves "Drawing..." on the status line, which shows that the view
// host's text reaches the real control.
void ExpectFlowHostWired(HWND mainWindow) {
  EXPECT_TRUE(flow::IsFlowHostWired());
  EXPECT_EQ(flow::Host().MainWindow(), mainWindow);
  ASSERT_NE(flow::Host().CurrentIcons(), nullptr);
  EXPECT_FALSE(flow::Host().CurrentIcons()->Groups().empty()) << "the palette of the model's current blocks";
  ASSERT_NE(flow::Host().ObsoleteIcons(), nullptr);
  EXPECT_NE(flow::Host().GetBitmap("RLL"), nullptr) << "the program's own bitmaps";
  EXPECT_NE(flow::Host().GetBitmap("OBSOLETED"), nullptr);
  EXPECT_TRUE(flow::Host().IsOptionOn(1)) << "Smart Routing is on by default";
  EXPECT_TRUE(kxview::IsViewHostWired());
  EXPECT_TRUE(kxview::IsFrameHostWired()) << "the page views drag, paste and open menus through the frame";
  kxview::Host().SetStatusText("Drawing...", false);
  ExpectStatusLineText("Drawing...");
}

// The text is compared only when a status line exists, as the assertion leaves the function first.
void ExpectStatusLineText(const char* text) {
  ASSERT_NE(StatusLineChild::Current(), nullptr);
  EXPECT_STREQ(StatusLineChild::Current()->Text(), text);
}

// Call it after shutdown: the flow, view and frame hosts must each be unwired again.
void ExpectFlowHostRemoved() {
  EXPECT_FALSE(flow::IsFlowHostWired()) << "shutdown takes the host away again";
  EXPECT_FALSE(kxview::IsViewHostWired());
  EXPECT_FALSE(kxview::IsFrameHostWired());
}
