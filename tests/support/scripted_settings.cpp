// The scripted run's settings store: the two folders in memory.
#include <cstdio>
#include <map>
#include <mutex>

#include "state/shared_state.h"
#include "scripted_ui.h"
#include "settings/settings.h"

namespace {
// Every access to the map takes this mutex.
std::mutex mutex;
std::map<std::string, std::string> settings;
}  // namespace

namespace script {

void ClearSettings() {
  std::lock_guard<std::mutex> guard(mutex);
  settings.clear();
}

void StoreSetting(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> guard(mutex);
  settings[name] = value;
}

bool StoredSetting(const std::string& name, std::string* value) {
  std::lock_guard<std::mutex> guard(mutex);
  auto found = settings.find(name);
  if (found == settings.end()) return false;
  *value = found->second;
  return true;
}

}  // namespace script

// An unstored name gives the default text. snprintf with kFolderSize always terminates the buffer
// and cuts a longer value short.
char* ReadFolderSetting(const char* valueName, char* buffer, const char* defaultText) {
  std::string value;
  const char* text = script::StoredSetting(valueName, &value) ? value.c_str() : defaultText;
  snprintf(buffer, kFolderSize, "%s", text);
  return buffer;
}

void WriteFolderSetting(const char* valueName, const char* text) {
  // The write is recorded as "write|name|text" among the other events, so its order relative to
  // the dialogs can be checked.
  script::Record(std::string("write|") + valueName + "|" + text);
  script::StoreSetting(valueName, text);
}
