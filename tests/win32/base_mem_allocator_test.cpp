// The memory allocator of our pins against its documented contract, side by
// side with the platform's memory allocator, which peers were given before: the
// answers peers act on are the same from both, and where the platform's strays
// from the documentation the case says how, and ours keeps to it. Waits that
// could hang have a watchdog.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "base_graph_fixture.h"
#include "guarded_block_memory.h"
#include "watchdog.h"

namespace {

using namespace basetest;

constexpr std::chrono::seconds kWatchdog{60};

struct AllocatorCase {
    const char* name;
    bool ours;
    // The answers where the platform's allocator strays from the documentation.
    HRESULT commitUnsized;    // Commit before any SetProperties
    HRESULT commitNoBuffers;  // Commit of zero buffers
    HRESULT oddAlignment;     // SetProperties with an alignment of 3
    bool alignsBuffers;       // buffers start at the alignment asked for
    HRESULT decommittedWait;  // a GetBuffer waiting when the decommit comes
    int waitersEndedByDecommit;
    HRESULT overlongProperties;  // IMediaSample2 properties longer than the buffer
};

const AllocatorCase kOurs = {"ours",
                             true,
                             VFW_E_SIZENOTSET,
                             VFW_E_SIZENOTSET,
                             VFW_E_BADALIGN,
                             true,
                             VFW_E_NOT_COMMITTED,
                             3,
                             VFW_E_BUFFER_OVERFLOW};
// Seen under Wine 8: its decommit releases one waiter, with a time-out, and
// leaves the others waiting; it neither aligns its buffers nor checks lengths.
const AllocatorCase kPlatform = {
    "platform", false, VFW_E_BADALIGN, VFW_E_BUFFER_NOTSET, S_OK, false, VFW_E_TIMEOUT, 1, S_OK};

class MemAllocatorTest : public BaseClassesTest, public testing::WithParamInterface<AllocatorCase> {
protected:
    void SetUp() override
    {
        BaseClassesTest::SetUp();
        if (GetParam().ours) {
            ASSERT_EQ(CMemAllocator::Create(m_allocator.GetAddressOf()), S_OK);
        } else {
            ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IMemAllocator,
                                       reinterpret_cast<void**>(m_allocator.GetAddressOf())),
                      S_OK);
        }
    }
    void TearDown() override
    {
        m_allocator.Reset();
        BaseClassesTest::TearDown();
    }

    HRESULT Set(long buffers, long bytes, long align = 1, long prefix = 0,
                ALLOCATOR_PROPERTIES* pActual = nullptr)
    {
        ALLOCATOR_PROPERTIES wanted = {buffers, bytes, align, prefix};
        ALLOCATOR_PROPERTIES actual = {};
        return m_allocator->SetProperties(&wanted, pActual != nullptr ? pActual : &actual);
    }
    HRESULT Take(ComPtr<IMediaSample>* sample, DWORD flags = AM_GBF_NOWAIT)
    {
        return m_allocator->GetBuffer(sample->ReleaseAndGetAddressOf(), nullptr, nullptr, flags);
    }

    ComPtr<IMemAllocator> m_allocator;
};

// A waiting GetBuffer on a thread of its own; the test waits for its answer.
std::future<HRESULT> TakeAsync(IMemAllocator* pAllocator)
{
    return std::async(std::launch::async, [pAllocator] {
        IMediaSample* pSample = nullptr;
        const HRESULT hr = pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0);
        if (pSample != nullptr) {
            pSample->Release();
        }
        return hr;
    });
}

void LetItSleep() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

