// Z80 disassembler: opcode tables, the three walks over a block, and ParseAddress.
#include "helpers/disasm.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <string>

namespace tolvane {
namespace {

constexpr std::array<std::string_view, 8> kRegs = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
constexpr std::array<std::string_view, 8> kAlu = {"ADD A,", "ADC A,", "SUB", "SBC A,",
                                                  "AND",    "XOR",    "OR",  "CP"};
constexpr std::array<std::string_view, 8> kShift = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SLL", "SRL"};

struct TableEntry {
  std::uint8_t op;
  std::string_view mnemonic;
  std::uint8_t length;
};

// Unprefixed opcodes outside the regular blocks 0x40-0xBF.
// clang-format off
constexpr TableEntry kBaseTable[] = {
    {0x00, "NOP", 1},           {0x01, "LD BC, %nn", 3},     {0x02, "LD (BC), A", 1},
    {0x03, "INC BC", 1},        {0x04, "INC B", 1},          {0x05, "DEC B", 1},
    {0x06, "LD B, %d", 2},      {0x07, "RLCA", 1},           {0x08, "EX AF, AF'", 1},
    {0x09, "ADD HL, BC", 1},    {0x0A, "LD A, (BC)", 1},     {0x0B, "DEC BC", 1},
    {0x0C, "INC C", 1},         {0x0D, "DEC C", 1},          {0x0E, "LD C, %d", 2},
    {0x0F, "RRCA", 1},          {0x10, "DJNZ %rel", 2},      {0x11, "LD DE, %nn", 3},
    {0x12, "LD (DE), A", 1},    {0x13, "INC DE", 1},         {0x14, "INC D", 1},
    {0x15, "DEC D", 1},         {0x16, "LD D, %d", 2},       {0x17, "RLA", 1},
    {0x18, "JR %rel", 2},       {0x19, "ADD HL, DE", 1},     {0x1A, "LD A, (DE)", 1},
    {0x1B, "DEC DE", 1},        {0x1C, "INC E", 1},          {0x1D, "DEC E", 1},
    {0x1E, "LD E, %d", 2},      {0x1F, "RRA", 1},            {0x20, "JR NZ, %rel", 2},
    {0x21, "LD HL, %nn", 3},    {0x22, "LD (%nn), HL", 3},   {0x23, "INC HL", 1},
    {0x24, "INC H", 1},         {0x25, "DEC H", 1},          {0x26, "LD H, %d", 2},
    {0x27, "DAA", 1},           {0x28, "JR Z, %rel", 2},     {0x29, "ADD HL, HL", 1},
    {0x2A, "LD HL, (%nn)", 3},  {0x2B, "DEC HL", 1},         {0x2C, "INC L", 1},
    {0x2D, "DEC L", 1},         {0x2E, "LD L, %d", 2},       {0x2F, "CPL", 1},
    {0x30, "JR NC, %rel", 2},   {0x31, "LD SP, %nn", 3},     {0x32, "LD (%nn), A", 3},
    {0x33, "INC SP", 1},        {0x34, "INC (HL)", 1},       {0x35, "DEC (HL)", 1},
    {0x36, "LD (HL), %d", 2},   {0x37, "SCF", 1},            {0x38, "JR C, %rel", 2},
    {0x39, "ADD HL, SP", 1},    {0x3A, "LD A, (%nn)", 3},    {0x3B, "DEC SP", 1},
    {0x3C, "INC A", 1},         {0x3D, "DEC A", 1},          {0x3E, "LD A, %d", 2},
    {0x3F, "CCF", 1},           {0xC0, "RET NZ", 1},         {0xC1, "POP BC", 1},
    {0xC2, "JP NZ, %nn", 3},    {0xC3, "JP %nn", 3},         {0xC4, "CALL NZ, %nn", 3},
    {0xC5, "PUSH BC", 1},       {0xC6, "ADD A, %d", 2},      {0xC7, "RST 0", 1},
    {0xC8, "RET Z", 1},         {0xC9, "RET", 1},            {0xCA, "JP Z, %nn", 3},
    {0xCC, "CALL Z, %nn", 3},   {0xCD, "CALL %nn", 3},       {0xCE, "ADC A, %d", 2},
    {0xCF, "RST 8", 1},         {0xD0, "RET NC", 1},         {0xD1, "POP DE", 1},
    {0xD2, "JP NC, %nn", 3},    {0xD3, "OUT (%d), A", 2},    {0xD4, "CALL NC, %nn", 3},
    {0xD5, "PUSH DE", 1},       {0xD6, "SUB %d", 2},         {0xD7, "RST 16", 1},
    {0xD8, "RET C", 1},         {0xD9, "EXX", 1},            {0xDA, "JP C, %nn", 3},
    {0xDB, "IN A, (%d)", 2},    {0xDC, "CALL C, %nn", 3},    {0xDE, "SBC A, %d", 2},
    {0xDF, "RST 24", 1},        {0xE0, "RET PO", 1},         {0xE1, "POP HL", 1},
    {0xE2, "JP PO, %nn", 3},    {0xE3, "EX (SP), HL", 1},    {0xE4, "CALL PO, %nn", 3},
    {0xE5, "PUSH HL", 1},       {0xE6, "AND %d", 2},         {0xE7, "RST 32", 1},
    {0xE8, "RET PE", 1},        {0xE9, "JP (HL)", 1},        {0xEA, "JP PE, %nn", 3},
    {0xEB, "EX DE, HL", 1},     {0xEC, "CALL PE, %nn", 3},   {0xEE, "XOR %d", 2},
    {0xEF, "RST 40", 1},        {0xF0, "RET P", 1},          {0xF1, "POP AF", 1},
    {0xF2, "JP P, %nn", 3},     {0xF3, "DI", 1},             {0xF4, "CALL P, %nn", 3},
    {0xF5, "PUSH AF", 1},       {0xF6, "OR %d", 2},          {0xF7, "RST 48", 1},
    {0xF8, "RET M", 1},         {0xF9, "LD SP, HL", 1},      {0xFA, "JP M, %nn", 3},
    {0xFB, "EI", 1},            {0xFC, "CALL M, %nn", 3},    {0xFE, "CP %d", 2},
    {0xFF, "RST 56", 1},
};
// clang-format on

// The documented ED instructions, IN F, (C), OUT (C), 0 and the duplicates of
// NEG, RETN and IM; every other byte after ED is no instruction.
// clang-format off
constexpr TableEntry kEDTable[] = {
    {0x40, "IN B, (C)", 2},     {0x41, "OUT (C), B", 2},     {0x42, "SBC HL, BC", 2},
    {0x43, "LD (%nn), BC", 4},  {0x44, "NEG", 2},            {0x45, "RETN", 2},
    {0x46, "IM 0", 2},          {0x47, "LD I, A", 2},        {0x48, "IN C, (C)", 2},
    {0x49, "OUT (C), C", 2},    {0x4A, "ADC HL, BC", 2},     {0x4B, "LD BC, (%nn)", 4},
    {0x4D, "RETI", 2},          {0x4F, "LD R, A", 2},        {0x50, "IN D, (C)", 2},
    {0x51, "OUT (C), D", 2},    {0x52, "SBC HL, DE", 2},     {0x53, "LD (%nn), DE", 4},
    {0x56, "IM 1", 2},          {0x57, "LD A, I", 2},        {0x58, "IN E, (C)", 2},
    {0x59, "OUT (C), E", 2},    {0x5A, "ADC HL, DE", 2},     {0x5B, "LD DE, (%nn)", 4},
    {0x5E, "IM 2", 2},          {0x5F, "LD A, R", 2},        {0x60, "IN H, (C)", 2},
    {0x61, "OUT (C), H", 2},    {0x62, "SBC HL, HL", 2},     {0x63, "LD (%nn), HL", 4},
    {0x67, "RRD", 2},           {0x68, "IN L, (C)", 2},      {0x69, "OUT (C), L", 2},
    {0x6A, "ADC HL, HL", 2},    {0x6B, "LD HL, (%nn)", 4},   {0x6F, "RLD", 2},
    {0x70, "IN F, (C)", 2},     {0x72, "SBC HL, SP", 2},     {0x73, "LD (%nn), SP", 4},
    {0x78, "IN A, (C)", 2},     {0x79, "OUT (C), A", 2},     {0x7A, "ADC HL, SP", 2},
    {0x7B, "LD SP, (%nn)", 4},  {0xA0, "LDI", 2},            {0xA1, "CPI", 2},
    {0xA2, "INI", 2},           {0xA3, "OUTI", 2},           {0xA8, "LDD", 2},
    {0xA9, "CPD", 2},           {0xAA, "IND", 2},            {0xAB, "OUTD", 2},
    {0xB0, "LDIR", 2},          {0xB1, "CPIR", 2},           {0xB2, "INIR", 2},
    {0xB3, "OTIR", 2},          {0xB8, "LDDR", 2},           {0xB9, "CPDR", 2},
    {0xBA, "INDR", 2},          {0xBB, "OTDR", 2},           {0x71, "OUT (C), 0", 2},
    {0x4C, "NEG", 2},           {0x54, "NEG", 2},            {0x5C, "NEG", 2},
    {0x64, "NEG", 2},           {0x6C, "NEG", 2},            {0x74, "NEG", 2},
    {0x7C, "NEG", 2},           {0x55, "RETN", 2},           {0x5D, "RETN", 2},
    {0x65, "RETN", 2},          {0x6D, "RETN", 2},           {0x75, "RETN", 2},
    {0x7D, "RETN", 2},          {0x4E, "IM 0", 2},           {0x66, "IM 0", 2},
    {0x6E, "IM 0", 2},          {0x76, "IM 1", 2},           {0x7E, "IM 2", 2},
};

// ED opcodes that assemblers encode differently (LD (nn), HL and LD HL, (nn)
// without the prefix, the duplicates as their first form) or refuse.
constexpr std::uint8_t kEDAliases[] = {0x63, 0x6B, 0x70, 0x71, 0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74,
                                       0x7C, 0x55, 0x5D, 0x65, 0x6D, 0x75, 0x7D, 0x4E, 0x66, 0x6E,
                                       0x76, 0x7E};
// clang-format on

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (auto p : parts) s += p;
  return s;
}

// The instruction after a DD or FD prefix, as a template naming X (IX or IY).
std::string indexTemplate(std::uint8_t op, std::string_view x, int& length) {
  const std::string xh = cat({x, "H"}), xl = cat({x, "L"}), mem = cat({"(", x, "%disp)"});
  length = 2;
  // clang-format off
  switch (op) {
    case 0x09: return cat({"ADD ", x, ", BC"});
    case 0x19: return cat({"ADD ", x, ", DE"});
    case 0x29: return cat({"ADD ", x, ", ", x});
    case 0x39: return cat({"ADD ", x, ", SP"});
    case 0x21: length = 4; return cat({"LD ", x, ", %nn"});
    case 0x22: length = 4; return cat({"LD (%nn), ", x});
    case 0x2A: length = 4; return cat({"LD ", x, ", (%nn)"});
    case 0x23: return cat({"INC ", x});
    case 0x2B: return cat({"DEC ", x});
    case 0x24: return cat({"INC ", xh});
    case 0x25: return cat({"DEC ", xh});
    case 0x2C: return cat({"INC ", xl});
    case 0x2D: return cat({"DEC ", xl});
    case 0x26: length = 3; return cat({"LD ", xh, ", %d"});
    case 0x2E: length = 3; return cat({"LD ", xl, ", %d"});
    case 0x34: length = 3; return cat({"INC ", mem});
    case 0x35: length = 3; return cat({"DEC ", mem});
    case 0x36: length = 4; return cat({"LD ", mem, ", %dn"});
    case 0xCB: length = 4; return cat({x, "_CB"});
    case 0xE1: return cat({"POP ", x});
    case 0xE5: return cat({"PUSH ", x});
    case 0xE3: return cat({"EX (SP), ", x});
    case 0xE9: return cat({"JP (", x, ")"});
    case 0xF9: return cat({"LD SP, ", x});
    default: break;
  }
  // clang-format on
  const int d = (op >> 3) & 7, s = op & 7;
  auto half = [&](int r) -> std::string_view { return r == 4 ? xh : r == 5 ? xl : kRegs[r]; };
  auto usesHL = [](int r) { return r == 4 || r == 5 || r == 6; };
  // The prefix changes nothing in an instruction without H, L or (HL) (HALT
  // included): the processor runs it as a no-op before the plain instruction.
  const bool load = op >= 0x40 && op <= 0x7F && op != 0x76;
  if ((load && !usesHL(d) && !usesHL(s)) || (op >= 0x80 && op <= 0xBF && !usesHL(s))) {
    length = 0;
    return "";
  }
  if (load) {
    if (s == 6) {
      length = 3;
      return cat({"LD ", kRegs[d], ", ", mem});
    }
    if (d == 6) {
      length = 3;
      return cat({"LD ", mem, ", ", kRegs[s]});
    }
    return cat({"LD ", half(d), ", ", half(s)});
  }
  if (op >= 0x80 && op <= 0xBF) {
    if (s == 6) length = 3;
    return cat({kAlu[d], " ", s == 6 ? std::string_view(mem) : half(s)});
  }
  length = 0;
  return "";
}

std::string cbTemplate(std::uint8_t op, std::string_view operand) {
  if (op < 0x40) return cat({kShift[(op >> 3) & 7], " ", operand});
  static constexpr std::array<std::string_view, 3> kBitOps = {"BIT ", "RES ", "SET "};
  const char bit[2] = {static_cast<char>('0' + ((op >> 3) & 7)), 0};
  return cat({kBitOps[(op >> 6) - 1], bit, ", ", operand});
}

// What fills a placeholder, and from which byte of the instruction.
enum class Slot : std::uint8_t { None, Rel, Word1, Word2, Byte1, Byte2, Disp2, Byte3 };

// The characters a line can hold, ASCII letters folded to lower case (all
// other bytes count as one character no line holds): a text occurs in a line
// only when the line's set holds every character of it.
class CharSet {
 public:
  constexpr CharSet() = default;
  constexpr explicit CharSet(std::string_view s) { Add(s); }
  constexpr void Add(std::string_view s) {
    for (char c : s) {
      unsigned u = static_cast<unsigned char>(c);
      if (u >= 'A' && u <= 'Z') u += 'a' - 'A';
      if (u >= 128) u = 127;
      bits_[u >> 6] |= std::uint64_t{1} << (u & 63);
    }
  }
  void Add(const CharSet& o) {
    bits_[0] |= o.bits_[0];
    bits_[1] |= o.bits_[1];
  }
  [[nodiscard]] bool Holds(const CharSet& o) const {
    return (o.bits_[0] & ~bits_[0]) == 0 && (o.bits_[1] & ~bits_[1]) == 0;
  }

