/*
 * Tests the start-up code: the parsing of the command-line switches and the project path, the
 * language and platform read from the environment, the prescan for the language switches, the
 * lookup of resource strings, and the family options built once a family is known. The code under
 * test works through the globals Setup, MainSt, SetTexts and Opt, and it reports failures as
 * recorded message boxes. For that reason each table case calls set_reset_state and clears the
 * boxes before it runs, so no state carries over from an earlier case.
 */
#include "rz7set/set_start.h"

#include <gtest/gtest.h>

#include "rz7set/opt_forms.h"
#include "rz7set/tests/set_test_env.h"

namespace {

using StartTest = SetupTest;

TEST_F(StartTest, SwitchesAndTheirFailures) {
  const struct {
    std::vector<std::string> args;
    bool ok;
    CpuFamily family;
    bool english;
    const char* path;
    bool auto_option;
    u32 message;  // 0: none
  } cases[] = {
      // a path is kept in the host's form, whichever separator it was written with
      {{"/u", "/(80)", "\\work\\p1\\qqn80.qpj"}, true, 100, true, "/WORK/P1/QQN80.QPJ", true, 0},
      {{"\\work\\p1\\qqn80.qpj", "/80"}, true, 100, false, "/WORK/P1/QQN80.QPJ", false, 0},
      {{"/Z80"}, true, 100, false, "", false, 0},
      {{" /486 "}, true, 300, false, "", false, 0},
      {{"/ppc"}, true, 1500, false, "", false, 0},
      {{"/68020"}, true, 500, false, "", false, 0},
      {{"/XYZ"}, false, 0, false, "", false, 5022},
      {{"/80", "/XYZ"}, true, 100, false, "", false, 0},  // passed over once a family is known
      {{"/80", "/SH"}, true, 800, false, "", false, 0},    // a later family replaces
      {{}, false, 0, false, "", false, 5026},
      {{"/U", "/J", "/QNJ", "/NW", "/VR"}, true, 600, false, "", false, 0},
      // an absolute path is a file, not a switch
      {{"/Z80", "/tmp/p1/qqn80.qpj"}, true, 100, false, "/TMP/P1/QQN80.QPJ", true, 0},
      {{"/Z80", "/home/me/my p/qqn80.qpj", "/IO"}, true, 100, false, "/HOME/ME/MY P/QQN80.QPJ", true, 0},
      {{"/"}, false, 0, false, "", false, 5022},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Without this reset, the family, the path and the flags from the previous case would still be
    // set and would hide a switch that is not parsed.
    set_reset_state();
    recorded_boxes().clear();
    SetTexts.Args = c.args;
    EXPECT_EQ(set_parse_switches(), c.ok);
    EXPECT_EQ(::Setup.cpu_family, c.family);
    EXPECT_EQ(::Setup.english_ui, c.english);
    EXPECT_EQ(SetTexts.CmdPrjPath, c.path);
    // Only the case whose third argument is "/IO" sets card_settings, and that case comes after a
    // family switch and a path.
    EXPECT_EQ(::Setup.card_settings, c.args.size() == 3 && c.args[2] == "/IO");
    EXPECT_EQ(MainSt.AutoOption, c.auto_option);
    // A refused switch, or no switches at all, gives exactly one error box titled "RZ7SET" and
    // leaves the family at 0.
    if (c.message) {
      ASSERT_EQ(recorded_boxes().size(), 1u);
      EXPECT_EQ(recorded_boxes()[0].text, message(c.message));
      EXPECT_EQ(recorded_boxes()[0].title, "RZ7SET");
      EXPECT_EQ(recorded_boxes()[0].style, kMsgError);
    } else {
      EXPECT_TRUE(recorded_boxes().empty());
    }
  }
  set_reset_state();
  // /VR picks family 600 and /QNJ sets the J edition, and together they change the title to the J
  // form with the VR suffix.
  SetTexts.Args = {"/QNJ", "/VR"};
  ASSERT_TRUE(set_parse_switches());
  EXPECT_TRUE(::Setup.j_edition);
  EXPECT_EQ(SetTexts.AppTitle, "QUENDAR-J SetupVR");
}

TEST_F(StartTest, LanguageFromTheEnvironment) {
  const struct {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    bool english;
  } cases[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", false},
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, nullptr, true},
      {"C", nullptr, "ja_JP.UTF-8", true},      // LC_ALL wins
      {"", "ja_JP.eucJP", "en_GB", false},      // an empty one counts as unset
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-")
                                    << " " << (c.lang ? c.lang : "-"));
    const std::pair<const char*, const char*> vars[] = {
        {"LC_ALL", c.lc_all}, {"LC_MESSAGES", c.lc_messages}, {"LANG", c.lang}};
    // An entry with no value is unset, so that a variable from the previous case or from the outer
    // environment cannot decide the result.
    for (const auto& [name, value] : vars) {
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
    // The return value is the English flag, which the cases expect to be true when no locale
    // variable is set.
    EXPECT_EQ(set_detect_platform(), c.english);
  }
  // The platform follows the installation's road to the card: its driver,
  // or its ports on the direct back end (where the first run asks for the card).
  const struct {
    const char* backend;
    bool nt;
  } roads[] = {{nullptr, true}, {"driver", true}, {"direct", false}};
  // The test's own backend setting is kept so that it can be put back after the cases.
  const char* own = std::getenv("HALV80_BACKEND");
  const std::string saved = own ? own : "";
  for (const auto& r : roads) {
    SCOPED_TRACE(r.backend ? r.backend : "-");
    if (r.backend) {
      setenv("HALV80_BACKEND", r.backend, 1);
    } else {
      unsetenv("HALV80_BACKEND");
    }
    // The result is ignored here: only windows_nt is checked, and it is false only for the
    // "direct" back end.
    set_detect_platform();
    EXPECT_EQ(::Setup.windows_nt, r.nt);
  }
  if (own) {
    setenv("HALV80_BACKEND", saved.c_str(), 1);
  } else {
    unsetenv("HALV80_BACKEND");
  }
  // Clears the locale variables so that later tests do not inherit the last case's language.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
}

