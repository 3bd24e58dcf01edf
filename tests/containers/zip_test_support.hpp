// Builders and inspectors of ZIP archives for the ZIP tests, on libzip and zip(1).
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "fixtures/tempdir.hpp"

namespace tolvane::ziptest {

// Copies each char of the string into one byte, in order and with no terminator, so an empty
// string gives empty Bytes.
inline Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

/// One entry for BuildZip.
struct EntryLayout {
  // With only a name, an entry is a deflated empty file with no external attributes set; mtime is
  // not a parameter, so it keeps its default unless assigned afterwards.
  EntryLayout(std::string n, Bytes d = {}, int m = ZIP_CM_DEFLATE, std::optional<std::uint32_t> mode = std::nullopt,
       std::optional<std::uint32_t> dos = std::nullopt)
      : name(std::move(n)), data(std::move(d)), method(m), unixMode(mode), dosAttr(dos) {}
  std::string name;
  Bytes data;
  int method = ZIP_CM_DEFLATE;
  std::optional<std::uint32_t> unixMode;  ///< full st_mode, e.g. S_IFREG | 0640
  std::optional<std::uint32_t> dosAttr;   ///< external attributes with MS-DOS as the system
  // A fixed default, so two builds of the same layout store the same time.
  std::time_t mtime = 1600000000;
};

/// Writes an archive holding the entries in order; a name ending in "/" is a directory.
inline void BuildZip(const std::string& path, const std::vector<EntryLayout>& entries) {
  int err = 0;
  // ZIP_TRUNCATE drops whatever archive was already at path; a failed ASSERT here returns from
  // BuildZip without writing anything.
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr) << "zip_open " << path << " " << err;
  for (const auto& e : entries) {
    zip_int64_t idx;
    // Directory entries go through zip_dir_add and carry no data and no compression method.
    if (!e.name.empty() && e.name.back() == '/') {
      idx = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      // With freep 0 libzip does not own the buffer and reads it only when the archive is written
      // at zip_close, so the entries vector must stay alive until BuildZip returns.
      zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
      ASSERT_NE(src, nullptr);
      idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
      // A failed add leaves the source with the caller, so it is freed here; after a successful
      // add the archive owns it.
      if (idx < 0) zip_source_free(src);
    }
    ASSERT_GE(idx, 0) << e.name << ": " << zip_strerror(za);
    auto i = static_cast<zip_uint64_t>(idx);
    if (e.name.back() != '/') {
      // Compression is set only for files, because directories have no data.
      ASSERT_EQ(zip_set_file_compression(za, i, e.method, 0), 0) << zip_strerror(za);
    }
    zip_file_set_mtime(za, i, e.mtime, 0);
    // Unix systems keep st_mode in the upper 16 bits of the external attributes, so S_IFREG | 0640
    // is stored shifted left by 16; DOS attributes are stored unshifted. If both are given, the
    // DOS call runs last and its system and attributes are the ones stored.
    if (e.unixMode) zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, *e.unixMode << 16);
    if (e.dosAttr) zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_DOS, *e.dosAttr);
  }
  // The archive is written to disk only here, and za stays valid after a failed close, so
  // zip_strerror can still report the error.
  ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

/// Everything a rewrite must keep for an entry it does not touch.
struct Raw {
  std::string name;
  Bytes compressed;  ///< the stored bytes, read without decompression
  std::uint32_t crc = 0;
  int method = 0;
  std::time_t mtime = 0;
  std::uint8_t opsys = 0;
  std::uint32_t attr = 0;
  std::set<std::uint16_t> extraIds;  ///< extra-field ids, central and local
  bool operator==(const Raw&) const = default;
};

// GoogleTest calls this hook when a Raw value appears in a failure message; the crc, attributes
// and extra-field ids print in hex.
inline void PrintTo(const Raw& r, std::ostream* os) {
  *os << r.name << ": " << r.compressed.size() << " stored bytes, crc " << std::hex << r.crc << std::dec << ", method "
      << r.method << ", time " << r.mtime << ", system " << int(r.opsys) << ", attributes " << std::hex << r.attr
      << std::dec << ", extra fields";
  for (auto id : r.extraIds) *os << " " << std::hex << id << std::dec;
}

// Collects each entry in archive order, reading the stored bytes through ZIP_FL_COMPRESSED so that
// the compressed streams of two archives can be compared directly. The archive is opened read-only
// and closed with zip_discard, since nothing is written. If the open fails, a non-fatal failure is
// recorded and an empty list is returned.
inline std::vector<Raw> RawEntries(const std::string& path) {
  std::vector<Raw> out;
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  EXPECT_NE(za, nullptr) << "zip_open " << path << " " << err;
  if (za == nullptr) return out;
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t k = 0; k < n; ++k) {
    auto i = static_cast<zip_uint64_t>(k);
    zip_stat_t st;
    zip_stat_index(za, i, 0, &st);
    Raw r;
    r.name = st.name;
    r.crc = st.crc;
    r.method = st.comp_method;
    r.mtime = st.mtime;
    zip_file_get_external_attributes(za, i, 0, &r.opsys, &r.attr);
    // Ids from the central and local headers go into one set, so an id found in either header
    // counts, and repeats are kept once.
    for (zip_flags_t where : {ZIP_FL_CENTRAL, ZIP_FL_LOCAL}) {
      zip_int16_t count = zip_file_extra_fields_count(za, i, where);
      for (zip_int16_t x = 0; x < count; ++x) {
        zip_uint16_t id = 0, len = 0;
        if (zip_file_extra_field_get(za, i, static_cast<zip_uint16_t>(x), &id, &len, where) != nullptr) {
          r.extraIds.insert(id);
        }
      }
    }
    // If the entry cannot be opened, compressed stays empty.
    if (zip_file_t* f = zip_fopen_index(za, i, ZIP_FL_COMPRESSED)) {
      std::uint8_t buf[4096];
      zip_int64_t got;
      while ((got = zip_fread(f, buf, sizeof buf)) > 0)
        r.compressed.insert(r.compressed.end(), buf, buf + got);
      zip_fclose(f);
    }
    out.push_back(std::move(r));
  }
  zip_discard(za);
  return out;
}

