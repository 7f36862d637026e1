// The name/value list against the obvious model (a vector of pairs in
// insertion order), over random sets, erases and clears.
#include "host/lists.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kivra {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

void model_set(Pairs& model, const std::string& name, const std::string& value) {
  for (auto& [n, v] : model) {
    if (n == name) {
      v = value;
      return;
    }
  }
  model.emplace_back(name, value);
}

void model_erase(Pairs& model, const std::string& name) {
  for (size_t i = 0; i < model.size(); ++i) {
    if (model[i].first == name) {
      model.erase(model.begin() + static_cast<long>(i));
      return;
    }
  }
}

void expect_same(const NameValueList& list, const Pairs& model, const std::string& probe) {
  ASSERT_EQ(list.size(), model.size());
  for (size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(list.name_at(i), model[i].first);
    EXPECT_EQ(list.value_at(i), model[i].second);
    const std::string* v = list.get(model[i].first);
    ASSERT_NE(v, nullptr) << model[i].first;
    EXPECT_EQ(*v, model[i].second);
  }
  bool present = false;
  for (const auto& pair : model) present = present || pair.first == probe;
  EXPECT_EQ(list.get(probe) != nullptr, present) << probe;
}

// Few names make sets hit existing pairs and probe sequences meet; long
// values exercise the reused buffers of cleared pairs; clears are rare
// enough that the list grows past several index sizes between them.
TEST(NameValueList, AgreesWithTheModelOverRandomOperations) {
  for (int names : {3, 40, 300}) {
    std::mt19937 rng(static_cast<unsigned>(names));
    NameValueList list;
    Pairs model;
    for (int step = 0; step < 20000; ++step) {
      const std::string name = "V" + std::to_string(rng() % static_cast<unsigned>(names));
      const std::string value(rng() % 40, static_cast<char>('a' + step % 26));
      const unsigned op = rng() % 100;
      if (op < 70) {
        list.set(name, value);
        model_set(model, name, value);
      } else if (op < 85) {
        std::string* v = list.get_mutable(name);
        ASSERT_EQ(v != nullptr, list.get(name) != nullptr);
        if (v) {
          v->append("+");
          model_set(model, name, *v);
        }
      } else if (op < 99) {
        list.erase(name);
        model_erase(model, name);
      } else {
        list.clear();
        model.clear();
      }
      if (step % 97 == 0 || names == 3) expect_same(list, model, name);
      if (HasFailure()) return;
    }
    expect_same(list, model, "absent");
  }
}

TEST(NameValueList, ClearedListIsEmptyAndRefills) {
  NameValueList list;
  for (int i = 0; i < 100; ++i) list.set("N" + std::to_string(i), std::string(30, 'x'));
  list.clear();
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.get("N5"), nullptr);
  list.set("N7", "seven");
  list.set("", "empty name");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.name_at(0), "N7");
  EXPECT_EQ(list.value_at(0), "seven");
  EXPECT_EQ(list.name_at(1), "");
  ASSERT_NE(list.get(""), nullptr);
  EXPECT_EQ(*list.get(""), "empty name");
  EXPECT_EQ(list.get("N8"), nullptr);
}

// same_text compares by words of eight or four bytes that overlap for most
// lengths: a difference at any position of any length up to past the word
// compares must be seen.
TEST(SameText, AgreesWithEqualityAtEveryLengthAndPosition) {
  for (size_t n = 0; n <= 20; ++n) {
    std::string a;
    for (size_t i = 0; i < n; ++i) a.push_back(static_cast<char>('a' + i));
    std::string b = a;
    EXPECT_TRUE(same_text(a, b)) << n;
    EXPECT_FALSE(same_text(a, a + "x")) << n;
    EXPECT_FALSE(same_text(a + "x", a)) << n;
    for (size_t i = 0; i < n; ++i) {
      b[i] = '#';
      EXPECT_FALSE(same_text(a, b)) << n << " at " << i;
      b[i] = a[i];
    }
  }
}

}  // namespace
}  // namespace kivra
