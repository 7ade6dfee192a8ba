// The dialog frame, the dialogs' own controls and the small dialogs: each
// opens centred, with OK, Cancel and Help and mnemonic labels, validates, and
// hands its result on; the histories keep 30 entries across openings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "halv80/engine/cfg_config.h"
#include "halv80/engine/cmd_core.h"
#include "halv80/engine/cmd_watch.h"
#include "halv80/engine/co_coroutine.h"
#include "halv80/engine/run_state.h"
#include "halv80/gui/dlg_breakpoint.h"
#include "halv80/gui/dlg_codeline.h"
#include "halv80/gui/dlg_controls.h"
#include "halv80/gui/dlg_entries.h"
#include "halv80/gui/dlg_find.h"
#include "halv80/gui/dlg_histfadr.h"
#include "halv80/gui/dlg_inswatch.h"
#include "halv80/gui/dlg_load.h"
#include "halv80/gui/dlg_memadr.h"
#include "halv80/gui/dlg_mementer.h"
#include "halv80/gui/dlg_module.h"
#include "halv80/gui/dlg_options.h"
#include "halv80/gui/dlg_register.h"
#include "halv80/gui/tests/dialog_running.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/win_command.h"
#include "halv80/gui/win_frame.h"
#include "halv80/gui/win_memory.h"
#include "halv80/gui/win_register.h"
#include "halv80/gui/win_requests.h"
#include "halv80/symbols/sym_store.h"
#include "platform/host/host_file.h"
#include "platform/host/host_text.h"
#include "platform/host/host_ui.h"
#include "platform/owl/owl_app.h"
#include "platform/owl/owl_qt.h"
#include "platform/owl/owl_system.h"
#include "platform/owl/tests/owl_test_app.h"

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owl_test_app();
    for (auto& h : Frame.Histories) h.clear();
    Frame.Children.mainFrame = nullptr;
    owl_help_reset(false);
  }
  void TearDown() override {
    for (auto& h : Frame.Histories) h.clear();
  }
};

// The texts of the dialog's push buttons, and its labels with their buddies.
std::vector<std::string> button_texts(const TWindow& dialog) {
  std::vector<std::string> texts;
  for (QPushButton* b : owl_outer_widget(dialog)->findChildren<QPushButton*>()) texts.push_back(utf8(b->text()));
  return texts;
}

}  // namespace

TEST(DialogPlacementTest, ADialogIsCentredOnTheFrameAndKeptOnTheScreen) {
  const TSize screen{1000, 800};
  struct Case {
    TRect frame;
    TSize dialog;
    TPoint at;
  } cases[] = {
      {{100, 100, 701, 501}, {200, 100}, {300, 250}},  // (601 - 200) / 2 rounds toward zero
      {{-300, 10, 100, 410}, {300, 100}, {0, 160}},    // off the left edge: x 0
      {{800, 700, 1200, 900}, {300, 200}, {700, 600}}, // past the right and bottom: flush with them
      {{0, 0, 1000, 800}, {1200, 900}, {0, 0}},        // larger than the screen: at 0
  };
  for (const Case& c : cases) {
    const TRect r = dlg_centred_rect(TRect{0, 0, c.dialog.cx, c.dialog.cy}, c.frame, screen);
    EXPECT_EQ((TPoint{r.left, r.top}), c.at) << c.frame.left << "," << c.frame.top;
    EXPECT_EQ(r.Width(), c.dialog.cx);
    EXPECT_EQ(r.Height(), c.dialog.cy);
  }
}

TEST(DialogHistoryTest, PushComboHistoryMovesATextToTheTopOnceAndKeepsThirty) {
  TComboBox combo(nullptr, 100, TRect{0, 0, 100, 20}, kComboTextLimit);
  std::string buffer;
  for (int i = 0; i < 31; ++i) {
    combo.SetText("e" + std::to_string(i));
    PushComboHistory(combo, buffer);
  }
  ASSERT_EQ(combo.GetCount(), 30);
  EXPECT_EQ(combo.GetString(0), "e30");
  EXPECT_EQ(combo.GetString(29), "e1");  // the 31st distinct text pushed the oldest out
  combo.SetText("e5");
  PushComboHistory(combo, buffer);
  EXPECT_EQ(combo.GetCount(), 30);
  EXPECT_EQ(combo.GetString(0), "e5");
  EXPECT_EQ(std::count(combo.Items().begin(), combo.Items().end(), "e5"), 1);
  combo.SetText(std::string(40, 'x'));  // the field admits 29 characters
  PushComboHistory(combo, buffer);
  EXPECT_EQ(buffer, std::string(29, 'x'));
  EXPECT_EQ(combo.GetText(), buffer);
}

