// The colour, event, hardware-break and trace dialogs: each opens centred,
// validates what it was given, and hands its result on (to the windows'
// layout records, which the project file keeps, or to the engine as EV, BH
// and RTM lines); a hardware break set in the dialogs stops the demo where
// the same break typed in the command window does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTabBar>
#include <QThread>
#include <QTimer>

#include <functional>
#include <set>
#include <string>

#include "halv80/engine/brk_events.h"
#include "halv80/engine/brk_hardware.h"
#include "halv80/engine/brk_table.h"
#include "halv80/engine/cfg_config.h"
#include "halv80/engine/run_state.h"
#include "halv80/gui/app_heartbeat.h"
#include "halv80/gui/dlg_entries.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/win_mdi.h"
#include "platform/host/host_text.h"
#include "platform/owl/owl_dc.h"
#include "platform/owl/owl_qt.h"

namespace {

template <class D>
std::string DebugText(D& d) {
  if constexpr (std::is_same_v<D, TTrgDlg>) {
    std::string s;
    for (u16 n = 0; n < 3; ++n) s += dlg_event_line(u16(n + 1), d.records[n]) + " | ";
    return s;
  } else {
    return {};
  }
}

// Runs `act` on the dialog of class D being run, once its loop has started.
template <class D>
void when_running_to_close(std::function<void(D&)> act) {
  QTimer::singleShot(0, [act] {
    auto* d = dynamic_cast<D*>(TQNDialog::Running);
    if (d == nullptr) {
      ADD_FAILURE() << "no such dialog runs";
      if (TQNDialog::Running) TQNDialog::Running->CloseWindow(kIdCancel);
      return;
    }
    act(*d);
    // every act ends with the button that should close the dialog
    if (TQNDialog::Running == d && d->IsWindowVisible()) {
      ADD_FAILURE() << "the dialog stayed open" << (Boxes.empty() ? "" : ": " + Boxes.back()) << " error " << Co.PendingError << " " << DebugText(*d);
      d->CloseWindow(kIdCancel);
    }
  });
}

// The dialog stands where the frame rule puts it.
void expect_centred(TWindow& dialog) {
  const TRect r = dialog.GetWindowRect();
  const TRect want = dlg_centre_on_main(r);
  EXPECT_EQ(r.left, want.left);
  EXPECT_EQ(r.top, want.top);
}

std::string utf8(std::string_view cp932) { return host_cp932_to_utf8(cp932); }

}  // namespace

TEST(InstrumentDialogRulesTest, ListEntriesScrollStepsClockNamesAndTimeOuts) {
  // the colour list: title and text of a window side by side, the line number last
  const struct {
    int entry;
    u16 window, part;
  } entries[] = {{0, 0, 0}, {1, 0, 1}, {17, 8, 1}, {22, 11, 0}, {23, 11, 1}, {24, 11, 2}};
  for (const auto& e : entries) {
    SCOPED_TRACE(e.entry);
    const ColourChoice c = dlg_colour_choice(e.entry);
    EXPECT_EQ(c.window, e.window);
    EXPECT_EQ(c.part, e.part);
  }
  const struct {
    int from;
    u32 code;
    int thumb, to;
  } steps[] = {{10, SB_PAGEUP, 0, 0},      {255, SB_LINEDOWN, 0, 255}, {0, SB_LINEUP, 0, 0},
               {250, SB_PAGEDOWN, 0, 255}, {100, SB_PAGEDOWN, 0, 116}, {100, SB_THUMBTRACK, 37, 37},
               {100, SB_THUMBPOSITION, 300, 255}, {100, SB_TOP, 0, 0}, {100, SB_BOTTOM, 0, 255},
               {100, SB_ENDSCROLL, 7, 100}};
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << s.from << " code " << s.code);
    EXPECT_EQ(dlg_colour_step(s.from, s.code, s.thumb), s.to);
  }
  EXPECT_EQ(dlg_clock_name(160), "EXT");
  EXPECT_EQ(dlg_clock_name(0x20), "EXT");
  EXPECT_EQ(dlg_clock_name(64), "INT");
  EXPECT_EQ(dlg_clock_name(128), "SEQ");
  EXPECT_EQ(dlg_clock_name(0x15), "@1X1X1");
  EXPECT_EQ(dlg_timeout_digits("100 us"), "100");
  EXPECT_EQ(dlg_timeout_digits("020s000m000u  "), "020000000");
  EXPECT_EQ(dlg_timeout_digits("0s000m100u0  "), "0000100");
}

