// SPDX-License-Identifier: MIT
/* sorvan from a C program, linked with the object module. The link wraps malloc (see
 * CMakeLists.txt) so that the tests can see the block createco asks for, and refuse it.
 *
 * Cases that must start from an untouched module, or that end the process, run in a fresh
 * copy of this program: `sorvan_c_test --child NAME`. Given arguments, `sorvan_c_test
 * LAUNCHER...` starts those copies through them (an emulator and its options), for a build
 * whose programs the machine cannot start by itself. */
#define _GNU_SOURCE
#include "sorvan.h"

#include <errno.h>
#include <poll.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond)                                                                        \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);       \
            failures++;                                                                    \
        }                                                                                  \
    } while (0)

#define CHECK_EQ(actual, expected)                                                         \
    do {                                                                                   \
        long long a_ = (long long)(actual), e_ = (long long)(expected);                    \
        if (a_ != e_) {                                                                    \
            fprintf(stderr, "%s:%d: %s is %lld, expected %lld\n", __FILE__, __LINE__,      \
                    #actual, a_, e_);                                                      \
            failures++;                                                                    \
        }                                                                                  \
    } while (0)

/* The malloc wrapper: remembers the last request and its block, refuses when asked to. */
void *__real_malloc(size_t bytes);
void *__wrap_malloc(size_t bytes);

static size_t last_request;
static void *last_block;
static int refuse_next;

void *__wrap_malloc(size_t bytes)
{
    last_request = bytes;
    if (refuse_next) {
        refuse_next = 0;
        errno = ENOMEM;
        last_block = NULL;
        return NULL;
    }
    last_block = __real_malloc(bytes);
    return last_block;
}

static sorvan_word plus_one(sorvan_word v)
{
    return v + 1;
}

/* Records what each cowait brings, and hands back 100, 101, 102, ... */
static sorvan_word received[16];
static int nreceived;

static sorvan_word counter(sorvan_word first)
{
    received[nreceived++] = first;
    for (sorvan_word x = 100;; x++) {
        sorvan_word got = cowait(x);
        received[nreceived++] = got;
    }
    return 0;
}

static void test_block_size_and_place(void)
{
    static const struct {
        sorvan_word size;
        size_t bytes;
    } cases[] = {{1000, 16024}, {0, 12024}, {150, 12624}, {100000, 412024}};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        last_request = 0;
        sorvan_co c = createco(plus_one, cases[i].size);
        CHECK_EQ(last_request, cases[i].bytes);
        /* The control block opens the heap block, and the first record lies within it. */
        CHECK(c != NULL && (void *)c == last_block);
        CHECK(c->saved > (sorvan_word)c &&
              c->saved < (sorvan_word)c + (sorvan_word)cases[i].bytes);
        CHECK_EQ(c->parent, 0);
        CHECK(c->body == plus_one);
    }
}

static void test_sizes_refused_without_asking_the_heap(void)
{
    static const sorvan_word sizes[] = {-1, -5000, INTPTR_MAX, INTPTR_MIN};
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; i++) {
        last_request = 0;
        CHECK(createco(plus_one, sizes[i]) == NULL);
        CHECK_EQ(last_request, 0);
    }
}

static void test_refused_block_answers_zero(void)
{
    refuse_next = 1;
    CHECK(createco(plus_one, 10) == NULL);
    /* The heap's refusal leaves the module usable. */
    sorvan_co c = createco(plus_one, 10);
    CHECK(c != NULL);
    CHECK_EQ(callco(c, 1), 2);
}

static void test_body_plus_one_starts_afresh(void)
{
    sorvan_co c = createco(plus_one, 1000);
    sorvan_co root = currco;
    CHECK_EQ(callco(c, 5), 6);
    CHECK_EQ(callco(c, 10), 11);
    CHECK(currco == root);
    CHECK_EQ(c->parent, 0);
    CHECK_EQ(root->parent, -1);
}

static void test_values_through_cowait_in_a_loop(void)
{
    nreceived = 0;
    sorvan_co c = createco(counter, 500);
    CHECK_EQ(callco(c, 1), 100);
    CHECK_EQ(callco(c, 2), 101);
    CHECK_EQ(callco(c, 3), 102);
    CHECK_EQ(nreceived, 3);
    CHECK_EQ(received[0], 1);
    CHECK_EQ(received[1], 2);
    CHECK_EQ(received[2], 3);
}

static void test_deleteco_changes_nothing(void)
{
    nreceived = 0;
    sorvan_co c = createco(counter, 500);
    CHECK_EQ(callco(c, 1), 100);
    struct sorvan_coroutine before = *c;
    last_request = 0;
    deleteco(c);
    _deleteco(c);
    CHECK(memcmp(&before, c, sizeof before) == 0);
    /* The coroutine carries on from where it waited. */
    CHECK_EQ(callco(c, 2), 101);
    CHECK_EQ(received[1], 2);
}

/* Whether two names reach one address. The addresses pass through volatile words, since a
 * compiler may take two declared names for two objects and fold their comparison to false
 * (clang does). */
static int same_address(uintptr_t a, uintptr_t b)
{
    volatile uintptr_t x = a, y = b;
    return x == y;
}
#define SAME_ENTRY(a, b) same_address((uintptr_t)(a), (uintptr_t)(b))

static void test_underscore_names_are_the_same_entries(void)
{
    CHECK(SAME_ENTRY(&_currco, &currco));
    CHECK(SAME_ENTRY(_createco, createco));
    CHECK(SAME_ENTRY(_callco, callco));
    CHECK(SAME_ENTRY(_cowait, cowait));
    CHECK(SAME_ENTRY(_resumeco, resumeco));
    CHECK(SAME_ENTRY(_deleteco, deleteco));
    sorvan_co c = _createco(plus_one, 100);
    CHECK_EQ(_callco(c, 41), 42);
}

