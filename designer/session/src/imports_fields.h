// One list field of a block's values record, read apart from the flow
// document's headers (the soft objects' headers declare the model handle a
// type of their own).
#pragma once
#include <cstdint>

namespace kxsession {

// The value of the 16-bit or 32-bit field of the block's values record
// (record id by the block's type); `fallback` when the record cannot be read.
long ReadBlockListField(void* handle, int type, std::uint16_t record, std::uint16_t field, bool int16,
                        const char* description, long fallback);

}  // namespace kxsession
