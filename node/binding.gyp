# The addon: src/addon.cc over the library's C API, compiled here from the
# core's sources in core/ (copied in by prepack) and the default key's
# source in gen/ (written by scripts/build.js from the build-time setting),
# with the library's own rules: C++20, no exceptions or RTTI, hidden
# symbols, every warning, the NDK's hardening.
{
  'variables': {
    'version': '<!(node -p "require(\'./package.json\').version")',
    'napi_include': '<!(node -p "require(\'path\').dirname(require.resolve(\'node-addon-api\'))")',
  },
  'target_defaults': {
    'include_dirs': ['core', 'core/include'],
    'defines': ['NAPI_VERSION=8', 'NAPI_DISABLE_CPP_EXCEPTIONS', 'CRYPTOR_VERSION="<(version)"'],
    'cflags': ['-fvisibility=hidden', '-fstack-protector-strong', '-Wall', '-Wextra',
               '-Wconversion', '-Wsign-conversion', '-Wshadow'],
    # libc calls checked against the sizes the compiler knows, where it
    # optimises (glibc refuses the define at -O0). Node's frame pointer is
    # left out, as the library's own builds leave it: the ciphers need the
    # register.
    'configurations': {
      'Release': {'cflags': ['-U_FORTIFY_SOURCE', '-D_FORTIFY_SOURCE=2'],
                  'cflags!': ['-fno-omit-frame-pointer']},
    },
    # Node's own settings ask for C++17: replaced.
    'cflags_cc!': ['-std=gnu++17'],
    'cflags_cc': ['-std=c++20', '-fno-exceptions', '-fno-rtti', '-fvisibility-inlines-hidden',
                  '-isystem', '<(napi_include)'],
    'xcode_settings': {
      'CLANG_CXX_LANGUAGE_STANDARD': 'c++20',
      'GCC_SYMBOLS_PRIVATE_EXTERN': 'YES',
      'OTHER_CPLUSPLUSFLAGS': ['-fno-exceptions', '-fno-rtti', '-isystem', '<(napi_include)'],
    },
  },
  'targets': [
    {
      'target_name': 'cryptor',
      'sources': ['src/addon.cc', 'gen/default_key.cc', '<!@(node scripts/core.js sources)'],
      'conditions': [
        ['OS=="linux"', {
          'ldflags': ['-Wl,--version-script=<(module_root_dir)/src/exports.map', '-Wl,-z,relro',
                      '-Wl,-z,now', '-Wl,-z,noexecstack'],
        }],
      ],
    },
  ],
}