 private:
  std::uint64_t bits_[2] = {0, 0};
};

// What operands become, in hex or decimal: numbers, labels with an offset,
// and relative jumps leaving the block.
constexpr std::string_view kOperandChars = "0123456789abcdef#$+-label_";
// A line of bytes, alone or with the instruction in a comment.
constexpr CharSet kDefbChars{"    defb ,; 0123456789abcdef#"};
constexpr CharSet kLabelChars{"label_0123456789abcdef"};

// An instruction ready for output: literal pieces already lower-cased with
// ", " turned into ",", around at most two placeholders.
struct Form {
  std::string lit[3];
  Slot slot[2] = {Slot::None, Slot::None};
  std::uint8_t length = 0;
  bool labelRef = false;  // a word operand inside the block is named by its label
  bool valid = false;
  // Assemblers write this instruction with other bytes or refuse it: it lists
  // as "defb" of its bytes with the instruction in a comment.
  bool alias = false;
  std::uint8_t maxLine = 0;  // longest output line, indentation and "\n" included
  CharSet chars;             // of every line the form can list as
};

// The longest text a placeholder can become, in hex or decimal:
// "label_65535+3", "-128", "255".
constexpr std::size_t slotWidth(Slot s) {
  switch (s) {
    case Slot::None:
      return 0;
    case Slot::Rel:
    case Slot::Word1:
    case Slot::Word2:
      return 13;
    case Slot::Disp2:
      return 4;
    default:
      return 3;
  }
}

// Listings are lower case, with operands joined by a bare comma.
std::string outputCase(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ',' && i + 1 < s.size() && s[i + 1] == ' ') {
      r += ',';
      ++i;
      continue;
    }
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    r += c;
  }
  return r;
}

