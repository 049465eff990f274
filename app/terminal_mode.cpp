/*
 * Runs the decrypt command on a terminal. One text progress bar is shared by the interface, which
 * turns message boxes into printed lines, and by the view, which draws progress. On each progress
 * step the view asks the interface to process messages, and the interface then cancels the watched
 * command if an interrupt was requested. RunInTerminal installs the interface for the run, refuses
 * to start if the folder already exists, and asks for the password again until an outcome ends the
 * program.
 */
#include "app/terminal_mode.h"

#include <iostream>
#include <optional>

#include "app/messages.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"
#include "platform/user_interface.h"
#include "support/text_progress_bar.h"

namespace {

// Boxes become lines: notices on stdout, errors on stderr. Pending "messages" on a terminal
// are Ctrl-C, which stops the command.
class TTerminalInterface : public TUserInterface {
 public:
  explicit TTerminalInterface(TTextProgressBar& bar) : bar_(bar) {}
  // Called once the command exists. Until then command_ is null and ProcessMessages does nothing.
  void Watch(TDecryptCommand& command) { command_ = &command; }

  int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override {
    // The bar is cleared first, so the message does not land in the middle of a half-drawn bar.
    bar_.Clear();
    ((flags & MB_ICONMASK) == MB_ICONERROR ? std::cerr : std::cout) << text << std::endl;
    // The reply comes from the base class, since a terminal line asks the user nothing back.
    return TUserInterface::MessageBox(text, caption, flags);
  }
  void ProcessMessages() override {
    if (command_ != nullptr && InterruptRequested()) command_->Cancel();
  }

 private:
  TTextProgressBar& bar_;
  TDecryptCommand* command_ = nullptr;
};

class TTerminalView : public TDecryptView {
 public:
  TTerminalView(TTextProgressBar& bar, TUserInterface& ui) : bar_(bar), ui_(ui) {}
  void ShowPleaseWait() override { std::cerr << msg::kPleaseWait << std::endl; }
  void ShowProgressBar() override { bar_.Show(0); }
  void SetProgress(int32_t percent) override {
    // Polling here means an interrupt is acted on at the next progress step.
    ui_.ProcessMessages();
    bar_.Show(percent);
  }
  void HideProgress() override { bar_.Clear(); }
  void ReturnFocusToPassword() override {}
  void HideWindow() override {}

 private:
  TTextProgressBar& bar_;
  TUserInterface& ui_;
};

// Installs the interface for the run and puts the previous one back.
class TInterfaceScope {
 public:
  explicit TInterfaceScope(TUserInterface& ui) { SetUserInterface(&ui); }
  ~TInterfaceScope() { SetUserInterface(nullptr); }
  TInterfaceScope(const TInterfaceScope&) = delete;
  TInterfaceScope& operator=(const TInterfaceScope&) = delete;
};

}  // namespace

// Every enumerator is listed. The final return covers a value outside them, so the result is
// always 0, 1 or 2.
int ExitCodeOf(TDecryptOutcome outcome) {
  switch (outcome) {
    case TDecryptOutcome::Success:
    case TDecryptOutcome::PasswordEmpty:
    case TDecryptOutcome::Ignored:
      return 0;
    case TDecryptOutcome::NothingExtracted:
      return 1;
    case TDecryptOutcome::FolderExists:
    case TDecryptOutcome::WriteFailure:
    case TDecryptOutcome::Failure:
    case TDecryptOutcome::Canceled:
      return 2;
  }
  return 2;
}

int RunInTerminal(const std::string& exePath) {
  if (!HasControllingTerminal()) {
    std::cerr << "folder-decrypt needs a display or a terminal to ask for the folder password\n";
    return 2;
  }
  // Done before the command is built, so ProcessMessages can report an interrupt from the first
  // progress step on.
  CatchInterrupts();
  TTextProgressBar bar;
  TTerminalInterface ui(bar);
  TInterfaceScope scope(ui);
  TTerminalView view(bar, ui);
  // The order matters: the view needs the interface, the command needs the view, and Watch can
  // only run once the command exists.
  TDecryptCommand command(view);
  ui.Watch(command);
  // Checked before any password is asked for, so the user types nothing when the folder is already
  // there.
  if (command.RefuseExistingFolder(exePath)) return ExitCodeOf(TDecryptOutcome::FolderExists);
  for (;;) {
    // Ctrl-C or the end of input while asking: nothing was created yet.
    const std::optional<std::string> password =
        ReadLineWithoutEchoFromTerminal(msg::kTerminalPrompt);
    // A null result from the password read stops with code 2, the same as a stop during the run.
    if (!password) return 2;
    const TDecryptOutcome outcome = command.Run(exePath, *password);
    // Any outcome that EndsTheProgram does not accept loops back to ask for the password again.
    if (EndsTheProgram(outcome)) return ExitCodeOf(outcome);
  }
}
