// The two code windows under X with a window manager, against the simulated
// emulator: what they show while the focus, the activation and the
// arrangement move between them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <filesystem>
#include <string>

#include "halv80/engine/brk_table.h"
#include "halv80/engine/cmd_core.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/lst_listing.h"
#include "halv80/gui/app_main.h"
#include "halv80/gui/app_mdi.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/tests/x11/x11_fixture.h"
#include "halv80/gui/dlg_codeline.h"
#include "halv80/gui/win_code.h"
#include "halv80/gui/win_command.h"
#include "halv80/gui/win_frame.h"
#include "halv80/gui/win_mdi.h"
#include "halv80/symbols/sym_modules.h"
#include "platform/owl/owl_qt.h"

namespace {

class CodeX11Test : public X11Fixture<GuiBoardTest> {
 protected:
  static TCODEWindow& Code(u16 i) { return *static_cast<TCODEWindow*>(Frame.Children.windows[i]); }
  static TCMDWindow& Command() { return *static_cast<TCMDWindow*>(Frame.Children.commandWindow); }
  // The demo loaded and one instruction traced from its start.
  static void LoadAndTrace() {
    Type(Command(), "L demo.hex\r");
    Type(Command(), "PC=200\r");
    Type(Command(), "T\r");
  }
  // The window rows painted as the program counter's bar: cells whose
  // background is the inverted background colour across the row.
  static std::vector<int> BarRows(TCODEWindow& w) {
    std::vector<int> bars;
    const QImage& image = owl_window_image(w);
    const int cw = w.CellWidth(), ch = w.CellHeight();
    if (image.isNull() || w.IsIconic() || cw <= 0 || ch <= 0) return bars;
    const u32 bg = u32(Frame.Children.layout[w.windowIndex].backgroundColour) & 0xFFFFFF;
    const QColor inverted(int(~bg & 0xFF), int((~bg >> 8) & 0xFF), int((~bg >> 16) & 0xFF));
    const int width = std::min(image.width(), int(w.columns) * cw);
    for (int r = 0; r < w.rows && (r + 1) * ch <= image.height(); ++r) {
      int hits = 0;
      for (int x = 0; x < width; ++x) hits += QColor(image.pixel(x, r * ch + 1)) == inverted ? 1 : 0;
      if (width > 0 && hits * 5 > width * 4) bars.push_back(r);
    }
    return bars;
  }
  // The window rows that show anything but the background.
  static int DrawnRows(TCODEWindow& w) {
    const QImage& image = owl_window_image(w);
    const int ch = w.CellHeight();
    if (image.isNull() || w.IsIconic() || ch <= 0) return 0;
    const QColor bg = QColor(owl_window_image(w).pixel(image.width() - 1, image.height() - 1));
    const int width = std::min(image.width(), int(w.columns) * w.CellWidth());
    int drawn = 0;
    for (int r = 0; r < w.rows && (r + 1) * ch <= image.height(); ++r) {
      bool any = false;
      for (int y = r * ch; y < (r + 1) * ch && !any; ++y)
        for (int x = 0; x < width && !any; ++x) any = QColor(image.pixel(x, y)) != bg;
      drawn += any ? 1 : 0;
    }
    return drawn;
  }
  // Both code windows shown, each with one bar.
  static bool BothShowTheBar() {
    return BarRows(Code(kChildCode)).size() == 1 && BarRows(Code(kChildCode1)).size() == 1;
  }
  static std::string Bars() {
    std::string s;
    for (u16 i : {kChildCode, kChildCode1}) {
      s += i == kChildCode ? "code:" : " code-1:";
      for (int r : BarRows(Code(i))) s += " " + std::to_string(r);
    }
    return s;
  }
};

// The program counter's bar stays in both code windows whichever of them is
// current: after the second one comes up from its icon, after a click into
// the first one, after F2 there, and after cascading and tiling.
TEST_F(CodeX11Test, TheProgramCountersBarStaysInBothCodeWindows) {
  RunApp([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    LoadAndTrace();
    ASSERT_TRUE(x11_wait([] { return BarRows(Code(kChildCode)).size() == 1; })) << Bars();
    // the window bar's Code-1: it comes up from its icon and shows the code pane
    app.frame->SendMessage(WM_COMMAND, 543);
    ASSERT_TRUE(x11_wait([] { return !Code(kChildCode1).IsIconic(); }));
    EXPECT_TRUE(x11_wait(BothShowTheBar)) << "Code-1 restored:" << Bars();
    // the first code window activated as a click activates it
    win_activate_child(kChildCode);
    EXPECT_TRUE(x11_wait([] { return Frame.Children.consoleWindow == &Code(kChildCode); }));
    EXPECT_TRUE(x11_wait(BothShowTheBar)) << "Code activated:" << Bars();
    Code(kChildCode).SendMessage(WM_KEYDOWN, VK_F1 + 1);
    EXPECT_TRUE(x11_wait(BothShowTheBar)) << "F2:" << Bars();
    // the other one activated (F2 may have brought Code-1 forward)
    const u16 other = win_active_index() == kChildCode ? kChildCode1 : kChildCode;
    win_activate_child(other);
    EXPECT_TRUE(x11_wait([&] { return Frame.Children.consoleWindow == &Code(other); })) << other;
    EXPECT_TRUE(x11_wait(BothShowTheBar)) << other << " activated:" << Bars();
    app.client->CmCascadeChildren();
    EXPECT_TRUE(x11_wait(BothShowTheBar)) << "cascade:" << Bars();
    app.client->CmTileChildren();
    EXPECT_TRUE(x11_wait(BothShowTheBar)) << "tile:" << Bars();
    // every row of both drawn (the listing fills them all)
    for (u16 i : {kChildCode, kChildCode1}) {
      TCODEWindow& w = Code(i);
      EXPECT_TRUE(x11_wait([&] { return w.rows > 4 && DrawnRows(w) == w.rows; }))
          << i << ": " << DrawnRows(w) << " of " << w.rows << " rows drawn";
    }
  });
}

// The line dialog reached as the user reaches it, from the code window's menu
// or by Ctrl+Q then L, and typed into as the X server delivers keys: once the
// window manager gives the keys back to the code window, the cursor stands on
// the line asked for, whatever row it stood on, so the F9 typed next sets the
// breakpoint on that line.
TEST_F(CodeX11Test, F9AfterTheLineDialogSetsTheBreakOnTheLineAskedFor) {
  for (const char* name : {"demo.hex", "demo.sym", "demo.lin", "demo.MAP", "demo.src"})
    std::filesystem::copy_file(std::filesystem::path(HALV80_TEST_PROGRAM_DIR) / "load_lines" / name,
                               folder.dir() / name, std::filesystem::copy_options::overwrite_existing);
  RunApp([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    Type(Command(), "L demo.hex\r");
    Type(Command(), "PC=main\r");
    ASSERT_NE(SymModules.ModuleCount, 0) << Cells(Command());
    TCODEWindow& code = Code(kChildCode);
    if (Lst.ListingMode != kListingSource) code.SendMessage(WM_COMMAND, 445);  // to the source view
    ASSERT_TRUE(TickUntilPrompt(app));
    ASSERT_EQ(Lst.ListingMode, kListingSource) << Cells(code);
    // (the window bar's button makes an active window an icon)
    const auto to_code = [&] {
      if (win_active_index() != kChildCode) win_activate_child(kChildCode);
      ASSERT_TRUE(x11_wait([&] { return x11_keys_go_to(code); })) << win_active_index();
    };
    ASSERT_NO_FATAL_FAILURE(to_code());
    const struct {
      bool keys;  // Ctrl+Q L typed, else the code window's menu item
      u16 line;
    } cases[] = {{false, 20}, {false, 14}, {true, 20}, {true, 14}};
    for (const auto& c : cases) {
      const u16 line = c.line;
      SCOPED_TRACE(std::string(c.keys ? "Ctrl+Q L, line " : "menu, line ") + std::to_string(line));
      // the cursor a few rows down the pane, away from the line asked for
      const u16 from = Lst.CursorRow;
      for (int i = 0; i < 4; ++i) ASSERT_TRUE(x11_key(Qt::Key_Down));
      ASSERT_TRUE(x11_wait([&] { Tick(app); return Lst.CursorRow == from + 4; })) << Lst.CursorRow;
      // the dialog runs modally: its keys come from a timer once the window
      // manager shows it with the keys in its edit box
      bool typed = false;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        CodeLineDialog* d = CodeLineDialog::Current;
        if (typed || d == nullptr || !x11_managed(owl_outer_widget(*d)) || !x11_keys_go_to(*d)) return;
        typed = true;
        poll.stop();
        x11_type(std::to_string(line) + "\r");
      });
      poll.start(10);
      if (c.keys) {
        ASSERT_TRUE(x11_key(Qt::Key_Q, Qt::ControlModifier, QString(QChar(0x11))));
        ASSERT_TRUE(x11_key(Qt::Key_L, Qt::NoModifier, "l"));
      } else {
        app.frame->RouteCommand(446);  // the menu's item, as a click on it sends it
      }
      ASSERT_TRUE(x11_wait([&] { Tick(app); return typed && CodeLineDialog::Current == nullptr; })) << Cells(code);
      ASSERT_TRUE(x11_wait([&] { return x11_keys_go_to(code); })) << x11_focus_text();
      ASSERT_NE(Lst.CursorRow, kNoRow);
      EXPECT_EQ(Lst.RowKey[Lst.CursorRow] & 0xFFFF, line) << Cells(code);
      ASSERT_TRUE(x11_key(Qt::Key_F9));
      ASSERT_TRUE(x11_wait([&] { Tick(app); return Brk.UsedCount == 1; })) << Cells(Command());
      u16 address = 0;
      ASSERT_EQ(sym_address_from_line(Lst.SourceFile, line, address), line);
      EXPECT_EQ(Brk.Slots[0].address, address) << Cells(Command());
      Type(Command(), "BC *\r");
      ASSERT_TRUE(TickUntilPrompt(app));
      ASSERT_NO_FATAL_FAILURE(to_code());
    }
  });
}

