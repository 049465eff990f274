/*
 * Checks the headless user interface that answers message boxes and choosers without a user, and
 * the hook that lets a program install its own TUserInterface. The expected answers are those that
 * change nothing: OK where it is the only button, No for yes/no, Cancel where offered, Abort for
 * abort/retry/ignore. TRecorder logs each box and counts ProcessMessages calls. Installing it with
 * SetUserInterface routes the free functions to it, and SetUserInterface(nullptr) must restore the
 * default before the test ends.
 */
#include "platform/user_interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HeadlessUserInterface, AnswersEveryQuestionWithoutChangingAnything) {
  struct Case {
    const char* what;
    uint32_t flags;
    int expected;
  };
  const Case cases[] = {
      {"information box", MB_OK | MB_ICONINFORMATION, IDOK},
      {"error box", MB_OK | MB_ICONERROR, IDOK},
      {"overwrite prompt keeps the file", MB_YESNO | MB_ICONQUESTION, IDNO},
      {"insert-disk prompt is refused", MB_OKCANCEL, IDCANCEL},
      {"yes/no/cancel", MB_YESNOCANCEL | MB_ICONWARNING, IDCANCEL},
      {"retry/cancel", MB_RETRYCANCEL, IDCANCEL},
      {"abort/retry/ignore", MB_ABORTRETRYIGNORE, IDABORT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShowMessageBox("text", "caption", c.flags), c.expected) << c.what;
}

TEST(HeadlessUserInterface, ChoosersCancelAndTheCursorIsRemembered) {
  std::string chosen = "unchanged";
  EXPECT_FALSE(
      UserInterface().ChooseOpenFile({"Open a Zip File", "Zip Files (*.ZIP)|*.zip", ""}, chosen));
  // The directory chooser also returns false, and neither chooser writes to chosen.
  EXPECT_FALSE(UserInterface().ChooseDirectory("\\tmp", chosen));
  EXPECT_EQ(chosen, "unchanged");
  // The cursor starts at crDefault and reads back whatever was last set.
  EXPECT_EQ(ScreenCursor(), TCursor::crDefault);
  SetScreenCursor(TCursor::crHourGlass);
  EXPECT_EQ(ScreenCursor(), TCursor::crHourGlass);
  SetScreenCursor(TCursor::crDefault);
  EXPECT_NO_THROW(ProcessMessages());
}

// Records what the system asks and answers Yes.
class TRecorder : public TUserInterface {
 public:
  int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override {
    boxes.push_back(caption + ": " + text + " / " + std::to_string(flags));
    return IDYES;
  }
  void ProcessMessages() override { ++processed; }
  std::vector<std::string> boxes;
  int processed = 0;
};

TEST(HeadlessUserInterface, AnInstalledImplementationTakesOverUntilRemoved) {
  TRecorder recorder;
  SetUserInterface(&recorder);
  EXPECT_EQ(ShowMessageBox("Replace existing file a.txt?", "File Exists Alert", MB_YESNO), IDYES);
  ProcessMessages();
  SetUserInterface(nullptr);
  EXPECT_EQ(recorder.boxes,
            std::vector<std::string>{"File Exists Alert: Replace existing file a.txt? / 4"});
  EXPECT_EQ(recorder.processed, 1);
  // With the recorder removed, a yes/no box is again answered No.
  EXPECT_EQ(ShowMessageBox("again", "", MB_YESNO), IDNO) << "the headless default is back";
  // UserInterface returns the same object on each call.
  EXPECT_EQ(&UserInterface(), &UserInterface());
}

}  // namespace
