// cryptor: the cipher formats, digests and checksums of libcryptor from the
// shell. Exit status 0 on success, 1 when the data does not decrypt, 2 for
// usage and I/O errors, each failure with one line on standard error.
#include <CLI/CLI.hpp>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/ciphers.h"
#include "cli/codec.h"
#include "cli/digests.h"
#include "cli/errors.h"
#include "cli/io.h"
#include "cli/keys.h"

namespace {

using cli::Bytes;

constexpr char VERSION[] = "cryptor (libcryptor) " CRYPTOR_VERSION;
constexpr char FORMATS[] = "raw, hex or base64";
const std::vector<std::string> FORMAT_NAMES = {"raw", "hex", "base64"};

enum class Kind { encrypt, decrypt, tea_encrypt, tea_decrypt, password, digest, hmac, crc32 };

struct KeyOption {
  CLI::Option* option;
  cli::KeySource source;
  const std::string* value;
};

// The options of one subcommand; only the chosen one is used.
struct Command {
  CLI::App* app = nullptr;
  Kind kind = Kind::encrypt;
  cli::Hash hash = cli::Hash::md5;
  std::string in_format = "raw";
  std::string out_format;
  CLI::Option* out_option = nullptr;
  std::string out_path;
  std::string file = "-";
  std::vector<std::string> files;
  std::string hash_name;
  std::string key_text, key_hex, key_file, key_env;
  bool key_default = false;
  std::vector<KeyOption> keys;
};

void add_key_options(Command* c) {
  CLI::App* app = c->app;
  c->keys = {
      {app->add_option("--key", c->key_text, "Key: the bytes of TEXT")->type_name("TEXT"),
       cli::KeySource::text, &c->key_text},
      {app->add_option("--key-hex", c->key_hex, "Key: bytes as hex digits")->type_name("HEX"),
       cli::KeySource::hex, &c->key_hex},
      {app->add_option("--key-file", c->key_file, "Key: the raw bytes of FILE")->type_name("FILE"),
       cli::KeySource::file, &c->key_file},
      {app->add_option("--key-env", c->key_env,
                       "Key: the bytes of environment variable NAME (keeps it out of ps)")
           ->type_name("NAME"),
       cli::KeySource::env, &c->key_env},
      {app->add_flag("--default-key", c->key_default,
                     "Key: the build's default key, as a null key in Java"),
       cli::KeySource::default_key, nullptr},
  };
}

void add_output_options(Command* c, const std::string& default_format) {
  c->out_format = default_format;
  c->out_option = c->app
                      ->add_option("--out", c->out_format,
                                   std::string("Output encoding: ") + FORMATS + " (default " +
                                       default_format + ")")
                      ->check(CLI::IsMember(FORMAT_NAMES));
  c->app
      ->add_option("-o,--output", c->out_path,
                   "Write to FILE, replaced only when the command succeeds")
      ->type_name("FILE");
}

Command* add_command(CLI::App* app, std::vector<std::unique_ptr<Command>>* all, const char* name,
                     const char* help, Kind kind) {
  all->push_back(std::make_unique<Command>());
  Command* c = all->back().get();
  c->app = app->add_subcommand(name, help);
  c->kind = kind;
  return c;
}

void add_cipher(CLI::App* app, std::vector<std::unique_ptr<Command>>* all, const char* name,
                const char* help, Kind kind) {
  Command* c = add_command(app, all, name, help, kind);
  add_key_options(c);
  c->app
      ->add_option("--in", c->in_format,
                   std::string("Input encoding: ") + FORMATS + " (default raw)")
      ->check(CLI::IsMember(FORMAT_NAMES));
  add_output_options(c, "raw");
  c->app->add_option("FILE", c->file, "Input file; - or none: standard input")->type_name("");
}

void add_digest(CLI::App* app, std::vector<std::unique_ptr<Command>>* all, const char* name,
                const char* help, Kind kind, cli::Hash hash) {
  Command* c = add_command(app, all, name, help, kind);
  c->hash = hash;
  if (kind == Kind::hmac) {
    c->app->add_option("--hash", c->hash_name, "The hash under the HMAC")
        ->required()
        ->check(CLI::IsMember({"md5", "sha1", "sha256"}));
    add_key_options(c);
  }
  add_output_options(c, "hex");
  c->app->add_option("FILE", c->files, "Input files, streamed; - or none: standard input")
      ->type_name("");
}

Bytes key_of(const Command& c) {
  const KeyOption* chosen = nullptr;
  std::size_t given = 0;
  for (const KeyOption& k : c.keys) {
    given += k.option->count();
    if (k.option->count() > 0) chosen = &k;
  }
  if (given != 1) {
    throw cli::UsageError(c.app->get_name() +
                          ": give exactly one key option: --key, --key-hex, --key-file, "
                          "--key-env or --default-key");
  }
  return cli::load_key(chosen->source, chosen->value != nullptr ? *chosen->value : "");
}

std::string encode(const Bytes& bytes, const std::string& format) {
  if (format == "hex") return cli::hex_encode(bytes);
  if (format == "base64") return cli::base64_encode(bytes);
  return std::string(bytes.begin(), bytes.end());
}

void write_result(const Command& c, const Bytes& bytes) {
  cli::Output out(c.out_path);
  out.write(encode(bytes, c.out_format));
  if (c.out_format != "raw") out.write("\n");
  out.commit();
}

bool to_stdout(const Command& c) { return c.out_path.empty() || c.out_path == "-"; }

// Raw bytes reach a terminal only when --out raw says so.
void check_terminal(const Command& c) {
  if (c.out_format == "raw" && c.out_option->count() == 0 && to_stdout(c) &&
      cli::stdout_is_terminal()) {
    throw cli::UsageError(c.app->get_name() +
                          ": refusing to write binary data to a terminal; use --out hex, "
                          "--out base64, -o FILE, or --out raw to insist");
  }
}

Bytes read_input(const Command& c, std::uint64_t limit) {
  const std::string what = "the most " + c.app->get_name() + " takes";
  if (c.in_format == "raw") return cli::read_all(c.file, limit, what);
  // Encoded text is longer than its bytes: room for hex with a space after
  // each byte, or base64 with line breaks.
  const bool hex = c.in_format == "hex";
  const Bytes text =
      cli::read_all(c.file, hex ? 3 * limit : 2 * limit, what + " as " + c.in_format);
  const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
  Bytes bytes;
  try {
    bytes = hex ? cli::hex_decode(view) : cli::base64_decode(view);
  } catch (const cli::DecodeError& e) {
    throw cli::UsageError(cli::display_name(c.file) + ": " + e.what());
  }
  if (bytes.size() > limit) {
    throw cli::UsageError(cli::display_name(c.file) + ": input is over " + std::to_string(limit) +
                          " bytes, " + what);
  }
  return bytes;
}

int run_cipher(const Command& c, Bytes (*transform)(const Bytes&, const Bytes&),
               std::uint64_t limit) {
  check_terminal(c);
  const Bytes key = key_of(c);
  const Bytes in = read_input(c, limit);
  Bytes result;
  try {
    result = transform(in, key);
  } catch (const cli::DataError& e) {
    throw cli::DataError(cli::display_name(c.file) + ": " + e.what());
  }
  write_result(c, result);
  return 0;
}

// The line of md5sum and its kin, "<digest>  <name>", with a name holding a
// backslash or a line break escaped and the line marked with a leading
// backslash, so that sha256sum -c reads every line back.
std::string digest_line(const std::string& digest, const std::string& name) {
  std::string escaped;
  bool marked = false;
  for (const char ch : name) {
    if (ch == '\\' || ch == '\n' || ch == '\r') {
      escaped += ch == '\\' ? "\\\\" : ch == '\n' ? "\\n" : "\\r";
      marked = true;
    } else {
      escaped += ch;
    }
  }
  return (marked ? "\\" : "") + digest + "  " + escaped + "\n";
}

// Each file gets its line; a file that fails gets a message and the others
// still run, as with md5sum. Any failure gives status 2 and leaves -o FILE
// as it was.
int run_digest(const Command& c, const std::function<Bytes(const std::string&)>& digest) {
  cli::Output out(c.out_path);
  const std::vector<std::string> files = c.files.empty() ? std::vector<std::string>{"-"} : c.files;
  int status = 0;
  for (const std::string& file : files) {
    try {
      const Bytes d = digest(file);
      out.write(c.out_format == "raw" ? encode(d, "raw")
                                      : digest_line(encode(d, c.out_format), file));
    } catch (const cli::UsageError& e) {
      std::cerr << "cryptor: " << e.what() << '\n';
      status = cli::EXIT_USAGE;
    }
  }
  if (status == 0) out.commit();
  return status;
}

Bytes crc32_bytes(const std::string& file) {
  const std::uint32_t crc = cli::crc32_file(file);
  return {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
          static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
}

cli::Hash hash_named(const std::string& name) {
  if (name == "sha1") return cli::Hash::sha1;
  if (name == "sha256") return cli::Hash::sha256;
  return cli::Hash::md5;
}

int run(const Command& c) {
  switch (c.kind) {
    case Kind::encrypt:
      return run_cipher(c, cli::cryptor_encrypt_all, cli::CRYPTOR_PLAIN_LIMIT);
    case Kind::decrypt:
      return run_cipher(c, cli::cryptor_decrypt_all, cli::CIPHER_LIMIT);
    case Kind::tea_encrypt:
      return run_cipher(c, cli::tea_encrypt_all, cli::TEA_PLAIN_LIMIT);
    case Kind::tea_decrypt:
      return run_cipher(c, cli::tea_decrypt_all, cli::CIPHER_LIMIT);
    case Kind::password:
      write_result(c, cli::make_password(key_of(c)));
      return 0;
    case Kind::digest:
      return run_digest(
          c, [&c](const std::string& f) { return cli::digest_file(c.hash, nullptr, f); });
    case Kind::hmac: {
      const Bytes key = key_of(c);
      const cli::Hash hash = hash_named(c.hash_name);
      return run_digest(c, [&](const std::string& f) { return cli::digest_file(hash, &key, f); });
    }
    case Kind::crc32:
      return run_digest(c, crc32_bytes);
  }
  return cli::EXIT_USAGE;
}

// CLI11's messages may span lines; the command's stay on one.
std::string one_line(std::string s) {
  for (char& ch : s) {
    if (ch == '\n') ch = ' ';
  }
  while (!s.empty() && s.back() == ' ')
    s.pop_back();
  return s;
}

// The arguments in the reverse order CLI11 parses a vector in. CLI11 2.1
// takes "--key=" for "--key" without a value and then eats the next
// argument, so an empty "--name=" value is passed as its own argument.
std::vector<std::string> arguments(int argc, char** argv) {
  std::vector<std::string> args;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") options = false;
    if (options && a.size() > 3 && a.starts_with("--") && a.back() == '=') {
      a.pop_back();
      args.push_back(a);
      a.clear();
    }
    args.push_back(a);
  }
  return {args.rbegin(), args.rend()};
}

void build(CLI::App* app, std::vector<std::unique_ptr<Command>>* all) {
  app->set_version_flag("--version", VERSION);
  app->require_subcommand(1);
  app->footer(
      "Exit status: 0 success, 1 bad data (a ciphertext that does not decrypt), "
      "2 usage or I/O error.");
  add_cipher(app, all, "encrypt", "Encrypt with the length-trailer XXTEA format of the Java class",
             Kind::encrypt);
  add_cipher(app, all, "decrypt", "Decrypt the length-trailer XXTEA format of the Java class",
             Kind::decrypt);
  Command* password =
      add_command(app, all, "password", "Print the bytes makePassword returns", Kind::password);
  add_key_options(password);
  add_output_options(password, "hex");
  add_digest(app, all, "md5", "MD5 of each file, in md5sum's format", Kind::digest, cli::Hash::md5);
  add_digest(app, all, "sha1", "SHA-1 of each file, in sha1sum's format", Kind::digest,
             cli::Hash::sha1);
  add_digest(app, all, "sha256", "SHA-256 of each file, in sha256sum's format", Kind::digest,
             cli::Hash::sha256);
  add_digest(app, all, "hmac", "HMAC of each file (RFC 2104)", Kind::hmac, cli::Hash::md5);
  add_digest(app, all, "crc32", "CRC-32 of each file, 8 hex digits", Kind::crc32, cli::Hash::md5);
  add_cipher(app, all, "tea-encrypt", "Encrypt with the TEA framed format", Kind::tea_encrypt);
  add_cipher(app, all, "tea-decrypt", "Decrypt the TEA framed format", Kind::tea_decrypt);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"cryptor: the formats and digests of libcryptor from the shell", "cryptor"};
  std::vector<std::unique_ptr<Command>> commands;
  build(&app, &commands);
  try {
    std::vector<std::string> args = arguments(argc, argv);
    app.parse(args);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports a misspelt command or option before any command as a
    // missing command; name the argument instead.
    const std::vector<std::string> rest = app.remaining();
    std::string message = one_line(e.what());
    if (app.get_subcommands().empty() && !rest.empty()) {
      message = (rest[0][0] == '-' ? "unknown option '" : "unknown command '") + rest[0] + "'";
    }
    std::cerr << "cryptor: " << message << " (see cryptor --help)\n";
    return cli::EXIT_USAGE;
  }
  for (const auto& c : commands) {
    if (!c->app->parsed()) continue;
    try {
      return run(*c);
    } catch (const cli::DataError& e) {
      std::cerr << "cryptor: " << e.what() << '\n';
      return cli::EXIT_BAD_DATA;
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
