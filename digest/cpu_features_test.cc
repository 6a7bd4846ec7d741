#include "digest/cpu_features.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> words_of(const std::string& text, char sep) {
  std::set<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (std::getline(in, w, sep))
    if (!w.empty()) words.insert(w);
  return words;
}

// The extensions the kernel reports in /proc/cpuinfo, by our names.
std::optional<std::set<std::string>> kernel_names() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, line.find_first_of(" \t"));
    if (key != "flags" && key != "Features") continue;
    const auto f = words_of(line.substr(colon + 1), ' ');
    const auto has = [&](const char* n) { return f.count(n) != 0; };
    std::set<std::string> names;
#if defined(__x86_64__) || defined(__i386__)
    const bool base = has("ssse3") && has("sse4_1");
    if (has("sha_ni") && base) names.insert({"sha1", "sha2"});
    if (has("pclmulqdq") && base) names.insert("pclmul");
    if (has("pclmulqdq") && base && has("vpclmulqdq") && has("avx512f") && has("avx512vl"))
      names.insert("vpclmul");
#elif defined(__aarch64__) || defined(__arm__)
    for (const char* n : {"sha1", "sha2", "crc32", "pmull"})
      if (has(n)) names.insert(n);
#endif
    return names;
  }
  return std::nullopt;
}

std::set<std::string> names_of(std::uint32_t bits) {
  constexpr struct {
    std::uint32_t bit;
    const char* name;
  } NAMES[] = {{CPU_SHA1, "sha1"},   {CPU_SHA2, "sha2"},     {CPU_CRC32, "crc32"},
               {CPU_PMULL, "pmull"}, {CPU_PCLMUL, "pclmul"}, {CPU_VPCLMUL, "vpclmul"}};
  std::set<std::string> names;
  for (const auto& n : NAMES)
    if ((bits & n.bit) != 0) names.insert(n.name);
  return names;
}

std::string joined(const std::set<std::string>& names) {
  std::string s;
  for (const auto& n : names)
    s += n + " ";
  return s;
}

// Under an emulator the configuration names its CPU model's extensions in
// CRYPTOR_EXPECT_CPU (a comma list, empty for none), and they must match
// exactly. Run natively, the bits must be among the kernel's flags (equal
// to them on hardware; valgrind's CPU shows fewer).
TEST(CpuFeatures, MatchTheCpu) {
  const auto found = names_of(cpu_features());
  if (const char* env = std::getenv("CRYPTOR_EXPECT_CPU")) {
    EXPECT_EQ(joined(found), joined(words_of(env, ',')));
    return;
  }
  const auto kernel = kernel_names();
  if (!kernel) GTEST_SKIP() << "no CRYPTOR_EXPECT_CPU and no flags in /proc/cpuinfo";
  for (const auto& n : found)
    EXPECT_EQ(kernel->count(n), 1u) << n << " is not among the kernel's flags";
}

TEST(CpuFeatures, CacheKeepsTheBits) {
  const std::uint32_t first = cpu_features();
  EXPECT_EQ(cpu_features(), first);
  EXPECT_EQ(cpu_features_read(), first);
}

}  // namespace
