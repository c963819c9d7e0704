// The update program's messages by name as well as by number, for the texts a vendor replaces
// (zkarc sfx --message, --messages): the names of the lines of resources/messages.def
// ("Question" is 6, "AnswerKeys" is 19).
#pragma once

#include <cstdint>
#include <string>

// The id that key names: a message's number, or its name without regard to case. false with
// the reason when key names none of the program's messages.
bool MessageIdOf(const std::string& key, uint32_t* id, std::string* error);

// The name of message id ("Question"), or its number as text when the table has no such id.
std::string MessageNameOf(uint32_t id);

// "15 (ExpectedName)", for messages about message id.
std::string DescribeMessage(uint32_t id);
