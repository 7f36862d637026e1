/*
 * Keeps one table that describes the commands, and derives from it both the help texts and two
 * checks on raw arguments. A caller looks an entry up by name and passes it to the other
 * functions, which work on that entry alone. The value field of an option has two uses: it fills
 * the option's column in the help, and it makes the checks treat the next argument as that
 * option's value. Texts are returned, not printed, and the table is never changed once built.
 */
#include "cli/usage.h"

#include <algorithm>

namespace kivra {
namespace {

// The table is built on the first call and lives until the program ends, so the pointers that
// find_command_usage and find_option take into it stay good. Its order is the order of the list in
// general_usage.
const std::vector<CommandUsage>& commands() {
  // An empty second field in an option makes it a switch. The name "--preview[=FLAGS]" is display
  // text: neither "--preview" nor "--preview=d" equals it, so both checks see these as words they
  // do not know and go on to the next argument.
  static const std::vector<CommandUsage> table = {
      {"load",
       "SPEC [options]",
       "load a report as the mapping specification SPEC says",
       {{"--report", "FILE", "the report to read, in place of the one SPEC names"},
        {"--output", "OBJ", "the output object file, in place of the one SPEC names"},
        {"--searches", "NAME", "run the searches the object NAME lists, not those of _s_all_"},
        {"--preview[=FLAGS]", "",
         "run the preview first (d: skip the model scan, s: let the "
         "user choose)"},
        {"--selection", "OBJ", "the selection object file of the preview"},
        {"--replace", "",
         "start from an empty output: an existing output object file is "
         "replaced once the load ends normally (else left as it was)"},
        {"--choose", "A,B,...", "confirm the selection dialog with these models (--preview=s)"},
        {"--decline", "", "decline the selection dialog (--preview=s): no load takes place"},
        {"--verbose", "", "show every status line"},
        {"--quiet", "", "print only errors"},
        {"--json", "", "print the summary as one JSON document"},
        {"--trace", "FILE",
         "record what each search did in FILE.jsonl, shown in the page "
         "FILE.html"}},
       "  Exit status: 0 the load ended normally, 1 it gave up or was stopped,\n"
       "  2 usage error or no load took place.\n"},
      {"copy",
       "SRC DST",
       "copy the object file SRC into DST",
       {},
       "  Exit status: 0 copied, 1 not copied (the reason on standard error), 2 usage error.\n"},
      {"import",
       "JSON OBJ",
       "replace the object file OBJ by the JSON document JSON",
       {},
       "  OBJ is replaced whole, and only once the document has been read without error.\n"
       "  Exit status: 0 imported, 1 not imported, 2 usage error.\n"},
      {"export",
       "OBJ [JSON]",
       "write the object file OBJ as a JSON document",
       {},
       "  The document goes to JSON, or to standard output without it.\n"
       "  Exit status: 0 exported, 1 not exported, 2 usage error.\n"},
      {"match",
       "PATTERN [TEXT_FILE] [options]",
       "match a line pattern against each line of a text",
       {{"--explain", "", "show element by element what each element consumed"},
        {"--matches-only", "", "print only the lines that matched (result 0)"}},
       "  PATTERN is a pattern file, or SPEC:OBJECT:SLOT for the pattern in the slot SLOT\n"
       "  of the object OBJECT of the object file SPEC (SLOT the text after the last\n"
       "  colon). \"-\" reads the pattern file or TEXT_FILE from standard input (not both);\n"
       "  without TEXT_FILE the text is standard input.\n"
       "  Exit status: 0 a line matched, 1 no line matched, 2 usage error or a file\n"
       "  that cannot be read.\n"},
      {"project",
       "corvid|plover|plover-no-gui FIRST PROJECT SECOND FLAG",
       "hand a simulator project to a project loader",
       {},
       "  FIRST and FLAG are integers; PROJECT and SECOND are paths.\n"
       "  Exit status: 0 the loader took the project, 1 it did not, 2 usage error.\n"},
      {"check",
       "SPEC [--searches NAME]",
       "report mistakes in a mapping specification",
       {{"--searches", "NAME", "check from the search list NAME, not from _s_all_"}},
       "  Reads every object the search list reaches and reports, one line each, malformed\n"
       "  patterns, slot names the loader does not read, keyword values outside their set,\n"
       "  objects that do not exist and variables that no pattern captures.\n"
       "  Exit status: 0 clean, 1 problems found, 2 usage error or unreadable SPEC.\n"},
      {"reference",
       "",
       "print the reference of the specification's slots",
       {},
       "  Prints the reference of the specification's objects and slots (Markdown).\n"},
      {"why",
       "OBJ OBJECT SLOT --trace FILE",
       "show the report lines and spans a slot of a load's output came from",
       {{"--trace", "FILE", "the trace of the load that wrote OBJ (kivra load --trace)"}},
       "  Prints each write of the slot SLOT of OBJECT with the search, pass and item\n"
       "  behind it, and the report lines and columns of the captures it was composed of.\n"
       "  Exit status: 0 shown, 1 the trace cannot be read or holds no such slot,\n"
       "  2 usage error.\n"},
  };
  return table;
}

// Compares the whole argument, so "--trace" is found but "--trace=x" is not. The result points
// into the options of `command` and lives no longer than they do.
const OptionUsage* find_option(const CommandUsage& command, std::string_view arg) {
  for (const OptionUsage& o : command.options) {
    if (arg == o.name) return &o;
  }
  return nullptr;
}

// False for switches and for words the command does not list, operands included; only a known
// option with a value claims the argument after it.
bool takes_value(const CommandUsage& command, std::string_view arg) {
  const OptionUsage* o = find_option(command, arg);
  return o != nullptr && !o->value.empty();
}

// Gives "--trace FILE" for an option with a value and the bare name for a switch. command_help
// both measures and prints this text, so the two cannot disagree about the width.
std::string option_column(const OptionUsage& o) {
  std::string text(o.name);
  if (!o.value.empty()) text += " " + std::string(o.value);
  return text;
}

}  // namespace

const CommandUsage* find_command_usage(std::string_view name) {
  for (const CommandUsage& c : commands()) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::string general_usage() {
  std::string text = "usage: kivra <command> [arguments]\n\ncommands:\n";
  for (const CommandUsage& c : commands()) {
    std::string head = "  " + std::string(c.name) + " " + std::string(c.synopsis);
    // Summaries start at column 24. "  copy SRC DST" has 14 characters and gets 10 blanks; the
    // head for "why" has 34, so its summary moves to the next line behind 24 blanks. A head of
    // exactly 24 also moves, which keeps a gap before the summary and the unsigned subtraction
    // above zero.
    if (head.size() < 24) {
      text += head + std::string(24 - head.size(), ' ');
    } else {
      text += head + "\n" + std::string(24, ' ');
    }
    text += std::string(c.summary) + "\n";
  }
  text +=
      "  --help, --version\n\n"
      "kivra COMMAND --help shows the options of a command. Object-file paths may be\n"
      "given with or without the .kvo extension.\n";
  return text;
}

std::string command_synopsis(const CommandUsage& command) {
  std::string text = "usage: kivra " + std::string(command.name);
  // A command without operands, such as "reference", gets no trailing blank after its name.
  if (!command.synopsis.empty()) text += " " + std::string(command.synopsis);
  return text + "\n";
}

std::string command_help(const CommandUsage& command) {
  std::string text = command_synopsis(command) + "  " + std::string(command.summary) + "\n";
  // Without options of its own a command gets no options section at all, so the row for --help is
  // left out as well.
  if (!command.options.empty()) {
    const std::string help = "-h, --help";
    // Starting from the 10 characters of the help row keeps width - help.size() from wrapping
    // below zero when the command's options are shorter. For "check", "--searches NAME" sets the
    // width to 15, so the help row gets 15 - 10 + 2 = 7 blanks.
    size_t width = help.size();
    for (const OptionUsage& o : command.options) width = std::max(width, option_column(o).size());
    text += "options:\n";
    for (const OptionUsage& o : command.options) {
      std::string column = option_column(o);
      text += "  " + column + std::string(width - column.size() + 2, ' ') + std::string(o.meaning) +
              "\n";
    }
    text += "  " + help + std::string(width - help.size() + 2, ' ') + "show this help\n";
  }
  return text + std::string(command.details);
}

bool asks_for_help(const std::vector<std::string>& args, const CommandUsage& command) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") return true;
    // Steps over the value, so in "--trace --help" the second word is no request for help;
    // missing_option_value reports that line instead. If the option stands last, the index passes
    // the end and the loop stops.
    if (takes_value(command, args[i])) ++i;
  }
  return false;
}

std::string missing_option_value(const std::vector<std::string>& args,
                                 const CommandUsage& command) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const OptionUsage* o = find_option(command, a);
    // The test for the last argument must come first, as it guards args[i + 1]. Only a leading
    // "--" marks the next word as an option: "-" or "-h" is accepted as a value, and so is an
    // empty argument.
    bool bare = o != nullptr && !o->value.empty() &&
                (i + 1 == args.size() || args[i + 1].rfind("--", 0) == 0);
    // "--trace=" is not found as written, so it is looked up again without its last character.
    // "--trace=x" does not end in the sign and passes unreported. For a switch, "--verbose=" finds
    // the option but leaves `bare` false.
    if (o == nullptr && a.size() > 2 && a.back() == '=') {
      o = find_option(command, std::string_view(a).substr(0, a.size() - 1));
      bare = o != nullptr && !o->value.empty();
    }
    if (bare) {
      return std::string(command.name) + ": " + std::string(o->name) + " needs a value (" +
             std::string(o->value) + ")";
    }
    // Here the value is known to be present as the next argument; skipping it keeps it from being
    // checked as an option itself.
    if (o != nullptr && !o->value.empty()) ++i;
  }
  return "";
}

}  // namespace kivra
