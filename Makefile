# NaloScan: the two commands.
#   make run    installs what is missing, builds an optimised program, starts it
#   make test   installs what is missing, builds with sanitizers, runs every test

JOBS        ?= $(shell nproc)
RELEASE_DIR ?= build/release
TEST_DIR    ?= build/test
GENERATOR   ?= Ninja

.PHONY: all deps build run test bench clean

all: build

deps:
	@bash scripts/install-deps.sh

$(RELEASE_DIR)/build.ninja: | deps
	cmake -S . -B $(RELEASE_DIR) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DNALOSCAN_BUILD_TESTS=OFF

build: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	$(RELEASE_DIR)/bin/naloscan

# The test build: AddressSanitizer and UndefinedBehaviorSanitizer at -O1.
# Every test runs under Xvfb (Mesa's software renderer) so that tests
# labelled "gl" get an OpenGL context; the others use the offscreen platform.
test: deps
	cmake -S . -B $(TEST_DIR) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DNALOSCAN_SANITIZE=ON \
	  -DNALOSCAN_BUILD_TESTS=ON -DNALOSCAN_BUILD_BENCH=OFF
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && xvfb-run -a -s "-screen 0 1920x1080x24" \
	  ctest -j $(JOBS) --output-on-failure --timeout 900

bench: build
	@for b in $(RELEASE_DIR)/bin/bench_*; do echo "== $$b"; "$$b"; done

clean:
	rm -rf build
