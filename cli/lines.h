// Record files for encrypt --lines and decrypt --lines: one hex or base64
// record per line in, one per line out, in order, so that line N of the
// output is always the result of record N.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "cli/ciphers.h"
#include "cli/io.h"

namespace cli {

enum class RecordOp { encrypt, decrypt, decrypt_lenient };

// transform_lines reads the file at path line by line (a last line without
// a line break is a record too; "\r\n" ends a line as "\n" does; an empty
// line is an empty record), decodes each line in encoding `in` (hex or
// base64, whitespace skipped as everywhere), runs op on the records under
// key through the core's batch calls, many records a call, and writes each
// result in encoding `out` (hex or base64) and a line break to output, in
// the order of the lines. A record that does not decode, whose line is
// longer than the text of a message of the format's limit may be (3 times
// the limit as hex, twice as base64), or that op refuses (with the
// one-message commands' words), is reported on standard error as
// "cryptor: FILE: line N: why" and gets an empty output line; the other
// records go on. Returns how many records were refused. Reading and writing
// errors throw UsageError. Every buffer that held a record or a result is
// wiped.
std::size_t transform_lines(const std::string& path, Encoding in, Encoding out, RecordOp op,
                            const CipherKey& key, Output* output);

}  // namespace cli
