// Disassemble round trip: a listing reassembled by pasmo gives back the bytes it was made from.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "helpers/disasm.hpp"

namespace tolvane {
namespace {

// Builds code from encodings that an assembler writes back byte for byte:
// no ED 63/6B long forms, no redundant index prefixes, no IN F,(C). The
// lengths here are written out independently of the disassembler's tables.
class CodeGenerator {
 public:
  CodeGenerator(std::uint32_t seed, std::size_t size, std::uint16_t origin)
      : rng_(seed), size_(size), origin_(origin) {}

  Bytes Make() {
    while (out_.size() + 4 < size_) Unit();
    out_.push_back(0x01);  // a truncated "ld bc,nn" lists as defb
    while (out_.size() < size_) out_.push_back(0x34);
    return out_;
  }

 private:
  std::uint8_t byte() { return static_cast<std::uint8_t>(rng_()); }
  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  // Half of the words point into the block, so that they turn into labels
  // (sometimes in the middle of an instruction).
  void word() {
    std::uint16_t w = pick(2) ? static_cast<std::uint16_t>(origin_ + pick(static_cast<int>(size_)))
                              : static_cast<std::uint16_t>(rng_());
    AppendLE16(out_, w);
  }

  // clang-format off
  static int baseLength(std::uint8_t op) {
    switch (op) {
      case 0x06: case 0x0E: case 0x16: case 0x1E: case 0x26: case 0x2E: case 0x36: case 0x3E:
      case 0x10: case 0x18: case 0x20: case 0x28: case 0x30: case 0x38:
      case 0xC6: case 0xCE: case 0xD6: case 0xDE: case 0xE6: case 0xEE: case 0xF6: case 0xFE:
      case 0xD3: case 0xDB:
        return 2;
      case 0x01: case 0x11: case 0x21: case 0x31: case 0x22: case 0x2A: case 0x32: case 0x3A:
      case 0xC2: case 0xC3: case 0xC4: case 0xCA: case 0xCC: case 0xCD: case 0xD2: case 0xD4:
      case 0xDA: case 0xDC: case 0xE2: case 0xE4: case 0xEA: case 0xEC: case 0xF2: case 0xF4:
      case 0xFA: case 0xFC:
        return 3;
      default:
        return 1;
    }
  }
  // clang-format on

  void Unit() {
    switch (pick(8)) {
      case 0:
      case 1:
      case 2: {  // unprefixed
        std::uint8_t op;
        do op = byte();
        while (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD);
        out_.push_back(op);
        const int len = baseLength(op);
        if (len == 2) out_.push_back(byte());
        if (len == 3) word();
        break;
      }
      case 3:  // CB, all 256 including SLL
        out_.push_back(0xCB);
        out_.push_back(byte());
        break;
      case 4: {  // ED
        static const std::uint8_t two[] = {
            0x40, 0x41, 0x42, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4D, 0x4F, 0x50, 0x51,
            0x52, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5E, 0x5F, 0x60, 0x61, 0x62, 0x67, 0x68, 0x69,
            0x6A, 0x6F, 0x72, 0x78, 0x79, 0x7A, 0xA0, 0xA1, 0xA2, 0xA3, 0xA8, 0xA9, 0xAA, 0xAB,
            0xB0, 0xB1, 0xB2, 0xB3, 0xB8, 0xB9, 0xBA, 0xBB, 0x00, 0x77, 0x4C, 0xFF};  // the last four list as
                                                                                      // defb
        static const std::uint8_t four[] = {0x43, 0x4B, 0x53, 0x5B, 0x73, 0x7B};
        out_.push_back(0xED);
        if (pick(4) == 0) {
          out_.push_back(four[pick(std::size(four))]);
          word();
        } else {
          out_.push_back(two[pick(std::size(two))]);
        }
        break;
      }
      case 5:
      case 6:
        Index();
        break;
      default: {  // a prefix that the processor ignores, then a plain instruction
        static const std::uint8_t plain[] = {0x00, 0x3C, 0xD9, 0xEB, 0x37, 0x07};
        out_.push_back(pick(2) ? 0xDD : 0xFD);
        out_.push_back(plain[pick(std::size(plain))]);
        break;
      }
    }
  }

