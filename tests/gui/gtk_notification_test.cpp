// The end of a run told on the desktop: on a session bus of the test's own,
// a notification service of the test's own notes what it is sent.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "needed_tools.h"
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

TEST(DesktopNotification, TellsHowTheRunEndedWhereTheSessionShowsThem) {
  NEED_TOOLS({"dbus-daemon", "dbus"});
  FILE* daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
  char address[512] = "", pid[32] = "";
  ASSERT_TRUE(daemon != nullptr && fgets(address, sizeof address, daemon) && fgets(pid, sizeof pid, daemon));
  pclose(daemon);
  address[strcspn(address, "\n")] = '\0';
  setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
  // No service: nothing is sent, and the run ends as it would.
  TellRunEnd(nullptr, "Done: 3 of 3 files copied and verified on the disk.");
  GMainLoop* loop = g_main_loop_new(g_main_context_new(), FALSE);
  std::thread service(Serve, loop);
  ready.get_future().wait();
  TellRunEnd(nullptr, "Stopped: 2 of 3 files copied, 0 verified on the disk.");
  g_main_loop_quit(loop);
  service.join();
  kill(atoi(pid), SIGTERM);
  EXPECT_EQ(told, "Tavro|Stopped: 2 of 3 files copied, 0 verified on the disk.\n");
}
}  // namespace
