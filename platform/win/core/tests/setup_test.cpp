/*
 * Checks what winsetup::EnsureFirstStart leaves behind: registry values under
 * CORVALA_REGISTRY_KEY, folders on disk and default settings in QUERBALT.INI. One test runs it
 * twice with user changes in between, which must survive. The other sets environment variables
 * first and expects the folders and registry values to follow them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <windows.h>

#include "fixture.h"

namespace {

class FirstStart : public CleanHome {
 protected:
  // The variables belong to the process, not to the fixture, so left set they would redirect the
  // folders of tests that run later.
  void TearDown() override {
    unsetenv("QRB");
    unsetenv("KXSCE_INCLUDE");
    CleanHome::TearDown();
  }
  // Failures come back as marker texts, so a comparison that fails shows whether the key could not
  // be opened or the value could not be read. A value too long for the buffer also gives
  // "<missing>".
  static std::string Value(const char* name) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CORVALA_REGISTRY_KEY, 0, KEY_READ, &k) != 0) return "<no key>";
    char buf[MAX_PATH];
    DWORD size = sizeof buf;
    LSTATUS s = RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return s == 0 ? std::string(buf) : "<missing>";
  }
};

TEST_F(FirstStart, CreatesKeyTreeAndSettings) {
  std::string error;
  ASSERT_TRUE(winsetup::EnsureFirstStart(&error)) << error;
  EXPECT_EQ(Value("ProgDir"), "C:\\Tavrin\\Qemba\\Uprog\\");
  // The folder values end in a separator: a slash for local paths like this one, a backslash for
  // the Windows path in ProgDir.
  EXPECT_EQ(Value("IncludeDir"), (DataDir() / "include").string() + "/");
  EXPECT_EQ(Value("HelpDir"), (DataDir() / "help").string() + "/");
  EXPECT_EQ(Value("DataDir"), (DataDir() / "data").string() + "/");
  EXPECT_EQ(Value("corvala version"), winsetup::CorvalaVersion());
  EXPECT_NE(Value("BinDir"), "<missing>");
  EXPECT_TRUE(std::filesystem::is_directory(winpath::ToLocal("C:\\Tavrin\\Qemba\\Uprog\\Export")));
  EXPECT_EQ(GetPrivateProfileIntA("Main", "Diag Level", 0, "QUERBALT.INI"), 4u);
  // Options are read as text, upper-cased and on only when "TRUE"; the
  // default here is the opposite of the expected value, so a missing key or
  // any other text shows.
  struct Option {
    const char* key;
    bool on;
  } options[] = {
      {"Smart Routing", true},       {"Status Line", true},         {"Tool Bar", true},
      {"Label Stub Gotos", true},    {"Snap to Grid", true},        {"Old Variable Types", false},
      {"Confirm PB Deletes", false}, {"Print Grid", true},          {"Print Frame", true},
      {"Auto Name", false},
  };
  for (const Option& o : options) {
    char text[128];
    GetPrivateProfileStringA("Main", o.key, o.on ? "FALSE" : "TRUE", text, sizeof text, "QUERBALT.INI");
    CharUpperA(text);
    EXPECT_EQ(std::string(text) == "TRUE", o.on) << o.key << "=" << text;
  }
  char face[32];
  GetPrivateProfileStringA("TextNote", "Font Typeface", "", face, sizeof face, "QUERBALT.INI");
  EXPECT_STREQ(face, "arial");
  // The call returns an unsigned number, so -15 arrives as 4294967281 and is cast back before
  // comparing.
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("TextNote", "Font Size", 0, "QUERBALT.INI")), -15);

  // A second start keeps what the user changed.
  WritePrivateProfileStringA("Main", "Diag Level", "1", "QUERBALT.INI");
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, CORVALA_REGISTRY_KEY, 0, KEY_WRITE, &k), 0);
  const char dir[] = "D:\\Work\\";
  RegSetValueExA(k, "ProgDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir), sizeof dir);
  RegCloseKey(k);
  ASSERT_TRUE(winsetup::EnsureFirstStart(&error)) << error;
  EXPECT_EQ(GetPrivateProfileIntA("Main", "Diag Level", 0, "QUERBALT.INI"), 1u);
  EXPECT_EQ(Value("ProgDir"), "D:\\Work\\");
}

TEST_F(FirstStart, HonoursRuntimeAndIncludeVariables) {
  auto qrb = work_ / "elsewhere" / "qrb";
  setenv("QRB", qrb.c_str(), 1);
  setenv("KXSCE_INCLUDE", "C:\\Libs\\Include", 1);
  EXPECT_EQ(winpath::RuntimeDir(), qrb.string());
  // A Windows path given in the variable is mapped to a local one: drive C: becomes drives/c under
  // the data folder. The path in QRB is already local and is returned unchanged.
  EXPECT_EQ(winpath::IncludeDir(), (DataDir() / "drives/c/Libs/Include").string());
  std::string error;
  ASSERT_TRUE(winsetup::EnsureFirstStart(&error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory(qrb / "help"));
  EXPECT_EQ(Value("HelpDir"), (qrb / "help").string() + "/");
  EXPECT_EQ(Value("IncludeDir"), (DataDir() / "drives/c/Libs/Include").string() + "/");
}

}  // namespace