TEST_F(DialogTest, EveryDialogHasOkCancelAndHelpAndShowsItsMnemonics) {
  std::vector<std::string> buttons, labels;
  bool buddied = true;
  TRect placed;
  u32 help = 0;
  int answer = -1;
  when_running<BreakPointDialog>([&](BreakPointDialog& d) {
    buttons = button_texts(d);
    for (QLabel* l : owl_outer_widget(d)->findChildren<QLabel*>()) {
      labels.push_back(utf8(l->text()));
      buddied = buddied && l->buddy() != nullptr;
    }
    placed = d.GetWindowRect();
    d.helpButton->Click();
    help = owl_help_calls().empty() ? 0 : owl_help_calls().back().data;
    d.SendMessage(WM_KEYDOWN, VK_ESCAPE);  // Esc is Cancel
  });
  BreakPointDialog dialog(nullptr);
  answer = dialog.RunModal();
  EXPECT_EQ(answer, kIdCancel);
  EXPECT_EQ(buttons, (std::vector<std::string>{"ﾍﾙﾌﾟ(&H)", "ｷｬﾝｾﾙ", "了解"}));
  EXPECT_EQ(labels, (std::vector<std::string>{"ｱﾄﾞﾚｽ(&A)", "ﾊﾟｽｶｳﾝﾄ(&P)", "ｺﾏﾝﾄﾞ(&M)"}));
  EXPECT_TRUE(buddied);  // each mnemonic moves the focus to its field
  EXPECT_EQ(help, 662u);
  // with no main frame it is centred on the screen
  const TSize screen = owl_screen_size();
  EXPECT_EQ(placed.left, (screen.cx - placed.Width()) / 2);
  EXPECT_EQ(placed.top, (screen.cy - placed.Height()) / 2);
}

TEST_F(DialogTest, TheExpressionDialogLabelsItsFieldAndKeepsItsHistory) {
  for (u16 inspect : {u16(1), u16(0)}) {
    std::string caption, label, result = "old";
    when_running<InsWatchString>([&](InsWatchString& d) {
      caption = host_cp932_to_utf8(d.GetCaption());
      for (QLabel* l : owl_outer_widget(d)->findChildren<QLabel*>()) label = utf8(l->text());
      d.combo->SetText(inspect ? "total" : "count");
      d.okButton->Click();
    });
    InsWatchString dialog(nullptr, inspect, result);
    EXPECT_EQ(dialog.RunModal(), kIdOk);
    EXPECT_EQ(caption, inspect ? "ｲﾝｽﾍﾟｸﾄ設定" : "ｳｫｯﾁ設定");
    EXPECT_EQ(label, inspect ? "ｲﾝｽﾍﾟｸﾄ(&I)" : "ｳｫｯﾁ(&W)");  // shown as a mnemonic, not literally
    EXPECT_EQ(result, inspect ? "total" : "count");
  }
  EXPECT_EQ(dlg_history(DlgHistory::Expression), (std::vector<std::string>{"count", "total"}));
}

TEST_F(DialogTest, TheFindHistoryKeepsThirtyEntriesAcrossOpenings) {
  for (int i = 0; i < 31; ++i) {
    std::string text;
    u16 direction = kFindForward;
    when_running<FindDialog>([i](FindDialog& d) {
      d.combo->SetText("f" + std::to_string(i));
      d.okButton->Click();
    });
    ASSERT_TRUE(dlg_find_show(nullptr, text, direction));
    EXPECT_EQ(text, "f" + std::to_string(i));
  }
  ASSERT_EQ(dlg_history(DlgHistory::Find).size(), 30u);
  EXPECT_EQ(dlg_history(DlgHistory::Find).front(), "f30");
  // the next opening lists them, newest first
  std::vector<std::string> listed;
  when_running<FindDialog>([&](FindDialog& d) {
    listed = d.combo->Items();
    d.cancelButton->Click();
  });
  std::string text;
  u16 direction = 0;
  EXPECT_FALSE(dlg_find_show(nullptr, text, direction));
  EXPECT_EQ(listed, dlg_history(DlgHistory::Find));
}