TEST(InstrumentDialogRulesTest, EventLinesWriteEachPartAsEvReadsIt) {
  EventRecord e;
  e.address_start = e.address_end = 0x1000;
  e.address_mask = 0xFFFFFF;
  e.pass_count = 1;
  EXPECT_EQ(dlg_event_line(2, e), "2 A =00001000,D =,S =,U =@xxxx_xxxx_xxxx_xxxx,C=1");
  e.address_mask = 0;  // no address condition: nothing between "A =" and ",D"
  EXPECT_EQ(dlg_event_line(1, e), "1 A =,D =,S =,U =@xxxx_xxxx_xxxx_xxxx,C=1");
  e.address_mask = 0xFFFFFF;
  e.address_negate = 1;
  e.address_start = 0x2000;
  e.address_end = 0x2FFF;
  e.data_negate = 1;
  e.data_value = 0x40;
  e.data_mask = 0xF0;
  e.kind = kKindMw;
  e.status_value = 0x12;
  e.status_mask = 0x1F;
  e.pass_count = 300;
  EXPECT_EQ(dlg_event_line(3, e), "3 A!=00002000,00002fff,D!=4x,S =MW,U =@xxxx_xxxx_xxx1_0010,C=300");
}

// ---------------------------------------------------------------- colours

namespace {

class ColourDialogTest : public GuiAppTest {
 protected:
  void SetUp() override {
    GuiAppTest::SetUp();
    UseScriptedCommandSide();
    folder.Write("qqn80.qpj", project_text());
    TextWindows();
  }
  static void TextWindows() {
    for (u16 i : {kChildMemo, kChildCommand, kChildCode, kChildCode1}) win_set_child_factory(i, make_code_window);
    AppDialogs.colourDialog = [](TWindow& parent) { dlg_colour_show(&parent); };
  }
  // Opens the colour dialog from the main menu and does `act` in it.
  static void Colours(TMDIApp& app, std::function<void(SetupColorDialog&)> act) {
    when_running_to_close<SetupColorDialog>(std::move(act));
    EXPECT_TRUE(app.frame->RouteCommand(400));
  }
  // The colours a sample's column shows from top to bottom, at x.
  static std::set<COLORREF> SampleColumn(SetupColorDialog& d, int x) {
    d.sample->UpdateWindow();
    TDC dc(*d.sample);
    std::set<COLORREF> seen;
    for (int y = 0; y < d.sample->GetClientRect().bottom - 1; ++y) seen.insert(dc.GetPixel(x, y) & 0xFFFFFF);
    return seen;
  }
};

}  // namespace

// Under each bar the component's value in numbers: the chosen colour's at
// opening and at each choice in the list, following every step of the bars,
// and the stored colour's again at the next opening.
TEST_F(ColourDialogTest, TheNumbersShowTheChosenColoursComponentsAndFollowTheBars) {
  RunApp([&](TMDIApp& app) {
    auto& layout = Frame.Children.layout;
    layout[kChildWatch].backgroundColour = i32(owl_rgb(255, 255, 255));
    layout[kChildWatch].textColour = i32(owl_rgb(1, 2, 3));
    const auto numbers = [](SetupColorDialog& d) {
      std::string n;
      for (TStatic* v : d.values) n += (n.empty() ? "" : " ") + v->GetText();
      return n;
    };
    const auto shown = [&](COLORREF c) {
      return std::to_string(owl_red(c)) + " " + std::to_string(owl_green(c)) + " " + std::to_string(owl_blue(c));
    };
    win_activate_child(kChildCode);
    Colours(app, [&](SetupColorDialog& d) {
      EXPECT_EQ(numbers(d), shown(COLORREF(layout[kChildCode].backgroundColour)));
      d.list->SetSelIndex(1);  // Watch Text
      d.CmList();
      EXPECT_EQ(numbers(d), "1 2 3");
      d.list->SetSelIndex(0);  // Watch Window
      d.CmList();
      EXPECT_EQ(numbers(d), "255 255 255");
      const struct {
        u32 bar, code;
        int thumb;
        const char* numbers;
      } steps[] = {
          {100, SB_LINEUP, 0, "254 255 255"},   {100, SB_PAGEUP, 0, "238 255 255"},
          {101, SB_THUMBTRACK, 77, "238 77 255"}, {102, SB_TOP, 0, "238 77 0"},
          {102, SB_LINEDOWN, 0, "238 77 1"},
      };
      for (const auto& s : steps) {
        d.Scroll(s.bar, s.code, s.thumb);
        EXPECT_EQ(numbers(d), s.numbers) << s.bar << " " << s.code;
      }
      // the user's own step on the red bar
      auto* red = qobject_cast<QScrollBar*>(owl_outer_widget(*d.bars[0]));
      ASSERT_NE(red, nullptr);
      red->triggerAction(QAbstractSlider::SliderPageStepAdd);
      EXPECT_EQ(numbers(d), "254 77 1");
      d.okButton->Click();
    });
    EXPECT_EQ(COLORREF(layout[kChildWatch].backgroundColour), owl_rgb(254, 77, 1));
    win_activate_child(kChildCommand);
    Colours(app, [&](SetupColorDialog& d) {
      d.list->SetSelIndex(0);
      d.CmList();
      EXPECT_EQ(numbers(d), "254 77 1");
      d.cancelButton->Click();
    });
  });
}

