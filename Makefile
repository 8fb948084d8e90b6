# The two entry points of the README, plus benchmarks. Everything builds with CMake/Ninja.
BUILD := build
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
CTEST := ctest --output-on-failure --timeout 600 -j2

.PHONY: configure build run test test-sanitizers bench clean

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD)

# Only what the program folder holds, not the tests.
run: configure
	cmake --build $(BUILD) --target program_folder
	$(BUILD)/bin/RiderIruv

# Every test, then the process-runner and platform tests again under ASan+UBSan and TSan.
test: build
	$(CTEST) --test-dir $(BUILD)
	$(MAKE) test-sanitizers

test-sanitizers:
	cmake -S . -B $(BUILD)-asan $(CMAKE_FLAGS) -DRIDERIRUV_ASAN=ON -DRIDERIRUV_BENCH=OFF
	cmake --build $(BUILD)-asan --target sanitized_tests
	$(CTEST) --test-dir $(BUILD)-asan -L sanitized
	cmake -S . -B $(BUILD)-tsan $(CMAKE_FLAGS) -DRIDERIRUV_TSAN=ON -DRIDERIRUV_BENCH=OFF
	cmake --build $(BUILD)-tsan --target sanitized_tests
	TSAN_OPTIONS=halt_on_error=1 $(CTEST) --test-dir $(BUILD)-tsan -L sanitized

bench: build
	bench/run-all $(BUILD)/bench

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan
