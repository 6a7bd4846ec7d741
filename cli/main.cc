// cryptor: the cipher formats, digests and checksums of libcryptor from the
// shell. Exit status 0 on success, 1 when the data does not decrypt or a
// check fails, 2 for usage and I/O errors, each failure with one line on
// standard error.
#include <CLI/CLI.hpp>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/wipe.h"
#include "cli/check.h"
#include "cli/ciphers.h"
#include "cli/codec.h"
#include "cli/digests.h"
#include "cli/errors.h"
#include "cli/io.h"
#include "cli/keys.h"
#include "cli/lines.h"
#include "cli/quote.h"
#include "cli/secret.h"

using namespace cryptor;  // the library's C++ API

namespace {

using cli::Bytes;
using cli::SecretBytes;

// CRYPTOR_VERSION has to be a string literal macro, since the two strings are joined at compile
// time.
constexpr char VERSION[] = "cryptor (libcryptor) " CRYPTOR_VERSION;
// These words go into the help texts only. Adding an encoding also means changing
// check_common_options, which refuses other names, and encoding_named, which turns a name it does
// not know into raw.
constexpr char FORMATS[] = "raw, hex or base64";

// The key rules, the same words in every keyed command's help.
constexpr char KEY_OPTIONS[] =
    "Key: exactly one of --key TEXT, --key-hex HEX, --key-file FILE (- reads\n"
    "standard input, when the data comes from a file), --key-env NAME or\n"
    "--default-key (the build's default key, what a null key array selects\n"
    "in Java). An empty key (--key '' or --key=) is a key, not the default key.\n";
// PROGRAM_FOOTER gives the XXTEA and TEA key rules again in short form, so a change to a rule has
// to be made in both places.
constexpr char XXTEA_KEY[] =
    "XXTEA takes a 16-byte key: key bytes up to 16 are padded with zeros, and\n"
    "a key over 16 bytes is replaced by its MD5 digest. The empty key is the\n"
    "all-zero key.\n";
constexpr char TEA_KEY[] =
    "TEA takes the first 16 key bytes: a shorter key is padded with zeros and\n"
    "bytes after the 16th are ignored (a long key is not hashed). The empty key\n"
    "is the all-zero key.\n";
// The odds follow from the 32-bit trailer. At 16 MiB, R is 2^24, and 2^24 / 2^32 is one in 256. In
// strict mode at most four trailer values fit a frame, and each one below the full length also
// needs zero padding bytes, which keeps the total under 4 / 2^32, or 2^-30.
constexpr char DECRYPT_CHECKS[] =
    "\n"
    "The frame has no integrity check: a wrong key shows only as a frame that\n"
    "does not check. decrypt takes only the frames encrypt writes (the trailer\n"
    "within 3 of the length and zero padding), so a wrong key passes with odds\n"
    "below 2^-30 at every size. --lenient takes every trailer from 0 to the\n"
    "frame's length, as the Java method does: a wrong key then passes with odds\n"
    "of about (R + 1) / 2^32 for R bytes of plaintext and padding, one in 256\n"
    "at 16 MiB, and yields garbage. The ciphertext of empty data decrypts to\n"
    "nothing in both modes.\n";
constexpr char HMAC_KEY[] =
    "HMAC takes the key bytes as they are, of any length (RFC 2104 hashes a key\n"
    "over the hash's block size). The empty key is the empty HMAC key.\n";
// This closes the status list that footer starts with the line for 0, so it holds only the entry
// for 2 and is appended directly after the entry for 1.
constexpr char USAGE_STATUS[] =
    "  2  usage or I/O error: an unknown option, a missing or second key, bad\n"
    "     hex or base64, a file that cannot be read or written (or an -o FILE\n"
    "     that the shell's > could not open), input over the format's limit,\n"
    "     out of memory\n";

// An empty key leaves out the key section, as for the plain digests. An empty bad_data leaves out
// status 1. A bad_data that is given must end in a line break, because USAGE_STATUS follows it
// with nothing between.
std::string footer(const std::string& key, const std::string& bad_data,
                   const std::string& example) {
  std::string s;
  if (!key.empty()) s += "\n" + key;
  s += "\nExit status:\n  0  success\n" + bad_data + USAGE_STATUS;
  s += "\nExample:\n" + example;
  return s;
}

// The kind decides which Command fields count: the four ciphers read `file`, while digest, hmac
// and crc32 read `files`, and password reads no data. A new kind needs a place in
// reads_standard_input, take_operands and run.
enum class Kind { encrypt, decrypt, tea_encrypt, tea_decrypt, password, digest, hmac, crc32 };

// Ties a parsed option to how its value is to be read. value points at a string inside the same
// Command, so a Command must stay at its address once its key options are added. It is null for
// --default-key, which has no value.
struct KeyOption {
  CLI::Option* option;
  cli::KeySource source;
  std::string* value;
};

// The options of one subcommand; only the chosen one is used.
struct Command {
  CLI::App* app = nullptr;
  Kind kind = Kind::encrypt;
  cli::Hash hash = cli::Hash::md5;
  std::string tag_name;  // the algorithm in --tag lines: "SHA256"
  std::size_t hex_len = 0;  // the length of the digest in hex
  // Commands without an --in option keep this default, so check_common_options can test the field
  // for every command alike.
  std::string in_format = "raw";
  std::string out_format;
  // Kept for its count, which tells an explicit --out raw from a default of raw (check_terminal)
  // and shows whether --out was given along with --check.
  CLI::Option* out_option = nullptr;
  std::string out_path;
  CLI::Option* path_option = nullptr;
  std::string file = "-";
  std::vector<std::string> files;
  std::string hash_name;
  std::string key_text, key_hex, key_file, key_env;  // --key and --key-hex: placeholders
  // Points into the Arguments object in main, which must outlive every use of key_of. main sets it
  // before parsing.
  const std::vector<SecretBytes>* hidden = nullptr;  // what the placeholders stand for
  bool key_default = false;
  std::vector<KeyOption> keys;
  std::vector<std::string> operands;  // the arguments after "--"
  bool lenient = false;
  bool lines = false;
  bool zero = false;
  CLI::Option* binary_option = nullptr;
  CLI::Option* text_option = nullptr;
  CLI::Option* zero_option = nullptr;
  bool binary = false;  // the last of -b and -t was -b
  bool binary_flag = false, text_flag = false;  // given; parse_order says which came last
  bool check = false;
  bool tag = false;
  // CLI11 writes the flags straight into this struct, but quiet, status and warn are worked out
  // again by check_digest_options from the order they were given in. strict and ignore_missing
  // stay as parsed.
  cli::CheckOptions check_options;
  // The order matters: check_digest_options takes index 0 for --quiet, 1 for --status and 3 for
  // --warn. A new option belongs at the end, or those indices must change with it.
  std::vector<CLI::Option*> check_only;  // meaningful only with --check
  CLI::Option* tag_option = nullptr;

