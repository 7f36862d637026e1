// The project loaders through the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/cli_fixture.h"

namespace kivra {
namespace {

namespace fs = std::filesystem;
using testing::run_kivra;

class ProjectCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_.path() / "install");
    fs::copy_file(TEST_LINK_TOOL_PATH, dir_.path() / "install" / "Pontoon.exe");
    // The entries are name=path, separated by semicolons. The first one names another component
    // with a path that does not exist, so the lookup has to pass over it to reach the loader.
    setenv("KIVRA_COMPONENTS",
           ("Other.Component=/no/such.so;Quillon.Ledgerline.LLCorvidPlusLoader.40=" +
            std::string(TEST_COMPONENT_PATH))
               .c_str(),
           1);
    setenv("TEST_COMPONENT_LOG", dir_.file("calls").c_str(), 1);
    setenv("KIVRA_INSTALL_DIR", dir_.file("install").c_str(), 1);
    setenv("KIVRA_PRODUCT_NAME", "Host Product", 1);
  }
  // These variables belong to the whole process and would otherwise stay set for later tests.
  void TearDown() override {
    for (const char* name :
         {"KIVRA_COMPONENTS", "TEST_COMPONENT_LOG", "KIVRA_INSTALL_DIR", "KIVRA_PRODUCT_NAME"})
      unsetenv(name);
  }
  testing::TempDir dir_;
};

TEST_F(ProjectCliTest, CorvidLoaderIsFoundThroughTheRegistrations) {
  testing::CommandResult r = run_kivra(dir_, "project corvid -3 'my project.prj' out 65537");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Compares the complete log, which fixes the order of the calls from create to release. The last
  // argument, 65537, reaches open_project as 1.
  EXPECT_EQ(testing::read_file(dir_.file("calls")),
            "create Quillon.Ledgerline.LLCorvidPlusLoader.40\nstart\n"
            "open_project [my project.prj] 1\nuse_number -3\nuse_second_path [out]\nfinish\n"
            "release\n");

  // Without registrations the loader cannot be created: the exit code is 1, and the message goes
  // to standard output.
  unsetenv("KIVRA_COMPONENTS");
  r = run_kivra(dir_, "project corvid 1 p s 1");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Couldn't create the instance!... 0x80040154\n");
}

TEST_F(ProjectCliTest, PloverStartsTheLinkToolOfTheInstallation) {
  testing::CommandResult r = run_kivra(dir_, "project plover-no-gui 12 'a \"b\"' 'c\\' 0");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string want;
  for (std::string part :
       {dir_.file("install"), std::string("Host Product"), std::string("CorvidPlover"),
        std::string("a \"b\""), std::string("c\\"), std::string("12"), std::string("0"),
        std::string(" -q"), std::string()}) {
    // Ending each argument with a zero byte keeps the empty last one visible and shows the
    // boundaries, so the embedded quotes and the trailing backslash must arrive unchanged within
    // their own arguments.
    want += part + '\0';
  }
  EXPECT_EQ(testing::read_file(dir_.file("install/link-tool-args")), want);
}

TEST_F(ProjectCliTest, BadArgumentsAreUsageErrors) {
  // In order: no loader, one argument too few, a number that is not one, a value too large for 32
  // bits, and an unknown loader. None may get as far as creating the component, so its log must
  // not exist.
  for (const char* args : {"project", "project corvid 1 p s", "project corvid x p s 1",
                           "project plover 1 p s 99999999999", "project other 1 p s 1"}) {
    SCOPED_TRACE(args);
    testing::CommandResult r = run_kivra(dir_, args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("usage: kivra project"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_.file("calls")));
}

}  // namespace
}  // namespace kivra
