// Tables of cases for the parameterized end-to-end tests: the name each case is shown by, and
// the interrupts at a terminal (POSIX).
#pragma once

#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include "pty_session.h"
#endif

namespace e2e {

// The name of a case that carries one in its field `name`.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

#ifndef _WIN32
struct SignalCase {
    const char* name;
    const char* key;  // typed at the terminal; nullptr: sent with kill
    int signal;
};

// Interrupts the program in the session as the case says: the key typed, or the signal sent.
inline void Interrupt(PtySession& session, const SignalCase& signalCase) {
    if (signalCase.key) {
        session.Type(signalCase.key);
    } else {
        session.Signal(signalCase.signal);
    }
}
#endif

}  // namespace e2e
