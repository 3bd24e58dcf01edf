// Disassemble and ParseAddress: listings of small blocks, labels, fall-backs and address input.
#include "helpers/disasm.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/bytes.hpp"

namespace tolvane {
namespace {

// The lines of a listing after its "org" line.
std::vector<std::string> Body(const std::string& listing) {
  // Splits on '\n'. A trailing newline adds no empty last line, because the loop stops once `at`
  // steps past the end. For example, "    org #8000\n    ret\n" gives two lines, and Body returns
  // just "    ret".
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < listing.size()) {
    auto nl = listing.find('\n', at);
    if (nl == std::string::npos) nl = listing.size();
    lines.push_back(listing.substr(at, nl - at));
    at = nl + 1;
  }
  // Drops the first line whatever it says, so callers check the org line themselves. An empty
  // listing gives an empty vector.
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

// One table row. `name` becomes the test's suffix through the lambda at the end of the
// instantiation, so names must be unique and valid identifiers.
struct ListingCase {
  const char* name;
  Bytes bytes;
  std::vector<std::string> lines;  // after the org line; instructions carry their four spaces
};

class ListingAt8000 : public testing::TestWithParam<ListingCase> {};

TEST_P(ListingAt8000, MatchesExpectedLines) {
  const auto& c = GetParam();
  const std::string out = Disassemble(c.bytes, 0x8000, true);
  // ASSERT stops the test here, so Body's comparison never runs on output whose first line is not
  // the expected org line.
  ASSERT_TRUE(out.starts_with("    org #8000\n")) << out;
  EXPECT_EQ(Body(out), c.lines) << out;
}

// Relative targets are worked out as address + 2 + signed offset. jr_outside: #8000+2+#10 = #8012,
// which is past the 2-byte block, so it lists as $+#12. jr_backwards_outside: #80 is -128, and
// 2-128 gives $-#7e. djnz_to_itself: #FE is -2, which lands on #8000 and gives it a label.
INSTANTIATE_TEST_SUITE_P(
    Examples, ListingAt8000,
    testing::Values(
        ListingCase{"djnz_to_itself", {0x10, 0xFE}, {"label_8000", "    djnz label_8000"}},
        ListingCase{"ld_a_ret", {0x3E, 0x05, 0xC9}, {"    ld a,#05", "    ret"}},
        ListingCase{"jp_forward", {0xC3, 0x03, 0x80, 0xC9}, {"    jp label_8003", "label_8003", "    ret"}},
        ListingCase{"call_outside", {0xCD, 0x00, 0x40}, {"    call #4000"}},
        ListingCase{"immediate_load_no_label", {0x21, 0x00, 0x80}, {"    ld hl,#8000"}},
        ListingCase{"jr_outside", {0x18, 0x10}, {"    jr $+#12"}},
        ListingCase{"ix_positive_disp", {0xDD, 0x7E, 0x05}, {"    ld a,(ix+#05)"}},
        ListingCase{"iy_negative_disp_and_value", {0xFD, 0x36, 0xFB, 0x10}, {"    ld (iy-#05),#10"}},
        ListingCase{"ix_zero_disp", {0xDD, 0x7E, 0x00}, {"    ld a,(ix)"}},
        ListingCase{"ix_bit", {0xDD, 0xCB, 0x02, 0x46}, {"    bit 0,(ix+#02)"}},
        ListingCase{"ix_cb_undocumented", {0xDD, 0xCB, 0x02, 0x40}, {"    defb #dd,#cb,#02,#40 ; bit 0,(ix+#02)"}},
        ListingCase{"ed_unknown", {0xED, 0x77}, {"    defb #ed,#77"}},
        ListingCase{"out_c_zero", {0xED, 0x71}, {"    defb #ed,#71 ; out (c),0"}},
        // A prefix before an instruction that does not use HL is a no-op on
        // the processor: the next byte is decoded on its own.
        ListingCase{"dd_before_nop", {0xDD, 0x00}, {"    defb #dd", "    nop"}},
        ListingCase{"fd_before_dd", {0xFD, 0xDD, 0x21, 0x34, 0x12}, {"    defb #fd", "    ld ix,#1234"}},
        ListingCase{"dd_before_ed", {0xDD, 0xED, 0x44}, {"    defb #dd", "    neg"}},
        ListingCase{"fd_before_exx", {0xFD, 0xD9}, {"    defb #fd", "    exx"}},
        ListingCase{
            "dd_dd_fd_chain", {0xDD, 0xDD, 0xFD, 0xE9}, {"    defb #dd", "    defb #dd", "    jp (iy)"}},
        ListingCase{"sll", {0xCB, 0x37}, {"    defb #cb,#37 ; sll a"}},
        ListingCase{"index_halves", {0xDD, 0x65}, {"    ld ixh,ixl"}},
        ListingCase{"ex_af", {0x08}, {"    ex af,af'"}}, ListingCase{"rst_decimal", {0xFF}, {"    rst 56"}},
        ListingCase{"jp_into_instruction", {0xC3, 0x01, 0x80}, {"label_8000", "    jp label_8000+1"}},
        ListingCase{"truncated_ld_bc", {0x01, 0x34}, {"    defb #01,#34"}},
        ListingCase{"lone_cb", {0xCB}, {"    defb #cb"}}, ListingCase{"lone_ed", {0xED}, {"    defb #ed"}},
        ListingCase{"lone_dd", {0xDD}, {"    defb #dd"}},
        ListingCase{"truncated_ix_cb", {0xDD, 0xCB, 0x02}, {"    defb #dd,#cb,#02"}},
        ListingCase{"truncated_ld_ix", {0x00, 0xDD, 0x21, 0x34}, {"    nop", "    defb #dd,#21,#34"}},
        ListingCase{"memory_operand_label",
                    {0x3A, 0x04, 0x80, 0x00, 0xC9},
                    {"    ld a,(label_8004)", "    nop", "label_8004", "    ret"}},
        ListingCase{
            "ed_word_operand_label", {0xED, 0x43, 0x01, 0x80}, {"label_8000", "    ld (label_8000+1),bc"}},
        ListingCase{"ld_ix_word_no_label", {0xDD, 0x21, 0x00, 0x80}, {"    ld ix,#8000"}},
        ListingCase{"ld_iy_memory_label", {0xFD, 0x2A, 0x00, 0x80}, {"label_8000", "    ld iy,(label_8000)"}},
        ListingCase{"jr_back_into_block",
                    {0x00, 0x00, 0x18, 0xFD},
                    {"    nop", "label_8001", "    nop", "    jr label_8001"}},
        ListingCase{"jr_backwards_outside", {0x18, 0x80}, {"    jr $-#7e"}},
        ListingCase{"jr_forward_most", {0x18, 0x7F}, {"    jr $+#81"}},
        ListingCase{"jr_to_next", {0x18, 0x00}, {"    jr $+#02"}},
        ListingCase{"ix_disp_minus_128", {0xDD, 0x7E, 0x80}, {"    ld a,(ix-#80)"}},
        ListingCase{"ix_disp_plus_127", {0xFD, 0x34, 0x7F}, {"    inc (iy+#7f)"}},
        ListingCase{"ld_b_ixl", {0xDD, 0x45}, {"    ld b,ixl"}},
        ListingCase{"ld_iyh_a", {0xFD, 0x67}, {"    ld iyh,a"}},
        ListingCase{"dd_ld_b_b", {0xDD, 0x40}, {"    defb #dd", "    ld b,b"}},
        ListingCase{"dd_halt", {0xDD, 0x76}, {"    defb #dd", "    halt"}},
        ListingCase{"fd_add_a_b", {0xFD, 0x80}, {"    defb #fd", "    add a,b"}},
        ListingCase{"ld_h_from_memory", {0xDD, 0x66, 0x01}, {"    ld h,(ix+#01)"}},
        ListingCase{"ld_memory_from_l", {0xFD, 0x75, 0xFF}, {"    ld (iy-#01),l"}},
        ListingCase{"add_a_ixh", {0xDD, 0x84}, {"    add a,ixh"}},
        ListingCase{"sub_iy_memory", {0xFD, 0x96, 0x03}, {"    sub (iy+#03)"}},
        ListingCase{"cp_iyl", {0xFD, 0xBD}, {"    cp iyl"}},
        ListingCase{"ld_ixl_value", {0xDD, 0x2E, 0x2A}, {"    ld ixl,#2a"}},
        ListingCase{"iy_sll_memory", {0xFD, 0xCB, 0xFE, 0x36}, {"    defb #fd,#cb,#fe,#36 ; sll (iy-#02)"}},
        ListingCase{"ix_cb_copy_to_register", {0xDD, 0xCB, 0x01, 0x11}, {"    defb #dd,#cb,#01,#11 ; rl (ix+#01),c"}},
        ListingCase{"ix_set_copy_to_register", {0xDD, 0xCB, 0xFF, 0xC7}, {"    defb #dd,#cb,#ff,#c7 ; set 0,(ix-#01),a"}},
        ListingCase{"iy_set_memory", {0xFD, 0xCB, 0x00, 0xFE}, {"    set 7,(iy)"}},
        ListingCase{"bit_7_hl", {0xCB, 0x7E}, {"    bit 7,(hl)"}},
        ListingCase{"in_f", {0xED, 0x70}, {"    defb #ed,#70 ; in f,(c)"}},
        ListingCase{"out_port", {0xD3, 0xFE}, {"    out (#fe),a"}},
        ListingCase{"in_port", {0xDB, 0x1F}, {"    in a,(#1f)"}},
        ListingCase{"ex_sp_ix", {0xDD, 0xE3}, {"    ex (sp),ix"}},
        ListingCase{"adc_and_sbc_named",
                    {0xCE, 0x01, 0xDE, 0x02, 0xE6, 0x03},
                    {"    adc a,#01", "    sbc a,#02", "    and #03"}},
        ListingCase{"cp_a", {0xBF}, {"    cp a"}},
        ListingCase{"ed_duplicate_neg", {0xED, 0x4C}, {"    defb #ed,#4c ; neg"}},
        ListingCase{"ed_duplicate_retn", {0xED, 0x7D}, {"    defb #ed,#7d ; retn"}},
        ListingCase{"ed_duplicate_im", {0xED, 0x76}, {"    defb #ed,#76 ; im 1"}},
        ListingCase{"ed_long_ld_nn_hl", {0xED, 0x63, 0x00, 0x80}, {"    defb #ed,#63,#00,#80 ; ld (#8000),hl"}},
        ListingCase{"ed_long_ld_hl_nn", {0xED, 0x6B, 0x34, 0x12}, {"    defb #ed,#6b,#34,#12 ; ld hl,(#1234)"}},
        ListingCase{"halt_among_loads", {0x76, 0x77}, {"    halt", "    ld (hl),a"}}),
    [](const testing::TestParamInfo<ListingCase>& p) { return std::string(p.param.name); });

// An empty block still yields its org line. The third argument picks the number base, so #8000
// with hex on and 0 without.
TEST(Disassemble, EmptyBlockGivesOnlyOrg) {
  EXPECT_EQ(Disassemble({}, 0x8000, true), "    org #8000\n");
  EXPECT_EQ(Disassemble({}, 0, false), "    org 0\n");
}

TEST(Disassemble, DecimalNumbersWhenHexIsOff) {
  // jp #8009 lands two bytes into "ld a,(ix-5)" at #8007; jr goes past the block's end.
  const Bytes code = {0x3E, 0x05, 0xC3, 0x09, 0x80, 0x18, 0x10, 0xDD,
                      0x7E, 0xFB, 0x21, 0x34, 0x12, 0x18, 0x80};
  // Trace: ld a at #8000 takes 2 bytes, jp at #8002 takes 3, and jr at #8005 goes to #8005+2+16 =
  // #8017, past the last byte #800e. The ix load covers #8007..#8009, so #8009 becomes
  // label_32775+2. ld hl is at #800a, and the final jr at #800d goes back 126 relative to $.
  EXPECT_EQ(Disassemble(code, 0x8000, false),
            "    org 32768\n"
            "    ld a,5\n"
            "    jp label_32775+2\n"
            "    jr $+18\n"
            "label_32775\n"
            "    ld a,(ix-5)\n"
            "    ld hl,4660\n"
            "    jr $-126\n");
}

TEST(Disassemble, LabelOnInstructionHoldingTarget) {
  // jp #8006 lands on the third byte of "ld (ix+#01),#02" at #8004.
  const Bytes code = {0xC3, 0x06, 0x80, 0x00, 0xDD, 0x36, 0x01, 0x02, 0xC9};
  // ld (ix+#01),#02 is four bytes long, #8004..#8007. The jump target #8006 is therefore offset 2
  // from the start of that instruction.
  EXPECT_EQ(Disassemble(code, 0x8000, true),
            "    org #8000\n"
            "    jp label_8004+2\n"
            "    nop\n"
            "label_8004\n"
            "    ld (ix+#01),#02\n"
            "    ret\n");
}

TEST(Disassemble, BlockEndingAtTopOfMemoryHasAllAddressesInside) {
  // The 16384 bytes at #c000 end exactly at #ffff. Every target here lies in the block, so each
  // one gets a label instead of a number.
  Bytes block(16384, 0x00);
  // #c000: jp #fffd; #fffd: jp #c000; #c010: jr to #c020; #fffb: call #fffe.
  block[0] = 0xC3, block[1] = 0xFD, block[2] = 0xFF;
  // The jr at #c010 goes to #c010+2+#0e = #c020.
  block[0x10] = 0x18, block[0x11] = 0x0E;
  // The call target #fffe is the second byte of the jp at #fffd, so it lists as label_fffd+1.
  block[0x3FFA] = 0xCD, block[0x3FFB] = 0xFE, block[0x3FFC] = 0xFF;
  block[0x3FFD] = 0xC3, block[0x3FFE] = 0x00, block[0x3FFF] = 0xC0;
  const auto lines = Body(Disassemble(block, 0xC000, true));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "label_c000");
  EXPECT_EQ(lines[1], "    jp label_fffd");
  // The last three lines are the call, label_fffd and the jp. That holds because no label lies
  // between them.
  EXPECT_EQ(lines[lines.size() - 3], "    call label_fffd+1");
  EXPECT_EQ(lines[lines.size() - 2], "label_fffd");
  EXPECT_EQ(lines.back(), "    jp label_c000");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    jr label_c020"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "label_c020"), lines.end());
  // 16384 bytes = jp (3) + 13 nops + jr (2) + nops + call (3) + jp (3); label lines: c000, c020, fffd.
  const std::size_t instructions = 1 + 13 + 1 + (0x3FFA - 0x12) + 1 + 1;
  EXPECT_EQ(lines.size(), instructions + 3);
}

// Every label that the listing names is defined in it exactly once.
void ExpectLabelsDefinedOnce(const std::string& out) {
  // Matches only "label_" plus four hex digits, so a reference like label_8000+1 counts as a use
  // of label_8000. Uses inside "; ..." comments on defb lines are counted too, so those labels
  // must be defined as well.
  static const std::regex ref("label_([0-9a-f]{4})");
  std::map<std::string, int> defined;
  std::set<std::string> used;
  for (const auto& line : Body(out)) {
    // A definition is a whole line starting with "label_". Instruction lines start with four
    // spaces and never match here.
    if (line.starts_with("label_")) {
      ++defined[line];
    } else {
      for (auto it = std::sregex_iterator(line.begin(), line.end(), ref); it != std::sregex_iterator();
           ++it) {
        used.insert(it->str());
      }
    }
  }
  // A label emitted twice, for example once for each wrapped copy of an address, shows up here
  // with a count above 1.
  for (const auto& [name, count] : defined) EXPECT_EQ(count, 1) << name;
  for (const auto& name : used) EXPECT_TRUE(defined.contains(name)) << name << " is used but not defined";
}

TEST(Disassemble, BlocksPastTopOfMemoryDefineEachLabelOnce) {
  // A fixed seed keeps the random blocks the same on every run.
  std::mt19937 rng(7);
  // 0x14000 bytes is more than 64 KiB, so from each origin the addresses wrap past #ffff, and some
  // addresses occur twice. Origin #ffff wraps after the first byte.
  for (std::uint16_t origin : {0x0000, 0x8000, 0xFFF0, 0xFFFF}) {
    Bytes block(0x14000);
    // Keeps only the low 8 bits of each 32-bit random value.
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
    ExpectLabelsDefinedOnce(Disassemble(block, origin, true));
  }
  // The same jump sits in the first and in the wrapped copy of the address space.
  Bytes twice(0x10003, 0x00);
  // Offsets 0 and #10000 both sit at address #0000. The listing must define label_0000 once,
  // before the first copy.
  twice[0] = twice[0x10000] = 0xC3;
  twice[1] = twice[0x10001] = 0x00;
  twice[2] = twice[0x10002] = 0x00;
  const std::string out = Disassemble(twice, 0x0000, true);
  ExpectLabelsDefinedOnce(out);
  // substr(0, 80) only keeps the failure message short.
  EXPECT_TRUE(out.starts_with("    org #0000\nlabel_0000\n    jp label_0000\n")) << out.substr(0, 80);
  // A relative jump to the wrapped part keeps its relative form; one back
  // across the wrap would go below #0000 for an assembler, so it lists as
  // bytes (its comment still names the label).
  const Bytes wrap = {0x00, 0x00, 0x00, 0x00, 0x18, 0xFD, 0x18, 0xF9};
  // From #fffe the bytes sit at #fffe, #ffff, #0000 and so on. jr #fd at #0002 reaches 2+2-3 =
  // #0001, which is printed relative as $-#01. jr #f9 at #0004 reaches #ffff through the wrap, so
  // it lists as defb with a comment, and label_ffff is still defined.
  EXPECT_EQ(Disassemble(wrap, 0xFFFE, true),
            "    org #fffe\n    nop\nlabel_ffff\n    nop\n    nop\n    nop\n    jr $-#01\n"
            "    defb #18,#f9 ; jr label_ffff\n");
}

TEST(Disassemble, RelativeJumpLeavingMemoryListsAsBytes) {
  // 0+2-98 = -96 falls below #0000, so this lists as bytes. In the second case, #fff0+2+127 goes
  // past #ffff, so it lists as bytes in decimal.
  EXPECT_EQ(Disassemble(Bytes{0x38, 0x9E}, 0x0000, true), "    org #0000\n    defb #38,#9e ; jr c,$-#60\n");
  EXPECT_EQ(Disassemble(Bytes{0x10, 0x7F}, 0xFFF0, false),
            "    org 65520\n    defb 16,127 ; djnz $+129\n");
  // Just inside either end it stays an instruction.
  EXPECT_EQ(Disassemble(Bytes{0x18, 0xFE}, 0x0000, true), "    org #0000\nlabel_0000\n    jr label_0000\n");
  EXPECT_EQ(Disassemble(Bytes{0x18, 0x0D}, 0xFFF0, true), "    org #fff0\n    jr $+#0f\n");
}

TEST(Disassemble, ListingIndexMatchesText) {
  const Bytes code = {0x10, 0xFE, 0xC3, 0x00, 0x80, 0xDD, 0x00, 0xCB};
  // The listing holds the same text plus a line index. LineCount includes the org line, and
  // Line(i) returns a line without its newline.
  const auto listing = DisassembleListing(code, 0x8000, true);
  EXPECT_EQ(listing.text, Disassemble(code, 0x8000, true));
  const auto lines = Body(listing.text);
  ASSERT_EQ(listing.LineCount(), lines.size() + 1);
  EXPECT_EQ(listing.Line(0), "    org #8000");
  for (std::size_t i = 1; i < listing.LineCount(); ++i) EXPECT_EQ(listing.Line(i), lines[i - 1]) << i;
  // The lone #cb at #8007 has no second byte, so it ends the listing as a single defb.
  EXPECT_EQ(listing.Line(listing.LineCount() - 1), "    defb #cb");
}

// The lines made one at a time come from the first walk's instruction starts,
// the whole text from decoding in sequence: both must agree on every opcode of
// every table, in the middle of a block and cut short at its end.
TEST(DisasmLines, EveryOpcodeMatchesTheWholeListing) {
  // Each opcode byte is placed in seven forms: unprefixed, CB, ED, DD, FD, DD CB and FD CB. Its
  // operand and displacement byte d is random but fixed by the seed.
  Bytes block;
  std::mt19937 rng(5);
  for (int op = 0; op < 256; ++op) {
    const auto o = static_cast<std::uint8_t>(op);
    const auto d = static_cast<std::uint8_t>(rng());
    for (const Bytes& ins : {Bytes{o, d, d}, Bytes{0xCB, o}, Bytes{0xED, o, d, d}, Bytes{0xDD, o, d, d},
                             Bytes{0xFD, o, d, d}, Bytes{0xDD, 0xCB, d, o}, Bytes{0xFD, 0xCB, d, o}}) {
      block.insert(block.end(), ins.begin(), ins.end());
    }
  }
  auto same = [](const Bytes& code, std::uint16_t origin) {
    const DisasmListing whole = DisassembleListing(code, origin, true);
    const DisasmLines lines(code, origin, true);
    // DisasmLines reports one line more than the whole listing. Only the whole listing's lines are
    // compared one by one.
    ASSERT_EQ(lines.LineCount(), whole.LineCount() + 1) << code.size();
    std::string line;
    for (std::size_t i = 0; i < whole.LineCount(); ++i) {
      // Line appends into the string it is given, so the string is cleared before each call.
      line.clear();
      lines.Line(i, line);
      ASSERT_EQ(line, whole.Line(i)) << "line " << i << " of " << code.size() << " bytes";
    }
  };
  same(block, 0x8000);
  // At origin 0, backward relative jumps near the start drop below #0000. This exercises the defb
  // fall-back in both paths.
  same(block, 0x0000);  // relative jumps near the start leave memory
  for (const Bytes& end : {Bytes{0xDD, 0xCB, 0x05}, Bytes{0xFD, 0x21, 0x34}, Bytes{0xED, 0x43},
                           Bytes{0xC3, 0x00}, Bytes{0xDD}, Bytes{0x10}}) {
    // The first 100 bytes may already end inside an instruction. Each tail then adds a prefix or
    // operand that is cut short at the block's end.
    Bytes cut(block.begin(), block.begin() + 100);
    cut.insert(cut.end(), end.begin(), end.end());
    same(cut, 0x8000);
  }
}

TEST(Disassemble, SingleBytesAndRejectedPrefixes) {
  for (int a = 0; a < 256; ++a) {
    const Bytes one = {std::uint8_t(a)};
    // Origin 0 with hex on. A single byte never yields a label line, since a one-byte instruction
    // has no target.
    const auto body = Body(Disassemble(one, 0, true));
    ASSERT_EQ(body.size(), 1u) << a;
    const bool prefix = a == 0xCB || a == 0xDD || a == 0xED || a == 0xFD;
    // Only non-prefix opcodes whose table length is 1 fit in one byte. Every other byte is listed
    // as a defb.
    const bool whole = !prefix && decodeBaseOpcode(std::uint8_t(a)).length == 1;
    EXPECT_EQ(body[0].starts_with("    defb #"), !whole) << a << ": " << body[0];
  }
  // A rejected prefix lists as one defb byte, then the rest exactly as on its own.
  for (std::uint8_t prefix : {0xDD, 0xFD}) {
    for (int b = 0; b < 256; ++b) {
      // Length 0 means this prefix does not combine with b, so the prefix is listed alone.
      if (decodeIndexInstruction(prefix, std::uint8_t(b)).length != 0) continue;
      const Bytes rest = {std::uint8_t(b), 0x34, 0x12};
      const Bytes withPrefix = {prefix, std::uint8_t(b), 0x34, 0x12};
      // The rest is disassembled at #8001 so that its addresses match those after the one-byte
      // prefix at #8000. The bytes #34,#12 give any word operand the same value in both listings.
      auto alone = Body(Disassemble(rest, 0x8001, true));
      auto both = Body(Disassemble(withPrefix, 0x8000, true));
      ASSERT_FALSE(both.empty());
      EXPECT_EQ(both[0], prefix == 0xDD ? "    defb #dd" : "    defb #fd");
      both.erase(both.begin());
      EXPECT_EQ(both, alone) << int(prefix) << " " << b;
    }
  }
}

TEST(Decoders, TablesHoldTheDocumentedSets) {
  int base = 0, ed = 0;
  for (int op = 0; op < 256; ++op) {
    const auto b = decodeBaseOpcode(std::uint8_t(op));
    const bool prefix = op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD;
    EXPECT_EQ(b.length == 0, prefix) << op;
    // Opcodes #40..#bf are left out, since they are the register loads and ALU block. Outside that
    // range, the four prefix bytes are the only opcodes with length 0.
    if ((op < 0x40 || op >= 0xC0) && b.length > 0) ++base;
    if (decodeEDOpcode(std::uint8_t(op)).length > 0) ++ed;
    // The CB table has a mnemonic for every byte, undocumented sll included.
    EXPECT_FALSE(decodeCBOpcode(std::uint8_t(op)).empty());
  }
  EXPECT_EQ(base, 124);
  EXPECT_EQ(ed, 78);
  EXPECT_EQ(decodeBaseOpcode(0x76).mnemonic, "HALT");
  EXPECT_EQ(decodeBaseOpcode(0x70).mnemonic, "LD (HL), B");
  EXPECT_EQ(decodeBaseOpcode(0x96).mnemonic, "SUB (HL)");
  // Operand slots appear as placeholders such as %nn in the mnemonic. Lengths count the opcode
  // bytes together with their operands.
  EXPECT_EQ(decodeBaseOpcode(0x22).mnemonic, "LD (%nn), HL");
  EXPECT_EQ(decodeCBOpcode(0x30), "SLL B");
  EXPECT_EQ(decodeCBOpcode(0x7E), "BIT 7, (HL)");
  EXPECT_EQ(decodeCBOpcode(0x87), "RES 0, A");
  EXPECT_EQ(decodeEDOpcode(0x63).mnemonic, "LD (%nn), HL");
  EXPECT_EQ(decodeEDOpcode(0x63).length, 4);
  EXPECT_EQ(decodeEDOpcode(0x77).length, 0);
}

TEST(Decoders, IndexInstructions) {
  struct Row {
    std::uint8_t prefix, op;
    std::string_view mnemonic;
    int length;
  };
  // An empty mnemonic with length 0 marks a rejected prefix. Lengths include the prefix byte, and
  // the DD CB and FD CB forms count all four bytes.
  const Row rows[] = {
      {0xDD, 0x09, "ADD IX, BC", 2},
      {0xFD, 0x29, "ADD IY, IY", 2},
      {0xDD, 0x21, "LD IX, %nn", 4},
      {0xFD, 0x22, "LD (%nn), IY", 4},
      {0xDD, 0x26, "LD IXH, %d", 3},
      {0xDD, 0x36, "LD (IX%disp), %dn", 4},
      {0xFD, 0x76, "", 0},
      {0xDD, 0xCB, "IX_CB", 4},
      {0xFD, 0xCB, "IY_CB", 4},
      {0xDD, 0x66, "LD H, (IX%disp)", 3},
      {0xDD, 0x45, "LD B, IXL", 2},
      {0xFD, 0x67, "LD IYH, A", 2},
      {0xDD, 0x40, "", 0},
      {0xFD, 0x80, "", 0},
      {0xDD, 0x64, "LD IXH, IXH", 2},
      {0xDD, 0x84, "ADD A, IXH", 2},
      {0xFD, 0x96, "SUB (IY%disp)", 3},
      {0xFD, 0xF9, "LD SP, IY", 2},
      {0xDD, 0x00, "", 0},
      {0xDD, 0xED, "", 0},
      {0xFD, 0xDD, "", 0},
      {0xDD, 0xEB, "", 0},
      {0xDD, 0x3E, "", 0},
      {0xFD, 0xD9, "", 0},
  };
  for (const auto& r : rows) {
    const auto got = decodeIndexInstruction(r.prefix, r.op);
    EXPECT_EQ(got.mnemonic, r.mnemonic) << int(r.prefix) << " " << int(r.op);
    EXPECT_EQ(got.length, r.length) << int(r.prefix) << " " << int(r.op);
  }
  // The decoder names only the forms that end in the memory operand. Among these rows that means
  // #06, #36, #7e and #c6. #40 and #ff both give an empty string, which the listing shows as defb
  // with a comment.
  EXPECT_EQ(decodeIndexCBOpcode("IX", 0x06), "RLC (IX%disp)");
  EXPECT_EQ(decodeIndexCBOpcode("IY", 0x36), "SLL (IY%disp)");
  EXPECT_EQ(decodeIndexCBOpcode("IX", 0x7E), "BIT 7, (IX%disp)");
  EXPECT_EQ(decodeIndexCBOpcode("IY", 0xC6), "SET 0, (IY%disp)");
  EXPECT_EQ(decodeIndexCBOpcode("IX", 0x40), "");
  EXPECT_EQ(decodeIndexCBOpcode("IX", 0xFF), "");
}

TEST(ParseAddress, AcceptsEachNotation) {
  const std::pair<const char*, int> good[] = {
      {"#c000", 49152}, {"0xC000", 49152},   {"c000h", 49152},     {"C000H", 49152},
      {"49152", 49152}, {"  #c000 ", 49152}, {"\t49152\n", 49152}, {"0X10", 16},
      {"0", 0},         {"#0", 0},           {"65535", 65535},     {"#ffff", 65535},
      {"0h", 0},        {"00049152", 49152}, {"#FfFf", 65535},
  };
  for (const auto& [text, value] : good) {
    const auto got = ParseAddress(text);
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(*got, value) << text;
  }
}

TEST(ParseAddress, RefusesOtherText) {
  const char* bad[] = {
      "",     "   ",   "#10000", "65536", "#",      "0x",   "h",       "-1",
      "c000", "+5",    "#-1",    "1 000", "0x1g",   "12h3", "#c000h",  "99999999999999999999",
      "1_0",  "0b101", "#0x10",  "1.5",   "ffffh0", "#1 2", "0x10000", "10000h"};
  for (const char* text : bad) EXPECT_FALSE(ParseAddress(text).has_value()) << '"' << text << '"';
}

}  // namespace
}  // namespace tolvane
