// tests/consumers/consumer.c compiled as C++, so that <libcryptor.h> is
// checked from C++ too (built as C++98 and as C++20).
#include "consumer.c"