  void Index() {
    out_.push_back(pick(2) ? 0xDD : 0xFD);
    for (;;) {
      const std::uint8_t op = byte();
      const int d = (op >> 3) & 7, s = op & 7;
      int len = 0;
      switch (op) {
        case 0x09:
        case 0x19:
        case 0x29:
        case 0x39:
        case 0x23:
        case 0x2B:
        case 0x24:
        case 0x25:
        case 0x2C:
        case 0x2D:
        case 0xE1:
        case 0xE3:
        case 0xE5:
        case 0xE9:
        case 0xF9:
          len = 2;
          break;
        case 0x26:
        case 0x2E:
        case 0x34:
        case 0x35:
          len = 3;
          break;
        case 0x21:
        case 0x22:
        case 0x2A:
          out_.push_back(op);
          word();
          return;
        case 0x36:
          len = 4;
          break;
        case 0xCB:
          out_.push_back(op);
          out_.push_back(byte());
          // Mostly documented (register bits 6); the rest list as defb.
          out_.push_back(pick(4) ? static_cast<std::uint8_t>((byte() & 0xF8) | 6) : byte());
          return;
        default:
          if (op >= 0x40 && op <= 0x7F && op != 0x76) {
            if (s == 6 || d == 6)
              len = 3;
            else if (s == 4 || s == 5 || d == 4 || d == 5)
              len = 2;
          } else if (op >= 0x80 && op <= 0xBF) {
            if (s == 6)
              len = 3;
            else if (s == 4 || s == 5)
              len = 2;
          }
      }
      if (len == 0) continue;
      out_.push_back(op);
      for (int k = 2; k < len; ++k) out_.push_back(byte());
      return;
    }
  }

  std::mt19937 rng_;
  std::size_t size_;
  std::uint16_t origin_;
  Bytes out_;
};

class PasmoRoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v pasmo >/dev/null 2>&1") != 0) GTEST_SKIP() << "pasmo is not installed";
    std::string tmpl = (std::filesystem::temp_directory_path() / "disasm_rt_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Assembles the listing and returns the bytes, or fails the test with pasmo's messages.
  Bytes Assemble(const std::string& listing) { return AssembleAll({listing}).front(); }

  // Assembles each listing in a pasmo process of its own, a few at a time,
  // so that hundreds of blocks take a second or two.
  std::vector<Bytes> AssembleAll(const std::vector<std::string>& listings) {
    constexpr std::size_t kParallel = 8;
    std::vector<Bytes> out(listings.size());
    for (std::size_t first = 0; first < listings.size(); first += kParallel) {
      const std::size_t last = std::min(listings.size(), first + kParallel);
      std::vector<pid_t> pids;
      for (std::size_t i = first; i < last; ++i) {
        std::ofstream(path(i, ".asm")) << listings[i];
        pids.push_back(spawnPasmo(i));
      }
      for (std::size_t i = first; i < last; ++i) {
        int status = 0;
        const pid_t pid = pids[i - first];
        if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
          std::ifstream log(path(i, ".log"));
          ADD_FAILURE() << "pasmo failed on listing " << i << ": "
                        << std::string(std::istreambuf_iterator<char>(log), {});
          continue;
        }
        std::ifstream in(path(i, ".bin"), std::ios::binary);
        out[i] = Bytes(std::istreambuf_iterator<char>(in), {});
      }
    }
    return out;
  }

 private:
  std::string path(std::size_t i, const char* ext) const { return (dir_ / (std::to_string(i) + ext)).string(); }

