// Outside programs that tests call. A test that needs one that is not on the
// machine fails before it tries anything, with one line that names the Debian
// package to install: a skip would pass a run that tested nothing.
#pragma once

#include <initializer_list>
#include <string>

namespace testtools {

struct Tool {
  const char* command;  // looked up on PATH, or a path; for a module, the Python that imports it
  const char* package;
  const char* pythonModule = nullptr;
};

// The line that names the first tool missing, or an empty text where all are there.
std::string FirstMissing(std::initializer_list<Tool> tools);

}  // namespace testtools

// Fails the test (from SetUp or the test itself) where a tool is missing.
#define NEED_TOOLS(...)                                                      \
  do {                                                                       \
    const std::string missing_tool_ = testtools::FirstMissing({__VA_ARGS__}); \
    if (!missing_tool_.empty()) FAIL() << missing_tool_;                     \
  } while (0)
