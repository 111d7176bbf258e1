/* The box file: the input is the file, and also a recipe for a file of
 * lines near the shape the loader parses quickest.  The loader must give
 * the store that the line reader and the line parser give, from a pipe
 * and from a file whose size it knows and on each tier of the loader the
 * processor runs; each box must be the six fields of its line as strtol
 * reads them, ordered per axis. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "varok.h"
#include "../common/simd.h"

static std::vector<ObjRec>
boxes(void)
{
	return std::vector<ObjRec>(obj_arr + 1, obj_arr + 1 + len_obj_arr);
}

static int
feed(const uint8_t *data, size_t size)
{
	int p[2];

	if (pipe(p) != 0 || write(p[1], data, size) != (ssize_t)size)
		abort();
	close(p[1]);
	return p[0];
}

/* the boxes the file means, read with strtol on copies of the fields */
static std::vector<ObjRec>
model(const uint8_t *data, size_t size)
{
	std::vector<ObjRec> out;
	std::string all((const char *)data, size);
	size_t at = 0;

	while (at < all.size()) {
		size_t nl = all.find('\n', at);
		std::string line = all.substr(at, nl == std::string::npos ?
		    std::string::npos : nl - at);
		at = nl == std::string::npos ? all.size() : nl + 1;
		line = line.substr(0, strlen(line.c_str()));
		long v[6];
		int n = 0;
		size_t i = 0;
		while (n < 6) {
			while (i < line.size() && line[i] == ' ')
				i++;
			if (i == line.size())
				break;
			size_t j = line.find(' ', i);
			std::string f = line.substr(i, j == std::string::npos ?
			    std::string::npos : j - i);
			v[n++] = strtol(f.c_str(), NULL, 0);
			i = j == std::string::npos ? line.size() : j;
		}
		if (n < 6)
			continue;
		ObjRec o = {};
		int32_t *c = &o.x0;
		for (int k = 0; k < 3; k++) {
			c[k] = v[k] < v[k + 3] ? v[k] : v[k + 3];
			c[k + 3] = v[k] < v[k + 3] ? v[k + 3] : v[k];
		}
		out.push_back(o);
	}
	return out;
}

static bool
same_corners(const std::vector<ObjRec> &a, const std::vector<ObjRec> &b)
{
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++)
		if (memcmp(&a[i], &b[i], 6 * sizeof(int32_t)) != 0)
			return false;
	return true;
}

/* the whole store: boxes with their list indices, and the three lists */
static std::vector<int32_t>
store(void)
{
	std::vector<int32_t> s;
	GridRec *g[3] = { grid_xs, grid_ys, grid_zs };
	int n[3] = { len_grid_xs, len_grid_ys, len_grid_zs };

	for (int i = 1; i <= len_obj_arr; i++)
		s.insert(s.end(), &obj_arr[i].x0, &obj_arr[i].x0 + 9);
	for (int a = 0; a < 3; a++) {
		s.push_back(n[a]);
		for (int i = 1; i <= n[a]; i++) {
			s.push_back(g[a][i].v);
			s.push_back(g[a][i].obj);
		}
	}
	return s;
}

/* an in-memory file holding text, read from its start */
static int
file_with(const std::string &text)
{
	int fd = memfd_create("boxes", 0);

	if (fd < 0 || write(fd, text.data(), text.size()) != (ssize_t)text.size())
		abort();
	lseek(fd, 0, SEEK_SET);
	return fd;
}

/*
 * The input as a recipe, one byte a field or line end: the top three
 * bits choose a number of up to 4, 8 or 16 digits, a negative one, one
 * with a zero in front, a stray piece of text or the end of the line;
 * bit 4 keeps a line going past its sixth field.  Digits come from a
 * generator that the bytes stir.
 */
static std::string
recipe(const uint8_t *data, size_t size)
{
	static const std::string odd[16] = {
		"", " ", "  ", "\t", "\r", "+", "-", "--", "x", "0x", "abc",
		std::string("\0", 1), "99999999999", "-2147483648", "2147483648", "07",
	};
	std::string out;
	uint32_t r = 1;
	int fields = 0;

	for (size_t i = 0; i < size && out.size() < 100000; i++) {
		uint8_t b = data[i];
		int kind = b >> 5, n = 0;
		std::string f;

		r = r * 1103515245u + 12345u + b;
		switch (kind) {
		case 0: n = 1 + (b & 3); break;
		case 1: n = 1 + (b & 7); break;
		case 2: n = 1 + (b & 15); break;
		case 3: f = "-"; n = 1 + (b & 7); break;
		case 4: f = "0"; n = b & 3; break;
		case 5: f = odd[b & 15]; break;
		default:
			out += b & 1 ? "\r\n" : "\n";
			fields = 0;
			continue;
		}
		for (int k = 0; k < n; k++) {
			r = r * 1103515245u + 12345u;
			f += (char)('0' + (k == 0 && kind < 4 ? 1 + (r >> 16) % 9 :
			    (r >> 16) % 10));
		}
		if (fields++)
			out += ' ';
		out += f;
		if (fields == 6 && !(b & 16)) {
			out += '\n';
			fields = 0;
		}
	}
	return out;
}

/* the store from text read line by line and parsed by the line parser */
static std::vector<int32_t>
by_lines(const std::string &text)
{
	int fd = file_with(text);
	char *line;

	grid_init();
	obj_init();
	while ((line = readline(fd)))
		obj_line(line);
	close(fd);
	return store();
}

/* the store obj_load makes of the text in a file, the same on every
 * tier of the loader the processor runs as on tier 0 (line_box) */
static std::vector<int32_t>
loaded(const std::string &text)
{
	int top = simd_pick(SIMD_AUTO, obj_load_tiers);
	std::vector<int32_t> first;

	for (int t = SIMD_SCALAR; t <= top; t++) {
		int fd = file_with(text);
		obj_load_simd = t;
		grid_init();
		obj_init();
		obj_load(fd);
		close(fd);
		if (t == SIMD_SCALAR)
			first = store();
		else if (store() != first)
			abort();
	}
	obj_load_simd = SIMD_DEFAULT;
	return first;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char *line;
	int fd;

	grid_init();
	obj_init();
	fd = feed(data, size);
	while ((line = readline(fd)))
		obj_line(line);
	close(fd);
	std::vector<ObjRec> by_line = boxes();

	grid_init();
	obj_init();
	fd = feed(data, size);
	obj_load(fd);
	close(fd);
	std::vector<ObjRec> loaded_boxes = boxes();

	if (!same_corners(by_line, loaded_boxes) ||
	    !same_corners(loaded_boxes, model(data, size)))
		abort();
	for (int i = 1; i <= len_obj_arr; i++) {
		const ObjRec &o = obj_arr[i];
		if (o.x0 > o.x1 || o.y0 > o.y1 || o.z0 > o.z1 ||
		    grid_xs[o.gx].obj != i || grid_zs[o.gz + 1].v != o.z1)
			abort();
	}

	std::string raw((const char *)data, size), text = recipe(data, size);
	if (loaded(raw) != by_lines(raw))
		abort();
	std::vector<int32_t> want = by_lines(text);
	if (loaded(text) != want)
		abort();
	std::vector<ObjRec> recipe_boxes = boxes();
	if (!same_corners(recipe_boxes,
	    model((const uint8_t *)text.data(), text.size())))
		abort();
	return 0;
}
