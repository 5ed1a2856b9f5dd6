/* Starts a program and reports, in milliseconds, when the first top-level
 * window named TITLE is mapped on the X server: the program's whole start-up
 * as a user sees it. Used by bench/kxdesk_start.sh.
 *
 *   kxdesk_mapwait TITLE program [arguments...]
 * Prints the milliseconds, the window id and the milliseconds the program's
 * main thread ran until then (its CPU time, which a busy machine stretches
 * far less than the wall time), then waits for the program to end and ends
 * with its status. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Ms(const struct timespec* a, const struct timespec* b) {
  return (double)(b->tv_sec - a->tv_sec) * 1000.0 + (double)(b->tv_nsec - a->tv_nsec) / 1e6;
}

/* The time the program's main thread has run, from the scheduler's count
 * (nanoseconds); -1 when it cannot be read. */
static double MainThreadMs(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/task/%d/schedstat", (int)pid, (int)pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  unsigned long long ran = 0;
  const int got = fscanf(f, "%llu", &ran);
  fclose(f);
  return got == 1 ? (double)ran / 1e6 : -1;
}

/* The window's own name or, for a frame around it, a child's. */
static int Named(Display* d, Window w, const char* title) {
  char* name = NULL;
  int match = 0;
  if (XFetchName(d, w, &name) && name) {
    match = strcmp(name, title) == 0;
    XFree(name);
  }
  return match;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s TITLE program [arguments...]\n", argv[0]);
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "no X display\n");
    return 2;
  }
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != MapNotify) continue;
    if (!Named(d, e.xmap.window, argv[1])) continue;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    printf("%.1f 0x%lx %.1f\n", Ms(&t0, &t1), (unsigned long)e.xmap.window, MainThreadMs(pid));
    fflush(stdout);
    break;
  }
  XCloseDisplay(d);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