TEST_F(DialogTest, TheFindDialogOffersTheDirectionsItsOwnerAllows) {
  struct Case {
    u16 word;
    bool backwardOffered;
    bool forwardChecked;
    u32 click;  // 0: none
    u16 after;
  } cases[] = {
      {kFindForward, true, true, 0, kFindForward},
      {0, true, false, 0, 0},
      {kFindNoBackward | kFindForward, false, true, 0, kFindForward},
      {kFindForward, true, true, 102, 0},  // clicking 先頭へ turns the search backward
      {0, true, false, 103, kFindForward},
  };
  for (const Case& c : cases) {
    bool offered = false, forwardChecked = false;
    u16 wordWhileOpen = 0xAAAA;
    std::string text = "abc";
    u16 direction = c.word;
    when_running<FindDialog>([&](FindDialog& d) {
      offered = d.backward->IsWindowEnabled();
      forwardChecked = d.forward->GetCheck() == BF_CHECKED;
      wordWhileOpen = direction;
      if (c.click == 102) d.backward->Click();
      if (c.click == 103) d.forward->Click();
      EXPECT_NE(d.backward->GetCheck(), d.forward->GetCheck());
      d.okButton->Click();
    });
    EXPECT_TRUE(dlg_find_show(nullptr, text, direction));
    EXPECT_EQ(offered, c.backwardOffered) << c.word;
    EXPECT_EQ(forwardChecked, c.forwardChecked) << c.word;
    EXPECT_EQ(wordWhileOpen, 0) << c.word;
    EXPECT_EQ(direction, c.after) << c.word;
  }
  // an empty text is a Cancel and enters no history
  std::string text;
  u16 direction = 0;
  when_running<FindDialog>([](FindDialog& d) {
    d.combo->SetText("");
    d.okButton->Click();
  });
  EXPECT_FALSE(dlg_find_show(nullptr, text, direction));
  EXPECT_EQ(std::count(dlg_history(DlgHistory::Find).begin(), dlg_history(DlgHistory::Find).end(), ""), 0);
}

TEST(DialogControlTest, TheListKeysMoveTheSelectionOnlyWithCtrl) {
  struct Case {
    u32 key;
    bool ctrl;
    u32 becomes;
  } keys[] = {
      {'C', true, VK_NEXT}, {'E', true, VK_UP}, {'R', true, VK_PRIOR}, {'X', true, VK_DOWN},
      {'X', false, 'X'},    {'G', true, 'G'},   {VK_DOWN, false, VK_DOWN},
  };
  for (const Case& k : keys) EXPECT_EQ(dlg_list_key(k.key, k.ctrl), k.becomes) << k.key << k.ctrl;

  owl_test_app();
  QNListBox list(nullptr, 100, TRect{0, 0, 100, 100});
  for (int i = 0; i < 40; ++i) list.AddString("m" + std::to_string(i));
  list.SetSelIndex(20);
  list.KeyDown('X', true);
  EXPECT_EQ(list.GetSelIndex(), 21);
  list.KeyDown('X', false);  // a plain letter moves nothing
  EXPECT_EQ(list.GetSelIndex(), 21);
  list.KeyDown('R', true);  // a page up
  EXPECT_EQ(list.GetSelIndex(), 21 - list.PageRows());
  list.KeyDown('E', true);
  EXPECT_EQ(list.GetSelIndex(), 20 - list.PageRows());
  EXPECT_FALSE(list.KeyDown(VK_ESCAPE, false)) << "Esc is the dialog's";
  EXPECT_FALSE(list.KeyDown(VK_F1, false));
}

