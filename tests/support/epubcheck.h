// epubcheck, the reference validator of EPUB, run on an e-book for a test,
// and the output of a shell command.
#pragma once

#include <string>

namespace pagequilt::test {

// What a command writes to its standard output and standard error.
std::string outputOf(const std::string& command);

bool epubcheckInstalled();

// epubcheck's fatal errors, errors and warnings about the book; its notes
// (INFO, such as a link to a local file outside the book) are no fault.
std::string epubcheckFaults(const std::string& book);

// The text of every entry of the container, one after the other.
std::string containerText(const std::string& book);

// Every file below the directory, read whole, one after the other; an
// e-book's entries unpacked.
std::string allBytesBelow(const std::string& directory);

}  // namespace pagequilt::test
