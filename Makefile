# make test: every suite in every configuration, from a fresh Debian machine.
# make demo: build the library and round-trip a message through it from Java.
#
# Configurations, each in build/<name> and each runnable alone (make <name>):
#   host            gcc, warnings as errors: unit, differential, layout and JVM suites
#   sanitize        ASan + UBSan and another default key: the same suites
#   valgrind        the unit suites under valgrind, and the constant-time check
#   debug           the unit suites unoptimised (-O0), where the stack probes
#                   check that the wipes reach what such code leaves
#   arm             32-bit ARM (armeabi-v7a calling convention) under qemu-arm,
#                   the JVM suite in an ARM JVM
#   arm-sanitize    the ARM unit suites with ASan + UBSan
#   arm-clang19     the ARM build with clang 19 and lld 19, the NDK's compiler generation
#   arm64           64-bit ARM (arm64-v8a) under qemu-aarch64, in an arm64 JVM
#   arm64-sanitize  the arm64 unit suites with ASan + UBSan
#   arm64-clang19   the arm64 build with clang 19 and lld 19
#   x86             32-bit x86 (the x86 ABI) run natively, in an i386 JVM
#   fuzz-test       clang, libFuzzer + ASan + UBSan: each fuzz target over its seeds
#                   and regression inputs, then a fixed number of runs from a fixed
#                   seed (in build/fuzz; make fuzz runs the same targets for
#                   FUZZ_SECONDS each)
# make bench (not part of make test): Release benchmarks with gcc and clang
# beside their peers, ARM instruction counts; writes docs/benchmarks.md and
# docs/throughput.png.
#
# Cross builds take the target's JVM, libcrypto and zlib from build/root-<arch>.
#
# `make test` runs the configurations several at once (tests/scripts/run_configurations.sh),
# each with its output in build/logs/<name>.log. To add one: a rule below and
# its name in CONFIGS (ordered slowest first, so the longest start first).
CONFIGS = arm64-sanitize arm-sanitize sanitize valgrind arm arm-clang19 arm64 arm64-clang19 host x86 \
          fuzz-test debug

JOBS ?= $(shell nproc)
CMAKE ?= cmake
CTEST = ctest --output-on-failure -j $(JOBS)
SANITIZE_KEY = sanitizer build key
SANITIZE = -DCRYPTOR_SANITIZE=ON "-DCRYPTOR_DEFAULT_KEY=$(SANITIZE_KEY)"

# What `make demo` needs, then everything `make test` needs.
DEMO_PACKAGES = cmake make g++ openjdk-17-jdk-headless
PACKAGES = $(DEMO_PACKAGES) pkgconf libgtest-dev libgmock-dev googletest libbenchmark-dev \
           libssl-dev zlib1g-dev valgrind junit5 qemu-user libcli11-dev help2man python3 openssl \
           strace acl attr \
           g++-arm-linux-gnueabi g++-aarch64-linux-gnu g++-i686-linux-gnu clang-14 lld-14 llvm-14 \
           libclang-rt-14-dev clang-19 lld-19 nlohmann-json3-dev libgoogle-gson-java python3-build \
           python3-venv python3-pip python3-pytest python3-dev python3-setuptools python3-wheel \
           python3-dask python3-distributed \
           android-libnativehelper-dev $(NODE_PACKAGES) $(DEB_PACKAGES)
# The Debian packages' build and checks (dpkg-buildpackage with debhelper,
# lintian); their build dependencies (debian/control) are in PACKAGES above.
DEB_PACKAGES = debhelper dpkg-dev lintian devscripts
# The Node package's test: node with its headers (include/node) and npm. A
# nodejs package that carries npm and the headers itself (as these machines'
# does, which conflicts with Debian's npm) needs nothing more; Debian's own
# nodejs needs npm and libnode-dev beside it.
NODE_PACKAGES = nodejs $(if $(wildcard /usr/bin/npm),,npm) \
                $(if $(wildcard /usr/include/node/node_api.h),,libnode-dev)
