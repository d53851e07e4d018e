# The two everyday commands; see README.md.
.PHONY: deps test demo clean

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

clean:
	rm -rf build
