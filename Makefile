# The two everyday commands; see README.md.
.PHONY: deps test demo bench clean fuzz fuzz-smoke tsan

deps:
	bash scripts/install-deps.sh

test: deps
	cmake --preset debug
	cmake --build --preset debug
	ctest --preset debug

demo: deps
	cmake --preset release
	cmake --build --preset release
	bash scripts/demo.sh

# Function-level benchmarks, then the whole job on generated fleets against the simulators with
# injected latency; see bench/README.md. BENCH_ARGS=--quick makes one run per fleet.
BENCH_ARGS ?=
bench: deps
	cmake --preset release
	cmake --build --preset release
	build/release/bench/assetsync_microbench --benchmark_min_time=0.2
	python3 bench/run.py --build-dir build/release $(BENCH_ARGS)

# Every fuzz target for FUZZ_SECONDS each on its corpus; see docs/testing.md.
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	bash scripts/fuzz.sh $(FUZZ_SECONDS)

fuzz-smoke:
	$(MAKE) fuzz FUZZ_SECONDS=3

# The tests that run threads, under ThreadSanitizer.
tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

clean:
	rm -rf build
