# make test: every suite in every configuration, from a fresh Debian machine.
# make demo: build the library and round-trip a message through it from Java.
#
# Configurations, each in build/<name>:
#   host      gcc, warnings as errors: unit, layout and JVM suites
#   sanitize  ASan + UBSan and another default key: the same suites
#   valgrind  the unit suites under valgrind
#   arm       32-bit ARM (armeabi-v7a calling convention) under qemu-arm,
#             the JVM suite in an ARM JVM
#   arm-sanitize  the same with ASan + UBSan
#
# make bench (not part of make test): Release benchmarks with gcc and clang
# beside their peers, ARM instruction counts; writes docs/benchmarks.md and
# docs/throughput.png.

JOBS ?= $(shell nproc)
CMAKE ?= cmake
CTEST = ctest --output-on-failure -j $(JOBS)
SANITIZE_KEY = sanitizer build key

PACKAGES = cmake make g++ libgtest-dev libgmock-dev googletest libbenchmark-dev \
           libssl-dev zlib1g-dev valgrind openjdk-17-jdk-headless junit5 \
           g++-arm-linux-gnueabi qemu-user
# make bench
PACKAGES += clang lld python3 python3-matplotlib

.PHONY: test demo deps host sanitize valgrind arm arm-sanitize bench bench-arm clean

test: deps
	$(MAKE) host sanitize valgrind arm arm-sanitize
	@echo "make test: every configuration passed"

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:" $$missing; \
	    apt-get update -q && DEBIAN_FRONTEND=noninteractive \
	      apt-get install -y -q --no-install-recommends $$missing; \
	  else \
	    echo "missing packages; run as root:"; \
	    echo "  apt-get install -y --no-install-recommends" $$missing; \
	    exit 1; \
	  fi; \
	fi

# configure(dir, flags...)
define configure
	$(CMAKE) -S . -B build/$(1) -DCRYPTOR_WERROR=ON $(2)
	$(CMAKE) --build build/$(1) -j $(JOBS)
endef

host:
	$(call configure,host,)
	cd build/host && $(CTEST)

sanitize:
	$(call configure,sanitize,-DCRYPTOR_SANITIZE=ON "-DCRYPTOR_DEFAULT_KEY=$(SANITIZE_KEY)")
	cd build/sanitize && $(CTEST)

valgrind:
	$(call configure,valgrind,"-DCMAKE_CROSSCOMPILING_EMULATOR=valgrind;-q;--error-exitcode=99;--leak-check=full;--errors-for-leak-kinds=definite")
	cd build/valgrind && $(CTEST) -L unit

ARM = -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.toolchain.cmake
# Debian's 32-bit ARM (armel, softfp) JVM, unpacked once and reused: it loads
# the same ARM build of the library that the unit suites test.
ARM_JVM = $(CURDIR)/build/arm-jvm
ARM_JAVA = qemu-arm;-L;$(ARM_JVM);$(ARM_JVM)/usr/lib/jvm/java-17-openjdk-armel/bin/java

arm:
	cmake/fetch_arm_jvm.sh $(ARM_JVM)
	$(call configure,arm,$(ARM) "-DCRYPTOR_JUNIT_JAVA=$(ARM_JAVA)")
	cd build/arm && $(CTEST)

arm-sanitize:
	$(call configure,arm-sanitize,$(ARM) -DCRYPTOR_SANITIZE=ON "-DCRYPTOR_DEFAULT_KEY=$(SANITIZE_KEY)")
	cd build/arm-sanitize && $(CTEST) -L unit

demo: deps
	$(CMAKE) -S . -B build/host -DCRYPTOR_WERROR=ON
	$(CMAKE) --build build/host -j $(JOBS) --target cryptor cryptor_demo
	cd build/host && java -Djava.library.path=bridge -cp java/ostyx.jar:java/ostyx-demo.jar \
	  com.vantrel.ostyx.demo.OstyxDemo "$(MESSAGE)"

# bench: the host benchmarks, each binary pinned to the idlest core; then,
# where the shared instruction counter is, the ARM counts of the driver in
# bench/ built with gcc and clang at -O2 (Debian's armel OpenSSL and zlib
# unpacked into build/arm-peers once); then the report.
PYTHON = /usr/bin/python3
BENCH_OUT = build/bench-results
BENCH_TARGETS = cryptor_bench cryptor_digest_bench cryptor_tea_bench
INSN_COUNT ?= $(abspath $(firstword $(wildcard ../shared/tools/insn-count)))
BENCH_ARM_O2 = "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" \
               -DCRYPTOR_BENCH_PEER_ROOT=$(CURDIR)/build/arm-peers

# bench_build(dir, flags, targets)
define bench_build
	$(CMAKE) -S . -B build/$(1) -DCMAKE_BUILD_TYPE=Release -DCRYPTOR_WERROR=ON $(2)
	$(CMAKE) --build build/$(1) -j $(JOBS) --target $(3)
endef

bench: deps
	$(call bench_build,bench-gcc,-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++,$(BENCH_TARGETS))
	$(call bench_build,bench-clang,-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++,$(BENCH_TARGETS))
	rm -rf $(BENCH_OUT)
	$(PYTHON) bench/run_host.py --out $(BENCH_OUT) --java build/bench-gcc \
	  gcc=build/bench-gcc clang=build/bench-clang
	@if [ -n "$(INSN_COUNT)" ] && [ -x "$(INSN_COUNT)" ]; then $(MAKE) --no-print-directory bench-arm; \
	else echo "make bench: no ../shared/tools/insn-count on this machine: ARM counts skipped"; fi
	$(PYTHON) bench/report.py $(BENCH_OUT) docs

bench-arm:
	bench/fetch_arm_peers.sh build/arm-peers
	$(call bench_build,bench-arm-gcc,$(ARM) $(BENCH_ARM_O2),cryptor_insn_driver)
	$(call bench_build,bench-arm-clang,-DCMAKE_TOOLCHAIN_FILE=bench/arm-clang.toolchain.cmake $(BENCH_ARM_O2),cryptor_insn_driver)
	$(PYTHON) bench/arm_count.py --out $(BENCH_OUT) --insn-count $(INSN_COUNT) \
	  --peer-root build/arm-peers --jobs 2 gcc=build/bench-arm-gcc clang=build/bench-arm-clang

clean:
	rm -rf build
