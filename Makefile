# Short commands over CMake. Binaries land in build/.
BUILD    := build
JOBS     := $(shell nproc 2>/dev/null || echo 2)
CMAKE    := cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
SETUP_OK := $(BUILD)/.setup-done
# The version is written once, in project(VERSION) of CMakeLists.txt.
VERSION_NOW := $(shell sed -n -E 's/^project.Orvella VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
# Packages carry the time of the last commit, not of the build.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null || echo 0)
export SOURCE_DATE_EPOCH
# Extra cmake arguments for every build (a compiler launcher, say).
CMAKE_ARGS ?=

.PHONY: setup build demo check package package-reproducible windows windows-check windows-package \
        release bench fuzz screenshots clean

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
check: build package
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASANBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELLA_SANITIZE=ON
	cmake --build $(ASANBUILD) -j $(JOBS)
	cd $(ASANBUILD) && ctest --output-on-failure -j $(JOBS)

# The Debian package, build/orvella_<version>_amd64.deb, from a build of its
# own: no tests, the online update off (the package manager updates it),
# hardened as Debian builds its packages, and no build folder named in the
# binaries (the translators' caption dump, hidden in this build, would go
# to the build folder otherwise).
PKGBUILD ?= build-package
DEB      := orvella_$(VERSION_NOW)_amd64.deb
PACKAGE_CXXFLAGS := -fstack-protector-strong -D_FORTIFY_SOURCE=2 -ffile-prefix-map=$(CURDIR)=.
package: setup
	cmake -S . -B $(PKGBUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DORVELLA_TESTS=OFF -DORVELLA_UPDATE_URL= \
	      -DORVELLA_DUMP_FOLDER:STRING=. -DCMAKE_CXX_FLAGS="$(PACKAGE_CXXFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now" \
	      $(CMAKE_ARGS)
	cmake --build $(PKGBUILD) -j $(JOBS)
	rm -f $(PKGBUILD)/$(DEB)
	cd $(PKGBUILD) && cpack -G DEB
	mkdir -p $(BUILD) && cp $(PKGBUILD)/$(DEB) $(BUILD)/$(DEB)
	@echo "package: $(BUILD)/$(DEB)"

# Two package builds of this commit in two folders give the same bytes.
package-reproducible: setup
	scripts/package-reproducible.sh

# The Windows program, cross-built with mingw-w64 into build-windows/.
WINBUILD := build-windows
windows: setup
	scripts/setup.sh windows
	cmake -S . -B $(WINBUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake $(CMAKE_ARGS)
	cmake --build $(WINBUILD) -j $(JOBS)

# The setup (NSIS) and the portable zip:
# build-windows/Orvella-<version>-setup.exe and -portable.zip.
windows-package: windows
	cmake --build $(WINBUILD) --target windows-package

# Its tests under wine, its output compared with the Linux build's, and the
# setup installed and removed.
windows-check: build windows-package
	scripts/windows-check.sh

# A release from one version number into release/VERSION/: the .deb, the
# setup, the zip and SHA256SUMS; with the maintainer's minisign key also the
# signed update for the server and SHA256SUMS.minisig.
#   make release VERSION=1.5.0.17 [UPDATE_KEY=sec UPDATE_PUBKEY=pub [UPDATE_URL=https://…/]]
release: setup
	scripts/setup.sh windows
	scripts/release.sh "$(VERSION)" "$(UPDATE_KEY)" "$(UPDATE_PUBKEY)" "$(UPDATE_URL)"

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
	rm -rf $(BUILD) build-fuzz $(WINBUILD) $(PKGBUILD)
