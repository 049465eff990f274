#pragma once
// The application object the window program talks to: its executable's name, its title, its
// message boxes and the request to end. The toolkit's event loop runs until Terminated().

#include <cstdint>
#include <string>

class TApplication {
 public:
  // Full path of the running executable, in the system's form (backslashes).
  std::string ExeName() const;
  // Tests pretend to run as another executable; empty goes back to the real one.
  void SetExeName(const std::string& path) { exe_name_ = path; }

  // The name the desktop shows for the program (its windows keep their own captions).
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }

  // A modal box owned by the application, not by any window; returns the ID* of the
  // button pressed.
  int MessageBox(const std::string& text, const std::string& caption, uint32_t flags);

  // Asks the event loop to end once the current handler has returned.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  void ResetTerminated() { terminated_ = false; }

  void ProcessMessages();

 private:
  std::string exe_name_;
  std::string title_;
  bool terminated_ = false;
};

// The program's one application object.
TApplication& Application();
