/*
 * Keeps one process-wide list of subcommands and gives them shared helpers for arguments and
 * messages. Entries are added by RegisterCommand, normally during static initialisation, and later
 * lookups read the same list. A command passes its arguments through ParseOptions, checks numeric
 * values with ParseInt and hands a failure text to UsageError, whose return value becomes its exit
 * status. ParseOptions and ParseInt print nothing themselves, so the caller decides how a failure
 * is reported.
 */
#include "command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "json_writer.h"
#include "output_files.h"
#include "text_escape.h"

namespace vistrel {
namespace tool {
namespace {

// Built on first use, so that registrations from any translation unit's
// static initialisers find it ready.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

}  // namespace

bool RegisterCommand(const Command& command) {
  Registry().push_back(command);
  return true;
}

std::vector<Command> Commands() {
  // Sorting works on a copy, because reordering the registry itself would change what the pointers
  // returned by FindCommand refer to.
  std::vector<Command> commands = Registry();
  std::sort(commands.begin(), commands.end(), [](const Command& a, const Command& b) {
    return std::strcmp(a.name, b.name) < 0;
  });
  return commands;
}

const Command* FindCommand(const std::string& name) {
  // The result points into the registry's vector, so a later registration may invalidate it. If
  // two commands share a name, the one registered first is found.
  for (const Command& command : Registry()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

std::string UsageLine(const Command& command) {
  return std::string("usage: vistrel ") + command.name + " " + command.synopsis;
}

int UsageError(const Command& command, const std::string& message) {
  std::fprintf(stderr, "vistrel %s: %s\n%s\n", command.name, message.c_str(),
               UsageLine(command).c_str());
  return kExitUsage;
}

bool ParseOptions(const std::vector<std::string>& args, const std::vector<OptionInfo>& specs,
                  std::vector<ParsedOption>* options, std::vector<std::string>* operands,
                  std::string* error) {
  options->clear();
  operands->clear();
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is shorter than two characters and so becomes an operand.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      operands->push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t dashes = arg[1] == '-' ? 2 : 1;
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(dashes, equals == std::string::npos ? std::string::npos
                                                                            : equals - dashes);
    const OptionInfo* known = nullptr;
    for (const OptionInfo& s : specs) {
      // Only the double-dash form can match, so "-size" is rejected as unknown; an operand that
      // starts with a dash has to follow "--".
      if (dashes == 2 && name == s.name) known = &s;
    }
    if (known == nullptr) {
      *error = "unknown option " + (equals == std::string::npos ? arg : arg.substr(0, equals));
      return false;
    }
    ParsedOption option{name, ""};
    if (equals != std::string::npos) {
      if (!known->takes_value) {
        *error = "option --" + name + " takes no value";
        return false;
      }
      option.value = arg.substr(equals + 1);
    } else if (known->takes_value) {
      if (i + 1 >= args.size()) {
        *error = "option --" + name + " needs a value";
        return false;
      }
      // The next argument is consumed whatever it looks like, even if it starts with a dash:
      // "--size --rotate" gives size the value "--rotate".
      option.value = args[++i];
    }
    options->push_back(option);
  }
  return true;
}

bool ParseInt(const std::string& text, long low, long high, long* value) {
  // Eighteen characters always fit a 64-bit long; where long is narrower, the errno check below
  // catches the overflow.
  if (text.empty() || text.size() > 18) return false;
  std::size_t start = text[0] == '-' ? 1 : 0;
  if (start == text.size()) return false;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  errno = 0;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (errno != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

std::string ErrorLine(const std::string& path, const std::string& reason, bool json) {
  if (json) return JsonObject().Add("file", JsonString(path)).Add("error", JsonString(reason)).Text();
  return EscapeText(path) + "\tERROR\t" + EscapeText(reason);
}

std::string StandardInputTwice(const std::vector<std::string>& inputs) {
  const auto count = std::count_if(inputs.begin(), inputs.end(), IsStandardStream);
  return count > 1 ? "standard input (-) can be read only once" : std::string();
}

}  // namespace tool
}  // namespace vistrel
