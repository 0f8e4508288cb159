/*
 * Implements the window driver by walking every top-level window with EnumWindows, passing a small
 * search struct through the LPARAM so a callback can record a match. Dialogs are matched by the
 * standard dialog class and caption, and tooltips by the text they give back when asked. Buttons
 * and keys are posted rather than sent, so the calling thread never waits on the dialog's own
 * loop. WaitUntil polls these lookups until the window under test reaches the state wanted.
 */
#include "win32_window_driver.h"

#include <commctrl.h>

#include <cstdio>
#include <vector>

namespace driver {

namespace {
struct Search {
  const char* caption;
  HWND found;
  int count;
};

// Keeps the first match but counts all of them and always returns TRUE, so a single pass serves
// both FindDialog and CountDialogs.
BOOL CALLBACK Visit(HWND window, LPARAM data) {
  Search* search = reinterpret_cast<Search*>(data);
  char className[64];
  GetClassNameA(window, className, sizeof className);
  if (strcmp(className, "#32770") == 0 && IsWindowVisible(window) && Caption(window) == search->caption) {
    if (search->found == nullptr) search->found = window;
    search->count++;
  }
  return TRUE;
}

struct TipSearch {
  const std::string* text;
  HWND found;
};

// A tooltip of another program gives its text only when asked by message.
BOOL CALLBACK VisitTip(HWND window, LPARAM data) {
  TipSearch* search = reinterpret_cast<TipSearch*>(data);
  char className[64], text[512] = "";
  GetClassNameA(window, className, sizeof className);
  DWORD_PTR copied = 0;
  // The send gives up after one second or when the owner is hung, so a stuck program cannot stall
  // the search; a failed send just skips that window.
  if (strcmp(className, TOOLTIPS_CLASSA) != 0 || !IsWindowVisible(window) ||
      !SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000,
                           &copied) ||
      *search->text != text)
    return TRUE;
  search->found = window;
  // FALSE stops the enumeration at the first tooltip whose text matches exactly.
  return FALSE;
}

BOOL CALLBACK FirstStatic(HWND child, LPARAM data) {
  char className[64];
  GetClassNameA(child, className, sizeof className);
  // Statics with no text, such as a message box's icon, are passed over so that the first one
  // holding words is returned.
  if (strcmp(className, "Static") == 0 && GetWindowTextLengthA(child) > 0) {
    *reinterpret_cast<std::string*>(data) = Caption(child);
    return FALSE;
  }
  return TRUE;
}
}  // namespace

bool WaitUntil(const std::function<bool()>& condition, int milliseconds) {
  // Polls every 10 ms; with 25 ms it checks at 0, 10 and 20, then once more after the loop, so a
  // condition that turns true during the last sleep still counts.
  for (int waited = 0; waited < milliseconds; waited += 10) {
    if (condition()) return true;
    Sleep(10);
  }
  return condition();
}

HWND FindDialog(const char* caption) {
  Search search{caption, nullptr, 0};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

int CountDialogs(const char* caption) {
  Search search{caption, nullptr, 0};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  return search.count;
}

std::string Caption(HWND window) {
  char text[512] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

HWND FindTip(const std::string& text) {
  TipSearch search{&text, nullptr};
  EnumWindows(VisitTip, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string StaticText(HWND dialog) {
  std::string text;
  EnumChildWindows(dialog, FirstStatic, reinterpret_cast<LPARAM>(&text));
  return text;
}

void BarRange(HWND dialog, int* low, int* high) {
  PBRANGE range{};
  // Control 101 is read as the progress bar; a missing control leaves the zeroed range.
  SendDlgItemMessageA(dialog, 101, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  *low = range.iLow;
  *high = range.iHigh;
}

int BarPosition(HWND dialog) { return static_cast<int>(SendDlgItemMessageA(dialog, 101, PBM_GETPOS, 0, 0)); }

// Posting lets the call return even when the click opens a modal box.
void Press(HWND dialog, int buttonId) { PostMessageA(GetDlgItem(dialog, buttonId), BM_CLICK, 0, 0); }

void Key(HWND dialog, WPARAM key) {
  PostMessageA(dialog, WM_KEYDOWN, key, 1);
  // The lParam sets a repeat count of 1, plus the previous-state and transition bits that a key-up
  // carries.
  PostMessageA(dialog, WM_KEYUP, key, 0xC0000001);
}

bool SaveScreenshot(HWND window, const std::string& path) {
  RECT rect;
  if (!GetWindowRect(window, &rect)) return false;
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // Copies from the screen, so anything lying over the window is captured too.
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  // Each BMP row is padded to four bytes: a width of 101 needs 303 bytes, stored as 304.
  int stride = (width * 3 + 3) & ~3;
  std::vector<char> pixels(static_cast<size_t>(stride) * height);
  GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  fwrite(&header, sizeof header, 1, file);
  fwrite(&info, sizeof info, 1, file);
  fwrite(pixels.data(), 1, pixels.size(), file);
  return fclose(file) == 0;
}

}  // namespace driver
