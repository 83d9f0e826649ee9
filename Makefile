# The two everyday commands: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
# The sanitizer build: the parsers' tests under AddressSanitizer and UBSan.
SANITIZE_DIR ?= build-asan
JOBS ?= $(shell nproc)
# Tests at once: twice the cores, as most tests spend their time waiting on
# timers, simulated devices and loopback servers rather than computing.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) * 2 )))
PROGRAM := $(BUILD_DIR)/bin/TAVRO STUDIO

# Without a display, programs and tests run on a private Xvfb server. It
# must not reset when its last client leaves, as an X server does by
# default: a test that connects during the reset is refused.
HEADLESS = $(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1920x1080x24 -noreset")

.PHONY: all deps configure build build-tests run test sanitize bench screenshots clean

all: build

deps:
	@bash scripts/install-deps.sh

# Configured once; Ninja re-runs CMake by itself when a CMake file changes.
configure: deps
	@test -f $(BUILD_DIR)/build.ninja || \
		cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) --log-level=WARNING

# The program with the engine modules and data it loads; nothing else.
build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target tavro_studio

run: build
	$(HEADLESS) "$(PROGRAM)"

# Everything but the benchmarks and the screenshot tool: the program, the
# other deliverables and every test executable.
build-tests: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

# The tests that skipped are named at the end (a skip the allow-list in
# tests/allowed-skips.txt does not name fails its test), and after a failure
# what the failing tests said.
test: build-tests
	@cd $(BUILD_DIR) && $(HEADLESS) bash "$(CURDIR)/scripts/run-tests.sh" --output-on-failure \
		--parallel $(TEST_JOBS) --timeout 300
	@$(MAKE) --no-print-directory sanitize

# Builds only the listed test executables (TAVRO_SANITIZER_TESTS in
# tests/CMakeLists.txt) and what they need, and runs their tests.
sanitize: deps
	@test -f $(SANITIZE_DIR)/build.ninja || \
		cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTAVRO_SANITIZE=ON \
			-DTAVRO_BUILD_BENCH=OFF --log-level=WARNING
	@cmake --build $(SANITIZE_DIR) --parallel $(JOBS) --target tavro_sanitizer_tests
	@cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
		$(HEADLESS) bash "$(CURDIR)/scripts/run-tests.sh" -L sanitizer --output-on-failure \
		--parallel $(TEST_JOBS) --timeout 300

# Benchmarks on the same display as the tests (the media engine needs one).
# A benchmark fails when a goal is missed on a valid round or a measurement
# fails (bench/BenchGoals.h), and when it runs past its time limit (seconds;
# the idle benchmark measures three states in rounds of two children), which
# stops it and its children. Every benchmark runs even when one before it
# fails; each one's output is kept in $(BUILD_DIR)/bench/results, and the
# target fails at the end, naming the failed benchmarks and their missed
# goals.
BENCH_TIME_LIMIT ?= 900
BENCH_IDLE_TIME_LIMIT ?= 3600
bench: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target tavro_benchmarks
	@mkdir -p $(BUILD_DIR)/bench/results; \
	failed=""; \
	for b in $(BUILD_DIR)/bench/tavro_bench_*; do \
		if [ -f "$$b" ] && [ -x "$$b" ]; then \
			name=$$(basename "$$b"); out=$(BUILD_DIR)/bench/results/$$name; \
			case "$$name" in \
				tavro_bench_idle_cpu) limit=$(BENCH_IDLE_TIME_LIMIT) ;; \
				*) limit=$(BENCH_TIME_LIMIT) ;; \
			esac; \
			echo "== $$name"; \
			{ $(HEADLESS) timeout --kill-after=30 "$$limit" "$$b"; echo $$? > "$$out.status"; } 2>&1 \
				| tee "$$out.log"; \
			case "$$(cat "$$out.status")" in \
				0) ;; \
				124|137) printf '\n== measurement failed: did not finish within %s s\n' "$$limit" \
					| tee -a "$$out.log"; \
					failed="$$failed $$name" ;; \
				*) failed="$$failed $$name" ;; \
			esac; \
		fi; \
	done; \
	if [ -n "$$failed" ]; then \
		echo "== failed benchmarks:$$failed"; \
		for name in $$failed; do \
			grep -E "^== (goal missed|measurement failed): " "$(BUILD_DIR)/bench/results/$$name.log" \
				| sed "s/^== /  $$name: /"; \
		done; \
		exit 1; \
	fi

# The listed pages in the light and the dark theme, as PNG files in
# $(BUILD_DIR)/screenshots; beside them the whole window, in both themes, as
# the journeys that plug a camera in and use its outputs leave it
# ("journey-*.png").
SHOT_JOURNEYS := PlugAndSee Outputs
screenshots: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target tavro_pageshots tavro_test_journeys
	$(HEADLESS) "$(BUILD_DIR)/bin/tavro_pageshots" --out "$(BUILD_DIR)/screenshots"
	@for journey in $(SHOT_JOURNEYS); do \
		TAVRO_JOURNEY_SHOTS="$(abspath $(BUILD_DIR))/screenshots" $(HEADLESS) \
			"$(BUILD_DIR)/bin/tavro_test_journeys" --gtest_filter=Journeys.$$journey || exit 1; \
	done

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
