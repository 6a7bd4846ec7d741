// Internal to cryptor/: XXTEA over many messages at once, one message per
// SIMD lane. XXTEA's word i waits on word i - 1, so one message is one
// serial chain at any vector width; messages of the same word count are
// independent chains that run side by side.
//
// A lane group holds `lanes` messages of one word count n (n >= 2; a
// one-word message takes the cipher's own one-word mixing and never comes
// here), interleaved word by word:
//   word w of message j          words[w * lanes + j]
//   key word i of message j      keys[i * lanes + j], i = 0..3
// Each kernel runs the whole of XXTEA (6 + 52 / n cycles) on every lane, so
// that lane by lane the result is what the one-message cipher gives for
// that message's words and key words. It reads and writes nothing outside
// the n * lanes words and the 4 * lanes key words, allocates nothing, and
// runs the same steps whatever the words and keys are.
//
// Each path's kernels come in a LaneKernels record: width is the lanes of
// one vector and max_lanes the most one call takes (a kernel keeps several
// vectors in flight to hide the latency of the chain). A kernel takes any
// multiple of width up to max_lanes. A path that this build has no code for
// gives width 0. The caller checks the CPU (cpu_features) before it calls a
// kernel: the kernels themselves check nothing.
#pragma once

#include "base/cxx20.h"

#include <cstdint>

namespace cryptor {

using LaneKernel = void (*)(std::uint32_t* words, std::uint32_t n, const std::uint32_t* keys,
                            std::uint32_t lanes);

struct LaneKernels {
  std::uint32_t width;
  std::uint32_t max_lanes;
  LaneKernel encrypt;
  LaneKernel decrypt;
};

// A path may also come with its moves of words into and out of the lanes,
// width lanes at a time (a transposition in registers); a path without them
// gives null functions, and the caller moves the words one by one.
//  gather: for w < nwords and j < width, words[w * lanes + j] = word w of
//    src[j], read little-endian (src[j] + 4 * w, any alignment);
//  scatter: for j < count (count <= width) and w < nwords, word w of lane j
//    to dst[j] + 4 * w, little-endian. Nothing else is written.
// words points to the first of the width lanes, a lane of the group's lanes.
struct LaneMoves {
  void (*gather)(std::uint32_t* words, std::uint32_t lanes, const std::uint8_t* const* src,
                 std::uint32_t nwords);
  void (*scatter)(const std::uint32_t* words, std::uint32_t lanes, std::uint8_t* const* dst,
                  std::uint32_t count, std::uint32_t nwords);
};

// The x86-64 paths: AVX-512F (16 lanes a vector) and AVX2 (8).
LaneKernels xxtea_lanes_avx512();
LaneKernels xxtea_lanes_avx2();
LaneMoves xxtea_moves_avx512();
LaneMoves xxtea_moves_avx2();
// The ARM path, on AArch64 and on 32-bit ARM (4 lanes a vector).
LaneKernels xxtea_lanes_neon();

}  // namespace cryptor