TEST_F(ColourDialogTest, TheDialogEditsACopyWithALiveSampleAndOkWritesTheCodeColoursToItsNeighbours) {
  RunApp([&](TMDIApp& app) {
    auto& layout = Frame.Children.layout;
    const auto before = layout;
    // Code1 active: the dialog opens on the code window's own entry
    win_activate_child(kChildCode1);
    Colours(app, [&](SetupColorDialog& d) {
      expect_centred(d);
      ASSERT_EQ(d.list->GetCount(), kColourEntries);
      EXPECT_EQ(d.list->GetString(0), "Watch Window");
      EXPECT_EQ(d.list->GetString(1), "Watch Text");
      EXPECT_EQ(d.list->GetString(22), "Code Window");
      EXPECT_EQ(d.list->GetString(23), "Code Text");
      EXPECT_EQ(d.list->GetString(24), "Code Line No.");
      EXPECT_EQ(d.list->GetSelIndex(), 22);
      EXPECT_EQ(d.window, kChildCode);
      EXPECT_EQ(d.bars[0]->GetPosition(), owl_red(COLORREF(before[kChildCode].backgroundColour)));
      // the background to (16, 0, 255) in steps, and the sample shows it at once
      d.Scroll(100, SB_TOP, 0);
      d.Scroll(100, SB_PAGEDOWN, 0);
      d.Scroll(101, SB_TOP, 0);
      d.Scroll(102, SB_BOTTOM, 0);
      d.Scroll(102, SB_LINEDOWN, 0);
      EXPECT_EQ(COLORREF(d.Copy()[kChildCode].backgroundColour), owl_rgb(16, 0, 255));
      EXPECT_EQ(layout[kChildCode].backgroundColour, before[kChildCode].backgroundColour);  // only the copy
      const int x = d.sample->GetClientRect().right - 3;
      std::set<COLORREF> column = SampleColumn(d, x);
      EXPECT_TRUE(column.count(owl_rgb(16, 0, 255))) << "the rows' background";
      EXPECT_TRUE(column.count(~owl_rgb(16, 0, 255) & 0xFFFFFF)) << "the third row inverted";
      // the line-number colour, through the list
      d.list->SetSelIndex(24);
      d.CmList();
      EXPECT_EQ(d.part, 2);
      d.Scroll(101, SB_THUMBTRACK, 200);
      // the user's page step on the bar itself: the value follows and the bar shows it
      auto* green = qobject_cast<QScrollBar*>(owl_outer_widget(*d.bars[1]));
      ASSERT_NE(green, nullptr);
      green->triggerAction(QAbstractSlider::SliderPageStepAdd);
      EXPECT_EQ(d.bars[1]->GetPosition(), 216);
      EXPECT_EQ(green->value(), 216);
      for (int i = 0; i < 3; ++i) green->triggerAction(QAbstractSlider::SliderPageStepAdd);
      EXPECT_EQ(green->value(), 255);  // 216 + 3 x 16 stops at the end
      EXPECT_EQ(d.bars[1]->GetPosition(), 255);
      d.Scroll(101, SB_THUMBTRACK, 200);
      d.okButton->Click();
    });
    const COLORREF lineNo = COLORREF(layout[kChildCode].highlightColour);
    EXPECT_EQ(owl_green(lineNo), 200);
    EXPECT_EQ(COLORREF(layout[kChildCode].backgroundColour), owl_rgb(16, 0, 255));
    // the code window's colours go to Code1, its line numbers to History and Command
    EXPECT_EQ(layout[kChildCode1].backgroundColour, layout[kChildCode].backgroundColour);
    EXPECT_EQ(layout[kChildCode1].textColour, layout[kChildCode].textColour);
    for (u16 i : {kChildCode1, kChildHistory, kChildCommand}) EXPECT_EQ(COLORREF(layout[i].highlightColour), lineNo) << i;
    EXPECT_EQ(layout[kChildWatch].backgroundColour, before[kChildWatch].backgroundColour);

    // code colours edited, then another entry chosen before OK: only the
    // entry's own record changes, the code window's neighbours keep theirs
    const auto kept = layout;
    Colours(app, [&](SetupColorDialog& d) {
      d.list->SetSelIndex(23);
      d.CmList();
      d.Scroll(100, SB_BOTTOM, 0);
      d.list->SetSelIndex(0);
      d.CmList();
      EXPECT_EQ(d.window, kChildWatch);
      d.Scroll(101, SB_BOTTOM, 0);
      d.okButton->Click();
    });
    EXPECT_EQ(owl_green(COLORREF(layout[kChildWatch].backgroundColour)), 255);
    EXPECT_EQ(owl_red(COLORREF(layout[kChildCode].textColour)), 255);
    EXPECT_EQ(layout[kChildCode1].textColour, kept[kChildCode1].textColour);
    EXPECT_EQ(layout[kChildHistory].highlightColour, kept[kChildHistory].highlightColour);

    // Cancel after changes: every colour as it was
    const auto again = layout;
    Colours(app, [&](SetupColorDialog& d) {
      d.Scroll(100, SB_TOP, 0);
      d.Scroll(102, SB_TOP, 0);
      d.cancelButton->Click();
    });
    for (u16 i = 0; i < kColourRecords; ++i) {
      EXPECT_EQ(layout[i].backgroundColour, again[i].backgroundColour) << i;
      EXPECT_EQ(layout[i].textColour, again[i].textColour) << i;
      EXPECT_EQ(layout[i].highlightColour, again[i].highlightColour) << i;
    }
    // the inspect entry with no inspect window: stored, nothing to repaint
    Colours(app, [&](SetupColorDialog& d) {
      d.list->SetSelIndex(2 * kChildInspect + 1);
      d.CmList();
      d.Scroll(100, SB_THUMBPOSITION, 77);
      d.okButton->Click();
    });
    EXPECT_EQ(owl_red(COLORREF(layout[kChildInspect].textColour)), 77);
    Frame.ExitWithoutAsking = 1;
    EXPECT_TRUE(app.frame->CanClose());
  });
  // a restart reads the colours back from the project file
  const COLORREF code = owl_rgb(16, 0, 255);
  frame_reset_state();
  app_reset_state();
  reset_engine_state();
  gui_set_script({ScriptStep::WaitKey()});
  TextWindows();
  RunApp([&](TMDIApp&) {
    EXPECT_EQ(COLORREF(Frame.Children.layout[kChildCode].backgroundColour), code);
    EXPECT_EQ(COLORREF(Frame.Children.layout[kChildCode1].backgroundColour), code);
    EXPECT_EQ(owl_green(COLORREF(Frame.Children.layout[kChildWatch].backgroundColour)), 255);
    EXPECT_EQ(owl_red(COLORREF(Frame.Children.layout[kChildInspect].textColour)), 77);
  });
}