TEST_P(MemAllocatorTest, EveryCallAnswersInItsOrder)
{
    ALLOCATOR_PROPERTIES props = {};
    // The platform's takes its pointers on trust; ours refuses a null one.
    if (GetParam().ours) {
        EXPECT_EQ(m_allocator->SetProperties(nullptr, &props), E_POINTER);
        EXPECT_EQ(m_allocator->SetProperties(&props, nullptr), E_POINTER);
        EXPECT_EQ(m_allocator->GetProperties(nullptr), E_POINTER);
        EXPECT_EQ(m_allocator->GetBuffer(nullptr, nullptr, nullptr, 0), E_POINTER);
        EXPECT_EQ(m_allocator->ReleaseBuffer(nullptr), E_POINTER);
    }

    ComPtr<IMediaSample> sample;
    EXPECT_EQ(m_allocator->Commit(), GetParam().commitUnsized) << "never sized";
    EXPECT_EQ(Take(&sample), VFW_E_NOT_COMMITTED);
    EXPECT_EQ(sample.Get(), nullptr);
    EXPECT_EQ(Set(1, 64, 3), GetParam().oddAlignment);
    EXPECT_EQ(Set(1, 64, 0), VFW_E_BADALIGN);
    EXPECT_EQ(Set(0, 64), S_OK);
    EXPECT_EQ(m_allocator->Commit(), GetParam().commitNoBuffers) << "no buffers";
    ASSERT_EQ(Set(2, 64, 1, 0, &props), S_OK);
    EXPECT_EQ(props.cBuffers, 2);
    EXPECT_EQ(props.cbBuffer, 64);
    EXPECT_EQ(props.cbAlign, 1);
    EXPECT_EQ(props.cbPrefix, 0);
    ALLOCATOR_PROPERTIES current = {};
    ASSERT_EQ(m_allocator->GetProperties(&current), S_OK);
    EXPECT_EQ(std::memcmp(&current, &props, sizeof(props)), 0);

    ASSERT_EQ(m_allocator->Commit(), S_OK);
    EXPECT_EQ(m_allocator->Commit(), S_OK);
    EXPECT_EQ(Set(2, 64, 0), VFW_E_ALREADY_COMMITTED) << "committed, before the alignment";
    ComPtr<IMediaSample> first;
    ComPtr<IMediaSample> second;
    ASSERT_EQ(Take(&first), S_OK);
    ASSERT_EQ(Take(&second), S_OK);
    EXPECT_EQ(Take(&sample), VFW_E_TIMEOUT);
    EXPECT_EQ(sample.Get(), nullptr);
    EXPECT_EQ(m_allocator->Decommit(), S_OK);
    EXPECT_EQ(m_allocator->Decommit(), S_OK);
    EXPECT_EQ(Set(2, 64, 0), VFW_E_BUFFERS_OUTSTANDING) << "held, before the alignment";
    EXPECT_EQ(Take(&sample, 0), VFW_E_NOT_COMMITTED) << "decommitted: no wait";
    first.Reset();
    second.Reset();
    EXPECT_EQ(Set(3, 32), S_OK);
}

