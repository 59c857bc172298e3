#pragma once
// Line speeds beyond the fixed codes of termios (14400, 56000, 128000 and 256000 baud that the
// port dialog offers): the kernel takes any rate through termios2 with BOTHER. Kept apart from
// the users of <termios.h>, whose struct termios the kernel's headers define again.

// Sets the line of an open terminal descriptor to `rate` baud in and out, its other settings
// as they are; false (errno set) when the device refuses.
bool SetExactLineSpeed(int fd, int rate);
// The output speed of the line in baud, -1 when it cannot be read.
int ExactLineSpeed(int fd);
