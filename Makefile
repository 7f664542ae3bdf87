# make run      build, then the loader on the simulated box
# make run-station  build, then the station window on three simulated boxes
# make test     build, then every test (with the sanitizer builds of the core,
#               short fuzz runs and the Windows programs under wine)
# make fuzz     every fuzz target for FUZZ_SECONDS (60) each, then the
#               executions of each
# make stress   the cancel stress test, long (STRESS_CANCELS cancels, 1000 by
#               default), under ThreadSanitizer
# make windows  the Windows programs (cartloader.exe, cartloader-cli.exe and
#               their tests), the installer and the zip in build-win,
#               cross-compiled with mingw-w64
# make package  build/cartloader_<version>_amd64.deb (CPack)
# make test-vm  cartloader-cli in a QEMU guest on the kernel's 8250 and FTDI
#               drivers (tests/vm; part of make test)
# Each installs the Debian packages that are missing first (as root), or
# says which command does it.

BUILD      ?= build
TSAN_BUILD ?= build-tsan
ASAN_BUILD ?= build-asan
FUZZ_SECONDS ?= 60
WIN_BUILD  ?= build-win
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

# Every build is a preset of CMakePresets.json: Ninja, and ccache in front of
# each compiler (its cache is outside the tree, ~/.cache/ccache, so a later
# build on this machine, in any clone, takes what an earlier one compiled).
BUILD_DEBS := cmake make ninja-build ccache
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

DEBS := $(BUILD_DEBS) g++ pkg-config libgtest-dev \
        qt6-base-dev qt6-base-dev-tools libgl-dev fonts-noto-cjk xvfb xauth python3 \
        qt6-l10n-tools qt6-translations-l10n
# Header-only libraries, copied into each build tree at configure time
# (cmake/ThirdPartyHeaders.cmake): CLI11 parses the programs' options, and the
# station's report is JSON.
THIRD_PARTY_DEBS := libcli11-dev nlohmann-json3-dev
DEBS += $(THIRD_PARTY_DEBS)
# The AddressSanitizer + UndefinedBehaviorSanitizer build and the fuzz targets:
# clang and its runtimes (libFuzzer among them).
ASAN_DEBS := $(BUILD_DEBS) clang-14 libclang-rt-14-dev libgtest-dev libssl-dev $(THIRD_PARTY_DEBS)
# The package: man pages from --help (the Chinese ones in a zh_CN.UTF-8
# locale made from the sources in locales), dependencies from the binaries
# (dpkg-shlibdeps, which CPack finds the binaries for with file), and the
# checks of make test.
DEBS += help2man locales dpkg-dev file lintian desktop-file-utils
# The network ports' tests: Debian's serial device server in front of the
# simulated boxes.
DEBS += ser2net
# TLS for the network ports (OpenSSL), and socat, a TLS server that requires
# client certificates in front of ser2net in the tests.
DEBS += libssl-dev socat openssl
# The Windows leg: the cross compiler, GoogleTest's sources to build with it,
# wine to run the programs, python3 to draw the window program's icon and NSIS
# for the installer, osslsigncode to sign them (and openssl for the signing
# test's certificates). (Not fonts-wine: with it every window program under wine
# takes some 20 s longer to start and end, measured here; without it only the
# close box of the frames wine draws shows a letter instead of its cross.)
WIN_DEBS := $(BUILD_DEBS) g++-mingw-w64-x86-64-posix googletest wine64 wine python3 nsis osslsigncode openssl \
            $(THIRD_PARTY_DEBS)
# The VM leg: QEMU without KVM, the distribution kernel and its modules, a
# static busybox for the guest, cpio for its initramfs.
VM_DEBS := qemu-system-x86 linux-image-amd64 busybox-static cpio python3

.PHONY: all deps deps-asan deps-windows deps-vm test-vm install-debs build run run-station test test-tsan tsan-build \
        stress test-asan asan-build fuzz windows test-windows bench package screenshot clean

all: build

deps:
	@$(MAKE) --no-print-directory install-debs PACKAGES="$(DEBS)"

deps-asan:
	@$(MAKE) --no-print-directory install-debs PACKAGES="$(ASAN_DEBS)"

deps-windows:
	@$(MAKE) --no-print-directory install-debs PACKAGES="$(WIN_DEBS)"

deps-vm:
	@$(MAKE) --no-print-directory install-debs PACKAGES="$(VM_DEBS)"

