# Thin front door over CMake; every target first installs what is missing from Debian's packages.
WERROR ?= $(if $(CI),ON,OFF)
JOBS ?= $(shell nproc)
CONFIGURE = cmake --preset $(1) -DJTX_WERROR=$(WERROR) >/dev/null

.PHONY: all deps build run sim test test-fast sanitize clang fuzz bench format clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@$(call CONFIGURE,default)
	cmake --build --preset default -j $(JOBS)

run: build
	./build/default/app/jtx-topeni

sim: build
	./build/default/app/jtx-topeni-sim --duration 60

test: build
	ctest --preset default
	$(MAKE) --no-print-directory sanitize

test-fast: build
	ctest --preset default

sanitize: deps
	@$(call CONFIGURE,sanitize)
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize

clang: deps
	@$(call CONFIGURE,clang)
	cmake --build --preset clang -j $(JOBS)

# The coverage-guided fuzzer of target reading, for FUZZ_SECONDS, from the kept corpus.
FUZZ_SECONDS ?= 60
fuzz: clang
	@work=$$(mktemp -d) && trap 'rm -rf "$$work"' EXIT && \
	./build/clang/tests/fuzz/jtx-fuzz-target-reading -max_total_time=$(FUZZ_SECONDS) -max_len=256 \
	  -print_final_stats=1 "$$work" tests/fuzz/corpus

bench: build
	./build/default/bench/jtx-bench

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
