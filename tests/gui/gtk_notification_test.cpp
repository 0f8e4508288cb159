// The end of a run told on the desktop: on a session bus of the test's own,
// a notification service of the test's own notes what it is sent; without
// one, the program's own box tells the end.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "gtk_window_driver.h"
#include "needed_tools.h"
#include "ui/gtk_session.h"
#include "ui/ui.h"

namespace {
const char kInterface[] =
    "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
    "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
    "</method></interface></node>";

std::string told;  // application|summary of each notification, written by the service's thread
std::promise<void> ready;

void OnNotify(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* arguments,
              GDBusMethodInvocation* invocation, gpointer) {
  const gchar *application, *summary;
  g_variant_get(arguments, "(&su&s&s&sasa{sv}i)", &application, nullptr, nullptr, &summary, nullptr, nullptr,
                nullptr, nullptr);
  told += std::string(application) + "|" + summary + "\n";
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
}

// Answers on a thread of its own while the program's call waits on this one.
void Serve(GMainLoop* loop) {
  g_main_context_push_thread_default(g_main_loop_get_context(loop));
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  static const GDBusInterfaceVTable calls = {OnNotify, nullptr, nullptr, {}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &calls, nullptr,
                                    nullptr, nullptr);
  g_bus_own_name_on_connection(bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                               [](GDBusConnection*, const gchar*, gpointer) { ready.set_value(); }, nullptr, nullptr,
                               nullptr);
  g_main_loop_run(loop);
  g_dbus_node_info_unref(node);
  g_object_unref(bus);
}

// Tells the run's end; what a box showed (caption|icon|text), answered with OK.
std::string Boxed(const char* failures, const char* endLine) {
  static std::string boxed;
  boxed.clear();
  driver::Start({[] {
                  GtkWindow* box = driver::FindWindow("Fehler");
                  if (box == nullptr) box = driver::FindWindow("Tavro");
                  if (box == nullptr) return false;
                  gchar* text = nullptr;
                  GtkMessageType icon;
                  g_object_get(box, "text", &text, "message-type", &icon, nullptr);
                  boxed = driver::Title(box) + (icon == GTK_MESSAGE_INFO ? "|information|" : "|error|") + text;
                  g_free(text);
                  driver::Click(driver::FindButton(box, "OK"));
                  return true;
                }},
                driver::CloseEverything);
  TellRunEnd(failures, endLine);
  if (boxed.empty()) driver::Start({}, nullptr);  // no box came: the script ends
  return boxed;
}

TEST(DesktopNotification, TellsHowTheRunEndedAsANotificationOrInTheProgramsOwnBox) {
  NEED_TOOLS({"dbus-daemon", "dbus"});
  if (!EnsureGtk()) GTEST_SKIP() << "no display";
  const std::string failures = "1 of 3 files could not be copied:\nb.jpg: Permission denied",
                    done = "Done: 2 of 3 files copied and verified on the disk.",
                    stopped = "Stopped: 2 of 3 files copied, 0 verified on the disk.";
  FILE* daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
  char address[512] = "", pid[32] = "";
  ASSERT_TRUE(daemon != nullptr && fgets(address, sizeof address, daemon) && fgets(pid, sizeof pid, daemon));
  pclose(daemon);
  address[strcspn(address, "\n")] = '\0';
  setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
  // A bus, no service: nothing is sent, and the end goes under the failures.
  EXPECT_EQ(Boxed(failures.c_str(), stopped.c_str()), "Fehler|error|" + failures + "\n\n" + stopped);
  GMainLoop* loop = g_main_loop_new(g_main_context_new(), FALSE);
  std::thread service(Serve, loop);
  ready.get_future().wait();
  // A service: the box holds the failures alone, and no box comes without them.
  EXPECT_EQ(Boxed(failures.c_str(), done.c_str()), "Fehler|error|" + failures);
  EXPECT_EQ(Boxed(nullptr, stopped.c_str()), "");
  g_main_loop_quit(loop);
  service.join();
  kill(atoi(pid), SIGTERM);
  EXPECT_EQ(told, "Tavro|" + done + "\nTavro|" + stopped + "\n");
  // No session bus: a box of the end's line alone.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
  EXPECT_EQ(Boxed(nullptr, done.c_str()), "Tavro|information|" + done);
}
}  // namespace
