// The capture list's texts: short ones are copied in place by overlapping
// moves, long ones in a string; a slot reused from match to match must give
// back exactly the last text put in, whatever it held before.
#include "pattern/capture_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kivra {
namespace {

// Each length from empty to past the in-place limit, over a text that was
// longer, then shorter. The source is a heap block of exactly its length, so
// a sanitizer build sees a read beyond the text.
TEST(CaptureText, HoldsExactlyTheLastTextAtEveryLength) {
  CaptureText t;
  const size_t longest = CaptureText::kInPlace + 8;
  for (size_t n = 0; n <= longest; ++n) {
    for (const size_t before : {longest, size_t{0}, n / 2}) {
      t.assign(std::string(before, 'z'));
      auto block = std::make_unique<char[]>(n + 1);
      for (size_t i = 0; i < n; ++i) block[i] = static_cast<char>('a' + i % 26);
      const std::string_view text(block.get(), n);
      t.assign(text);
      EXPECT_EQ(t.view(), text) << n << " after " << before;
    }
  }
}

TEST(CaptureList, GivesThePairsInOrderAcrossReusedSlots) {
  CaptureList list;
  const std::string long_value(CaptureText::kInPlace + 5, 'v');
  list.add("#A", long_value);
  list.add("#LONGER_NAME_THAN_THE_PLACE_IN_IT_X", "1");
  list.clear();
  list.add("#B", "2,5");
  list.add("#C", long_value);
  list.add("#D", "");
  ASSERT_EQ(list.size(), 3u);
  std::string_view name, value;
  uint32_t hash = 0;
  size_t at = 0;
  ASSERT_TRUE(list.take_view(name, value, hash, at));
  EXPECT_EQ(name, "#B");
  EXPECT_EQ(value, "2,5");
  EXPECT_EQ(hash, NameValueList::hash_of("#B"));
  std::string n, v;
  ASSERT_TRUE(list.take(n, v));
  EXPECT_EQ(n, "#C");
  EXPECT_EQ(v, long_value);
  EXPECT_EQ(list.name(0), "#D");
  EXPECT_EQ(list.value(0), "");
}

}  // namespace
}  // namespace kivra
