// The interrupt flag and its handlers.
#include "Interrupts.h"

#include <signal.h>

namespace lumivo::cli {
namespace {

// CatchInterrupts routes the three signals to Note, which only records the first one's number;
// ordinary code polls it through InterruptSignal or StopIfInterrupted, where throwing is possible,
// as it is not in a handler.
volatile sig_atomic_t g_Signal = 0;

void Note(int signal) {
    if (g_Signal == 0) g_Signal = signal;
}

} // namespace

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int InterruptSignal() { return g_Signal; }

void StopIfInterrupted(const std::string& line) {
    if (g_Signal != 0) throw Interrupted(g_Signal, line);
}

} // namespace lumivo::cli
