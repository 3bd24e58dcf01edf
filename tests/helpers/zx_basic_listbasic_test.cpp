// ConvertZXBasic against listbasic (fuse-emulator-utils) on programs saved to tape.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/bytes.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "helpers/zx_basic.hpp"

namespace tolvane {
namespace {

constexpr std::uint8_t kPRINT = 0xF5, kGOTO = 0xEC, kREM = 0xEA, kLET = 0xF1;

Bytes Line(unsigned number, std::initializer_list<Bytes> parts, int length = -1) {
  Bytes body;
  for (const Bytes& p : parts) body.insert(body.end(), p.begin(), p.end());
  body.push_back(0x0D);
  const auto n = static_cast<std::uint16_t>(length < 0 ? body.size() : length);
  Bytes out;
  out.push_back(static_cast<std::uint8_t>(number >> 8));
  out.push_back(static_cast<std::uint8_t>(number));
  AppendLE16(out, n);
  return fixtures::Concat({out, body});
}

Bytes S(std::string_view s) { return Bytes(s.begin(), s.end()); }

// listbasic's listing without the line numbers' alignment and without the
// space it leaves after a keyword at the end of a line.
std::optional<std::string> listbasic(const Bytes& program) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tolvane-lb-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return std::nullopt;
  const std::string tap = tmpl + "/p.tap";
  const Bytes file = fixtures::TapHeaderFile(0, "prog", 0x8000, static_cast<std::uint16_t>(program.size()), program);
  std::ofstream(tap, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  FILE* p = popen(("listbasic " + tap + " 2>/dev/null").c_str(), "r");
  std::string raw;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) raw.append(buf, n);
  const int rc = pclose(p);
  std::filesystem::remove_all(tmpl);
  if (rc != 0) return std::nullopt;
  std::string out;
  bool lineStart = true;
  for (char c : raw) {
    if (lineStart && c == ' ') continue;
    if (c == '\n') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    lineStart = c == '\n';
    out += c;
  }
  return out;
}

TEST(ConvertZXBasicPeer, ListsWhatListbasicLists) {
  if (std::system("command -v listbasic >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "listbasic (fuse-emulator-utils) is not installed";
  }
  const Bytes num = {'1', '0', 0x0E, 0x00, 0x00, 0x0A, 0x00, 0x00};
  const Bytes programs[] = {
      fixtures::Concat({Line(10, {{kPRINT}, S("\"hi\"")}), Line(20, {{kGOTO}, num})}),
      // Line numbers up to 16383 are lines; 16384 and above end the program.
      fixtures::Concat({Line(1, {{kREM}, S("x")}), Line(9999, {{kPRINT}}), Line(12000, {{kLET}, S("a=1")}),
                        Line(16383, {{kPRINT}, S("\"b\"")}), Line(16384, {{kPRINT}})}),
      // A line of length 0 is listed empty and the next one follows at once.
      fixtures::Concat({Line(10, {{kPRINT}}), Bytes{0x00, 0x14, 0x00, 0x00}, Line(30, {{kPRINT}, S("\"c\"")})}),
  };
  for (const Bytes& program : programs) {
    const auto want = listbasic(program);
    ASSERT_TRUE(want.has_value());
    EXPECT_EQ(ConvertZXBasic(program), *want);
  }
}

// Our listing without its "{INK 2}" marks and the spaces they leave at line ends.
std::string withoutControlMarks(const std::string& listing) {
  std::string out;
  bool inMark = false;
  for (char c : listing) {
    if (c == '{') inMark = true;
    if (!inMark) {
      if (c == '\n') {
        while (!out.empty() && out.back() == ' ') out.pop_back();
      }
      out += c;
    }
    if (c == '}') inMark = false;
  }
  return out;
}

// listbasic leaves colour and position codes out, their parameters with them;
// our listing shows them as marks. Without the marks both agree: no parameter
// byte is taken for a keyword or a character.
TEST(ConvertZXBasicPeer, ControlCodesTakeTheParametersListbasicSkips) {
  if (std::system("command -v listbasic >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "listbasic (fuse-emulator-utils) is not installed";
  }
  const Bytes program = fixtures::Concat({
      Line(10, {{kPRINT, 0x10, 0xFF, 0x11, 0xFF}}),
      Line(20, {{kPRINT}, S("\"a"), {0x10, 0x02}, S("b"), {0x16, 0x01, 0x02}, S("c\"")}),
      Line(30, {{kPRINT, 0x16, 0x05, 0x0A}, S("\"x\";"), {0x17, 0x03, 0x00}, S("\"y\"")}),
      Line(40, {{kPRINT, 0x12, 0x01, 0x13, 0x00, 0x14, 0x01, 0x15, 0x00}, S("\"z\"")}),
      Line(50, {{kREM}, S("r "), {0x10, kPRINT}, S("x")}),
  });
  const auto want = listbasic(program);
  ASSERT_TRUE(want.has_value());
  const auto ours = ConvertZXBasic(program);
  ASSERT_TRUE(ours.has_value());
  EXPECT_NE(ours->find("{INK 255}{PAPER 255}"), std::string::npos) << *ours;
  EXPECT_EQ(withoutControlMarks(*ours), *want) << *ours;
}

}  // namespace
}  // namespace tolvane