// Keys a list does not use reach its dialog: Esc over the list cancels, as
// it does over any field (the list took every key, and the colour dialog,
// whose list has the focus as it opens, never closed on Esc); Return over it
// is the list's double click, OK.
TEST(DialogControlTest, EscOverAListCancelsItsDialogAndReturnOverItIsOk) {
  owl_test_app();
  for (const auto& [key, answer] : {std::pair{Qt::Key_Escape, kIdCancel}, std::pair{Qt::Key_Return, kIdOk}}) {
    SCOPED_TRACE(answer);
    TQNDialog dialog(nullptr, "list", 0, TSize{200, 150});
    auto* list = new QNListBox(&dialog, 100, TRect{10, 10, 190, 100});
    list->AddString("a");
    list->AddString("b");
    list->SetSelIndex(0);
    QTimer::singleShot(0, [&, key = key] {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(owl_outer_widget(*list), &press);
      // a dialog the key did not end ends with 0
      if (owl_outer_widget(dialog)->isVisible()) dialog.CloseWindow(0);
    });
    EXPECT_EQ(dialog.RunModal(), answer);
  }
}

TEST(DialogControlTest, ALockedControlStaysDisabledAndKeepsItsCheck) {
  owl_test_app();
  TCheckBox2 box(nullptr, 103, "1", TRect{0, 0, 50, 20});
  box.SetCheck(BF_CHECKED);
  box.Enable(true);
  EXPECT_TRUE(box.IsWindowEnabled());
  box.Lock();
  box.Enable(true);
  EXPECT_FALSE(box.IsWindowEnabled());
  box.UncheckUnlessLocked();
  EXPECT_EQ(box.GetCheck(), BF_CHECKED);
  EXPECT_TRUE(box.IsLocked());

  TEdit2 edit(nullptr, 109, 0, 0, 50, 20);
  edit.Enable(false);
  EXPECT_FALSE(edit.IsEnabled());
  edit.Enable(true);
  EXPECT_TRUE(edit.IsEnabled());
  edit.Lock();
  edit.Enable(true);
  EXPECT_FALSE(edit.IsEnabled());
}

TEST_F(DialogTest, TheOptionsDialogEditsTheEngineSettings) {
  const u16 savedMode = ::Run.RunModeWord, savedCpu = Cfg.CpuType, savedRegMem = Option.RegisterMemoryDisplay;
  const u16 savedCase = SymFlag.CaseSensitive;
  struct Case {
    u16 cpu;
    u16 regMem;
    bool offered;
  } cases[] = {{kCpuZ80, 1, true}, {kCpu64180, 1, false}, {kCpuKc80, 0, false}};
  for (const Case& c : cases) {
    Cfg.CpuType = c.cpu;
    Option.RegisterMemoryDisplay = c.regMem;
    ::Run.RunModeWord = 0x0031;  // mode 1, upper bits kept
    SymFlag.CaseSensitive = 1;
    bool mode1 = false, offered = false, regMemShown = false;
    when_running<TOptDlg>([&](TOptDlg& d) {
      mode1 = d.mode[1]->GetCheck() == BF_CHECKED;
      offered = d.regMem->IsWindowEnabled();
      regMemShown = d.regMem->GetCheck() == BF_CHECKED;
      d.mode[2]->Click();
      d.regMem->Click();  // refused where the box is disabled
      d.caseSense->Click();
      d.okButton->Click();
    });
    dlg_options_show(nullptr);
    EXPECT_TRUE(mode1);
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(regMemShown, c.offered && c.regMem);
    EXPECT_EQ(::Run.RunModeWord, 0x0032);
    EXPECT_EQ(Option.RegisterMemoryDisplay, c.offered ? u16(!c.regMem) : c.regMem) << c.cpu;
    EXPECT_EQ(SymFlag.CaseSensitive, 0);
  }
  ::Run.RunModeWord = savedMode;
  Cfg.CpuType = savedCpu;
  Option.RegisterMemoryDisplay = savedRegMem;
  SymFlag.CaseSensitive = savedCase;
}

TEST(DialogBreakTest, TheBreakpointOperandsAreComposedAndCut) {
  struct Case {
    std::string address, pass, command, expected;
  } cases[] = {
      {"main", "1", "", "main,1"},  // no trailing comma without a command
      {"200", "3", "R", "200,3,R"},
      {"200", std::string(40, '9'), "", "200," + std::string(29, '9')},
      {"200", "1", std::string(200, 'c'), "200,1," + std::string(121, 'c')},  // the whole cut to 127
  };
  for (const Case& c : cases) EXPECT_EQ(dlg_break_argument(c.address, c.pass, c.command), c.expected);
}

