// Record files for encrypt --lines and decrypt --lines: one hex or base64
// record per line in, one per line out, in order, so that line N of the
// output is always the result of record N.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "cli/io.h"

namespace cli {

// RecordFn transforms the len bytes of one record at p in place, where
// there is room for tail more bytes after them, and returns the length of
// the result; a record it refuses is a DataError.
using RecordFn = std::function<std::size_t(std::uint8_t* p, std::size_t len)>;

// transform_lines reads the file at path line by line (a last line without
// a line break is a record too; "\r\n" ends a line as "\n" does; an empty
// line is an empty record), decodes each line in encoding `in` (hex or
// base64, whitespace skipped as everywhere), runs record on it with room for
// tail bytes, and writes the result in encoding `out` (hex or base64) and a
// line break to output. A record that does not decode, whose line is longer
// than the text of a message of limit bytes may be (3 * limit characters as
// hex, 2 * limit as base64), or that record refuses, is reported on standard
// error as "cryptor: FILE: line N: why" and gets an empty output line; the
// other records go on. Returns how many records were refused. Reading and
// writing errors throw UsageError. Every buffer that held a record or a
// result is wiped.
std::size_t transform_lines(const std::string& path, Encoding in, Encoding out, std::uint64_t limit,
                            std::size_t tail, const RecordFn& record, Output* output);

}  // namespace cli
