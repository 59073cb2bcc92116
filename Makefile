# Quick start: `make run` shows the demo, `make test` runs every test.
BUILD := build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# Where `make install` puts the programs; DESTDIR, if given, is put before it.
PREFIX ?= /usr/local
MAKEFLAGS += --no-print-directory
export BUILD JOBS FUZZ_SECONDS

# The demo's own build: without the tests and benchmarks, so it needs neither GoogleTest nor
# Google Benchmark.
CONFIGURE := cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo --log-level=WARNING

.PHONY: all deps web-deps test-deps build web run test test-web bench clean install uninstall deb cross test-package \
	test-cross windows test-windows

all: build

deps:
	@bash scripts/install-deps

web-deps:
	@bash scripts/install-deps --web

test-deps:
	@bash scripts/install-deps --test

build: deps
	@$(CONFIGURE) -DSPINCLOUD_TESTS=OFF -DSPINCLOUD_BENCHMARKS=OFF
	@cmake --build $(BUILD) -j $(JOBS) --target spincloud spincloud-capture

# The demo as one web page, build/web/spincloud.html, and the capture tool for Node. Debian's
# emscripten runs its tools with Node and finds their modules in /usr/share/nodejs.
export NODE_PATH := /usr/share/nodejs
WEB_OPTIONS := -DSPINCLOUD_WINDOW=OFF -DSPINCLOUD_TERMINAL=OFF -DSPINCLOUD_TESTS=OFF -DSPINCLOUD_BENCHMARKS=OFF
web: web-deps
	@emcmake cmake -S . -B $(BUILD)/web -DCMAKE_BUILD_TYPE=Release --log-level=WARNING $(WEB_OPTIONS)
	@cmake --build $(BUILD)/web -j $(JOBS)

run: build
	./$(BUILD)/spincloud

# Every test in the default build and under AddressSanitizer and UBSan; the picture tests also
# in a plain scalar build and in one whose long double is a double, as on other processors;
# a build with no optional part; then each fuzzer for FUZZ_SECONDS. Ends on one summary line.
test: test-deps
	@bash scripts/run-tests

# The web page's tests alone: the WebAssembly capture tool against the native one, and the page
# in headless chromium.
test-web: test-deps web build
	@cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	node --test --test-concurrency=1 tests/web/

install: deps
	@$(CONFIGURE) -DSPINCLOUD_TESTS=OFF -DSPINCLOUD_BENCHMARKS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	@cmake --build $(BUILD) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)

# Removes every file the last `make install` put in place (listed in $(BUILD)/install_manifest.txt),
# under the same DESTDIR.
uninstall:
	DESTDIR=$(DESTDIR) cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/uninstall.cmake

# The Debian package, $(BUILD)/spincloud_<version>_<arch>.deb, built for /usr in $(BUILD)/deb.
deb: deps
	@cmake -S . -B $(BUILD)/deb -DCMAKE_BUILD_TYPE=RelWithDebInfo --log-level=WARNING -DCMAKE_INSTALL_PREFIX=/usr \
		-DSPINCLOUD_TESTS=OFF -DSPINCLOUD_BENCHMARKS=OFF -DSPINCLOUD_VIDEO=OFF
	@cmake --build $(BUILD)/deb -j $(JOBS)
	cd $(BUILD)/deb && cpack -G DEB
	cp $(BUILD)/deb/spincloud_*.deb $(BUILD)/

# spincloud-capture for arm64 and riscv64, in $(BUILD)/cross/aarch64 and $(BUILD)/cross/riscv64.
# Raw output only: Debian has no riscv64 libpng or giflib for this release's multiarch.
cross: test-deps
	@for arch in aarch64 riscv64; do \
		cmake -S . -B $(BUILD)/cross/$$arch -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$$arch.cmake --log-level=WARNING \
			-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPINCLOUD_WINDOW=OFF -DSPINCLOUD_TESTS=OFF -DSPINCLOUD_BENCHMARKS=OFF \
			-DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON && \
		cmake --build $(BUILD)/cross/$$arch -j $(JOBS) --target spincloud spincloud-capture || exit 1; \
	done

# The native Windows programs, built with Debian's MinGW-w64 in $(BUILD)/windows, and the zip for
# Windows users, $(BUILD)/spincloud-<version>-windows-x86_64.zip. Only zlib is there for MinGW,
# so it records raw, Y4M, PNG and APNG.
windows: test-deps
	@cmake -S . -B $(BUILD)/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake --log-level=WARNING \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPINCLOUD_TESTS=OFF -DSPINCLOUD_BENCHMARKS=OFF \
		-DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON
	@cmake --build $(BUILD)/windows -j $(JOBS) --target windows-zip
	cp $(BUILD)/windows/spincloud-*-windows-x86_64.zip $(BUILD)/

# The package in a throw-away Debian root, and the cross builds under qemu and Wine (make test runs
# both; test-windows the Windows build's alone).
test-package: test-deps deb
	@$(CONFIGURE) -DSPINCLOUD_TESTS=ON
	@cmake --build $(BUILD) -j $(JOBS) --target package_tests
	cd $(BUILD) && ctest --output-on-failure -L package
test-cross: cross windows
	@$(CONFIGURE) -DSPINCLOUD_TESTS=ON
	@cmake --build $(BUILD) -j $(JOBS) --target cross_tests windows_tests
	cd $(BUILD) && ctest --output-on-failure -L cross

# The Windows programs under Wine, in private X servers (make test runs these too).
test-windows: windows
	@$(CONFIGURE) -DSPINCLOUD_TESTS=ON
	@cmake --build $(BUILD) -j $(JOBS) --target windows_tests
	cd $(BUILD) && ctest --output-on-failure -L cross -R '^(Windows|WineWindowTest|WinePrefix)[.]'

bench: test-deps
	@$(CONFIGURE) -DSPINCLOUD_TESTS=OFF -DSPINCLOUD_BENCHMARKS=ON
	@cmake --build $(BUILD) -j $(JOBS) --target spincloud-bench
	./$(BUILD)/spincloud-bench

clean:
	rm -rf $(BUILD)