// Decides the placeholders by the instruction length: the first "%rel" or
// "%d" of a 2-byte instruction; the first "%nn", else "%disp", else "%d" of a
// 3-byte one; the first "%nn", else "%disp" followed by "%dn", of a 4-byte one.
Form makeForm(std::string_view tmpl, int length) {
  Form f;
  if (length == 0 || tmpl.empty()) return f;
  f.valid = true;
  f.length = static_cast<std::uint8_t>(length);
  f.labelRef =
      tmpl.find("JP") != tmpl.npos || tmpl.find("CALL") != tmpl.npos || tmpl.find("(%nn)") != tmpl.npos;
  struct Hit {
    std::size_t pos;
    std::size_t len;
    Slot slot;
  };
  Hit hits[2];
  int count = 0;
  auto tryFind = [&](std::string_view ph, Slot slot, std::size_t from = 0) {
    auto p = tmpl.find(ph, from);
    if (p == tmpl.npos) return false;
    hits[count++] = {p, ph.size(), slot};
    return true;
  };
  if (length == 2) {
    if (!tryFind("%rel", Slot::Rel)) tryFind("%d", Slot::Byte1);
  } else if (length == 3) {
    if (!tryFind("%nn", Slot::Word1) && !tryFind("%disp", Slot::Disp2)) tryFind("%d", Slot::Byte2);
  } else if (length == 4) {
    if (!tryFind("%nn", Slot::Word2) && tryFind("%disp", Slot::Disp2)) {
      tryFind("%dn", Slot::Byte3, hits[0].pos + hits[0].len);
    }
  }
  std::size_t from = 0;
  for (int k = 0; k < count; ++k) {
    f.lit[k] = outputCase(tmpl.substr(from, hits[k].pos - from));
    f.slot[k] = hits[k].slot;
    from = hits[k].pos + hits[k].len;
  }
  f.lit[count] = outputCase(tmpl.substr(from));
  f.chars.Add("    ");
  for (const std::string& lit : f.lit) f.chars.Add(lit);
  if (count > 0) f.chars.Add(kOperandChars);
  // A relative jump out of memory lists as bytes.
  if (f.slot[0] == Slot::Rel) f.chars.Add(kDefbChars);
  std::size_t maxLine = 4 + f.lit[0].size() + f.lit[1].size() + f.lit[2].size() + 1;
  for (Slot slot : f.slot) maxLine += slotWidth(slot);
  f.maxLine = static_cast<std::uint8_t>(maxLine);
  return f;
}

