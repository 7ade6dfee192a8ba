// Toolchain kind 5's file-static functions, named "name@file.c" as its
// loader finds them: an expression's name runs on over the file name's
// extension, and a bare name finds the first function of that name.
#include <gtest/gtest.h>

#include <string>

#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/engine_state.h"
#include "halv80/symbols/exp_operand.h"
#include "halv80/symbols/sym_store.h"
#include "halv80/symbols/sym_symbols.h"

namespace {

class FileStaticNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    sym_init();
  }
};

TEST_F(FileStaticNameTest, TheFileNameAfterTheAtBelongsToTheName) {
  const struct {
    const char* text;
    u16 toolchain;
    std::size_t end;
  } cases[] = {
      {"deliver@link.c", 5, 14},
      {"deliver@link.c+1", 5, 14},
      {"deliver@link.c->x", 5, 14},
      {"deliver@link.c)", 5, 14},
      {"deliver@link.c.h", 5, 16},  // a file name of two dots
      {"deliver@link.+1", 5, 12},   // no name character after the '.': an operator
      {"deliver@link.c", 2, 12},    // other kinds: '.' selects a member
      {"deliver@link.c", 16, 12},
      {"dev.count", 5, 3},          // no '@' before the '.'
      {"@link.c", 5, 5},            // an '@' that starts the text is no file-static name's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Sw.ToolchainKind = c.toolchain;
    EXPECT_EQ(std::size_t(exp_token_end(c.text) - c.text), c.end);
  }
}

TEST_F(FileStaticNameTest, ABareNameFindsTheFirstFileStaticFunctionOfThatName) {
  Sw.ToolchainKind = 5;
  for (const char* name : {"_main", "helper@main.c", "helper@table.c", "helpers", "deliver@link.c"})
    ASSERT_EQ(sym_add(name, 0x200, 0), 0) << name;
  const struct {
    const char* query;
    u16 case_flag;
    u16 found;
  } cases[] = {
      {"helper", 1, 2},   // the first added of two modules' helpers
      {"deliver", 1, 5},
      {"DELIVER", 0, 5},
      {"DELIVER", 1, 0},  // case flag 1: the stored spelling only
      {"help", 1, 0},     // the whole name before the '@'
      {"helpers", 1, 0},  // a name without '@' is none of these
      {"main", 1, 0},
      {"helper@main.c", 1, 0},  // a name with its '@' is looked up as it is, elsewhere
      {"", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.query << " case " << c.case_flag);
    SymFlag.CaseSensitive = c.case_flag;
    EXPECT_EQ(sym_find_file_static(c.query), c.found);
  }
}

}  // namespace
