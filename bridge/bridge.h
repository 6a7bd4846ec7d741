// The native methods of the Java class com.vantrel.ostyx.OstyxCryptor, and
// the table that binds them by name. The entry points turn Java byte arrays
// into buffers, choose the key (the caller's key array, or default_key when
// it is null; an empty array is an empty key), call the cryptor and turn its
// result into a new Java byte array or one Java exception. A null key array
// uses default_cipher_key, the default key derived when the library was
// built, in place: no copy and no hash. Everything a call acquires (array
// views, one scratch buffer for encrypt and decrypt) is given back before it
// returns; nothing is kept between calls, so any
// number of threads may call at once, each with its own JNIEnv.
//
// The receiver (class or instance) and the application context are accepted
// and never used. Exceptions, each with null returned:
//   "java/lang/OutOfMemoryError" "data too large": scratch memory cannot be
//     had, or the VM returns no view or array without raising an exception
//     of its own;
//   "java/lang/RuntimeException" "Bad encrypted data": decrypt fails, which
//     includes an empty array and the ciphertext of empty data.
// An exception raised by the VM itself stays pending as it is.
#pragma once

#include <jni.h>

#include <cstdint>

extern "C" {

// Java_com_vantrel_ostyx_OstyxCryptor_encrypt implements encrypt
// "(Landroid/content/Context;[B[B)[B": the ciphertext of data under key,
// 4 * ceil(len / 4) + 4 bytes; empty data gives 4 bytes. A null data array
// gives null and no exception. Data of 2^31 - 8 bytes or more is too large.
JNIEXPORT jbyteArray JNICALL Java_com_vantrel_ostyx_OstyxCryptor_encrypt(
    JNIEnv* env, jobject receiver, jobject context, jbyteArray data, jbyteArray key);

// Java_com_vantrel_ostyx_OstyxCryptor_decrypt implements decrypt
// "(Landroid/content/Context;[B[B)[B": the plaintext of the ciphertext in
// data under key. Every ciphertext that encrypt makes decrypts, whatever its
// length. A null data array gives null and no exception; an empty plaintext
// is reported as bad data, not as an empty array.
JNIEXPORT jbyteArray JNICALL Java_com_vantrel_ostyx_OstyxCryptor_decrypt(
    JNIEnv* env, jobject receiver, jobject context, jbyteArray data, jbyteArray key);

// Java_com_vantrel_ostyx_OstyxCryptor_makePassword implements makePassword
// "(Landroid/content/Context;[B)[B": the first min(key length, 16) bytes of
// the cipher key derived from key, that is the key itself up to 16 bytes and
// its MD5 digest beyond. An empty key gives an empty array.
JNIEXPORT jbyteArray JNICALL Java_com_vantrel_ostyx_OstyxCryptor_makePassword(JNIEnv* env,
                                                                              jobject receiver,
                                                                              jobject context,
                                                                              jbyteArray key);

}  // extern "C"

// register_natives binds the three methods to "com/vantrel/ostyx/OstyxCryptor"
// by table, in the order makePassword, encrypt, decrypt. Returns -1 when the
// class cannot be found (the VM's exception stays pending), otherwise the
// status of RegisterNatives (0 on success, negative on failure). Nothing in
// the library calls it, and it is not exported: the VM binds the methods by
// their exported names.
[[nodiscard]] std::int32_t register_natives(JNIEnv* env);
