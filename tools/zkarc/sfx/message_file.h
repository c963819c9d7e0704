// A vendor's texts for an update program's messages, as given to zkarc sfx: "KEY=TEXT" on the
// command line (--message) and in a messages file (--messages), KEY a message's number or name.
//
// A messages file is UTF-8 text (a byte order mark at its start is passed over), one message a
// line: KEY=TEXT, the text exactly as written after the first "=", with the escapes \n (a
// newline), \t (a tab) and \\ (a backslash). A carriage return at the end of a line is dropped;
// empty lines and lines starting with "#" are passed over. A message given twice is refused.
//
//     # Acme Widget 2, German
//     Question=Möchten Sie fortfahren? (J/N)
//     AnswerKeys=JN
//     9=Die Dateien wurden erfolgreich entpackt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MessageLine {
    uint32_t id = 0;
    std::string typed;  // as written, escapes not yet replaced
    size_t line = 0;    // in the file, from 1
};

// Splits "KEY=TEXT" into the message's id and the text as typed. false with the reason when
// there is no "=" or KEY names no message.
bool ParseMessageAssignment(const std::string& assignment, uint32_t* id, std::string* typed,
                            std::string* error);

// Reads the messages file at path. false with the reason, "PATH:LINE: ..." for a line that is
// wrong.
bool ReadMessageFile(const std::string& path, std::vector<MessageLine>* lines, std::string* error);
