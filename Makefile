# make test: set up .venv (Python 3.10), install the pinned dependencies,
# build and install the package, run the C++ unit tests (CTest) and the Python
# tests (pytest), the reference comparison once per kernel level this
# processor runs. Development builds turn warnings into errors and let
# VANTREL_KERNEL_LEVEL pick the kernel level; a user's `pip install .` does
# neither.
SHELL := /bin/bash
VENV := .venv
PY := $(VENV)/bin/python
TEST_BUILD := build/tests
JOBS := $(shell nproc 2>/dev/null || echo 2)
DEV_OPTIONS := VANTREL_WERROR=ON VANTREL_LEVEL_OVERRIDE=ON

.PHONY: test install venv gtest cpp-tests python-tests bench bench-quick bench-engine demo clean \
	sanitize asan-tests tsan-tests fuzz

test: cpp-tests python-tests

# Python 3.10: pyenv's installation when there is one, else python3.10 on PATH.
$(VENV)/.ready: requirements-dev.txt
	@set -e; \
	py=""; \
	if command -v pyenv >/dev/null 2>&1 && prefix=$$(pyenv prefix 3.10 2>/dev/null); then \
	  py="$$prefix/bin/python3.10"; \
	fi; \
	if [ -z "$$py" ] || [ ! -x "$$py" ]; then py=$$(command -v python3.10 || true); fi; \
	if [ -z "$$py" ]; then echo "Python 3.10 is needed: install it (pyenv install 3.10) and retry." >&2; exit 1; fi; \
	rm -rf $(VENV); \
	"$$py" -m venv $(VENV); \
	$(PY) -m pip install --quiet --upgrade pip; \
	$(PY) -m pip install --quiet -r requirements-dev.txt
	@touch $@

venv: $(VENV)/.ready

# GoogleTest from Debian's libgtest-dev.
gtest:
	@if [ ! -f /usr/include/gtest/gtest.h ]; then \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then \
	    echo "Installing libgtest-dev"; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libgtest-dev >/dev/null; \
	  else \
	    echo "GoogleTest is missing: run 'sudo apt-get install libgtest-dev' and retry." >&2; exit 1; \
	  fi; \
	fi

install: venv
	$(PY) -m pip install --quiet --no-build-isolation \
	  $(foreach option,$(DEV_OPTIONS),--config-settings=cmake.define.$(option)) .

configure-tests = $(VENV)/bin/cmake -S . -B $(TEST_BUILD) -G Ninja -DVANTREL_TESTS=ON \
	  $(addprefix -D,$(DEV_OPTIONS)) \
	  -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) -DPython_EXECUTABLE=$(abspath $(PY))

cpp-tests: venv gtest
	$(configure-tests)
	$(VENV)/bin/cmake --build $(TEST_BUILD) -j $(JOBS)
	$(VENV)/bin/ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

python-tests: install
	cd tests/python && ../../$(PY) -m pytest -q
	cd tests/python && ../../$(PY) each_level.py -q test_filters_reference.py

# make sanitize: the extension modules and the C++ tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer (build/asan), the C++ tests
# and the Python tests run on them; then the engine's C++ tests built with
# ThreadSanitizer (build/tsan). Any report stops the run with an error.
ASAN_BUILD := build/asan
TSAN_BUILD := build/tsan
SANITIZER_OPTIONS := \
  ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

sanitize: asan-tests tsan-tests

sanitized-build = $(VENV)/bin/cmake -S . -B $(1) -G Ninja -DVANTREL_TESTS=ON \
	  -DVANTREL_SANITIZE=$(2) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) -DPython_EXECUTABLE=$(abspath $(PY)) && \
	$(VENV)/bin/cmake --build $(1) -j $(JOBS) $(3)

# The interpreter is not built with ASan: its runtime is preloaded, Python's
# own allocator is replaced by malloc so that ASan sees every object, and the
# Python tests import the sanitized modules staged in $(ASAN_BUILD)/pkg.
# pytest captures only Python's streams, so that a report reaches the log
# before the run aborts.
asan-tests: venv gtest
	$(call sanitized-build,$(ASAN_BUILD),address,)
	$(SANITIZER_OPTIONS) $(VENV)/bin/ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)
	cd tests/python && env $(SANITIZER_OPTIONS) PYTHONMALLOC=malloc \
	  LD_PRELOAD=$$($(CXX) -print-file-name=libasan.so) PYTHONPATH=$(abspath $(ASAN_BUILD)/pkg) \
	  VANTREL_EXPECT_BUILD=$(abspath $(ASAN_BUILD)) VANTREL_RACE_SECONDS=3 \
	  ../../$(PY) -m pytest -q -p no:cacheprovider --capture=sys

tsan-tests: venv gtest
	$(call sanitized-build,$(TSAN_BUILD),thread,--target engine_tests)
	env $(SANITIZER_OPTIONS) setarch $$(uname -m) -R $(TSAN_BUILD)/tests/cpp/engine_tests

# make fuzz: the property-based test of the Python surface, with many more
# and fresh random examples than the run in make test.
fuzz: install
	cd tests/python && VANTREL_HYPOTHESIS_PROFILE=fuzz ../../$(PY) -m pytest -q -p no:cacheprovider \
	  test_surface_fuzz.py

# make bench: every table the README quotes, each after its provenance
# header; make bench-quick: the same tables on small data and fewer runs, a
# smoke run of a few minutes. Both build the C++ benchmark program
# (bench/engine_throughput.cpp) in the tests' build tree first.
bench: install bench-engine
	$(PY) bench/bench.py

bench-quick: install bench-engine
	$(PY) bench/bench.py --quick

bench-engine: venv gtest
	$(configure-tests)
	$(VENV)/bin/cmake --build $(TEST_BUILD) -j $(JOBS) --target engine_throughput

demo: install
	$(PY) demo/demo.py

clean:
	rm -rf build
