// The digests and checksums of the core over whole files, streamed in chunks
// of CHUNK_LEN bytes so that files of any size work.
//
// MD5 counts bytes in 64 bits and has no practical limit. SHA-1 and SHA-256
// hash at most 2^61 - 1 bytes (their bit count is 64 bits wide); a longer
// input is refused with UsageError rather than given a digest that is not the
// digest of the input.
#pragma once

#include <cstdint>
#include <string>

#include "cli/codec.h"
#include "cli/secret.h"

namespace cli {

enum class Hash { md5, sha1, sha256 };

// digest_file returns the digest of the file at path ("-": standard input),
// or its HMAC when key is not null. A file that cannot be opened or read
// throws FileError.
Bytes digest_file(Hash hash, const SecretBytes* key, const std::string& path);

// crc32_file returns the CRC-32 of the file at path ("-": standard input).
std::uint32_t crc32_file(const std::string& path);

}  // namespace cli
