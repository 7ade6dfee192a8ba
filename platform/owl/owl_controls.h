// Dialog controls: static texts and icons, push buttons, check boxes, radio
// buttons, group boxes, editable combo boxes and list boxes. Each is a child window of
// a dialog at a rectangle in the dialog's client coordinates. Texts are CP932;
// "&" in a caption marks the mnemonic, shown underlined, and a static text's
// mnemonic moves the focus to the control it labels. What the user does
// reaches the parent as WM_COMMAND with the control's id (a click, a choice,
// Enter in a combo box's edit field) or, for a list box's double click, as
// the command the list names (see TListBox::doubleClickCommand).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/owl/owl_dc.h"
#include "platform/owl/owl_window.h"

class QAbstractButton;
class QWidget;

class TControl : public TWindow {
 public:
  TControl(TWindow* parent, u32 id, std::string_view text, const TRect& rect);
  // The caption (a button's or label's text); an edit field's text for a combo box.
  virtual void SetText(std::string_view cp932);
  virtual std::string GetText() const;
  void EnableWindow(bool enable);
  bool IsWindowEnabled() const;

 protected:
  // Places `widget` at the control's rectangle in the parent's client area.
  void Place(QWidget* widget);
  std::string text_;
  TRect rect_;
  bool enabled_ = true;
};

class TStatic : public TControl {
 public:
  using TControl::TControl;
  // The control whose focus the label's mnemonic gives: a control made
  // before the label (set before Create).
  void SetBuddy(TWindow* buddy) { buddy_ = buddy; }
  // The text centred in the control's width (the centred style), on one
  // line; set before Create. Otherwise it starts at the left and wraps.
  void SetCentred(bool centred) { centred_ = centred; }
  // A sunken frame round the text (the sunken style), as a value shown
  // rather than a label has; set before Create.
  void SetSunken(bool sunken) { sunken_ = sunken; }
  void SetText(std::string_view cp932) override;

 protected:
  void CreateQt() override;

 private:
  TWindow* buddy_ = nullptr;
  bool centred_ = false;
  bool sunken_ = false;
};

// An icon control: a static control that shows an icon resource, centred in
// its rectangle at the largest size that fits. Every icon resource is the
// program's own icon, the one its windows show.
class TIconStatic : public TControl {
 public:
  TIconStatic(TWindow* parent, u32 id, u32 iconResource, const TRect& rect);
  u32 IconResource() const { return icon_; }

 protected:
  void CreateQt() override;

 private:
  u32 icon_;
};

class TButton : public TControl {
 public:
  TButton(TWindow* parent, u32 id, std::string_view text, const TRect& rect, bool isDefault = false);
  void SetText(std::string_view cp932) override;
  // What a click does: the parent's WM_COMMAND with the id.
  void Click();

 protected:
  void CreateQt() override;

 private:
  bool default_;
};

constexpr int BF_UNCHECKED = 0;
constexpr int BF_CHECKED = 1;

class TCheckBox : public TControl {
 public:
  using TControl::TControl;
  int GetCheck() const { return check_; }
  void SetCheck(int state);
  // What a click does: toggles (a radio button: checks), then the parent's WM_COMMAND.
  virtual void Click();

 protected:
  void CreateQt() override;
  // Shows the state on the button widget and has its clicks reach Click.
  void Wire(QAbstractButton* button);
  int check_ = BF_UNCHECKED;
};

// A radio button: checked by a click; the dialog unchecks the others of its group.
class TRadioButton : public TCheckBox {
 public:
  using TCheckBox::TCheckBox;
  void Click() override;

 protected:
  void CreateQt() override;
};

class TGroupBox : public TControl {
 public:
  using TControl::TControl;

 protected:
  void CreateQt() override;
};

// An editable combo box: an edit field over a list of earlier texts.
class TComboBox : public TControl {
 public:
  // textLimit counts the terminating zero of the system's limit: 30 admits 29 characters.
  TComboBox(TWindow* parent, u32 id, const TRect& rect, int textLimit);
  void SetText(std::string_view cp932) override;
  std::string GetText() const override;
  int GetCount() const { return int(items_.size()); }
  std::string GetString(int index) const;
  void AddString(std::string_view cp932);
  void InsertString(std::string_view cp932, int index);
  void DeleteString(int index);
  void ClearList();
  // The entries as they stand, and all of them at once.
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(const std::vector<std::string>& items);
  int TextLimit() const { return limit_; }
  // Enter in the edit field: the parent's WM_COMMAND 1 (OK).
  void Enter();
  // The edit field's selection, characters `start` up to `end` (equal: no
  // selection, the caret there); a new text puts the caret after it.
  void SetEditSel(int start, int end);
  int EditSelStart() const;
  int EditSelEnd() const;