TEST_P(MemAllocatorTest, GrantsAlignedBuffersWithTheirPrefix)
{
    const ALLOCATOR_PROPERTIES cases[] = {{3, 100, 16, 0}, {2, 64, 64, 8}, {1, 1000, 4096, 0}};
    for (const ALLOCATOR_PROPERTIES& wanted : cases) {
        SCOPED_TRACE(testing::Message() << wanted.cBuffers << "x" << wanted.cbBuffer << " align "
                                        << wanted.cbAlign << " prefix " << wanted.cbPrefix);
        ALLOCATOR_PROPERTIES actual = {};
        ASSERT_EQ(Set(wanted.cBuffers, wanted.cbBuffer, wanted.cbAlign, wanted.cbPrefix, &actual),
                  S_OK);
        EXPECT_EQ(actual.cBuffers, wanted.cBuffers);
        EXPECT_GE(actual.cbBuffer, wanted.cbBuffer);
        EXPECT_EQ(actual.cbAlign, wanted.cbAlign);
        EXPECT_EQ(actual.cbPrefix, wanted.cbPrefix);
        ASSERT_EQ(m_allocator->Commit(), S_OK);
        std::vector<ComPtr<IMediaSample>> samples(static_cast<size_t>(wanted.cBuffers));
        std::set<BYTE*> buffers;
        for (ComPtr<IMediaSample>& sample : samples) {
            ASSERT_EQ(Take(&sample), S_OK);
            BYTE* pBuffer = nullptr;
            ASSERT_EQ(sample->GetPointer(&pBuffer), S_OK);
            if (GetParam().alignsBuffers) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(pBuffer) %
                              static_cast<uintptr_t>(wanted.cbAlign),
                          0u);
            }
            EXPECT_EQ(sample->GetSize(), actual.cbBuffer);
            buffers.insert(pBuffer);
            std::memset(pBuffer - wanted.cbPrefix, static_cast<int>(buffers.size() + 1),
                        static_cast<size_t>(wanted.cbPrefix + actual.cbBuffer));
        }
        EXPECT_EQ(buffers.size(), samples.size()) << "two samples share a buffer";
        // Each buffer kept its own mark: no prefix or buffer reaches another's.
        for (size_t i = 0; i < samples.size(); ++i) {
            BYTE* pBuffer = nullptr;
            samples[i]->GetPointer(&pBuffer);
            const BYTE mark = pBuffer[-wanted.cbPrefix];
            for (long b = -wanted.cbPrefix; b < actual.cbBuffer; ++b) {
                ASSERT_EQ(pBuffer[b], mark) << "sample " << i << " byte " << b;
            }
        }
        samples.clear();
        ASSERT_EQ(m_allocator->Decommit(), S_OK);
    }
}

TEST_P(MemAllocatorTest, AWaitingGetBufferTakesTheSampleReleased)
{
    const Watchdog watchdog("GetBuffer waiting for a release", kWatchdog);
    ASSERT_EQ(Set(1, 64), S_OK);
    ASSERT_EQ(m_allocator->Commit(), S_OK);
    ComPtr<IMediaSample> held;
    ASSERT_EQ(Take(&held), S_OK);
    std::future<HRESULT> waiting = TakeAsync(m_allocator.Get());
    LetItSleep();
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    held.Reset();
    EXPECT_EQ(waiting.get(), S_OK);
    ASSERT_EQ(m_allocator->Decommit(), S_OK);
}

// What lets a Stop through while the upstream thread waits on a full allocator.
TEST_P(MemAllocatorTest, TheDecommitEndsEveryWaitingGetBuffer)
{
    const Watchdog watchdog("GetBuffer waiting through the decommit", kWatchdog);
    ASSERT_EQ(Set(1, 64), S_OK);
    ASSERT_EQ(m_allocator->Commit(), S_OK);
    ComPtr<IMediaSample> held;
    ASSERT_EQ(Take(&held), S_OK);
    std::vector<std::future<HRESULT>> stopped;
    for (int i = 0; i < GetParam().waitersEndedByDecommit; ++i) {
        stopped.push_back(TakeAsync(m_allocator.Get()));
    }
    LetItSleep();
    ASSERT_EQ(m_allocator->Decommit(), S_OK);
    for (std::future<HRESULT>& answer : stopped) {
        EXPECT_EQ(answer.get(), GetParam().decommittedWait);
    }
    held.Reset();
}