  // The body runs before the members are destroyed, so the strings still own their bytes while
  // these are overwritten.
  ~Command() {
    for (std::string* s : {&key_text, &key_hex})
      secure_wipe(s->data(), s->size());
  }
};

// Each option given twice takes its last value, as in coreutils; the key
// options count their uses, so a second key is refused in key_of.
CLI::Option* last_wins(CLI::Option* o) {
  return o->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// Binds each way of giving a key to its field and records them all in c->keys, where key_of counts
// them. The value strings keep only the last use, but the count keeps every use, so "--key a --key
// b" is seen as two keys and refused.
void add_key_options(Command* c) {
  CLI::App* app = c->app;
  c->keys = {
      {last_wins(
           app->add_option("--key", c->key_text, "Key: the bytes of TEXT")->type_name("TEXT")),
       cli::KeySource::text, &c->key_text},
      {last_wins(
           app->add_option("--key-hex", c->key_hex, "Key: bytes as hex digits")->type_name("HEX")),
       cli::KeySource::hex, &c->key_hex},
      {last_wins(app->add_option("--key-file", c->key_file,
                                 "Key: the raw bytes of FILE; - is standard input")
                     ->type_name("FILE")),
       cli::KeySource::file, &c->key_file},
      {last_wins(app->add_option("--key-env", c->key_env,
                                 "Key: the bytes of environment variable NAME (keeps it out of ps)")
                     ->type_name("NAME")),
       cli::KeySource::env, &c->key_env},
      {app->add_flag("--default-key", c->key_default,
                     "Key: the build's default key, as a null key in Java"),
       cli::KeySource::default_key, nullptr},
  };
}

// The default goes into out_format before the option is bound to it, so the field holds a usable
// name when --out is absent. An empty out_path means standard output, as "-" does.
void add_output_options(Command* c, const std::string& default_format) {
  c->out_format = default_format;
  c->out_option = last_wins(c->app->add_option(
      "--out", c->out_format,
      std::string("Output encoding: ") + FORMATS + " (default " + default_format + ")"));
  c->path_option = last_wins(
      c->app
          ->add_option("-o,--output", c->out_path,
                       "Write to FILE (- is standard output) when the command succeeds, as the "
                       "shell's > would: replaced at once where it can be, else in place")
          ->type_name("FILE"));
}

// Each Command is allocated on its own because CLI11 keeps references to its fields. The vector
// may move its pointers as it grows, but the Commands themselves stay where they are.
Command* add_command(CLI::App* app, std::vector<std::unique_ptr<Command>>* all, const char* name,
                     const char* help, Kind kind) {
  all->push_back(std::make_unique<Command>());
  Command* c = all->back().get();
  c->app = app->add_subcommand(name, help);
  // Unknown options and extra arguments are the command's to report.
  c->app->allow_extras();
  c->kind = kind;
  return c;
}

// Builds the four commands that turn one message into another. They share the key, --in, --out and
// -o options and a single FILE, while --lenient and --lines are added only for the kinds that can
// honour them.
void add_cipher(CLI::App* app, std::vector<std::unique_ptr<Command>>* all, const char* name,
                const char* help, Kind kind, const std::string& footer_text) {
  Command* c = add_command(app, all, name, help, kind);
  add_key_options(c);
  last_wins(c->app->add_option("--in", c->in_format,
                               std::string("Input encoding: ") + FORMATS +
                                   " (default raw; base64 with or without padding)"));
  if (kind == Kind::decrypt) {
    c->app->add_flag("--lenient", c->lenient,
                     "Take every frame the Java method takes, not only those encrypt writes");
  }
  // RecordOp has values for these two kinds only, so the TEA commands do not get --lines. run can
  // therefore test c.lines before it looks at the kind.
  if (kind == Kind::encrypt || kind == Kind::decrypt) {
    c->app->add_flag("--lines", c->lines,
                     "One record per line, in the --in and --out encodings (hex or base64): "
                     "line N of the output is record N's result, empty if it is refused");
  }
  add_output_options(c, "raw");
  c->app->add_option("FILE", c->file, "Input file; - or none: standard input")->type_name("");
  c->app->footer(footer_text);
}

// Builds the commands that take many files. With hmac the checking and line-shaping options are
// not added, so their pointers stay null and check_only stays empty; check_digest_options must not
// be called for it.
void add_digest(CLI::App* app, std::vector<std::unique_ptr<Command>>* all, const char* name,
                const char* help, Kind kind, cli::Hash hash, const char* tag, std::size_t hex_len,
                const std::string& footer_text) {
  Command* c = add_command(app, all, name, help, kind);
  c->hash = hash;
  c->tag_name = tag;
  c->hex_len = hex_len;
  if (kind == Kind::hmac) {
    last_wins(c->app->add_option("--hash", c->hash_name,
                                 "The hash under the HMAC (required): md5, sha1 or sha256"));
    add_key_options(c);
  } else {
    CLI::App* a = c->app;
    a->add_flag("-c,--check", c->check, "Read checksum lines from the FILEs and check them");
    c->tag_option =
        a->add_flag("--tag", c->tag, "Print lines in the BSD form: TAG (FILE) = DIGEST");
    c->binary_option = a->add_flag("-b,--binary", c->binary_flag,
                                   "Mark each line's file as read in binary mode (*)");
    c->text_option = a->add_flag("-t,--text", c->text_flag,
                                 "Mark each line's file as read in text mode (the "
                                 "default; the bytes are the same)");
    c->zero_option = a->add_flag("-z,--zero", c->zero,
                                 "End each line with a NUL byte, not a newline, and leave names "
                                 "unescaped");
    cli::CheckOptions& o = c->check_options;
    c->check_only = {
        a->add_flag("--quiet", o.quiet, "With --check: print no OK lines"),
        a->add_flag("--status", o.status, "With --check: print nothing; the exit status says"),
        a->add_flag("--strict", o.strict, "With --check: fail on improperly formatted lines"),
        a->add_flag("-w,--warn", o.warn, "With --check: name each improperly formatted line"),
        a->add_flag("--ignore-missing", o.ignore_missing,
                    "With --check: pass over listed files that do not exist"),
    };
  }
  add_output_options(c, "hex");
  c->app->add_option("FILE", c->files, "Input files, streamed; - or none: standard input")
      ->type_name("");
  c->app->footer(footer_text);
}

// Tells key_of whether the data will use up standard input. It has to be asked after
// take_operands, which may still add files or replace `file`. For hmac a single "-" among the
// files is enough. The digests take no key, so key_of does not ask for them.
bool reads_standard_input(const Command& c) {
  if (c.kind == Kind::password) return false;
  if (c.kind == Kind::hmac) {
    if (c.files.empty()) return true;
    for (const std::string& f : c.files) {
      if (f == "-") return true;
    }
    return false;
  }
  return c.file == "-";
}

// Requires exactly one use of one key option and loads the key from it. Since the counts are
// summed, a repeated option fails in the same way as two different ones, and a total of 1
// guarantees that chosen is not null.
SecretBytes key_of(const Command& c) {
  const KeyOption* chosen = nullptr;
  std::size_t given = 0;
  for (const KeyOption& k : c.keys) {
    given += k.option->count();
    if (k.option->count() > 0) chosen = &k;
  }
  if (given != 1) {
    throw cli::OptionError(c.app->get_name() +
                           ": give exactly one key option: --key, --key-hex, --key-file, "
                           "--key-env or --default-key");
  }
  // Standard input serves once: for the key or for the data.
  if (chosen->source == cli::KeySource::file && *chosen->value == "-" && reads_standard_input(c)) {
    throw cli::OptionError(c.app->get_name() +
                           ": --key-file - reads the key from standard input, so the data must "
                           "come from a file");
  }
  if (chosen->source == cli::KeySource::text || chosen->source == cli::KeySource::hex) {
    // The string holds HIDDEN and an index, not the key. For the first hidden value it is HIDDEN
    // followed by "0": substr(1) drops the marker, stoul gives 0, and hidden->at(0) is the real
    // text or hex.
    const SecretBytes& v = c.hidden->at(std::stoul(chosen->value->substr(1)));
    return cli::load_key(chosen->source,
                         std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
  }
  // value is null only for --default-key, whose source alone says what to load. For a file or a
  // variable, the string is its name.
  return cli::load_key(chosen->source, chosen->value != nullptr ? *chosen->value : "");
}

// Any other name becomes raw without an error, so check_common_options must have run first to
// refuse misspelt names.
cli::Encoding encoding_named(const std::string& name) {
  if (name == "hex") return cli::Encoding::hex;
  if (name == "base64") return cli::Encoding::base64;
  return cli::Encoding::raw;
}

// Writes len bytes at p to out in format, the encoded forms in pieces of a
// multiple of 3 bytes and closed by a line break, through wiping memory, so
// that a write that fails frees no encoded plaintext either.
void write_encoded(cli::Output* out, const std::uint8_t* p, std::size_t len,
                   const std::string& format) {
  // Raw output gets no closing line break, so the bytes written are exactly the result.
  if (format == "raw") {
    out->write(p, len);
    return;
  }
  // Three bytes make four base64 characters, so only the last piece can end in padding and the
  // joined pieces equal the encoding of the whole. A full piece is 49152 bytes, which gives 98304
  // hex or 65536 base64 characters, the size text is given.
  constexpr std::size_t PIECE = 3 * 16 * 1024;
  const bool hex = format == "hex";
  SecretBytes text(hex ? 2 * PIECE : cli::base64_encoded_len(PIECE));
  // An empty result skips the loop and leaves just the line break. The last piece takes what
  // remains: 50000 bytes go out as 49152 and then 848.
  for (std::size_t at = 0; at < len; at += PIECE) {
    const std::span<const std::uint8_t> piece(p + at, std::min(PIECE, len - at));
    char* t = reinterpret_cast<char*>(text.data());
    if (hex) {
      cli::hex_encode_to(piece, t);
    } else {
      cli::base64_encode_to(piece, t);
    }
    out->write(text.data(), hex ? 2 * piece.size() : cli::base64_encoded_len(piece.size()));
  }
  out->write("\n");
}

// commit comes last, so an exception from an encoding or a write leaves the output uncommitted.
void write_result(const Command& c, const std::uint8_t* p, std::size_t len) {
  cli::Output out(c.out_path);
  write_encoded(&out, p, len, c.out_format);
  out.commit();
}

bool to_stdout(const Command& c) { return c.out_path.empty() || c.out_path == "-"; }

// Raw bytes reach a terminal only when --out raw says so.
void check_terminal(const Command& c) {
  // The default format alone is not enough to refuse: "--out raw" gives the same out_format but a
  // count of 1, and so passes.
  if (c.out_format == "raw" && c.out_option->count() == 0 && to_stdout(c) &&
      cli::stdout_is_terminal()) {
    throw cli::OptionError(c.app->get_name() +
                           ": refusing to write binary data to a terminal; use --out hex, "
                           "--out base64, -o FILE, or --out raw to insist");
  }
}

// Runs a one-message command: the message is read whole, transformed in place and then written.
// head and tail are passed to read_message as the room the transform needs around the data. The
// terminal check and the key come first, so a usage error shows before any data is read, and a
// transform that throws leaves nothing written.
int run_cipher(const Command& c,
               const std::function<void(cli::Buffer*, const SecretBytes&)>& transform,
               std::uint64_t limit, std::size_t head, std::size_t tail) {
  check_terminal(c);
  const SecretBytes key = key_of(c);
  cli::Buffer message;
  cli::read_message(c.file, encoding_named(c.in_format), limit,
                    "the most " + c.app->get_name() + " takes", head, tail, &message);
  try {
    transform(&message, key);
  } catch (const cli::DataError& e) {
    // The transform knows only the bytes, so the file's name is added here. The type stays
    // DataError, which main turns into status 1.
    throw cli::DataError(cli::display_name(c.file) + ": " + e.what());
  }
  write_result(c, message.data(), message.size());
  return 0;
}

// With --lines: each record its line, a refused record an empty one and a
// message, the others written; status 1 if any was refused. -o FILE gets
// the output whatever the records gave.
int run_lines(const Command& c) {
  const std::string name = c.app->get_name() + ": ";
  // Both formats default to raw, so --lines works only when --in and --out are both given. With
  // raw ruled out, the terminal check of run_cipher is not needed here.
  for (const auto& [option, value] :
       {std::pair{"--in", &c.in_format}, std::pair{"--out", &c.out_format}}) {
    if (*value == "raw") {
      throw cli::OptionError(name + "--lines reads and writes one record per line: give " + option +
                             " hex or " + option + " base64");
    }
  }
  const cli::CipherKey key(key_of(c));
  // --lenient exists only on decrypt, so testing the encrypt kind first leaves the two decrypt
  // modes to tell apart.
  const cli::RecordOp op = c.kind == Kind::encrypt ? cli::RecordOp::encrypt
                           : c.lenient             ? cli::RecordOp::decrypt_lenient
                                                   : cli::RecordOp::decrypt;
  cli::Output out(c.out_path);
  const std::size_t refused = cli::transform_lines(c.file, encoding_named(c.in_format),
                                                   encoding_named(c.out_format), op, key, &out);
  // Refused records still lead to a commit, since their empty lines keep the numbering. A read or
  // write error leaves transform_lines by exception and skips it.
  out.commit();
  return refused > 0 ? cli::EXIT_BAD_DATA : 0;
}

// Each file gets its line; a file that cannot be read gets a message and
// the others still run, as with md5sum. Any such failure gives status 2 and
// leaves -o FILE as it was; the first failed write ends the run. With
// --check the report is the output, written to -o FILE whether the checks
// pass or fail; only a checksum file that cannot be read leaves it alone.
int run_digest(const Command& c, const std::function<Bytes(const std::string&)>& digest) {
  // Serves digest, hmac and crc32 through the digest function passed in, which takes a file name
  // and returns the digest's bytes. With --check the same function computes the digests that the
  // listed ones are compared with.
  cli::Output out(c.out_path);
  const std::vector<std::string> files = c.files.empty() ? std::vector<std::string>{"-"} : c.files;
  if (c.check) {
    const int status =
        cli::check_files(files, c.tag_name, c.hex_len, digest, c.check_options, &out);
    if (status != cli::EXIT_USAGE) out.commit();
    return status;
  }
  cli::LineForm form;
  form.tag = c.tag ? c.tag_name : "";
  form.binary = c.binary;
  form.zero = c.zero;
  int status = 0;
  for (const std::string& file : files) {
    Bytes d;
    try {
      d = digest(file);
    } catch (const cli::UsageError& e) {
      std::cerr << "cryptor: " << e.what() << '\n';
      // A later file that succeeds does not reset the status, so one unreadable file among many is
      // enough to skip the commit below.
      status = cli::EXIT_USAGE;
      continue;
    }
    // Raw digests follow each other with no name or separator: two files under md5 give 32 bytes,
    // 16 for each in the order of the arguments.
    if (c.out_format == "raw") {
      out.write(d.data(), d.size());
    } else {
      const std::string text = c.out_format == "hex" ? cli::hex_encode(d) : cli::base64_encode(d);
      out.write(cli::digest_line(text, file, form));
    }
  }
  if (status == 0) out.commit();
  return status;
}

// The options of md5sum and its kin that only mean something together.
// --quiet, --status and --warn cancel each other, the last one given
// winning, as in coreutils.
void check_digest_options(Command& c) {
  const std::string name = c.app->get_name() + ": ";
  cli::CheckOptions& o = c.check_options;
  // The parsed values say only that a flag was given, not which came last, so they are cleared and
  // rebuilt by going through the options in the order they were parsed.
  o.quiet = o.status = o.warn = false;
  bool text = false;  // -t was the last of -b and -t
  for (const CLI::Option* opt : c.app->parse_order()) {
    // All three are assigned at each match, so a later option switches the earlier ones off. For
    // "--quiet --warn", the first pass sets quiet alone and the second sets warn alone.
    if (opt == c.check_only[0] || opt == c.check_only[1] || opt == c.check_only[3]) {
      o.quiet = opt == c.check_only[0];
      o.status = opt == c.check_only[1];
      o.warn = opt == c.check_only[3];
    }
    if (opt == c.binary_option || opt == c.text_option) {
      c.binary = opt == c.binary_option;
      text = !c.binary;
    }
  }
  // This counts every use of either flag, while `text` and c.binary reflect only the last. So
  // "--tag -t -b" passes the --text test below, but --check refuses -b and -t in whatever order
  // they come.
  const bool binary_or_text = c.binary_option->count() + c.text_option->count() > 0;
  if (c.check) {
    if (c.tag)
      throw cli::OptionError(name + "the --tag option is meaningless when verifying checksums");
    if (binary_or_text) {
      throw cli::OptionError(name +
                             "the --binary and --text options are meaningless when verifying "
                             "checksums");
    }
    if (c.zero)
      throw cli::OptionError(name + "the --zero option is not supported when verifying checksums");
    if (c.out_option->count() > 0) {
      throw cli::OptionError(name + "the --out option is meaningless when verifying checksums");
    }
    return;
  }
  // The test is on the count and not on the flag's value, because --quiet followed by --warn has
  // already been cleared above yet was still given.
  for (const CLI::Option* opt : c.check_only) {
    if (opt->count() > 0) {
      throw cli::OptionError(name + "the " + opt->get_name() +
                             " option is meaningful only when verifying checksums");
    }
  }
  if (c.tag && text) throw cli::OptionError(name + "--tag does not support --text mode");
  // Digest commands default to hex, so raw here was asked for explicitly. Raw output has no lines
  // for these options to shape.
  if (c.out_format == "raw" && (c.tag || binary_or_text || c.zero)) {
    throw cli::OptionError(name +
                           "--tag, --binary, --text and --zero shape lines: give --out hex or "
                           "--out base64");
  }
}

// The checksum is stored with its high byte first, so the hex form reads like the number:
// 0x1234ABCD becomes the bytes 12 34 AB CD. Those 4 bytes give the 8 digits that build registers
// for crc32.
Bytes crc32_bytes(const std::string& file) {
  const std::uint32_t crc = cli::crc32_file(file);
  Bytes out(4);
  store_u32_be(crc, out.data());
  return out;
}

// Any other name becomes md5, so the name must already have passed check_common_options.
cli::Hash hash_named(const std::string& name) {
  if (name == "sha1") return cli::Hash::sha1;
  if (name == "sha256") return cli::Hash::sha256;
  return cli::Hash::md5;
}

// The comparison is exact and case-sensitive, so "HEX" is not taken for "hex".
bool one_of(const std::string& value, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (value == n) return true;
  }
  return false;
}

// The checks CLI11 is not asked to make, so that the messages are the
// command's own.
void check_common_options(const Command& c) {
  const std::string name = c.app->get_name() + ": ";
  for (const auto& [option, value] :
       {std::pair{"--in", &c.in_format}, std::pair{"--out", &c.out_format}}) {
    if (!one_of(*value, {"raw", "hex", "base64"})) {
      throw cli::OptionError(name + option + " " + cli::quote(*value) +
                             ": give raw, hex or base64");
    }
  }
  if (c.kind == Kind::hmac) {
    // The name is empty both when --hash is left out and when it is given as "--hash=", and both
    // get this message.
    if (c.hash_name.empty())
      throw cli::OptionError(name + "--hash is missing: give md5, sha1 or sha256");
    if (!one_of(c.hash_name, {"md5", "sha1", "sha256"})) {
      throw cli::OptionError(name + "--hash " + cli::quote(c.hash_name) +
                             ": give md5, sha1 or sha256");
    }
  }
  // An empty out_path normally means standard output. The count shows that -o was really given
  // with an empty name, which would otherwise be taken for no -o at all.
  if (c.path_option != nullptr && c.path_option->count() > 0 && c.out_path.empty()) {
    throw cli::OptionError(name +
                           "-o '': an empty file name; give a file, or - for standard "
                           "output");
  }
  // add_command allows extras, so whatever CLI11 could not place ends up here and is refused. Only
  // the first is named. A lone "-" counts as an argument, not an option, hence the size test.
  const std::vector<std::string> extra = c.app->remaining();
  if (!extra.empty()) {
    const std::string& a = extra.front();
    throw cli::OptionError(
        name + (a.size() > 1 && a[0] == '-' ? "unknown option " : "unexpected argument ") +
        cli::quote_always(a));
  }
}

// take_operands gives the operands after "--" to the command's FILE
// arguments, after those before it.
void take_operands(Command& c) {
  if (c.operands.empty()) return;
  const std::string name = c.app->get_name() + ": ";
  if (c.kind == Kind::password) {
    throw cli::OptionError(name + "unexpected argument " + cli::quote_always(c.operands[0]));
  }
  if (c.kind == Kind::digest || c.kind == Kind::hmac || c.kind == Kind::crc32) {
    c.files.insert(c.files.end(), c.operands.begin(), c.operands.end());
    return;
  }
  const CLI::Option* file = c.app->get_option_no_throw("FILE");
  // extra is how many operands may still be taken: none if a FILE came before "--", otherwise one.
  // "encrypt a -- b" therefore refuses b with extra 0, and "encrypt -- a b" refuses b with extra
  // 1, as operands[extra] is the first one too many.
  const std::size_t extra = file != nullptr && file->count() > 0 ? 0 : 1;
  if (c.operands.size() > extra) {
    throw cli::OptionError(name + "unexpected argument " + cli::quote_always(c.operands[extra]));
  }
  c.file = c.operands[0];
}

// Both steps before the dispatch have to come first: the format and hash names are turned into
// enum values later without an error for unknown ones, and key_of must see the final list of files
// to tell whether standard input is taken.
int run(Command& c) {
  check_common_options(c);
  take_operands(c);
  if (c.lines) return run_lines(c);
  switch (c.kind) {
    case Kind::encrypt:
      return run_cipher(c, cli::cryptor_encrypt_message, cli::CRYPTOR_PLAIN_LIMIT, 0,
                        cli::CRYPTOR_TAIL_ROOM);
    case Kind::decrypt:
      return run_cipher(
          c,
          [&c](cli::Buffer* b, const SecretBytes& k) {
            cli::cryptor_decrypt_message(b, k, c.lenient);
          },
          cli::CRYPTOR_CIPHER_LIMIT, 0, 0);
    case Kind::tea_encrypt:
      // A TEA frame has bytes both before and after the data, so room is asked for at both ends,
      // while XXTEA encryption adds only a trailer.
      return run_cipher(c, cli::tea_encrypt_message, cli::TEA_PLAIN_LIMIT, cli::TEA_HEAD_ROOM,
                        cli::TEA_TAIL_ROOM);
    case Kind::tea_decrypt:
      return run_cipher(c, cli::tea_decrypt_message, cli::TEA_CIPHER_LIMIT,
                        cli::TEA_DECRYPT_HEAD_ROOM, 0);
    case Kind::password: {
      const SecretBytes password = cli::make_password(key_of(c));
      write_result(c, password.data(), password.size());
      return 0;
    }
    case Kind::digest:
      // This has to precede run_digest, as it sets c.binary and the final quiet, status and warn
      // values that the run uses.
      check_digest_options(c);
      return run_digest(
          c, [&c](const std::string& f) { return cli::digest_file(c.hash, nullptr, f); });
    case Kind::hmac: {
      // The key is loaded once, before the first file, and the lambda borrows it by reference.
      // That is sound because run_digest has returned before key goes out of scope.
      const SecretBytes key = key_of(c);
      const cli::Hash hash = hash_named(c.hash_name);
      return run_digest(c, [&](const std::string& f) { return cli::digest_file(hash, &key, f); });
    }
    case Kind::crc32:
      check_digest_options(c);
      return run_digest(c, crc32_bytes);
  }
  return cli::EXIT_USAGE;
}

// The option of some command that name names, or null.
const CLI::Option* option_named(const CLI::App& app, const std::string& name) {
  // The filter accepts every subcommand; without one CLI11 would list only those already parsed,
  // and at this stage none are. The first match answers for all commands, so an option name used
  // by several of them must agree on whether it takes a value.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    for (const CLI::Option* o : sub->get_options()) {
      if (o->check_name(name)) return o;
    }
  }
  return nullptr;
}