 protected:
  void CreateQt() override;

 private:
  void Refill();
  int limit_;
  std::vector<std::string> items_;
  int selStart_ = 0, selEnd_ = 0;
};

// A list box with one selection. Keys reach TranslateKey before the list
// moves its selection; a double click runs doubleClickCommand on the parent.
class TListBox : public TControl {
 public:
  TListBox(TWindow* parent, u32 id, const TRect& rect);
  int GetCount() const { return int(items_.size()); }
  std::string GetString(int index) const;
  int AddString(std::string_view cp932, i64 data = 0);
  void InsertString(std::string_view cp932, int index, i64 data = 0);
  void DeleteString(int index);
  void ClearList();
  i64 GetItemData(int index) const;
  // -1: nothing selected.
  int GetSelIndex() const { return selected_; }
  void SetSelIndex(int index);
  // A key pressed in the list: `vk` with Ctrl held or not. Returns the key
  // the list acts on (0: the key is consumed).
  virtual u32 TranslateKey(u32 vk, bool ctrl) { (void)ctrl; return vk; }
  // What the list does with a key (after TranslateKey): moves the selection,
  // or runs the double-click command on Return. False for a key the list
  // does not use, which goes on to the dialog (Esc cancels it).
  bool KeyDown(u32 vk, bool ctrl);
  void DoubleClick();
  // Rows that fit the list's height (at least 1).
  int PageRows() const;
  u32 doubleClickCommand = 1;  // 0: none
  bool fixedFont = false;      // the system's fixed-pitch font instead of the dialog's

 protected:
  void CreateQt() override;

 private:
  void Refill();
  struct Item {
    std::string text;
    i64 data;
  };
  std::vector<Item> items_;
  int selected_ = -1;
};

// A vertical scroll bar control. What the user does reaches the parent as
// WM_VSCROLL with wParam = code | thumb position << 16 and lParam = the
// control's id; the bar moves only when told (SetPosition), as the system's
// scroll-bar controls do.
class TScrollBar : public TControl {
 public:
  TScrollBar(TWindow* parent, u32 id, const TRect& rect) : TControl(parent, id, {}, rect) {}
  void SetRange(int minimum, int maximum);
  void SetPosition(int position);
  int GetPosition() const { return position_; }
  int Minimum() const { return minimum_; }
  int Maximum() const { return maximum_; }
  // What a user's action does: the parent's WM_VSCROLL.
  void Scroll(u32 code, int thumb = 0);

 protected:
  void CreateQt() override;

 private:
  int minimum_ = 0, maximum_ = 100, position_ = 0;
};

// A row of tabs. A tab the user chooses becomes the selection and the parent
// gets WM_COMMAND with the control's id; SetSel changes the selection quietly
// (a dialog puts back a tab it refuses to leave).
class TTabControl : public TControl {
 public:
  TTabControl(TWindow* parent, u32 id, const TRect& rect) : TControl(parent, id, {}, rect) {}
  int Add(std::string_view cp932);
  int GetCount() const { return int(tabs_.size()); }
  int GetSel() const { return selected_; }
  void SetSel(int index);
  // What choosing tab `index` does.
  void Choose(int index);

 protected:
  void CreateQt() override;

 private:
  std::vector<std::string> tabs_;
  int selected_ = -1;
};

// The screen's size in pixels (the primary screen; 1024 x 768 without one).
TSize owl_screen_size();

// Enables or disables any window's input (a control made or not yet made:
// the state is applied when it is created).
void owl_enable_window(TWindow& window, bool enable);

