// ZIP archives: listing 50,000 entries, and rewriting a large archive after a one-entry
// change compared with copying the archive file, the least any rewrite must cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "zip/datasource_zip.hpp"
#include "zip/zip.hpp"

namespace tolvane {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A scratch directory under /tmp, removed with everything in it at the end of a benchmark.
class Scratch {
 public:
  Scratch() {
    std::string tmpl = (stdfs::temp_directory_path() / "tolvane-zipbench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    if (!path_.empty()) stdfs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

Bytes mostlyRandom(std::size_t n, std::uint32_t seed) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    out[i] = i % 5 == 4 ? 0 : static_cast<std::uint8_t>(seed >> 24);  // four bytes in five random
  }
  return out;
}

// Writes `count` entries of `size` bytes; `perDir` > 0 spreads them over directories.
bool buildArchive(const std::string& path, int count, std::size_t size, int perDir) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (za == nullptr) return false;
  std::vector<Bytes> bodies;
  bodies.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    bodies.push_back(mostlyRandom(size, static_cast<std::uint32_t>(i + 1)));
    std::string name =
        perDir > 0 ? fmt::format("dir{:04}/file{:06}.bin", i / perDir, i) : fmt::format("file{:06}.bin", i);
    zip_source_t* src = zip_source_buffer(za, bodies.back().data(), bodies.back().size(), 0);
    zip_int64_t idx = zip_file_add(za, name.c_str(), src, 0);
    if (idx < 0) {
      zip_source_free(src);
      zip_discard(za);
      return false;
    }
    zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 1);
  }
  return zip_close(za) == 0;
}

void BM_ListArchiveOf50000Entries(benchmark::State& state) {
  Scratch dir;
  const bool flat = state.range(0) == 0;
  std::string zip = dir.Path() + "/many.zip";
  if (!buildArchive(zip, 50000, 64, flat ? 0 : 500)) {
    state.SkipWithError("could not build the archive");
    return;
  }
  auto src = NewZIPDataSource(zip, "", nullptr, nullptr);
  std::size_t rows = 0;
  for (auto _ : state) {
    auto r = src->GetDisplayRows();
    if (!r) {
      state.SkipWithError(r.error().message.c_str());
      return;
    }
    rows = r->size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["archive_MB"] = static_cast<double>(stdfs::file_size(zip)) / 1e6;
}
BENCHMARK(BM_ListArchiveOf50000Entries)->Arg(0)->Arg(1)->ArgName("in_dirs")->Unit(benchmark::kMillisecond);

// The floor of any listing: libzip reading the central directory and stat-ing every entry.
void BM_LibzipOpenAndStat50000Entries(benchmark::State& state) {
  Scratch dir;
  std::string zip = dir.Path() + "/many.zip";
  if (!buildArchive(zip, 50000, 64, 0)) {
    state.SkipWithError("could not build the archive");
    return;
  }
  for (auto _ : state) {
    int err = 0;
    zip_t* za = zip_open(zip.c_str(), ZIP_RDONLY, &err);
    if (za == nullptr) {
      state.SkipWithError("zip_open failed");
      return;
    }
    zip_int64_t n = zip_get_num_entries(za, 0);
    zip_uint64_t total = 0;
    zip_stat_t st;
    for (zip_int64_t i = 0; i < n; ++i) {
      if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) == 0) total += st.size;
    }
    benchmark::DoNotOptimize(total);
    zip_discard(za);
  }
}
BENCHMARK(BM_LibzipOpenAndStat50000Entries)->Unit(benchmark::kMillisecond);

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void syncFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Replaces one entry in a copy of the archive with Info-ZIP's zip, synced like our
// rewrite; the seconds it took, or a negative number when zip cannot be run.
double zipToolReplace(const std::string& dir, const std::string& archive, const std::string& entry,
                      const Bytes& data) {
  const std::string stage = dir + "/stage";
  stdfs::create_directories(stdfs::path(stage + "/" + entry).parent_path());
  {
    std::FILE* f = std::fopen((stage + "/" + entry).c_str(), "wb");
    if (f == nullptr) return -1;
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  const std::string cmd = fmt::format("cd '{}' && zip -q '{}' '{}'", stage, archive, entry);
  auto t0 = Clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  syncFile(archive);
  syncFile(dir);
  auto t1 = Clock::now();
  stdfs::remove_all(stage);
  return seconds(t1 - t0);
}

// Each iteration replaces one 100 KB entry of the archive (our rewrite, synced to disk),
// then copies the archive file beside itself, once plainly and once synced, and lets
// Info-ZIP's zip replace the same entry in that copy. The benchmark's time is the
// rewrite; the counters give the copies, zip and the ratios.
void BM_RewriteAfterOneEntryChange(benchmark::State& state) {
  Scratch dir;
  const int entries = static_cast<int>(state.range(0));
  const std::size_t entrySize = 100 * 1000;
  std::string zip = dir.Path() + "/big.zip";
  std::string copy = dir.Path() + "/copy.zip";
  if (!buildArchive(zip, entries, entrySize, 100)) {
    state.SkipWithError("could not build the archive");
    return;
  }
  const std::string victim = fmt::format("dir{:04}/file{:06}.bin", (entries / 2) / 100, entries / 2);
  double rewrite = 0, plainCopy = 0, syncedCopy = 0, zipTool = 0;
  std::uint32_t round = 0;
  for (auto _ : state) {
    const Bytes body = mostlyRandom(entrySize, 1000000 + ++round);
    MemoryReader r(body);
    auto t0 = Clock::now();
    auto st = AddFileToZIP(zip, victim, r);
    auto t1 = Clock::now();
    if (!st) {
      state.SkipWithError(st.error().message.c_str());
      return;
    }
    stdfs::copy_file(zip, copy, stdfs::copy_options::overwrite_existing);
    auto t2 = Clock::now();
    stdfs::remove(copy);
    auto t3 = Clock::now();
    stdfs::copy_file(zip, copy, stdfs::copy_options::overwrite_existing);
    syncFile(copy);
    auto t4 = Clock::now();
    const double z = zipToolReplace(dir.Path(), copy, victim, body);
    zipTool = z < 0 || zipTool < 0 ? -1 : zipTool + z;
    stdfs::remove(copy);
    state.SetIterationTime(seconds(t1 - t0));
    rewrite += seconds(t1 - t0);
    plainCopy += seconds(t2 - t1);
    syncedCopy += seconds(t4 - t3);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["archive_MB"] = static_cast<double>(stdfs::file_size(zip)) / 1e6;
  state.counters["rewrite_s"] = rewrite / n;
  state.counters["copy_s"] = plainCopy / n;
  state.counters["synced_copy_s"] = syncedCopy / n;
  state.counters["ratio_to_copy"] = rewrite / plainCopy;
  state.counters["ratio_to_synced_copy"] = rewrite / syncedCopy;
  if (zipTool > 0) {
    state.counters["zip_tool_s"] = zipTool / n;
    state.counters["ratio_to_zip_tool"] = rewrite / zipTool;
  }
}
BENCHMARK(BM_RewriteAfterOneEntryChange)
    ->Arg(3000)  // 3000 entries of 100 KB: about 260 MB once compressed
    ->ArgName("entries")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvane
