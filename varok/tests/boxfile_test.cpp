/* The box file: its lines, the fields and their conversion, the store
 * the boxes go to, and the buffered loader on every tier of its parsers,
 * from a regular file and from a pipe.  Its cases form the test suite
 * "loader", which the processor-model suite also runs. */
#include <doctest/doctest.h>

#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "varok.h"
#include "../../tools/testkit.h"
#include "../../common/simd.h"

TEST_SUITE_BEGIN("loader");

static void
fresh_store(void)
{
	grid_init();
	obj_init();
}

static bool
box_is(int n, int x0, int y0, int z0, int x1, int y1, int z1)
{
	const ObjRec &o = obj_arr[n];
	return o.x0 == x0 && o.y0 == y0 && o.z0 == z0 && o.x1 == x1 &&
	    o.y1 == y1 && o.z1 == z1;
}

TEST_CASE("box file lines")
{
	struct {
		const char *line;
		bool box;
		int v[6];	/* after ordering */
	} cases[] = {
		{ "5 5 5 0 0 0\n", true, { 0, 0, 0, 5, 5, 5 } },
		{ "0x10 010 -5 +3 7 9 11\n", true, { 3, 7, -5, 16, 8, 9 } },
		{ "1 2 3 4 5\n", false, {} },
		{ "1\t2\t3\t4\t5\t6\n", false, {} },
		{ "\n", false, {} },
		{ "   \n", false, {} },
		{ "abc 1 2 3 4 5\n", true, { 0, 1, 2, 3, 4, 5 } },
		{ "12abc 0 0 0 0 0\n", true, { 0, 0, 0, 12, 0, 0 } },
		{ "1 2 3 4 5 6\r\n", true, { 1, 2, 3, 4, 5, 6 } },
		{ "  1   2 3 4 5   6   \n", true, { 1, 2, 3, 4, 5, 6 } },
		{ "99999999999 -99999999999 0 0 0 0\n", true,
		    { 0, INT_MIN, 0, INT_MAX, 0, 0 } },
		{ "- + 0x 0 0 0\n", true, { 0, 0, 0, 0, 0, 0 } },
		{ "\t 7 7 7 7 7\n", true, { 0, 7, 7, 7, 7, 7 } },
		{ "1\t2 3 4 5 6 7\n", true, { 1, 3, 4, 5, 6, 7 } },
		{ "1 2 3 4 5 6", true, { 1, 2, 3, 4, 5, 6 } },
		{ "-0x7fffffff 0 1 2 3 4\n", true, { -0x7fffffff, 0, 1, 2, 3, 4 } },
	};
	for (auto &c : cases) {
		CAPTURE(c.line);
		fresh_store();
		char buf[128];
		snprintf(buf, sizeof buf, "%s", c.line);
		CHECK(obj_line(buf) == c.box);
		CHECK(len_obj_arr == (c.box ? 1 : 0));
		if (c.box)
			CHECK(box_is(1, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]));
	}
}

TEST_CASE("box file fields convert as strtol with base 0 converts them")
{
	static const char alpha[] = "0123456789abcdefxX+-\t\r\v\f";
	srand(99);
	for (int line = 0; line < 20000; line++) {
		std::string f[6], text;
		for (auto &x : f) {
			int len = 1 + rand() % (line % 7 == 0 ? 14 : 5);
			for (int i = 0; i < len; i++)
				x += alpha[rand() % (sizeof alpha - 1)];
			if (rand() % 4 == 0)
				x = (rand() % 2 ? "-" : "") + std::string("0x") + x;
			text += x + " ";
		}
		text.back() = '\n';
		CAPTURE(text);
		fresh_store();
		std::string copy = text;
		REQUIRE(obj_line(&copy[0]));
		long v[6];
		for (int i = 0; i < 6; i++)
			v[i] = strtol(f[i].c_str(), NULL, 0);
		for (int a = 0; a < 3; a++)
			if (v[a + 3] < v[a])
				std::swap(v[a], v[a + 3]);
		CHECK(box_is(1, v[0], v[1], v[2], v[3], v[4], v[5]));
	}
}

TEST_CASE("adding boxes fills the endpoint lists from slot 1")
{
	fresh_store();
	obj_add1(5, 1, 9, 0, 2, 3);
	obj_add1(7, 7, 7, 8, 8, 8);
	REQUIRE(len_obj_arr == 2);
	CHECK(box_is(1, 0, 1, 3, 5, 2, 9));
	CHECK(len_grid_xs == 4);
	CHECK(len_grid_ys == 4);
	CHECK(len_grid_zs == 4);
	CHECK(obj_arr[1].gx == 1);
	CHECK(obj_arr[2].gx == 3);
	CHECK(obj_arr[2].gz == 3);
	struct { GridRec *g; int v[4]; } lists[] = {
		{ grid_xs, { 0, 5, 7, 8 } },
		{ grid_ys, { 1, 2, 7, 8 } },
		{ grid_zs, { 3, 9, 7, 8 } },
	};
	for (auto &l : lists)
		for (int i = 0; i < 4; i++) {
			CHECK(l.g[i + 1].v == l.v[i]);
			CHECK(l.g[i + 1].obj == 1 + i / 2);
		}
}

static std::string
dump_store(void)
{
	std::string s;
	char buf[128];

	for (int i = 1; i <= len_obj_arr; i++) {
		const ObjRec &o = obj_arr[i];
		snprintf(buf, sizeof buf, "%d %d %d %d %d %d\n", o.x0, o.y0, o.z0,
		    o.x1, o.y1, o.z1);
		s += buf;
	}
	return s;
}

static std::string
tmpfile_with(const std::string &data)
{
	std::string name = scratch_name("varok_box");
	char *path = name.data();
	int fd = mkstemp(path);

	REQUIRE(write(fd, data.data(), data.size()) == (ssize_t)data.size());
	close(fd);
	return path;
}

TEST_CASE("the buffered loader reads the lines readline reads")
{
	std::string big(70000, '7');
	const std::string inputs[] = {
		"",
		"1 2 3 4 5 6",
		"1 2 3 4 5 6\n\n7 8 9 10 11 12\n",
		"1 2 3\n4 5 6 7 8 9\n1 2 3 4 5",
		"1 2 3 4 5 6\r\n0x1 0x2 0x3 0x4 0x5 0x6\r\n",
		"1 2 3" + big + " 4 5 6\n" + big + " 1 2 3 4 5\n9 9 9 9 9 9",
		std::string("1 2 3 4 5 6\0 7\n2 2 2 2 2 2\n", 27),
	};
	srand(7);
	std::string noise;
	for (int i = 0; i < 200000; i++) {
		const char pick[] = "0123456789     -x\n\t\r";
		noise += pick[rand() % (sizeof pick - 1)];
	}
	std::vector<std::string> all(std::begin(inputs), std::end(inputs));
	all.push_back(noise);
	for (auto &in : all) {
		CAPTURE(in.size());
		std::string path = tmpfile_with(in);

		fresh_store();
		int fd = open(path.c_str(), O_RDONLY);
		char *line;
		while ((line = readline(fd)))
			obj_line(line);
		close(fd);
		std::string want = dump_store();

		fresh_store();
		fd = open(path.c_str(), O_RDONLY);
		obj_load(fd);
		close(fd);
		CHECK(dump_store() == want);
		unlink(path.c_str());
	}
}

/* everything the store holds: boxes, their list indices, the lists */
static std::string
dump_all(void)
{
	std::string s = dump_store();
	char buf[128];
	struct { const char *name; GridRec *g; int n; } lists[] = {
		{ "x", grid_xs, len_grid_xs },
		{ "y", grid_ys, len_grid_ys },
		{ "z", grid_zs, len_grid_zs },
	};

	for (int i = 1; i <= len_obj_arr; i++) {
		snprintf(buf, sizeof buf, "%d: %d %d %d\n", i, obj_arr[i].gx,
		    obj_arr[i].gy, obj_arr[i].gz);
		s += buf;
	}
	for (auto &l : lists) {
		snprintf(buf, sizeof buf, "%s %d:", l.name, l.n);
		s += buf;
		for (int i = 1; i <= l.n; i++) {
			snprintf(buf, sizeof buf, " %d/%d", l.g[i].v, l.g[i].obj);
			s += buf;
		}
		s += "\n";
	}
	return s;
}

/*
 * The store a load starts from: empty, or with a box and the y list a
 * pair longer than the others.
 */
static bool uneven;

static void
start_store(void)
{
	fresh_store();
	if (uneven) {
		obj_add1(1, 2, 3, 4, 5, 6);
		int i = grid_new_pair(&grid_ys, &len_grid_ys);
		grid_ys[i] = { 7, 0 };
		grid_ys[i + 1] = { 8, 0 };
	}
}

/* the store after reading data line by line with the plain parser */
static std::string
plain_load(const std::string &path)
{
	int fd = open(path.c_str(), O_RDONLY);
	char *line;

	start_store();
	while ((line = readline(fd)))
		obj_line(line);
	close(fd);
	return dump_all();
}

/* the loader's highest tier on this processor */
static int
loader_top(void)
{
	return simd_pick(SIMD_AUTO, obj_load_tiers);
}

/*
 * The store after obj_load of data from the regular file at path, or
 * from a pipe if path is NULL, on each tier of the loader the processor
 * runs; a note of the difference if they disagree.
 */
static std::string
loader_load(const std::string &data, const char *path)
{
	static const char *name[] = { "line_box", "SSE2", "SSSE3" };
	std::string first, diff;

	for (int t = 0; t <= loader_top(); t++) {
		int fd = path ? open(path, O_RDONLY) : pipe_with(data);
		obj_load_simd = t;
		start_store();
		obj_load(fd);
		close(fd);
		std::string s = dump_all();
		if (t == 0)
			first = s;
		else if (s != first)
			diff += std::string("with ") + name[t] + ":\n" + s;
	}
	obj_load_simd = SIMD_DEFAULT;
	return diff.empty() ? first : "with line_box:\n" + first + diff;
}

/*
 * Lines of six numbers in the shape the loader parses quickest and near
 * it: one to ten digits, minus signs, and one field in `odd` on average
 * (none if 0) turned into something else.
 */
static std::string
box_lines(unsigned seed, int lines, int odd)
{
	static const std::string turn[] = {
		"0", "00", "+", "-", "--", "x", "0x", "\t", "\r", " ", "  ",
		"abc", std::string("\0", 1), "9999999999",
	};
	std::string out;
	unsigned r = seed;
	auto next = [&r](unsigned n) {
		r = r * 1103515245u + 12345u;
		return (r >> 8) % n;
	};

	for (int l = 0; l < lines; l++) {
		int fields = 6;
		if (odd && next(odd * 3) == 0)
			fields = 5 + next(3);	/* 5, 6 or 7 */
		for (int f = 0; f < fields; f++) {
			std::string x;
			int len = next(10) < 7 ? 1 + next(4) : 1 + next(10);
			if (next(4) == 0)
				x += '-';
			x += (char)('1' + next(9));
			for (int i = 1; i < len; i++)
				x += (char)('0' + next(10));
			if (len == 1 && next(8) == 0)
				x.back() = '0';
			if (odd && next(odd) == 0) {
				const std::string &t = turn[next(sizeof turn / sizeof *turn)];
				x.insert(next((unsigned)x.size() + 1), t);
			}
			if (f)
				out += ' ';
			out += x;
		}
		out += odd && next(odd * 2) == 0 ? "\r\n" : "\n";
	}
	return out;
}