// What a "defb" line with a comment adds to an instruction line, besides its
// "#xx," or "255," per byte: "defb " and " ; ".
constexpr std::size_t kDefbComment = 8;

// What the first walk needs of an instruction, four bytes, so that its tables
// (7 x 256 entries) stay in the first-level cache.
struct Walk {
  // 0 for a prefix: the instruction goes on in table `next`, read at the
  // following byte (or, for DD CB / FD CB, at the byte after the displacement).
  std::uint8_t length = 0;
  std::uint8_t ref = 0;  // kRefNone, kRefRel, kRefWord1, kRefWord2
  std::uint8_t maxLine = 0;
  std::uint8_t next = 0;
};

// Which operand names a place in the block: a relative jump at byte 1, a
// word at byte 1 or at byte 2.
constexpr std::uint8_t kRefNone = 0, kRefRel = 1, kRefWord1 = 2, kRefWord2 = 3;

// Tables of the walk: the plain opcodes, after CB, after ED, after DD and FD,
// after DD CB d and FD CB d.
enum WalkTable : std::uint8_t {
  kWalkBase,
  kWalkCB,
  kWalkED,
  kWalkIX,
  kWalkIY,
  kWalkIXCB,
  kWalkIYCB,
  kWalkTables
};

// "    defb " and "#xx," or "255," per byte.
constexpr std::uint8_t defbLine(std::size_t length) { return static_cast<std::uint8_t>(9 + 4 * length); }

Walk walkOf(const Form& f) {
  Walk w{f.length, kRefNone, f.maxLine, 0};
  for (Slot slot : f.slot) {
    if (slot == Slot::Rel) {
      w.ref = kRefRel;
    } else if ((slot == Slot::Word1 || slot == Slot::Word2) && f.labelRef) {
      w.ref = slot == Slot::Word1 ? kRefWord1 : kRefWord2;
    }
  }
  return w;
}

Walk defbWalk(std::size_t length) {
  return Walk{static_cast<std::uint8_t>(length), kRefNone, defbLine(length), 0};
}

struct Tables {
  std::array<std::string, 256> base, cb, ed;
  std::array<std::array<std::string, 256>, 2> index, indexCB;
  std::array<int, 256> baseLen{}, edLen{};
  std::array<std::array<int, 256>, 2> indexLen{};

  std::array<Form, 256> baseForm, cbForm, edForm;
  std::array<std::array<Form, 256>, 2> indexForm, indexCBForm;

