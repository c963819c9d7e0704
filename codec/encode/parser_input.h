// What both parsers keep of their input: the data, and the match finder over it, which move
// together when the streaming encoder slides its buffer along the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

template <class Finder>
class ParserInput {
  public:
    // The data now starts delta bytes later (a multiple of RingAlignment); positions move back.
    void Rebase(const uint8_t* data, uint32_t delta) {
        data_ = data;
        finder_.Rebase(data, delta);
    }
    // The finder's positions are kept on a ring of this many (a power of two): a slide must be
    // a multiple of it, and the buffer must keep this much behind the position being coded.
    uint32_t RingAlignment() const { return finder_.RingAlignment(); }

  protected:
    // The finder is built over data with the further arguments.
    template <class... FinderArguments>
    ParserInput(const uint8_t* data, FinderArguments&&... arguments)
        : data_(data), finder_(data, std::forward<FinderArguments>(arguments)...) {}

    const uint8_t* data_;
    Finder finder_;
};
