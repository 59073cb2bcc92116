# Quick start: `make run` shows the demo, `make test` runs every test.
BUILD := build
JOBS ?= $(shell nproc)
# The tests that compare pictures, for the builds that differ only in how they compute them.
FRAME_TESTS := Capture|DrawModel|Extended|Projection|Shape|Tables
FRAME_TARGETS := geometry_tests program_tests spincloud-capture
FUZZ_SECONDS ?= 60
# Where `make install` puts the programs; DESTDIR, if given, is put before it.
PREFIX ?= /usr/local

.PHONY: all deps test-deps build run test bench clean install uninstall deb test-package

all: build

deps:
	@bash scripts/install-deps

test-deps:
	@bash scripts/install-deps --test

$(BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/spincloud

# Every test in the default build and under AddressSanitizer and UBSan; the picture tests also
# in a plain scalar build and in one whose long double is a double, as on other processors;
# then each fuzzer for FUZZ_SECONDS.
test: test-deps build
	cmake -S . -B $(BUILD)/sanitize -DCMAKE_BUILD_TYPE=Debug -DSPINCLOUD_SANITIZE=ON
	cmake --build $(BUILD)/sanitize -j $(JOBS)
	cmake -S . -B $(BUILD)/scalar -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPINCLOUD_SIMD=OFF
	cmake --build $(BUILD)/scalar -j $(JOBS) --target $(FRAME_TARGETS)
	cmake -S . -B $(BUILD)/no-long-double -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-mlong-double-64
	cmake --build $(BUILD)/no-long-double -j $(JOBS) --target $(FRAME_TARGETS)
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/fuzz -DSPINCLOUD_FUZZ=ON -DFUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	cd $(BUILD)/fuzz && ctest --output-on-failure -j 3
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD)/sanitize && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD)/scalar && ctest --output-on-failure -j $(JOBS) -R '$(FRAME_TESTS)'
	cd $(BUILD)/no-long-double && ctest --output-on-failure -j $(JOBS) -R '$(FRAME_TESTS)'

install: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)

# Removes every file the last `make install` put in place (listed in $(BUILD)/install_manifest.txt),
# under the same DESTDIR.
uninstall:
	DESTDIR=$(DESTDIR) cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/uninstall.cmake

# The Debian package, $(BUILD)/spincloud_<version>_<arch>.deb, built for /usr in $(BUILD)/deb.
deb: deps
	cmake -S . -B $(BUILD)/deb -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(BUILD)/deb -j $(JOBS)
	cd $(BUILD)/deb && cpack -G DEB
	cp $(BUILD)/deb/spincloud_*.deb $(BUILD)/

# The package in a throw-away Debian root: installed, started under Xvfb, removed without a trace.
test-package: test-deps build deb
	cd $(BUILD) && ctest --output-on-failure -L package

bench: build
	./$(BUILD)/spincloud-bench

clean:
	rm -rf $(BUILD)