# What `make bench` adds (its builds also need PACKAGES): the compiler of the
# clang benchmark build and the plot of the report, the CRC-32 peers, and the
# C compiler for the armhf peers. Add a benchmark's peers here.
BENCH_PACKAGES = clang lld python3-matplotlib libdeflate-dev libisal-dev gcc-arm-linux-gnueabihf \
                 libc6-dev-armhf-cross

# Debian architectures whose JVM, libcrypto and zlib are unpacked into build/root-<arch>.
ROOTS = armel arm64 i386

.PHONY: test demo deps deps-demo deps-bench roots dist dist-deb dist-python $(addprefix root-,$(ROOTS)) \
        $(CONFIGS) \
        fuzz-build fuzz bench bench-host bench-cli bench-python bench-batch bench-arm bench-armhf-peers \
        bench-arm64 bench-node bench-dask dist-node clean

test: deps roots
	@MAKE="$(MAKE)" tests/scripts/run_configurations.sh $(CONFIGS)

# install(packages): installs those missing as root, else says what to run.
define install
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:" $$missing; \
	    flock /tmp/apt.lock apt-get update -q && DEBIAN_FRONTEND=noninteractive \
	      flock /tmp/apt.lock apt-get install -y -q --no-install-recommends $$missing; \
	  else \
	    echo "missing packages; run as root:"; \
	    echo "  apt-get install -y --no-install-recommends" $$missing; \
	    exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install,$(PACKAGES))

deps-demo:
	$(call install,$(DEMO_PACKAGES))

deps-bench:
	$(call install,$(PACKAGES) $(BENCH_PACKAGES))

# dist-python: the Python package's sdist and its x86_64 and aarch64 wheels (abi3, CPython 3.11
# and later, the factory default key), into dist/ (python/tools/build_dist.sh).
dist-python:
	python/tools/fetch_arm64_python.sh build
	python/tools/build_dist.sh . $(DIST) build/python-root-arm64

roots:
	tests/scripts/fetch_target_root.sh build $(ROOTS)
	tests/scripts/fetch_node_root.sh build/root-node-arm64
	python/tools/fetch_arm64_python.sh build

# root-<arch>: the target's packages, and GoogleTest built once into the root
# with the target's gcc for every configuration of that target.
GCC_armel = arm-linux-gnueabi
GCC_arm64 = aarch64-linux-gnu
GCC_i386 = i686-linux-gnu
$(addprefix root-,$(ROOTS)): root-%:
	tests/scripts/fetch_target_root.sh build $*
	flock build/root-$*.lock sh -c '[ -f build/root-$*/usr/local/lib/cmake/GTest/GTestConfig.cmake ] || { \
	  $(CMAKE) -S /usr/src/googletest -B build/gtest-$* -DBUILD_GMOCK=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/$(GCC_$*).toolchain.cmake \
	    -DCMAKE_INSTALL_PREFIX=$(CURDIR)/build/root-$*/usr/local -DCMAKE_INSTALL_LIBDIR=lib >/dev/null && \
	  $(CMAKE) --build build/gtest-$* -j $(JOBS) --target install >/dev/null; }'

# configure(dir, flags...)
define configure
	$(CMAKE) -S . -B build/$(1) -DCRYPTOR_WERROR=ON $(2)
	$(CMAKE) --build build/$(1) -j $(JOBS)
endef

# cross(toolchain, Debian architecture): a cross build with cmake/<toolchain>.toolchain.cmake
# whose JVM and peers come from build/root-<arch>.
cross = -DCMAKE_TOOLCHAIN_FILE=cmake/$(1).toolchain.cmake -DCRYPTOR_TARGET_ROOT=$(CURDIR)/build/root-$(2)
# The bridge of every ARM build (armeabi-v7a and arm64-v8a, gcc and clang 19,
# with and without sanitizers) compiles against Android's own jni.h (android-libnativehelper-dev), the
# others against the JDK's.
ANDROID_JNI = -DCRYPTOR_JNI_INCLUDE_DIR=/usr/include/android/nativehelper

host:
	$(call configure,host,)
	cd build/host && $(CTEST)

sanitize:
	$(call configure,sanitize,$(SANITIZE))
	cd build/sanitize && $(CTEST)

