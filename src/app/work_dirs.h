// The working directories both runs use: kOutputDir for the result and
// kTempDir for downloads and what waits until the end of a run. Neither may
// exist before a run: files left in them could be taken for this run's.
#pragma once

namespace pagequilt {

class CommandRunner;

// Creates kOutputDir, then kTempDir; false after printing why not.
bool makeWorkDirs();

// Creates kTempDir alone, for a run that writes no result; false after
// printing why not.
bool makeTempDir();

// Deletes kTempDir and everything in it; says so when that fails.
void removeTempDir(CommandRunner& runner);

// Deletes kTempDir, then kOutputDir when nothing is left in it: what a run
// made before it found it had nothing to write.
void removeWorkDirs(CommandRunner& runner);

}  // namespace pagequilt
