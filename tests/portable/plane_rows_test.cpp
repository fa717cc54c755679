// The byte-moving row kernels: every form of every kernel gives the plain form's
// bytes at every count, from aligned and odd addresses, each row ending at a
// guard page, and writes nothing before or after its rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "form_words.h"
#include "guarded_buffer.h"
#include "plane_rows.h"

namespace {

struct KernelCase {
  const char* name;
  std::vector<uint32_t> inBytes, outBytes;  // per unit of the count, of each row
  void (*run)(const PlaneRowKernels& kernels, uint8_t* const* out, const uint8_t* const* in, uint32_t count);
};

// The kernels from one row into one row.
template <auto kKernel>
void OneRow(const PlaneRowKernels& kernels, uint8_t* const* out, const uint8_t* const* in, uint32_t count) {
  (kernels.*kKernel)(out[0], in[0], count);
}

const KernelCase kKernels[] = {
    {"splitUv",
     {2},
     {1, 1},
     [](const PlaneRowKernels& k, uint8_t* const* o, const uint8_t* const* i, uint32_t n) {
       k.splitUv(o[0], o[1], i[0], n);
     }},
    {"mergeUv",
     {1, 1},
     {2},
     [](const PlaneRowKernels& k, uint8_t* const* o, const uint8_t* const* i, uint32_t n) {
       k.mergeUv(o[0], i[0], i[1], n);
     }},
    {"evenBytes", {2}, {1}, OneRow<&PlaneRowKernels::evenBytes>},
    {"oddBytes", {2}, {1}, OneRow<&PlaneRowKernels::oddBytes>},
    {"oddBytesLargeFrame", {2}, {1}, OneRow<&PlaneRowKernels::oddBytesLargeFrame>},
    {"rgb32ToRgb24", {4}, {3}, OneRow<&PlaneRowKernels::rgb32ToRgb24>},
    {"rgb32ToRgb24LargeFrame", {4}, {3}, OneRow<&PlaneRowKernels::rgb32ToRgb24LargeFrame>},
    {"rgb32ToRgb24FetchingOutput", {4}, {3}, OneRow<&PlaneRowKernels::rgb32ToRgb24FetchingOutput>},
};

const struct {
  const char* name;
  const PlaneRowKernels* kernels;
  bool needsAvx2;
} kForms[] = {{"SSE2", &kPlaneRowsSse2, false}, {"AVX2", &kPlaneRowsAvx2, true}};

// Output rows of one kernel's call, each in its own guarded block, `skew` bytes
// in, pre-filled.
struct Rows {
  std::vector<std::unique_ptr<GuardedBuffer>> blocks;
  std::vector<uint8_t*> rows;
  Rows(const std::vector<uint32_t>& bytesPerUnit, uint32_t count, uint32_t skew) {
    for (const uint32_t bytes : bytesPerUnit) {
      blocks.push_back(std::make_unique<GuardedBuffer>(bytes * count + skew));
      blocks.back()->Fill(0x5A);
      rows.push_back(blocks.back()->data() + skew);
    }
  }
};

TEST(PlaneRows, EveryFormGivesThePlainBytesAtEveryCountAndAddress) {
  std::vector<uint32_t> counts;
  for (uint32_t count = 0; count <= 140; ++count) counts.push_back(count);
  for (const uint32_t count : {255u, 256u, 257u, 1918u, 1920u, 1921u}) counts.push_back(count);
  uint32_t seed = 1;
  for (const KernelCase& kernel : kKernels) {
    for (const uint32_t count : counts) {
      for (const uint32_t skew : {0u, 1u, 16u}) {
        Rows in(kernel.inBytes, count, skew);
        for (const auto& block : in.blocks) block->FillRandom(++seed);
        const std::vector<const uint8_t*> sources(in.rows.begin(), in.rows.end());
        Rows expected(kernel.outBytes, count, skew);
        kernel.run(kPlaneRowsPlain, expected.rows.data(), sources.data(), count);
        for (const auto& form : kForms) {
          if (!ProcessorRuns(form.needsAvx2, form.name)) continue;
          Rows got(kernel.outBytes, count, skew);
          kernel.run(*form.kernels, got.rows.data(), sources.data(), count);
          for (size_t r = 0; r < got.blocks.size(); ++r) {
            const GuardedBuffer& actual = *got.blocks[r];
            const GuardedBuffer& wanted = *expected.blocks[r];
            for (size_t i = 0; i < actual.size(); ++i) {
              ASSERT_EQ(actual.data()[i], wanted.data()[i]) << kernel.name << " " << form.name << " count " << count
                                                            << " skew " << skew << " row " << r << " byte " << i;
            }
          }
        }
      }
    }
  }
}

}  // namespace
