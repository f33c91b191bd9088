#pragma once
// How a long-running program gives memory back to the system.

namespace platform {

// Large blocks (pictures) come from the system on their own and go back to it as soon as they
// are freed. Otherwise the C library raises the size it maps separately to that of each such
// block freed, later pictures come from the heap, and the heap keeps up to twice that much free
// memory for good. Call once at the start of the program.
void GiveLargeBlocksBack();

}  // namespace platform
