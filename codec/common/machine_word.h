// The machine word that the coder's arithmetic is written for. The divisions and shares of the
// interval, the decoder's bit cursor and its model search each have a form for a 64-bit word
// and one for a 32-bit word, chosen by a template parameter. A program runs the form of its
// target's word; a 64-bit build also compiles the 32-bit form into a loop of its own, so that
// the tests run that form on machines that cannot run 32-bit programs.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

template <class Word>
concept MachineWord = std::same_as<Word, uint32_t> || std::same_as<Word, uint64_t>;

// The word of the build's target: the one decision, made here.
using NativeWord = std::conditional_t<sizeof(void*) >= 8, uint64_t, uint32_t>;
// The word of a 32-bit target.
using NarrowWord = uint32_t;

// Whether the word is a 64-bit one.
template <MachineWord Word>
inline constexpr bool kWideWord = sizeof(Word) == 8;
