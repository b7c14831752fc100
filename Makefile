# The two everyday commands. Both set up what is missing first, so they work on a fresh machine.
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: run test setup build build-asan test-format test-native test-asan test-web test-e2e

setup:
	scripts/setup

build: setup
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD)

build-asan: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DTC_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD)

run: build
	scripts/run $(BUILD)/tidecrest

test-format: setup
	scripts/check-format

test-native: build
	ctest --test-dir $(BUILD) --output-on-failure

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir $(ASAN_BUILD) --output-on-failure

test-web: setup
	node --test tests/web/

test-e2e: build
	TIDECREST_BIN=$(abspath $(BUILD))/tidecrest node --test --test-concurrency=1 tests/e2e/

test: build build-asan
	$(MAKE) --no-print-directory test-format test-native test-asan test-web test-e2e
