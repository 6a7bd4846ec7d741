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
#   fuzz      clang, libFuzzer + ASan + UBSan: each fuzz target over its seeds
#             and regression inputs, then 20 s of fuzzing (rule fuzz-test;
#             make fuzz runs the same targets for FUZZ_SECONDS each)

JOBS ?= $(shell nproc)
CMAKE ?= cmake
CTEST = ctest --output-on-failure -j $(JOBS)
SANITIZE_KEY = sanitizer build key

PACKAGES = cmake make g++ pkgconf libgtest-dev libgmock-dev googletest libbenchmark-dev \
           libssl-dev zlib1g-dev valgrind openjdk-17-jdk-headless junit5 \
           g++-arm-linux-gnueabi qemu-user libcli11-dev python3 openssl clang-14 libclang-rt-14-dev

.PHONY: test demo deps host sanitize valgrind arm arm-sanitize fuzz-build fuzz-test fuzz clean

test: deps
	$(MAKE) host sanitize valgrind arm arm-sanitize fuzz-test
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
	$(call configure,valgrind,-UCMAKE_CROSSCOMPILING_EMULATOR)
	cmake/run_memcheck.sh build/valgrind --output-on-failure -j $(JOBS) -L unit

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

demo: deps
	$(CMAKE) -S . -B build/host -DCRYPTOR_WERROR=ON
	$(CMAKE) --build build/host -j $(JOBS) --target cryptor cryptor_demo cryptor_cli
	cd build/host && java -Djava.library.path=bridge -cp java/ostyx.jar:java/ostyx-demo.jar \
	  com.vantrel.ostyx.demo.OstyxDemo "$(MESSAGE)"
	@printf '%s' "$(or $(MESSAGE),Hello from libcryptor!)" | \
	  build/host/cli/cryptor encrypt --default-key --out hex | sed 's/^/command:    /'

clean:
	rm -rf build