// A name that no command knows gives false here and in is_flag, so arguments passes it on
// unchanged and it is reported later as unknown.
bool takes_value(const CLI::App& app, const std::string& name) {
  const CLI::Option* o = option_named(app, name);
  return o != nullptr && o->get_items_expected_max() > 0;
}

bool is_flag(const CLI::App& app, const std::string& name) {
  const CLI::Option* o = option_named(app, name);
  return o != nullptr && o->get_items_expected_max() == 0;
}

// What arguments makes of the command line. args goes to the parser, while hidden and operands go
// around it and reach the Command through main.
struct Arguments {
  std::vector<std::string> args;  // in the reverse order CLI11 parses a vector in
  std::string command;  // the command named, or empty
  // The values of --key and --key-hex, which the parser, whose copies are
  // freed unwiped, sees only as HIDDEN followed by their index here.
  std::vector<SecretBytes> hidden;
  // The arguments after "--", files whatever they look like; the parser
  // never sees them.
  std::vector<std::string> operands;
};

// key_of strips exactly one character before it reads the index, so the marker must stay a single
// char.
constexpr char HIDDEN = '\x1f';

bool hides_value(const CLI::App& app, std::string_view name) {
  const CLI::Option* o = option_named(app, std::string(name));
  return o != nullptr && (o->check_name("--key") || o->check_name("--key-hex"));
}

