// The record encoder of the tagged binary debug file ".d01" as the
// debugger's loader A reads it: big-endian fields, length-prefixed names,
// one tag byte per record. sdcc2dbg writes its .d01 files with it, and the
// loader's tests, fuzzer seeds and benchmark build their files with it, so
// that a test can also cut or corrupt exactly the layout the loader reads.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_types.h"

namespace sdcc2dbg {

// One entry of a variable list: kind 4 a static item, kind 7 a frame variable,
// kind 5 a variable in a place the format has not (its name only).
struct D01Var {
  u8 kind = 7;
  u32 value = 0;
  std::string name;
  u16 type = 0;
};
struct D01Member {
  u32 offset = 0;  // unused for a union
  std::string name;
  u16 type = 0;
};

// Loader A's file, record by record.
class D01Writer {
 public:
  D01Writer& u8_(u8 v) {
    bytes_ += char(v);
    return *this;
  }
  D01Writer& be16(u16 v) { return u8_(u8(v >> 8)).u8_(u8(v)); }
  D01Writer& be32(u32 v) { return be16(u16(v >> 16)).be16(u16(v)); }
  // A name of at most 255 characters (its length is one byte); a longer one is cut.
  D01Writer& name(std::string_view n) {
    n = n.substr(0, 255);
    u8_(u8(n.size()));
    bytes_.append(n);
    return *this;
  }
  D01Writer& fill(std::size_t n, u8 v = 0) {
    bytes_.append(n, char(v));
    return *this;
  }

  D01Writer& module_start(std::string_view module) { return u8_(0x01).fill(6).name(module); }
  D01Writer& module_end() { return u8_(0x00).fill(6).name("end"); }
  D01Writer& address(u32 at) { return u8_('Q').u8_(0).be32(at); }
  D01Writer& code(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += 255) {
      const std::string_view piece = bytes.substr(at, 255);
      u8_('9').u8_(u8(piece.size()));
      bytes_.append(piece);
    }
    return *this;
  }
  // A line record; block_start adds the mark that makes the address a block's start.
  D01Writer& line(u16 number, bool block_start = false) {
    u8_('G').be16(number).fill(6);
    return block_start ? u8_(14) : *this;
  }
  D01Writer& vars(const std::vector<D01Var>& list) {
    be16(u16(list.size()));
    for (const D01Var& v : list) u8_(v.kind).fill(2).be32(v.value).name(v.name).be16(v.type);
    return *this;
  }
  D01Writer& function(std::string_view fn, const std::vector<D01Var>& list = {}) {
    return u8_('P').name(fn).fill(8).vars(list);
  }
  D01Writer& block_begin(const std::vector<D01Var>& list = {}) { return u8_('H').vars(list); }
  D01Writer& block_end() { return u8_('I'); }
  // kind 1 code, 2 data, 4 static item; others are skipped by the loader.
  D01Writer& symbol(u8 kind, u16 segment, u32 value, std::string_view sym, u16 type) {
    u8_('L').u8_(kind).be16(segment).be32(value).name(sym).be16(type);
    return kind == 1 || kind == 2 || kind == 4 ? *this : name("extra");
  }
  D01Writer& type_pointer(u16 number, u16 target) { return u8_('J').be16(number).u8_(15).be16(target); }
  D01Writer& type_array(u16 number, u16 element, u32 size) {
    return u8_('J').be16(number).u8_(16).be16(element).be32(size).fill(2);
  }
  D01Writer& type_struct(u16 number, std::string_view tag, u32 size, const std::vector<D01Member>& members) {
    u8_('J').be16(number).u8_(17).name(tag).be32(size).be16(u16(members.size()));
    for (const D01Member& m : members) be32(m.offset).name(m.name).be16(m.type);
    return *this;
  }
  D01Writer& type_union(u16 number, std::string_view tag, u16 size, const std::vector<D01Member>& members) {
    u8_('J').be16(number).u8_(18).name(tag).be16(size).be32(u32(members.size()));
    for (const D01Member& m : members) name(m.name).be16(m.type);
    return *this;
  }
  D01Writer& type_bit_field(u16 number, u8 width, u8 offset, u16 type) {
    return u8_('J').be16(number).u8_(19).u8_(width).u8_(offset).be16(type);
  }
  D01Writer& type_function(u16 number, u16 result, u8 params) {
    return u8_('J').be16(number).u8_(20).be16(result).u8_(0).u8_(params).fill(2u * params);
  }
  // A function type with its parameters' types (at most 255 of them).
  D01Writer& type_function(u16 number, u16 result, const std::vector<u16>& params) {
    const std::size_t count = std::min<std::size_t>(params.size(), 255);
    u8_('J').be16(number).u8_(20).be16(result).u8_(0).u8_(u8(count));
    for (std::size_t i = 0; i < count; ++i) be16(params[i]);
    return *this;
  }
  D01Writer& type_alias(u16 number, u16 target) { return u8_('J').be16(number).u8_(21).u8_(0).be16(target); }
  D01Writer& type_other(u16 number, u8 kind) { return u8_('J').be16(number).u8_(kind); }
  // The records the loader reads past.
  D01Writer& skipped() {
    u8_('=').fill(8).u8_('?').fill(2).u8_('M').fill(3).u8_('O').fill(2).u8_('R').fill(1).u8_('S').fill(2);
    return u8_('N').name("note").be16(3).fill(3);
  }
  D01Writer& end() { return u8_(0xFF); }

  const std::string& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

}  // namespace sdcc2dbg
