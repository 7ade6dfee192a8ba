// sdcc2dbg's readers on small texts in sdcc's forms: the register table,
// sdcc's types, structs and unions of each module, which module defines a
// global several declare, where functions end, and where line records go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/sdcc2dbg/sdcc2dbg.h"
#include "tools/sdcc2dbg/tests/s2d_hex_record.h"
#include "tools/sdcc2dbg/tests/s2d_sources.h"

namespace sdcc2dbg {
namespace {

// A program from .cdb records, with code bytes at 0200h and the public names.
Program program(const std::vector<std::string>& records, const std::string& code = "\xC9",
                const std::vector<PublicSymbol>& publics = {}, const std::string& map = {}) {
  std::string cdb;
  for (const std::string& r : records) cdb += r + "\n";
  std::string ihx;
  char line[600];
  u8 sum = u8(code.size() + 0x02);
  std::snprintf(line, sizeof line, ":%02X020000", unsigned(code.size()));
  ihx = line;
  for (char c : code) {
    std::snprintf(line, sizeof line, "%02X", unsigned(u8(c)));
    ihx += line;
    sum = u8(sum + u8(c));
  }
  std::snprintf(line, sizeof line, "%02X\n:00000001FF\n", unsigned(u8(-sum)));
  ihx += line;
  return read_program({"p.ihx", ihx}, {"p.cdb", cdb}, publics, {"p.map", map});
}

const Variable* global(const Program& p, const std::string& name) {
  for (const Module& m : p.modules)
    for (const Variable& v : m.globals)
      if (v.name == name) return &v;
  return nullptr;
}

TEST(S2dRegisters, OnlyARegisterOrPairHoldingExactlyTheBytesHasANumber) {
  const struct {
    std::vector<std::string> sdcc;
    int number;
  } cases[] = {
      {{"a"}, 0},          {{"b"}, 2},          {{"c"}, 3},          {{"d"}, 5},
      {{"e"}, 6},          {{"h"}, 8},          {{"l"}, 9},          {{"c", "b"}, 1},
      {{"e", "d"}, 4},     {{"l", "h"}, 7},     {{"ixl", "ixh"}, 20}, {{"iyl", "iyh"}, 21},
      {{"b", "c"}, -1},    // high byte first
      {{"h", "l"}, -1},
      {{"c", "d"}, -1},    // a mixed pair
      {{"e", "h"}, -1},
      {{"l", "h", "e", "d"}, -1},  // a long in two pairs
      {{"e", "d", "c", "b"}, -1},
      {{}, -1},            // optimised away
      {{"iyl"}, -1},       // half an index register
      {{"f"}, -1},
      {{"a", "a"}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sdcc));
    EXPECT_EQ(register_number(c.sdcc), c.number);
  }
}

TEST(S2dTypes, ChainsBecomeStepsAndABase) {
  const struct {
    const char* type;
    std::vector<Step::Kind> steps;
    std::vector<u32> counts;
    Base base;
    bool is_unsigned;
  } cases[] = {
      {"{2}SI:S", {}, {}, Base::Int, false},
      {"{2}SS:U", {}, {}, Base::Int, true},
      {"{8}SI:S", {}, {}, Base::LongLong, false},     // an int of 8 bytes
      {"{16}DA2d,SI:U", {Step::Kind::Array}, {2}, Base::LongLong, true},
      {"{4}DA2d,SI:S", {Step::Kind::Array}, {2}, Base::Int, false},
      {"{2}DG,SI:S", {Step::Kind::Pointer}, {0}, Base::Int, false},  // the size behind a pointer is not told
      {"{1}:S", {}, {}, Base::Bool, false},
      {"{4}SF:S", {}, {}, Base::Float, false},
      {"{4}SL:U", {}, {}, Base::Long, true},
      {"{1}SC:S", {}, {}, Base::Char, false},
      {"{2}DC,DF,SV:S", {Step::Kind::Pointer, Step::Kind::Function}, {0, 0}, Base::Void, false},
      {"{24}DA3d,DA4d,SI:S", {Step::Kind::Array, Step::Kind::Array}, {3, 4}, Base::Int, false},
      {"{2}DX,DD,DP,DI,SC:U", {Step::Kind::Pointer, Step::Kind::Pointer, Step::Kind::Pointer, Step::Kind::Pointer},
       {0, 0, 0, 0}, Base::Char, true},
      {"{0}DA0d,SC:U", {Step::Kind::Array}, {0}, Base::Char, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const Program p = program({"M:m", std::string("S:G$v$0_0$0(") + c.type + "),E,0,0", "L:G$v$0_0$0:9100"});
    const Variable* v = global(p, "v");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->type.steps.size(), c.steps.size());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(v->type.steps[i].kind, c.steps[i]);
      if (c.steps[i] == Step::Kind::Array) {
        EXPECT_EQ(v->type.steps[i].count, c.counts[i]);
      }
    }
    EXPECT_EQ(v->type.base, c.base);
    EXPECT_EQ(v->type.is_unsigned, c.is_unsigned);
  }
}