// The arguments as CLI11 is to read them:
// - each "--name=VALUE" of an option with a value split at its first '='
//   into "--name" and VALUE, so that VALUE is everything after that '='
//   (empty, '=' or '-' included); an argument that is itself an option's
//   value is left whole;
// - a flag given as "--name=VALUE" is on for true, yes, on or 1 and off
//   for false, no, off or 0, whatever came before it: "--name=false" takes
//   back every earlier use of that flag.
// Throws OptionError for an option whose value is missing and for a flag
// with any other value.
void arguments(int argc, char** argv, const CLI::App& app, Arguments* result) {
  Arguments& out = *result;
  // The value mark keeps data apart from options with the same spelling. In "--key-env --zero
  // --zero=false" the first "--zero" is a variable's name and must survive the removal of the
  // flag.
  struct Arg {
    std::string text;
    bool value;  // an option's value or an operand, never an option
  };
  std::vector<Arg> args;
  bool options = true;
  std::string value_of;  // the option whose value comes next
  auto add_value = [&](std::string_view option, std::string_view v) {
    if (!hides_value(app, option)) {
      args.push_back({std::string(v), true});
      return;
    }
    out.hidden.emplace_back(v.begin(), v.end());
    // The value has just been appended, so its index is size() - 1. Adding a char to a std::string
    // joins them as text; no arithmetic is done on the char.
    args.push_back({HIDDEN + std::to_string(out.hidden.size() - 1), true});
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // A pending value is taken before any other test, so "--key --" makes "--" the key and does
    // not end the options. Moving this below the other tests would let values be read as options.
    if (!value_of.empty()) {
      add_value(value_of, a);
      value_of.clear();
      continue;
    }
    if (!options) {
      out.operands.emplace_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
      continue;
    }
    // Arguments before the command that match no subcommand are passed over, so the search goes on
    // until a name fits. The name is used for messages only; the parser picks the command itself.
    if (out.command.empty() && !a.starts_with("-")) {
      for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (sub->get_name() == a) out.command = std::string(a);
      }
    }
    const std::size_t eq = a.find('=');
    // eq > 2 asks for at least one character between the dashes and the '=', so "--=x" is passed
    // to the parser whole.
    if (a.starts_with("--") && eq != std::string::npos && eq > 2) {
      const std::string name(a.substr(0, eq));
      const std::string_view value = a.substr(eq + 1);
      // "--key=a=b" becomes "--key" and the value "a=b", and "--key=" still adds an argument for
      // its empty value, which keeps an empty key distinct from a missing one.
      if (takes_value(app, name)) {
        args.push_back({name, false});
        add_value(name, value);
        continue;
      }
      if (is_flag(app, name)) {
        if (one_of(std::string(value), {"true", "yes", "on", "1"})) {
          args.push_back({name, false});
        } else if (one_of(std::string(value), {"false", "no", "off", "0"})) {
          const CLI::Option* o = option_named(app, name);
          // The match goes through the option and not the text, so "--zero=false" also removes an
          // earlier "-z". A later use of the flag is added again as usual.
          std::erase_if(args, [o](const Arg& e) { return !e.value && o->check_name(e.text); });
        } else {
          throw cli::OptionError(cli::quote_always(a) + ": the flag " + name +
                                 " is true or false (yes, no, on, off, 1, 0)");
        }
        continue;
      }
    }
    // Only an option standing alone makes the next argument its value. A joined form such as
    // "-ofile" matches no option name and is left for CLI11 to take apart.
    if (a.starts_with("-") && eq == std::string::npos && takes_value(app, std::string(a))) {
      value_of = std::string(a);
    }
    args.push_back({std::string(a), false});
  }
  // value_of is cleared as soon as a value follows, so it is still set here only if the last
  // argument was an option waiting for one.
  if (!value_of.empty()) {
    throw cli::OptionError((out.command.empty() ? "" : out.command + ": ") + "the option " +
                           value_of + " needs a value");
  }
  // CLI11 takes a vector's arguments from the back, so the first one has to end up last.
  for (auto it = args.rbegin(); it != args.rend(); ++it)
    out.args.push_back(std::move(it->text));
}

