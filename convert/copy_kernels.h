// Block kernels of the frame copies; each file of an instruction set holds its own.
#pragma once

#include <stdint.h>

enum { kMmxCopyBlock = 64, kSse2CopyBlock = 128 };

// Copies `blocks` blocks of 64 bytes with MMX moves and always empties the MMX
// state, also for no block.
void CopyBlocksMmx(uint8_t* destination, const uint8_t* source, uint32_t blocks);
// Copies `blocks` blocks of 128 bytes with unaligned SSE2 moves.
void CopyBlocksSse2(uint8_t* destination, const uint8_t* source, uint32_t blocks);
// Four-byte words, then single bytes.
void CopyTail(uint8_t* destination, const uint8_t* source, uint32_t size);