# valgrind also runs the constant-time check, which starts valgrind itself.
valgrind:
	$(call configure,valgrind,-UCMAKE_CROSSCOMPILING_EMULATOR -DCRYPTOR_TEST_PER_BINARY=ON \
	  -DCRYPTOR_CONSTANT_TIME_CHECK=ON)
	tests/scripts/run_memcheck.sh build/valgrind --output-on-failure -j $(JOBS) -L unit
	cd build/valgrind && $(CTEST) -L constant-time

debug:
	$(call configure,debug,-DCMAKE_BUILD_TYPE=Debug -DCRYPTOR_BUILD_JAVA=OFF -DCRYPTOR_BUILD_CLI=OFF)
	cd build/debug && $(CTEST) -L unit

arm: root-armel
	$(call configure,arm,$(call cross,arm-linux-gnueabi,armel) $(ANDROID_JNI))
	cd build/arm && $(CTEST)

# A sanitizer build of the library cannot load into the JVM without the
# runtime preloaded under qemu: the unit suites only.
arm-sanitize: root-armel
	$(call configure,arm-sanitize,$(call cross,arm-linux-gnueabi,armel) $(SANITIZE) $(ANDROID_JNI))
	cd build/arm-sanitize && $(CTEST) -L unit

arm-clang19: root-armel
	$(call configure,arm-clang19,$(call cross,armv7a-linux-gnueabi-clang,armel) -DCRYPTOR_CLANG_VERSION=19 \
	  $(ANDROID_JNI))
	cd build/arm-clang19 && $(CTEST)

arm64: root-arm64
	$(call configure,arm64,$(call cross,aarch64-linux-gnu,arm64) $(ANDROID_JNI))
	cd build/arm64 && $(CTEST)

arm64-sanitize: root-arm64
	$(call configure,arm64-sanitize,$(call cross,aarch64-linux-gnu,arm64) $(SANITIZE) $(ANDROID_JNI))
	cd build/arm64-sanitize && $(CTEST) -L unit

arm64-clang19: root-arm64
	$(call configure,arm64-clang19,$(call cross,aarch64-linux-gnu-clang,arm64) -DCRYPTOR_CLANG_VERSION=19 \
	  $(ANDROID_JNI))
	cd build/arm64-clang19 && $(CTEST)

x86: root-i386
	$(call configure,x86,$(call cross,i686-linux-gnu,i386))
	cd build/x86 && $(CTEST)

# The fuzz targets, in build/fuzz (binaries in build/fuzz/fuzz). make fuzz
# runs each for FUZZ_SECONDS, FUZZ_JOBS at once, growing its corpus in
# build/fuzz/corpus; crashes land in build/fuzz/artifacts.
FUZZ_SECONDS ?= 300
FUZZ_JOBS ?= $(JOBS)
FUZZ_CMAKE = -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCRYPTOR_FUZZ=ON \
             -DCRYPTOR_BUILD_TESTS=OFF

fuzz-build:
	$(CMAKE) -S . -B build/fuzz -DCRYPTOR_WERROR=ON $(FUZZ_CMAKE)
	$(CMAKE) --build build/fuzz -j $(JOBS) --target cryptor_fuzz

fuzz-test: fuzz-build
	cd build/fuzz && $(CTEST) -L fuzz

fuzz: deps fuzz-build
	python3 fuzz/run_fuzz.py run --bin build/fuzz/fuzz --work build/fuzz \
	  --seconds $(FUZZ_SECONDS) --jobs $(FUZZ_JOBS)

