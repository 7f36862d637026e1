// A load whose output writes go through the queue (enough items for its
// worker to start) leaves what a load with direct writes (a traced load)
// leaves, into a new and into an existing output, and a stopped load leaves
// the existing output as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/object_file_queue.h"
#include "host/trace.h"
#include "support/load_fixture.h"

namespace kivra {
namespace {

namespace fs = std::filesystem;

// A trace that records nothing: with a trace the output is written directly.
class SilentTrace : public TraceSink {
 public:
  void begin_load(std::string_view) override {}
  void begin_search(std::string_view, std::string_view) override {}
  void begin_pass() override {}
  void bound(TraceBound, std::string_view, int64_t) override {}
  void begin_item(std::string_view) override {}
  void end_item(TraceItemOutcome) override {}
  void matched(std::string_view, int64_t) override {}
  void read_to(int64_t) override {}
  void captured(const TraceCapture&) override {}
  void reset(std::string_view) override {}
  void variables_cleared() override {}
  void slot_written(const TraceSlot&) override {}
  void table_columns(const TraceColumns&) override {}
  void table_cell(int64_t, size_t, size_t, bool) override {}
  void end_load() override {}
};

// Stream blocks, each saved as an item of some ten writes: more writes than
// the queue makes directly.
constexpr int kBlocks = 2 * static_cast<int>(QueuedObjectFiles::kDirectWrites) / 10;

std::string stream_report() {
  std::string report;
  for (int n = 0; n < kBlocks; ++n) {
    const std::string t = std::to_string(20 + n % 400) + ".25";
    if (n % 10 == 0)
      report += "\f  FLOWSHEET REPORT     PAGE " + std::to_string(n / 10 + 1) + "\n\n";
    report += " STREAM S" + std::to_string(n) + "    FROM B" + std::to_string(n % 97) +
              "     TO B1      VAPOR     LIQUID     TOTAL\n";
    report += "   TEMPERATURE    C        " + t + "     " + t + "     " + t + "\n";
    report += "   FLOW           KG/H     " + std::to_string(1000 + n % 9000) +
              ".5      2,345.67      3,346.17\n";
    report += "   PRESSURE       KPA      1,013.25      1,013.25      1,013.25\n\n";
  }
  return report;
}

class QueuedLoadTest : public testing::LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    write_report(stream_report());
    write_spec({{"_s_all_", {{"streams", "streams"}}},
                {"streams",
                 {{"search flag", "all"},
                  {"start pattern1", "MS\n\"STREAM\"\nMS\n#NAME[ETN]\nMS"},
                  {"search object", "temp\nflow\npres"},
                  {"object name", "_NAME"},
                  {"parent", "\"Streams\""},
                  {"slots object", "slots"},
                  {"ITEM MODEL", "STREAM"},
                  {"variable object", "_object_in_memory_"}}},
                {"temp", {{"search pattern", "MS\n\"TEMPERATURE\"\nMS\nETN\nMS\n#temp[N]"}}},
                {"flow", {{"search pattern", "MS\n\"FLOW\"\nMS\nETN\nMS\n#flow[N]"}}},
                {"pres", {{"search pattern", "MS\n\"PRESSURE\"\nMS\nETN\nMS\n#pres[N]"}}},
                {"slots", {{"TEMPERATURE", "#temp"}, {"FLOW", "#flow"}, {"PRESSURE", "#pres"}}}});
  }

  // Every object of the output with its slots and numbers.
  std::string output() {
    std::string all;
    ObjectFiles& f = *t_.files;
    EXPECT_EQ(f.open_read("out"), 0);
    std::vector<std::string> names;
    f.object_names("out", names);
    for (const std::string& name : names) {
      SlotList slots;
      f.read_slots("out", name, slots);
      all += name + ":";
      for (size_t i = 0; i < slots.names.size(); ++i)
        all += " " + slots.names[i] + "=" + slots.texts[i] + "/" + std::to_string(slots.numbers[i]);
      all += "\n";
    }
    f.close_discard("out");
    return all;
  }

  // The output of a load from `start` (no file: a new output), traced or not.
  std::string load_from(const std::string& start, bool traced) {
    fs::remove("out.kvo");
    if (!start.empty()) fs::copy_file(start, "out.kvo");
    SilentTrace trace;
    t_.run.host.trace = traced ? &trace : nullptr;
    EXPECT_EQ(load(), kRunNormalEnd);
    t_.run.host.trace = nullptr;
    return output();
  }
};

TEST_F(QueuedLoadTest, OutputIsTheSameAsWithDirectWrites) {
  const std::string direct = load_from("", true);
  EXPECT_NE(direct.find("S" + std::to_string(kBlocks - 1) + ":"), std::string::npos);
  EXPECT_EQ(load_from("", false), direct);
  fs::copy_file("out.kvo", "existing.kvo");
  EXPECT_EQ(load_from("existing.kvo", false), load_from("existing.kvo", true));
}

TEST_F(QueuedLoadTest, StoppedLoadLeavesTheExistingOutputAsItWas) {
  load_from("", false);
  const int polls = t_.status.polls;
  const std::string before = testing::read_file("out.kvo");
  // Stopped late in the searches, with writes queued.
  t_.status.polls = 0;
  t_.status.stop_on_poll = polls - polls / 10;
  EXPECT_EQ(load(), kRunStopPressed);
  EXPECT_EQ(testing::read_file("out.kvo"), before);
}

}  // namespace
}  // namespace kivra