// The hint after a usage error: the command's own help when one was named.
std::string see_help(const std::string& command) {
  // With "encrypt" this gives " (see 'cryptor encrypt --help')". With no command it points to the
  // program's own help.
  return " (see 'cryptor " + (command.empty() ? "" : command + " ") + "--help')";
}

const char* const PROGRAM_FOOTER =
    "Run 'cryptor COMMAND --help' for a command's options, key rules and\n"
    "examples.\n"
    "\n"
    "Keys: XXTEA (encrypt, decrypt, password) takes the key bytes padded with\n"
    "zeros when there are 16 or fewer, their MD5 digest when there are more;\n"
    "TEA (tea-encrypt, tea-decrypt) takes the first 16 key bytes. An empty key\n"
    "(--key '' or --key=) is a key, not the default key (--default-key).\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  bad data (a ciphertext that does not decrypt), or a --check that fails\n"
    "  2  usage or I/O error\n"
    "\n"
    "Examples:\n"
    "  cryptor encrypt --key-env APP_KEY -o msg.bin msg.txt\n"
    "  cryptor decrypt --default-key --in base64 --out raw < msg.b64\n"
    "  cryptor sha256 --tag app.apk > app.sha256 && cryptor sha256 -c app.sha256\n";

// Registers every command with its options and help. arguments looks options up in this tree, so
// it must be complete before the command line is read.
void build(CLI::App* app, std::vector<std::unique_ptr<Command>>* all) {
  app->set_version_flag("--version", VERSION);
  app->require_subcommand(1);
  app->footer(PROGRAM_FOOTER);
  const std::string keyed_xxtea = std::string(KEY_OPTIONS) + XXTEA_KEY;
  const std::string keyed_tea = std::string(KEY_OPTIONS) + TEA_KEY;
  add_cipher(app, all, "encrypt", "Encrypt with the length-trailer XXTEA format of the Java class",
             Kind::encrypt,
             footer(keyed_xxtea,
                    "  1  with --lines: a record that is refused (its output line is empty,\n"
                    "     the others are written)\n",
                    "  cryptor encrypt --key-env APP_KEY --out base64 msg.txt\n"));
  add_cipher(app, all, "decrypt", "Decrypt the length-trailer XXTEA format of the Java class",
             Kind::decrypt,
             footer(keyed_xxtea + DECRYPT_CHECKS,
                    "  1  bad data: not a ciphertext (a length that is not a multiple of 4,\n"
                    "     or under the 4-byte trailer), or \"Bad encrypted data\" (the\n"
                    "     frame does not check: a wrong key or damaged data); nothing is\n"
                    "     written. With --lines: any record refused, its output line empty\n",
                    "  cryptor decrypt --key-env APP_KEY --in base64 -o msg.txt msg.b64\n"));
  // password is put together by hand because it reads no message: it takes the key and output
  // options but no --in and no FILE.
  Command* password =
      add_command(app, all, "password", "Print the bytes makePassword returns", Kind::password);
  add_key_options(password);
  add_output_options(password, "hex");
  password->app->footer(footer(keyed_xxtea, "", "  cryptor password --key 'my app key'\n"));
  const std::string digest_status =
      "  1  with --check: a file that does not match or cannot be read, no\n"
      "     properly formatted line, or (with --strict) a misformatted one\n";
  // The number after the tag is the digest's length in hex digits, two for each byte: 32 for the
  // 16 bytes of MD5, 40 for SHA-1 and 64 for SHA-256. --check passes it on to check_files.
  add_digest(
      app, all, "md5", "MD5 of each file, in md5sum's format", Kind::digest, cli::Hash::md5, "MD5",
      32, footer("", digest_status, "  cryptor md5 a.bin b.bin > sums && cryptor md5 -c sums\n"));
  add_digest(
      app, all, "sha1", "SHA-1 of each file, in sha1sum's format", Kind::digest, cli::Hash::sha1,
      "SHA1", 40,
      footer("", digest_status, "  cryptor sha1 --tag a.bin > a.sha1 && sha1sum -c a.sha1\n"));
  add_digest(app, all, "sha256", "SHA-256 of each file, in sha256sum's format", Kind::digest,
             cli::Hash::sha256, "SHA256", 64,
             footer("", digest_status,
                    "  cryptor sha256 app.apk > app.sha256 && cryptor sha256 -c app.sha256\n"));
  // The md5, the empty tag and the 0 only fill the parameters. The hash comes from --hash through
  // hash_named, and with neither --tag nor --check the other two have no effect.
  add_digest(app, all, "hmac", "HMAC of each file (RFC 2104)", Kind::hmac, cli::Hash::md5, "", 0,
             footer(std::string(KEY_OPTIONS) + HMAC_KEY, "",
                    "  cryptor hmac --hash sha256 --key-hex 0b0b0b0b data.bin\n"));
  add_digest(app, all, "crc32", "CRC-32 of each file, 8 hex digits", Kind::crc32, cli::Hash::md5,
             "CRC32", 8,
             footer("", digest_status,
                    "  cryptor crc32 firmware.img > fw.crc && cryptor crc32 -c fw.crc\n"));
  add_cipher(
      app, all, "tea-encrypt", "Encrypt with the TEA framed format", Kind::tea_encrypt,
      footer(keyed_tea, "", "  cryptor tea-encrypt --key-file tea.key --out base64 note.txt\n"));
  add_cipher(app, all, "tea-decrypt", "Decrypt the TEA framed format", Kind::tea_decrypt,
             footer(keyed_tea,
                    "  1  bad data: not a TEA frame (a length that is not a multiple of 8,\n"
                    "     or under 16), or \"Bad encrypted data\" (a header that does not\n"
                    "     fit the length, or a zero tail that does not check: a wrong key\n"
                    "     or damaged data)\n",
                    "  cryptor tea-decrypt --key-file tea.key --in base64 -o note.txt note.b64\n"));
}

}  // namespace