TEST_F(DialogTest, TheModuleDialogWritesTheChosenEntryOrNoChoice) {
  const RequestBlock saved = Co.Request;
  std::vector<u16> order{4, 1, 7};
  struct Case {
    int pick;      // -1: cancel
    u16 reply;
  } cases[] = {{2, 2}, {-1, kNoChoice}};
  for (const Case& c : cases) {
    Co.Request.p1 = 3u | 1u << 16;
    Co.Request.p2_ptr = order.data();
    int count = 0, selected = -1;
    when_running<ModuleDialog>([&](ModuleDialog& d) {
      count = d.list->GetCount();
      selected = d.list->GetSelIndex();
      if (c.pick < 0) {
        d.SendMessage(WM_CLOSE);
        return;
      }
      d.list->SetSelIndex(c.pick);
      d.list->DoubleClick();  // a double click is OK
    });
    ModuleDialog dialog(nullptr);
    dialog.RunModal();
    EXPECT_EQ(count, 3);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(Co.Request.p1 >> 16, c.reply);
    EXPECT_EQ(Co.Request.p1 & 0xFFFF, 3u);
  }
  Co.Request = saved;
}

TEST_F(DialogTest, TheEmulatorErrorDialogAnswersByItsButtons) {
  struct Case {
    std::function<void(THErrDlg&)> act;
    int answer;
  } cases[] = {
      {[](THErrDlg& d) { d.SendMessage(WM_COMMAND, 1); }, kErrAnswerOk},
      {[](THErrDlg& d) { d.SendMessage(WM_COMMAND, 101); }, kErrAnswerInterface},
      {[](THErrDlg& d) { d.SendMessage(WM_KEYDOWN, VK_ESCAPE); }, kErrAnswerEscape},
  };
  for (const Case& c : cases) {
    std::string shown, caption;
    QTimer::singleShot(0, [&] {
      if (THErrDlg* d = THErrDlg::Running) {
        shown = d->text->GetText();
        caption = d->GetCaption();
        c.act(*d);
      }
    });
    EXPECT_EQ(dlg_emulator_error_show(nullptr, "no board"), c.answer);
    EXPECT_EQ(shown, "no board");
    EXPECT_EQ(caption, "QUENDAR ERROR");
  }
}

TEST_F(DialogTest, MessageBoxesInJapaneseModeHaveJapaneseButtons) {
  const u16 saved = Cmd.LanguageJapanese;
  struct Case {
    u16 japanese;
    unsigned style;
    std::vector<std::string> texts;
  } cases[] = {
      {1, kBoxOkCancel, {"OK", "ｷｬﾝｾﾙ"}},
      {1, kBoxYesNo, {"はい(&Y)", "いいえ(&N)"}},
  };
  for (const Case& c : cases) {
    Cmd.LanguageJapanese = c.japanese;
    dlg_register_services();
    std::vector<std::string> texts;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      for (QAbstractButton* b : box->buttons()) texts.push_back(utf8(b->text()));
      box->reject();
    });
    owl_qt_message_box("QUENDAR", "?", c.style);
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> expected = c.texts;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts, expected) << c.style;
  }
  Cmd.LanguageJapanese = saved;
  dlg_register_services();
  RequestHooks = ServiceHooks{};
}

TEST_F(DialogTest, HelpOpensTheShippedPageAtTheTopicsSectionOrItsTop) {
  Frame.HelpFilePath = host_system_path(HALV80_HELP_PAGE);
  // every dialog here has its section; a topic without one opens the top
  struct Case {
    u32 context;
    std::string section;
  } cases[] = {{509, "ctx-509"}, {650, "ctx-650"}, {652, "ctx-652"}, {655, "ctx-655"}, {658, "ctx-658"},
               {659, "ctx-659"}, {660, "ctx-660"}, {661, "ctx-661"}, {662, "ctx-662"}, {535, "ctx-535"},
               {42, ""},         {9999, ""}};
  for (const Case& c : cases) {
    dlg_show_help(c.context);
    ASSERT_FALSE(owl_help_calls().empty());
    EXPECT_EQ(owl_help_calls().back().section, c.section) << c.context;
  }
  // the dialog's Help button asks for its own topic
  when_running<FindDialog>([](FindDialog& d) {
    d.helpButton->Click();
    d.cancelButton->Click();
  });
  std::string text;
  u16 direction = 0;
  dlg_find_show(nullptr, text, direction);
  EXPECT_EQ(owl_help_calls().back().section, "ctx-652");
  Frame.HelpFilePath.clear();
}