// Names come back in archive order, taken from RawEntries.
inline std::vector<std::string> EntryNames(const std::string& path) {
  std::vector<std::string> out;
  for (const auto& r : RawEntries(path)) out.push_back(r.name);
  return out;
}

/// The decompressed bytes of the first entry with this name.
inline std::optional<Bytes> EntryData(const std::string& path, const std::string& name) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (za == nullptr) return std::nullopt;
  std::optional<Bytes> out;
  zip_int64_t idx = zip_name_locate(za, name.c_str(), 0);
  // Flags 0 on zip_fopen_index decompress the data. Data is kept only when the last read returned
  // 0, meaning the end was reached cleanly. A read error, a missing name or an archive that cannot
  // be opened all give nullopt, while an empty file gives empty Bytes.
  if (idx >= 0) {
    if (zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(idx), 0)) {
      Bytes data;
      std::uint8_t buf[4096];
      zip_int64_t got;
      while ((got = zip_fread(f, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + got);
      if (got == 0) out = std::move(data);
      zip_fclose(f);
    }
  }
  zip_discard(za);
  return out;
}

inline bool HaveTool(const char* tool) {
  // command -v exits 0 only when the shell finds the tool; all of its output is discarded.
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

/// zip(1)'s and unzip(1)'s verdict on an archive, when unzip is installed.
inline void ExpectUnzipTestPasses(const std::string& path) {
  // With no unzip installed, the check is skipped and the test still passes.
  if (!HaveTool("unzip")) return;
  std::string cmd = "unzip -tq '" + path + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << "unzip -t failed on " << path;
}

/// One entry's headers as stored: its central-directory record and the local header it
/// points to (each with name and extra field), read by hand from a classic archive.
struct CentralRecord {
  std::string name;
  Bytes record;
  Bytes local;
  bool operator==(const CentralRecord&) const = default;
};

inline std::vector<CentralRecord> CentralRecords(const std::string& path) {
  std::vector<CentralRecord> out;
  const Bytes zip = fixtures::ReadFileBytes(path);
  // The end-of-central-directory record takes at least 22 bytes, so the backward scan for its
  // signature starts 22 bytes before the end of the file.
  std::size_t end = zip.size() >= 22 ? zip.size() - 22 : 0;
  while (end > 0 && LE32(zip, end) != 0x06054b50) --end;
  EXPECT_EQ(LE32(zip, end), 0x06054b50u) << path;
  // Offset 16 of the end record holds the central directory's start, and offset 10 holds its total
  // entry count.
  std::size_t pos = LE32(zip, end + 16);
  // The loop stops early once a 46-byte fixed record would run past the end of the file.
  for (std::uint16_t k = 0; k < LE16(zip, end + 10) && pos + 46 <= zip.size(); ++k) {
    CentralRecord r;
    // Each record is 46 fixed bytes followed by the name, extra field and comment, whose lengths
    // sit at offsets 28, 30 and 32. For example, a 9-byte name, a 24-byte extra field and no
    // comment give 46 + 9 + 24 = 79 bytes.
    const std::size_t size = 46u + LE16(zip, pos + 28) + LE16(zip, pos + 30) + LE16(zip, pos + 32);
    r.record.assign(zip.begin() + static_cast<std::ptrdiff_t>(pos), zip.begin() + static_cast<std::ptrdiff_t>(pos + size));
    r.name.assign(zip.begin() + static_cast<std::ptrdiff_t>(pos + 46),
                  zip.begin() + static_cast<std::ptrdiff_t>(pos + 46 + LE16(zip, pos + 28)));
    // Offset 42 points to the local header, which is 30 fixed bytes followed by a name and extra
    // field whose lengths sit at offsets 26 and 28; the entry's data is not included.
    const std::size_t at = LE32(zip, pos + 42);
    const std::size_t localSize = 30u + LE16(zip, at + 26) + LE16(zip, at + 28);
    r.local.assign(zip.begin() + static_cast<std::ptrdiff_t>(at), zip.begin() + static_cast<std::ptrdiff_t>(at + localSize));
    out.push_back(std::move(r));
    pos += size;
  }
  return out;
}

/// The standard output of a shell command.
inline std::string RunText(const std::string& cmd) {
  std::string out;
  // The command's exit status is ignored, and a failed popen gives an empty string.
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

/// Names in a directory, sorted.
inline std::vector<std::string> DirNames(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") out.push_back(n);
    }
    ::closedir(d);
  }
  // readdir returns names in no set order, so they are sorted here; a directory that cannot be
  // opened gives an empty list.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tolvane::ziptest
