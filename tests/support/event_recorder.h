// Records the three notifications (status, activity, progress) in the order heard and answers
// them as scripted; the engine tests hear them through the process-wide hooks, the reader tests
// through a reader's overrides.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/common/status.h"

namespace test_support {

struct Event {
    char kind;          // 'S' status, 'A' activity, 'P' progress
    int32_t code;       // status or activity code; for progress: done
    std::string text;   // activity text, or the text a status refers to (3, 13, 21)
    int32_t total = 0;  // progress only
    bool operator==(const Event&) const = default;
};

class EventRecorder {
  public:
    // A status's data, when there is any, points at the name it refers to.
    int32_t RecordStatus(int32_t code, const void* data) {
        std::string text;
        if (data != nullptr) text = *static_cast<const char* const*>(data);
        events.push_back({'S', code, text});
        if (code == StatusRetryVolume && retryAnswers > 0) {
            --retryAnswers;
            return 1;
        }
        return 0;
    }
    void RecordActivity(int32_t code, const char* text) {
        events.push_back({'A', code, text ? text : "(null)"});
    }
    int32_t RecordProgress(int32_t done, int32_t total) {
        events.push_back({'P', done, "", total});
        return progressCalls++ == cancelAtProgress ? 0 : 1;
    }

    // The status codes heard, in order.
    std::vector<int32_t> Statuses() const {
        std::vector<int32_t> codes;
        for (const Event& event : events) {
            if (event.kind == 'S') codes.push_back(event.code);
        }
        return codes;
    }
    // The activities with this code, as their texts.
    std::vector<std::string> Activities(int32_t code) const {
        std::vector<std::string> texts;
        for (const Event& event : events) {
            if (event.kind == 'A' && event.code == code) texts.push_back(event.text);
        }
        return texts;
    }
    // Every activity as "code:text".
    std::vector<std::string> AllActivities() const {
        std::vector<std::string> texts;
        for (const Event& event : events) {
            if (event.kind == 'A') texts.push_back(std::to_string(event.code) + ":" + event.text);
        }
        return texts;
    }
    size_t ProgressCount() const { return static_cast<size_t>(Count('P')); }
    // How many notifications of a kind (and a code) were heard.
    int Count(char kind) const {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [&](const Event& e) { return e.kind == kind; }));
    }
    int Count(char kind, int32_t code) const {
        return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const Event& e) {
            return e.kind == kind && e.code == code;
        }));
    }

    std::vector<Event> events;
    int32_t retryAnswers = 0;       // answers 1 to this many retry questions
    int32_t cancelAtProgress = -1;  // answers 0 to the progress call with this number (from 0)
    int32_t progressCalls = 0;
};

}  // namespace test_support
