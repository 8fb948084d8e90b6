# The two entry points of the README, plus benchmarks. Everything builds with CMake/Ninja.
BUILD := build
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
CTEST := ctest --output-on-failure --timeout 600 -j$(shell n=$$(nproc); [ $$n -lt 2 ] && n=2; echo $$n)

FUZZ_RUNS := 30000
DEMO_PROFILE ?= classic

.PHONY: configure build run demo test test-sanitizers fuzz bench install deb clean

PREFIX ?= /usr/local

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD)

# Only what the program folder holds, not the tests.
run: configure
	cmake --build $(BUILD) --target program_folder
	$(BUILD)/bin/RiderIruv

# RiderIruv against the demo tablet (a simulated tablet with a dozen apps) on your adb server;
# DEMO_PROFILE=modern for a current Android tablet without the companion, nougat for an Android 7
# one, legacy for an Android 4.4 one.
demo: configure
	cmake --build $(BUILD) --target program_folder tabletsim_program test_apks storeserver_program downloadqueue
	DEMO_PROFILE=$(DEMO_PROFILE) scripts/demo-tablet $(BUILD)

# Every test, then the process-runner and platform tests again under ASan+UBSan and TSan.
test: build
	$(CTEST) --test-dir $(BUILD)
	$(MAKE) test-sanitizers
	$(MAKE) fuzz

test-sanitizers:
	cmake -S . -B $(BUILD)-asan $(CMAKE_FLAGS) -DRIDERIRUV_ASAN=ON -DRIDERIRUV_BENCH=OFF
	cmake --build $(BUILD)-asan --target sanitized_tests
	$(CTEST) --test-dir $(BUILD)-asan -L sanitized
	cmake -S . -B $(BUILD)-tsan $(CMAKE_FLAGS) -DRIDERIRUV_TSAN=ON -DRIDERIRUV_BENCH=OFF
	cmake --build $(BUILD)-tsan --target sanitized_tests
	TSAN_OPTIONS=halt_on_error=1 $(CTEST) --test-dir $(BUILD)-tsan -L sanitized

# The fuzz targets (clang, ASan+UBSan), a fixed number of runs each from its kept seed corpus;
# FUZZ_FLAGS add to every run (-max_total_time=… by hand).
# One seed corpus per target, named like it.
FUZZ_TARGETS := $(notdir $(wildcard tests/fuzz/corpus/*))
FUZZ_FLAGS :=
fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz $(CMAKE_FLAGS) -DRIDERIRUV_FUZZ=ON -DRIDERIRUV_TESTS=OFF -DRIDERIRUV_BENCH=OFF
	cmake --build $(BUILD)-fuzz --target fuzz_targets
	set -e; for name in $(FUZZ_TARGETS); do \
	  rm -rf $(BUILD)-fuzz/corpus/$$name && mkdir -p $(BUILD)-fuzz/corpus && cp -r tests/fuzz/corpus/$$name $(BUILD)-fuzz/corpus/$$name; \
	  echo "== $${name}_fuzzer"; \
	  $(BUILD)-fuzz/tests/fuzz/$${name}_fuzzer -runs=$(FUZZ_RUNS) -max_len=65536 -timeout=10 $(FUZZ_FLAGS) $(BUILD)-fuzz/corpus/$$name; \
	done

bench: build
	bench/run-all $(BUILD)/bench

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, in $(BUILD)/package: install it with `sudo apt install ./rideriruv_…_amd64.deb`.
deb: configure
	cmake --build $(BUILD) --target program_folder
	cd $(BUILD) && cpack

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BUILD)-fuzz
