// CRC-32 of arbitrary data at offsets 0 to 3 against zlib: the whole buffer,
// and each piece of a split the input chooses, which zlib also chains back
// into the CRC of the whole.
#include <zlib.h>

#include <cstdint>

#include "digest/crc32.h"
#include "fuzz/fuzz_util.h"

using namespace cryptor;  // the library's C++ API

namespace {

// Built once; crc32_compute only reads it.
const Crc32Table& table() {
  static const Crc32Table t = [] {
    Crc32Table built;
    crc32_build_table(&built);
    return built;
  }();
  return t;
}

std::uint32_t zlib_crc(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  return static_cast<std::uint32_t>(::crc32(crc, p, static_cast<uInt>(n)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto offset = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  const std::vector<std::size_t> cuts = fuzz::piece_lengths(in, 8);
  const fuzz::HeapBytes msg(in.ConsumeRemainingBytes<std::uint8_t>(), offset);
  const std::size_t len = msg.bytes().size();

  const std::uint32_t whole = crc32_compute(msg.data(), msg.len(), &table());
  FUZZ_CHECK(whole == zlib_crc(0, msg.data(), len));
  std::uint32_t chained = 0;
  fuzz::each_piece(msg.data(), len, cuts, [&](const std::uint8_t* p, std::size_t n) {
    FUZZ_CHECK(crc32_compute(p, static_cast<std::int32_t>(n), &table()) == zlib_crc(0, p, n));
    chained = zlib_crc(chained, p, n);
  });
  FUZZ_CHECK(chained == whole);
  FUZZ_CHECK(crc32_compute(nullptr, msg.len(), &table()) == 0);
  FUZZ_CHECK(crc32_compute(msg.data(), -1 - msg.len(), &table()) == 0);
  return 0;
}