  Tables() {
    for (const auto& e : kBaseTable) {
      base[e.op] = e.mnemonic;
      baseLen[e.op] = e.length;
    }
    for (int op = 0x40; op <= 0xBF; ++op) {
      const int d = (op >> 3) & 7, s = op & 7;
      base[op] = op == 0x76  ? "HALT"
                 : op < 0x80 ? cat({"LD ", kRegs[d], ", ", kRegs[s]})
                             : cat({kAlu[d], " ", kRegs[s]});
      baseLen[op] = 1;
    }
    for (const auto& e : kEDTable) {
      ed[e.op] = e.mnemonic;
      edLen[e.op] = e.length;
    }
    for (int x = 0; x < 2; ++x) {
      const std::string_view reg = x ? "IY" : "IX";
      const std::string mem = cat({"(", reg, "%disp)"});
      for (int op = 0; op < 256; ++op) {
        const auto o = static_cast<std::uint8_t>(op);
        index[x][op] = indexTemplate(o, reg, indexLen[x][op]);
        indexForm[x][op] = makeForm(index[x][op], indexLen[x][op]);
        if ((op & 7) == 6) {
          indexCB[x][op] = cbTemplate(o, mem);
          indexCBForm[x][op] = makeForm(indexCB[x][op], 4);
          indexCBForm[x][op].alias = isSLL(o);
        } else {
          // The undocumented forms: BIT ignores the register bits, the others
          // also copy the result into the register.
          const std::string text = op >= 0x40 && op < 0x80 ? cbTemplate(o | 6, mem)
                                                            : cat({cbTemplate(o | 6, mem), ", ", kRegs[op & 7]});
          indexCBForm[x][op] = aliasForm(text, 4);
        }
      }
    }
    for (int op = 0; op < 256; ++op) {
      const auto o = static_cast<std::uint8_t>(op);
      cb[op] = cbTemplate(o, kRegs[op & 7]);
      baseForm[op] = makeForm(base[op], baseLen[op]);
      cbForm[op] = makeForm(cb[op], 2);
      cbForm[op].alias = isSLL(o);
      edForm[op] = makeForm(ed[op], edLen[op]);
    }
    for (std::uint8_t op : kEDAliases) edForm[op] = aliasForm(ed[op], edLen[op]);
    makeWalk();
  }

  std::array<std::array<Walk, 256>, kWalkTables> walk;

  // The walk's view of the forms, with the same fall-backs as decodeAt.
  void makeWalk() {
    for (int op = 0; op < 256; ++op) {
      Walk& w = walk[kWalkBase][op];
      switch (op) {
        case 0xCB:
          w.next = kWalkCB;
          break;
        case 0xED:
          w.next = kWalkED;
          break;
        case 0xDD:
          w.next = kWalkIX;
          break;
        case 0xFD:
          w.next = kWalkIY;
          break;
        default:
          w = walkOf(baseForm[op]);
      }
      walk[kWalkCB][op] = walkOf(cbForm[op]);
      walk[kWalkED][op] = edForm[op].valid ? walkOf(edForm[op]) : defbWalk(2);
      for (int x = 0; x < 2; ++x) {
        Walk& ix = walk[kWalkIX + x][op];
        if (op == 0xCB) {
          ix = Walk{0, kRefNone, 0, static_cast<std::uint8_t>(kWalkIXCB + x)};
        } else {
          ix = indexForm[x][op].valid ? walkOf(indexForm[x][op]) : defbWalk(1);
        }
        const Form& cbf = indexCBForm[x][op];
        walk[kWalkIXCB + x][op] = cbf.valid ? walkOf(cbf) : defbWalk(4);
      }
    }
  }

  static bool isSLL(std::uint8_t cbOp) { return (cbOp & 0xF8) == 0x30; }

