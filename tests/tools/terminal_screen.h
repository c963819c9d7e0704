// What a terminal shows of the bytes a program writes to it, for one line being redrawn:
// carriage return, backspace and line end applied as a terminal applies them.
#pragma once

#include <string>
#include <vector>

struct TerminalScreen {
    std::string line;  // the line being drawn
    size_t cursor = 0;
    std::vector<std::string> lines;   // the lines ended, trailing blanks dropped
    std::vector<std::string> states;  // the drawn line before each carriage return or line end

    void Apply(const std::string& bytes) {
        for (const char c : bytes) {
            if (c == '\r' || c == '\n') {
                if (!Visible().empty()) states.push_back(Visible());
                if (c == '\n') {
                    lines.push_back(Visible());
                    line.clear();
                }
                cursor = 0;
            } else if (c == '\b') {
                if (cursor > 0) --cursor;
            } else {
                if (cursor == line.size())
                    line.push_back(c);
                else
                    line[cursor] = c;
                ++cursor;
            }
        }
    }
    // The line being drawn as it shows, without trailing blanks.
    std::string Visible() const {
        std::string shown = line;
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        return shown;
    }
};
