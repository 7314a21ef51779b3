# Entry points for developers; the R package itself builds with R CMD INSTALL.
.PHONY: install check native native-asan native-tsan valgrind fuzz bench tool python clean

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= $(HOME)/.local

# Install the package and convert the shipped example.
install:
	bash scripts/install.sh

# Every test suite (native release and sanitizers, corpus replay, testthat,
# R CMD check).
check:
	JOBS=$(JOBS) bash scripts/test-all.sh

native:
	cmake -S native -B build/native-release -DCMAKE_BUILD_TYPE=Release
	cmake --build build/native-release -j $(JOBS)
	ctest --test-dir build/native-release --output-on-failure

native-asan:
	cmake -S native -B build/native-asan -DCMAKE_BUILD_TYPE=Debug -DQUARNELO_SANITIZE=ON -DQUARNELO_BENCHMARKS=OFF
	cmake --build build/native-asan -j $(JOBS)
	ctest --test-dir build/native-asan --output-on-failure

# The table build's once-only guard under ThreadSanitizer.
native-tsan:
	cmake -S native -B build/native-tsan -DCMAKE_BUILD_TYPE=Debug -DQUARNELO_TSAN=ON -DQUARNELO_BENCHMARKS=OFF
	cmake --build build/native-tsan -j $(JOBS)
	build/native-tsan/tests/native_tests --gtest_filter='TableBuild*:Background*:Publish*'

valgrind: native
	valgrind --error-exitcode=1 --leak-check=full build/native-release/tests/native_tests

fuzz:
	cmake -S native -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DQUARNELO_FUZZERS=ON -DQUARNELO_TESTS=OFF -DQUARNELO_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build/fuzz -j $(JOBS)
	@echo "fuzzers built in build/fuzz/fuzz; see native/fuzz/README.md"

bench: native
	build/native-release/bench/blast_benchmark

# The command-line tool dbc, built and installed as $(PREFIX)/bin/dbc; says
# where it went and whether that folder is on PATH.
tool:
	cmake -S native -B build/tool -DCMAKE_BUILD_TYPE=Release -DQUARNELO_TESTS=OFF -DQUARNELO_BENCHMARKS=OFF
	cmake --build build/tool -j $(JOBS) --target dbc
	install -d $(PREFIX)/bin
	install -m 755 build/tool/tool/dbc $(PREFIX)/bin/dbc
	@bin=$$(cd "$(PREFIX)/bin" && pwd); echo "dbc is installed as $$bin/dbc"; \
	case ":$$PATH:" in \
	  *":$$bin:"*) found=$$(command -v dbc); \
	    if [ "$$found" = "$$bin/dbc" ]; then echo "$$bin is on PATH: run dbc --help"; \
	    else echo "$$bin is on PATH, but $$found comes first: run $$bin/dbc"; fi ;; \
	  *) echo "$$bin is not on PATH: run $$bin/dbc, or add it to PATH (export PATH=\"$$bin:\$$PATH\")" ;; \
	esac

# The Python package quarnelo, built with CMake and pybind11 and installed
# into build/python-venv, a venv over Debian's numpy, pandas and Dask (no
# network: the extension is installed by CMake, not by pip).
PYTHON ?= /usr/bin/python3
VENV = build/python-venv
python:
	cmake -S python -B build/python -DCMAKE_BUILD_TYPE=Release -DPython3_EXECUTABLE=$(PYTHON)
	cmake --build build/python -j $(JOBS)
	[ -x $(VENV)/bin/python ] || $(PYTHON) -m venv --system-site-packages $(VENV)
	cmake --install build/python --prefix "$$($(VENV)/bin/python -c 'import sysconfig; print(sysconfig.get_path("platlib"))')"

clean:
	rm -rf build
	sh ./cleanup