  // A form whose operands are written as numbers, as it only appears in a comment.
  static Form aliasForm(std::string_view tmpl, int length) {
    Form f = makeForm(tmpl, length);
    f.alias = true;
    f.labelRef = false;
    f.chars.Add(kDefbChars);
    f.maxLine = static_cast<std::uint8_t>(f.maxLine + kDefbComment + 4 * length);
    return f;
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

// One step of the walk: an instruction, or `length` bytes to list as "defb".
struct Step {
  const Form* form;  // null for a defb line
  std::size_t length;
};

[[gnu::always_inline]] inline Step decodeAt(const Tables& t, std::span<const std::uint8_t> data,
                                            std::size_t i) {
  const std::size_t rest = data.size() - i;
  const std::uint8_t b = data[i];
  const Form* f;
  if (b == 0xCB || b == 0xED || b == 0xDD || b == 0xFD) {
    if (rest < 2) return {nullptr, 1};
    const std::uint8_t next = data[i + 1];
    if (b == 0xCB) {
      f = &t.cbForm[next];
    } else if (b == 0xED) {
      f = &t.edForm[next];
      if (!f->valid) return {nullptr, 2};
    } else {
      const int x = b == 0xFD;
      f = &t.indexForm[x][next];
      // The processor treats a prefix before something that does not use HL
      // as a no-op: the next byte starts an instruction of its own.
      if (!f->valid) return {nullptr, 1};
      if (next == 0xCB) {
        if (rest < 4) return {nullptr, rest};
        f = &t.indexCBForm[x][data[i + 3]];
        if (!f->valid) return {nullptr, 4};
      }
    }
  } else {
    f = &t.baseForm[b];
  }
  if (f->length > rest) return {nullptr, rest};
  return {f, f->length};
}

constexpr char kHexDigits[] = "0123456789abcdef";

void appendDec(std::string& out, long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void appendHex(std::string& out, unsigned v, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHexDigits[(v >> shift) & 15];
}

// One bit per offset of a block.
class Bits {
 public:
  explicit Bits(std::size_t n) : words_((n + 63) / 64, 0) {}
  void Set(std::size_t i) { words_[i >> 6] |= std::uint64_t{1} << (i & 63); }
  [[nodiscard]] bool Test(std::size_t i) const { return (words_[i >> 6] >> (i & 63)) & 1; }
  [[nodiscard]] std::size_t Words() const { return words_.size(); }
  /// Bits 64k to 64k+63.
  [[nodiscard]] std::uint64_t Word(std::size_t k) const { return words_[k]; }
  void SetWord(std::size_t k, std::uint64_t bits) { words_[k] = bits; }
  /// The highest set bit at or below i; there must be one.
  [[nodiscard]] std::size_t LastAtOrBelow(std::size_t i) const {
    std::size_t k = i >> 6;
    std::uint64_t m = words_[k] & (~std::uint64_t{0} >> (63 - (i & 63)));
    while (m == 0) m = words_[--k];
    return k * 64 + 63 - static_cast<std::size_t>(std::countl_zero(m));
  }

 private:
  std::vector<std::uint64_t> words_;
};

class Renderer {
 public:
  Renderer(std::span<const std::uint8_t> data, std::uint16_t origin, bool hex)
      : t_(tables()),
        data_(data),
        origin_(origin),
        hex_(hex),
        starts_(data.size()),
        targets_(data.size()),
        labels_(data.size()) {}

  void Run(std::string& out, std::vector<std::size_t>* lines) {
    markStarts();
    markLabels();
    // Sized from the first walk, so the text is written without moving.
    out.reserve(out.size() + maxText_);
    if (lines) lines->reserve(lines->size() + lineCount_);
    render(out, lines);
  }

 private:
  // A word names a place in the block when it falls between the origin and
  // the block's end, counted without 16-bit wrap-around.
  bool wordInside(std::uint16_t w) const { return w >= origin_ && std::size_t(w - origin_) < data_.size(); }

  // A relative target gets a label only where addresses have not wrapped past
  // #ffff, so that every label name is defined once.
  bool relInside(long t) const { return t >= 0 && std::size_t(t) < data_.size() && origin_ + t <= 0xFFFF; }

  long relTarget(std::size_t i) const { return long(i) + 2 + static_cast<std::int8_t>(data_[i + 1]); }

  // A relative jump whose target lies below #0000 or above #ffff, which no
  // assembler accepts. Past #ffff the block's addresses wrap, as an
  // assembler's "$" does.
  bool relOutsideMemory(std::size_t i) const {
    const long target = long((origin_ + i) & 0xFFFF) + 2 + static_cast<std::int8_t>(data_[i + 1]);
    return target < 0 || target > 0xFFFF;
  }

  static bool hasRel(const Form& f) { return f.slot[0] == Slot::Rel; }

  std::uint16_t word(std::size_t at) const {
    return static_cast<std::uint16_t>(data_[at] | (data_[at + 1] << 8));
  }

  // The instruction at i as the walk sees it, near the end of the block.
  Walk tailWalk(std::size_t i) const {
    const Step s = decodeAt(t_, data_, i);
    return s.form ? walkOf(*s.form) : defbWalk(s.length);
  }

  // First walk: instruction starts, and the places that operands refer to.
  void markStarts() {
    const std::size_t n = data_.size();
    const std::uint8_t* d = data_.data();
    const auto& walk = t_.walk;
    // Counted in locals: stores through the bit sets could otherwise alias
    // them. The starts of a block of 64 offsets gather in a register.
    std::size_t lines = 0, text = 0;
    std::uint64_t startBits = 0;
    std::size_t block = 0;
    for (std::size_t i = 0; i < n;) {
      Walk s;
      if (n - i >= 4) {
        // No instruction is longer than 4 bytes: no end check on this path.
        s = walk[kWalkBase][d[i]];
        if (s.length == 0) [[unlikely]] {
          s = walk[s.next][d[i + 1]];
          if (s.length == 0) s = walk[s.next][d[i + 3]];
        }
      } else {
        s = tailWalk(i);
      }
      if ((i >> 6) != block) {
        starts_.SetWord(block, startBits);
        block = i >> 6;
        startBits = 0;
      }
      startBits |= std::uint64_t{1} << (i & 63);
      ++lines;
      text += s.maxLine;
      if (s.ref != kRefNone) text += markTarget(i, s);
      i += s.length;
    }
    if (n > 0) starts_.SetWord(block, startBits);
    lineCount_ += lines;
    maxText_ += text;
  }

  // Marks what the instruction at i refers to; returns the text it adds
  // beyond its line's usual length.
  std::size_t markTarget(std::size_t i, const Walk& s) {
    if (s.ref == kRefRel) {
      const long target = relTarget(i);
      if (relInside(target)) targets_.Set(std::size_t(target));
      return relOutsideMemory(i) ? kDefbComment + 4 * s.length : 0;
    }
    const std::uint16_t w = word(i + (s.ref == kRefWord1 ? 1 : 2));
    if (wordInside(w)) targets_.Set(w - origin_);
    return 0;
  }

  // Offset 0 is always a start.
  std::size_t precedingStart(std::size_t at) const { return starts_.LastAtOrBelow(at); }

  // A label sits on the instruction that holds the target, which for a
  // target inside an instruction is the one that begins before it.
  void markLabels() {
    for (std::size_t k = 0; k < targets_.Words(); ++k) {
      for (std::uint64_t m = targets_.Word(k); m != 0; m &= m - 1) {
        const std::size_t p = precedingStart(k * 64 + static_cast<std::size_t>(std::countr_zero(m)));
        if (!labels_.Test(p)) {
          labels_.Set(p);
          ++lineCount_;
          maxText_ += 12;  // "label_65535\n"
        }
      }
    }
  }

  void num8(std::string& out, unsigned v) const {
    if (hex_) {
      out += '#';
      appendHex(out, v, 2);
    } else {
      appendDec(out, v);
    }
  }

  void num16(std::string& out, unsigned v) const {
    if (hex_) {
      out += '#';
      appendHex(out, v, 4);
    } else {
      appendDec(out, v);
    }
  }

  void label(std::string& out, std::size_t offset) const {
    const unsigned address = (origin_ + offset) & 0xFFFF;
    out += "label_";
    if (hex_) {
      appendHex(out, address, 4);
    } else {
      appendDec(out, address);
    }
  }

  void labelRef(std::string& out, std::size_t offset) const {
    const std::size_t p = precedingStart(offset);
    label(out, p);
    if (offset != p) {
      out += '+';
      appendDec(out, long(offset - p));
    }
  }

  void displacement(std::string& out, std::uint8_t b) const {
    if (b == 0) return;
    if (b < 0x80) {
      out += '+';
      num8(out, b);
    } else {
      out += '-';
      num8(out, static_cast<std::uint8_t>(-b));
    }
  }

  void fill(std::string& out, Slot slot, const Form& f, std::size_t i) const {
    switch (slot) {
      case Slot::None:
        break;
      case Slot::Rel: {
        const long target = relTarget(i);
        if (relInside(target)) {
          labelRef(out, std::size_t(target));
        } else {
          // Outside the block the target is written relative to the
          // instruction: -126 to +129.
          const long n = static_cast<std::int8_t>(data_[i + 1]) + 2;
          out += n < 0 ? "$-" : "$+";
          num8(out, static_cast<unsigned>(n < 0 ? -n : n));
        }
        break;
      }
      case Slot::Word1:
      case Slot::Word2: {
        const std::uint16_t w = word(i + (slot == Slot::Word1 ? 1 : 2));
        if (f.labelRef && wordInside(w)) {
          labelRef(out, w - origin_);
        } else {
          num16(out, w);
        }
        break;
      }
      case Slot::Byte1:
        num8(out, data_[i + 1]);
        break;
      case Slot::Byte2:
        num8(out, data_[i + 2]);
        break;
      case Slot::Disp2:
        displacement(out, data_[i + 2]);
        break;
      case Slot::Byte3:
        num8(out, data_[i + 3]);
        break;
    }
  }

  void render(std::string& out, std::vector<std::size_t>* lines) const {
    if (lines) lines->push_back(out.size());
    out += "    org ";
    num16(out, origin_);
    out += '\n';
    for (std::size_t i = 0; i < data_.size();) {
      const Step s = decodeAt(t_, data_, i);
      if (labels_.Test(i)) {
        if (lines) lines->push_back(out.size());
        label(out, i);
        out += '\n';
      }
      if (lines) lines->push_back(out.size());
      instruction(out, i, s);
      out += '\n';
      i += s.length;
    }
  }

  // One instruction line without its "\n".
  void instruction(std::string& out, std::size_t i, const Step& s) const {
    out += "    ";
    if (!s.form) {
      defb(out, i, s.length);
    } else if (s.form->alias || (hasRel(*s.form) && relOutsideMemory(i))) {
      defb(out, i, s.length);
      out += " ; ";
      operation(out, *s.form, i);
    } else {
      operation(out, *s.form, i);
    }
  }

  void defb(std::string& out, std::size_t i, std::size_t length) const {
    out += "defb ";
    for (std::size_t k = 0; k < length; ++k) {
      if (k) out += ',';
      num8(out, data_[i + k]);
    }
  }

  void operation(std::string& out, const Form& f, std::size_t i) const {
    out += f.lit[0];
    if (f.slot[0] == Slot::None) return;
    fill(out, f.slot[0], f, i);
    out += f.lit[1];
    if (f.slot[1] == Slot::None) return;
    fill(out, f.slot[1], f, i);
    out += f.lit[2];
  }

 public:
  // --- the listing made line by line ---

  // Runs the walks, and counts for every block of 64 offsets the lines
  // (labels and instructions) that come before it.
  void Index(std::vector<std::uint32_t>& before) {
    markStarts();
    markLabels();
    before.resize(starts_.Words());
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < before.size(); ++k) {
      before[k] = sum;
      sum += static_cast<std::uint32_t>(std::popcount(starts_.Word(k)) + std::popcount(labels_.Word(k)));
    }
  }

  // All the lines with the org line, without the empty one after the last line break.
  [[nodiscard]] std::size_t LineCount() const { return lineCount_; }

  // Line `rem` of the lines that block k holds.
  void BlockLine(std::size_t k, std::size_t rem, std::string& out) const {
    for (std::uint64_t m = starts_.Word(k); m != 0; m &= m - 1) {
      const std::size_t i = k * 64 + static_cast<std::size_t>(std::countr_zero(m));
      if (labels_.Test(i)) {
        if (rem == 0) return label(out, i);
        --rem;
      }
      if (rem == 0) return instruction(out, i, decodeAt(t_, data_, i));
      --rem;
    }
  }

  // Hands the lines from line `rem` of block k on to `fn`, in order, numbered
  // from `line`, until fn returns true or `count` lines have gone by.
  // Lines whose characters cannot hold all of `needle` are passed over unmade.
  template <class Fn>
  void VisitFrom(std::size_t k, std::size_t rem, std::size_t line, std::size_t count, const CharSet& needle,
                 Fn&& fn) const {
    std::string out;
    auto give = [&](const CharSet& chars, auto make) {
      if (rem > 0) {
        --rem;
        return false;
      }
      const std::size_t n = line++;
      if (chars.Holds(needle)) {
        out.clear();
        make();
        if (fn(n, std::string_view(out))) return true;
      }
      return --count == 0;
    };
    for (; k < starts_.Words(); ++k) {
      for (std::uint64_t m = starts_.Word(k); m != 0; m &= m - 1) {
        const std::size_t i = k * 64 + static_cast<std::size_t>(std::countr_zero(m));
        if (labels_.Test(i) && give(kLabelChars, [&] { label(out, i); })) return;
        const Step s = decodeAt(t_, data_, i);
        if (give(s.form ? s.form->chars : kDefbChars, [&] { instruction(out, i, s); })) return;
      }
    }
  }

  void OrgLine(std::string& out) const {
    out += "    org ";
    num16(out, origin_);
  }

 private:

  const Tables& t_;
  std::span<const std::uint8_t> data_;
  std::uint16_t origin_;
  bool hex_;
  Bits starts_;                // where an instruction (or a defb line) begins
  Bits targets_;               // places that operands refer to
  Bits labels_;                // starts that get a label line
  std::size_t lineCount_ = 1;  // the org line
  std::size_t maxText_ = 16;   // "    org #ffff\n" or "    org 65535\n"
};

}  // namespace

z80Opcode decodeBaseOpcode(std::uint8_t op) { return {tables().base[op], tables().baseLen[op]}; }

std::string_view decodeCBOpcode(std::uint8_t op) { return tables().cb[op]; }

z80Opcode decodeEDOpcode(std::uint8_t op) { return {tables().ed[op], tables().edLen[op]}; }

z80Opcode decodeIndexInstruction(std::uint8_t prefix, std::uint8_t op) {
  const int x = prefix == 0xFD;
  return {tables().index[x][op], tables().indexLen[x][op]};
}

std::string_view decodeIndexCBOpcode(std::string_view indexRegister, std::uint8_t op) {
  return tables().indexCB[indexRegister == "IY"][op];
}

std::string Disassemble(std::span<const std::uint8_t> data, std::uint16_t origin, bool hex) {
  std::string out;
  Renderer(data, origin, hex).Run(out, nullptr);
  return out;
}

DisasmListing DisassembleListing(std::span<const std::uint8_t> data, std::uint16_t origin, bool hex) {
  DisasmListing l;
  Renderer(data, origin, hex).Run(l.text, &l.lineStarts);
  return l;
}

struct DisasmLines::Impl {
  Impl(std::span<const std::uint8_t> data, std::uint16_t origin, bool hex) : renderer(data, origin, hex) {
    renderer.Index(before);
  }
  // The block of 64 offsets that holds line `entry` of those after the org line.
  [[nodiscard]] std::size_t BlockOf(std::size_t entry) const {
    return static_cast<std::size_t>(std::upper_bound(before.begin(), before.end(), entry) - before.begin()) -
           1;
  }
  Renderer renderer;
  std::vector<std::uint32_t> before;  // lines before each block of 64 offsets
};

DisasmLines::DisasmLines(std::span<const std::uint8_t> data, std::uint16_t origin, bool hex)
    : impl_(std::make_unique<Impl>(data, origin, hex)) {}

DisasmLines::~DisasmLines() = default;

std::size_t DisasmLines::LineCount() const { return impl_->renderer.LineCount() + 1; }

void DisasmLines::Line(std::size_t i, std::string& out) const {
  if (i == 0) {
    impl_->renderer.OrgLine(out);
  } else if (i < impl_->renderer.LineCount()) {
    const std::size_t entry = i - 1;
    const std::size_t k = impl_->BlockOf(entry);
    impl_->renderer.BlockLine(k, entry - impl_->before[k], out);
  }
}

void DisasmLines::Visit(std::size_t first, std::size_t last,
                        const std::function<bool(std::size_t, std::string_view)>& fn,
                        std::string_view needle) const {
  const CharSet wanted(needle);
  const Renderer& r = impl_->renderer;
  std::size_t line = first;
  if (line == 0 && line < last) {
    std::string org;
    r.OrgLine(org);
    if (fn(line++, org)) return;  // one line: not worth passing over
  }
  const std::size_t body = std::min(last, r.LineCount());
  if (line < body) {
    const std::size_t entry = line - 1;
    const std::size_t k = impl_->BlockOf(entry);
    bool stopped = false;
    r.VisitFrom(k, entry - impl_->before[k], line, body - line, wanted,
                [&](std::size_t n, std::string_view text) { return stopped = fn(n, text); });
    if (stopped) return;
    line = body;
  }
  if (line < last) (void)fn(line, std::string_view());  // the empty line after the last line break
}

std::string_view DisasmListing::Line(std::size_t i) const {
  const std::size_t begin = lineStarts[i];
  const std::size_t end = i + 1 < lineStarts.size() ? lineStarts[i + 1] - 1 : text.size() - 1;
  return std::string_view(text).substr(begin, end - begin);
}

std::optional<std::uint16_t> ParseAddress(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == text.npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);

  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  unsigned base = 10;
  if (text[0] == '#') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && lower(text[1]) == 'x') {
    base = 16;
    text.remove_prefix(2);
  } else if (lower(text.back()) == 'h') {
    base = 16;
    text.remove_suffix(1);
  }
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    c = lower(c);
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = unsigned(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = unsigned(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace tolvane
