#include "ruvel.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

termios saved_attributes;
volatile int attributes_saved = 0;

}  // namespace

extern "C" {

void reset_input_mode(void)
{
    if (attributes_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_attributes);
}

void set_input_mode(void)
{
    if (!isatty(STDIN_FILENO)) return;
    if (tcgetattr(STDIN_FILENO, &saved_attributes) != 0) return;
    attributes_saved = 1;
    std::atexit(reset_input_mode);
    termios mode;
    tcgetattr(STDIN_FILENO, &mode);
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode);
}

int init_keyb(void)
{
    if (!isatty(STDIN_FILENO)) return 0;
    set_input_mode();
    return 1;
}

int close_keyb(void) { return 0; }

int intflag(void) { return 0; }

int Readch(void)
{
    unsigned char c;
    ssize_t n;
    do n = read(STDIN_FILENO, &c, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1 || c == 4) return -1;
    return static_cast<signed char>(c);
}

}  // extern "C"
