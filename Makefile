# Thin front door over CMake; every target first installs what is missing from Debian's packages.
WERROR ?= $(if $(CI),ON,OFF)
JOBS ?= $(shell nproc)
CONFIGURE = cmake --preset $(1) -DJTX_WERROR=$(WERROR) >/dev/null

.PHONY: all deps build run sim test test-fast sanitize clang bench format clean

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

bench: build
	./build/default/bench/jtx-bench

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
