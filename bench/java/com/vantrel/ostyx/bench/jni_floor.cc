// The JVM benchmark's own natives (libcryptor_jni_floor.so, loaded by
// JniFloor.java): the JNI calls of the bridge's encrypt, in its order, and
// none of its work, so that each JNI row is held to what the VM charges for
// those calls; and the published XXTEA loop timed in the same process, so
// that each row is held to a loop measured beside it. Not part of
// libcryptor.so.
#include <jni.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "testutil/published.h"

namespace {

using Clock = std::chrono::steady_clock;

// Nanoseconds that reps runs of the published loop over the words of v
// take, encrypting (Sign 1) or decrypting (-1); the direction is fixed at
// compile time, as in the loop's row of bench/cryptor_bench.cc, so that the
// code is the same.
template <int Sign>
double loop_ns(std::vector<std::uint32_t>& v, const std::uint32_t key[4], std::int64_t reps) {
  const int n = Sign * static_cast<int>(v.size());
  const auto start = Clock::now();
  for (std::int64_t i = 0; i < reps; ++i) {
    testutil::published_btea(v.data(), n, key);
    asm volatile("" : : "r"(v.data()) : "memory");  // each run's words are the next one's input
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// The least nanoseconds per run of the loop over words words (see
// publishedLoopNs below).
template <int Sign>
double best_loop_ns(int words, int batches, jlong batch_nanos) {
  std::vector<std::uint32_t> v(static_cast<std::size_t>(words), 0x33333333);
  const std::uint32_t key[4] = {0x04030201, 0x08070605, 0x0c0b0a09, 0x100f0e0d};
  const auto batch = static_cast<double>(batch_nanos);
  std::int64_t reps = 1;
  for (double t = loop_ns<Sign>(v, key, reps); t < batch / 4; t = loop_ns<Sign>(v, key, reps))
    reps *= 2;
  reps = std::max(std::int64_t{1},
                  static_cast<std::int64_t>(static_cast<double>(reps) * batch /
                                            std::max(loop_ns<Sign>(v, key, reps), 1.0)));
  for (int i = 0; i < 10; ++i)
    loop_ns<Sign>(v, key, reps);
  double best = 1e300;
  for (int b = 0; b < batches; ++b)
    best = std::min(best, loop_ns<Sign>(v, key, reps) / static_cast<double>(reps));
  return best;
}

// Pins array as the bridge's view of a Java array does (its length, its
// elements, the exception check) and returns the elements, or null.
jbyte* pin(JNIEnv* env, jbyteArray array) {
  if (env->GetArrayLength(array) < 0) return nullptr;
  jbyte* elems = env->GetByteArrayElements(array, nullptr);
  if (elems == nullptr || env->ExceptionOccurred() != nullptr) return nullptr;
  return elems;
}

}  // namespace

// Java: static native byte[] pin(byte[] data, byte[] key)
// Pins data and, when it is not null, key; releases them with mode 0, key
// first; returns a new one-byte array holding data's first byte, written as
// the bridge writes its result. data must hold at least one byte.
extern "C" JNIEXPORT jbyteArray JNICALL Java_com_vantrel_ostyx_bench_JniFloor_pin(JNIEnv* env,
                                                                                  jclass /*cls*/,
                                                                                  jbyteArray data,
                                                                                  jbyteArray key) {
  jbyte* d = pin(env, data);
  if (d == nullptr) return nullptr;
  jbyte* k = key == nullptr ? nullptr : pin(env, key);
  if (key != nullptr && k == nullptr) {
    env->ReleaseByteArrayElements(data, d, 0);
    return nullptr;
  }
  const jbyte first = d[0];
  if (k != nullptr) env->ReleaseByteArrayElements(key, k, 0);
  env->ReleaseByteArrayElements(data, d, 0);
  jbyteArray out = env->NewByteArray(1);
  if (env->ExceptionOccurred() != nullptr || out == nullptr) return nullptr;
  env->SetByteArrayRegion(out, 0, 1, &first);
  return out;
}

// Java: static native double publishedLoopNs(int words, boolean decrypt, int batches,
//                                            long batchNanos)
// The published XXTEA loop over words words (more than one) of a buffer of
// its own, in the direction asked, timed as OstyxBench times a call: runs per
// batch set so that a batch lasts about batchNanos, about ten batches of
// warm-up, then the least time per run over batches batches, in nanoseconds.
extern "C" JNIEXPORT jdouble JNICALL Java_com_vantrel_ostyx_bench_JniFloor_publishedLoopNs(
    JNIEnv* /*env*/, jclass /*cls*/, jint words, jboolean decrypt, jint batches,
    jlong batch_nanos) {
  return decrypt ? best_loop_ns<-1>(words, batches, batch_nanos)
                 : best_loop_ns<1>(words, batches, batch_nanos);
}
