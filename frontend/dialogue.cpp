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

constexpr const char* kDefaultAnswerKeys = "YN";

enum class Answer { Yes, No, None };

int UpperCase(int key) {
    return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

// The keys for yes and no, in capitals: message 19, two characters; "YN" when the program's
// table has no such message.
void LoadAnswerKeys(int* yes, int* no) {
    char keys[kTextCapacity];
    LoadMessage(keys, MessageAnswerKeys);
    if (std::strlen(keys) != 2) std::strcpy(keys, kDefaultAnswerKeys);
    *yes = UpperCase(static_cast<unsigned char>(keys[0]));
    *no = UpperCase(static_cast<unsigned char>(keys[1]));
}

// Reads key presses until one is the key for yes or no, in either case (Y, y, N or n unless
// message 19 names others). Everything else, key releases and keys without a character
// included, is passed over without output. None when the input ends first.
Answer ReadAnswer(program::KeyInput& keys) {
    int yes = 0;
    int no = 0;
    LoadAnswerKeys(&yes, &no);
    for (;;) {
        int key = keys.Next();
        if (key == program::KeyInput::kEndOfInput) return Answer::None;
        if (UpperCase(key) == yes) return Answer::Yes;
        if (UpperCase(key) == no) return Answer::No;
    }
}

}  // namespace

int RunProgram(int argc, char** argv) {
    char displayName[kTextCapacity];
    char message[kTextCapacity];
    LoadMessage(displayName, MessageDisplayName);
    Print(LoadMessage(message, MessageBanner));
    // The usage path examines and touches nothing, a journal of an earlier run included.
    if (argc >= 2) {
        const std::string invoked = program::InvokedName(argv[0]);
        Print(LoadMessage(message, MessageUsage), NameAfterLastBackslash(invoked.c_str()));
        Print(LoadMessage(message, MessageUsageNote));
        return ExitSuccess;
    }
    // A run that was killed part way is undone before the question.
    if (!RecoverEarlierRun()) return ExitFailed;

    Answer answer;
    {
        // Taken before the question shows, so that keys typed meanwhile are kept and not echoed;
        // given back before the update runs.
        program::KeyInput keys;
        Print(LoadMessage(message, MessageUpdateFor), displayName);
        Print(LoadMessage(message, MessageShouldNotBeOpen), displayName);
        Print(LoadMessage(message, MessageRunFromDirectory), displayName);
        Print(LoadMessage(message, MessageQuestion));
        std::fflush(stdout);
        if (!keys.Valid()) {
            Print(LoadMessage(message, MessageNoInputHandle));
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
    Print(LoadMessage(message, MessageNoAnswer));
    return ExitNoAnswer;
}
