// The subcommands of the vistrel tool. Each command lives in its own
// *_command.cc, which registers it at start-up with VISTREL_COMMAND; main
// finds it by name, prints the list and answers --help for it.
#ifndef VISTREL_TOOLS_VISTREL_COMMAND_H_
#define VISTREL_TOOLS_VISTREL_COMMAND_H_

#include <string>
#include <vector>

namespace vistrel {
namespace tool {

// Exit statuses shared by all commands.
enum ExitStatus {
  kExitOk = 0,       // every input was handled
  kExitFailure = 1,  // some input could not be read or some output not written
  kExitUsage = 2,    // the command line was wrong
};

struct Command {
  const char* name;      // "scan"
  const char* synopsis;  // the arguments after the name: "[--time] ... IMAGE..."
  const char* summary;   // one line for the command list
  const char* help;      // what follows the usage line in --help
  // Runs the command on the arguments that follow its name, "--help"
  // excluded (main answers that). Returns an ExitStatus.
  int (*run)(const std::vector<std::string>& args);
};

// Adds a command; returns true so that it can initialise a static.
bool RegisterCommand(const Command& command);
// Every registered command, sorted by name.
std::vector<Command> Commands();
// The command of that name, or null.
const Command* FindCommand(const std::string& name);

// "usage: vistrel NAME SYNOPSIS".
std::string UsageLine(const Command& command);
// Prints "vistrel NAME: message" and the usage line to standard error and
// returns kExitUsage.
int UsageError(const Command& command, const std::string& message);

// One option a command accepts: "--name", with a value ("--name VALUE" or
// "--name=VALUE") when takes_value is set.
struct OptionInfo {
  const char* name;
  bool takes_value;
};

struct ParsedOption {
  std::string name;  // without the leading dashes
  std::string value;
};

// Splits args into options, in their order, and operands. Options and
// operands may be mixed; "--" ends the options, and "-" alone is an
// operand. Returns false with a message for an unknown option, a missing
// value or a value given to an option that takes none.
bool ParseOptions(const std::vector<std::string>& args, const std::vector<OptionInfo>& specs,
                  std::vector<ParsedOption>* options, std::vector<std::string>* operands,
                  std::string* error);

// A decimal integer in [low, high], nothing else.
bool ParseInt(const std::string& text, long low, long high, long* value);

// The line of an input that cannot be read: PATH<TAB>ERROR<TAB>REASON,
// escaped as EscapeText does, or for json {"file":PATH,"error":REASON}.
std::string ErrorLine(const std::string& path, const std::string& reason, bool json);

// The usage error for input operands that name standard input ("-") more
// than once, which can be read only once; empty when they do not.
std::string StandardInputTwice(const std::vector<std::string>& inputs);

}  // namespace tool
}  // namespace vistrel

#define VISTREL_COMMAND_CONCAT_(a, b) a##b
#define VISTREL_COMMAND_NAME_(line) VISTREL_COMMAND_CONCAT_(vistrel_command_registered_, line)
// Registers a Command object at start-up: VISTREL_COMMAND(kScan);
#define VISTREL_COMMAND(command) \
  static const bool VISTREL_COMMAND_NAME_(__LINE__) = ::vistrel::tool::RegisterCommand(command)

#endif  // VISTREL_TOOLS_VISTREL_COMMAND_H_
