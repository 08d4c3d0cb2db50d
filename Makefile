# NaloScan: the two commands.
#   make run    installs what is missing, builds an optimised program, starts it
#   make test   installs what is missing, builds with sanitizers, runs every test

JOBS        ?= $(shell nproc)
# Tests in part wait (on the X server, on a program's start, on a stream in
# real time), so one test more than there are cores runs at a time (on two
# cores, with every test counted as one: 1652 s against 1855 s one per core).
# The tests that stream in real time start before the others and run one after
# the other through the run (cmake/NaloScanTargets.cmake, NALOSCAN_LIVE_COST).
TEST_JOBS   ?= $(shell echo $$(( $$(nproc) + 1 )))
RELEASE_DIR ?= build/release
TEST_DIR    ?= build/test
GENERATOR   ?= Ninja
# One compiler for every build: Clang (LLVM 14 from Debian). It compiles this
# code in about half GCC's time, and the fuzz targets need it anyway.
COMPILERS   ?= -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

.PHONY: all deps build run test bench fuzz tsan clean

all: build

deps:
	@bash scripts/install-deps.sh

$(RELEASE_DIR)/build.ninja: | deps
	cmake -S . -B $(RELEASE_DIR) -G $(GENERATOR) $(COMPILERS) -DCMAKE_BUILD_TYPE=Release -DNALOSCAN_BUILD_TESTS=OFF

build: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	$(RELEASE_DIR)/bin/naloscan

# The test build: AddressSanitizer and UndefinedBehaviorSanitizer at -O1
# (the test programs' own files and the widget libraries at -O0: they do
# little work and compile in half the time or less), with line tables and
# function names only (-g1: stack traces keep their files and lines; the
# variables' debug information would double the compile time). The test programs' own files have no debug
# information (-g0, a tenth of their compile time): a report's frames in
# test code name their function, not their line, and a test's failure
# messages keep theirs. A debugger session wants a build folder of its own
# at -g.
# Every test runs under Xvfb (Mesa's software renderer) so that tests
# labelled "gl" get an OpenGL context; the others use the offscreen platform.
# Tests run side by side, so OpenMP loops get two threads that sleep rather
# than spin while they wait. A test program that fails is run once more
# (the failed run's output stays in the log): LeakSanitizer's exit check of a process
# that loaded Mesa now and then crashes in its own thread tracer after
# every test has passed.
# At the end, the lines that say what failed in each failed run (also in a
# run that passed at its rerun) are printed again from CTest's log: in the
# output above they sit among the programs' own log lines.
test: deps
	cmake -S . -B $(TEST_DIR) -G $(GENERATOR) $(COMPILERS) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DNALOSCAN_SANITIZE=ON -DNALOSCAN_TEST_OPTIONS="-O0 -g0" \
	  -DNALOSCAN_UI_OPTIONS="-O0" -DNALOSCAN_BUILD_TESTS=ON -DNALOSCAN_BUILD_BENCH=OFF
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && OMP_WAIT_POLICY=PASSIVE OMP_NUM_THREADS=2 \
	  xvfb-run -a -s "-screen 0 1920x1080x24" \
	  ctest -j $(TEST_JOBS) --output-on-failure --timeout 900 --repeat until-pass:2; \
	  rc=$$?; python3 $(CURDIR)/scripts/test-failures.py Testing/Temporary/LastTest.log; exit $$rc

bench: build
	@bash scripts/install-deps.sh --bench
	@for b in $(RELEASE_DIR)/bin/bench_*; do echo "== $$b"; "$$b"; done

# Coverage-guided fuzzing of the file readers (clang's libFuzzer), each
# target for FUZZ_SECONDS.
FUZZ_DIR     ?= build/fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G $(GENERATOR) $(COMPILERS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DNALOSCAN_FUZZ=ON -DNALOSCAN_BUILD_TESTS=OFF -DNALOSCAN_BUILD_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target naloscan_fuzzers
	@for f in $(FUZZ_DIR)/bin/fuzz_*; do \
	  name=$$(basename $$f); corpus=$(FUZZ_DIR)/corpus/$$name; mkdir -p $$corpus; \
	  seeds=fuzz/seeds/$$name; [ -d $$seeds ] || seeds=; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 -artifact_prefix=$(FUZZ_DIR)/ $$corpus $$seeds || exit 1; \
	done

# The threaded device layer, the 3-D view's thread rule, the live scan's
# drawing through a real view container, the project lists' background
# tasks and the file-sharing servers under ThreadSanitizer: their test
# programs only. The GL programs run under Xvfb like `make test`: suites
# whose name starts with "GL" draw through Mesa (xcb), the others run on the
# offscreen platform.
TSAN_DIR      ?= build/tsan
TSAN_TESTS    ?= test_depthcamera test_scannermgr test_scanui test_projectinfolist test_httpserver test_fshare
TSAN_GL_TESTS ?= test_3dview test_scanrender test_scanworkflow
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G $(GENERATOR) $(COMPILERS) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DNALOSCAN_SANITIZE_THREAD=ON \
	  -DNALOSCAN_BUILD_TESTS=ON -DNALOSCAN_BUILD_BENCH=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS) $(TSAN_GL_TESTS)
	@cd $(TSAN_DIR)/bin && for t in $(TSAN_TESTS); do echo "== $$t"; \
	  QT_QPA_PLATFORM=offscreen TSAN_OPTIONS=exitcode=66 ./$$t || exit 1; done
	@cd $(TSAN_DIR)/bin && for t in $(TSAN_GL_TESTS); do echo "== $$t"; \
	  QT_QPA_PLATFORM=offscreen TSAN_OPTIONS=exitcode=66 ./$$t --gtest_filter='-GL*' || exit 1; \
	  LIBGL_ALWAYS_SOFTWARE=1 TSAN_OPTIONS=exitcode=66 xvfb-run -a -s "-screen 0 1920x1080x24" \
	    ./$$t --gtest_filter='GL*' || exit 1; done

clean:
	rm -rf build
