# Short commands over CMake. Binaries land in build/.
BUILD    := build
JOBS     := $(shell nproc 2>/dev/null || echo 2)
CMAKE    := cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
SETUP_OK := $(BUILD)/.setup-done

.PHONY: setup build demo check windows windows-check bench fuzz screenshots clean

setup: $(SETUP_OK)
$(SETUP_OK): scripts/setup.sh
	scripts/setup.sh
	mkdir -p $(BUILD) && touch $@

build: setup
	$(CMAKE)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	scripts/demo.sh

# The tests, then all of them again built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a folder of their own: a lifetime fault fails
# a test instead of passing by luck.
ASANBUILD := build-asan
check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASANBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELLA_SANITIZE=ON
	cmake --build $(ASANBUILD) -j $(JOBS)
	cd $(ASANBUILD) && ctest --output-on-failure -j $(JOBS)

# The Windows program, cross-built with mingw-w64 into build-windows/.
WINBUILD := build-windows
windows: setup
	scripts/setup.sh windows
	cmake -S . -B $(WINBUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build $(WINBUILD) -j $(JOBS)

# Its tests under wine, and its output compared with the Linux build's.
windows-check: build windows
	scripts/windows-check.sh

bench: setup
	$(CMAKE) -DORVELLA_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/orvella_carver_bench
	bench/run.sh

fuzz: setup
	scripts/setup.sh fuzz
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DORVELLA_FUZZ=ON -DORVELLA_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)

screenshots: build
	cmake --build $(BUILD) --target orvella-screenshots
	QT_QPA_PLATFORM=offscreen $(BUILD)/app/orvella-screenshots docs/screenshots

clean:
	rm -rf $(BUILD) build-fuzz $(WINBUILD)
