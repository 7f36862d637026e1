// The item-selection dialog: two lists of items, the ones not selected on the
// left and the selected ones on the right; the user moves items between them
// and confirms or declines.
#ifndef KIVRA_HOST_SELECTION_DIALOG_H_
#define KIVRA_HOST_SELECTION_DIALOG_H_

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kivra {

// What the dialog shows, and on return the lists as the user left them.
struct SelectionRecord {
  std::string title;
  std::string prompt;
  std::string left_caption;
  std::string right_caption;
  std::vector<std::string> left;   // offered, not selected
  std::vector<std::string> right;  // selected, in the order of selection
};

class SelectionDialog {
 public:
  virtual ~SelectionDialog() = default;
  // Shows the dialog over the window `parent`. Returns non-zero when the user
  // confirmed; record.left and record.right then hold the lists chosen. A
  // declined dialog may leave them changed: callers do not use them then.
  virtual int select_items(intptr_t parent, SelectionRecord& record) = 0;
};

// How a terminal answers the dialog.
enum class DialogMode {
  kAsk,      // ask on the terminal; without one, confirm the lists as offered
  kChoose,   // confirm with the chosen items on the right
  kDecline,  // decline
};

// The dialog on a terminal: the two lists numbered one after the other, the
// user toggles items by number and confirms or declines. Without a terminal
// (or with an answer given beforehand) nothing is asked.
class TerminalSelectionDialog : public SelectionDialog {
 public:
  // Standard input and standard error; interactive when both are terminals.
  TerminalSelectionDialog();
  // Asks on `in` and `out` when `interactive`.
  TerminalSelectionDialog(std::istream& in, std::ostream& out, bool interactive);

  // Confirms with `chosen` on the right, in this order; names not offered
  // are ignored, and the other offered items go to the left.
  void choose(std::vector<std::string> chosen);
  void decline();

  int select_items(intptr_t parent, SelectionRecord& record) override;

 private:
  int ask(SelectionRecord& record);
  void show(const SelectionRecord& record);

  std::istream* in_;
  std::ostream* out_;
  bool interactive_;
  DialogMode mode_ = DialogMode::kAsk;
  std::vector<std::string> chosen_;
};

// Puts the offered items that `chosen` names on the right, in the order of
// `chosen` (each once), and every other offered item on the left, in the
// order offered (the left list, then the right).
void apply_choice(SelectionRecord& record, const std::vector<std::string>& chosen);

// Moves each item numbered in `numbers` (from 1, the left list first, then
// the right, as the lists stand before the call) to the end of the other
// list, in the order given; false, with nothing moved, when a number names
// no item.
bool toggle_items(SelectionRecord& record, const std::vector<size_t>& numbers);

}  // namespace kivra

#endif  // KIVRA_HOST_SELECTION_DIALOG_H_
