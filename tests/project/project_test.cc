/*
 * Checks two ways of loading a project: calling a loader component through its method table, and
 * starting a separate link tool with a built command line. In the component tests a load first
 * clears the component's record and then runs, so the record read afterwards shows which methods
 * were reached and with what arguments. In the link tool tests a small tool is copied into a
 * temporary installation directory, and the file it leaves there tells what it received. Failures
 * are looked for in the output stream for the component and in the recorded messages for the tool.
 */
#include "project/project.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace kivra {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The output a loader writes to its stream, read back.
class CapturedOutput {
 public:
  CapturedOutput() : file_(std::tmpfile()) {}
  ~CapturedOutput() { std::fclose(file_); }
  std::FILE* get() { return file_; }
  // Returns everything written since construction, not just what is new: it rewinds and reads to
  // the end of the file. Stopping at the end also leaves the stream in a state where C allows
  // writing again without repositioning.
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string s;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) s.append(buf, n);
    return s;
  }

 private:
  std::FILE* file_;
};

// Counts the opening and closing of the component services around a registry.
class CountingRuntime : public ComponentRuntime {
 public:
  explicit CountingRuntime(ComponentRuntime& inner) : inner_(inner) {}
  int32_t initialize() override {
    // Counted before forwarding, so an opening that fails is counted too.
    ++opened;
    return inner_.initialize();
  }
  void uninitialize() override {
    ++closed;
    inner_.uninitialize();
  }
  int32_t class_id_from_prog_id(std::string_view prog_id, ClassId& out) override {
    return inner_.class_id_from_prog_id(prog_id, out);
  }
  int32_t create_instance(const ClassId& id, const KivraGuid& iid, void** out) override {
    return inner_.create_instance(id, iid, out);
  }
  int opened = 0, closed = 0;

 private:
  // Held by reference: the wrapped runtime must outlive this object.
  ComponentRuntime& inner_;
};

class CorvidTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The test holds the component library too, to configure it and read
    // what it recorded; the registry's load of the same path shares it.
    library_ = dlopen(TEST_COMPONENT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    reset_ = reinterpret_cast<void (*)(int16_t, int)>(dlsym(library_, "test_component_reset"));
    record_ = reinterpret_cast<const char* (*)()>(dlsym(library_, "test_component_record"));
  }

  // The reset has to come before the load, or the record would still hold the previous case's
  // calls. With the defaults open_project answers 1 and no method fails, which gives a complete
  // load.
  int load(const ProjectArgs& args, int16_t go_on = 1, int fail = 0) {
    reset_(go_on, fail);
    registry_.register_component(std::string(kCorvidLoaderProgId), TEST_COMPONENT_PATH);
    return load_corvid_project(host_, args);
  }
  // Copies the text at once, because the component's pointer goes stale when its record next
  // changes.
  std::string calls() { return record_(); }

  static inline void* library_ = nullptr;
  static inline void (*reset_)(int16_t, int) = nullptr;
  static inline const char* (*record_)() = nullptr;
  // Declaration order matters from here on: runtime_ refers to registry_, and host_ takes the
  // address of runtime_ and the stream of out_, so each must be built before its user.
  ComponentRegistry registry_;
  CountingRuntime runtime_{registry_};
  CapturedOutput out_;
  ProjectHost host_{&runtime_, nullptr, nullptr, nullptr, out_.get()};
};

struct CorvidCase {
  const char* what;
  ProjectArgs args;
  // What open_project hands back; 0 makes the loader release the component without calling further
  // methods, and the load returns 0.
  int16_t go_on;
  // Numbered by place in the method table, not by order of calling: 5 is use_number, though it is
  // the third method called.
  int fail;  // the method that fails
  int result;
  const char* calls;
};

