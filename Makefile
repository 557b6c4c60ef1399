# make build   compile both extension modules into $(BUILD_DIR)/lib
# make run     build (its output shown only when it fails, or with V=1), then
#              run the tour of the tool (ARGS="..." passes its options)
# make test    build, then run every test (in a Python 3.12 virtualenv)
# make bench   build, then print the benchmark ratios
# make lint    ruff check on the Python code and clang-format on the tracked
#              C++ files (ruff and clang-format from requirements-lint.txt
#              into the virtualenv); either finding fails it
# make check   the lint, headless Chromium for the browser test, the sanitizer
#              build in $(BUILD_DIR)/asan, the whole suite under it (but the
#              wheel test, which needs the release build), then the
#              reliability tests with more fuzzing (1000 examples a property;
#              FUZZ_PROFILE=long for 5000), then the Windows build and its
#              tests (make windows-test, make windows-python)
# make windows both modules cross-built for 64-bit Windows into
#              $(BUILD_DIR)/windows/lib (the tool's solver into its
#              roulette_lab/), their tables checked, and the Windows
#              wheel (both modules, the tool, its solver, the stubs) in
#              $(BUILD_DIR)/windows/dist
# make windows-test  the native Windows tests, run under Wine
# make windows-python  the Python suite in the Windows CPython 3.12, under Wine

BUILD_DIR ?= build
VENV      ?= .venv
PYENV_312 := $(shell command -v pyenv >/dev/null 2>&1 && pyenv prefix 3.12 2>/dev/null | cut -d: -f1)
PY312     ?= $(if $(PYENV_312),$(PYENV_312)/bin/python3.12,$(shell command -v python3.12))
VPY       := $(VENV)/bin/python
LIB_DIR   := $(abspath $(BUILD_DIR))/lib
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)

# CMake from the PATH, else from the package index into the virtualenv.
SYSTEM_CMAKE := $(shell command -v cmake 2>/dev/null)
ifeq ($(SYSTEM_CMAKE),)
CMAKE     := $(VENV)/bin/cmake
CMAKE_DEP := $(VENV)/.stamp-cmake
else
CMAKE     := $(SYSTEM_CMAKE)
CMAKE_DEP :=
endif

.PHONY: build run test bench clean check-python

check-python:
	@test -n "$(PY312)" && "$(PY312)" -c 'import sys; assert sys.version_info[:2] == (3, 12)' 2>/dev/null || \
	  { echo "CPython 3.12 not found: install it (pyenv install 3.12) or run make PY312=/path/to/python3.12"; exit 1; }

build: check-python $(CMAKE_DEP)
	"$(CMAKE)" -S . -B $(BUILD_DIR)/cmake -DPython_EXECUTABLE="$(PY312)" -DQUADRILL_OUTPUT_DIR="$(LIB_DIR)" >/dev/null
	"$(CMAKE)" --build $(BUILD_DIR)/cmake -j $(JOBS)

# One virtualenv, one stamp per requirements file: `make run` installs only
# what the tool needs, `make test` adds the test stack. The steps that `make
# run` may take on its first run say what they do in one line each, on
# standard error, so that standard output holds the tool's answer alone.
$(VENV)/.created: | check-python
	@echo "making the virtualenv $(VENV) (once)" >&2
	@"$(PY312)" -m venv $(VENV)
	@$(VPY) -m pip install -q --upgrade pip
	@touch $@

$(VENV)/.stamp-cmake: $(VENV)/.created
	$(VPY) -m pip install -q cmake
	touch $@

$(VENV)/.stamp: requirements-test.txt requirements-run.txt $(VENV)/.created
	$(VPY) -m pip install -q -r requirements-test.txt
	touch $@

$(VENV)/.stamp-run: requirements-run.txt $(VENV)/.created
	@echo "installing the tool's requirements (requirements-run.txt) into $(VENV)" >&2
	@$(VPY) -m pip install -q -r requirements-run.txt
	@touch $@

