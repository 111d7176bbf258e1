/* Child processes: a shell command with its output captured (read_cmd),
 * and programs started from an argument vector with each standard stream
 * inherited, closed or piped (cmd_pipe and its wrappers).  A child holds
 * only its standard descriptors and what the caller had open; the pipe
 * descriptors it was handed are closed once they are in place. */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "duvavev.h"

enum { INHERIT = 0, PIPE = 1, CLOSE = 2 };

pid_t
waitpid_ex(pid_t pid, int *code, int options)
{
	int status = 0;
	pid_t r = waitpid(pid, &status, options);

	/* 0 (WNOHANG, nothing ended yet) carries no status */
	if (r > 0 && code && WIFEXITED(status))
		*code = WEXITSTATUS(status);
	return r;
}

static char *
empty(void)
{
	char *s = (char *)dv_malloc(1);

	*s = 0;
	return s;
}

/* In the child: a pipe end that landed on a standard descriptor (the
 * caller had closed it) is moved above them first, so that putting one
 * end in place never overwrites another. */
static void
lift(int *fd)
{
	if (*fd >= 0 && *fd <= 2) {
		int n = fcntl(*fd, F_DUPFD, 3);
		close(*fd);
		*fd = n;
	}
}

/* In the child: the end fd becomes descriptor to, and fd itself goes. */
static void
place(int fd, int to)
{
	dup2(fd, to);
	if (fd != to)
		close(fd);
}

char *
read_cmd(const char *command)
{
	int p[2];
	pid_t pid;
	char *out;

	if (pipe(p) < 0)
		return empty();
	pid = fork();
	if (pid == 0) {
		close(p[0]);
		place(p[1], 1);
		(void)!system(command);
		_exit(0);
	}
	close(p[1]);
	if (pid < 0) {
		close(p[0]);
		return empty();
	}
	out = readall(p[0], NULL);
	close(p[0]);
	waitpid_ex(pid, NULL, 0);
	return out;
}

pid_t
cmd_pipe(char *const *argv, int *modes, char quiet)
{
	int in[2] = {-1, -1}, out[2] = {-1, -1};
	int in_mode = modes[0], out_mode = modes[1];
	pid_t pid;

	if (in_mode == PIPE && pipe(in) < 0)
		in[0] = in[1] = -1;
	if (out_mode == PIPE && pipe(out) < 0)
		out[0] = out[1] = -1;
	pid = fork();
	if (pid == 0) {
		lift(&in[0]);
		lift(&in[1]);
		lift(&out[0]);
		lift(&out[1]);
		if (in_mode == PIPE) {
			close(in[1]);
			place(in[0], 0);
		} else if (in_mode == CLOSE) {
			close(0);
		}
		if (out_mode == PIPE) {
			close(out[0]);
			place(out[1], 1);
		} else if (out_mode == CLOSE) {
			close(1);
		}
		if (quiet)
			close(2);
		execvp(argv[0], argv);
		_exit(-1);
	}
	if (in[0] >= 0)
		close(in[0]);
	if (out[1] >= 0)
		close(out[1]);
	if (pid < 0) {
		if (in[1] >= 0)
			close(in[1]);
		if (out[0] >= 0)
			close(out[0]);
		modes[0] = modes[1] = -1;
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
		return empty();
	if (modes[0] < 0) {
		out = empty();
	} else {
		out = readall(modes[0], NULL);
		close(modes[0]);
	}
	waitpid_ex(pid, NULL, 0);
	return out;
}

int
cmd_run1(char *const *argv, char no_input)
{
	int code = -1;
	pid_t pid = fork();

	if (pid == 0) {
		if (no_input)
			close(0);
		execvp(argv[0], argv);
		_exit(-1);
	}
	if (pid > 0)
		waitpid_ex(pid, &code, 0);
	return code;
}
