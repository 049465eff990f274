/*
 * Qt window that asks for the password and runs the whole restore on the GUI thread. Button1Click
 * checks the target folder and the password, creates the folder, runs Decrypt, and Finish reports
 * the outcome and ends the application whatever it was. Decrypt copies the carried archive to a
 * temporary file and extracts it with UnZip1, whose events, wired in ConfigureUnZip, move the
 * progress bar, note wrong-password and damaged entries, and throw once closeEvent has set
 * cancel_requested_. running_, shared by Button1Click and closeEvent, keeps a second click from
 * starting a nested run and turns a close into a cancel.
 */
#include "app/frm_main.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "app/application.h"
#include "app/folder_lock_icon.h"
#include "app/messages.h"
#include "app/payload.h"
#include "platform/file_services.h"
#include "platform/user_interface.h"
#include "unzip/unzip_errors.h"

namespace {

constexpr int kClientWidth = 220;
constexpr int kClientHeight = 114;
const QColor kPurple(128, 0, 128);

QString Q(const char* text) { return QString::fromUtf8(text); }

// 宋体 is the Windows name of the Song face; on other systems a Song or Ming
// face of another name stands in for it.
void RegisterSongSubstitutes() {
  // Qt tries these families in this order whenever the Song face's Windows name is not installed.
  QFont::insertSubstitutions(
      QStringLiteral("宋体"),
      {QStringLiteral("SimSun"), QStringLiteral("NSimSun"), QStringLiteral("AR PL UMing CN"),
       QStringLiteral("AR PL SungtiL GB"), QStringLiteral("Noto Serif CJK SC"),
       QStringLiteral("Source Han Serif SC")});
}

QFont WindowFont() {
  RegisterSongSubstitutes();
  QFont font(QStringLiteral("宋体"));
  // A pixel size, not a point size, so the text fits the fixed 220 x 114 layout whatever the
  // screen's DPI.
  font.setPixelSize(12);
  font.setWeight(QFont::Normal);
  return font;
}

void ShowAtOnce(QWidget* control) {
  control->show();
  // repaint draws right away, before the long work that follows keeps the event loop from
  // painting.
  control->repaint();
}

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmMain"));
  // The system menu and its close box only: no minimize, no maximize.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle(Q(msg::kWindowCaption));
  setWindowIcon(FolderLockIcon());
  setFixedSize(kClientWidth, kClientHeight);
  setFont(WindowFont());
  QPalette face = palette();
  // The window's background takes the button colour; setAutoFillBackground is what makes the
  // Window role actually get painted.
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  CreateControls();
  ConfigureUnZip();
  // primaryScreen can be null when no screen is known; the window then keeps its default position.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::CreateControls() {
  Label3 = new QLabel(Q(msg::kPrompt), this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setGeometry(19, 14, 156, 12);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(22, 59, 37, 33);
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image1->setPixmap(QPixmap::fromImage(FolderLockImage(32)));

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setGeometry(13, 92, 196, 13);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->hide();

  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(17, 34, 185, 20);
  Edit1->setEchoMode(QLineEdit::Password);
  Edit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"

  Button1 = new QPushButton(Q(msg::kDecrypt), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(91, 63, 45, 21);
  Button2 = new QPushButton(Q(msg::kClose), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(156, 63, 45, 21);
  // Neither is the window's default or cancel button: Enter and Escape do nothing.
  for (QPushButton* button : {Button1, Button2}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

  Panel1 = new QLabel(Q(msg::kPleaseWait), this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(8, 91, 217, 18);  // reaches past the right edge and is clipped there
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setFrameShape(QFrame::NoFrame);
  Panel1->setAutoFillBackground(true);
  QPalette purple = Panel1->palette();
  purple.setColor(QPalette::WindowText, kPurple);
  Panel1->setPalette(purple);
  Panel1->hide();

  setTabOrder(Edit1, Button1);
  setTabOrder(Button1, Button2);
  Edit1->setFocus();
}

void TfrmMain::ConfigureUnZip() {
  UnZip1.OnTotalPercentDone = [this](TUnZip& sender, int32_t percent) {
    // Checked before the bar moves, so a closed window stops the extraction at its next progress
    // report.
    ThrowIfCanceled();
    UnZip1TotalPercentDone(sender, percent);
  };
  // Closing the window mid-run stops the extraction at the next event it fires.
  UnZip1.OnStartUnZipInfo = [this](TUnZip&, int32_t, int64_t, bool& stopNow) {
    // OR keeps a stop that another handler may already have asked for.
    stopNow = stopNow || cancel_requested_;
  };
  // A throw from inside the extraction unwinds to Decrypt's catch-all, which reports Canceled
  // because cancel_requested_ is set.
  UnZip1.OnStartUnZip = [this](TUnZip&, int32_t, std::string&, bool&) { ThrowIfCanceled(); };
  UnZip1.OnEndUnZip = [this](TUnZip&, int32_t, const std::string&) { ThrowIfCanceled(); };
  UnZip1.OnSkippingFile = [this](TUnZip&, TSkipReason reason, const std::string&, int32_t, bool&) {
    if (reason == TSkipReason::srWrongPassword) {
      wrong_password_seen_ = true;
    } else {
      damaged_entry_seen_ = true;
    }
    ThrowIfCanceled();
  };
  UnZip1.OnBadCRC = [this](TUnZip&, uint32_t, uint32_t, int32_t) {
    damaged_entry_seen_ = true;
    ThrowIfCanceled();
  };
}

void TfrmMain::ThrowIfCanceled() const {
  // Thrown only from the UnZip1 handlers and Decrypt, all inside Decrypt's try block.
  if (cancel_requested_) throw EUserCanceled("The window was closed during decryption");
}

void TfrmMain::Button2Click() { close(); }

void TfrmMain::UnZip1TotalPercentDone(TUnZip&, int32_t percent) { ProgressBar1->setValue(percent); }

bool TfrmMain::ExtractPayload(const std::string& source, const std::string& destination) {
  return ::ExtractPayload(source, destination);
}

bool TfrmMain::DeleteFolderTree(const std::string& path) { return DeleteTree(path); }

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The decrypt command is on the stack below this event: let it stop, clean
    // up and end the program itself.
    cancel_requested_ = true;
    event->ignore();
    return;
  }
  // Only an idle window is accepted, and closing it ends the program.
  event->accept();
}

void TfrmMain::Button1Click() {
  // The extraction handles pending events, so the button can be pressed again
  // while the first run is still at work.
  if (running_) return;
  const TDecryptPaths paths = DecryptPaths(Application().ExeName());
  // An existing folder is never written over: the window hides, the error box shows and the
  // program ends with nothing extracted.
  if (DirectoryExists(paths.FolderPath)) {
    hide();
    Application().MessageBox(msg::FolderExists(paths.BaseName), msg::kError, msg::kErrorFlags);
    Application().Terminate();
    return;
  }
  const std::string password = Trim(Edit1->text().toStdString());
  // An empty password keeps the window open with the field selected for retyping; no run starts
  // and the program does not end.
  if (password.empty()) {
    Edit1->selectAll();
    Edit1->setFocus();
    Application().MessageBox(msg::kPasswordEmpty, msg::kNotice, msg::kNoticeFlags);
    return;
  }
  if (!DirectoryExists(paths.FolderPath)) CreateDir(paths.FolderPath);
  // Set before Decrypt so clicks and closes that arrive while it handles events see a run at work;
  // the three flags are reset so nothing from an earlier run leaks in.
  running_ = true;
  cancel_requested_ = false;
  wrong_password_seen_ = false;
  damaged_entry_seen_ = false;
  const TOutcome outcome = Decrypt(paths, password);
  // Cleared before Finish, so a close while its message box is up is accepted normally.
  running_ = false;
  Finish(outcome, paths);
}

TfrmMain::TOutcome TfrmMain::Decrypt(const TDecryptPaths& paths, const std::string& password) {
  try {
    ShowAtOnce(Panel1);
    SetScreenCursor(TCursor::crHourGlass);
    // A payload that was not written shows as a missing archive below.
    ExtractPayload(paths.ExePath, paths.TempArchive);
    Panel1->hide();
    ShowAtOnce(ProgressBar1);
    UnZip1.SetZipName(paths.TempArchive);
    UnZip1.Password = password;
    UnZip1.LoadCatalogue();
    UnZip1.SetDestDir(paths.ExeDirectory);
    UnZip1.RecreateDirs = true;
    UnZip1.DoAll = true;
    UnZip1.OverwriteMode = TUZOverwriteMode::Always;
    // Checked before and after extraction too, as a close can come in between the extraction's own
    // events.
    ThrowIfCanceled();
    const int32_t extracted = UnZip1.ExtractFiles();
    ThrowIfCanceled();
    // An archive of one directory and two files opened with the wrong password can report one
    // entry, the directory, while both files were skipped; wrong_password_seen_ makes that
    // NothingExtracted.
    if (extracted <= 0 || wrong_password_seen_) return TOutcome::NothingExtracted;
    // Some files restored but a bad CRC or another skip seen counts as Failure, which removes the
    // whole folder again.
    return damaged_entry_seen_ ? TOutcome::Failure : TOutcome::Success;
  } catch (...) {
    // Every failure on the way, whatever raised it, ends in the same box.
    return cancel_requested_ ? TOutcome::Canceled : TOutcome::Failure;
  }
}

void TfrmMain::HideProgress() {
  ProgressBar1->hide();
  Panel1->hide();
  // Repainted at once so the bar is gone before the message box blocks.
  ProgressBar1->repaint();
}

void TfrmMain::RemoveRestoredFolder(const TDecryptPaths& paths) {
  // Both the temporary archive and the partly restored folder go, each only if it is there.
  if (FileExists(paths.TempArchive)) DeleteFile(paths.TempArchive);
  if (DirectoryExists(paths.FolderPath)) DeleteFolderTree(paths.FolderPath);
}

void TfrmMain::ReturnFocusToPassword() {
  Edit1->setFocus();
  Edit1->selectAll();
}

void TfrmMain::ShowOutcome(const char* text, const char* caption, uint32_t flags) {
  hide();
  Application().MessageBox(text, caption, flags);
}

// Every branch ends in Terminate, so the window serves one attempt; only an empty password or a
// click during a run returns without ending it.
void TfrmMain::Finish(TOutcome outcome, const TDecryptPaths& paths) {
  switch (outcome) {
    case TOutcome::Success:
      // On success only the temporary archive is removed; the restored folder stays.
      if (FileExists(paths.TempArchive)) DeleteFile(paths.TempArchive);
      HideProgress();
      SetScreenCursor(TCursor::crDefault);
      ShowOutcome(msg::kSuccess, msg::kNotice, msg::kNoticeFlags);
      break;
    case TOutcome::NothingExtracted:
      RemoveRestoredFolder(paths);
      HideProgress();
      SetScreenCursor(TCursor::crDefault);
      ReturnFocusToPassword();
      ShowOutcome(msg::kNothingExtracted, msg::kError, msg::kErrorFlags);
      break;
    case TOutcome::Failure:
    case TOutcome::Canceled:
      HideProgress();
      RemoveRestoredFolder(paths);
      SetScreenCursor(TCursor::crDefault);
      ReturnFocusToPassword();
      if (outcome == TOutcome::Failure) {
        ShowOutcome(msg::kFailure, msg::kError, msg::kErrorFlags);
      } else {
        // A close during a run gets no message box, only cleanup.
        hide();  // the user closed the window: nothing more to say
      }
      break;
  }
  Application().Terminate();
}
