#include "core/command.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace pagequilt {

std::string shellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

int runCommand(const std::string& commandLine) {
  std::cout.flush();
  std::fflush(stdout);
  // A NUL byte would silently cut the command line short.
  if (commandLine.find('\0') != std::string::npos) return 1;
  int status = std::system(commandLine.c_str());
  if (status == -1) return 1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace pagequilt