// Stops on C lines show the source whatever the stop before them showed: a
// stop in a run-time routine without source (instructions), then Return
// (Ctrl+F5) out of it into the middle of a C line (instructions again, far
// from the routine's rows), then a run to a C function and a step, each typed
// into the code window as the X server delivers keys. The instructions the
// user chose with F3 stay through the same stops.
TEST_F(CodeX11Test, AStopOnACLineShowsTheSourceAfterAReturnOutOfCodeWithoutSource) {
  for (const char* name : {"demo.abs", "demo.c"})
    std::filesystem::copy_file(std::filesystem::path(HALV80_TEST_PROGRAM_DIR) / "load_abs" / name,
                               folder.dir() / name, std::filesystem::copy_options::overwrite_existing);
  RunApp([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCODEWindow& code = Code(kChildCode);
    const auto to_code = [&] {
      if (win_active_index() != kChildCode) win_activate_child(kChildCode);
      ASSERT_TRUE(x11_wait([&] { return x11_keys_go_to(code); })) << x11_focus_text();
    };
    // a key typed into the code window, then the ticks until the engine
    // waits at its prompt again, stopped
    const auto key = [&](int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
      ASSERT_NO_FATAL_FAILURE(to_code());
      ASSERT_TRUE(x11_key(k, modifiers));
      ASSERT_TRUE(TickUntil(app, [] {
        return Co.Key.key_code == 0 && (::Run.ExecutionState & kExecRunning) == 0 && TMainWindow::EngineIdle();
      })) << Cells(Command());
    };
    const auto command = [&](const char* line) {
      Type(Command(), line);
      Type(Command(), "\r");
      ASSERT_TRUE(TickUntilPrompt(app)) << line;
    };
    // the text of the row the program counter's bar stands on
    const auto bar_text = [&] {
      const std::vector<int> bars = BarRows(code);
      return bars.size() == 1 ? Row(code, u16(bars[0])) : std::string("(") + std::to_string(bars.size()) + " bars)";
    };
    const struct {
      bool f3;                 // the instructions chosen with F3 at the first stop
      u16 listing;             // the view of the stops on C lines afterwards
      const char* entry_bar;   // the bar at add_point's entry
      const char* step_bar;    // and after a step (F10)
    } cases[] = {
        {false, kListingSource, "int add_point(struct point *p, int dx, int dy)", "p->x += dx;"},
        {true, kListingAssembly, "020C DDE5", "020E DD210000"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.f3 ? "F3 first" : "source");
      Sw.ToolchainKind = 4;  // -XM: the demo's debug file from sdcc2dbg
      ASSERT_NO_FATAL_FAILURE(command("L demo"));
      ASSERT_NE(SymModules.ModuleCount, 0) << Cells(Command());
      ASSERT_NO_FATAL_FAILURE(command("BP add_point"));
      ASSERT_EQ(Brk.UsedCount, 1) << Cells(Command());
      const u32 add_point = Brk.Slots[0].address;
      ASSERT_NO_FATAL_FAILURE(key(Qt::Key_F5));
      ASSERT_EQ(::Run.Regs.pc, add_point) << Cells(Command());
      ASSERT_EQ(Lst.ListingMode, kListingSource) << Cells(code);
      if (c.f3) {
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_F3));
        ASSERT_EQ(Lst.ListingMode, kListingAssembly) << Cells(code);
      }
      // into the multiplication routine, which has no source
      ASSERT_NO_FATAL_FAILURE(command("BC *"));
      ASSERT_NO_FATAL_FAILURE(command("BP __mulint"));
      ASSERT_EQ(Brk.UsedCount, 1) << Cells(Command());
      const u32 mulint = Brk.Slots[0].address;
      ASSERT_NO_FATAL_FAILURE(key(Qt::Key_F5));
      ASSERT_EQ(::Run.Regs.pc, mulint) << Cells(Command());
      EXPECT_EQ(Lst.ListingMode, kListingAssembly) << Cells(code);
      // Return: back in add_point, in the middle of its line 21
      ASSERT_NO_FATAL_FAILURE(key(Qt::Key_F5, Qt::ControlModifier));
      ASSERT_EQ(::Run.Regs.pc, 0x0236) << Cells(Command());
      EXPECT_TRUE(x11_wait([&] { return bar_text().starts_with("0236 E1"); })) << Cells(code);
      // the next entry into add_point, and a step from there
      ASSERT_NO_FATAL_FAILURE(command("BC *"));
      ASSERT_NO_FATAL_FAILURE(command("BP add_point"));
      ASSERT_NO_FATAL_FAILURE(key(Qt::Key_F5));
      ASSERT_EQ(::Run.Regs.pc, add_point) << Cells(Command());
      EXPECT_EQ(Lst.ListingMode, c.listing) << Cells(code);
      EXPECT_TRUE(x11_wait([&] { return bar_text().find(c.entry_bar) != std::string::npos; }))
          << bar_text() << "\n" << Cells(code);
      ASSERT_NO_FATAL_FAILURE(key(Qt::Key_F10));
      EXPECT_EQ(Lst.ListingMode, c.listing) << Cells(code);
      EXPECT_TRUE(x11_wait([&] { return bar_text().find(c.step_bar) != std::string::npos; }))
          << bar_text() << "\n" << Cells(code);
      ASSERT_NO_FATAL_FAILURE(command("BC *"));
    }
  });
}

