// The bundled examples of the four families, loaded end to end: the
// equipment items and stream lists of the exported output must describe the
// flowsheet drawn in each report's comment.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/interchange.h"
#include "run/run_load.h"
#include "support/fakes.h"

namespace kivra::testing {
namespace {

using Names = std::vector<std::string>;

struct Unit {
  Names in, out;
};
struct Example {
  const char* name;
  Names streams;                      // "stream_list", in order
  Names equipment;                    // "_equipment_", in order (empty for corvid)
  std::map<std::string, Unit> units;  // items of the output and their streams
};

// The lines of a slot of the exported document.
Names lines_of(const nlohmann::ordered_json& value) {
  if (value.is_array()) return value.get<Names>();
  if (value.is_object()) return {value.at("text").get<std::string>()};
  return {value.get<std::string>()};
}

Names members_of(const nlohmann::ordered_json& object) {
  Names names;
  for (auto it = object.begin(); it != object.end(); ++it) names.push_back(it.key());
  return names;
}

// Loads examples/NAME.rpt with examples/NAME-spec.json and returns the
// exported output.
nlohmann::ordered_json load_example(const std::string& name) {
  TempDir dir;
  TestRun t;
  const std::filesystem::path examples = std::filesystem::path(KIVRA_SOURCE_DIR) / "examples";
  std::filesystem::copy_file(examples / (name + ".rpt"), dir.path() / (name + ".rpt"));
  std::string error, json;
  EXPECT_EQ(import_object_file(*t.files, read_file((examples / (name + "-spec.json")).string()),
                               dir.file("spec"), error),
            0)
      << error;
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(run_load(t.run, "spec"), kRunNormalEnd);
  EXPECT_EQ(read_file(name + ".log"), "");
  EXPECT_EQ(export_object_file(*t.files, name + "-out", json, error), 0) << error;
  std::filesystem::current_path(cwd);
  return nlohmann::ordered_json::parse(json);
}

TEST(ConnectivityExamples, LoadsDescribeTheDrawnFlowsheets) {
  const Example examples[] = {
      {"chemshare",
       {"1", "7", "2", "8", "3", "9", "4", "5", "6"},
       {"1", "2", "3", "4"},
       {{"1-EQUIP", {{"1", "7"}, {"2"}}},
        {"2-EQUIP", {{"2", "8"}, {"3", "9"}}},
        {"3-EQUIP", {{"3"}, {"4", "5"}}},
        {"4-EQUIP", {{"5"}, {"6", "7"}}}}},
      {"chemcad",
       {"1", "9", "2", "3", "4", "10", "5", "11", "6", "7", "8"},
       {"1", "2", "3", "4", "5", "6"},
       {{"1-EQUIP", {{"1", "9"}, {"2"}}},
        {"2-EQUIP", {{"2"}, {"3"}}},
        {"3-EQUIP", {{"3"}, {"4"}}},
        {"4-EQUIP", {{"4", "10"}, {"5", "11"}}},
        {"5-EQUIP", {{"5"}, {"6", "7"}}},
        {"6-EQUIP", {{"7"}, {"8", "9"}}}}},
      {"wingems",
       {"2", "1", "9", "3", "4", "5", "6", "7", "10", "8"},
       {"1-MIXER", "2-PULPER", "3-SCREEN", "4-WASHER", "5-SPLIT"},
       {{"1-MIXER", {{"1", "9"}, {"2"}}},
        {"2-PULPER", {{"2"}, {"3"}}},
        {"3-SCREEN", {{"3"}, {"4", "5"}}},
        {"4-WASHER", {{"4", "10"}, {"6", "7"}}},
        {"5-SPLIT", {{"7"}, {"8", "9"}}}}},
      // The stream list alone comes from the connectivity; the blocks from
      // the example's block search.
      {"corvid",
       {"FEED", "S2", "S3", "VAPOR", "LIQUID"},
       {},
       {{"P-1", {{"FEED"}, {"S2"}}},
        {"E-1", {{"S2"}, {"S3"}}},
        {"F-1", {{"S3"}, {"VAPOR", "LIQUID"}}}}},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(e.name);
    const nlohmann::ordered_json out = load_example(e.name);
    ASSERT_TRUE(out.contains("stream_list"));
    EXPECT_EQ(members_of(out["stream_list"]), e.streams);
    if (e.equipment.empty()) {
      EXPECT_FALSE(out.contains("_equipment_"));
    } else {
      EXPECT_EQ(members_of(out["_equipment_"]), e.equipment);
    }
    for (const auto& [name, unit] : e.units) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(out.contains(name));
      EXPECT_EQ(lines_of(out[name]["INLET STREAM"]), unit.in);
      EXPECT_EQ(lines_of(out[name]["EXIT STREAM"]), unit.out);
    }
  }
}

TEST(ConnectivityExamples, CorvidStreamListFeedsTheStreamTableSearch) {
  const nlohmann::ordered_json out = load_example("corvid");
  // The flow row of the report's stream table, column by column.
  const std::map<std::string, std::string> flows = {{"FEED", "120.5000"},
                                                    {"S2", "120.5000"},
                                                    {"S3", "120.5000"},
                                                    {"VAPOR", "56.2000"},
                                                    {"LIQUID", "64.3000"}};
  ASSERT_EQ(members_of(out["stream_list"]).size(), flows.size());
  for (const std::string& stream : members_of(out["stream_list"])) {
    SCOPED_TRACE(stream);
    ASSERT_TRUE(out.contains(stream));
    EXPECT_EQ(lines_of(out[stream]["molar flow"]), Names{flows.at(stream)});
    EXPECT_EQ(lines_of(out[stream]["ITEM MODEL"]), Names{"STREAM"});
  }
}

}  // namespace
}  // namespace kivra::testing
