// A stand-in for the table-light relay library: eight relays whose states live in memory.
#include <cstring>

extern "C" {

static int relays[8];
static char opened_port[64];
static int opened_baud;

int openPortN(const char *port, int baud_rate, int flags)
{
    (void)flags;
    std::strncpy(opened_port, port, sizeof opened_port - 1);
    opened_baud = baud_rate;
    return 1;
}

#ifndef FAKE_PWR8_PARTIAL
int getPWRStateN(int number)
{
    return number >= 0 && number < 8 ? relays[number] : -1;
}

int setPWRStateN(int number, int state)
{
    if (number < 0 || number >= 8 || opened_baud != 38400)
        return 0;
    relays[number] = state ? 1 : 0;
    return 1;
}
#endif

} // extern "C"
