/* The box file: the input is the file.  The buffered loader must give the
 * boxes that the line reader and the line parser give, and each box must
 * be the six fields of its line as strtol reads them, ordered per axis. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "varok.h"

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
	std::vector<ObjRec> loaded = boxes();

	if (!same_corners(by_line, loaded) || !same_corners(loaded, model(data, size)))
		abort();
	for (int i = 1; i <= len_obj_arr; i++) {
		const ObjRec &o = obj_arr[i];
		if (o.x0 > o.x1 || o.y0 > o.y1 || o.z0 > o.z1 ||
		    grid_xs[o.gx].obj != i || grid_zs[o.gz + 1].v != o.z1)
			abort();
	}
	return 0;
}