// ---------------------------------------------------------------- events, BH and RTM

namespace {

class InstrumentDialogTest : public GuiBoardTest {
 protected:
  static TMainWindow& Command() { return *static_cast<TMainWindow*>(Frame.Children.commandWindow); }
  // Heartbeat ticks until `done` or 10 s: the board runs beside the host.
  static bool TickUntil(TMDIApp& app, const std::function<bool()>& done) {
    auto* code = Frame.Children.windows[kChildCode];
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10000) {
      app.IdleAction();
      if (code) code->SendMessage(WM_TIMER, kHeartbeatTimerId);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(2);
    }
    return done();
  }
  static bool Stopped() { return (::Run.ExecutionState & kExecRunning) == 0; }
  static u8 BreakFlags() { return brk_trace_settings().breakSetup[0]; }
  static u8 TraceFlags() { return brk_trace_settings().traceSetup[0]; }
};

}  // namespace

// The event (pass count 3 on writes to total) and the break typed as EV and
// BH, then set in the dialogs: both runs of the demo stop at one place.
TEST_F(InstrumentDialogTest, AHardwareBreakSetInTheDialogsStopsTheDemoWhereTheTypedOneDoes) {
  bool ran = false;
  RunApp([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    ASSERT_NE(::Run.TraceHwLevel, 0);
    TMainWindow& cmd = Command();
    Type(cmd, "L demo\r");
    Type(cmd, "EV 1,A=_total,S=MW,C=3\r");
    Type(cmd, "BH 1\r");
    const EventRecord typed = brk_get_event(1);
    Type(cmd, "PC=start\r");
    ui_post_run_action(RunAction::Go);
    ASSERT_TRUE(TickUntil(app, [] { return Stopped() && ::Run.Regs.pc != 0x200; })) << Cells(cmd);
    const u16 typedStop = ::Run.Regs.pc;
    ASSERT_GT(typedStop, 0x200);  // inside the program, after the third write
    ASSERT_LT(typedStop, 0x29A);
    Type(cmd, "BHD *\r");
    Type(cmd, "EV 1,A=,S=,C=1\r");
    ASSERT_EQ(BreakFlags(), 0);
    ASSERT_EQ(brk_get_event(1).address_mask, 0u);

    // the same through the dialogs, over the program loaded afresh; events 2
    // and 3 were never set (pass count 0) and go out with a pass count of 1
    ASSERT_EQ(brk_get_event(2).pass_count, 0);
    Type(cmd, "L demo\r");
    when_running_to_close<TTrgDlg>([](TTrgDlg& d) {
      expect_centred(d);
      EXPECT_EQ(d.tab->GetSel(), 0);
      d.addressCheck->Click();
      EXPECT_EQ(d.comparison[0]->GetCheck(), BF_CHECKED);  // "==" comes with the address
      EXPECT_FALSE(d.end->IsEnabled());
      d.start->SetText("_total");
      d.statusCheck->Click();
      d.kind[kKindMw - 1]->Click();
      d.pass->SetText("3");
      d.okButton->Click();
    });
    ASSERT_TRUE(dlg_event_show(app.frame, 0)) << (Boxes.empty() ? "" : Boxes.front());
    const EventRecord set = brk_get_event(1);
    EXPECT_EQ(set.address_start, typed.address_start);
    EXPECT_EQ(set.address_end, typed.address_end);
    EXPECT_EQ(set.address_mask, typed.address_mask);
    EXPECT_EQ(set.kind, typed.kind);
    EXPECT_EQ(set.status_value & set.status_mask, typed.status_value & typed.status_mask);
    EXPECT_EQ(set.status_mask, typed.status_mask);
    EXPECT_EQ(set.pass_count, 3);
    EXPECT_EQ(brk_get_event(2).pass_count, 1);
    when_running_to_close<TBHDlg>([](TBHDlg& d) {
      expect_centred(d);
      EXPECT_EQ(utf8(d.GetCaption()), "ﾊｰﾄﾞｳｪｱﾌﾞﾚｰｸの設定");
      EXPECT_EQ(d.summary[0]->GetText(), brk_event_address_text(1));  // event 1's summary
      EXPECT_EQ(d.summary[3]->GetText(), "3");
      d.conditions[0]->Click();
      d.okButton->Click();
    });
    ASSERT_TRUE(dlg_hardware_break_show(app.frame));
    EXPECT_EQ(BreakFlags(), kSelEv1);
    Type(cmd, "PC=start\r");
    ui_post_run_action(RunAction::Go);
    ASSERT_TRUE(TickUntil(app, [] { return Stopped() && ::Run.Regs.pc != 0x200; })) << Cells(cmd);
    EXPECT_EQ(::Run.Regs.pc, typedStop) << Cells(cmd);

    // opened again, the dialog shows the address by its symbol, which reads
    // back as the same address; the status check box off takes the cycle
    // kind away with the status bits
    when_running_to_close<TTrgDlg>([](TTrgDlg& d) {
      EXPECT_EQ(d.start->GetText(), brk_format_address(brk_get_event(1).address_start, 1));
      EXPECT_EQ(d.kind[kKindMw - 1]->GetCheck(), BF_CHECKED);
      d.statusCheck->Click();
      d.okButton->Click();
    });
    ASSERT_TRUE(dlg_event_show(app.frame, 0));
    EXPECT_EQ(brk_get_event(1).address_start, typed.address_start);
    EXPECT_EQ(brk_get_event(1).kind, 0);
    EXPECT_EQ(brk_get_event(1).status_mask, 0u);
    EXPECT_EQ(brk_get_event(1).pass_count, 3);
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  });
  EXPECT_TRUE(ran);
}