TEST(S2dTypes, ATypeThatIsNoneOfSdccsIsRefused) {
  for (const char* type : {"{2}SI", "{2}SI:X", "{2}DQ,SI:S", "{2}DG", "{70000}SC:U", "{1}SB9:U",
                           "{1}SB0$0:U", "{2}ST:S", "2}SI:S"}) {
    SCOPED_TRACE(type);
    try {
      program({"M:m", std::string("S:G$v$0_0$0(") + type + "),E,0,0", "L:G$v$0_0$0:9100"});
      ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("p.cdb:2: ", 0), 0u) << e.what();
    }
  }
}

// Tags are per module; a union is a struct whose two or more members all lie
// at offset 0 with no bit field among them; a tag reached only through a
// pointer is an incomplete struct.
TEST(S2dTypes, StructsAndUnionsOfEachModule) {
  const Program p = program({
      "M:one",
      "T:Fone$node[({0}S:S$next$0_0$0({2}DG,STnode:S),Z,0,0)({2}S:S$v$0_0$0({2}SI:S),Z,0,0)]",
      "T:Fone$word[({0}S:S$w$0_0$0({2}SI:U),Z,0,0)({0}S:S$b$0_0$0({2}DA2d,SC:U),Z,0,0)]",
      "T:Fone$bits[({0}S:S$a$0_0$0({1}SB0$3:U),Z,0,0)({0}S:S$b$0_0$0({1}SB3$5:U),Z,0,0)]",
      "S:G$n$0_0$0({4}STnode:S),E,0,0",
      "S:G$o$0_0$0({2}DG,STopaque:S),E,0,0",
      "M:two",
      "T:Ftwo$node[({0}S:S$key$0_0$0({4}SL:S),Z,0,0)({4}S:S$up$0_0$0({2}DG,STnode:S),Z,0,0)]",
      "S:G$m$0_0$0({6}STnode:S),E,0,0",
      "L:G$n$0_0$0:9100",
      "L:G$o$0_0$0:9104",
      "L:G$m$0_0$0:9106",
  });
  const Struct& one = p.structs[global(p, "n")->type.struct_index];
  const Struct& two = p.structs[global(p, "m")->type.struct_index];
  EXPECT_EQ(one.tag, "node");
  EXPECT_EQ(two.tag, "node");
  EXPECT_EQ(one.module, 0u);
  EXPECT_EQ(two.module, 1u);
  EXPECT_EQ(one.size, 4u);
  EXPECT_EQ(two.size, 6u);
  // each node points to its own module's node
  EXPECT_EQ(&p.structs[one.members[0].type.struct_index], &one);
  EXPECT_EQ(&p.structs[two.members[1].type.struct_index], &two);
  for (const Struct& s : p.structs) {
    SCOPED_TRACE(s.tag);
    EXPECT_EQ(s.is_union, s.tag == "word");
  }
  const Struct& opaque = p.structs[global(p, "o")->type.struct_index];
  EXPECT_EQ(opaque.tag, "opaque");
  EXPECT_EQ(opaque.size, 0u);
  EXPECT_TRUE(opaque.members.empty());
}

// sdcc writes no T: record for a struct defined inside a function: its
// variables tell its size, its members stay unknown.
TEST(S2dTypes, AStructDefinedInsideAFunctionHasTheSizeItsVariablesTell) {
  const Program p = program({
      "M:m",
      "F:G$f$0_0$0({2}DF,SI:S),C,0,6,0,0,0",
      "S:Lm.f$il$1_0$32({3}STinner_local:S),B,1,-6",
      "S:Lm.f$two$1_0$32({6}DA2d,STinner_local:S),B,1,-12",
      "L:G$f$0$0:200",
      "L:XG$f$0$0:200",
  });
  ASSERT_EQ(p.functions.size(), 1u);
  const Variable& il = p.functions[0].locals.at(0);
  const Struct& s = p.structs[il.type.struct_index];
  EXPECT_EQ(s.tag, "inner_local");
  EXPECT_EQ(s.size, 3u);
  EXPECT_TRUE(s.members.empty());
  EXPECT_EQ(p.functions[0].locals.at(1).type.struct_index, il.type.struct_index);
}

