// Block kernels of the frame copies; each file of an instruction set holds its own.
#pragma once

#include <stdint.h>

enum { kMmxCopyBlock = 64, kSse2CopyBlock = 128, kAvx2CopyBlock = 256 };

// Copies `blocks` blocks of 64 bytes with MMX moves and always empties the MMX
// state, also for no block.
void CopyBlocksMmx(uint8_t* destination, const uint8_t* source, uint32_t blocks);
// Copies `blocks` blocks of 128 bytes with unaligned SSE2 moves.
void CopyBlocksSse2(uint8_t* destination, const uint8_t* source, uint32_t blocks);
// Copies `blocks` blocks of 256 bytes with unaligned AVX2 moves.
void CopyBlocksAvx2(uint8_t* destination, const uint8_t* source, uint32_t blocks);
// The processor's own string copy (`rep movsb`), which processors with fast
// string moves run at least as fast as any loop of vector moves, from cache and
// from memory alike, once the copy is long enough to pay for its start.
void CopyStringAvx2(uint8_t* destination, const uint8_t* source, uint32_t size);
// Four-byte words, then single bytes.
void CopyTail(uint8_t* destination, const uint8_t* source, uint32_t size);
