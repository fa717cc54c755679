// CMediaType and the media type helpers: ownership of the format block and of
// pUnk, deep copies, and the comparisons that connection and format changes use.
#include <gtest/gtest.h>

#include <cstring>

#include "guarded_buffer.h"
#include "streams.h"
#include "video_type.h"

namespace {

// An IUnknown that only counts, to see pUnk references taken and dropped.
class CCountingUnknown : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        *ppv = IsEqualIID(riid, IID_IUnknown) ? this : nullptr;
        if (*ppv == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
    ULONG m_refs = 1;
};

TEST(MediaTypeTest, DefaultTypeIsEmptyWithoutFormat)
{
    const CMediaType type;
    EXPECT_FALSE(type.IsValid());
    EXPECT_TRUE(type.IsPartiallySpecified());
    EXPECT_TRUE(IsEqualGUID(*type.Type(), GUID_NULL));
    EXPECT_EQ(type.Format(), nullptr);
    EXPECT_EQ(type.FormatLength(), 0u);
    EXPECT_EQ(type.pUnk, nullptr);
    EXPECT_EQ(type.lSampleSize, 1u);
    EXPECT_TRUE(type.bFixedSizeSamples);
}

// The copy must own a block of its own: the source's may end at a guard page,
// so reading one byte too many faults.
TEST(MediaTypeTest, CopyOwnsItsFormatBlockAndHoldsPUnk)
{
    VideoType source(MEDIASUBTYPE_RGB32, 4, 2, 32);
    source.TruncateFormat(sizeof(VIDEOINFOHEADER));
    CCountingUnknown unknown;
    source.get()->pUnk = &unknown;
    {
        const CMediaType copy(*source.get());
        EXPECT_EQ(unknown.m_refs, 2u);
        ASSERT_EQ(copy.FormatLength(), sizeof(VIDEOINFOHEADER));
        ASSERT_NE(copy.Format(), source.get()->pbFormat);
        EXPECT_EQ(std::memcmp(copy.Format(), source.get()->pbFormat, sizeof(VIDEOINFOHEADER)), 0);

        CMediaType assigned;
        assigned = copy;
        EXPECT_EQ(unknown.m_refs, 3u);
        EXPECT_NE(assigned.Format(), copy.Format());
        EXPECT_TRUE(assigned == copy);
        assigned = assigned;  // self-assignment keeps the block
        EXPECT_TRUE(assigned == copy);
        EXPECT_EQ(unknown.m_refs, 3u);
        assigned.InitMediaType();
        EXPECT_EQ(unknown.m_refs, 2u);
        EXPECT_EQ(assigned.Format(), nullptr);
    }
    EXPECT_EQ(unknown.m_refs, 1u);
    source.get()->pUnk = nullptr;
}

// A length without a block would have readers dereference null.
TEST(MediaTypeTest, LengthWithoutBlockCopiesAsNoFormat)
{
    AM_MEDIA_TYPE broken = {};
    broken.majortype = MEDIATYPE_Video;
    broken.cbFormat = 88;
    const CMediaType copy(broken);
    EXPECT_EQ(copy.Format(), nullptr);
    EXPECT_EQ(copy.FormatLength(), 0u);
}

struct EqualityCase {
    const char* name;
    void (*change)(CMediaType& type);
    bool equal;
};

const EqualityCase kEqualityCases[] = {
    {"identical", [](CMediaType&) {}, true},
    {"sample size is not compared", [](CMediaType& t) { t.SetSampleSize(7); }, true},
    {"major type", [](CMediaType& t) { t.SetType(&MEDIATYPE_Audio); }, false},
    {"subtype", [](CMediaType& t) { t.SetSubtype(&MEDIASUBTYPE_RGB24); }, false},
    {"format type", [](CMediaType& t) { t.SetFormatType(&FORMAT_VideoInfo2); }, false},
    {"last format byte", [](CMediaType& t) { t.Format()[t.FormatLength() - 1] ^= 1; }, false},
    {"format length",
     [](CMediaType& t) {
         const CMediaType old(t);
         ASSERT_NE(t.AllocFormatBuffer(old.FormatLength() + 4), nullptr);
         std::memset(t.Format(), 0, t.FormatLength());
         std::memcpy(t.Format(), old.Format(), old.FormatLength());
     },
     false},
};

TEST(MediaTypeTest, EqualityComparesTypesAndEveryFormatByte)
{
    VideoType video(MEDIASUBTYPE_RGB32, 4, 2, 32);
    const CMediaType reference(*video.get());
    for (const EqualityCase& c : kEqualityCases) {
        SCOPED_TRACE(c.name);
        CMediaType changed(reference);
        c.change(changed);
        EXPECT_EQ(changed == reference, c.equal);
        EXPECT_EQ(changed != reference, !c.equal);
    }
}

TEST(MediaTypeTest, PartialTypeMatchesOnlyWhatItNames)
{
    VideoType video(MEDIASUBTYPE_RGB32, 4, 2, 32);
    const CMediaType full(*video.get());
    CMediaType partial;
    EXPECT_TRUE(full.MatchesPartial(&partial));
    partial.SetType(&MEDIATYPE_Video);
    EXPECT_TRUE(full.MatchesPartial(&partial));
    partial.SetSubtype(&MEDIASUBTYPE_RGB24);
    EXPECT_FALSE(full.MatchesPartial(&partial));
    partial.SetSubtype(&MEDIASUBTYPE_RGB32);
    partial.SetFormatType(&FORMAT_VideoInfo);
    EXPECT_FALSE(full.MatchesPartial(&partial));  // a format type asks for the same block
    ASSERT_TRUE(partial.SetFormat(full.Format(), full.FormatLength()));
    EXPECT_TRUE(full.MatchesPartial(&partial));
    EXPECT_FALSE(full.IsPartiallySpecified());
}

TEST(MediaTypeTest, CreateAndDeleteHandOutTaskMemoryCopies)
{
    VideoType video(MEDIASUBTYPE_YUY2, 6, 4, 16);
    CCountingUnknown unknown;
    video.get()->pUnk = &unknown;
    AM_MEDIA_TYPE* const created = CreateMediaType(video.get());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(unknown.m_refs, 2u);
    EXPECT_TRUE(CMediaType(*created) == CMediaType(*video.get()));
    EXPECT_NE(created->pbFormat, video.get()->pbFormat);
    DeleteMediaType(created);
    EXPECT_EQ(unknown.m_refs, 1u);
    video.get()->pUnk = nullptr;
    DeleteMediaType(nullptr);

    EXPECT_EQ(CopyMediaType(nullptr, video.get()), E_POINTER);
    AM_MEDIA_TYPE target = {};
    EXPECT_EQ(CopyMediaType(&target, nullptr), E_POINTER);
}

TEST(MediaTypeTest, SetSampleSizeZeroMeansVariableSize)
{
    CMediaType type;
    type.SetSampleSize(0);
    EXPECT_FALSE(type.bFixedSizeSamples);
    type.SetSampleSize(128);
    EXPECT_TRUE(type.bFixedSizeSamples);
    EXPECT_EQ(type.lSampleSize, 128u);
}

}  // namespace