// Each module that uses a global declares it; the one that defines it is the
// map's "Defined In Module", or without a map the module whose own variables
// lie around its address.
TEST(S2dGlobals, AGlobalBelongsToTheModuleThatDefinesIt) {
  const std::vector<std::string> records = {
      "M:a",
      "S:G$own_a$0_0$0({2}SI:S),E,0,0",
      "S:G$shared$0_0$0({2}SI:S),E,0,0",
      "M:b",
      "S:G$shared$0_0$0({2}SI:S),E,0,0",
      "S:Fb$own_b$0_0$0({1}SC:U),E,0,0",
      "L:G$own_a$0_0$0:9100",
      "L:G$shared$0_0$0:9180",
      "L:Fb$own_b$0_0$0:9182",
  };
  const auto defined_in = [](const Program& p) {
    std::string modules;
    for (const Module& m : p.modules)
      for (const Variable& v : m.globals)
        if (v.name == "shared") modules += m.name;
    return modules;
  };
  EXPECT_EQ(defined_in(program(records)), "b");
  // the map says otherwise: the map wins
  EXPECT_EQ(defined_in(program(records, "\xC9", {}, "     00009180  _shared                            a\n")), "a");
  // a global only one module declares is that module's
  EXPECT_NE(global(program(records), "own_a"), nullptr);
}

// sdcc's end record stands before a function's last instruction: a tail jump's
// operand bytes belong to the function too. Without one, a function ends
// before the next function or public name, or where its code ends.
TEST(S2dFunctions, WhereFunctionsEnd) {
  const std::string code("\x3E\x01\xC3\x00\x03\x00\xC9\x00\x00\x00\x01\x02\xC9\x3C\xC9\x00", 16);  // 0200h..020Fh
  const Program p = program(
      {
          "M:m",
          "F:G$tail$0_0$0({2}DF,SV:S),C,0,0,0,0,0",
          "F:G$plain$0_0$0({2}DF,SV:S),C,0,0,0,0,0",
          "F:G$open$0_0$0({2}DF,SV:S),C,0,0,0,0,0",
          "F:G$last$0_0$0({2}DF,SV:S),C,0,0,0,0,0",
          "L:G$tail$0$0:200",
          "L:XG$tail$0$0:202",
          "L:G$plain$0$0:206",
          "L:XG$plain$0$0:206",
          "L:G$open$0$0:208",
          "L:G$last$0$0:20D",
      },
      code, {{"_helper", 0x020A}});
  ASSERT_EQ(p.functions.size(), 4u);
  const struct {
    const char* name;
    u32 start, last;
  } expected[] = {
      {"tail", 0x200, 0x204},   // JP nn at 0202h
      {"plain", 0x206, 0x206},  // RET
      {"open", 0x208, 0x209},   // up to the public name _helper
      {"last", 0x20D, 0x20F},   // to the end of the code
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(p.functions[i].name, expected[i].name);
    EXPECT_EQ(p.functions[i].start, expected[i].start);
    EXPECT_EQ(p.functions[i].last, expected[i].last);
  }
}

// A line record goes to the module whose function holds its address (a header
// file's lines too); the same record twice counts once; lines stay in address
// order, two at one address in the order sdcc wrote them.
TEST(S2dLines, LinesGoToTheModuleOfTheirCode) {
  const Program p = program(
      {
          "M:main",
          "F:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0",
          "M:util",
          "L:G$f$0$0:200",
          "L:XG$f$0$0:203",
          "L:C$main.c$9$1_0$1:202",
          "L:C$main.c$7$1_0$1:200",
          "L:C$main.c$8$1_0$1:200",
          "L:C$inline.h$3$1_0$1:201",
          "L:C$main.c$9$1_0$1:202",
          "L:C$util.c$5$1_0$1:9000",
          "L:C$other.c$5$1_0$1:9002",
      },
      std::string("\x00\x00\x00\xC9", 4));
  std::string main_lines, util_lines;
  for (const LineRecord& l : p.modules[0].lines) main_lines += l.file + ":" + std::to_string(l.line) + " ";
  for (const LineRecord& l : p.modules[1].lines) util_lines += l.file + ":" + std::to_string(l.line) + " ";
  EXPECT_EQ(main_lines, "main.c:7 main.c:8 inline.h:3 main.c:9 ");
  EXPECT_EQ(util_lines, "util.c:5 ");
}

// A function sdcc wrote on one line: the linker kept the line's record at
// its RET only; its first instruction gets the line too. One with a record at
// its start keeps its records as they were.
TEST(S2dLines, AFunctionsFirstInstructionHasItsFirstLine) {
  const Program p = program(
      {
          "M:main",
          "F:G$one$0_0$0({2}DF,SV:S),C,0,0,0,0,0",
          "F:G$two$0_0$0({2}DF,SV:S),C,0,0,0,0,0",
          "L:G$one$0$0:200",
          "L:XG$one$0$0:202",
          "L:C$main.c$3$1_0$1:202",
          "L:G$two$0$0:203",
          "L:XG$two$0$0:205",
          "L:C$main.c$5$1_0$2:203",
          "L:C$main.c$6$1_0$2:205",
      },
      std::string("\x00\x00\xC9\x00\x00\xC9", 6));
  std::string lines;
  for (const LineRecord& l : p.modules[0].lines) lines += std::to_string(l.line) + "@" + std::to_string(l.address - 0x200) + " ";
  EXPECT_EQ(lines, "3@0 3@2 5@3 6@5 ");
}