TEST_F(CorvidTest, MethodsAreCalledInOrderWithTheirArguments) {
  const char* create = "create Quillon.Ledgerline.LLCorvidPlusLoader.40\n";
  // The flag reaches open_project as 16 bits, printed unsigned: 65536 is 0x10000 and leaves 0,
  // 0x12345 leaves 0x2345 = 9029, and -1 leaves 0xFFFF = 65535. The first argument is widened to
  // 64 bits, so INT_MIN keeps its value.
  const CorvidCase cases[] = {
      {"all five",
       {7, "C:\\p\\case 1.prj", "second path", 1},
       1,
       0,
       1,
       "start\nopen_project [C:\\p\\case 1.prj] 1\nuse_number 7\n"
       "use_second_path [second path]\nfinish\nrelease\n"},
      {"only the flag's low 16 bits",
       {0, "p", "s", 65536},
       1,
       0,
       1,
       "start\nopen_project [p] 0\nuse_number 0\nuse_second_path [s]\nfinish\nrelease\n"},
      {"low 16 bits of a larger flag",
       {0, "p", "s", 0x12345},
       1,
       0,
       1,
       "start\nopen_project [p] 9029\nuse_number 0\nuse_second_path [s]\nfinish\nrelease\n"},
      {"the first argument widened with its sign",
       {INT_MIN, "", "", -1},
       1,
       0,
       1,
       "start\nopen_project [] 65535\nuse_number -2147483648\nuse_second_path []\nfinish\n"
       "release\n"},
      {"open_project ends the load",
       {7, "p", "s", 1},
       0,
       0,
       0,
       "start\nopen_project [p] 1\nrelease\n"},
      {"a failing method ends the calls",
       {-5, "p", "s", 1},
       1,
       5,
       0,
       "start\nopen_project [p] 1\nuse_number -5\nrelease\n"},
      {"texts reach the component as they were written",
       {1, "d\xC3\xA9j\xC3\xA0 \"q\"", "\xF0\x9F\x99\x82", 1},
       1,
       0,
       1,
       "start\nopen_project [d\xC3\xA9j\xC3\xA0 \"q\"] 1\nuse_number 1\n"
       "use_second_path [\xF0\x9F\x99\x82]\nfinish\nrelease\n"},
  };
  for (const CorvidCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load(c.args, c.go_on, c.fail), c.result);
    // The create line is common to the cases, as creation comes before the first method; release
    // closes the list even when a method fails.
    EXPECT_EQ(calls(), std::string(create) + c.calls);
  }
  // Seven cases, one opening and one closing each, including the two that end early.
  EXPECT_EQ(runtime_.opened, 7);
  EXPECT_EQ(runtime_.closed, 7);
  // The stream gathers the output of all seven cases, so this also shows that a 0 from
  // open_project ends the load without a message.
  EXPECT_EQ(out_.text(),
            "The loader's method 5 failed: 0x80004005, interface "
            "{6B1D2C47-93A0-4E15-8F2E-51C70A64D39B}\n");
}

TEST_F(CorvidTest, ComponentThatCannotBeCreatedIsSaidOnTheOutput) {
  struct {
    const char* what;
    const char* library;  // null: not registered
    const char* message;
  } cases[] = {
      {"not registered", nullptr, "Couldn't create the instance!... 0x80040154\n"},
      {"library does not load", "/no/such/library.so",
       "Couldn't create the instance!... 0x8007007e\n"},
      {"library without a factory", "libc.so.6", "Couldn't create the instance!... 0x8007007f\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh registry per case keeps an earlier registration from answering for the "not
    // registered" case.
    ComponentRegistry registry;
    if (c.library != nullptr)
      registry.register_component(std::string(kCorvidLoaderProgId), c.library);
    CountingRuntime runtime(registry);
    CapturedOutput out;
    ProjectHost host{&runtime, nullptr, nullptr, nullptr, out.get()};
    EXPECT_EQ(load_corvid_project(host, ProjectArgs{1, "p", "s", 1}), 0);
    EXPECT_EQ(out.text(), c.message);
    // The services are closed again even though no component was created.
    EXPECT_EQ(runtime.opened, 1);
    EXPECT_EQ(runtime.closed, 1);
  }
}

TEST(ComponentRegistry, RegistrationListNamesProgIdsAndLibraries) {
  ComponentRegistry registry;
  // Entries are separated by semicolons and split into name and library at the equals sign. The
  // malformed entries stand between two good ones to show that they don't stop the reading of the
  // list.
  registry.register_components("A.One=/lib/one.so;bad entry;=x;B.Two=/lib/two.so;");
  ClassId id;
  EXPECT_EQ(registry.class_id_from_prog_id("A.One", id), kComOk);
  EXPECT_EQ(id.prog_id, "A.One");
  EXPECT_EQ(registry.class_id_from_prog_id("B.Two", id), kComOk);
  EXPECT_EQ(registry.class_id_from_prog_id("bad entry", id), kComClassNotRegistered);
  // A failed lookup clears the id; it held a name from the earlier lookups.
  EXPECT_EQ(id.prog_id, "");
  // Creating needs the services opened.
  void* out = &id;
  // A.One is registered, so the refusal comes from initialize not having been called.
  EXPECT_EQ(registry.create_instance(ClassId{"A.One"}, kKivraLoaderInterfaceId, &out),
            kComNotInitialized);
  // out started non-null, which proves that the failing call cleared it.
  EXPECT_EQ(out, nullptr);
}

struct CommandCase {
  const char* what;
  LinkToolMode mode;
  ProjectArgs args;
  const char* line;
};

TEST(LinkTool, CommandLinesAreBuiltByteForByte) {
  const CommandCase cases[] = {
      {"the first and the flag are not used",
       LinkToolMode::kWithWindow,
       {9, "C:\\p\\case.prj", "D:\\out", 1},
       R"("Host Product" "CorvidPlover" "C:\p\case.prj" "D:\out" "0" ")"},
      {"empty paths keep their pieces",
       LinkToolMode::kWithWindow,
       {0, "", "", 0},
       R"("Host Product" "CorvidPlover" "" "" "0" ")"},
      {"without a window: first, flag and -q",
       LinkToolMode::kNoWindow,
       {7, "p", "s", 1},
       R"("Host Product" "CorvidPlover" "p" "s" "7" "1" " -q" ")"},
      {"a negative first, a flag of 2",
       LinkToolMode::kNoWindow,
       {-5, "p", "s", 2},
       R"("Host Product" "CorvidPlover" "p" "s" "-5" "1" " -q" ")"},
      {"a flag of 0",
       LinkToolMode::kNoWindow,
       {0, "", "", 0},
       R"("Host Product" "CorvidPlover" "" "" "0" "0" " -q" ")"},
      {"quotes and backslashes are escaped",
       LinkToolMode::kWithWindow,
       {0, R"(a" "b)", R"(dir\)", 0},
       R"("Host Product" "CorvidPlover" "a\" \"b" "dir\\" "0" ")"},
  };
  for (const CommandCase& c : cases) {
    EXPECT_EQ(link_tool_command_line("Host Product", c.args, c.mode), c.line) << c.what;
  }
}

class LinkToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The space in the directory and the quotes in the product name make the tests depend on
    // correct quoting.
    install_ = dir_.path() / "install dir";
    fs::create_directory(install_);
    fs::copy_file(TEST_LINK_TOOL_PATH, install_ / "Pontoon.exe");
    registry_.product = "Host \"Product\"";
    registry_.dir = install_.string();
  }

  // The directory the tool ran in and its arguments, argv[0] included.
  Args received() {
    std::string text = testing::read_file((install_ / "link-tool-args").string());
    Args parts;
    size_t start = 0;
    // Each zero byte ends a part, so two in a row yield an empty argument, which must not be
    // dropped: the expected lists end in one.
    for (size_t z; (z = text.find('\0', start)) != std::string::npos; start = z + 1) {
      parts.push_back(text.substr(start, z - start));
    }
    return parts;
  }

  testing::TempDir dir_;
  fs::path install_;
  testing::FixedRegistry registry_;
  testing::RecordingUtility util_;
  SystemProcessLauncher launcher_;
  // Keeps pointers, so a test that changes registry_ later changes what the next load sees.
  ProjectHost host_{nullptr, &registry_, &launcher_, &util_, nullptr};
};

