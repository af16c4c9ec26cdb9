#pragma once

#include <string>
#include <vector>

namespace tarnek::wintest {

// Runs the role named by argv[1] ("--role=<name>"); the exit code is the role's answer.
int runChildRole(int argc, char** argv);

// Starts this program again with `--role=<role>` and `args`; the child's process handle, or
// nullptr when it cannot be started.
void* startChildRole(const std::wstring& role, const std::vector<std::wstring>& args);
// Waits for the child at most `ms` and closes its handle; its exit code, or -1 on time-out.
long waitChild(void* process, unsigned long ms);

// A fresh empty folder under the temporary folder, and removal of a folder tree.
std::wstring makeTempFolder(const std::wstring& tag);
void removeTree(const std::wstring& folder);

bool fileExists(const std::wstring& path);
std::string readFileBytes(const std::wstring& path);
bool writeFileBytes(const std::wstring& path, const std::string& bytes);

}  // namespace tarnek::wintest
