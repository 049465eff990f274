// zipread: reads ZIP archives with the system's own archive reader.
//   zipread VERB [options] ARCHIVE ...
// Each verb lives in its own <verb>_command.cpp; this file only dispatches.

#include <cstring>
#include <iostream>
#include <string>

#include "tools/zipread/commands.h"
#include "tools/zipread/common_options.h"

namespace {

// One verb: its name is compared with the first argument, run gets the arguments that follow it,
// and usage appends that verb's help text.
struct TVerb {
  const char* name;
  int (*run)(const TArguments& arguments);
  void (*usage)(std::string& text);
};

const TVerb kVerbs[] = {
    {"list", ListCommand, ListUsage},
    {"extract", ExtractCommand, ExtractUsage},
    {"test", TestCommand, TestUsage},
};

const char* const kExitCodes =
    "\nexit codes: 0 done, 1 some entries were skipped or failed, or the archive needed a\n"
    "warning (\"zipread: warning:\" on stderr; the same from every verb), 2 the archive or\n"
    "the command line failed (the reason goes to stderr)\n";

// Every verb's help, or only that of one verb.
std::string Usage(const TVerb* only = nullptr) {
  std::string text = only ? std::string("usage: zipread ") + only->name + " [options] ARCHIVE\n\n"
                          : "usage: zipread VERB [options] ARCHIVE\n\nverbs:\n";
  for (const TVerb& verb : kVerbs)
    if (only == nullptr || only == &verb) verb.usage(text);
  text += "\noptions every verb understands:\n" + CommonOptionsUsage();
  text += only ? "  --help              this text\n"
               : "  --help              this text; after a verb, that verb's help alone\n";
  if (!only) text += "  --version           the program's version (alone, without a verb)\n";
  return text + kExitCodes;
}

bool WantsHelp(const TArguments& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  TArguments arguments(argv + 1, argv + argc);
  const TVerb* verb = nullptr;
  // The verb is looked up before the help check, so "zipread list --help" shows only the list
  // help.
  for (const TVerb& candidate : kVerbs)
    if (!arguments.empty() && arguments.front() == candidate.name) verb = &candidate;
  // With no arguments, the help goes to stderr with exit 2. A help flag anywhere sends it to
  // stdout with exit 0, and an unknown verb then gets the full help.
  if (arguments.empty() || WantsHelp(arguments)) {
    (arguments.empty() ? std::cerr : std::cout) << Usage(verb);
    return arguments.empty() ? 2 : 0;
  }
  // Only recognised as the first argument, and the help check comes before it, so "--version
  // --help" prints the help.
  if (arguments.front() == "--version") {
    std::cout << "zipread " ZR_VERSION "\n";
    return 0;
  }
  if (verb == nullptr) {
    std::cerr << "zipread: unknown verb \"" << arguments.front() << "\"\n\n" << Usage();
    return 2;
  }
  // The verb name is dropped, so the verb's parser sees only its options, the archive, and any
  // patterns.
  arguments.erase(arguments.begin());
  try {
    return verb->run(arguments);
  } catch (const TUsageError& error) {
    std::cerr << "zipread: " << error.what() << "\n\n" << Usage(verb);
    return 2;
  }
}
