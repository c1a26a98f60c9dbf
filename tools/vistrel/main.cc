// vistrel: try the library on image files. One subcommand per file
// (*_command.cc); this file only dispatches.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "foundation/version.h"

namespace {

using vistrel::tool::Command;

void PrintToolUsage(std::FILE* out) {
  std::fprintf(out, "usage: vistrel COMMAND [ARG...]\n\ncommands:\n");
  for (const Command& command : vistrel::tool::Commands()) {
    std::fprintf(out, "  %-8s %s\n", command.name, command.summary);
  }
  std::fprintf(out, "\nRun 'vistrel COMMAND --help' for the arguments of a command.\n");
  std::fprintf(out, "Run 'vistrel --version' for the version.\n");
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }
bool IsVersion(const std::string& arg) { return arg == "--version"; }

// Whatever was printed must have reached standard output: a full disk, a
// closed descriptor or a failed pipe loses lines, which is a failure and
// never a success. Returns the exit status to end with.
int FinishOutput(const std::string& name, int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  const int error = errno;
  std::fprintf(stderr, "vistrel %s: the output could not be written to standard output%s%s\n",
               name.c_str(), error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
  return status == vistrel::tool::kExitOk ? vistrel::tool::kExitFailure : status;
}

// "vistrel 0.1.0": the version of the library the tool is built with.
int PrintVersion(const std::string& name) {
  std::printf("vistrel %s\n", vistrel::Version());
  return FinishOutput(name, vistrel::tool::kExitOk);
}

// A standard descriptor that was closed is held by /dev/null opened for
// reading, so that no file the tool opens later becomes standard output (and
// takes result lines): writing to it still fails, and reading gives nothing.
void HoldClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (held != -1 && held != fd) close(held);
  }
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  if (argc < 2) {
    PrintToolUsage(stderr);
    return vistrel::tool::kExitUsage;
  }
  const std::string name = argv[1];
  if (IsHelp(name)) {
    PrintToolUsage(stdout);
    return FinishOutput("--help", vistrel::tool::kExitOk);
  }
  if (IsVersion(name)) return PrintVersion(name);
  const Command* command = vistrel::tool::FindCommand(name);
  if (command == nullptr) {
    std::fprintf(stderr, "vistrel: unknown command '%s'\n", name.c_str());
    PrintToolUsage(stderr);
    return vistrel::tool::kExitUsage;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (IsHelp(arg)) {
      std::printf("%s\n\n%s", vistrel::tool::UsageLine(*command).c_str(), command->help);
      return FinishOutput(name, vistrel::tool::kExitOk);
    }
    if (IsVersion(arg)) return PrintVersion(name);
  }
  return FinishOutput(name, command->run(args));
}
