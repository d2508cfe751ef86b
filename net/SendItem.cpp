// SendItem: construction of the three item forms and their heap blocks.
#include "net/SendItem.h"

#include <cstdlib>
#include <cstring>

// Builds queue items in their smallest form and manages their heap blocks. copyOf chooses: one
// byte goes to ofByte even if it is NUL, 2 to 11 bytes without a NUL to ofText, and the rest to a
// new block.
SendItem SendItem::ofByte(uint8_t b) {
    SendItem item;
    item.kind = kByte;
    item.byte = b;
    return item;
}

SendItem SendItem::ofText(const char* text, size_t length) {
    SendItem item;
    if (length > size_t(kTextMax) || std::memchr(text, 0, length) != nullptr) return item;
    item.kind = kText;
    std::memcpy(item.text, text, length);
    item.text[length] = 0;
    return item;
}

// Stores the pointer without copying, so copies of the item share one block and only one may
// release it.
SendItem SendItem::ofBlock(uint8_t* block, int32_t length) {
    SendItem item;
    item.kind = kBlock;
    item.block = block;
    item.length = length;
    return item;
}

SendItem SendItem::copyOf(const void* bytes, int32_t length) {
    if (length <= 0) return SendItem();
    auto* p = static_cast<const uint8_t*>(bytes);
    if (length == 1) return ofByte(p[0]);
    // A NUL would end an inline string early, so such texts go to the heap.
    SendItem item = ofText(static_cast<const char*>(bytes), size_t(length));
    if (item.kind == kText) return item;
    uint8_t* block = allocBlock(length);
    if (block == nullptr) return SendItem();
    std::memcpy(block, p, size_t(length));
    return ofBlock(block, length);
}

uint8_t* SendItem::allocBlock(int32_t length) {
    // Asks for at least one byte, because malloc(0) may return null, which callers read as
    // failure.
    return static_cast<uint8_t*>(std::malloc(length > 0 ? size_t(length) : 1));
}

void SendItem::releaseBlock() {
    if (kind == kBlock) std::free(block);
    *this = SendItem();
}