// The compound statements of a C source: braces in comments, strings,
// characters and preprocessor lines are none, nor are those of initialisers
// and struct bodies; a closing line tells whether it holds code before and
// after its '}'.
TEST(S2dBlocks, CompoundStatementsOfASource) {
  const char* source =
      "struct s { int a; };\n"                              // 1
      "#define BODY { x; }\n"                               // 2
      "int f(int x)\n"                                      // 3
      "{ int t[2] = {1, 2}; /* { */ char c = '{';\n"        // 4
      "    if (x) {\n"                                      // 5
      "        x = \"}\"[0]; // }\n"                        // 6
      "        do { x--; } while (x);\n"                    // 7
      "        x++; }\n"                                    // 8
      "    else {\n"                                        // 9
      "    }\n"                                             // 10
      "    return t[0];\n"                                  // 11
      "}\n";                                                // 12
  std::string text;
  for (const Compound& c : compound_statements(source)) {
    char row[64];
    std::snprintf(row, sizeof row, "%s%s%u-%u/%u%s%s ", c.code_before_open ? "B" : "", c.code_after_open ? "A" : "",
                  c.open, c.close, c.depth, c.code_before_close ? "b" : "", c.code_after_close ? "a" : "");
    text += row;
  }
  EXPECT_EQ(text, "A7-7/3ba B5-8/2b 9-10/2 A4-12/1 ");
  // the head of a loop or an if on the opening line, code after its '{', both
  text.clear();
  for (const Compound& c : compound_statements("void f(void)\n{\n  for (;;) {\n  }\n  do { x++;\n  } while (x);\n"
                                                "  if (x) { y++; // }\n  } else {\n  }\n}\n"))
    text += std::string(c.code_before_open ? "B" : "-") + (c.code_after_open ? "A " : "- ");
  EXPECT_EQ(text, "B- -A BA -- -- ");
}

// A function's parameters come from its definition in the source: the names
// its list declares, in order, whatever precedes it (a prototype, a
// function of one line) and whatever shape a declarator has.
TEST(S2dDeclarations, DefinitionsNameTheirParametersInOrder) {
  const char* source =
      "typedef unsigned char u8;\n"
      "static u8 lo8(u16 v) { return v; }\n"                          // 2
      "static void on_data(const u8 *p, u8 n);\n"                     // a prototype
      "/* void fake(int x) { } */\n"
      "#define CALL(f) f(1, 2)\n"
      "static void on_data(const u8 *p, u8 n)\n"                      // 6
      "{\n  u8 k; char *s = \"int g(int a) {\";\n}\n"
      "int walk(int **pp, u8 where[4], int (*cb)(int a, char b), struct pt q)\n"  // 10
      "{ return 0; }\n"
      "void (*pick(int which))(void) { return 0; }\n"                // 12
      "void idle(void) { }\n"
      "int sum(int n, ...) { return n; }\n"
      "int old(a, b) int a; char *b; { return a; }\n"                 // 15
      "void isr(void) __interrupt(1) { }\n"
      "int unnamed(int, char *) { return 0; }\n"
      "int table[2] = {1, 2}; struct s { int x; } v = { 3 };\n";
  std::string text;
  for (const Definition& d : function_definitions(source)) {
    text += d.name + "@" + std::to_string(d.line) + "(";
    for (std::size_t i = 0; i < d.parameters.size(); ++i) text += (i ? "," : "") + d.parameters[i];
    text += d.variadic ? ",...) " : ") ";
  }
  EXPECT_EQ(text,
            "lo8@2(v) on_data@6(p,n) walk@10(pp,where,cb,q) pick@12(which) idle@13() sum@14(n,...) old@15(a,b) "
            "isr@16() unnamed@17(,) ");
}

