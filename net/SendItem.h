// SendItem: one unit of bytes waiting in a terminal's send queue. Keys and
// short replies travel inside the item; longer texts (pastes, scripts,
// plug-in text) in a heap block that belongs to the queue once accepted.
#pragma once
#include <cstddef>
#include <cstdint>

struct SendItem {
    enum Kind : int32_t { kNone = 0, kByte = 1, kText = 2, kBlock = 3 };
    static constexpr int32_t kTextMax = 11;  // inline string bytes, NUL excluded

    int32_t kind = kNone;
    uint8_t byte = 0;               // kByte
    char text[kTextMax + 1] = {};   // kText: NUL-terminated
    uint8_t* block = nullptr;       // kBlock: from allocBlock
    int32_t length = 0;             // kBlock: bytes in the block
    int32_t sent = 0;               // kBlock: bytes already written

    static SendItem ofByte(uint8_t b);
    // A kText item; kNone when text is longer than kTextMax or holds a NUL.
    static SendItem ofText(const char* text, size_t length);
    // Takes a block from allocBlock; the caller frees it (releaseBlock) if
    // the queue refuses the item.
    static SendItem ofBlock(uint8_t* block, int32_t length);
    // The cheapest form for a copy of bytes[0..length-1]: one byte, inline
    // text, or a new heap block. kNone for length <= 0 or a failed allocation.
    static SendItem copyOf(const void* bytes, int32_t length);

    // Heap blocks of kBlock items: allocated and freed only through these.
    static uint8_t* allocBlock(int32_t length);
    // Frees the block of a kBlock item and resets the item to kNone.
    void releaseBlock();
};
