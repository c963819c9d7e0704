// The dialogue: the banner, the usage text when any argument is given, the introduction, and the
// wait for a Y or N key.
#include "frontend/dialogue.h"

#include <cstdio>
#include <cstring>

#include "frontend/exit_status.h"
#include "frontend/extraction_run.h"
#include "frontend/platform/console.h"
#include "frontend/platform/product.h"
#include "frontend/print.h"
#include "frontend/texts.h"
#include "frontend/update_run.h"
#include "platform/interrupt.h"
#include "resources/message_ids.h"

namespace {

constexpr const char* kUsageLine = "Usage:  %s\n\n";
constexpr const char* kUsageNote = "      Any parameter will cause this message.\n";
constexpr const char* kNoInputHandle = "Error trying to read user response.";
constexpr const char* kNoAnswer = "No answer could be read.\n";

enum class Answer { Yes, No, None };

// Reads key presses until one is Y, y, N or n. Everything else, key releases and keys without
// a character included, is passed over without output. None when the input ends first.
Answer ReadAnswer(platform::KeyInput& keys) {
    for (;;) {
        int key = keys.Next();
        if (key == platform::KeyInput::kEndOfInput) return Answer::None;
        if (key == 'Y' || key == 'y') return Answer::Yes;
        if (key == 'N' || key == 'n') return Answer::No;
    }
}

}  // namespace

int RunProgram(int argc, char** argv) {
    char displayName[kTextCapacity];
    char message[kTextCapacity];
    LoadMessage(displayName, MessageDisplayName);
    Print(LoadMessage(message, MessageBanner));
    // A run that was killed part way is undone before anything else happens.
    if (!RecoverEarlierRun()) return ExitFailed;
    if (argc >= 2) {
        const std::string invoked = platform::InvokedName(argv[0]);
        Print(kUsageLine, NameAfterLastBackslash(invoked.c_str()));
        Print(kUsageNote);
        return ExitSuccess;
    }

    Answer answer;
    {
        // Taken before the question shows, so that keys typed meanwhile are kept and not echoed;
        // given back before the update runs.
        platform::KeyInput keys;
        Print(LoadMessage(message, MessageUpdateFor), displayName);
        Print(LoadMessage(message, MessageShouldNotBeOpen), displayName);
        Print(LoadMessage(message, MessageRunFromDirectory), displayName);
        Print(LoadMessage(message, MessageQuestion));
        std::fflush(stdout);
        if (!keys.Valid()) {
            Print(kNoInputHandle);
            return ExitNoAnswer;
        }
        answer = ReadAnswer(keys);
    }
    switch (answer) {
        case Answer::Yes: {
            int status;
            {
                // An interrupt during the update cancels the entry being extracted; once the
                // temporary files are gone, the process ends as the interrupt would have ended
                // it.
                platform::InterruptGuard guard;
                status = RunUpdate(displayName);
            }
            platform::EndIfInterrupted();
            return status;
        }
        case Answer::No:
            return ExitSuccess;
        case Answer::None:
            break;
    }
    Print(kNoAnswer);
    return ExitNoAnswer;
}