// Blocks that declare a name again, from the levels and blocks sdcc gives
// variables and line records and the braces of the source: each such
// block's code range, the block that holds it, and what is left out where
// they do not tell. f runs from 0200h to 023Fh; block 4 is its body, 0 its
// parameters.
TEST(S2dBlocks, ANameDeclaredAgainMeansTheVariableOfTheBlockThatHoldsTheCode) {
  const char* loop =
      "\n\n\n\n"
      "long f(int k)\n"              // 5
      "{\n"                          // 6
      "    long v = 100;\n"          // 7
      "    int i;\n"                 // 8
      "    for (i = 0; i < k; i++) {\n"  // 9
      "        long v = i * 3L;\n"   // 10
      "        bump(&v, 1);\n"       // 11
      "    }\n"                      // 12
      "    bump(&v, total);\n"       // 13
      "}\n";
  const char* nested =
      "int sink;\n\nint f(void)\n"
      "{ int v = 1;\n"               // 4
      "    sink = v;\n"              // 5
      "    if (sink) {\n"            // 6
      "        int v = 2;\n"         // 7
      "        sink = v;\n"          // 8
      "        {\n"                  // 9
      "            int w = v + 1;\n"  // 10
      "            int v = w * 3;\n"  // 11
      "            sink = v;\n"      // 12
      "        }\n"                  // 13
      "        sink = v;\n"          // 14
      "        sink = v + 1;\n"      // 15
      "    } else {\n"               // 16
      "        int u = 7;\n"         // 17
      "        int v = u + sink;\n"  // 18
      "        sink = v;\n"          // 19
      "    }\n"                      // 20
      "    return v;\n"              // 21
      "}\n";
  const char* split =
      "int sink;\n\nint f(void)\n"
      "{ int v = 1;\n"               // 4
      "    while (sink) {\n"         // 5
      "        int v = sink;\n"      // 6
      "        sink = v - 1;\n"      // 7
      "    }\n"                      // 8
      "    sink = 2;\n"              // 9
      "}\n";
  const char* later =
      "int sink;\n\nint f(void)\n"
      "{ int v = 1;\n"               // 4
      "    if (sink) {\n"            // 5
      "        int v = sink + 2;\n"  // 6
      "        while (v)\n"          // 7
      "        {   sink = v;  v = 0; }\n"  // 8
      "    }\n"                      // 9
      "    else { sink = 3; }\n"     // 10
      "\n"                           // 11
      "    return v;\n"              // 12
      "}\n";
  const char* heads =
      "int sink;\n\nint f(int k)\n"
      "{ int v = 1;\n"               // 4
      "    while (sink > k) {\n"     // 5
      "        int v = sink;\n"      // 6
      "        sink = v - 1;\n"      // 7
      "    }\n"                      // 8
      "    if (sink) {\n"            // 9
      "        int v = sink * 2;\n"  // 10
      "        sink = v;\n"          // 11
      "    }\n"                      // 12
      "    return v;\n"              // 13
      "}\n";
  const char* both_sides =
      "\n\n\n\n"
      "long f(int k)\n"              // 5
      "{\n"                          // 6
      "    long v = 100;\n"          // 7
      "    int i;\n"                 // 8
      "    for (i = 0; i < k; i++) { long v = i * 3L;\n"  // 9
      "        bump(&v, 1);\n"       // 10
      "    }\n"                      // 11
      "    bump(&v, total);\n"       // 12
      "}\n";
  const char* named_outside =
      "int sink;\n\nint f(void)\n"
      "{ int r = 1;\n"               // 4
      "    if (sink) {\n"            // 5
      "        int r = sink + sink;\n"  // 6
      "        sink = r;\n"          // 7: its record names the body's block
      "    }\n"                      // 8
      "    sink = r;\n"              // 9
      "}\n";
  const struct {
    const char* what;
    const char* source;  // m.c; null: not beside the program
    std::vector<std::string> records;  // S: and L:C records of f
    const char* expected;              // locals | blocks | left out
  } cases[] = {
      {"a loop's body hides the function's v", loop,
       {"S:Lm.f$k$1_0$0({2}SI:S),R,0,0,[c,b]", "S:Lm.f$v$1_0$4({4}SL:S),B,1,-10", "S:Lm.f$i$1_0$4({2}SI:S),B,1,-2",
        "S:Lm.f$v$3_0$6({4}SL:S),B,1,-6", "L:C$m.c$5$1_0$4:200", "L:C$m.c$7$2_0$4:204", "L:C$m.c$9$1_0$4:208",
        "L:C$m.c$10$3_0$6:210", "L:C$m.c$11$3_0$6:218", "L:C$m.c$9$2_0$5:220", "L:C$m.c$13$1_0$4:228"},
       "v i | 210-220 in 0: v |"},
      {"the head of a for loop is the enclosing block's, though its records name the loop's block", loop,
       {"S:Lm.f$k$1_0$0({2}SI:S),R,0,0,[c,b]", "S:Lm.f$v$1_0$4({4}SL:S),B,1,-10", "S:Lm.f$i$1_0$4({2}SI:S),B,1,-2",
        "S:Lm.f$v$3_0$6({4}SL:S),B,1,-6", "L:C$m.c$5$1_0$4:200", "L:C$m.c$7$2_0$4:204", "L:C$m.c$9$3_0$6:208",
        "L:C$m.c$10$3_0$6:210", "L:C$m.c$11$3_0$6:218", "L:C$m.c$9$3_0$6:220", "L:C$m.c$13$1_0$4:228"},
       "v i | 210-220 in 0: v |"},
      {"the heads of a while and an if are the enclosing block's", heads,
       {"S:Lm.f$k$1_0$0({2}SI:S),R,0,0,[l,h]", "S:Lm.f$v$1_0$4({2}SI:S),B,1,-2", "S:Lm.f$v$2_0$5({2}SI:S),B,1,-4",
        "S:Lm.f$v$2_0$6({2}SI:S),B,1,-4", "L:C$m.c$4$1_0$4:200", "L:C$m.c$5$2_0$5:204", "L:C$m.c$6$2_0$5:208",
        "L:C$m.c$7$2_0$5:20C", "L:C$m.c$9$2_0$6:214", "L:C$m.c$10$2_0$6:218", "L:C$m.c$11$2_0$6:21C",
        "L:C$m.c$13$1_0$4:220"},
       "v | 208-214 in 0: v, 218-220 in 0: v |"},
      {"a head that shares its address with a line inside the block says nothing of whose its code is", loop,
       {"S:Lm.f$k$1_0$0({2}SI:S),R,0,0,[c,b]", "S:Lm.f$v$1_0$4({4}SL:S),B,1,-10", "S:Lm.f$i$1_0$4({2}SI:S),B,1,-2",
        "S:Lm.f$v$3_0$6({4}SL:S),B,1,-6", "L:C$m.c$5$1_0$4:200", "L:C$m.c$7$2_0$4:204", "L:C$m.c$9$1_0$4:210",
        "L:C$m.c$10$3_0$6:210", "L:C$m.c$11$3_0$6:218", "L:C$m.c$9$2_0$5:220", "L:C$m.c$13$1_0$4:228"},
       "v i v | | v"},
      {"an opening line with code before and after its '{' says nothing of whose its code is", both_sides,
       {"S:Lm.f$k$1_0$0({2}SI:S),R,0,0,[c,b]", "S:Lm.f$v$1_0$4({4}SL:S),B,1,-10", "S:Lm.f$i$1_0$4({2}SI:S),B,1,-2",
        "S:Lm.f$v$3_0$6({4}SL:S),B,1,-6", "L:C$m.c$5$1_0$4:200", "L:C$m.c$7$2_0$4:204", "L:C$m.c$9$1_0$4:208",
        "L:C$m.c$9$3_0$6:20C", "L:C$m.c$10$3_0$6:218", "L:C$m.c$9$2_0$5:220", "L:C$m.c$12$1_0$4:228"},
       "v i v | | v"},
      {"blocks in blocks, and the else of an if", nested,
       {"S:Lm.f$v$1_0$4({2}SI:S),B,1,-2", "S:Lm.f$v$2_0$5({2}SI:S),B,1,-4", "S:Lm.f$w$3_0$6({2}SI:S),B,1,-6",
        "S:Lm.f$v$3_0$6({2}SI:S),B,1,-8", "S:Lm.f$u$2_0$7({2}SI:S),B,1,-4", "S:Lm.f$v$2_0$7({2}SI:S),B,1,-6",
        "L:C$m.c$4$1_0$4:200", "L:C$m.c$8$2_0$5:208", "L:C$m.c$11$3_0$6:20C", "L:C$m.c$12$3_0$6:210",
        "L:C$m.c$15$2_0$5:214", "L:C$m.c$18$2_0$7:218", "L:C$m.c$21$1_0$4:220"},
       "v w u | 208-218 in 0: v, 20C-214 in 1: v, 218-220 in 0: v |"},
      {"a block without a line of its own (a loop's body on its head's line, an inlined function) is dropped",
       nullptr,
       {"S:Lm.f$c$1_0$0({2}SI:S),R,0,0,[l,h]", "S:Lm.f$c$3_0$24({2}SI:S),R,0,0,[]",
        "S:Lm.f$v$2_0$8({1}SC:U),R,0,0,[a]", "S:Lm.f$v$2_0$9({1}SC:U),R,0,0,[e]", "L:C$m.c$4$1_0$4:200",
        "L:C$m.c$6$1_0$4:210"},
       " | |"},
      {"a block whose code is not one piece", split,
       {"S:Lm.f$v$1_0$4({2}SI:S),B,1,-2", "S:Lm.f$v$2_0$5({2}SI:S),B,1,-4", "L:C$m.c$4$1_0$4:200",
        "L:C$m.c$6$2_0$5:208", "L:C$m.c$9$1_0$4:210", "L:C$m.c$7$2_0$5:218", "L:C$m.c$11$1_0$4:220"},
       "v v | | v"},
      {"a block inside a block without variables of its own, whose code comes after", later,
       {"S:Lm.f$v$1_0$4({2}SI:S),B,1,-2", "S:Lm.f$v$2_0$5({2}SI:S),B,1,-4", "L:C$m.c$4$1_0$4:200",
        "L:C$m.c$6$2_0$5:208", "L:C$m.c$8$3_0$6:20C", "L:C$m.c$10$2_0$7:214", "L:C$m.c$12$1_0$4:21C"},
       "v | 208-214 in 0: v |"},
      {"a statement whose record names the enclosing block is the block's by its braces", named_outside,
       {"S:Lm.f$r$1_0$4({2}SI:S),B,1,-2", "S:Lm.f$r$2_0$5({2}SI:S),R,0,0,[]", "L:C$m.c$4$1_0$4:200",
        "L:C$m.c$6$2_0$5:208", "L:C$m.c$7$1_0$4:20C", "L:C$m.c$9$1_0$4:210"},
       "r | 208-210 in 0: r |"},
      {"code that a line inside the braces shares with a later line outside them is the later line's",
       named_outside,
       {"S:Lm.f$r$1_0$4({2}SI:S),B,1,-2", "S:Lm.f$r$2_0$5({2}SI:S),R,0,0,[]", "L:C$m.c$4$1_0$4:200",
        "L:C$m.c$6$2_0$5:208", "L:C$m.c$7$1_0$4:20C", "L:C$m.c$9$1_0$4:20C"},
       "r | 208-20C in 0: r |"},
      {"without the source the braces are not known", nullptr,
       {"S:Lm.f$v$1_0$4({4}SL:S),B,1,-10", "S:Lm.f$v$3_0$6({4}SL:S),B,1,-6", "L:C$m.c$5$1_0$4:200",
        "L:C$m.c$10$3_0$6:210", "L:C$m.c$11$3_0$6:218", "L:C$m.c$13$1_0$4:228"},
       "v v | | v"},
  };
  const std::string code(0x40, '\0');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> records = {"M:m", "F:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0", "L:G$f$0$0:200",
                                        "L:XG$f$0$0:23F"};
    records.insert(records.end(), c.records.begin(), c.records.end());
    Program p = program(records, code);
    if (c.source != nullptr) p.sources["m.c"] = c.source;
    scope_blocks(p);
    ASSERT_EQ(p.functions.size(), 1u);
    const Function& f = p.functions[0];
    std::string text;
    for (const Variable& v : f.locals) text += (text.empty() ? "" : " ") + v.name;
    text += " |";
    for (std::size_t i = 0; i < f.blocks.size(); ++i) {
      char range[64];
      std::snprintf(range, sizeof range, "%s %X-%X in %zu:", i == 0 ? "" : ",", f.blocks[i].start, f.blocks[i].end,
                    f.blocks[i].parent);
      text += range;
      for (const Variable& v : f.blocks[i].variables) text += " " + v.name;
    }
    text += " |";
    for (const auto& [name, why] : f.unscoped) text += " " + name;
    EXPECT_EQ(text, c.expected);
  }
}

