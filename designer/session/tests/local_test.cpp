// The session manager started without a server (an empty command line)
// and what it cannot know then, and a server session after a local one in
// the same process.
#include "sessiontest.h"

namespace {

using kxsessiontest::AddBlock;
using kxsessiontest::BlockNames;

// The password minimum is the server's security profile's; when it cannot
// be read (no profile, no server) the change is refused, not let through.
TEST_F(SessionTest, ThePasswordMinimumComesFromTheServerOrNotAtAll) {
  KXWinApp& a = StartAs("2001", "a pass");
  int minimum = -1;
  // A fresh root has no security profile: there is no minimum to go by.
  EXPECT_FALSE(a.GetMinPasswordLength(minimum));
  KXWinApp& local = StartLocal();
  ASSERT_TRUE(local.IsLocalMode());
  EXPECT_FALSE(local.GetMinPasswordLength(minimum));
}

// Without a server New starts from the default design made at the first
// start, and never replaces an application kept in the work folder.
TEST_F(SessionTest, ALocalNewNeverReplacesAKeptApplication) {
  StartLocal();
  KXUserApp* local = app_->NewApplication("Local", 1500);
  ASSERT_NE(local, nullptr);
  ASSERT_TRUE(AddBlock(*local, 393, "Kept", 100, 100));
  ASSERT_EQ(app_->SaveApplication(*local, 0), 0);
  const std::string work = local->GetWorkFilePath();
  ASSERT_EQ(app_->CloseApplication(*local), 0);
  EXPECT_TRUE(kxsessiontest::Exists(work)) << "local work files stay";

  wintest::ExpectBox("", "The application could not be created because the specified\napplication name is currently in use.",
                     IDOK);
  EXPECT_EQ(app_->NewApplication("Local", 1501), nullptr);
  KXUserApp* again = app_->OpenApplication("Local", 1500);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(BlockNames(*again), "Kept");
  EXPECT_EQ(app_->CloseApplication(*again), 0);
}

// A session without a server leaves nothing of its local mode behind: the
// next session in the process reaches the server, and what it saves there
// another designer opens.
TEST_F(SessionTest, ALocalSessionLeavesTheNextOneOnTheServer) {
  ASSERT_TRUE(StartLocal().IsLocalMode());
  KXWinApp& a = StartAs("2001", "a pass");
  ASSERT_FALSE(a.IsLocalMode());
  const int id = SavedApplication(a, "Alpha", "Hello");
  ASSERT_NE(id, 0);
  kxsessiontest::Peer b("2002", "b pass", "Alpha", id);
  ASSERT_EQ(b.result(), 0);
  EXPECT_EQ(b.blocks(), "Hello");
  EXPECT_EQ(b.Release(), 0);
}

}  // namespace
