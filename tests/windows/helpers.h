// The installer's rewrite driven without the interpreter, and the other
// process of the concurrency cases.
#pragma once

#include <string>
#include <vector>

#include "installer/fs/files_windows.h"

namespace wt {

// The rewrite of a page, in the order the installer takes its steps and
// with the same Windows steps: the folder's mutex, the leftover sweep, the
// read, the check that it may be written, the hidden temporary file, the
// comparison with the version read, the replace. `edit` makes the new
// content of the old one. 1 written, 0 the page changed meanwhile (nothing
// written), -1 failed (f says why). `meanwhile` runs after the new version
// is written and before the comparison, to play another writer.
struct Steps {
    void (*meanwhile)(const std::string& target) = nullptr;
};
int rewrite(const std::string& page, std::string (*edit)(const std::string&), inst::win::Failure& f,
            const Steps& steps = Steps());

// --insert PAGE COUNT TAG: COUNT rewrites of PAGE, each appending the line
// "TAG n"; the exit code is the number that failed.
// --hold FOLDER: takes the folder's rewrite mutex and ends without
// releasing it.
int child_main(int argc, char** argv);

// Starts this program with the arguments; the process handle, to wait for.
void* start_child(const std::vector<std::string>& args);
// Waits for it and gives its exit code.
unsigned long wait_child(void* process);

}  // namespace wt