// Each run key of the code window, typed as the X server delivers keys,
// leaves the command window at its prompt, and what the user types there next
// appears once, behind the prompt. Return (Ctrl+F5) waits for its stop and
// writes the real-time count into the command window, as the stop of Go (F5)
// does; the keys that only step or move the PC write nothing there.
TEST_F(CodeX11Test, AfterEachRunKeyTheCommandWindowPromptsAndShowsTypedKeysOnce) {
  for (const char* name : {"demo.abs", "demo.c"})
    std::filesystem::copy_file(std::filesystem::path(HALV80_TEST_PROGRAM_DIR) / "load_abs" / name,
                               folder.dir() / name, std::filesystem::copy_options::overwrite_existing);
  RunApp([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCODEWindow& code = Code(kChildCode);
    TCMDWindow& cmd = Command();
    const auto keys_to = [&](u16 index, TMainWindow& w) {
      if (win_active_index() != index) win_activate_child(index);
      ASSERT_TRUE(x11_wait([&] { return x11_keys_go_to(w); })) << x11_focus_text();
    };
    const auto idle_and_stopped = [] {
      return Co.Key.key_code == 0 && (::Run.ExecutionState & kExecRunning) == 0 && TMainWindow::EngineIdle();
    };
    // a key typed into the code window, then the ticks until the engine
    // waits at its prompt again, stopped
    const auto key = [&](int k, Qt::KeyboardModifiers modifiers) {
      ASSERT_NO_FATAL_FAILURE(keys_to(kChildCode, code));
      ASSERT_TRUE(x11_key(k, modifiers));
      ASSERT_TRUE(TickUntil(app, idle_and_stopped)) << Cells(cmd);
    };
    // the command window's last row that shows any text
    const auto last_line = [&] {
      for (u16 r = cmd.rows; r-- > 0;)
        if (std::string row = Row(cmd, r); !row.empty()) return row;
      return std::string();
    };
    // rows that show the command typed below with its key doubled
    const auto doubled_rows = [&] {
      int n = 0;
      for (u16 r = 0; r < cmd.rows; ++r) n += Row(cmd, r) == "RR" ? 1 : 0;
      return n;
    };
    const std::string prompt(1, char(Cmd.PromptChar));
    Sw.ToolchainKind = 4;  // -XM: the demo's debug file from sdcc2dbg
    Type(cmd, "L demo\r");
    ASSERT_TRUE(TickUntilPrompt(app));
    ASSERT_NE(SymModules.ModuleCount, 0) << Cells(cmd);
    Type(cmd, "BP __mulint\r");
    ASSERT_TRUE(TickUntilPrompt(app));
    ASSERT_EQ(Brk.UsedCount, 1) << Cells(cmd);
    const u32 mulint = Brk.Slots[0].address;
    const struct {
      const char* name;
      int key;
      Qt::KeyboardModifiers modifiers;
      const char* before;  // a command typed first, undone after the key
      const char* after;
    } cases[] = {
        {"F5 (go)", Qt::Key_F5, Qt::NoModifier, nullptr, nullptr},
        {"Ctrl+F5 (return)", Qt::Key_F5, Qt::ControlModifier, nullptr, nullptr},
        // with a system-call entry (one the program never reaches) Go waits
        // for its stop as Return does
        {"F5 with a system-call entry", Qt::Key_F5, Qt::NoModifier, "SYSC A000\r", "SYSC OFF\r"},
        {"F8 (trace)", Qt::Key_F8, Qt::NoModifier, nullptr, nullptr},
        {"F10 (step)", Qt::Key_F10, Qt::NoModifier, nullptr, nullptr},
        {"F7 (PC to the cursor)", Qt::Key_F7, Qt::NoModifier, nullptr, nullptr},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // each key from a stop at the breakpoint in the multiplication routine
      if (::Run.Regs.pc != mulint) {
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_F5, Qt::NoModifier));
      }
      ASSERT_EQ(::Run.Regs.pc, mulint) << Cells(cmd);
      if (c.before) {
        Type(cmd, c.before);
        ASSERT_TRUE(TickUntilPrompt(app));
      }
      ASSERT_NO_FATAL_FAILURE(key(c.key, c.modifiers));
      EXPECT_TRUE(x11_wait([&] { return last_line() == prompt; })) << Cells(cmd);
      // a command typed into the command window: each key once, behind the prompt
      ASSERT_NO_FATAL_FAILURE(keys_to(kChildCommand, cmd));
      ASSERT_TRUE(x11_type("R"));
      EXPECT_TRUE(x11_wait([&] { return last_line() == prompt + "R"; })) << Cells(cmd);
      // Enter: the editor draws the line once more as it takes it (rows
      // scrolled out of the window take older doubled lines with them)
      const int doubled = doubled_rows();
      ASSERT_TRUE(x11_type("\r"));
      ASSERT_TRUE(TickUntil(app, idle_and_stopped)) << Cells(cmd);
      EXPECT_LE(doubled_rows(), doubled) << Cells(cmd);
      EXPECT_EQ(last_line(), prompt) << Cells(cmd);
      if (c.after) {
        Type(cmd, c.after);
        ASSERT_TRUE(TickUntilPrompt(app));
      }
    }
  });
}

}  // namespace
