# Quick start: `make run` shows the demo, `make test` runs every test.
BUILD := build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
MAKEFLAGS += --no-print-directory
export BUILD JOBS FUZZ_SECONDS

# The demo's own build: without the tests and benchmarks, so it needs neither GoogleTest nor
# Google Benchmark.
CONFIGURE := cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo --log-level=WARNING

.PHONY: all deps web-deps test-deps build web run test test-web bench clean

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
	node --test tests/web/

bench: test-deps
	@$(CONFIGURE) -DSPINCLOUD_TESTS=OFF -DSPINCLOUD_BENCHMARKS=ON
	@cmake --build $(BUILD) -j $(JOBS) --target spincloud-bench
	./$(BUILD)/spincloud-bench

clean:
	rm -rf $(BUILD)