// A fresh sample says nothing of the one before it in the same buffer.
TEST_P(MemAllocatorTest, SamplesComeBackWithoutTheirHoldersProperties)
{
    ASSERT_EQ(Set(1, 64), S_OK);
    ASSERT_EQ(m_allocator->Commit(), S_OK);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(Take(&sample), S_OK);
    REFERENCE_TIME start = 10, stop = 20;
    LONGLONG mediaStart = 1, mediaStop = 2;
    VideoType type(MEDIASUBTYPE_RGB32, 4, 4, 32);
    EXPECT_EQ(sample->GetActualDataLength(), 64) << "a new sample is full";
    EXPECT_EQ(sample->SetActualDataLength(65), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample->SetActualDataLength(10), S_OK);
    EXPECT_EQ(sample->SetTime(&start, &stop), S_OK);
    EXPECT_EQ(sample->SetMediaTime(&mediaStart, &mediaStop), S_OK);
    EXPECT_EQ(sample->SetSyncPoint(TRUE), S_OK);
    EXPECT_EQ(sample->SetPreroll(TRUE), S_OK);
    EXPECT_EQ(sample->SetDiscontinuity(TRUE), S_OK);
    EXPECT_EQ(sample->SetMediaType(type.get()), S_OK);
    AM_MEDIA_TYPE* pType = nullptr;
    ASSERT_EQ(sample->GetMediaType(&pType), S_OK);
    EXPECT_TRUE(IsEqualGUID(pType->subtype, MEDIASUBTYPE_RGB32));
    DeleteMediaType(pType);

    ComPtr<IMediaSample2> sample2;
    ASSERT_EQ(sample.As(&sample2), S_OK);
    AM_SAMPLE2_PROPERTIES props = {};
    ASSERT_EQ(sample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), S_OK);
    EXPECT_EQ(props.cbData, sizeof(props));
    EXPECT_EQ(props.dwSampleFlags & 0x1FF,
              static_cast<DWORD>(AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_PREROLL |
                                 AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_TYPECHANGED |
                                 AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID));
    EXPECT_EQ(props.lActual, 10);
    EXPECT_EQ(props.tStart, 10);
    EXPECT_EQ(props.tStop, 20);
    EXPECT_EQ(props.cbBuffer, 64);
    EXPECT_NE(props.pMediaType, nullptr);
    props.lActual = 65;
    const HRESULT overlong = sample2->SetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
    EXPECT_EQ(overlong, GetParam().overlongProperties);
    sample2.Reset();

    ASSERT_EQ(Take(&sample), S_OK) << "the one buffer came back";
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(sample->GetMediaTime(&mediaStart, &mediaStop), VFW_E_MEDIA_TIME_NOT_SET);
    EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(sample->IsPreroll(), S_FALSE);
    EXPECT_EQ(sample->IsDiscontinuity(), S_FALSE);
    pType = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    EXPECT_EQ(sample->GetMediaType(&pType), S_FALSE);
    EXPECT_EQ(pType, nullptr);
    EXPECT_EQ(sample->GetSize(), 64);
    EXPECT_EQ(sample->GetActualDataLength(), SUCCEEDED(overlong) ? 65 : 10)
        << "the length stays as the last holder set it, as the platform's does";

    // A start without a stop, and times cleared again.
    EXPECT_EQ(sample->SetTime(&start, nullptr), S_OK);
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(stop, start + 1);
    EXPECT_EQ(sample->SetTime(nullptr, nullptr), S_OK);
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    sample.Reset();
    ASSERT_EQ(m_allocator->Decommit(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(BothAllocators, MemAllocatorTest, testing::Values(kOurs, kPlatform),
                         [](const testing::TestParamInfo<AllocatorCase>& param) {
                             return std::string(param.param.name);
                         });

// Ours only: its buffers come from the capture core's block memory, which the
// test replaces with memory whose freed blocks are made inaccessible.
class OurMemAllocatorTest : public BaseClassesTest {};

// A sample out keeps its buffer and the allocator alive past the decommit and
// past the allocator's last other reference (the platform's frees the buffer
// under its holder).
TEST_F(OurMemAllocatorTest, ASampleOutlivesTheDecommitAndTheAllocator)
{
    ScopedBlockMemory memory;
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CMemAllocator::Create(allocator.GetAddressOf()), S_OK);
    ALLOCATOR_PROPERTIES wanted = {2, 4096, 1, 0};
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(allocator->SetProperties(&wanted, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    ComPtr<IMediaSample> held;
    ASSERT_EQ(allocator->GetBuffer(held.GetAddressOf(), nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(allocator->Decommit(), S_OK);
    allocator.Reset();
    BYTE* pBuffer = nullptr;
    ASSERT_EQ(held->GetPointer(&pBuffer), S_OK);
    std::memset(pBuffer, 0x5A, 4096);
    EXPECT_EQ(held->SetActualDataLength(4096), S_OK);
    held.Reset();
    EXPECT_EQ(memory.Memory().BlocksInUse(), 0u);
}

bool Accessible(const void* pAddress)
{
    MEMORY_BASIC_INFORMATION info = {};
    if (VirtualQuery(pAddress, &info, sizeof(info)) == 0) {
        return false;
    }
    return info.State == MEM_COMMIT && (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) == 0;
}

TEST_F(OurMemAllocatorTest, TheBlockGoesWithTheLastSampleAfterTheDecommit)
{
    ScopedBlockMemory memory;
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CMemAllocator::Create(allocator.GetAddressOf()), S_OK);
    ALLOCATOR_PROPERTIES wanted = {2, 4096, 1, 0};
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(allocator->SetProperties(&wanted, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    ComPtr<IMediaSample> first;
    ComPtr<IMediaSample> second;
    ASSERT_EQ(allocator->GetBuffer(first.GetAddressOf(), nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(allocator->GetBuffer(second.GetAddressOf(), nullptr, nullptr, 0), S_OK);
    EXPECT_NE(first.Get(), second.Get());
    BYTE* pFirst = nullptr;
    BYTE* pSecond = nullptr;
    ASSERT_EQ(first->GetPointer(&pFirst), S_OK);
    ASSERT_EQ(second->GetPointer(&pSecond), S_OK);
    EXPECT_NE(pFirst, pSecond);
    EXPECT_TRUE(Accessible(pSecond + 4095));
    EXPECT_FALSE(Accessible(pFirst + 4096)) << "the last buffer ends at the block's guard page";

    ASSERT_EQ(allocator->Decommit(), S_OK);
    first.Reset();
    EXPECT_TRUE(Accessible(pSecond)) << "freed while a sample still held it";
    EXPECT_EQ(memory.Memory().BlocksInUse(), 1u);
    second.Reset();
    EXPECT_FALSE(Accessible(pSecond)) << "kept after the last sample came back";
    EXPECT_EQ(memory.Memory().BlocksInUse(), 0u);

    // A sample released a second time, or one not of this allocator, is refused.
    ComPtr<IMemAllocator> other;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IMemAllocator, reinterpret_cast<void**>(other.GetAddressOf())),
              S_OK);
    ASSERT_EQ(other->SetProperties(&wanted, &actual), S_OK);
    ASSERT_EQ(other->Commit(), S_OK);
    ComPtr<IMediaSample> foreign;
    ASSERT_EQ(other->GetBuffer(foreign.GetAddressOf(), nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    EXPECT_EQ(allocator->ReleaseBuffer(foreign.Get()), E_INVALIDARG);
    foreign.Reset();
    other->Decommit();
    ComPtr<IMediaSample> taken;
    ASSERT_EQ(allocator->GetBuffer(taken.GetAddressOf(), nullptr, nullptr, 0), S_OK);
    IMediaSample* const pTaken = taken.Get();
    taken.Reset();
    EXPECT_EQ(allocator->ReleaseBuffer(pTaken), E_UNEXPECTED) << "returned twice";
    ComPtr<IMediaSample> a;
    ComPtr<IMediaSample> b;
    ComPtr<IMediaSample> c;
    EXPECT_EQ(allocator->GetBuffer(a.GetAddressOf(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    EXPECT_EQ(allocator->GetBuffer(b.GetAddressOf(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    EXPECT_EQ(allocator->GetBuffer(c.GetAddressOf(), nullptr, nullptr, AM_GBF_NOWAIT),
              VFW_E_TIMEOUT)
        << "a buffer returned twice went out twice";
    EXPECT_NE(a.Get(), b.Get());
    a.Reset();
    b.Reset();
    allocator->Decommit();
}

// IMediaSample2's properties: every refusal leaves the sample as it was, a
// short read copies only what was asked for.
TEST_F(OurMemAllocatorTest, SampleTwoPropertiesAreCheckedBeforeAnyChange)
{
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CMemAllocator::Create(allocator.GetAddressOf()), S_OK);
    ALLOCATOR_PROPERTIES wanted = {1, 64, 1, 0};
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(allocator->SetProperties(&wanted, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetBuffer(sample.GetAddressOf(), nullptr, nullptr, 0), S_OK);
    ComPtr<IMediaSample2> sample2;
    ASSERT_EQ(sample.As(&sample2), S_OK);
    ASSERT_EQ(sample->SetSyncPoint(TRUE), S_OK);

    AM_SAMPLE2_PROPERTIES props = {};
    props.cbData = sizeof(props);
    props.dwSampleFlags = AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    props.lActual = 20;
    props.tStart = 5;
    props.tStop = 6;
    props.dwStreamId = AM_STREAM_CONTROL;
    struct Refusal {
        const char* what;
        DWORD cb;
        DWORD flags;
        long length;
        HRESULT answer;
    };
    const Refusal refusals[] = {
        {"shorter than the settable fields", offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId) - 1, 0, 20,
         E_INVALIDARG},
        {"properties longer than these", sizeof(props) + 4, 0, 20, E_INVALIDARG},
        {"longer than the buffer", sizeof(props), 0, 65, VFW_E_BUFFER_OVERFLOW},
        {"a negative length", sizeof(props), 0, -1, VFW_E_BUFFER_OVERFLOW},
        {"a new type without one", sizeof(props), AM_SAMPLE_TYPECHANGED, 20, E_POINTER},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        AM_SAMPLE2_PROPERTIES asked = props;
        asked.cbData = refusal.cb;
        asked.dwSampleFlags |= refusal.flags;
        asked.lActual = refusal.length;
        BYTE bytes[sizeof(props) + 4] = {};
        std::memcpy(bytes, &asked, sizeof(asked));
        EXPECT_EQ(sample2->SetProperties(refusal.cb, bytes), refusal.answer);
        EXPECT_EQ(sample->IsSyncPoint(), S_OK) << "changed by a refused call";
        EXPECT_EQ(sample->GetActualDataLength(), 64);
        REFERENCE_TIME start = 0, stop = 0;
        EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    }
    EXPECT_EQ(sample2->SetProperties(sizeof(props), nullptr), E_POINTER);

    ASSERT_EQ(sample2->SetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), S_OK);
    EXPECT_EQ(sample->IsSyncPoint(), S_FALSE) << "the flags are replaced whole";
    EXPECT_EQ(sample->GetActualDataLength(), 20);
    REFERENCE_TIME start = 0, stop = 0;
    EXPECT_EQ(sample->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(stop, 6);

    AM_SAMPLE2_PROPERTIES read = {};
    std::memset(&read, 0xCD, sizeof(read));
    const DWORD shortRead = offsetof(AM_SAMPLE2_PROPERTIES, tStart);
    ASSERT_EQ(sample2->GetProperties(shortRead, reinterpret_cast<BYTE*>(&read)), S_OK);
    EXPECT_EQ(read.cbData, shortRead);
    EXPECT_EQ(read.lActual, 20);
    EXPECT_EQ(read.dwStreamId, 0xCDCDCDCDu) << "written past the length asked for";
    AM_SAMPLE2_PROPERTIES whole = {};
    ASSERT_EQ(sample2->GetProperties(sizeof(whole), reinterpret_cast<BYTE*>(&whole)), S_OK);
    EXPECT_EQ(whole.dwStreamId, static_cast<DWORD>(AM_STREAM_CONTROL));
    sample2.Reset();
    sample.Reset();
    allocator->Decommit();
}

}  // namespace
