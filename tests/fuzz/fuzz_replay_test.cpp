// Replays every seed and every saved finding (fuzz/regressions/<target>/) through the
// entry point of its fuzz target, built here as plain code without libFuzzer, so a
// fault the fuzzers once found stays found in every test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "seeds.hpp"

namespace tolvane::fuzz {
namespace {

namespace stdfs = std::filesystem;

// The directory comes from the TOLVANE_FUZZ_DIR macro given at build time.
const stdfs::path kFuzzDir = TOLVANE_FUZZ_DIR;

// The targets by file: fuzz/<name>_fuzz.cpp.
std::vector<std::string> TargetNames() {
  std::vector<std::string> names;
  for (const auto& e : stdfs::directory_iterator(kFuzzDir)) {
    const std::string file = e.path().filename().string();
    const std::string suffix = "_fuzz.cpp";
    // The length check keeps a file named just "_fuzz.cpp" from giving an empty target name.
    if (file.size() > suffix.size() && file.ends_with(suffix)) names.push_back(file.substr(0, file.size() - suffix.size()));
  }
  // Sorting gives a stable order for the instantiated tests.
  std::sort(names.begin(), names.end());
  return names;
}

struct Input {
  std::string name;
  Bytes data;
};

std::vector<Input> InputsFor(const std::string& target) {
  std::vector<Input> inputs;
  ForEachSeed([&](const std::string& t, const std::string& name, const Bytes& data) {
    // The label names the input in any failure message.
    if (t == target) inputs.push_back({"seed " + name, data});
  });
  const stdfs::path dir = kFuzzDir / "regressions" / target;
  if (stdfs::is_directory(dir)) {
    std::vector<stdfs::path> files;
    for (const auto& e : stdfs::directory_iterator(dir)) {
      // Subdirectories and other entries are skipped.
      if (e.is_regular_file()) files.push_back(e.path());
    }
    // Sorted paths make the replay order the same on every run.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      inputs.push_back({"regression " + f.filename().string(),
                        Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    }
  }
  return inputs;
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzReplay, SeedsAndRegressionsPass) {
  const std::string& target = GetParam();
  auto it = Targets().find(target);
  // A fuzz source that registers no target of its name fails here.
  ASSERT_NE(it, Targets().end()) << target << "_fuzz.cpp defines no TOLVANE_FUZZ_TARGET(" << target << ")";
  const auto inputs = InputsFor(target);
  // A target with no inputs at all is reported, but its test still runs.
  EXPECT_FALSE(inputs.empty()) << "no seed and no regression input for " << target;
  for (const Input& in : inputs) {
    // A property violation is recorded and the loop goes on to the next input. Any other exception
    // leaves the test.
    try {
      it->second(in.data.data(), in.data.size());
    } catch (const PropertyViolated& e) {
      ADD_FAILURE() << target << ", " << in.name << ": " << e.what();
    }
  }
}

// Each target's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(TargetNames()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace tolvane::fuzz
