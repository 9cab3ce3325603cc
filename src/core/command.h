// Running external commands through /bin/sh, with the pieces that come from
// page content quoted so the shell passes them on as one unchanged argument.
#pragma once

#include <string>
#include <string_view>

namespace pagequilt {

// Wraps text in single quotes for sh, each ' written as '\''.
std::string shellQuote(std::string_view text);

// Runs the command line through the system command interpreter and waits for
// it. Returns its exit status: 0 is success; a command that could not run, or
// was ended by a signal, gives a nonzero status. Standard output is flushed
// first so our lines and the command's appear in the order they happened.
int runCommand(const std::string& commandLine);

}  // namespace pagequilt
