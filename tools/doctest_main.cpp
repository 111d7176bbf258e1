// The runner of every doctest suite: compiled once, linked into each
// unit test binary, whose sources hold only their test cases.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>
