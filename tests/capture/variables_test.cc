/*
 * Checks the storing, resetting, reading and clearing of captured variables, with the store held
 * in memory or as slots of an object in the specification file. A captured pair is trimmed,
 * compared with the null lists, tidied if it is a number and then written, and the captures are
 * used up on the way. The parameterized tests run the same cases on both forms, reaching the store
 * through helpers that bypass the code under test. The remaining tests cover what belongs to one
 * form only, and the memo that remembers whether a stored text is a number.
 */
#include "capture/variables.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pattern/numbers.h"
#include "support/fakes.h"

namespace kivra {
namespace {

using kivra::testing::TempDir;
using kivra::testing::TestRun;

constexpr std::string_view kVars = "vars";

// A run with an open specification file; the store is in memory or the
// object "vars" of that file.
class VariableStoreTest : public ::testing::TestWithParam<bool> {
 protected:
  VariableStoreTest() {
    run().spec_path = dir_.file("spec");
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_EQ(t_.files->create(run().spec_path), 0);
    run().variable_object = std::string(kVars);
    // The parameter picks the form; the file is created for both, since some tests touch it either
    // way.
    set_in_memory(GetParam());
  }
  // The body runs before the members are destroyed, so the file is closed while the file layer and
  // the folder still exist.
  ~VariableStoreTest() override { t_.files->close_discard(run().spec_path); }

  LoadRun& run() { return t_.run; }
  bool in_memory() const { return t_.run.object_in_memory; }
  void set_in_memory(bool on) {
    run().object_in_memory = on;
    if (on) run().memory.emplace();
  }
  // The stored value, or "<absent>".
  std::string value(std::string_view name) {
    if (in_memory()) {
      const std::string* v = run().memory->get(name);
      return v ? *v : "<absent>";
    }
    // Asked first so that a missing slot and a slot with empty text give different answers.
    if (!t_.files->slot_exists(run().spec_path, kVars, name)) return "<absent>";
    std::string text;
    double number = 0;
    t_.files->read_slot(run().spec_path, kVars, name, text, number);
    return text;
  }
  // Writes straight to the store, without trimming, null lists or number handling, so old values
  // are exactly as given.
  void put(std::string_view name, std::string_view v) {
    if (in_memory()) {
      run().memory->set(name, v);
    } else {
      t_.files->write_slot(run().spec_path, kVars, name, 'c', v, 0);
    }
  }
  // Replaces the whole capture list and keeps the order and the duplicates of the pairs.
  void capture(std::vector<std::pair<std::string, std::string>> pairs) {
    run().captures.clear();
    for (auto& [n, v] : pairs) run().captures.add(n, v);
  }

