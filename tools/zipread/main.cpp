// zipread: reads ZIP archives with the system's own archive reader.
//   zipread VERB [options] ARCHIVE ...
// Each verb lives in its own <verb>_command.cpp; this file only dispatches.

#include <cstring>
#include <iostream>
#include <string>

#include "tools/zipread/commands.h"
#include "tools/zipread/common_options.h"

namespace {

struct TVerb {
  const char* name;
  int (*run)(const TArguments& arguments);
  void (*usage)(std::string& text);
};

const TVerb kVerbs[] = {
    {"list", ListCommand, ListUsage},
    {"extract", ExtractCommand, ExtractUsage},
};

std::string Usage() {
  std::string text = "usage: zipread VERB [options] ARCHIVE\n\nverbs:\n";
  for (const TVerb& verb : kVerbs) verb.usage(text);
  text += "\noptions every verb understands:\n" + CommonOptionsUsage();
  text += "  --help              this text\n";
  text += "  --version           the program's version (alone, without a verb)\n";
  text +=
      "\nexit codes: 0 done, 1 some entries were skipped or failed, 2 the archive or the\n"
      "command line failed (the reason goes to stderr)\n";
  return text;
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
  if (arguments.empty() || WantsHelp(arguments)) {
    (arguments.empty() ? std::cerr : std::cout) << Usage();
    return arguments.empty() ? 2 : 0;
  }
  if (arguments.front() == "--version") {
    std::cout << "zipread " ZR_VERSION "\n";
    return 0;
  }
  const std::string verb = arguments.front();
  arguments.erase(arguments.begin());
  for (const TVerb& candidate : kVerbs) {
    if (verb != candidate.name) continue;
    try {
      return candidate.run(arguments);
    } catch (const TUsageError& error) {
      std::cerr << "zipread: " << error.what() << "\n\n" << Usage();
      return 2;
    }
  }
  std::cerr << "zipread: unknown verb \"" << verb << "\"\n\n" << Usage();
  return 2;
}
