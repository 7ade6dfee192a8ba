// The editor choice, the about box and the read-me viewer.
#include "rz7set/set_smalldlg.h"

#include "platform/host/host_dir.h"
#include "platform/host/host_file.h"
#include "platform/host/host_path.h"
#include "rz7set/set_mainform.h"
#include "rz7set/set_settings.h"
#include "rz7set/set_start.h"
#include "rz7set/set_state.h"

using namespace vcl;

// OK closes the dialog with mrOk after OkBtnClick has stored the text; Cancel, also taken by
// Escape, closes with mrCancel and stores nothing.
TUseEdit::TUseEdit() {
  Edit = Add<TEdit>();
  OkBtn = Add<TButton>();
  CanBtn = Add<TButton>();
  HlpBtn = Add<TButton>();
  SelBtn = Add<TButton>();
  SetCaption(set_res_string(7004));
  OkBtn->SetCaption(set_res_string(7000));
  CanBtn->SetCaption(set_res_string(7001));
  HlpBtn->SetCaption(set_res_string(7002));
  SelBtn->SetCaption("...");
  Edit->SetBounds(12, 12, 300, 24);
  SelBtn->SetBounds(318, 12, 30, 24);
  OkBtn->SetBounds(12, 48, 100, 28);
  CanBtn->SetBounds(128, 48, 100, 28);
  HlpBtn->SetBounds(244, 48, 100, 28);
  SetClientSize(360, 88);
  OkBtn->SetDefault(true);
  OkBtn->SetModalResult(mrOk);
  CanBtn->SetModalResult(mrCancel);
  CanBtn->SetCancel(true);
  OnShow = [this] { FormShow(); };
  OkBtn->OnClick = [this] { OkBtnClick(); };
  SelBtn->OnClick = [this] { SelBtnClick(); };
}

// The field is refilled from MainSt at each showing, so text left in it by a cancelled showing is
// not kept.
void TUseEdit::FormShow() { Edit->SetText(MainSt.EditorName); }

void TUseEdit::SelBtnClick() {
  TOpenDialog& dialog = Forms.MainForm->SelEditDlg;
  // The default editor is not put into the dialog, which then starts from whatever FileName it
  // last held.
  if (MainSt.EditorName != "notepad.exe") dialog.FileName = MainSt.EditorName;
  // SetTexts.SavedCwd holds the current folder across the dialog; it is set back only once a file
  // has been chosen.
  set_save_cwd();
  if (!dialog.Execute()) return;
  set_restore_cwd();
  // Only the field changes here; MainSt and the registry wait for OK.
  Edit->SetText(dialog.FileName);
}

// The store has the setting at once: a program ended by a signal or by its
// display has nothing left to write.
void TUseEdit::OkBtnClick() {
  MainSt.EditorName = Edit->Text();
  set_write_editor_setting();
}

// The one button is both default and cancel, so Enter and Escape each close the box with mrOk.
TAboutDlg::TAboutDlg() {
  LProductN = Add<TLabel>();
  LVer = Add<TLabel>();
  OkBtn = Add<TButton>();
  LCopyright = Add<TLabel>();
  SetCaption(set_res_string(7003));
  OkBtn->SetCaption(set_res_string(7000));
  LProductN->SetBounds(12, 12, 296, 20);
  LVer->SetBounds(12, 36, 296, 20);
  LCopyright->SetBounds(12, 60, 296, 20);
  OkBtn->SetBounds(110, 92, 100, 28);
  SetClientSize(320, 132);
  OkBtn->SetDefault(true);
  OkBtn->SetModalResult(mrOk);
  OkBtn->SetCancel(true);
  OnShow = [this] { FormShow(); };
}

void TAboutDlg::FormShow() {
  LProductN->SetCaption(SetTexts.ProductName);
  LVer->SetCaption("Ver " + SetTexts.ProductVersion);
  LCopyright->SetCaption(SetTexts.LegalCopyright);
}

TRdme::TRdme() {
  RdmeTxt = Add<TMemo>();
  OKBtn = Add<TButton>();
  SetCaption("ReadMe");
  OKBtn->SetCaption("OK");
  RdmeTxt->SetReadOnly(true);
  RdmeTxt->SetBounds(8, 8, 560, 360);
  OKBtn->SetBounds(238, 376, 100, 28);
  SetClientSize(576, 412);
  OKBtn->SetDefault(true);
  OKBtn->SetModalResult(mrOk);
  OKBtn->SetCancel(true);
  // The read-me is read again at each activation, so it is shown as the file stands at that
  // moment.
  OnActivate = [this] { FormActivate(); };
}

std::string set_readme_path() {
  // For BinDir "/opt/qn/bin" the folder part is "/opt/qn" and the result
  // "/opt/qn/Document/Readme.txt"; with BinDir empty the current folder takes its place.
  const std::string base = MainSt.BinDir.empty() ? host_path_native(host_current_dir()) : MainSt.BinDir;
  // the installation's parent folder holds the documents
  return host_path_join(host_path_folder(base), kReadMeName);
}

void TRdme::FormActivate() {
  const std::string path = set_readme_path();
  const int file = host_file_open(path, kFileModeRead);
  if (file == kNoFile) {
    RdmeTxt->SetText("Can't open file [" + path + "]");
    return;
  }
  // Seeking to the end gives the size: a negative value is a failed seek, a file above
  // kReadMeMaxSize (16 MiB) is refused, and the seek back to the start must land at 0 before
  // reading.
  const i32 size = host_file_seek(file, 0, kSeekEnd);
  if (size < 0 || std::size_t(size) > kReadMeMaxSize || host_file_seek(file, 0, kSeekSet) != 0) {
    host_file_close(file);
    RdmeTxt->SetText("Invalid file size [" + path + "]");
    return;
  }
  std::string text(std::size_t(size), '\0');
  // An empty file is not read at all; got stays 0, equal to size, and the memo shows empty text.
  const i32 got = size > 0 ? host_file_read(file, text.data(), u32(size)) : 0;
  host_file_close(file);
  // A short read is refused as a whole rather than shown in part.
  if (got != size) {
    RdmeTxt->SetText("Can't read file [" + path + "]");
    return;
  }
  // find gives npos when there is no zero byte, and the min then keeps the whole text.
  text.resize(std::min(text.size(), text.find('\0')));  // shown up to its first zero byte
  RdmeTxt->SetText(text);
}