TEST_F(InstrumentDialogTest, TheEventDialogRefusesBadFieldsAndKeepsItsTabAndRecords) {
  RunApp([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TMainWindow& cmd = Command();
    Type(cmd, "EV 2,A=3000,D=5X,C=4\r");
    const EventRecord before = brk_get_event(2);
    // a kind the processor lacks stays disabled, whatever 117 says
    const CycleStatus inta = Cfg.Cycles[kKindInta - 1];
    Cfg.Cycles[kKindInta - 1].mask = 0;
    when_running_to_close<TTrgDlg>([&](TTrgDlg& d) {
      EXPECT_EQ(d.tab->GetSel(), 1);
      EXPECT_EQ(d.addressCheck->GetCheck(), BF_CHECKED);
      EXPECT_EQ(d.data->GetText(), "5x");
      EXPECT_EQ(d.pass->GetText(), "4");
      d.statusCheck->Click();
      EXPECT_FALSE(d.kind[kKindInta - 1]->IsWindowEnabled());
      EXPECT_TRUE(d.kind[kKindMr - 1]->IsWindowEnabled());
      // another kind fills the status with its own; the same again keeps the typing
      d.kind[kKindMr - 1]->Click();
      const CycleStatus& mr = Cfg.Cycles[kKindMr - 1];
      EXPECT_EQ(d.status->GetText(), brk_masked_status_text(mr.value, mr.mask));
      d.status->SetText("@1xxx_xxxx_xxxx_xxxx");
      d.kind[kKindMr - 1]->Click();
      EXPECT_EQ(d.status->GetText(), "@1xxx_xxxx_xxxx_xxxx");
      d.statusCheck->Click();  // off again
      // a range whose end lies before its start: refused, the tab stays
      d.comparison[2]->Click();
      EXPECT_TRUE(d.end->IsEnabled());
      d.start->SetText("2000");
      d.end->SetText("1000");
      qobject_cast<QTabBar*>(owl_outer_widget(*d.tab))->setCurrentIndex(0);  // the user's click on the tab
      EXPECT_EQ(d.tab->GetSel(), 1);
      EXPECT_EQ(qobject_cast<QTabBar*>(owl_outer_widget(*d.tab))->currentIndex(), 1);
      EXPECT_EQ(d.current, 1);
      ASSERT_EQ(Boxes.size(), 1u);
      EXPECT_EQ(Boxes[0], "QUENDAR ERROR|\n アドレス指定が誤りです");
      EXPECT_EQ(d.records[1].address_start, before.address_start);
      // a pass count of 0: refused on OK, the dialog stays
      d.pass->SetText("0");
      d.okButton->Click();
      ASSERT_EQ(Boxes.size(), 2u);
      EXPECT_EQ(Boxes[1], "QUENDAR ERROR|\n データ指定が誤りです");
      EXPECT_EQ(TQNDialog::Running, &d);
      d.cancelButton->Click();
    });
    EXPECT_FALSE(dlg_event_show(app.frame, 1));
    Cfg.Cycles[kKindInta - 1] = inta;
    const EventRecord after = brk_get_event(2);
    EXPECT_EQ(after.address_start, before.address_start);
    EXPECT_EQ(after.pass_count, before.pass_count);
    EXPECT_EQ(after.data_mask, before.data_mask);
    Boxes.clear();

    // edits on two tabs both reach their EV lines; the radix does not matter
    Cmd.Radix = 10;
    when_running_to_close<TTrgDlg>([](TTrgDlg& d) {
      d.tab->Choose(2);
      d.addressCheck->Click();
      d.start->SetText("0x4000");
      d.tab->Choose(0);
      d.dataCheck->Click();
      d.data->SetText("@1x0x_0001");
      d.dataNot->Click();
      d.okButton->Click();
    });
    EXPECT_TRUE(dlg_event_show(app.frame, 0));
    Cmd.Radix = 16;
    EXPECT_EQ(brk_get_event(3).address_start, 0x4000u);
    EXPECT_EQ(brk_get_event(1).data_value, 0x81u);
    EXPECT_EQ(brk_get_event(1).data_mask, 0xAFu);
    EXPECT_EQ(brk_get_event(1).data_negate, 1);
    EXPECT_EQ(brk_get_event(2).pass_count, 4);  // sent as loaded
    EXPECT_EQ(brk_get_event(2).address_start, 0x3000u);
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  });
}