TEST_F(LinkToolTest, ToolReceivesExactlyTheIntendedArguments) {
  ProjectArgs args{-5, R"(C:\My Projects\"x" case\)", " lead\\\\ \"", 2};
  ASSERT_EQ(load_plover_project(host_, args, LinkToolMode::kNoWindow), 1);
  // The first part is the working directory and the second is argv[0], which holds the product
  // name rather than the program's path.
  EXPECT_EQ(received(), (Args{install_.string(), "Host \"Product\"", "CorvidPlover",
                              args.project.data(), args.second.data(), "-5", "1", " -q", ""}));
  // The tool rewrites its file at each start, so the second read holds nothing of the first run.
  ASSERT_EQ(load_plover_project(host_, args, LinkToolMode::kWithWindow), 1);
  EXPECT_EQ(received(), (Args{install_.string(), "Host \"Product\"", "CorvidPlover",
                              args.project.data(), args.second.data(), "0", ""}));
  // The tool exits with status 3, yet the load returns 1 and no message appears: the exit status
  // isn't treated as a failure to start.
  EXPECT_TRUE(util_.messages.empty());
}

TEST_F(LinkToolTest, ToolThatCannotBeStartedIsSaidAndTheResultIsStillOne) {
  fs::remove(install_ / "Pontoon.exe");
  EXPECT_EQ(load_plover_project(host_, ProjectArgs{}, LinkToolMode::kWithWindow), 1);
  // An empty directory is reported in its own words, without a path or system error.
  registry_.dir = "";
  EXPECT_EQ(load_plover_project(host_, ProjectArgs{}, LinkToolMode::kWithWindow), 1);
  // Must hold before the messages are indexed below.
  ASSERT_EQ(util_.messages.size(), 2u);
  EXPECT_EQ(util_.messages[0],
            "Cannot start the link tool: " + (install_ / "Pontoon.exe").string() +
                ": No such file or directory");
  EXPECT_EQ(util_.messages[1], "Cannot start the link tool: the installation directory is not set");
}

}  // namespace
}  // namespace kivra