// Gives the keyboard focus to the first enabled field of a dialog that takes
// typed text or a selection (an edit field, a combo box, a list), in the
// order the controls were made; buttons, labels and groups are passed over.
// A dialog with no such field gives it to the first enabled control that Tab
// reaches.
void owl_focus_first_field(TWindow& dialog);
// Sets a made dialog's Tab order: its controls in the order they were made,
// except `last` (controls of the dialog, null ones passed over), which come
// after them in the order given; Tab from the last goes round to the first.
// The dialog's own area and the windows in it that draw themselves (a
// sample) are no Tab stops: they take Tab as a key, so the focus would stay.
void owl_dialog_tab_order(TWindow& dialog, std::span<TWindow* const> last);
bool owl_is_window_enabled(const TWindow& window);

class QFileDialog;

// The message a common dialog's Help button sends to the dialog's owner (the
// system registers it under the name "commdlg_help"). lParam: the dialog's
// caption as it shows (const std::string*, CP932); the answer is not used.
constexpr u32 kCommDlgHelpMessage = 0xC000;

// The file-open common dialog over the data record: the filter's
// "text|pattern|" pairs, the start folder and file name. Each filter shows
// its text as given, and the files shown are those its pattern matches. With
// OFN_SHOWHELP the dialog has a Help button (kCommDlgHelpMessage to the
// parent). On IDOK (1) the record's fileName holds the chosen file in the
// system's path form; Cancel gives IDCANCEL (2).
class TFileOpenDialog {
 public:
  TFileOpenDialog(TWindow* parent, TOpenSaveData& data, std::string_view title = {});
  virtual ~TFileOpenDialog();
  TFileOpenDialog(const TFileOpenDialog&) = delete;
  TFileOpenDialog& operator=(const TFileOpenDialog&) = delete;
  int Execute();
  // While it runs, what the user would do: pick a file (a host path) and
  // accept, or cancel.
  void Choose(std::string_view host_path);
  void Cancel();
  // The dialog's outer rectangle in screen coordinates, and a move that
  // keeps its size.
  TRect GetWindowRect() const;
  void MoveWindow(const TRect& rect);
  // The dialog being run (the innermost), or null.
  static inline TFileOpenDialog* Running = nullptr;

 protected:
  // Runs when the dialog is about to show, before its own set-up.
  virtual void EvInitDialog() {}

 private:
  TWindow* parent_;
  TOpenSaveData& data_;
  std::string title_;
  QFileDialog* dialog_ = nullptr;
};

// The choose-font common dialog's data record.
constexpr u32 CF_SCREENFONTS = 0x0001;
constexpr u32 CF_SHOWHELP = 0x0004;
constexpr u32 CF_INITTOLOGFONTSTRUCT = 0x0040;
constexpr u32 CF_FIXEDPITCHONLY = 0x4000;
constexpr u16 REGULAR_FONTTYPE = 0x0400;
constexpr u16 SCREEN_FONTTYPE = 0x2000;
struct TChooseFontData {
  u32 flags = 0;
  TLogFont logFont;  // in: the font shown first (CF_INITTOLOGFONTSTRUCT); out: the choice
  u16 fontType = 0;  // out: SCREEN_FONTTYPE | REGULAR_FONTTYPE
};

// A face that keeps every half-width character in one cell: a fixed-pitch
// face, or one whose ASCII characters all have the same advance (the
// Japanese faces, whose double-byte characters take two cells).
bool owl_is_fixed_pitch_face(std::string_view cp932_face);

// The choose-font common dialog over the data record, titled `title`. With
// CF_FIXEDPITCHONLY it offers only the faces owl_is_fixed_pitch_face admits
// and takes no other; with CF_SHOWHELP it has a Help button
// (kCommDlgHelpMessage to the parent). On IDOK (1) the record's logFont holds
// the choice: the face, the character height in pixels as a negative height,
// width 0, weight, italic, and the given font's other fields with
// FIXED_PITCH set in the pitch and family when the face is fixed-pitch;
// Cancel gives IDCANCEL (2).
class TChooseFontDialog {
 public:
  TChooseFontDialog(TWindow* parent, TChooseFontData& data, std::string_view title);
  virtual ~TChooseFontDialog();
  TChooseFontDialog(const TChooseFontDialog&) = delete;
  TChooseFontDialog& operator=(const TChooseFontDialog&) = delete;
  int Execute();

 private:
  TWindow* parent_;
  TChooseFontData& data_;
  std::string title_;
};