TEST_F(StartTest, PrescanAppliesTheLanguageSwitchesOnly) {
  ::Setup.english_ui = false;
  SetTexts.Args = {" /u ", "/80"};
  // The spaces around " /u " are trimmed, and "/80" is not applied, so the family stays 0.
  set_prescan_language();
  EXPECT_TRUE(::Setup.english_ui);
  EXPECT_EQ(::Setup.cpu_family, 0u);
  SetTexts.Args = {"/U", "/j"};
  // A later /j turns the English flag off again after /U, so the last language switch decides.
  set_prescan_language();
  EXPECT_FALSE(::Setup.english_ui);
}

TEST_F(StartTest, ResourceLookupShiftsByLanguageFamilyAndEdition) {
  const struct {
    bool english;
    bool j;
    CpuFamily family;
    u32 id;
    const char* utf8;
  } cases[] = {
      {false, false, 100, 14, "qqn80.qpj"},
      {false, false, 100, 10, "QUENDAR-RZ7 Setup80"},
      {false, false, 0, 14, ""},  // string 14 itself does not exist
      {true, false, 100, 5020, "Not exist file [%s]"},
      {false, false, 100, 5020, "ファイル[%s]がありません"},
      {true, true, 100, 5025, "QUENDAR-J Project(*.JPJ)|*.JPJ"},
      {false, true, 600, 14, "jqnVR.jpj"},
      {false, true, 600, 12, "monVR.asm"},  // no J string: the plain one
      {false, true, 100, 50, "*.JPJ"},
      {true, false, 100, 7009, "Stating option"},
      {false, false, 100, 7009, "起動オプション"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ::Setup.english_ui = c.english;
    ::Setup.j_edition = c.j;
    ::Setup.cpu_family = c.family;
    // The expected text is converted to CP932 because the strings are compared in that form; for
    // example, with family 0 the id 14 gives an empty string.
    EXPECT_EQ(set_res_string(c.id), host_utf8_to_cp932(c.utf8));
  }
}

TEST_F(StartTest, FamilyOptionsAfterSwitchesAndWithoutProject) {
  SetTexts.Args = {"/80"};
  ASSERT_TRUE(set_parse_switches());
  // With no project open, the option text is the family's defaults taken from the /80 switch
  // alone.
  set_update_family_options();
  EXPECT_EQ(Opt.OptDlg.opt_text, " -SP -XM  -B4096,64 -EC -TAB8");
  EXPECT_EQ(set_folder_part("\\WORK\\P1\\QQN80.QPJ"), "/WORK/P1");
  EXPECT_EQ(set_folder_part("/home/me/p1/qqn80.qpj"), "/home/me/p1");
  // A bare file name has no folder part and gives an empty string, while either separator gives
  // the folder in the host's form.
  EXPECT_EQ(set_folder_part("QQN80.QPJ"), "");
}

}  // namespace
