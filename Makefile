# Thin front door over CMake; every target first installs what is missing from Debian's packages.
WERROR ?= ON
JOBS ?= $(shell nproc)
CONFIGURE = cmake --preset $(1) -DJTX_WERROR=$(WERROR) >/dev/null

.PHONY: all deps build run sim test check sanitize clang fuzz bench install package \
	package-check format clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@$(call CONFIGURE,default)
	cmake --build --preset default -j $(JOBS)

run: build
	./build/default/bin/jtx-topeni

sim: build
	./build/default/bin/jtx-topeni-sim --duration 60

# Every unit and end-to-end test of the build, but the long real-time runs (label "long").
test: build
	ctest --preset default -LE long -j $(JOBS)

# What CI checks beyond `make test`: the long real-time runs, and the AddressSanitizer and UBSan
# build with its tests. The long runs mostly wait, so they run beside the sanitizer build.
check: build
	@status=0; \
	ctest --preset default -L long -j $(JOBS) --output-on-failure > build/default/long-tests.log 2>&1 & long=$$!; \
	$(MAKE) --no-print-directory sanitize || status=1; \
	echo "Waiting for the long real-time runs (build/default/long-tests.log)"; \
	wait $$long || status=1; \
	cat build/default/long-tests.log; \
	exit $$status

sanitize: deps
	@$(call CONFIGURE,sanitize)
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

clang: deps
	@$(call CONFIGURE,clang)
	cmake --build --preset clang -j $(JOBS)

# The coverage-guided fuzzers of target reading, of the Modbus request decoder, of the row reader,
# of the lesson reader and of the journal reader, for FUZZ_SECONDS each, from their kept corpora.
FUZZ_SECONDS ?= 60
fuzz: clang
	@work=$$(mktemp -d) && trap 'rm -rf "$$work"' EXIT && \
	./build/clang/tests/fuzz/jtx-fuzz-target-reading -max_total_time=$(FUZZ_SECONDS) -max_len=256 \
	  -print_final_stats=1 "$$work" tests/fuzz/corpus && \
	mkdir "$$work/modbus" && \
	./build/clang/tests/fuzz/jtx-fuzz-modbus-request -max_total_time=$(FUZZ_SECONDS) -max_len=300 \
	  -print_final_stats=1 "$$work/modbus" tests/fuzz/modbus-corpus && \
	mkdir "$$work/rows" && \
	./build/clang/tests/fuzz/jtx-fuzz-row-reader -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  -print_final_stats=1 "$$work/rows" tests/fuzz/rows-corpus && \
	mkdir "$$work/lessons" && \
	./build/clang/tests/fuzz/jtx-fuzz-lesson -max_total_time=$(FUZZ_SECONDS) -max_len=2048 \
	  -print_final_stats=1 "$$work/lessons" tests/fuzz/lesson-corpus docs/lessons && \
	mkdir "$$work/journals" && \
	./build/clang/tests/fuzz/jtx-fuzz-journal -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  -print_final_stats=1 "$$work/journals" tests/fuzz/journal-corpus

# Every benchmark figure against its reference, with its target (bench/README.md).
bench: build
	bench/run.sh build/default

# The programs, the launcher entry and the icon under PREFIX (DESTDIR is honoured).
PREFIX ?= /usr/local
install: build
	cmake --install build/default --prefix $(PREFIX)

# The Debian package, in build/default/package/.
package: build
	rm -f build/default/package/*.deb
	cd build/default && cpack -G DEB

# Installs the package with apt, starts the installed program under Xvfb, removes it again.
package-check: package
	tests/install/package-check.sh build/default/package/jtx-topeni_*.deb

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