/* Child cases: each runs in a fresh process; the ones that should die return 99 if they do
 * not. */

static int child_refused_first_createco(void)
{
    refuse_next = 1;
    if (createco(plus_one, 10) != NULL)
        return 2;
    /* The caller became the root all the same. */
    return currco != NULL && currco->parent == -1 ? 0 : 3;
}

static int child_callco_early(void)
{
    static struct sorvan_coroutine somewhere;
    callco(&somewhere, 1);
    return 99;
}

static int child_cowait_early(void)
{
    cowait(1);
    return 99;
}

static int child_resumeco_early(void)
{
    static struct sorvan_coroutine somewhere;
    resumeco(&somewhere, 1);
    return 99;
}

static int child_cowait_in_root(void)
{
    createco(plus_one, 10);
    /* Left in the stdout buffer: the exit must flush it. */
    fputs("before", stdout);
    cowait(1);
    return 99;
}

static sorvan_co root_of_child;

static sorvan_word call_the_caller(sorvan_word v)
{
    /* The root is waiting in callco for this coroutine; calling it makes this coroutine
     * the root's parent. */
    return callco(root_of_child, v + 1) + 1;
}

static int child_cowait_without_parent(void)
{
    sorvan_co c = createco(call_the_caller, 100);
    root_of_child = currco;
    if (callco(c, 1) != 2)
        return 2;
    /* To c, which returns and waits, back to the root, whose parent is now 0. */
    if (cowait(3) != 4)
        return 3;
    cowait(5);
    return 99;
}

static int child_resumeco_hands_root_place_on(void)
{
    sorvan_co c = createco(plus_one, 100);
    /* c takes the root's place, marker and all, and its wait finds no parent. */
    resumeco(c, 1);
    return 99;
}

static const struct child {
    const char *name;
    int (*run)(void);
    int status;
    const char *out;
    const char *err;
} children[] = {
    {"refused-first-createco", child_refused_first_createco, 0, "", ""},
    {"callco-early", child_callco_early, 1, "", "sorvan: callco before the first createco\n"},
    {"cowait-early", child_cowait_early, 1, "", "sorvan: cowait before the first createco\n"},
    {"resumeco-early", child_resumeco_early, 1, "",
     "sorvan: resumeco before the first createco\n"},
    {"cowait-in-root", child_cowait_in_root, 1, "before",
     "sorvan: cowait in the root coroutine, which has no parent to return to\n"},
    {"resumeco-hands-root-place-on", child_resumeco_hands_root_place_on, 1, "",
     "sorvan: cowait in the root coroutine, which has no parent to return to\n"},
    {"cowait-without-parent", child_cowait_without_parent, 1, "",
     "sorvan: cowait in a coroutine that has no parent\n"},
};
enum { NCHILDREN = sizeof children / sizeof children[0] };

/* Reads both pipes to their ends, so that neither child write can block. */
static void drain(int out_fd, char *out, int err_fd, char *err, size_t capacity)
{
    size_t lengths[2] = {0, 0};
    struct pollfd fds[2] = {{.fd = out_fd, .events = POLLIN}, {.fd = err_fd, .events = POLLIN}};
    char *buffers[2] = {out, err};
    int open_fds = 2;
    while (open_fds > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            ssize_t n = read(fds[i].fd, buffers[i] + lengths[i], capacity - 1 - lengths[i]);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_fds--;
            } else {
                lengths[i] += (size_t)n;
            }
        }
    }
    out[lengths[0]] = '\0';
    err[lengths[1]] = '\0';
}

static void test_child(char *self, char **launcher, int nlauncher, const struct child *child)
{
    char *args[16];
    if (nlauncher > 16 - 4) {
        fprintf(stderr, "child %s: a launcher of %d words is too long\n", child->name, nlauncher);
        failures++;
        return;
    }
    int nargs = 0;
    for (int i = 0; i < nlauncher; i++)
        args[nargs++] = launcher[i];
    args[nargs++] = self;
    args[nargs++] = "--child";
    args[nargs++] = (char *)child->name;
    args[nargs] = NULL;

    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        perror("pipe");
        failures++;
        return;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        close(out_pipe[0]);
        close(err_pipe[0]);
        execvp(args[0], args);
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    char out[512], err[512];
    drain(out_pipe[0], out, err_pipe[0], err, sizeof out);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != child->status || strcmp(out, child->out) != 0 ||
        strcmp(err, child->err) != 0) {
        fprintf(stderr,
                "child %s: %s %d, stdout \"%s\", stderr \"%s\"; expected exit %d, \"%s\", \"%s\"\n",
                child->name, WIFEXITED(status) ? "exit" : "signal",
                WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status), out, err,
                child->status, child->out, child->err);
        failures++;
    }
}

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "--child") == 0) {
        for (int i = 0; i < NCHILDREN; i++)
            if (strcmp(argv[2], children[i].name) == 0)
                return children[i].run();
        return 127;
    }

    for (int i = 0; i < NCHILDREN; i++)
        test_child(argv[0], argv + 1, argc - 1, &children[i]);

    test_block_size_and_place();
    test_sizes_refused_without_asking_the_heap();
    test_refused_block_answers_zero();
    test_body_plus_one_starts_afresh();
    test_values_through_cowait_in_a_loop();
    test_deleteco_changes_nothing();
    test_underscore_names_are_the_same_entries();

    if (failures)
        fprintf(stderr, "%d check(s) failed\n", failures);
    else
        puts("all sorvan C checks passed");
    return failures ? 1 : 0;
}