# make dist: every artifact a user installs, in dist/, with SHA256SUMS: the
# Python sdist and wheels (dist-python), the npm tarball with its prebuilt
# binaries (dist-node) and the Debian packages (dist-deb). dist/ starts empty.
DIST = dist
VERSION = $(shell sed -n 's/^project.libcryptor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dist:
	rm -rf $(DIST)
	$(MAKE) --no-print-directory dist-python dist-node dist-deb
	cd $(DIST) && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort \
	  | xargs sha256sum > SHA256SUMS
	cat $(DIST)/SHA256SUMS

# dist-deb: cryptor, libcryptor-c2 and libcryptor-c-dev (debian/), built with
# dpkg-buildpackage from a copy of the tree in build/dist-deb and checked by
# lintian (tests/scripts/build_debs.sh).
dist-deb: deps
	DEB_BUILD_OPTIONS=parallel=$(JOBS) tests/scripts/build_debs.sh . build/dist-deb $(DIST) $(VERSION)

# The library and the demo alone: no tests, so no test packages.
demo: deps-demo
	$(CMAKE) -S . -B build/demo -DCRYPTOR_WERROR=ON -DCRYPTOR_BUILD_TESTS=OFF -DCRYPTOR_BUILD_CLI=OFF
	$(CMAKE) --build build/demo -j $(JOBS) --target cryptor cryptor_demo
	cd build/demo && java -Djava.library.path=bridge -cp java/ostyx.jar:java/ostyx-demo.jar \
	  com.vantrel.ostyx.demo.OstyxDemo "$(MESSAGE)"

# bench: the host benchmarks, each binary pinned to the idlest core; then the
# ARM counts of the driver in bench/ built with gcc, clang 14 and clang 19 at
# -O2 under both qemu CPU models (Debian's armel OpenSSL and zlib unpacked into
# build/arm-peers once, the armhf and arm64 peers beside them); then the
# benchmarks of the bindings and the command (BENCH_GOALS); then the report,
# which exits 0 exactly when every goal has its figure and meets it.
PYTHON = /usr/bin/python3
BENCH_OUT = build/bench-results
# BENCH_CPU: the core every host benchmark is pinned to (make bench BENCH_CPU=13 on a
# shared machine); auto lets each pick the idlest.
BENCH_CPU = auto
BENCH_PIN = $(if $(filter-out auto,$(BENCH_CPU)),--cpu $(BENCH_CPU))
BENCH_TARGETS = cryptor_bench cryptor_digest_bench cryptor_tea_bench
BENCH_ARM_O2 = "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" \
               -DCRYPTOR_BENCH_PEER_ROOT=$(CURDIR)/build/arm-peers
BENCH_ARM64_O2 = "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" \
                 -DCRYPTOR_BENCH_PEER_ROOT=$(CURDIR)/build/arm64-peers

# bench_build(dir, flags, targets)
define bench_build
	$(CMAKE) -S . -B build/$(1) -DCMAKE_BUILD_TYPE=Release -DCRYPTOR_WERROR=ON $(2)
	$(CMAKE) --build build/$(1) -j $(JOBS) --target $(3)
endef

# BENCH_GOALS: the benchmarks of the bindings and the command. Each NAME has a
# target bench-NAME that writes $(BENCH_OUT)/goals-NAME.json (the format is at
# the top of bench/report.py); add one with `BENCH_GOALS += NAME` beside it.
BENCH_GOALS =

# bench-node: the Node package, built in build/bench-node from a copy of node/
# with its devDependencies (xxtea-node), beside the C call of build/bench-gcc
# and xxtea-node 1.1.5 on one core (bench/node_bench.js).
BENCH_GOALS += node
NODE = /usr/bin/node
NPM = /usr/bin/npm
bench-node:
	$(call bench_build,bench-gcc,-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++,cryptor_bench)
	rm -rf build/bench-node && mkdir -p build/bench-node
	tar -C node -cf - --exclude=./node_modules --exclude=./build --exclude=./core --exclude=./gen \
	  --exclude='./*.tgz' . | tar -C build/bench-node -xf -
	cd build/bench-node && $(NPM) ci --ignore-scripts && LIBCRYPTOR_SOURCE_DIR=$(CURDIR) $(NODE) scripts/build.js
	$(NODE) bench/node_bench.js --package build/bench-node --cbench build/bench-gcc/bench/cryptor_bench \
	  --out $(BENCH_OUT) $(BENCH_PIN)

# dist-node: the npm tarball with its prebuilt binaries (linux-x64, and linux-arm64
# cross-built with aarch64-linux-gnu-g++), built with the factory default key from a
# copy of node/ in build/dist-node, written into dist/.
dist-node:
	rm -rf build/dist-node && mkdir -p build/dist-node $(DIST)
	tar -C node -cf - --exclude=./node_modules --exclude=./build --exclude=./core --exclude=./gen \
	  --exclude=./prebuilds --exclude='./*.tgz' . | tar -C build/dist-node -xf -
	cd build/dist-node && $(NPM) ci --ignore-scripts && \
	  env -u LIBCRYPTOR_DEFAULT_KEY -u LIBCRYPTOR_DEFAULT_KEY_HEX LIBCRYPTOR_SOURCE_DIR=$(CURDIR) \
	  $(NODE) scripts/prebuild.js x64 arm64 && \
	  LIBCRYPTOR_SOURCE_DIR=$(CURDIR) $(NPM) pack --pack-destination $(abspath $(DIST))

bench: deps-bench
	rm -rf $(BENCH_OUT)
	$(MAKE) --no-print-directory bench-host
	$(MAKE) --no-print-directory bench-arm
	$(foreach g,$(BENCH_GOALS),$(MAKE) --no-print-directory bench-$(g) &&) true
	$(PYTHON) bench/report.py $(BENCH_OUT) docs $(addprefix --expect ,$(BENCH_GOALS))

# The two halves of make bench, each rewriting its own files of $(BENCH_OUT) (a
# noisy host run can be repeated alone, then the report rerun).
bench-host:
	$(call bench_build,bench-gcc,-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++,$(BENCH_TARGETS))
	$(call bench_build,bench-clang,-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++,$(BENCH_TARGETS))
	$(PYTHON) bench/run_host.py --out $(BENCH_OUT) --java build/bench-gcc $(BENCH_PIN) \
	  gcc=build/bench-gcc clang=build/bench-clang

# bench-cli: the command's hex and base64 decrypt against raw, and its peak memory
# (bench/cli_speed.py, goals-cli.json), on the gcc Release build.
BENCH_GOALS += cli
bench-cli:
	$(call bench_build,bench-gcc,-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++,cryptor_cli)
	$(PYTHON) bench/cli_speed.py --out $(BENCH_OUT) $(BENCH_PIN) build/bench-gcc/cli/cryptor

# bench-python: the Python package beside the C call (bench/python_bench.py, goals-python.json):
# the package installed into a venv in build/bench-python from a copy of its sources there (pip
# builds in the source folder), the C call from the gcc Release build's cryptor_bench.
BENCH_GOALS += python
PYTHON_PACKAGE_SOURCES = CMakeLists.txt base capi cryptor digest include tea python
bench-python:
	$(call bench_build,bench-gcc,-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++,cryptor_bench)
	rm -rf build/bench-python && mkdir -p build/bench-python/src
	tar -cf - --exclude=python/build --exclude='*.egg-info' --exclude=__pycache__ \
	  $(PYTHON_PACKAGE_SOURCES) | tar -C build/bench-python/src -xf -
	$(PYTHON) -m venv --system-site-packages build/bench-python/venv
	PIP_DISABLE_PIP_VERSION_CHECK=1 build/bench-python/venv/bin/pip install -q --no-build-isolation \
	  --no-deps --no-index --no-cache-dir build/bench-python/src/python
	build/bench-python/venv/bin/python bench/python_bench.py \
	  --c-bench build/bench-gcc/bench/cryptor_bench --out $(BENCH_OUT) $(BENCH_PIN)

# bench-dask: the re-keying job of python/examples/rekey.py on LocalClusters of 1 and 4 workers
# (bench/dask_bench.py, goals-dask.json), over the venv that bench-python installs.
BENCH_GOALS += dask
bench-dask:
	[ -x build/bench-python/venv/bin/python ] || $(MAKE) --no-print-directory bench-python
	build/bench-python/venv/bin/python bench/dask_bench.py --out $(BENCH_OUT)

# bench-batch: the batch calls beside the loop of one-message calls over the same batch, on one
# pinned core (bench/batch_speed.py, goals-batch.json), on the gcc Release build.
BENCH_GOALS += batch
bench-batch:
	$(call bench_build,bench-gcc,-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++,cryptor_batch_bench)
	$(PYTHON) bench/batch_speed.py --bench build/bench-gcc/bench/cryptor_batch_bench --out $(BENCH_OUT) \
	  $(BENCH_PIN)

bench-arm:
	bench/fetch_arm_peers.sh build/arm-peers
	$(call bench_build,bench-arm-gcc,-DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.toolchain.cmake $(BENCH_ARM_O2),cryptor_insn_driver)
	$(call bench_build,bench-arm-clang,-DCMAKE_TOOLCHAIN_FILE=cmake/armv7a-linux-gnueabi-clang.toolchain.cmake -DCRYPTOR_CLANG_VERSION=14 $(BENCH_ARM_O2),cryptor_insn_driver)
	$(call bench_build,bench-arm-clang19,-DCMAKE_TOOLCHAIN_FILE=cmake/armv7a-linux-gnueabi-clang.toolchain.cmake -DCRYPTOR_CLANG_VERSION=19 $(BENCH_ARM_O2),cryptor_insn_driver)
	$(MAKE) --no-print-directory bench-armhf-peers
	$(PYTHON) bench/arm_count.py --out $(BENCH_OUT) --peer-root build/arm-peers --jobs 4 \
	  --peer openssl-sha1@default=build/bench-armhf-peers/cryptor_openssl_driver \
	  --peer openssl-sha256@default=build/bench-armhf-peers/cryptor_openssl_driver \
	  --peer libdeflate-crc32@default=build/bench-armhf-peers/cryptor_peer_driver \
	  gcc=build/bench-arm-gcc clang=build/bench-arm-clang clang19=build/bench-arm-clang19
	$(MAKE) --no-print-directory bench-arm64

# bench-armhf-peers: the peers' ARMv8 code for 32-bit ARM, Debian's armhf OpenSSL and libdeflate
# (unpacked into build/armhf-peers), which the softfp driver cannot link: each in a C driver of
# its own (bench/openssl_driver.c, bench/peer_driver.c) built with the armhf compiler.
ARMHF_PEERS = build/armhf-peers
ARMHF_LIB = $(ARMHF_PEERS)/usr/lib/arm-linux-gnueabihf
ARMHF_CC = arm-linux-gnueabihf-gcc -std=c11 -O2 -Wall -Wextra -Werror -static -I$(ARMHF_PEERS)/usr/include \
           -I$(ARMHF_PEERS)/usr/include/arm-linux-gnueabihf
bench-armhf-peers:
	bench/fetch_arm_peers.sh $(ARMHF_PEERS) armhf libssl3 libssl-dev libdeflate-dev
	mkdir -p build/bench-armhf-peers
	$(ARMHF_CC) bench/openssl_driver.c $(ARMHF_LIB)/libcrypto.a -lpthread -ldl -latomic \
	  -o build/bench-armhf-peers/cryptor_openssl_driver 2>build/bench-armhf-peers/link.log
	$(ARMHF_CC) bench/peer_driver.c $(ARMHF_LIB)/libdeflate.a -o build/bench-armhf-peers/cryptor_peer_driver

# bench-arm64: the AArch64 counts beside Debian's arm64 OpenSSL, zlib and libdeflate
# (build/arm64-peers, linked into the driver).
bench-arm64:
	bench/fetch_arm_peers.sh build/arm64-peers arm64 libssl3 libssl-dev zlib1g zlib1g-dev libdeflate-dev
	$(call bench_build,bench-arm64-gcc,-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.toolchain.cmake $(BENCH_ARM64_O2),cryptor_insn_driver)
	$(call bench_build,bench-arm64-clang19,-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu-clang.toolchain.cmake -DCRYPTOR_CLANG_VERSION=19 $(BENCH_ARM64_O2),cryptor_insn_driver)
	$(PYTHON) bench/arm_count.py --out $(BENCH_OUT) --arch arm64 --peer-root build/arm64-peers --jobs 4 \
	  gcc=build/bench-arm64-gcc clang19=build/bench-arm64-clang19

clean:
	rm -rf build
