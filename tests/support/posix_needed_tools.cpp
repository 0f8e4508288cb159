/*
 * Checks the tools in order through the shell: `command -v` for the command and, for a Python
 * module whose interpreter is found, an import of that module. The first tool that fails gives the
 * install line.
 */
#include <cstdlib>

#include "needed_tools.h"

namespace testtools {

std::string FirstMissing(std::initializer_list<Tool> tools) {
  for (const Tool& tool : tools) {
    std::string command = std::string("command -v '") + tool.command + "' >/dev/null 2>&1";
    std::string what = tool.command;
    if (tool.pythonModule != nullptr && system(command.c_str()) == 0) {
      command = std::string("'") + tool.command + "' -c 'import " + tool.pythonModule + "' >/dev/null 2>&1";
      what = std::string("the Python module ") + tool.pythonModule;
    }
    if (system(command.c_str()) != 0)
      return "missing: " + what + " (install the Debian package " + tool.package +
             ", or run tools/install-deps.sh)";
  }
  return "";
}

}  // namespace testtools
