// sdcc2dbg's library: what sdcc wrote for a linked program (NAME.ihx, NAME.cdb,
// NAME.noi or NAME.map) read into one program model, and the model written in
// the formats the debugger's loaders read: the IEEE-695 absolute file (.abs),
// the tagged binary debug file (.d01) and the text route (.hex, .sym, .MAP and
// one .lin per module). Everything is converted in memory; the files are
// touched only by load_program() and write_outputs().
//
// Every input is untrusted: a fault is an InputError naming the file and the
// 1-based line, and nothing is written after one. What a format cannot say is
// left out of it, never written wrong.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_types.h"

namespace sdcc2dbg {

// A fault of an input file. what() is "FILE:LINE: what is wrong", or
// "FILE: what is wrong" for the file as a whole (line 0).
class InputError : public std::runtime_error {
 public:
  InputError(std::string_view file, u32 line, std::string_view what);
};

// A program that a format cannot hold (more types than it can number).
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bounds of what the readers accept.
constexpr std::size_t kFileMax = 64u << 20;      // bytes of one input file
constexpr std::size_t kNameMax = 255;           // characters of a C name, tag or file name
constexpr std::size_t kModuleNameMax = 200;     // a module's name becomes a file name
constexpr u32 kAddressLimit = 0x10000;          // the logical space: 16-bit addresses stay below
constexpr u32 kPhysicalLimit = 0x100000;        // banked code and data stay below: the 20-bit space
constexpr u32 kTypeSizeMax = 0x10000;           // no object is larger than the address space
constexpr std::size_t kTypeStepsMax = 32;       // array, pointer and function steps of one type
constexpr std::size_t kMembersMax = 65535;      // members of one struct or union
constexpr std::size_t kRegistersMax = 8;        // registers that hold one variable
constexpr std::size_t kBlockDepthMax = 16;      // blocks of a function nested in one another

// --- types, in sdcc's terms

enum class Base : u8 {
  Char,      // SC
  Int,       // SI (and SS) of 2 bytes
  LongLong,  // SI of 8 bytes
  Long,      // SL
  Float,     // SF (sdcc's double is a float too)
  Void,      // SV
  Bool,      // no base letters, only the sign: _Bool
  Struct,    // ST<tag>: struct or union
  BitField,  // SB<bit offset>$<width>: a struct member's bits
  Bit,       // SX: a bit variable, which the Z80 has not
};

// A derived step of a type, outermost first.
struct Step {
  enum class Kind : u8 { Array, Pointer, Function };
  Kind kind = Kind::Pointer;
  u32 count = 0;  // Array: elements (0 for an array of unknown size)
};

struct Type {
  u32 size = 0;              // bytes of the whole type, as sdcc gave them ({n})
  std::vector<Step> steps;   // outermost first
  Base base = Base::Int;
  bool is_unsigned = false;  // the ":U" of the base
  std::size_t struct_index = 0;  // Base::Struct: its index in Program::structs
  u8 bit_offset = 0;         // Base::BitField: the first bit, in the byte of the member's offset
  u8 bit_width = 0;          // Base::BitField: bits
};

struct Member {
  std::string name;
  u32 offset = 0;  // bytes from the struct's start
  Type type;
};

// A struct or union of one module (a tag means one type in one module only).
// A tag that no T: record defines (reached only through pointers, or defined
// inside a function) is a struct without members, of the size that a
// variable holding it tells (0 when none does).
struct Struct {
  std::string tag;
  std::size_t module = 0;
  u32 line = 0;          // of its T: record in the .cdb, or of the first record naming a tag that none defines
  u32 size = 0;          // the largest offset + size of a member
  bool is_union = false; // two or more members, all at offset 0, none a bit field
  std::vector<Member> members;
};

enum class Storage : u8 {
  Frame,     // on the stack: offset from IX of the function's IX frame
  Register,  // in registers
  Static,    // in memory at an address
};

struct Variable {
  std::string name;
  Type type;
  Storage storage = Storage::Static;
  i32 offset = 0;                      // Frame: sdcc's offset from IX (+4 is the first stack parameter)
  std::vector<std::string> registers;  // Register: sdcc's names, low byte first ("l", "h"); empty: optimised away
  u32 address = 0;                     // Static
  u32 line = 0;                        // of its S: record in the .cdb
  u32 level = 0;                       // sdcc's nesting level of its declaration (1: the function's body)
  u32 block = 0;                       // sdcc's number of the block that declares it
};

// A block inside a function's body that declares a name which another
// variable of the function also has: its variables are the name's meaning
// from `start` up to `end` only. Blocks nest: one inside another follows it
// in Function::blocks and names it as its parent.
struct Block {
  u32 start = 0;           // its first byte
  u32 end = 0;             // past its last byte
  std::size_t parent = 0;  // index + 1 in Function::blocks of the block that holds it; 0: the function's body
  std::vector<Variable> variables;
};

struct Function {
  std::string name;
  std::size_t module = 0;
  bool is_static = false;  // file-static (F<module> scope)
  u32 start = 0;           // its first byte
  u32 last = 0;            // its last byte
  Type type;               // "DF,<result>"
  u32 stack = 0;           // bytes of locals on the stack, as sdcc gave them
  std::vector<Variable> parameters;  // in the order of the C declaration
  std::vector<Variable> locals;      // in the order sdcc wrote them
  std::vector<Block> blocks;         // in sdcc's order (an outer block before those it holds)
  // names declared again whose blocks the line records do not place, and
  // why; their variables stay where they were, and the writers leave them out
  std::map<std::string, std::string> unscoped;
  u32 line = 0;                      // of its F: record in the .cdb
  // sdcc wrote its F: record twice: it compiled the set-up of an initialised
  // static local with it, and its frame variables' records may give the
  // offsets of that compilation, not of the function's code
  bool recorded_twice = false;
};

// A name of the linker's symbol list that the debugger shows: plain names only.
struct PublicSymbol {
  std::string name;  // as the linker wrote it ("_main", "start")
  u32 value = 0;
};

struct LineRecord {
  std::string file;  // the source's base name as sdcc wrote it ("main.c")
  u32 line = 0;
  u32 address = 0;
  std::optional<u32> level, block;  // sdcc's nesting level and block of the statement, when the record says
};

struct Module {
  std::string name;  // sdcc's module name: the C file's base name without its extension
  u32 line = 0;      // of its M: record
  std::vector<Variable> globals;    // defined here, Static storage
  std::vector<Variable> statics;    // file-static variables
  std::vector<std::size_t> functions;  // indices into Program::functions, in address order
  std::vector<std::size_t> structs;    // indices into Program::structs, in the order sdcc wrote them
  std::vector<LineRecord> lines;       // of its functions' code, in address order
  // globals the linker placed that no record describes (a global const in
  // the code area): data, of no type the debugger is told
  std::vector<PublicSymbol> undescribed;
};

// Code bytes at consecutive addresses.
struct CodeRun {
  u32 start = 0;
  std::string bytes;
};

// A bank: what the linker placed in one 64 KiB of the physical space above
// the logical one (an area linked at 1A000h), from its lowest address to its
// highest. While the bank is mapped it appears at the logical address its
// first byte has (A000h): the bank area's start.
struct Bank {
  u32 start = 0;  // physical, 10000h and up
  u32 size = 0;   // bytes up to its last code byte or variable
  u16 logical() const { return u16(start & 0xFFFF); }
};

struct Program {
  std::vector<Module> modules;      // in the order of the .cdb
  std::vector<Struct> structs;
  std::vector<Function> functions;  // in address order
  std::vector<PublicSymbol> publics;  // in the order of the symbol list
  std::vector<CodeRun> code;        // in address order, none touching the next
  std::string hex_text;             // the Intel HEX file as it was read
  std::vector<Bank> banks;          // in address order; empty for a program of 64 KiB
  // the C sources beside the program, by the names its line records give
  // them: where a block's braces are (see scope_blocks())
  std::map<std::string, std::string> sources;
};

// --- reading

// The text of one input file and the name its messages give it. Every
// reader refuses an empty text, and the .cdb, .noi and .map one whose last
// line has no line end: sdcc ends every line it writes, so that line was
// cut, perhaps inside a number (an .ihx record checks itself).
struct InputText {
  std::string path;
  std::string text;
};

// The code bytes of an Intel HEX text (records 00 and 01; 02 and 04 give
// the upper address bits, which place banked code up to FFFFFh). Throws
// InputError.
std::vector<CodeRun> read_ihx(const InputText& ihx);
// The public symbols of the linker's symbol list ("DEF name 0xVALUE" lines)
// or of its map file, filtered: no name with a '$', none of the linker's area
// starts and lengths (s__X, l__X), none that starts with '.'. Throws InputError.
std::vector<PublicSymbol> read_noi(const InputText& noi);
std::vector<PublicSymbol> read_map(const InputText& map);
// The whole program. `map`, when its text is not empty, tells which module
// defines a global that several modules declare. Throws InputError.
Program read_program(const InputText& ihx, const InputText& cdb, const std::vector<PublicSymbol>& publics,
                     const InputText& map = {});
// Reads NAME.ihx, NAME.cdb and NAME.noi (NAME.map when there is no .noi).
// A missing file is "FILE: cannot read: why" with what makes it; an empty
// file, or one cut short (see InputText), is refused too. Throws InputError.
//
// `warnings`, when given, receives what the program converts with but the
// debugger cannot use, each "FILE: warning: what": the C modules without
// debug records (compiled without --debug), and code, variables or the stack
// where the board of the program's CPU keeps its monitor, the monitor's stack
// or its emulated ROM. These read NAME.map and the object files it names.
Program load_program(std::string_view name, std::vector<std::string>* warnings = nullptr);

// Checks the frame variables of each function with an IX frame against its
// code, and corrects or leaves out what the code contradicts: a parameter
// passed in registers is where the function's start stores it; in a function
// recorded twice, the frame variables that the code does not place are left
// out when their records overlap or lie outside the frame the start makes.
// Returns what it changed, each "FILE: warning: what" (FILE is `cdb_name`).
std::vector<std::string> check_frames(Program& program, std::string_view cdb_name);

// Gives each block that declares a name again (a variable that hides
// another of its function) its code range from sdcc's line records, and moves
// the variables that the block declares again into Function::blocks, so that
// each name means the variable whose block holds the program counter. A
// block's lines are those inside the braces of its compound statement in
// Program::sources, and those whose records name it or a block inside it.
// The variable of a block without a line record of its own (a loop's body on
// the line of its head, an inlined function) is dropped: no stop by source
// line lies in it. A name whose blocks cannot be placed (no source, no
// braces of their own, code of another block inside a block's range) goes
// into Function::unscoped: the writers leave it out.
void scope_blocks(Program& program);
// The names a block of a function of module `module` may hide: the
// program's globals and the module's file statics.
std::set<std::string> outer_names(const Program& program, std::size_t module);
// Those of them that a block of `f` declares again (after scope_blocks()):
// its blocks' variables, and the names it could not place.
std::set<std::string> hidden_outer_names(const Program& program, const Function& f);
// The globals and file statics that a format leaves out because a block
// of a function declares their name again where the format cannot say
// which variable a line means (`cannot_say`): inside the block the name
// would mean the global. Each is told once in `notes`, "global NAME: left
// out (a block of function F WHY)".
struct OuterLeftOut {
  std::set<std::string> globals;
  std::set<std::pair<std::size_t, std::string>> statics;  // (module, name)
};
OuterLeftOut outer_left_out(const Program& program,
                            const std::function<bool(const Function& f, const std::string& name)>& cannot_say,
                            std::string_view why, std::vector<std::string>* notes);
// A compound statement of a C source: the lines of its braces, whether the
// opening line holds code before the '{' (the head of a for, while or if;
// else and do are none) and after it, whether the closing line holds code
// before and after the '}', and how many compound statements hold it,
// itself included (a function's body: 1). Comments, strings, characters and
// preprocessor lines are read past; the braces of initialisers and of
// struct, union and enum bodies are none.
struct Compound {
  u32 open = 0, close = 0;
  bool code_before_close = false, code_after_close = false;
  u32 depth = 0;
  bool code_before_open = false, code_after_open = false;
};
// In the order they close.
std::vector<Compound> compound_statements(std::string_view text);
// A function definition of a C source: its name and the line of it, the
// lines of its body's braces, and its parameters' names in their order ("" for
// one declared without a name; none for "(void)" or "()"). Comments,
// strings and preprocessor lines are read past.
struct Definition {
  std::string name;
  u32 line = 0;
  u32 open = 0, close = 0;
  std::vector<std::string> parameters;
  bool variadic = false;  // the list ends in "..."
};
// In the order they stand.
std::vector<Definition> function_definitions(std::string_view text);
// Makes each function's parameters the variables of its body's level that
// its definition in Program::sources names, in the definition's order; the
// others of that level are its locals. A parameter that has no record
// leaves the places of those after it unknown: only the ones on the stack
// among them stay parameters. A function whose definition is not found
// keeps only its parameters on the stack (their offsets place them).
// Returns a warning, "FILE: warning: what", for each function of a source
// read that has no definition in it.
std::vector<std::string> declared_parameters(Program& program);
// Whether a format writes a variable; `hides`: it is an inner block's (a
// format may write one it cannot place as known nowhere).
using SaysVariable = std::function<bool(const Variable& v, bool hides)>;
// The names a format leaves out of `f`, each with why: of those declared
// again, the ones scope_blocks could not place, all of them in a format
// without blocks (`has_blocks` false), and those of which a block's variable
// is one the format cannot say (the outer one would show in its block). A
// name of which the format says no variable at all is not listed.
std::map<std::string, std::string> left_out_names(const Function& f, bool has_blocks, const SaysVariable& says);

// --- what the formats can say

// The debugger's register number for sdcc's register list, or -1 when no
// register of the debugger holds exactly those bytes in that order.
int register_number(const std::vector<std::string>& registers);
// What a type's base (with no step of its own left) is as the debugger's
// formats say it: one of their scalar kinds, a struct, or nothing the
// formats can say (a long long, a bit). A signed bit field is a long, whose
// fields the debugger sign-extends; _Bool, which they lack, one unsigned
// byte of 0 or 1.
enum class Scalar : u8 { Void, Char, UChar, Int, UInt, Long, ULong, Float, Struct, None };
Scalar scalar_of(const Type& type);
// Bytes of a type computed from its parts (0 for a function or void).
u32 type_size(const Program& program, const Type& type, std::size_t from_step = 0);

// --- writing

// What a writer left out of a function that its format cannot say, each
// "function NAME: what" (convert() names the file before it).
using WriterNotes = std::vector<std::string>;
// Adds "function NAME: left out a (why), b (why)" to `notes` for the names
// that have a why (none for those of a module whose source is not beside
// the program: the debugger shows nothing of its source either).
void note(WriterNotes& notes, const Function& f, const std::map<std::string, std::string>& names);

// NAME.abs: the module name of its header is `module`.
std::string write_abs(const Program& program, std::string_view module, WriterNotes* notes = nullptr);
// NAME.d01. Throws FormatError.
std::string write_d01(const Program& program, WriterNotes* notes = nullptr);
// Throws FormatError when `program` has banks: `route` (".abs", ".d01", the
// text route) holds 16-bit addresses only and would load them wrong.
void check_unbanked(const Program& program, std::string_view route);

// One output file: its name beside NAME ("prog.sym", "main.lin") and bytes.
struct OutputFile {
  std::string name;
  std::string bytes;
};
// The text route for NAME's base name `base`: base.hex, base.sym, base.MAP and
// one SOURCE.lin per module (main.c.lin for main.c).
std::vector<OutputFile> write_text_route(const Program& program, std::string_view base);
// The listing route for NAME's base name `base` (toolchain kind 5): base.hex,
// base.lsi (the banks as memory areas, symbols, variables, C types) and
// base.lin (source lines); a banked program's addresses carry their physical
// address beside the logical one.
std::vector<OutputFile> write_lsi_route(const Program& program, std::string_view base, WriterNotes* notes = nullptr);

// The outputs asked for, all made in memory: -a, -d, -s, -l.
struct Routes {
  bool abs = false;
  bool d01 = false;
  bool text = false;
  bool lsi = false;
};
// Throws FormatError. `warnings`, when given, receives what a route left out,
// each "FILE: warning: what".
std::vector<OutputFile> convert(const Program& program, std::string_view base, Routes routes,
                                std::vector<std::string>* warnings = nullptr);
// Writes each file beside NAME through a temporary file that takes its name
// only when complete. False, with `failed` naming the file, when one could not
// be written.
bool write_outputs(std::string_view name, const std::vector<OutputFile>& files, std::string& failed);

}  // namespace sdcc2dbg
