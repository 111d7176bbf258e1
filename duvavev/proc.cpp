/* Child processes: a shell command with its output captured (read_cmd),
 * and programs started from an argument vector with each standard stream
 * inherited, put on /dev/null or piped (cmd_pipe and its wrappers).  A
 * child holds only its standard descriptors and what the caller had open:
 * every descriptor made here is close-on-exec, and only the copies put on
 * descriptors 0 to 2 survive into the program.  Nothing is started unless
 * everything the child needs could be made first. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "duvavev.h"
#include "internal.h"

enum { INHERIT = 0, PIPE = 1, CLOSE = 2 };

pid_t
waitpid_ex(pid_t pid, int *code, int options)
{
	int status = 0;
	pid_t r;

	/* a signal caught meanwhile is no reason to stop waiting */
	do
		r = waitpid(pid, &status, options);
	while (r < 0 && errno == EINTR);
	/* 0 (WNOHANG, nothing ended yet) carries no status */
	if (r > 0 && code && WIFEXITED(status))
		*code = WEXITSTATUS(status);
	return r;
}

static void
close_fd(int *fd)
{
	if (*fd >= 0)
		close(*fd);
	*fd = -1;
}

/* /dev/null for a stream the caller wants quiet or absent, so that the
 * child's own next file can never take a standard descriptor */
static int
open_null(int flags)
{
	int fd;

	do
		fd = open("/dev/null", flags | O_CLOEXEC);
	while (fd < 0 && errno == EINTR);
	return fd;
}

/* In the child: a descriptor that landed on a standard descriptor (the
 * caller had closed it) is moved above them first, so that putting one
 * in place never overwrites another.  -1 when that is impossible. */
static int
lift(int *fd)
{
	if (*fd >= 0 && *fd <= 2) {
		int n = fcntl(*fd, F_DUPFD_CLOEXEC, 3);
		close(*fd);
		*fd = n;
		return n;
	}
	return 0;
}

/* In the child: descriptor to becomes a copy of fd that survives exec. */
static int
put_on(int fd, int to)
{
	if (fd == to)
		return fcntl(fd, F_SETFD, 0);
	return dup2(fd, to);
}

char *
read_cmd(const char *command)
{
	int p[2];
	pid_t pid;
	char *out;

	if (pipe2(p, O_CLOEXEC) < 0)
		return dv_strdup("");
	pid = fork();
	if (pid == 0) {
		close(p[0]);
		if (put_on(p[1], 1) < 0)
			_exit(-1);
		(void)!system(command);
		_exit(0);
	}
	close(p[1]);
	if (pid < 0) {
		close(p[0]);
		return dv_strdup("");
	}
	out = readall(p[0], NULL);
	close(p[0]);
	waitpid_ex(pid, NULL, 0);
	return out;
}

/* In the child of cmd_pipe: the streams in place, then the program.  A
 * child whose streams cannot be set up ends as one that cannot be run. */
static void
start_child(char *const *argv, int in_mode, int out_mode, char quiet,
	int in[2], int out[2], int null_in, int null_out)
{
	int *fds[] = {&in[0], &out[1], &null_in, &null_out};

	/* the caller's ends go; close-on-exec would see to it anyway */
	close_fd(&in[1]);
	close_fd(&out[0]);
	for (int *fd : fds)
		if (lift(fd) < 0)
			_exit(-1);
	if ((in_mode == PIPE && put_on(in[0], 0) < 0) ||
	    (in_mode == CLOSE && put_on(null_in, 0) < 0) ||
	    (out_mode == PIPE && put_on(out[1], 1) < 0) ||
	    (out_mode == CLOSE && put_on(null_out, 1) < 0) ||
	    (quiet && put_on(null_out, 2) < 0))
		_exit(-1);
	execvp(argv[0], argv);
	_exit(-1);
}

pid_t
cmd_pipe(char *const *argv, int *modes, char quiet)
{
	int in[2] = {-1, -1}, out[2] = {-1, -1};
	int null_in = -1, null_out = -1;
	int in_mode = modes[0], out_mode = modes[1];
	int ok = 1;
	pid_t pid = -1;

	modes[0] = modes[1] = -1;
	if (in_mode == PIPE && pipe2(in, O_CLOEXEC) < 0)
		ok = 0, in[0] = in[1] = -1;
	if (ok && out_mode == PIPE && pipe2(out, O_CLOEXEC) < 0)
		ok = 0, out[0] = out[1] = -1;
	if (ok && in_mode == CLOSE && (null_in = open_null(O_RDONLY)) < 0)
		ok = 0;
	if (ok && (out_mode == CLOSE || quiet) &&
	    (null_out = open_null(O_WRONLY)) < 0)
		ok = 0;
	if (ok)
		pid = fork();
	if (pid == 0)
		start_child(argv, in_mode, out_mode, quiet, in, out, null_in,
			null_out);
	/* the child's ends and /dev/null are the child's business now */
	close_fd(&in[0]);
	close_fd(&out[1]);
	close_fd(&null_in);
	close_fd(&null_out);
	if (pid < 0) {
		close_fd(&in[1]);
		close_fd(&out[0]);
		return 0;
	}
	modes[0] = out[0];	/* the child's output, to read */
	modes[1] = in[1];	/* the child's input, to write */
	return pid;
}

int
cmd_run(char *const *argv, char no_input, char no_output, char quiet)
{
	int modes[2] = {no_input ? CLOSE : INHERIT, no_output ? CLOSE : INHERIT};
	int code = -1;
	pid_t pid = cmd_pipe(argv, modes, quiet);

	if (pid)
		waitpid_ex(pid, &code, 0);
	return code;
}

char *
read_cmdv(char *const *argv, char no_input)
{
	int modes[2] = {no_input ? CLOSE : INHERIT, PIPE};
	pid_t pid = cmd_pipe(argv, modes, 0);
	char *out;

	if (!pid)
		return dv_strdup("");
	out = readall(modes[0], NULL);
	close(modes[0]);
	waitpid_ex(pid, NULL, 0);
	return out;
}

int
cmd_run1(char *const *argv, char no_input)
{
	int code = -1;
	int null_in = -1;
	pid_t pid;

	if (no_input && (null_in = open_null(O_RDONLY)) < 0)
		return -1;
	pid = fork();
	if (pid == 0) {
		if (null_in >= 0 && put_on(null_in, 0) < 0)
			_exit(-1);
		execvp(argv[0], argv);
		_exit(-1);
	}
	close_fd(&null_in);
	if (pid > 0)
		waitpid_ex(pid, &code, 0);
	return code;
}
