/*
 * Turns KEY=TEXT assignments, given alone or as the lines of a messages file, into message ids and
 * texts as typed. ReadMessageFile drops a first-line byte order mark and carriage returns, skips
 * blank and "#" lines, and parses the rest with ParseMessageAssignment. It refuses a second line
 * for an id it has already seen, and its errors carry the path and line number.
 */
#include "tools/zkarc/sfx/message_file.h"

#include <cerrno>
#include <fstream>
#include <set>
#include <system_error>

#include "tools/zkarc/sfx/message_names.h"

bool ParseMessageAssignment(const std::string& assignment, uint32_t* id, std::string* typed,
                            std::string* error) {
    // The first "=" splits, so the text may hold further "=" signs, and spaces around it stay in
    // the key or the text.
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
        *error = "\"" + assignment + "\" is not KEY=TEXT (KEY: a message's number or name)";
        return false;
    }
    if (!MessageIdOf(assignment.substr(0, equals), id, error)) return false;
    *typed = assignment.substr(equals + 1);
    return true;
}

bool ReadMessageFile(const std::string& path, std::vector<MessageLine>* lines, std::string* error) {
    // Binary mode keeps carriage returns, which the loop drops itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path + ": " + std::generic_category().message(errno);
        return false;
    }
    std::set<uint32_t> seen;
    std::string text;
    // number advances for skipped lines too, so it matches the file's own line numbers.
    for (size_t number = 1; std::getline(in, text); ++number) {
        if (number == 1 && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty() || text.front() == '#') continue;
        MessageLine line;
        line.line = number;
        std::string reason;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (!ParseMessageAssignment(text, &line.id, &line.typed, &reason)) {
            *error = where + reason;
            return false;
        }
        // Duplicates are found by id, so "6" and "Question" on two lines are the same message.
        if (!seen.insert(line.id).second) {
            *error = where + "message " + DescribeMessage(line.id) + " is given twice";
            return false;
        }
        lines->push_back(std::move(line));
    }
    // A read error sets bad(); reaching the end sets only eof and fail, which end the loop without
    // an error.
    if (in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}