install-debs:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	  else \
	    echo "Missing packages; install them with:"; \
	    echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends$$missing"; \
	    exit 1; \
	  fi; \
	fi

build: deps
	cmake --preset default -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@BUILD=$(BUILD) sh sim/run-demo.sh

run-station: build
	@BUILD=$(BUILD) sh sim/run-station-demo.sh

# The four builds first, one after the other (each keeps both cores busy);
# then every suite in one ctest run of the Linux build, which keeps JOBS of
# them going side by side, the longest first: the sanitizer builds' suites,
# the Windows programs under wine, the QEMU guest and the Linux suites.
test: build tsan-build asan-build windows deps-vm
	cmake -S . -B $(BUILD) -DCARTLOADER_WINDOWS_BUILD=$(abspath $(WIN_BUILD)) \
	  -DCARTLOADER_TSAN_BUILD=$(abspath $(TSAN_BUILD)) -DCARTLOADER_ASAN_BUILD=$(abspath $(ASAN_BUILD))
	cmake --build $(BUILD) -j $(JOBS) --target wine_tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# cartloader-cli in a QEMU guest (TCG) on the distribution kernel's 8250 UART
# and FTDI (ftdi_sio) drivers, the simulated boxes on this machine behind
# QEMU chardevs (tests/vm).
test-vm: build deps-vm
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L vm

# The core and the simulated box, built with ThreadSanitizer (Qt is not
# instrumented, so this build leaves it out): the whole core suite, once with
# the fixture's boxes on pseudo-terminals and once on the in-process line. Any
# report fails the run.
TSAN_ENV := TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
STRESS_CANCELS ?= 1000

tsan-build: deps
	cmake --preset tsan -B $(TSAN_BUILD)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target core_tests

test-tsan: tsan-build
	$(TSAN_ENV) CARTLOADER_TEST_LINK=pty $(TSAN_BUILD)/tests/core_tests
	$(TSAN_ENV) CARTLOADER_TEST_LINK=in-process $(TSAN_BUILD)/tests/core_tests

# Downloads and uploads cancelled at random moments; prints how many ran and
# the seed (CARTLOADER_STRESS_SEED=... repeats a run).
stress: tsan-build
	$(TSAN_ENV) CARTLOADER_STRESS_CANCELS=$(STRESS_CANCELS) \
	  $(TSAN_BUILD)/tests/core_tests --gtest_filter='CancelStressTest.*'

# The core, the simulated box and the command line built by clang with
# AddressSanitizer and UndefinedBehaviorSanitizer (every report fatal), with
# poisoned padding between the fields of our classes (cmake/asan-ignore.txt)
# and libFuzzer's coverage hooks; then the whole core suite (twice, as in the
# main build: the boxes on pseudo-terminals and on the in-process line), the
# command line's suite and a short run of each fuzz target (tests/fuzz).
asan-build: deps-asan
	cmake --preset asan -B $(ASAN_BUILD)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-asan: asan-build
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

fuzz: asan-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) sh tests/fuzz/run-fuzz.sh $(abspath $(ASAN_BUILD)) $(CURDIR)

windows: deps-windows
	cmake --preset windows -B $(WIN_BUILD)
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The Windows programs under wine, driven from the Linux build (tests/wine);
# the window's tests on an Xvfb display of their own.
test-windows: build windows
	cmake -S . -B $(BUILD) -DCARTLOADER_WINDOWS_BUILD=$(abspath $(WIN_BUILD))
	cmake --build $(BUILD) -j $(JOBS) --target wine_tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L wine

# cartloader_bench without options: tables 1-3, 6, 9 and 11 (the long shift
# of 10 000 cartridges, about 13 minutes); table 8 (bench/vm_bench.py, about
# 3 minutes) boots the VM leg's guest.
bench: build deps-vm
	$(BUILD)/bench/cartloader_bench
	python3 bench/vm_bench.py --build $(BUILD) --cli $(BUILD)/cartloader-cli \
	  --tool $(BUILD)/tests/vm/vm_tty --sim $(BUILD)/cartbox-sim

package: build
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/cartloader_*_amd64.deb

# res/screenshot.png, the window as the README shows it (under Xvfb).
screenshot: build
	sh res/make_screenshot.sh $(BUILD) res/screenshot.png

clean:
	rm -rf $(BUILD) $(TSAN_BUILD) $(ASAN_BUILD) $(WIN_BUILD)
