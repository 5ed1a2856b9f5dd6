// The program over the model library starts with every seam of the library
// wired: the start-up check passes without a box.
#include <string>

#include <gtest/gtest.h>
#include <windows.h>
#include <win/testhook.h>

#include <kxmodel/host.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <modeldlg/basedlg.h>
#include <modeldlg/promptdlg.h>
#include <modeldlg/varpick.h>
#include <modeldlg/vcrform.h>

TEST(ModelWiring, NothingIsLeftUnset) {
  wintest::Reset();
  EXPECT_EQ(qrbModelHost(), &StandardModelHost());
  EXPECT_STREQ(qrbMissingModelSeams(), "");
  EXPECT_EQ(qrbCheckModelHost(nullptr), 0);
  EXPECT_EQ(wintest::Verify(), "");
  // The library's dialogs are wired to each other by its start.
  EXPECT_NE(TGenericForm::GetPickerMaker(), nullptr);
  EXPECT_NE(TVarPick::GetCommandHandler(), nullptr);
  EXPECT_NE(TPromptDialog::GetPathBrowser(), nullptr);
  EXPECT_NE(TVCRForm::GetPlayKeysRunner(), nullptr);
  // The core's reach into its own library's window half.
  EXPECT_NE(GetModelNotifySender(), nullptr);
  EXPECT_TRUE(DialogModuleHooksSet());
}

TEST(ModelWiring, AnUnwiredWindowHalfIsNamedByTheStartUpCheck) {
  wintest::Reset();
  const ModelNotifySender sender = GetModelNotifySender();
  SetModelNotifySender(nullptr);
  const std::string missing = qrbMissingModelSeams();
  EXPECT_NE(missing.find("notifications"), std::string::npos);
  EXPECT_EQ(missing.find("password encoder"), std::string::npos);  // the host itself is wired
  wintest::ExpectBox("Corvala", missing, IDOK);
  EXPECT_EQ(qrbCheckModelHost(nullptr), -1);
  SetModelNotifySender(sender);
  EXPECT_STREQ(qrbMissingModelSeams(), "");
  EXPECT_EQ(wintest::Verify(), "");
}

TEST(ModelWiring, AnUnsetHostIsRefusedOnceWithItsName) {
  wintest::Reset();
  KXModelHost* host = qrbModelHost();
  qrbSetModelHost(nullptr);
  const std::string missing = qrbMissingModelSeams();
  EXPECT_NE(missing.find("editor windows"), std::string::npos);
  EXPECT_NE(missing.find("password encoder"), std::string::npos);
  wintest::ExpectBox("Corvala", missing, IDOK);
  EXPECT_EQ(qrbCheckModelHost(nullptr), -1);
  qrbSetModelHost(host);
  EXPECT_EQ(wintest::Verify(), "");
}
