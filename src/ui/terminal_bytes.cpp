/*
 * Converts between raw bytes, such as file names, and UTF-8 text for the line editor and the
 * screen. WithStandIns turns each byte that does not start a valid UTF-8 character into the code
 * point kStandInBase plus that byte, written as four UTF-8 bytes. WithoutStandIns turns such
 * points back into the byte, so a name survives the editor unchanged. Shown makes bytes printable
 * as \xNN escapes. It depends on UseUtf8Characters having set terminalUtf8 and the locale; until
 * then, terminalUtf8 is true.
 */
#include "terminal_bytes.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <langinfo.h>

namespace {
bool terminalUtf8 = true;

// The leading byte takes the top bits of the point, and each following byte carries six more bits
// under the 10 marker.
void AppendUtf8(std::string* text, unsigned point) {
  // Only stand-ins are written here: four bytes each.
  text->push_back(static_cast<char>(0xF0 | (point >> 18)));
  text->push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
  text->push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
  text->push_back(static_cast<char>(0x80 | (point & 0x3F)));
}
}  // namespace

void UseUtf8Characters() {
  // True only when the user's locale loads and its codeset is UTF-8. Otherwise C.UTF-8 is asked
  // for, so that iswprint in Shown can still classify code points where that locale exists.
  terminalUtf8 = setlocale(LC_CTYPE, "") != nullptr && strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (!terminalUtf8) setlocale(LC_CTYPE, "C.UTF-8");
}

// Returns the length of one valid UTF-8 character at text, or 0. The narrowed second-byte ranges
// reject overlong forms, surrogates after 0xED, and points beyond 0xF4 0x8F. For example, a lone
// 0xE9 at the end gives 0, because size 1 is less than 3.
size_t Utf8Length(const unsigned char* text, size_t size) {
  if (size == 0) return 0;
  unsigned char lead = text[0];
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  if (size < length || text[1] < low || text[1] > high) return 0;
  for (size_t i = 2; i < length; i++)
    if ((text[i] & 0xC0) != 0x80) return 0;
  return length;
}

unsigned Utf8CodePoint(const unsigned char* text, size_t length) {
  static const unsigned char leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  unsigned point = text[0] & leadBits[length];
  for (size_t i = 1; i < length; i++) point = (point << 6) | (text[i] & 0x3F);
  return point;
}

std::string WithStandIns(const std::string& bytes) {
  std::string text;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0; i < bytes.size();) {
    size_t length = Utf8Length(data + i, bytes.size() - i);
    // Lengths 0 only occur for bytes 0x80 to 0xFF, because any byte below 0x80 has length 1.
    // WithoutStandIns reverses exactly that range.
    if (length == 0)
      AppendUtf8(&text, kStandInBase + data[i]);
    else
      text.append(bytes, i, length);
    i += length == 0 ? 1 : length;
  }
  return text;
}

std::string WithoutStandIns(const std::string& text) {
  std::string bytes;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    // A byte that is no UTF-8 character stays as it is.
    size_t length = std::max<size_t>(Utf8Length(data + i, text.size() - i), 1);
    unsigned point = length == 4 ? Utf8CodePoint(data + i, 4) : 0;
    if (point >= kStandInBase + 0x80 && point <= kStandInBase + 0xFF)
      bytes.push_back(static_cast<char>(point - kStandInBase));
    else
      bytes.append(text, i, length);
    i += length;
  }
  return bytes;
}

std::string Shown(const std::string& bytes, bool keepLineBreaks) {
  std::string shown;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0; i < bytes.size();) {
    unsigned char byte = data[i];
    // On a terminal that is not UTF-8, every byte from 0x80 up gets length 0 and is escaped on its
    // own.
    size_t length = terminalUtf8 || byte < 0x80 ? Utf8Length(data + i, bytes.size() - i) : 0;
    bool printable = length > 0 && (length == 1 ? byte >= 0x20 && byte < 0x7F
                                                : iswprint(static_cast<wint_t>(Utf8CodePoint(data + i, length))));
    if (length == 0) length = 1;
    // Backslashes are doubled, so a real "\x41" in a name cannot be mistaken for an escaped byte.
    if (byte == '\\') {
      shown += "\\\\";
    } else if (byte == '\n' && keepLineBreaks) {
      shown += '\n';
    } else if (printable) {
      shown.append(bytes, i, length);
    } else {
      // Each byte of a character that is not shown, escaped alike.
      for (size_t k = 0; k < length; k++) {
        char escaped[8];
        snprintf(escaped, sizeof escaped, "\\x%02X", data[i + k]);
        shown += escaped;
      }
    }
    i += length;
  }
  return shown;
}