  TestRun t_;
  TempDir dir_;
};

// One row of the table: both null lists, the old value, the captured text and the store type. With
// type x a value is appended, with the other types tried it replaces.
struct StoreCase {
  const char* name;
  std::string global_null, search_null;
  bool pipit;
  std::string old_value;  // "<absent>" for none
  std::string captured;
  char type;
  std::string want;
};

TEST_P(VariableStoreTest, StoresCapturedValues) {
  // The two rows about the 1023rd character differ by one: 1017 + 1 + 5 = 1023 characters keep the
  // quoted item whole, while 1020 + 1 + 3 = 1024 lose its last letter, so N/A no longer matches
  // and is stored. An empty capture keeps the old value, but one of blanks only stores the empty
  // text.
  const std::vector<StoreCase> cases = {
      {"a value replaces", "", "", false, "old", "new", 'c', "new"},
      {"an empty capture leaves the variable as it was", "", "", false, "old", "", 'c', "old"},
      {"blanks only are stored as the empty text", "", "", false, "old", "   ", 'c', ""},
      {"the value is trimmed", "", "", false, "<absent>", "  PUMP 1 \t", 'c', "PUMP 1"},
      {"a global null value is not stored", "N/A", "", false, "old", "N/A", 'c', "old"},
      {"a quoted null item makes the bare value null", "X\n\"N/A\"", "", false, "old", " N/A ", 'c',
       "old"},
      {"the search's null list applies too", "", "none\n--", false, "old", "--", 'c', "old"},
      {"null items compare whole values", "N/A", "", false, "old", "N/A2", 'c', "N/A2"},
      {"a quoted null item compares whole values", "\"N/A\"", "", false, "old", "N/", 'c', "N/"},
      {"a null item ending at the 1023rd character counts", std::string(1017, 'x') + "\n\"N/A\"",
       "", false, "old", "N/A", 'c', "old"},
      {"a null item cut at the 1023rd character does not", std::string(1020, 'x') + "\nN/A", "",
       false, "old", "N/A", 'c', "N/A"},
      {"a null list may end with a line end", "--\n", "", false, "old", "--", 'c', "old"},
      {"a value shorter than a null item is stored", "N/A\n----", "", false, "old", "--", 'c',
       "--"},
      {"a negative number is no null item of dashes", "------", "", false, "old", "-5", 'c', "-5"},
      {"a value of a letter no null item begins with", "N/A", "", false, "old", "x", 'c', "x"},
      {"thousands commas are removed", "", "", false, "<absent>", "1,234.5", 'c', "1234.5"},
      {"a sign exponent gets its letter", "", "", false, "<absent>", "1.5-03", 'c', "1.5E-03"},
      {"a pipit report keeps numbers as captured", "", "", true, "<absent>", "1,234.5", 'c',
       "1,234.5"},
      {"a value with units is not a number", "", "", false, "<absent>", "12 kg", 'c', "12 kg"},
      {"a value with units keeps its commas", "", "", false, "<absent>", "1,013.25 kPa", 'c',
       "1,013.25 kPa"},
      {"a name led by a letter of no number word", "", "", false, "<absent>", "N-BUTANE", 'c',
       "N-BUTANE"},
      {"the word inf with commas is a number", "", "", false, "<absent>", "i,nf", 'c', "inf"},
      {"a long number loses its commas", "", "", false, "<absent>",
       "1" + std::string(40, ',') + "000.5", 'c', "1000.5"},
      {"append adds a line", "", "", false, "a", "b", 'x', "a\nb"},
      {"append to nothing stores the value", "", "", false, "<absent>", "b", 'x', "b"},
      {"replace leaves one line of two", "", "", false, "a\nb", "c", 'c', "c"},
      {"any type but x replaces", "", "", false, "a", "c", 'f', "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run().global_null_variables = c.global_null;
    run().search.null_variable = c.search_null;
    run().is_pipit_report = c.pipit;
    // Each case starts from an empty store in its own form, so no value is carried over from the
    // case before.
    if (in_memory()) run().memory.emplace();
    t_.files->delete_object(run().spec_path, kVars);
    // When there is no old value the object form starts without its object, so storing has to work
    // from nothing.
    if (c.old_value != "<absent>") put("#V", c.old_value);
    capture({{"#V", c.captured}});
    store_captured_variables(run(), kVars, c.type);
    EXPECT_EQ(value("#V"), c.want);
    // The pairs are used up even when the value was null or empty and nothing was stored.
    EXPECT_TRUE(run().captures.empty());
  }
}

TEST_P(VariableStoreTest, StoresEveryPairInOrder) {
  // The second #A is appended because of type x, giving two lines; the empty #B creates no
  // variable at all.
  capture({{"#A", "1"}, {"#B", ""}, {"#A", "2"}, {"#C", "x y"}});
  store_captured_variables(run(), kVars, 'x');
  EXPECT_EQ(value("#A"), "1\n2");
  EXPECT_EQ(value("#B"), "<absent>");
  EXPECT_EQ(value("#C"), "x y");
}

TEST_P(VariableStoreTest, ResetsTheVariablesOfThePattern) {
  put("#T", "5");
  put("#OTHER", "kept");
  // Each line is one element, and only an element that begins with # names a variable, which ends
  // at the bracket. The quoted line is literal text and is left out.
  run().cur_pattern = "MS\n#T[N]\n#NAME[ETN,MS]\n\"#LIT\"\n\n #SP[N]\n#PAD [T]\n#BARE";
  reset_pattern_variables(run());
  // A reset stores one blank, not the empty text, and does so for names that had no value before
  // as well.
  EXPECT_EQ(value("#T"), " ");
  EXPECT_EQ(value("#NAME"), " ");
  EXPECT_EQ(value("#PAD"), " ");        // the name is trimmed
  EXPECT_EQ(value("#BARE"), " ");       // no brackets, last element
  EXPECT_EQ(value("#SP"), "<absent>");  // not at the start of its element
  EXPECT_EQ(value("#OTHER"), "kept");
  EXPECT_EQ(value("#LIT"), "<absent>");
  EXPECT_EQ(value("\"#LIT\""), "<absent>");
}

TEST_P(VariableStoreTest, ReadsVariables) {
  put("#T", "12.5");
  // Starts with leftover text to show that reading a missing name empties the output.
  std::string out = "stale";
  EXPECT_EQ(read_variable(run(), "#T", out), 0);
  EXPECT_EQ(out, "12.5");
  int status = read_variable(run(), "#NONE", out);
  EXPECT_EQ(out, "");
  // The forms differ here: memory reports success for a missing name, the object form reports the
  // absent slot.
  EXPECT_EQ(status, in_memory() ? 0 : kSlotAbsent);
}

INSTANTIATE_TEST_SUITE_P(BothForms, VariableStoreTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "InMemory" : "Object"; });

// Fixture for what only the in-memory form does; no specification file is opened.
class MemoryStoreTest : public ::testing::Test {
 protected:
  MemoryStoreTest() {
    run().object_in_memory = true;
    run().memory.emplace();
  }
  LoadRun& run() { return t_.run; }
  TestRun t_;
};

TEST_F(MemoryStoreTest, AppendsUpToTheValueLimit) {
  struct Case {
    const char* name;
    size_t old_len, new_len;
    bool stored;
  };
  // The old and new text may reach 6000 characters together, not counting the line end between
  // them: 5990 + 10 is taken, 5990 + 11 is not. The limit holds for appending only, so a first
  // value of 7000 passes.
  const std::vector<Case> cases = {
      {"an append within the limit", 5990, 10, true},
      {"an append past the limit is refused", 5990, 11, false},
      {"a first value over the limit is taken", 0, 7000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run().memory.emplace();
    t_.util.messages.clear();
    std::string old(c.old_len, 'a');
    if (c.old_len > 0) run().memory->set("#L", old);
    store_memory_variable(run(), "#L", std::string(c.new_len, 'b'), 'x');
    // The variable exists in each case, set beforehand or stored by the call, so the pointer is
    // not null.
    const std::string& v = *run().memory->get("#L");
    if (c.stored) {
      // The extra 1 is the line end put between the old and the new text.
      EXPECT_EQ(v.size(), c.old_len > 0 ? c.old_len + 1 + c.new_len : c.new_len);
      EXPECT_TRUE(t_.util.messages.empty());
    } else {
      // A refused append keeps the old value whole, rather than adding as much as would fit.
      EXPECT_EQ(v, old);
      EXPECT_EQ(t_.util.messages, (std::vector<std::string>{"Not stored - Too much data"}));
    }
  }
}

TEST_F(MemoryStoreTest, AbsentListsReceiveNothing) {
  // The run still says its variables are in memory, but the list itself is absent. Each call below
  // has to cope with that and must not create the list.
  run().memory.reset();
  store_memory_variable(run(), "#A", "1", 'c');
  run().captures.add("#A", "1");
  store_captured_variables(run(), "vars", 'x');
  run().cur_pattern = "#A[N]";
  reset_pattern_variables(run());
  std::string out = "x";
  EXPECT_EQ(read_variable(run(), "#A", out), 0);
  EXPECT_EQ(out, "");
  EXPECT_FALSE(run().memory.has_value());
}

TEST_F(MemoryStoreTest, ReadsAWholeAppendedList) {
  std::string line(900, 'v');
  for (int i = 0; i < 5; ++i) store_memory_variable(run(), "#L", line, 'x');
  std::string out;
  read_variable(run(), "#L", out);
  // Five lines of 900 characters and four line ends between them, 4504 in all, must come back
  // uncut.
  EXPECT_EQ(out.size(), 5 * 900 + 4u);
}

TEST_F(MemoryStoreTest, ClearsListedVariables) {
  run().memory->set("#A", "1");
  run().memory->set("#B", "2");
  run().memory->set("#C", "3");
  TextVector names{"#A", "#C", "#MISSING"};
  // The result is 1 although two variables are removed, so it is not a count. The unknown name
  // does no harm.
  EXPECT_EQ(clear_listed_variables(run(), &names), 1);
  EXPECT_EQ(run().memory->size(), 1u);
  EXPECT_NE(run().memory->get("#B"), nullptr);
  // A missing list of names, or below a missing store, gives 0.
  EXPECT_EQ(clear_listed_variables(run(), nullptr), 0);
  run().memory.reset();
  EXPECT_EQ(clear_listed_variables(run(), &names), 0);
}

// The memo answers for the texts it holds at a name's place, and only for
// those exactly.
TEST(NumberMemo, RecallsRememberedTextsExactly) {
  NumberMemo memo;
  const uint32_t t = NameValueList::hash_of("#TEMP"), s = NameValueList::hash_of("#NAME");
  // A precondition of the cases below: the two names must start at different places, or they could
  // affect each other's entries.
  ASSERT_NE(t % NumberMemo::kSize, s % NumberMemo::kSize);
  bool number = false;
  double value = -1;
  EXPECT_FALSE(memo.recall(t, "", number, value));
  memo.remember(t, "", true, 1);  // the empty text is never held
  EXPECT_FALSE(memo.recall(t, "", number, value));
  memo.remember(t, "1013.25", true, 1013.25);
  memo.remember(s, "S12", false, 0);
  struct Case {
    uint32_t key;
    const char* text;
    bool found, number;
    double value;
  };
  // The misses include a shorter text, a longer one and the other name's text, so a match on a
  // prefix or on the text alone would be caught.
  const std::vector<Case> cases = {
      {t, "1013.25", true, true, 1013.25}, {s, "S12", true, false, 0},
      {t, "1013.2", false, false, 0},      {t, "1013.250", false, false, 0},
      {s, "1013.25", false, false, 0},     {t, "S12", false, false, 0},
      {s, "S1", false, false, 0},
  };
  for (const Case& c : cases) {
    // The outputs start with wrong values, so a recall that reports success without setting them
    // fails.
    number = !c.number;
    value = -1;
    ASSERT_EQ(memo.recall(c.key, c.text, number, value), c.found) << c.text;
    if (!c.found) continue;
    EXPECT_EQ(number, c.number) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // A later value at the same place takes it.
  memo.remember(t, "-2.345E+05", true, -2.345e5);
  EXPECT_FALSE(memo.recall(t, "1013.25", number, value));
  EXPECT_TRUE(memo.recall(t, "-2.345E+05", number, value));
  EXPECT_EQ(value, -2.345e5);
  // After clearing, neither name may be answered from what was held before.
  memo.clear();
  EXPECT_FALSE(memo.recall(t, "-2.345E+05", number, value));
  EXPECT_FALSE(memo.recall(s, "S12", number, value));
}

// Names whose first places are the same are held side by side.
TEST(NumberMemo, NamesOfOnePlaceAreBothHeld) {
  const uint32_t a = NameValueList::hash_of("#V0");
  uint32_t b = 0;
  // Runs until b differs from a but leaves the same remainder by kSize, so that both keys compete
  // for one first place.
  for (int i = 1; b % NumberMemo::kSize != a % NumberMemo::kSize || b == a; ++i)
    b = NameValueList::hash_of("#V" + std::to_string(i));
  NumberMemo memo;
  memo.remember(a, "0.7082", true, 0.7082);
  memo.remember(b, "KMOL/H", false, 0);
  bool number = false;
  double value = -1;
  ASSERT_TRUE(memo.recall(a, "0.7082", number, value));
  EXPECT_TRUE(number);
  EXPECT_EQ(value, 0.7082);
  ASSERT_TRUE(memo.recall(b, "KMOL/H", number, value));
  EXPECT_FALSE(number);
  EXPECT_EQ(value, 0);
  // A later value of either name takes that name's place.
  memo.remember(b, "4286.855", true, 4286.855);
  // The new text replaces KMOL/H and leaves the neighbour's entry alone, as the last line
  // confirms.
  EXPECT_FALSE(memo.recall(b, "KMOL/H", number, value));
  EXPECT_TRUE(memo.recall(b, "4286.855", number, value));
  EXPECT_TRUE(memo.recall(a, "0.7082", number, value));
}

// What the store leaves in the memo for a captured text is what
// is_number_text says of the text stored: the slot that takes the variable
// is decided from it as a second test would decide it.
TEST_F(MemoryStoreTest, MemoAgreesWithASecondNumberTest) {
  // The seed is fixed, so each run tries the same texts and a failure can be repeated.
  std::mt19937 rng(7);
  // Holds digits, signs, exponent letters, the letters of inf and nan, and a byte above 127, which
  // is negative where char is signed.
  const char alphabet[] = "0123456789.,+-eE xSinfa\xe9";
  for (int i = 0; i < 50000; ++i) {
    std::string text;
    const int n = 1 + static_cast<int>(rng() % 12);
    // The minus 1 leaves out the closing NUL of the array.
    for (int k = 0; k < n; ++k) text += alphabet[rng() % (sizeof alphabet - 1)];
    // Emptied each round, so that an answer can only come from the text stored in this round.
    run().numbers.clear();
    run().captures.clear();
    run().captures.add("#V", text);
    store_captured_variables(run(), "", 'c');
    const std::string* stored = run().memory->get("#V");
    if (stored == nullptr || stored->empty()) continue;  // blanks only
    bool number = false;
    // Both start at the same 99, so a value the number test leaves unset shows up as an unchanged
    // 99.
    double value = 99, expected = 99;
    if (!run().numbers.recall(NameValueList::hash_of("#V"), *stored, number, value)) {
      // Only a text whose value is_number_text leaves unset is not held.
      std::string copy = *stored;
      ASSERT_NE(is_number_text(copy, expected), kIsNumber) << "[" << text << "]";
      ASSERT_EQ(expected, 99) << "[" << text << "]";
      continue;
    }
    std::string copy = *stored;
    ASSERT_EQ(number, is_number_text(copy, expected) == kIsNumber) << "[" << text << "]";
    // Compares the bytes, as == would take 0 and -0 for equal and would fail on two equal NaNs.
    ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << "[" << text << "]";
    if (number) {
      // A second number test must not change the text, which means it was stored in its tidied
      // form already.
      ASSERT_EQ(copy, *stored) << "[" << text << "]";
    }
  }
}

// Reading takes pairs off the front up to and including the wanted name. For #B among #A, #B, #C
// two pairs go and one is left; a missing name uses up the whole list and leaves the output as it
// was.
TEST(ReadCapturedValue, TakesPairsUpToTheName) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> captures;
    std::string wanted;
    std::string want_out;
    size_t want_left;
  };
  const std::vector<Case> cases = {
      {"the first of two", {{"#A", " 1 "}, {"#B", "2"}, {"#A", "3"}}, "#A", "1", 2},
      {"a later name", {{"#A", "1"}, {"#B", " two "}, {"#C", "3"}}, "#B", "two", 1},
      {"a missing name leaves the output", {{"#A", "1"}}, "#Z", "unchanged", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRun t;
    for (auto& [n, v] : c.captures) t.run.captures.add(n, v);
    std::string out = "unchanged";
    read_captured_value(t.run, c.wanted, out);
    EXPECT_EQ(out, c.want_out);
    EXPECT_EQ(t.run.captures.size(), c.want_left);
  }
}

TEST(ObjectStore, PassesTheNumberWithTheText) {
  struct Case {
    const char* name;
    bool pipit;
    std::string captured;
    double want;
  };
  // The comma is removed before the number is taken, so 1,234.5 gives 1234.5; a pipit report skips
  // that step and the slot gets 0.
  const std::vector<Case> cases = {
      {"a number", false, "1,234.5", 1234.5},
      {"a pipit report passes 0", true, "1,234.5", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRun t;
    TempDir dir;
    t.run.spec_path = dir.file("spec");
    ASSERT_EQ(t.files->create(t.run.spec_path), 0);
    t.run.is_pipit_report = c.pipit;
    t.run.captures.add("#N", c.captured);
    store_captured_variables(t.run, "vars", 'c');
    std::string text;
    // Differs from both expected numbers, so a read that sets nothing is noticed.
    double number = -1;
    t.files->read_slot(t.run.spec_path, "vars", "#N", text, number);
    EXPECT_EQ(number, c.want);
    t.files->close_discard(t.run.spec_path);
  }
}

}  // namespace
}  // namespace kivra
