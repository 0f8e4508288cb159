// The end of a run told on the desktop: a notification through the session's
// bus where a service shows them, else a box of the program's own.
#include <gio/gio.h>

#include <string>

#include "linux_backends.h"

namespace {
// Whether the session has a bus to call on, found the way GIO finds it; GIO
// would otherwise start one of its own.
bool SessionBusKnown() {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  return runtime != nullptr && g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS);
}

GVariant* Call(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
               GVariant* arguments, const char* answer) {
  return g_dbus_connection_call_sync(bus, name, path, interface, method, arguments, G_VARIANT_TYPE(answer),
                                     G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
}

// Whether a service on the bus shows notifications; false without a bus.
bool Served(GDBusConnection* bus) {
  GVariant* owner = bus != nullptr ? Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          "NameHasOwner", g_variant_new("(s)", "org.freedesktop.Notifications"), "(b)")
                                   : nullptr;
  gboolean served = FALSE;
  if (owner != nullptr) {
    g_variant_get(owner, "(b)", &served);
    g_variant_unref(owner);
  }
  return served;
}

bool Notify(GDBusConnection* bus, const char* text) {
  GVariant* sent = Call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                        "org.freedesktop.Notifications", "Notify",
                        g_variant_new("(susssasa{sv}i)", "Tavro", 0u, "tavro", text, "", nullptr, nullptr, -1), "(u)");
  if (sent != nullptr) g_variant_unref(sent);
  return sent != nullptr;
}
}  // namespace

// What fell short in a box, and how the run ended as a desktop notification
// where the session has a service for them. Without one (many window
// managers, remote sessions) the end's line goes into the box, or into a box
// of its own, so that the person learns it all the same.
void GtkTellRunEnd(const char* failures, const char* endLine) {
  GDBusConnection* bus =
      endLine != nullptr && SessionBusKnown() ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) : nullptr;
  const bool served = Served(bus);
  std::string text = failures != nullptr ? failures : "";
  if (endLine != nullptr && !served) text += (text.empty() ? "" : "\n\n") + std::string(endLine);
  if (!text.empty())
    GtkShowMessageBox(text.c_str(), failures != nullptr ? "Fehler" : "Tavro", kButtonsOk,
                      failures != nullptr ? kIconError : kIconInformation, 1);
  // A service that took the name but not the notification: a box says it.
  if (served && !Notify(bus, endLine)) GtkShowMessageBox(endLine, "Tavro", kButtonsOk, kIconInformation, 1);
  if (bus != nullptr) g_object_unref(bus);
}