# The build's own lines are kept back unless it fails (or V=1), so that what
# `make run` prints is the tool's answer.
ifeq ($(V),1)
run: $(VENV)/.stamp-run build
else
run: $(VENV)/.stamp-run
	@log=$$($(MAKE) --no-print-directory build 2>&1) || { printf '%s\n' "$$log" >&2; exit 1; }
endif
	@QUADRILL_LIB_DIR="$(LIB_DIR)" $(VPY) -m roulette_lab $(ARGS)

test: $(VENV)/.stamp build
	QUADRILL_LIB_DIR="$(LIB_DIR)" $(VPY) -m pytest -q -rs tests

$(VENV)/.bench-stamp: requirements-bench.txt $(VENV)/.stamp
	$(VPY) -m pip install -q -r requirements-bench.txt
	touch $@

bench: $(VENV)/.bench-stamp build
	QUADRILL_LIB_DIR="$(LIB_DIR)" $(VPY) bench/bench.py
	QUADRILL_LIB_DIR="$(LIB_DIR)" $(VPY) bench/bench_exact.py
	QUADRILL_LIB_DIR="$(LIB_DIR)" $(VPY) bench/bench_small.py
	QUADRILL_LIB_DIR="$(LIB_DIR)" $(VPY) bench/bench_tool.py

clean:
	rm -rf $(BUILD_DIR)

# The checking build: AddressSanitizer and UBSan, assertions on, in a folder
# of its own so it never mixes with the release modules. The interpreter is
# not instrumented, so the sanitizer runtimes are preloaded into it. Leak
# detection is off: the interpreter keeps memory it never frees at exit.
# The first pass hands every Python object to malloc (PYTHONMALLOC=malloc),
# so an early free or overrun of an object is seen too; the second keeps the
# interpreter's own allocator, whose block count the leak tests watch.
ASAN_DIR     := $(abspath $(BUILD_DIR))/asan
ASAN_LIB_DIR := $(ASAN_DIR)/lib
SAN_ENV      := QUADRILL_LIB_DIR="$(ASAN_LIB_DIR)" LD_PRELOAD="$$(cat $(ASAN_DIR)/cmake/sanitizer-preload)" \
                ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:halt_on_error=1:detect_stack_use_after_return=1 \
                UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
# Capture at the sys level only: a sanitizer report goes to file descriptor
# 2 and must reach the log, also when it ends the process.
# The reliability set is the tests marked `reliability` (tests/reliability).
SAN_PYTEST   := $(VPY) -m pytest -q -rs -p no:cacheprovider --capture=sys
FUZZ_PROFILE ?= check

.PHONY: check build-asan browser lint

$(VENV)/.stamp-lint: requirements-lint.txt $(VENV)/.created
	$(VPY) -m pip install -q -r requirements-lint.txt
	touch $@

# The C++ layout is .clang-format's (`clang-format -i FILE` lays a file out
# by it); every file it would change fails the step, each named.
lint: $(VENV)/.stamp-lint
	$(VENV)/bin/ruff check .
	@files=$$(git ls-files '*.cpp' '*.h'); bad=0; \
	for f in $$files; do \
	  $(VENV)/bin/clang-format --dry-run --Werror "$$f" || bad=$$((bad + 1)); \
	done; \
	echo "clang-format: $$bad of $$(echo $$files | wc -w) C++ files would change"; \
	[ $$bad = 0 ]

# Debian's headless Chromium and its driver for tests/installer/test_browser.py (the
# browser comes from the distribution, never downloaded by a tool of its own).
APT := DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q
browser:
	@if command -v chromium >/dev/null && command -v chromedriver >/dev/null; then :; \
	elif [ "$$(id -u)" != 0 ]; then echo "chromium and chromium-driver are not installed and this is not root: the browser test will be skipped"; \
	else $(APT) install chromium chromium-driver >/dev/null || \
	  { $(APT) update >/dev/null && $(APT) install chromium chromium-driver >/dev/null; }; fi

