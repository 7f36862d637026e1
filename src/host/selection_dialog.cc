/*
 * Lets a user move items between the two lists of a SelectionRecord and confirm (1) or decline (0)
 * the result. A mode set beforehand through choose or decline answers without asking; otherwise
 * ask repeats show, a line of input, parse_numbers and toggle_items until there is an answer. The
 * record is edited in place, so moves made before a decline stay in it. Both lists share one
 * numbering, on which show and toggle_items must agree.
 */
#include "host/selection_dialog.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "host/status_output.h"

namespace kivra {
namespace {

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

void show_list(std::ostream& out, std::string_view caption, const std::vector<std::string>& list,
               size_t first_number) {
  out << caption << ":\n";
  if (list.empty()) out << "     (none)\n";
  for (size_t i = 0; i < list.size(); ++i) {
    out << "  " << (first_number + i) << "  " << list[i] << "\n";
  }
}

// A line of numbers separated by blanks or commas; false, with the first
// word that is not a number in `bad`, when there is one.
bool parse_numbers(const std::string& line, std::vector<size_t>& numbers, std::string& bad) {
  std::string text = line;
  std::replace(text.begin(), text.end(), ',', ' ');
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    bool digits =
        std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
    // At most nine digits keeps the value within unsigned long, so std::stoul cannot throw.
    if (word.size() > 9 || !digits) {
      bad = word;
      return false;
    }
    numbers.push_back(std::stoul(word));
  }
  // A blank line also ends here, with no numbers: nothing moves and the lists are shown again.
  return true;
}

}  // namespace

// Puts the chosen names on the right in the order chosen, dropping repeats and names not offered;
// the rest go left. With left {a, b}, right {c} and chosen {b, x, b}, the result is left {a, c},
// right {b}.
void apply_choice(SelectionRecord& record, const std::vector<std::string>& chosen) {
  std::vector<std::string> offered = record.left;
  offered.insert(offered.end(), record.right.begin(), record.right.end());
  std::vector<std::string> right;
  for (const std::string& name : chosen) {
    if (contains(offered, name) && !contains(right, name)) right.push_back(name);
  }
  std::vector<std::string> left;
  for (const std::string& name : offered) {
    if (!contains(right, name) && !contains(left, name)) left.push_back(name);
  }
  record.left = std::move(left);
  record.right = std::move(right);
}

// Checks every number before moving anything, so false leaves the record untouched. With left {a,
// b} and right {c}, numbers 1 and 3 give left {b, c}, right {a}.
bool toggle_items(SelectionRecord& record, const std::vector<size_t>& numbers) {
  // The numbers refer to the lists as shown: name the items first.
  std::vector<std::string> names;
  for (size_t n : numbers) {
    if (n == 0 || n > record.left.size() + record.right.size()) return false;
    const std::string& name =
        n <= record.left.size() ? record.left[n - 1] : record.right[n - 1 - record.left.size()];
    if (!contains(names, name)) names.push_back(name);
  }
  for (const std::string& name : names) {
    auto& from = contains(record.left, name) ? record.left : record.right;
    auto& to = &from == &record.left ? record.right : record.left;
    // The name was taken from one of these lists and is moved once, so find cannot return end().
    from.erase(std::find(from.begin(), from.end(), name));
    to.push_back(name);
  }
  return true;
}

// Prompts go to standard error, so standard output may be redirected without ending the dialogue.
TerminalSelectionDialog::TerminalSelectionDialog()
    : in_(&std::cin), out_(&std::cerr), interactive_(isatty(0) && isatty(2)) {}

TerminalSelectionDialog::TerminalSelectionDialog(std::istream& in, std::ostream& out,
                                                 bool interactive)
    : in_(&in), out_(&out), interactive_(interactive) {}

void TerminalSelectionDialog::choose(std::vector<std::string> chosen) {
  mode_ = DialogMode::kChoose;
  chosen_ = std::move(chosen);
}

void TerminalSelectionDialog::decline() { mode_ = DialogMode::kDecline; }

int TerminalSelectionDialog::select_items(intptr_t, SelectionRecord& record) {
  switch (mode_) {
    case DialogMode::kDecline: return 0;
    case DialogMode::kChoose: apply_choice(record, chosen_); return 1;
    case DialogMode::kAsk: break;
  }
  // With no terminal to ask at, the record is confirmed as it stands.
  return interactive_ ? ask(record) : 1;
}

void TerminalSelectionDialog::show(const SelectionRecord& record) {
  std::ostream& out = *out_;
  out << "\n" << record.title << "\n" << record.prompt << "\n\n";
  show_list(out, record.left_caption, record.left, 1);
  show_list(out, record.right_caption, record.right, record.left.size() + 1);
  out << "\nNumbers move items to the other list; y confirms, n declines: " << std::flush;
}

// Asks until the user confirms or declines; the end of the input declines.
int TerminalSelectionDialog::ask(SelectionRecord& record) {
  flush_status_output();  // the status lines written before come first
  std::string line;
  for (;;) {
    show(record);
    if (!std::getline(*in_, line)) {
      *out_ << "\n";
      return 0;
    }
    std::string answer = line;
    // On a line of blanks this erases everything; below, npos + 1 wraps to 0, which is valid on
    // the empty string.
    answer.erase(0, answer.find_first_not_of(" \t"));
    answer.erase(answer.find_last_not_of(" \t\r") + 1);
    if (answer == "y" || answer == "Y" || answer == "yes") return 1;
    if (answer == "n" || answer == "N" || answer == "no" || answer == "q") return 0;
    std::vector<size_t> numbers;
    std::string bad;
    if (!parse_numbers(answer, numbers, bad)) {
      *out_ << "Not a number of the lists: " << bad << "\n";
      continue;
    }
    if (!toggle_items(record, numbers)) *out_ << "Not a number of the lists: " << answer << "\n";
  }
}

}  // namespace kivra