// What each route does with a name declared again: the .abs scopes it (an
// inner variable kept in no register it can say shows no value there), the
// .d01 has no register variables and the listing no blocks: they leave the
// name out where the outer one would show inside the block, and say so.
TEST(S2dBlocks, EachRouteScopesANameOrLeavesItOut) {
  const std::vector<std::string> base = {"M:m", "F:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0", "L:G$f$0$0:200",
                                         "L:XG$f$0$0:23F", "S:Lm.f$v$1_0$4({2}SI:S),B,1,-2", "L:C$m.c$4$1_0$4:200",
                                         "L:C$m.c$6$2_0$5:208", "L:C$m.c$9$1_0$4:210"};
  const char* source = sdcc2dbg_test::kIfBlockSource;
  const struct {
    const char* inner;  // the block's v
    const char* warned;  // routes that leave v out
  } cases[] = {
      {"S:Lm.f$v$2_0$5({2}SI:S),B,1,-4", "lsi"},
      {"S:Lm.f$v$2_0$5({2}SI:S),R,0,0,[e,d]", "d01 lsi"},
      {"S:Lm.f$v$2_0$5({2}SI:S),R,0,0,[]", "d01 lsi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inner);
    std::vector<std::string> records = base;
    records.push_back(c.inner);
    Program p = program(records, std::string(0x40, '\0'));
    p.sources["m.c"] = source;
    scope_blocks(p);
    Routes routes;
    routes.abs = routes.d01 = routes.lsi = true;
    std::vector<std::string> warnings;
    convert(p, "p", routes, &warnings);
    std::string warned;
    for (const std::string& w : warnings) {
      EXPECT_NE(w.find(": warning: function f: left out v (declared again in an inner block"), std::string::npos) << w;
      warned += (warned.empty() ? "" : " ") + w.substr(w.find('.') + 1, 3);
    }
    EXPECT_EQ(warned, c.warned);
  }
}

// Banked programs: 04 (and 02) records put code above 64K, the linker's
// records give banked addresses, and each 64K that holds code or variables
// above the logical space is a bank, seen at the logical address of its
// first byte.
TEST(S2dBanks, BankedAddressesAndTheBanksTheyMake) {
  const std::string ihx = hex_record(0, 0x0200, "\xC9") + hex_record(4, 0, std::string("\x00\x01", 2)) +
                          hex_record(0, 0xA000, "\x7D\xC9") + hex_record(2, 0, std::string("\x20\x00", 2)) +
                          hex_record(0, 0xA000, "\x3C\xC9") + ":00000001FF\n";
  const std::vector<std::string> records = {
      "M:main", "F:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0",
      "M:one", "F:G$f1$0_0$0({2}DF,SI:S),C,0,0,0,0,0",
      "M:two", "F:G$f2$0_0$0({2}DF,SI:S),C,0,0,0,0,0", "S:G$table$0_0$0({16}DA8d,SI:S),E,0,0",
      "L:G$main$0$0:200", "L:G$f1$0$0:1A000", "L:G$f2$0$0:2A000", "L:G$table$0_0$0:2C000",
      "L:C$one.c$3$1_0$1:1A000", "L:C$two.c$4$1_0$1:2A001"};
  std::string cdb;
  for (const std::string& r : records) cdb += r + "\n";
  const Program p = read_program({"p.ihx", ihx}, {"p.cdb", cdb}, {});

  const struct {
    const char* function;
    u32 start, last;
  } functions[] = {{"main", 0x200, 0x200}, {"f1", 0x1A000, 0x1A001}, {"f2", 0x2A000, 0x2A001}};
  ASSERT_EQ(p.functions.size(), std::size(functions));
  for (std::size_t i = 0; i < std::size(functions); ++i) {
    SCOPED_TRACE(functions[i].function);
    EXPECT_EQ(p.functions[i].name, functions[i].function);
    EXPECT_EQ(p.functions[i].start, functions[i].start);
    EXPECT_EQ(p.functions[i].last, functions[i].last);  // in its own bank, not up to the next one
  }
  ASSERT_EQ(p.code.size(), 3u);
  EXPECT_EQ(p.code[1].start, 0x1A000u);
  EXPECT_EQ(p.code[2].start, 0x2A000u);  // 02: the segment 2000h, times 16
  ASSERT_EQ(p.modules.size(), 3u);
  // f2's first instruction takes the line of its first record
  ASSERT_EQ(p.modules[2].lines.size(), 2u);
  EXPECT_EQ(p.modules[2].lines[0].address, 0x2A000u);
  EXPECT_EQ(p.modules[2].lines[1].address, 0x2A001u);
  EXPECT_EQ(p.modules[2].lines[0].line, p.modules[2].lines[1].line);
  ASSERT_NE(global(p, "table"), nullptr);
  EXPECT_EQ(global(p, "table")->address, 0x2C000u);

  // bank 2 runs from its code to the end of its table
  ASSERT_EQ(p.banks.size(), 2u);
  EXPECT_EQ(p.banks[0].start, 0x1A000u);
  EXPECT_EQ(p.banks[0].size, 2u);
  EXPECT_EQ(p.banks[1].start, 0x2A000u);
  EXPECT_EQ(p.banks[1].size, 0x2010u);
  EXPECT_EQ(p.banks[1].logical(), 0xA000);
}

TEST(S2dBanks, AddressesOutsideThePhysicalSpaceAreRefused) {
  const std::string end = ":00000001FF\n";
  const struct {
    std::string ihx;
    std::string cdb;
    const char* message;
  } cases[] = {
      {hex_record(4, 0, std::string("\x00\x10", 2)) + end, "", "p.ihx:1: base address above FFFFF"},
      {hex_record(2, 0, std::string("\xF0\x00", 2)) + hex_record(0, 0xFFFF, "\x01\x02") + end, "",
       "p.ihx:2: data beyond the end of its 64K"},
      {hex_record(0, 0x0200, "\xC9") + end, "M:m\nL:G$x$0_0$0:100000\n", "p.cdb:2: address above FFFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      read_program({"p.ihx", c.ihx}, {"p.cdb", c.cdb}, {});
      ADD_FAILURE() << "read";
    } catch (const InputError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace sdcc2dbg
