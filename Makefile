# Quick start: `make run` shows the demo, `make check` runs the default build's tests, `make test`
# every test. The configurations are the presets of CMakePresets.json, each in a folder of build/.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# The demo's build folder (the release preset's), which `make install` installs from.
BUILD ?= build
# Where `make install` puts the programs; DESTDIR, if given, is put before it.
PREFIX ?= /usr/local
MAKEFLAGS += --no-print-directory
export JOBS FUZZ_SECONDS
# A make value as one shell word, whatever it holds (spaces, quotes, dollars).
quote = '$(subst ','\'',$(1))'

.PHONY: all deps web-deps check-deps test-deps build web run docs check test test-web bench clean install \
	install-strip install-build uninstall deb cross windows test-package test-cross test-windows fuzz

all: build

deps:
	@bash scripts/install-deps

web-deps:
	@bash scripts/install-deps --web

check-deps:
	@bash scripts/install-deps --check

test-deps:
	@bash scripts/install-deps --test

# The demo's own build, in build/: without the tests and benchmarks, so it needs neither GoogleTest
# nor Google Benchmark. The tests build in folders of their own and never reconfigure this one.
build: deps
	@cmake --preset release -B $(call quote,$(BUILD)) --log-level=WARNING
	@cmake --build $(call quote,$(BUILD)) -j $(JOBS) --target spincloud spincloud-capture

run: build
	$(call quote,$(BUILD)/spincloud)

# Writes bgi/EGAVGA.BGI and the README's generated parts again from the program's tables
# (spincloud-docs); a test fails while they differ.
docs: build
	@cmake --build $(call quote,$(BUILD)) -j $(JOBS) --target docs

# The default build's tests alone (build/default), for the edit-test cycle: no sanitizers,
# emscripten, chromium, cross compilers or package root. Ends on the same summary line as test.
check:
	@bash scripts/run-tests --check

# Every configuration's tests, the web page's, the package's, the fuzzers' fixed runs and make
# check in a root of the other Debian release, ending on one summary line. Installs what they
# need first (scripts/install-deps --test).
test:
	@bash scripts/run-tests

# The demo as one web page, build/web/spincloud.html, and the capture tool for Node.
web: web-deps
	@cmake --preset web --log-level=WARNING
	@cmake --build --preset web -j $(JOBS)

# The web page's tests alone, under Debian's Node (/usr/bin/node): the WebAssembly capture tool
# against the native one, and the page in headless chromium.
test-web: test-deps web build
	@cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	/usr/bin/node --test --test-concurrency=1 tests/web/

# Into PREFIX (under DESTDIR): the programs as built, with their debugging information;
# install-strip strips them, as a package has them (0.2 MB rather than 4.5 MB each).
install: install-build
	DESTDIR=$(call quote,$(DESTDIR)) cmake --install $(call quote,$(BUILD))
install-strip: install-build
	DESTDIR=$(call quote,$(DESTDIR)) cmake --install $(call quote,$(BUILD)) --strip
install-build: deps
	@cmake --preset release -B $(call quote,$(BUILD)) --log-level=WARNING -DCMAKE_INSTALL_PREFIX=$(call quote,$(PREFIX))
	@cmake --build $(call quote,$(BUILD)) -j $(JOBS)

# Removes every file the last `make install` put in place (listed in build/install_manifest.txt),
# under the same DESTDIR.
uninstall:
	DESTDIR=$(call quote,$(DESTDIR)) cmake -DMANIFEST=$(call quote,$(BUILD)/install_manifest.txt) -P cmake/uninstall.cmake

# The Debian package, build/spincloud_<version>_<arch>.deb, built for /usr in build/deb with
# Debian's build flags. Its files' times are SOURCE_DATE_EPOCH, by default the last commit's, so
# two builds of one commit are the same bytes. SPINCLOUD_MAINTAINER names the maintainer.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
deb: deps
	@SOURCE_DATE_EPOCH=$(call quote,$(SOURCE_DATE_EPOCH)) cmake --preset deb --log-level=WARNING \
		$(if $(SPINCLOUD_MAINTAINER),-DSPINCLOUD_MAINTAINER=$(call quote,$(SPINCLOUD_MAINTAINER)))
	@cmake --build --preset deb -j $(JOBS)
	SOURCE_DATE_EPOCH=$(call quote,$(SOURCE_DATE_EPOCH)) cpack --preset deb
	cp build/deb/spincloud_*.deb build/

# spincloud-capture for arm64 and riscv64, in build/cross/aarch64 and build/cross/riscv64.
# Raw output only: Debian has no riscv64 libpng or giflib for this release's multiarch.
cross: test-deps
	@for arch in aarch64 riscv64; do \
		cmake --preset $$arch --log-level=WARNING && cmake --build --preset $$arch -j $(JOBS) || exit 1; \
	done

# The native Windows programs, built with Debian's MinGW-w64 in build/windows, and the zip for
# Windows users, build/spincloud-<version>-windows-x86_64.zip. Only zlib is there for MinGW-w64,
# so they record raw, Y4M, PNG and APNG.
windows: test-deps
	@cmake --preset windows --log-level=WARNING
	@cmake --build --preset windows -j $(JOBS)
	cp build/windows/spincloud-*-windows-x86_64.zip build/

# The package in a throw-away Debian root, and the cross builds under qemu and the Windows build
# under Wine (make test runs them all; test-windows the Windows build's alone).
test-package: test-deps deb
	@cmake --preset default --log-level=WARNING
	@cmake --build --preset default -j $(JOBS) --target package_tests
	ctest --preset package
test-cross: cross windows
	@cmake --preset default --log-level=WARNING
	@cmake --build --preset default -j $(JOBS) --target cross_tests windows_tests
	ctest --preset cross
test-windows: windows
	@cmake --preset default --log-level=WARNING
	@cmake --build --preset default -j $(JOBS) --target windows_tests
	ctest --preset windows

# Each fuzzer searching from a new seed for FUZZ_SECONDS, one after another; what they find
# stays in build/fuzz/fuzz/corpus/ for the next time, a crash in build/fuzz/fuzz/crash-*.
fuzz: test-deps
	@cmake --preset fuzz --log-level=WARNING -DFUZZ_SECONDS=$(call quote,$(FUZZ_SECONDS))
	@cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz-explore

bench: test-deps
	@cmake --preset default --log-level=WARNING
	@cmake --build --preset default -j $(JOBS) --target spincloud-bench
	./build/default/spincloud-bench

clean:
	rm -rf build
