// The other process of the concurrency cases, and starting it.
#pragma once

#include <string>
#include <vector>

namespace wt {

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