TEST_F(DialogTest, TheLoadDialogGivesTheChosenProgramInTheSystemsPathForm) {
  const std::string dir = std::filesystem::temp_directory_path() / ("dlg_load_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string program = dir + "/demo.hex";
  std::ofstream(program) << ":00000001FF\n";
  struct Case {
    bool choose;
    bool loaded;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    TOpenSaveData data;
    data.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    data.filter = "HEX (*.hex)|*.hex|";
    data.initialDir = host_system_path(dir);
    bool seen = false;
    QTimer::singleShot(0, [&] {
      TFileOpenDialog* d = TFileOpenDialog::Running;
      if (!d) return;
      seen = true;
      if (c.choose) d->Choose(program);
      else d->Cancel();
    });
    EXPECT_EQ(dlg_load_show(nullptr, data), c.loaded);
    EXPECT_TRUE(seen);
    if (c.loaded) {
      EXPECT_EQ(data.fileName, host_system_path(program));
    }
  }
  std::filesystem::remove_all(dir);
}

// The buttons of the frame are made before a dialog's own controls, yet the
// dialog opens with its first field taking the keys: the user types the
// search text or the address at once, and Enter then runs OK.
TEST_F(DialogTest, ADialogOpensWithItsFirstFieldTakingTheKeys) {
  QWidget* focused = nullptr;
  QWidget* field = nullptr;
  when_running<FindDialog>([&](FindDialog& d) {
    focused = owl_outer_widget(d)->window()->focusWidget();  // the window's own, active or not
    field = owl_outer_widget(*d.combo);
    d.cancelButton->Click();
  });
  std::string text;
  u16 direction = kFindForward;
  dlg_find_show(nullptr, text, direction);
  ASSERT_NE(field, nullptr);
  ASSERT_NE(focused, nullptr);
  EXPECT_TRUE(focused == field || field->isAncestorOf(focused)) << focused->metaObject()->className();
  focused = field = nullptr;
  when_running<BreakPointDialog>([&](BreakPointDialog& d) {
    focused = owl_outer_widget(d)->window()->focusWidget();
    field = owl_outer_widget(*d.address);
    d.cancelButton->Click();
  });
  BreakPointDialog dialog(nullptr);
  dialog.RunModal();
  ASSERT_NE(field, nullptr);
  ASSERT_NE(focused, nullptr);
  EXPECT_TRUE(focused == field || field->isAncestorOf(focused)) << focused->metaObject()->className();
}

namespace {

// Tab in a dialog's one-line field moves to the next control, Shift+Tab back
// to the field; neither is typed into the text.
TEST_F(DialogTest, TabMovesFromAOneLineFieldToTheNextControl) {
  std::string pass_text;
  QWidget* after_tab = nullptr;
  QWidget* after_backtab = nullptr;
  QWidget* pass = nullptr;
  QWidget* command = nullptr;
  when_running<BreakPointDialog>([&](BreakPointDialog& d) {
    pass = owl_outer_widget(*d.pass);
    command = owl_outer_widget(*d.command);
    d.pass->SetText("3");
    pass->setFocus();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(pass, &tab);
    after_tab = pass->window()->focusWidget();
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(after_tab, &backtab);
    after_backtab = pass->window()->focusWidget();
    pass_text = d.pass->GetText();
    d.cancelButton->Click();
  });
  BreakPointDialog dialog(nullptr);
  dialog.RunModal();
  EXPECT_EQ(pass_text, "3");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(after_tab, command);
  EXPECT_EQ(after_backtab, pass);
}

}  // namespace

// ---------------------------------------------------------------- Tab order

namespace {

// The frame's buttons are made before a dialog's own fields; Tab still goes
// through the fields in their order on the form and then to OK, Cancel and
// Help. Every dialog of the frame, opened over the running program (the
// memory and register windows own theirs).
class DialogTabTest : public GuiBoardTest {
 protected:
  void InstallChildren() override {
    GuiBoardTest::InstallChildren();
    win_register_data_windows();
  }
};

// The dialog's control that holds `focus` (a combo box holds its edit field).
TWindow* control_at(const TQNDialog& d, const QWidget* focus) {
  for (TWindow* c : d.Children()) {
    const QWidget* w = owl_outer_widget(*c);
    if (w && focus && (w == focus || w->isAncestorOf(focus))) return c;
  }
  return nullptr;
}

// The ids of the controls that Tab reaches from the dialog's control `first`
// once round, `first` included, in the order reached: 0 where the focus
// left the dialog's controls (and the walk ends).
std::vector<u32> tab_round(TQNDialog& d, u32 first) {
  std::vector<u32> ids;
  TWindow* start = nullptr;
  for (TWindow* c : d.Children())
    if (c->GetId() == first) start = c;
  if (!start) return ids;
  owl_outer_widget(*start)->setFocus(Qt::TabFocusReason);
  QWidget* window = owl_outer_widget(d);
  for (int step = 0; step < 64; ++step) {
    QWidget* focus = window->focusWidget();
    TWindow* at = control_at(d, focus);
    if (!at) {
      ids.push_back(0);
      break;
    }
    if (step > 0 && at == start) break;
    ids.push_back(at->GetId());
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(focus, &tab);
  }
  return ids;
}

void press(QWidget* w, Qt::Key key) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace

// Each dialog opens with the keys in its first field (the first text field
// or list, else the first control); Tab from there goes through its fields
// in their order on the form (top to bottom, and left to right along a row
// or from column to column), then OK, Cancel and Help, then round to the
// first field again. Fields a dialog opens with disabled are passed over;
// the event, break and tool-bar dialogs are walked once more with every
// control enabled, so that their whole forms are in order. Then Enter in the
// first field is OK (with a text typed where OK needs one), and Esc cancels
// a dialog that is still open.
TEST_F(DialogTabTest, TabGoesThroughADialogsFieldsInFormOrderThenItsButtons) {
  RunApp([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    auto* memory = dynamic_cast<TMemoryWindow*>(Frame.Children.windows[kChildMemory]);
    auto* registers = dynamic_cast<TRegWindow*>(Frame.Children.windows[kChildRegister]);
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(registers, nullptr);
    TWindow* frame = app.frame;
    std::string text, result;
    u16 direction = kFindForward;
    u32 frame_number = 0;
    const struct Case {
      const char* name;
      std::function<int()> run;
      bool all_enabled;      // every control enabled before the walk
      std::vector<u32> tab;  // from the first field once round; the first is where it opens
      const char* typed;     // typed into the field before Enter, or nothing
      int enter;             // how Enter ends the dialog: 0, it stays open (then Esc cancels)
    } cases[] = {
        {"breakpoint", [&] { return BreakPointDialog(frame).RunModal(); }, false, {100, 101, 102, 1, 2, 9}, "200",
         kIdOk},
        {"find", [&] { return FindDialog(frame, text, direction).RunModal(); }, false, {100, 102, 103, 1, 2, 9}, "abc",
         kIdOk},
        {"options", [&] { return TOptDlg(frame).RunModal(); }, false, {103, 102, 101, 104, 105, 1, 2, 9}, nullptr,
         kIdOk},
        // no module to choose: OK waits for a choice
        {"module", [&] { return ModuleDialog(frame).RunModal(); }, false, {100, 1, 2, 9}, nullptr, 0},
        {"frame number", [&] { return HistFadrDialog(frame, frame_number).RunModal(); }, false, {100, 1, 2, 9}, "0",
         kIdOk},
        {"watch", [&] { return InsWatchString(frame, 0, result).RunModal(); }, false, {101, 1, 2, 9}, "total", kIdOk},
        {"code line", [&] { return CodeLineDialog(frame).RunModal(); }, false, {101, 1, 2, 9}, "200", kIdOk},
        {"register", [&] { return RegSetDialog(registers).RunModal(); }, false, {100, 1, 2, 9}, nullptr, kIdOk},
        {"flags", [&] { return FlgSetDialog(registers).RunModal(); }, false,
         {20, 21, 22, 23, 24, 26, 27, 30, 31, 32, 34, 36, 37, 1, 2, 9}, nullptr, kIdOk},
        // no line to choose: OK waits for one
        {"history", [&] { return HistSymExtDialog(frame, true).RunModal(); }, false, {100, 1, 2, 9}, nullptr, 0},
        {"memory address", [&] { return MemAdrDialog(*memory).RunModal(); }, false, {100, 101, 1, 2, 9}, "9100",
         kIdOk},
        // OK stays open (for the next entry; here it refuses the empty address)
        {"memory data", [&] { return MemEnterDialog(*memory).RunModal(); }, false, {102, 100, 1, 2, 9}, "12", 0},
        {"colours", [&] { return SetupColorDialog(frame).RunModal(); }, false, {103, 100, 101, 102, 1, 2, 9}, nullptr,
         kIdOk},
        {"tool bar", [&] { return TCustomDialog(frame).RunModal(); }, false, {101, 104, 103, 102, 1, 2, 9}, nullptr,
         kIdOk},
        {"tool bar, all", [&] { return TCustomDialog(frame).RunModal(); }, true,
         {101, 104, 105, 106, 107, 103, 102, 1, 2, 9}, nullptr, kIdOk},
        {"event", [&] { return TTrgDlg(frame, 0).RunModal(); }, false, {129, 1, 2, 9, 101, 104, 112, 117}, nullptr,
         kIdOk},
        {"event, all", [&] { return TTrgDlg(frame, 0).RunModal(); }, true,
         {101, 104, 106, 107, 108, 109, 110, 111, 112, 114, 115, 117, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128,
          129, 1, 2, 9},
         nullptr, kIdOk},
        {"break", [&] { return TBHDlg(frame).RunModal(); }, false,
         {100, 103, 101, 104, 102, 105, 106, 107, 108, 111, 112, 120, 121, 128, 1, 2, 9}, nullptr, kIdOk},
        {"break, all", [&] { return TBHDlg(frame).RunModal(); }, true,
         {100, 103, 101, 104, 102, 105, 106, 107, 108, 109, 111, 113, 112, 114, 116, 117, 118, 120, 121, 123, 124, 125,
          126, 128, 129, 130, 131, 132, 1, 2, 9},
         nullptr, kIdOk},
        {"trace", [&] { return TRTMDlg(frame).RunModal(); }, false,
         {100, 101, 102, 116, 117, 118, 120, 121, 123, 124, 125, 128, 1, 2, 9}, nullptr, kIdOk},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<u32> walked;
      u32 opened_on = 0;
      int open_after_enter = -1;
      bool opened = false;
      when_running<TQNDialog>(opened, [&](TQNDialog& d) {
        QWidget* window = owl_outer_widget(d);
        QWidget* first = window->focusWidget();
        if (TWindow* at = control_at(d, first)) opened_on = at->GetId();
        if (c.all_enabled)
          for (TWindow* w : d.Children()) owl_enable_window(*w, true);
        walked = tab_round(d, c.tab.front());
        if (!first) return d.CloseWindow(-1);
        first->setFocus();
        for (const char* t = c.typed; t && *t; ++t) {
          QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(*t)));
          QApplication::sendEvent(first, &key);
        }
        press(first, Qt::Key_Return);
        open_after_enter = window->isVisible();
        Co.PendingError = 0;  // a refusal's error, which the next tick would show
        if (window->isVisible()) press(window->focusWidget(), Qt::Key_Escape);
        if (window->isVisible()) d.CloseWindow(-1);
      });
      const int answer = c.run();
      ASSERT_TRUE(opened);
      if (!c.all_enabled) {
        EXPECT_EQ(opened_on, c.tab.front());
      }
      EXPECT_EQ(walked, c.tab);
      EXPECT_EQ(open_after_enter, c.enter == 0);
      EXPECT_EQ(answer, c.enter == 0 ? kIdCancel : c.enter);
    }
  });
}
