/* readall of a file just over 1 GiB, in a 32-bit process: the buffer
 * cannot double to 2 GiB there, but it can grow by what is needed.  This
 * suite links the release build of the library, as the sanitizers need
 * the old and the new block side by side on every reallocation, which
 * this address space cannot hold.  The file is sparse, so it costs no
 * disk; it lives in a private folder that is gone before the read
 * starts. */
#include <doctest/doctest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "duvavev.h"
#include "../../tools/testkit.h"

/* MemAvailable of /proc/meminfo in bytes, 0 when unknown */
static unsigned long long
memory_available(void)
{
	FILE *f = fopen("/proc/meminfo", "r");
	char line[128];
	unsigned long long kb = 0;

	if (!f)
		return 0;
	while (fgets(line, sizeof line, f))
		if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1)
			break;
	fclose(f);
	return kb * 1024;
}

TEST_CASE("readall of a file just over 1 GiB")
{
	const size_t size = ((size_t)1 << 30) + 4096 + 7;
	const unsigned long long need = 3ULL << 29;	/* 1.5 GiB */
	unsigned long long have = memory_available();

	if (have < need) {
		MESSAGE("skipped: reading 1 GiB needs 1.5 GiB of free memory, "
			"this machine has " << (have >> 20) << " MiB");
		return;
	}

	int fd;
	{
		ScratchDir dir("readall_big.");
		std::string file = dir / "sparse";

		fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
		unlink(file.c_str());
	}
	REQUIRE(fd >= 0);
	REQUIRE(ftruncate(fd, size) == 0);
	REQUIRE(pwrite(fd, "start", 5, 0) == 5);
	REQUIRE(pwrite(fd, "end", 3, size - 3) == 3);

	/* in a child, so that running out of memory is a failed case here
	 * rather than the end of the suite */
	Ended e = in_child([&] {
		int n = -1;
		char *s = readall(fd, &n);

		_exit(n == (int)size && memcmp(s, "start", 5) == 0 &&
			memcmp(s + size - 3, "end", 3) == 0 && s[size] == 0 ?
			0 : 2);
	});
	close(fd);
	INFO(e.err);
	CHECK(WIFEXITED(e.status));
	CHECK(WEXITSTATUS(e.status) == 0);	/* 1: out of memory; 2: wrong */
}