  pid_t spawnPasmo(std::size_t i) {
    const std::string src = path(i, ".asm"), bin = path(i, ".bin"), log = path(i, ".log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {const_cast<char*>("pasmo"), const_cast<char*>(src.c_str()), const_cast<char*>(bin.c_str()),
                    nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "pasmo", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }

 protected:
  std::filesystem::path dir_;
};

TEST_F(PasmoRoundTrip, GeneratedCodeReassemblesToSameBytes) {
  struct Run {
    std::uint32_t seed;
    std::size_t size;
    std::uint16_t origin;
    bool hex;
  };
  // The last block ends exactly at the top of memory.
  for (const Run& r :
       {Run{1, 4096, 0x8000, true}, Run{2, 4096, 0x6000, false}, Run{3, 16384, 0xC000, true}}) {
    const Bytes code = CodeGenerator(r.seed, r.size, r.origin).Make();
    const std::string listing = Disassemble(code, r.origin, r.hex);
    ASSERT_NE(listing.find("label_"), std::string::npos) << "the block should refer to itself";
    const Bytes back = Assemble(listing);
    ASSERT_EQ(back.size(), code.size()) << "seed " << r.seed;
    for (std::size_t i = 0; i < code.size(); ++i) {
      if (back[i] != code[i]) {
        FAIL() << "seed " << r.seed << ": first difference at offset " << i << " (" << int(code[i])
               << " became " << int(back[i]) << ")";
      }
    }
  }
}

// Random bytes re-assemble to themselves at any address where the block
// fits below #10000 (an assembler's output past #ffff wraps to #0000 and
// can no longer be compared byte by byte). Every third block is pushed
// against an end of memory, where relative jumps leave it.
TEST_F(PasmoRoundTrip, RandomBlocksReassembleAtRandomAddresses) {
  std::mt19937 rng(20261215);
  std::vector<Bytes> blocks;
  std::vector<std::string> listings;
  for (int block = 0; block < 150; ++block) {
    const std::size_t size = 1 + rng() % 400;
    Bytes code(size);
    // Half of the blocks are rich in prefixes, so that DD/FD chains, ED and
    // DD CB forms come often.
    static const std::uint8_t prefixes[] = {0xCB, 0xDD, 0xED, 0xFD};
    const bool prefixRich = block % 2;
    for (auto& b : code) {
      b = prefixRich && rng() % 3 == 0 ? prefixes[rng() % 4] : static_cast<std::uint8_t>(rng());
    }
    const std::uint32_t room = 0x10000 - static_cast<std::uint32_t>(size);
    const std::uint16_t origin = block % 3 == 0   ? 0
                                 : block % 3 == 1 ? static_cast<std::uint16_t>(room)
                                                  : static_cast<std::uint16_t>(rng() % (room + 1));
    const bool hex = rng() % 2;
    blocks.push_back(code);
    listings.push_back(Disassemble(code, origin, hex));
  }
  const std::vector<Bytes> back = AssembleAll(listings);
  for (std::size_t b = 0; b < blocks.size(); ++b) EXPECT_EQ(back[b], blocks[b]) << listings[b];
}

// One block per decoding table holding each of its 256 opcodes with random
// operands, laid out so that every opcode starts an instruction.
TEST_F(PasmoRoundTrip, EveryOpcodeOfEveryTableReassembles) {
  std::mt19937 rng(16);
  auto random = [&] { return static_cast<std::uint8_t>(rng()); };
  auto isPrefix = [](int op) { return op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD; };
  std::vector<Bytes> blocks;
  Bytes base, cb, ed;
  for (int op = 0; op < 256; ++op) {
    if (!isPrefix(op)) {
      base.push_back(std::uint8_t(op));
      for (int k = 1; k < decodeBaseOpcode(std::uint8_t(op)).length; ++k) base.push_back(random());
    }
    cb.insert(cb.end(), {0xCB, std::uint8_t(op)});
    ed.insert(ed.end(), {0xED, std::uint8_t(op)});
    const int edLength = decodeEDOpcode(std::uint8_t(op)).length;
    for (int k = 2; k < edLength; ++k) ed.push_back(random());
  }
  blocks = {base, cb, ed};
  for (std::uint8_t prefix : {0xDD, 0xFD}) {
    Bytes index, indexCB;
    for (int op = 0; op < 256; ++op) {
      index.insert(index.end(), {prefix, std::uint8_t(op)});
      const int length = decodeIndexInstruction(prefix, std::uint8_t(op)).length;
      if (length > 0) {
        for (int k = 2; k < length; ++k) index.push_back(random());
      } else if (isPrefix(op)) {
        index.push_back(0x00);  // the second prefix applies to a nop
      } else {
        for (int k = 1; k < decodeBaseOpcode(std::uint8_t(op)).length; ++k) index.push_back(random());
      }
      indexCB.insert(indexCB.end(), {prefix, 0xCB, random(), std::uint8_t(op)});
    }
    blocks.push_back(index);
    blocks.push_back(indexCB);
  }
  std::vector<std::string> listings;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const auto origin = static_cast<std::uint16_t>(rng() % (0x10000 - blocks[b].size() + 1));
    listings.push_back(Disassemble(blocks[b], origin, b % 2));
  }
  const std::vector<Bytes> back = AssembleAll(listings);
  for (std::size_t b = 0; b < blocks.size(); ++b) EXPECT_EQ(back[b], blocks[b]) << "table " << b << ":\n" << listings[b];
}

TEST_F(PasmoRoundTrip, ExampleRowsReassemble) {
  const Bytes rows[] = {
      {0x10, 0xFE},
      {0xC3, 0x03, 0x80, 0xC9},
      {0x18, 0x10},
      {0xFD, 0x36, 0xFB, 0x10},
      {0xDD, 0xCB, 0x02, 0x46},
      {0xDD, 0xCB, 0x02, 0x40},
      {0xED, 0x71},
      {0xDD, 0x00},
      {0xCB, 0x37},
      {0xDD, 0x65},
      {0x08, 0xFF},
      {0xC3, 0x01, 0x80},
      {0x01, 0x34},
      {0xCB},
      {0xFD, 0xDD, 0x21, 0x34, 0x12},
      {0xDD, 0x76},
      {0xDD, 0x40},
      {0xFD, 0x80},
      {0xED, 0x63, 0x34, 0x12},
      {0xED, 0x6B, 0x34, 0x12},
      {0xED, 0x4C},
      {0xED, 0x55},
      {0xED, 0x4E},
      {0xED, 0x70},
      {0xFD, 0xCB, 0x05, 0x36},
  };
  std::vector<std::string> listings;
  for (const Bytes& code : rows) listings.push_back(Disassemble(code, 0x8000, true));
  // At #0000 a relative jump back leaves memory.
  listings.push_back(Disassemble(Bytes{0x38, 0x9E}, 0x0000, true));
  const std::vector<Bytes> back = AssembleAll(listings);
  for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(back[i], rows[i]) << listings[i];
  EXPECT_EQ(back.back(), (Bytes{0x38, 0x9E})) << listings.back();
}

}  // namespace
}  // namespace tolvane
