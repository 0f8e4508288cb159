/*
 * Works GTK windows for the tests by a script of steps that a timer polls from whichever main loop
 * is running, including the loops that modal dialogs spin. Start replaces the one shared script
 * and adds the timer. Each tick runs the steps in order, and a step that returns false is tried
 * again on the next tick, until all are done or the deadline calls onTimeout. Finished spins the
 * main loop until then. The finders walk the visible toplevel windows and their widget trees, and
 * Key, Click and Close are queued to run after the calling step has returned.
 */
#include "gtk_window_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace driver {

namespace {
// The windows are worked without the desktop's accessibility bus, whose
// library the thread checker cannot follow.
const bool kNoAccessibilityBus = setenv("NO_AT_BRIDGE", "1", 1) == 0;

// next indexes the first step not yet come true; deadline is in monotonic microseconds.
struct Script {
  std::vector<Step> steps;
  size_t next;
  gint64 deadline;
  bool finished;
  std::function<void()> onTimeout;
};
Script script;

gboolean Tick(gpointer) {
  while (script.next < script.steps.size() && script.steps[script.next]()) script.next++;
  if (script.next == script.steps.size()) {
    script.finished = true;
    return G_SOURCE_REMOVE;
  }
  if (g_get_monotonic_time() < script.deadline) return G_SOURCE_CONTINUE;
  // The failing step is reported counting from one.
  fprintf(stderr, "window script: step %zu of %zu did not come about in time\n", script.next + 1,
          script.steps.size());
  if (script.onTimeout) script.onTimeout();
  return G_SOURCE_REMOVE;
}

// Depth first: the widget itself, then each child in order; the first match wins.
GtkWidget* Search(GtkWidget* widget, const std::function<bool(GtkWidget*)>& match) {
  if (match(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
    found = Search(GTK_WIDGET(child->data), match);
  g_list_free(children);
  return found;
}
}  // namespace

void Start(std::vector<Step> steps, std::function<void()> onTimeout, int timeoutMilliseconds) {
  // Milliseconds become microseconds: 5000 gives a deadline 5,000,000 later.
  script = Script{std::move(steps), 0, g_get_monotonic_time() + timeoutMilliseconds * 1000LL, false,
                  std::move(onTimeout)};
  g_timeout_add(10, Tick, nullptr);
}

bool Finished() {
  // Waits at most two more seconds and never past the deadline; each iteration does not block, so
  // this spins.
  gint64 until = g_get_monotonic_time() + 2000000;
  while (!script.finished && script.next < script.steps.size() && g_get_monotonic_time() < until &&
         g_get_monotonic_time() < script.deadline)
    g_main_context_iteration(nullptr, FALSE);
  return script.finished;
}

void CloseEverything() {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    // Dialogs are answered Yes, so an open stop question is confirmed; other visible windows are
    // closed as by their close box.
    if (GTK_IS_DIALOG(item->data))
      gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_YES);
    else if (gtk_widget_get_visible(GTK_WIDGET(item->data)))
      gtk_window_close(GTK_WINDOW(item->data));
  }
  g_list_free(windows);
}

GtkWindow* FindWindow(const char* title) {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    // Only visible windows with exactly this title count; the first in the toplevel list is
    // returned.
    if (found == nullptr && gtk_widget_get_visible(GTK_WIDGET(window)) && Title(window) == title) found = window;
  }
  g_list_free(windows);
  return found;
}

int CountWindows(const char* title) {
  int count = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && Title(window) == title) count++;
  }
  g_list_free(windows);
  return count;
}

std::string Title(GtkWindow* window) {
  const char* title = gtk_window_get_title(window);
  return title ? title : "";
}

GtkWidget* FindChild(GtkWindow* window, GType type) {
  return Search(GTK_WIDGET(window), [type](GtkWidget* widget) { return G_TYPE_CHECK_INSTANCE_TYPE(widget, type); });
}

GtkWidget* FindNamed(GtkWindow* window, const char* name) {
  return Search(GTK_WIDGET(window),
                [name](GtkWidget* widget) { return strcmp(gtk_widget_get_name(widget), name) == 0; });
}

GtkWidget* FindButton(GtkWindow* window, const char* label) {
  return Search(GTK_WIDGET(window), [label](GtkWidget* widget) {
    if (!GTK_IS_BUTTON(widget)) return false;
    const char* text = gtk_button_get_label(GTK_BUTTON(widget));
    if (text == nullptr) return false;
    std::string plain;
    // Mnemonic underscores are dropped, so a label _Cancel matches Cancel; buttons without a text
    // label never match.
    for (const char* c = text; *c; c++)
      if (*c != '_') plain += *c;
    return plain == label;
  });
}

namespace {
// Runs the action once from the main loop, holding the widget meanwhile.
void Soon(GtkWidget* widget, std::function<void(GtkWidget*)> action) {
  struct Pending {
    GtkWidget* widget;
    std::function<void(GtkWidget*)> action;
  };
  // The reference keeps the widget alive even if it is destroyed before the idle callback runs.
  g_object_ref(widget);
  g_idle_add(
      [](gpointer data) -> gboolean {
        Pending* pending = static_cast<Pending*>(data);
        pending->action(pending->widget);
        g_object_unref(pending->widget);
        delete pending;
        return G_SOURCE_REMOVE;
      },
      new Pending{widget, std::move(action)});
}

void KeyNow(GtkWindow* window, guint keyval) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // The event takes its own reference on the window, which gdk_event_free releases.
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  event->key.keyval = keyval;
  event->key.time = GDK_CURRENT_TIME;
  // Key bindings look at the key's code, as a real keyboard sends it.
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  // The first keymap entry supplies the code and group; with none, both stay zero.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                        &count) &&
      count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
  // The event is handed straight to GTK, as if it came from the display.
  gtk_main_do_event(event);
  gdk_event_free(event);
}
}  // namespace

void Key(GtkWindow* window, guint keyval) {
  Soon(GTK_WIDGET(window), [keyval](GtkWidget* widget) { KeyNow(GTK_WINDOW(widget), keyval); });
}

void Click(GtkWidget* button) {
  Soon(button, [](GtkWidget* widget) { gtk_button_clicked(GTK_BUTTON(widget)); });
}

void Close(GtkWindow* window) {
  Soon(GTK_WIDGET(window), [](GtkWidget* widget) { gtk_window_close(GTK_WINDOW(widget)); });
}

// Returns false when the window has no GDK window yet or its pixels cannot be read or saved as
// PNG.
bool SaveScreenshot(GtkWindow* window, const std::string& path) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr) return false;
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface),
                                                  gdk_window_get_height(surface));
  if (picture == nullptr) return false;
  gboolean saved = gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(picture);
  return saved;
}

}  // namespace driver
