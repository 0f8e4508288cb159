// The run's questions in the terminal: the same texts and captions as the
// message boxes, answered with a key. Names in the texts are shown escaped.
#include <cctype>
#include <cstdio>

#include "linux_backends.h"
#include "terminal_keys.h"
#include "terminal_screen.h"

MessageAnswer TerminalShowMessageBox(const char* text, const char* caption, MessageButtons buttons, MessageIcon icon,
                                     int defaultButton) {
  static const MessageAnswer answers[3][3] = {
      {kAnswerOk}, {kAnswerYes, kAnswerNo}, {kAnswerYes, kAnswerNo, kAnswerCancel}};
  static const char* const names[3][3] = {{"OK"}, {"Yes", "No"}, {"Yes", "No", "Cancel"}};
  int count = buttons == kButtonsOk ? 1 : buttons == kButtonsYesNo ? 2 : 3;
  int chosen = defaultButton >= 1 && defaultButton <= count ? defaultButton - 1 : 0;

  // The names in the text are shown escaped already (NameInText).
  // An error is also part of the output where that goes to a file or a pipe.
  if (icon == kIconError && !OutputIsScreen()) {
    printf("%s: %s\n", caption, text);
    fflush(stdout);
  }
  FILE* screen = Screen();
  fprintf(screen, "\n%s: %s\n", caption, text);
  for (int i = 0; i < count; i++)
    fprintf(screen, "%s[%c]%s", i ? " / " : "", names[buttons][i][0], names[buttons][i] + 1);
  fprintf(screen, " (Enter: %s) ", names[buttons][chosen]);
  fflush(screen);
  BeginKeys();
  int answered = -1;
  while (answered < 0) {
    int key = ReadKey(-1);
    if (key == '\r' || key == '\n') answered = chosen;
    // Escape, Ctrl+C and the end of input close the box: Cancel, else No, else OK.
    if (key == kKeyEscape || key == kKeyEnd || key == 3) answered = count - 1;
    for (int i = 0; i < count && key > 0; i++)
      if (tolower(key) == tolower(names[buttons][i][0])) answered = i;
  }
  EndKeys();
  fprintf(screen, "%s\n", names[buttons][answered]);
  fflush(screen);
  return answers[buttons][answered];
}
