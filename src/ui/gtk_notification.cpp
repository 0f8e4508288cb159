// The end of a run told on the desktop: a notification through the session's
// bus, where a service shows them.
#include <gio/gio.h>

#include <string>

#include "linux_backends.h"

namespace {
// Whether the session has a bus to call on, found the way GIO finds it; GIO
// would otherwise start one of its own.
bool SessionBusKnown() {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  std::string socket = runtime != nullptr ? std::string(runtime) + "/bus" : std::string();
  return !socket.empty() && g_file_test(socket.c_str(), G_FILE_TEST_EXISTS);
}

GVariant* Call(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
               GVariant* arguments, const char* answer) {
  return g_dbus_connection_call_sync(bus, name, path, interface, method, arguments, G_VARIANT_TYPE(answer),
                                     G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
}
}  // namespace

// What fell short in a box, and how the run ended as a desktop notification
// where the session has a service for them.
void GtkTellRunEnd(const char* failures, const char* text) {
  if (failures != nullptr) GtkShowMessageBox(failures, "Fehler", kButtonsOk, kIconError, 1);
  if (text == nullptr) return;
  GDBusConnection* bus = SessionBusKnown() ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) : nullptr;
  if (bus == nullptr) return;
  gboolean served = FALSE;
  if (GVariant* owner = Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "NameHasOwner", g_variant_new("(s)", "org.freedesktop.Notifications"), "(b)")) {
    g_variant_get(owner, "(b)", &served);
    g_variant_unref(owner);
  }
  GVariant* sent = served ? Call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                 "org.freedesktop.Notifications", "Notify",
                                 g_variant_new("(susssasa{sv}i)", "Tavro", 0u, "tavro", text, "", nullptr, nullptr, -1),
                                 "(u)")
                          : nullptr;
  if (sent != nullptr) g_variant_unref(sent);
  g_object_unref(bus);
}
