// The end of a run told on the desktop: on a session bus of the test's own,
// a notification service of the test's own notes what it is sent.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "needed_tools.h"
#include "ui/ui.h"

namespace {

const char kInterface[] =
    "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
    "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
    "</method></interface></node>";

// A notification service on a thread of its own, which answers while the
// program's call waits on the main thread.
class NotificationService {
 public:
  void Start() {
    thread_ = std::thread([this] { Serve(); });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return ready_; });
  }
  void Stop() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  std::vector<std::string> Summaries() {
    std::lock_guard<std::mutex> guard(mutex_);
    return summaries_;
  }

 private:
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* arguments,
                     GDBusMethodInvocation* invocation, gpointer data) {
    auto* service = static_cast<NotificationService*>(data);
    const gchar *application, *icon, *summary, *body;
    guint32 replaces;
    g_variant_get(arguments, "(&su&s&s&sasa{sv}i)", &application, &replaces, &icon, &summary, &body, nullptr,
                  nullptr, nullptr);
    {
      std::lock_guard<std::mutex> guard(service->mutex_);
      service->summaries_.push_back(std::string(application) + "|" + summary);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
  }
  static void OnAcquired(GDBusConnection*, const gchar*, gpointer data) {
    auto* service = static_cast<NotificationService*>(data);
    std::lock_guard<std::mutex> guard(service->mutex_);
    service->ready_ = true;
    service->changed_.notify_all();
  }
  void Serve() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable calls = {OnCall, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &calls, this,
                                      nullptr, nullptr);
    guint owner = g_bus_own_name_on_connection(bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                               OnAcquired, nullptr, this, nullptr);
    g_main_loop_run(loop_);
    g_bus_unown_name(owner);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  std::vector<std::string> summaries_;
  GMainLoop* loop_ = nullptr;
};

// A session bus of the test's own: its daemon, ended with the test.
class SessionBus {
 public:
  SessionBus() {
    FILE* started = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    char address[512] = "", pid[32] = "";
    if (started != nullptr && fgets(address, sizeof address, started) && fgets(pid, sizeof pid, started)) {
      address[strcspn(address, "\n")] = '\0';
      setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
      pid_ = atoi(pid);
    }
    if (started != nullptr) pclose(started);
  }
  ~SessionBus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  bool Up() const { return pid_ > 0; }

 private:
  pid_t pid_ = 0;
};

TEST(DesktopNotification, TellsHowTheRunEndedWhereTheSessionShowsThem) {
  NEED_TOOLS({"dbus-daemon", "dbus"});
  SessionBus session;
  ASSERT_TRUE(session.Up());
  // No service: nothing is sent, and nothing waits.
  gint64 before = g_get_monotonic_time();
  TellRunEnd("Done: 3 of 3 files copied and verified on the disk.");
  EXPECT_LT(g_get_monotonic_time() - before, 1000000);
  NotificationService service;
  service.Start();
  TellRunEnd("Stopped: 2 of 3 files copied, 0 verified on the disk.");
  service.Stop();
  EXPECT_EQ(service.Summaries(),
            std::vector<std::string>{"Tavro|Stopped: 2 of 3 files copied, 0 verified on the disk."});
}

}  // namespace