TEST_CASE("the loader's quick parser gives the store the line parser gives")
{
	SUBCASE("lines at the edges of the quick shape") {
		/* each after a line ending in digits and first in a file */
		const char *cases[] = {
			"1 2 3 4 5 6",
			"-1 -2 -3 -4 -5 -6",
			"- 1 2 3 4 -",
			"0 0 0 0 0 0",
			"-0 0 -0 0 0 -0",
			"07 08 010 0 0 0",
			"1 2 3 4 5 -07",
			"9999 -9999 1234 -4321 5 6",
			"99999 -12345 12345678 -87654321 1 2",
			"123456789 1 2 3 4 5",
			"1 2 3 4 5 1234567890",
			"2147483648 -2147483649 1 2 3 4",
			"1 2 3 4 5 6 7",
			"1 2 3 4 5",
			"1  2 3 4 5 6",
			"1  2 3 4 5",
			"1 2 3 4 5 6 78901",
			"12345 1 2 3 4 5",
			"1 2 3 4 5 12345",
			" 1 2 3 4 5 6",
			"1 2 3 4 5 6 ",
			"1 2 3 4 5 6\r",
			"--1 2 3 4 5 6",
			"1- 2 3 4 5 6",
			"1 2-3 4 5 6 7",
			"+1 2 3 4 5 6",
			"1 2 3 4 5 12abc",
			"1 2 3 4 5 0x1f",
			"1111 2222 3333 4444 5555 66666",	/* 30 bytes */
			"1111 2222 3333 4444 5555 666666",	/* 31 */
			"1111 2222 3333 4444 5555 6666666",	/* 32 */
			"-1111 -2222 -3333 -4444 -5555 -66666666",
			"",
		};
		for (const char *c : cases) {
			for (int first = 0; first < 2; first++) {
				std::string in = first ? std::string(c) + "\n9 8 7\n" :
				    std::string("12345678 1 2 3 4 56789\n") + c + "\n1 2 3 4 5 6";
				CAPTURE(in);
				std::string path = tmpfile_with(in);
				std::string want = plain_load(path);
				CHECK(loader_load(in, path.c_str()) == want);
				CHECK(loader_load(in, NULL) == want);
				unlink(path.c_str());
			}
		}
		/* a zero byte ends the line's text */
		std::string in("1 2 3 4 5 6\0 7\n1 2 3\0 4 5 6\n", 28);
		std::string path = tmpfile_with(in);
		CHECK(loader_load(in, path.c_str()) == plain_load(path));
		unlink(path.c_str());
	}
	SUBCASE("generated files") {
		struct { unsigned seed; int lines, odd; } cases[] = {
			{ 1, 8000, 0 },		/* all of the quick shape */
			{ 2, 8000, 40 },
			{ 3, 8000, 6 },
			{ 4, 4000, 2 },
		};
		for (auto &c : cases) {
			CAPTURE(c.seed);
			uneven = c.seed % 2;
			std::string in = box_lines(c.seed, c.lines, c.odd);
			for (int cut = 0; cut < 2; cut++) {
				if (cut)	/* no newline after the last line */
					in.pop_back();
				std::string path = tmpfile_with(in);
				std::string want = plain_load(path);
				CHECK(loader_load(in, path.c_str()) == want);
				unlink(path.c_str());
				/* a pipe: no size known ahead */
				std::string part = in.substr(0, 60000);
				path = tmpfile_with(part);
				CHECK(loader_load(part, NULL) == plain_load(path));
				unlink(path.c_str());
			}
		}
		uneven = false;
	}
}

/*
 * The room the store makes follows the boxes, not the text: a line of
 * megabytes, which grows the read buffer, and a file that size, make no
 * more room than the boxes need, give or take a doubling.
 */
TEST_CASE("the loader's room follows the boxes, not the length of a line")
{
	std::string in = "1 2 3 4 5 6" + std::string(3 << 20, ' ') + "\n";
	for (int i = 0; i < 1000; i++)
		in += "7 8 9 10 11 12\n";
	std::string path = tmpfile_with(in);
	for (int t = 0; t <= loader_top(); t++) {
		CAPTURE(t);
		int fd = open(path.c_str(), O_RDONLY);
		obj_load_simd = t;
		fresh_store();
		obj_load(fd);
		close(fd);
		REQUIRE(len_obj_arr == 1001);
		CHECK(malloc_usable_size(obj_arr) <= 4 * 1002 * sizeof(ObjRec));
		for (GridRec *g : { grid_xs, grid_ys, grid_zs })
			CHECK(malloc_usable_size(g) <= 4 * 2003 * sizeof(GridRec));
	}
	obj_load_simd = SIMD_DEFAULT;
	unlink(path.c_str());
}

TEST_SUITE_END();
