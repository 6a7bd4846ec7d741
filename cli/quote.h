// File names in messages, quoted as coreutils quotes them (its
// shell-escape style), so that every message is one line and a name can be
// pasted back into a shell.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// quote returns name as it is when the shell would read it so (letters,
// digits, "-_./,+%@" and printable UTF-8 beyond ASCII); else in single
// quotes, a single quote as '\'' and each run of control bytes or bytes
// that are not printable UTF-8 as $'...' with C escapes (\n, \t ... or
// three octal digits): 'a'$'\n''b'. A name holding a single quote and
// nothing else a shell treats specially inside double quotes is put in
// double quotes instead ("it's"). The empty name is ''. The bytes are read
// as UTF-8 whatever the locale.
std::string quote(std::string_view name);

// quote_always is quote with single quotes also around a name that needs
// none, for names inside a sentence: 'frobnicate'.
std::string quote_always(std::string_view name);

// quote_file is quote for a path, with "-" shown as "standard input".
std::string quote_file(const std::string& path);

}  // namespace cli
