# Quick start: `make run` shows the demo, `make test` runs every test.
BUILD := build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
MAKEFLAGS += --no-print-directory
export BUILD JOBS FUZZ_SECONDS

# The demo's own build: without the tests and benchmarks, so it needs neither GoogleTest nor
# Google Benchmark.
CONFIGURE := cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo --log-level=WARNING

.PHONY: all deps test-deps build run test bench clean

all: build

deps:
	@bash scripts/install-deps

test-deps:
	@bash scripts/install-deps --test

build: deps
	@$(CONFIGURE) -DSPINCLOUD_TESTS=OFF -DSPINCLOUD_BENCHMARKS=OFF
	@cmake --build $(BUILD) -j $(JOBS) --target spincloud spincloud-capture

run: build
	./$(BUILD)/spincloud

# Every test in the default build and under AddressSanitizer and UBSan; the picture tests also
# in a plain scalar build and in one whose long double is a double, as on other processors;
# a build with no optional part; then each fuzzer for FUZZ_SECONDS. Ends on one summary line.
test: test-deps
	@bash scripts/run-tests

bench: test-deps
	@$(CONFIGURE) -DSPINCLOUD_TESTS=OFF -DSPINCLOUD_BENCHMARKS=ON
	@cmake --build $(BUILD) -j $(JOBS) --target spincloud-bench
	./$(BUILD)/spincloud-bench

clean:
	rm -rf $(BUILD)
