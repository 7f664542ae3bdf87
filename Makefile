# make run      build, then the loader on the simulated box
# make test     build, then every test (with the sanitizer build of the core
#               and the Windows programs under wine)
# make windows  the Windows programs (cartloader.exe, cartloader-cli.exe and
#               their tests) in build-win, cross-compiled with mingw-w64
# Each installs the Debian packages that are missing first (as root), or
# says which command does it.

BUILD      ?= build
TSAN_BUILD ?= build-tsan
WIN_BUILD  ?= build-win
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

DEBS := cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
        qt6-base-dev qt6-base-dev-tools libgl-dev fonts-noto-cjk xvfb xauth python3
# The Windows leg: the cross compiler, GoogleTest's sources to build with it,
# wine to run the programs, and python3 to draw the window program's icon.
# (Not fonts-wine: with it every window program under wine takes some 20 s
# longer to start and end, measured here; without it only the close box of
# the frames wine draws shows a letter instead of its cross.)
WIN_DEBS := cmake make g++-mingw-w64-x86-64-posix googletest wine64 wine python3

.PHONY: all deps deps-windows install-debs build run test test-tsan windows test-windows bench clean

all: build

deps:
	@$(MAKE) --no-print-directory install-debs PACKAGES="$(DEBS)"

deps-windows:
	@$(MAKE) --no-print-directory install-debs PACKAGES="$(WIN_DEBS)"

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
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@BUILD=$(BUILD) sh sim/run-demo.sh

test: build test-tsan test-windows
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE wine

# The core and the simulated box, built with ThreadSanitizer (Qt is not
# instrumented, so this build leaves it out), running the cancel and race tests
# and the in-process line's tests, then the cancel and race tests again with the
# fixture's boxes on the in-process line.
TSAN_RACES := *Cancel*:*Race*:*Thread*:LogPaneTest.*:*Upload*:DownloadTest.LogProgressAndControls

test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCARTLOADER_CORE_ONLY=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1 -g"
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target core_tests
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" $(TSAN_BUILD)/tests/core_tests \
	  --gtest_filter='$(TSAN_RACES):*InProcess*:*BoxLink*'
	CARTLOADER_TEST_LINK=in-process TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  $(TSAN_BUILD)/tests/core_tests --gtest_filter='$(TSAN_RACES)'

windows: deps-windows
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The Windows programs under wine, driven from the Linux build (tests/wine);
# the window's tests on an Xvfb display of their own.
test-windows: build windows
	cmake -S . -B $(BUILD) -DCARTLOADER_WINDOWS_BUILD=$(abspath $(WIN_BUILD))
	cmake --build $(BUILD) -j $(JOBS) --target wine_tests
	cd $(BUILD) && ctest --output-on-failure -L wine

bench: build
	$(BUILD)/bench/cartloader_bench

clean:
	rm -rf $(BUILD) $(TSAN_BUILD) $(WIN_BUILD)