TEST_F(InstrumentDialogTest, TheBreakAndTraceDialogsLockTheOtherSetupAndPutTheirOwnBackOnCancel) {
  RunApp([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TMainWindow& cmd = Command();
    Type(cmd, "BH 2\r");
    Type(cmd, "RTM S/B 1\r");  // the trace on Event1, execution stops when it is full
    ASSERT_EQ(BreakFlags(), kSelEv2 | kSelTraceEnd);
    ASSERT_EQ(TraceFlags(), kSelEv1);

    // the break dialog: Event1 is the trace's, shown checked and locked
    when_running_to_close<TBHDlg>([&](TBHDlg& d) {
      EXPECT_EQ(d.conditions[0]->GetCheck(), BF_CHECKED);
      EXPECT_TRUE(d.conditions[0]->IsLocked());
      EXPECT_FALSE(d.conditions[0]->IsWindowEnabled());
      d.conditions[0]->Enable(true);
      EXPECT_FALSE(d.conditions[0]->IsWindowEnabled());
      EXPECT_EQ(d.conditions[1]->GetCheck(), BF_CHECKED);  // its own
      EXPECT_EQ(utf8(d.clocks[1]->GetText()), dlg_clock_name(brk_configured_trace_clock()));
      EXPECT_FALSE(d.modes[0]->IsWindowEnabled());  // trace controls stay off here
      // while it is open its setup has no conditions, but the stop when the trace is full stays
      EXPECT_EQ(BreakFlags(), kSelTraceEnd);
      d.conditions[3]->Click();
      EXPECT_EQ(d.EventItems(), "2,E1");
      // "S" of Event2: the event dialog on that event; on OK the summary follows
      // and the break list is asked to redraw
      d.tab->Choose(1);
      Co.Key = KeyEvent{};
      when_running_to_close<TTrgDlg>([](TTrgDlg& e) {
        EXPECT_EQ(e.tab->GetSel(), 1);
        e.pass->SetText("7");
        e.okButton->Click();
      });
      d.setButtons[1]->Click();
      EXPECT_EQ(brk_get_event(2).pass_count, 7);
      EXPECT_EQ(d.summary[3]->GetText(), "7");
      EXPECT_EQ(Co.Key.key_code, key_word(PseudoKey::BreakWindowAction));
      EXPECT_EQ(Co.Request.p1, kBreakRowNoChange);
      Co.Key = KeyEvent{};
      d.cancelButton->Click();
    });
    EXPECT_FALSE(dlg_hardware_break_show(app.frame));
    EXPECT_EQ(BreakFlags(), kSelEv2 | kSelTraceEnd);
    EXPECT_EQ(TraceFlags(), kSelEv1);

    // OK: the BH line from what is checked; bit 5 survives
    when_running_to_close<TBHDlg>([&](TBHDlg& d) {
      d.conditions[1]->Click();  // Event2 off
      d.conditions[3]->Click();
      d.clocks[0]->Click();
      EXPECT_EQ(d.EventItems(), "E1");
      d.okButton->Click();
    });
    EXPECT_TRUE(dlg_hardware_break_show(app.frame));
    EXPECT_EQ(BreakFlags(), kSelExt1 | kSelTraceEnd);
    EXPECT_EQ(brk_trace_settings().clock, 0x20);

    // And and Seq exclude each other and take Event1 and Event2 away
    Type(cmd, "RTM F\r");
    when_running_to_close<TBHDlg>([&](TBHDlg& d) {
      d.combination[1]->Click();
      EXPECT_TRUE(d.counts[1]->IsEnabled());
      d.combination[0]->Click();
      EXPECT_EQ(d.combination[1]->GetCheck(), BF_UNCHECKED);
      EXPECT_FALSE(d.conditions[0]->IsWindowEnabled());
      EXPECT_FALSE(d.conditions[1]->IsWindowEnabled());
      d.conditions[3]->Click();  // E1 off
      d.counts[0]->SetText("5");
      EXPECT_EQ(d.EventItems(), "A=5");
      d.okButton->Click();
    });
    EXPECT_TRUE(dlg_hardware_break_show(app.frame));
    EXPECT_EQ(BreakFlags() & ~kSelTraceEnd, kSelAndSeq);
    EXPECT_EQ(brk_trace_settings().breakSetup[2], 5);
    // nothing checked: "D*"
    when_running_to_close<TBHDlg>([&](TBHDlg& d) {
      d.combination[0]->Click();
      EXPECT_EQ(d.EventItems(), "");
      d.okButton->Click();
    });
    EXPECT_TRUE(dlg_hardware_break_show(app.frame));
    EXPECT_EQ(BreakFlags() & ~kSelTraceEnd, 0);

    // the trace dialog over a sampled trace on Event1
    Type(cmd, "BH 2\r");
    Type(cmd, "RTM S 1\r");
    const TraceSettings was = brk_trace_settings();
    when_running_to_close<TRTMDlg>([&](TRTMDlg& d) {
      expect_centred(d);
      EXPECT_EQ(utf8(d.GetCaption()), "ﾘｱﾙﾀｲﾑﾄﾚｰｽﾓｰﾄﾞの設定");
      EXPECT_EQ(d.modes[1]->GetCheck(), BF_CHECKED);
      EXPECT_TRUE(d.conditions[1]->IsLocked());  // Event2 is the break's
      EXPECT_EQ(TraceFlags(), 0);                // cleared while open
      d.fullOptions[1]->Click();
      d.clocks[0]->Click();
      EXPECT_EQ(d.Argument(), "S /S /I 1");
      // delay: the stop of the trace is no choice then
      d.modes[2]->Click();
      EXPECT_EQ(d.fullOptions[0]->GetCheck(), BF_CHECKED);
      EXPECT_FALSE(d.fullOptions[1]->IsWindowEnabled());
      EXPECT_TRUE(d.delay->IsEnabled());
      d.delay->SetText("300");
      EXPECT_EQ(d.Argument(), "T /D=300 /I 1");
      // free run: no event conditions
      d.modes[0]->Click();
      EXPECT_FALSE(d.conditions[2]->IsWindowEnabled());
      EXPECT_EQ(d.Argument(), "F /I ");
      d.cancelButton->Click();
    });
    EXPECT_FALSE(dlg_trace_mode_show(app.frame));
    const TraceSettings back = brk_trace_settings();
    EXPECT_EQ(back.traceSetup[0], kSelEv1);
    EXPECT_EQ(back.delay, was.delay);
    EXPECT_EQ(back.clock, was.clock);
    // OK runs the RTM line
    when_running_to_close<TRTMDlg>([&](TRTMDlg& d) {
      d.modes[2]->Click();
      d.delay->SetText("300");
      d.fullOptions[2]->Click();
      d.conditions[2]->Click();  // Event3 too
      d.okButton->Click();
    });
    EXPECT_TRUE(dlg_trace_mode_show(app.frame));
    const TraceSettings now = brk_trace_settings();
    EXPECT_EQ(now.traceSetup[0], kSelEv1 | kSelEv3);
    EXPECT_EQ(now.delay, 300);
    EXPECT_EQ((now.traceMode & kTraceModeMask) >> kTraceModeShift, 2);
    EXPECT_NE(now.breakSetup[0] & kSelTraceEnd, 0);
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  });
}