build-asan: check-python $(CMAKE_DEP)
	"$(CMAKE)" -S . -B $(ASAN_DIR)/cmake -DPython_EXECUTABLE="$(PY312)" -DQUADRILL_OUTPUT_DIR="$(ASAN_LIB_DIR)" \
	  -DQUADRILL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	"$(CMAKE)" --build $(ASAN_DIR)/cmake -j $(JOBS)

check: lint $(VENV)/.stamp browser build-asan
	$(SAN_ENV) PYTHONMALLOC=malloc $(SAN_PYTEST) -m "not packaging" tests
	$(SAN_ENV) QUADRILL_FUZZ_PROFILE=$(FUZZ_PROFILE) $(SAN_PYTEST) -m "reliability and not packaging" tests
	$(MAKE) windows-test
	$(MAKE) windows-python

# The shipped platform: 64-bit Windows, cross-built with Debian's MinGW-w64
# against the 3.12 headers (windows/modules.cmake says how), and the native
# Windows tests run under Debian's Wine. The toolchain is installed when it
# is missing (CI runs as root; elsewhere through sudo).
WINDOWS_DIR   := $(abspath $(BUILD_DIR))/windows
WINDOWS_DEBS  := g++-mingw-w64-x86-64-win32 wine64
WINDOWS_APT   := $(if $(filter 0,$(shell id -u)),,sudo) $(APT)

.PHONY: windows windows-test windows-toolchain windows-python

windows-toolchain:
	@if ! dpkg-query -W -f='$${Status}\n' $(WINDOWS_DEBS) 2>/dev/null | \
	     awk '$$3 != "installed" { bad = 1 } END { exit bad || NR != $(words $(WINDOWS_DEBS)) }'; then \
	  command -v apt-get >/dev/null || { echo "make windows needs Debian's $(WINDOWS_DEBS)"; exit 1; }; \
	  echo "installing the Windows toolchain: $(WINDOWS_DEBS)"; \
	  $(WINDOWS_APT) install --no-install-recommends $(WINDOWS_DEBS) >/dev/null || \
	  { $(WINDOWS_APT) update >/dev/null && \
	    $(WINDOWS_APT) install --no-install-recommends $(WINDOWS_DEBS) >/dev/null; }; \
	fi

windows: check-python windows-toolchain $(CMAKE_DEP)
	"$(CMAKE)" -S . -B "$(WINDOWS_DIR)/cmake" -DCMAKE_TOOLCHAIN_FILE="$(CURDIR)/windows/toolchain-mingw64.cmake" \
	  -DQUADRILL_PYTHON_INCLUDE="$$("$(PY312)" -c 'import sysconfig; print(sysconfig.get_path("include"))')" \
	  -DPython3_EXECUTABLE="$(PY312)" -DQUADRILL_OUTPUT_DIR="$(WINDOWS_DIR)/lib" >/dev/null
	"$(CMAKE)" --build "$(WINDOWS_DIR)/cmake" -j $(JOBS)
	"$(PY312)" windows/make_wheel.py "$(WINDOWS_DIR)/lib" "$(WINDOWS_DIR)/dist" >/dev/null

windows-test: windows
	windows/run-tests.sh "$(WINDOWS_DIR)/cmake"

# The Python suite in the official Windows embeddable CPython 3.12 under
# Wine, against the cross-built modules; the Linux build writes the other
# side of the cross-platform comparison (windows/python-tests.sh says how).
# PYTEST="..." passes pytest's options (default: the whole suite).
windows-python: windows build $(VENV)/.stamp
	QUADRILL_LINUX_LIB_DIR="$(LIB_DIR)" QUADRILL_LINUX_PYTHON="$(abspath $(VPY))" \
	  windows/python-tests.sh "$(WINDOWS_DIR)" "$(PY312)" $(or $(PYTEST),tests)