int main(int argc, char** argv) {
  // Both calls come before any file is opened or any argument is looked at.
  cli::hold_standard_streams();
  cli::report_file_size_limit();
  CLI::App app{"cryptor: the formats and digests of libcryptor from the shell", "cryptor"};
  std::vector<std::unique_ptr<Command>> commands;
  build(&app, &commands);
  if (argc < 2) {
    std::cerr << app.help();
    return cli::EXIT_USAGE;
  }
  Arguments args;
  // A reference, so that the handlers below can name the command even when arguments throws
  // partway through.
  const std::string& command = args.command;
  for (const auto& c : commands)
    c->hidden = &args.hidden;
  try {
    arguments(argc, argv, app, &args);
    app.parse(args.args);
  } catch (const CLI::Success& e) {
    // CLI11 reports --help and --version by throwing Success. It derives from ParseError, so this
    // handler must stand before that one, or a request for help would be treated as an error.
    return app.exit(e);
  } catch (const cli::OptionError& e) {
    std::cerr << "cryptor: " << e.what() << see_help(command) << '\n';
    return cli::EXIT_USAGE;
  } catch (const CLI::ParseError& e) {
    // CLI11's own words never reach the user. What it can still refuse is a
    // misspelt command or an option before any command.
    const std::vector<std::string> rest = app.remaining();
    std::string message = command.empty() ? "" : command + ": ";
    // With no command recognised, the first leftover argument is the best clue: a leading dash
    // makes it an unknown option, anything else an unknown command. With nothing left over, the
    // command was simply missing.
    if (command.empty() && !rest.empty()) {
      message += (rest[0].starts_with("-") ? "unknown option " : "unknown command ") +
                 cli::quote_always(rest[0]);
    } else if (command.empty()) {
      message += "give a command";
    } else {
      message += "the arguments do not parse";
    }
    std::cerr << "cryptor: " << message << see_help(command) << '\n';
    return cli::EXIT_USAGE;
  }
  for (const auto& c : commands) {
    // require_subcommand(1) lets exactly one command through the parser, so the loop runs that one
    // and returns from within it.
    if (!c->app->parsed()) continue;
    // The operands have to be in place before run, which merges them with the FILE arguments the
    // parser saw.
    c->operands = args.operands;
    try {
      return run(*c);
    } catch (const cli::DataError& e) {
      std::cerr << "cryptor: " << e.what() << '\n';
      // Only DataError gives the status for bad data here; the handlers below all give the usage
      // status. An OptionError also gets the pointer to the command's help, since it concerns how
      // the command was called.
      return cli::EXIT_BAD_DATA;
    } catch (const cli::OptionError& e) {
      std::cerr << "cryptor: " << e.what() << see_help(c->app->get_name()) << '\n';
      return cli::EXIT_USAGE;
    } catch (const cli::UsageError& e) {
      std::cerr << "cryptor: " << e.what() << '\n';
      return cli::EXIT_USAGE;
    } catch (const std::bad_alloc&) {
      std::cerr << "cryptor: out of memory\n";
      return cli::EXIT_USAGE;
    }
  }
  return cli::EXIT_USAGE;
}
